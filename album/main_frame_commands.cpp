// Handlers of the main window whose work belongs to parts of the program
// built later. Each is the one place its part fills; until then a command
// does nothing (it never pretends to have done its work).
#include "album/main_frame.h"

namespace orvo::album {

void TMainConvFrame::Exit1Click() { close(); }

// Export, mail, help and about.
void TMainConvFrame::ExportPicture1Click() {}
void TMainConvFrame::Sendto2Click() {}
void TMainConvFrame::UserGuide1Click() {}
void TMainConvFrame::About1Click() {}
// Printing.
// (main_frame_printing.cpp)

}  // namespace orvo::album
