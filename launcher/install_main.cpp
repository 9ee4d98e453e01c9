// install, the disc's install launcher. Without arguments it runs until its
// window closes; with actions (see --help) the action driver performs them,
// answers the launcher's questions in the person's place and prints what
// --dump asks for.
#include <iostream>

#include "launcher/launcher.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/standins/install/install.h"

int main(int argc, char** argv) {
    using namespace orvo;
    return ui::RunProgram([&] {
        // The language's code page holds before the driver reads captions
        // from the command line; the data root is made once they are read.
        launcher::ChooseLanguage();
        ui::ActionDriver driver(std::cout, std::cerr);
        const cmdline::Program program = ui::ActionProgram("install");
        if (!driver.parse(argc, argv)) return program.UsageFailure(driver.error());
        if (driver.helpAsked()) return program.Help();
        install::Ensure();
        bool person = argc <= 1;
        return launcher::RunInstall([&](ui::Application& app) { return person ? app.run() : driver.run(app); });
    });
}
