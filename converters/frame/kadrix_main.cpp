// Kadrix, the frame-picture converter. Without arguments it runs until its
// dialog closes; with actions (see --help) the action driver performs them,
// answers the program's questions in the person's place and prints what
// --dump asks for; the "Message" boxes go to the error output.
#include "converters/frame/kadrix_app.h"

int main(int argc, char** argv) {
    orvo::converters::CKadrixApp app;
    return orvo::mfc::AfxWinMain(app, argc, argv);
}
