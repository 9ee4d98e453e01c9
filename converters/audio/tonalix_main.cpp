// Tonalix, the sound converter. Without arguments it runs until its dialog
// closes; with actions (see --help) the action driver performs them,
// answers the program's questions in the person's place and prints what
// --dump asks for.
#include <exception>
#include <iostream>

#include "converters/audio/tonalix_app.h"
#include "platform/standins/install/install.h"

int main(int argc, char** argv) {
    orvo::converters::sound::CTonalixApp app;
    // A new data root gets its default installation (the install aide among
    // it) before the program looks for it. When that fails the start goes
    // on: binding the aide then tells the person what is missing.
    return orvo::mfc::AfxWinMain(app, argc, argv, [] {
        try {
            orvo::install::Ensure();
        } catch (const std::exception& e) {
            std::cerr << "Tonalix: " << e.what() << "\n";
        }
    });
}
