// Tonalix, the sound converter. Without arguments it runs until its dialog
// closes; with actions (see --help) the action driver performs them,
// answers the program's questions in the person's place and prints what
// --dump asks for.
#include "converters/audio/tonalix_app.h"

int main(int argc, char** argv) {
    orvo::converters::sound::CTonalixApp app;
    return orvo::mfc::AfxWinMain(app, argc, argv);
}
