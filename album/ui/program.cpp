#include "album/ui/program.h"

#include <iostream>
#include <memory>

#include "album/model/users.h"
#include "album/ui/main_frame.h"
#include "album/ui/toolkit_boxes.h"
#include "album/ui/user_name_dialog.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/instance/form_service.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/shell/shell.h"

namespace orvo::album {

TSplashScreen::TSplashScreen(const std::string& bitmap) : Form("TSplashScreen") {
    borderStyle = ui::BorderStyle::None;
    position = ui::Position::ScreenCenter;
    setBounds(0, 0, 420, 320);
    Image1.setAlign(ui::Align::Client);
    Image1.stretch = true;
    Image1.setPicture(bitmap, 420, 320);
}

TFormProg::TFormProg() : Form("TFormProg") {
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::ScreenCenter;
}

std::string FindSplashBitmap() {
    std::string folder = shell::ProgramFolder();
    if (folder.empty()) return {};
    std::string direct = text::JoinPath(folder, kSplashFile);
    if (files::FileExists(direct)) return direct;
    std::string nested = text::JoinPath(folder, "Components", "Resources", kSplashFile);
    if (files::FileExists(nested)) return nested;
    return {};
}

const char* ExitCodesHelp() {
    return R"(Exit codes:
  0                     done (a start that only hands over to the running
                        Pictorin included)
  1                     Pictorin could not start, or a step failed (an error
                        or warning box said so)
  2                     an action could not be done; the run stopped there
  3                     another Pictorin was running, or the start opened no
                        user (its password not given): the actions given were
                        not run
)";
}

void BringFirstInstanceForward() { instance::BringWindowForward(kMainWindowClass, true); }

int RunPictorin(const std::function<int(ui::Application&)>& loop, bool actionsGiven) {
    // One instance: a later start hands over to the first and ends.
    instance::MutexHandle mutex = instance::CreateMutex(kInstanceMutex);
    // A lock that cannot be made is no sign of another instance: without
    // one that answers, the start fails and says why.
    if (!mutex.valid() && instance::FindWindow(kMainWindowClass).empty()) {
        std::cerr << "Pictorin: " << mutex.failure() << "\n";
        return 1;
    }
    if (!mutex.valid() || mutex.lastError() == instance::kErrorAlreadyExists) {
        BringFirstInstanceForward();
        if (!actionsGiven) return 0;
        std::cerr << "Pictorin: another instance is running; the actions on this command line were not run\n";
        return kExitActionsNotRun;
    }
    ShowBoxesThroughToolkit();
    ui::Application app;
    // The splash shows while the main window is built.
    std::string splashFile = FindSplashBitmap();
    std::unique_ptr<TSplashScreen> splash;
    if (!splashFile.empty()) {
        splash = std::make_unique<TSplashScreen>(splashFile);
        splash->create();
        splash->showForm();
        app.setTitle("Pictorin ");
        app.helpFile = "PICTORIN.HLP";
    } else {
        // The class library's default title: the program file's name.
        app.setTitle(shell::ProgramTitle());
    }
    TMainConvFrame* main = app.createForm<TMainConvFrame>(app);
    app.createForm<TfCreateNew>();
    app.createForm<TFormProg>();
    if (splash) {
        splash->hideForm();
        splash->destroy();
        splash.reset();
    }
    // A main window whose creation failed leaves nothing to run.
    if (!main) return 1;
    // The main window opens maximised; restoring gives that state back.
    instance::FormWindowService service(app, *main, kMainWindowClass, ui::WindowState::Maximized);
    int code = loop(app);
    service.Stop();
    // A start that ended at its user gate ran none of the actions given; a
    // bare start the person ended there did what was asked.
    if (actionsGiven && (code == 0 || code == cmdline::kExitStepFailed) && main->ClosedAtStart()) {
        std::cerr << "Pictorin: no user was opened; the actions on this command line were not run\n";
        return kExitActionsNotRun;
    }
    return code;
}

}  // namespace orvo::album
