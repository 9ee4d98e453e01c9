// Handlers of the main window whose work belongs to parts of the program
// built later. Each is the one place its part fills; until then a command
// does nothing (it never pretends to have done its work).
#include "album/ui/main_frame.h"

namespace orvo::album {

void TMainConvFrame::Exit1Click() { close(); }

// Printing.
// (main_frame_printing.cpp)

}  // namespace orvo::album
