// Pictorin, the photo-album program. Without arguments it runs until its
// main window closes; with actions (see --help) the action driver performs
// them, answers the program's questions in the person's place and prints
// what --dump asks for.
#include <iostream>

#include "album/ui/about_box.h"
#include "album/ui/program.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/standins/install/install.h"

int main(int argc, char** argv) {
    using namespace orvo;
    return ui::RunProgram([&] {
        ui::ActionDriver driver(std::cout, std::cerr);
        const cmdline::Program program = ui::ActionProgram("Pictorin", album::ExitCodesHelp());
        if (!driver.parse(argc, argv)) return program.UsageFailure(driver.error());
        if (driver.helpAsked()) return program.Help();
        // A new data root gets its default installation before anything
        // reads it. When that fails the start goes on: its own checks then
        // show the person what is missing.
        try {
            install::Ensure();
        } catch (const std::exception& e) {
            std::cerr << "Pictorin: " << e.what() << "\n";
        }
        // This machine's program files carry no version resource: the
        // About box reads the block registered here.
        album::RegisterPictorinVersion();
        bool person = argc <= 1;
        return album::RunPictorin([&](ui::Application& app) { return person ? app.run() : driver.run(app); }, !person);
    });
}
