#include "album/program.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "album/main_frame.h"
#include "album/users.h"
#include "platform/files/files.h"
#include "platform/instance/instance.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"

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

void BringFirstInstanceForward() {
    using namespace instance;
    Window w = FindWindow(kMainWindowClass);
    if (w.empty()) return;
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    Window front = GetForegroundWindow();
    if (front == w) return;
    OsVersion v = GetVersionEx();
    bool attachInput = (v.platformId == VER_PLATFORM_WIN32_NT && v.major > 4) ||
                       (v.platformId == VER_PLATFORM_WIN32_WINDOWS &&
                        (v.major > 4 || (v.major == 4 && v.minor >= 10)));
    if (!attachInput) {
        BringWindowToTop(w);
        SetForegroundWindow(w);
        return;
    }
    std::uint32_t frontThread = GetWindowThreadProcessId(front);
    std::uint32_t windowThread = GetWindowThreadProcessId(w);
    AttachThreadInput(windowThread, frontThread, true);
    BringWindowToTop(w);
    SetForegroundWindow(w);
    AttachThreadInput(windowThread, frontThread, false);
    if (GetForegroundWindow() != w) {
        std::uint32_t timeout = GetForegroundLockTimeout();
        SetForegroundLockTimeout(0, true);
        BringWindowToTop(w);
        SetForegroundWindow(w);
        SetForegroundLockTimeout(timeout, true);
    }
}

namespace {

// Serves the main window to later starts; each request runs on the
// interface thread through a sent message.
class MainWindowService {
public:
    MainWindowService(ui::Application& app, ui::Form& form)
        : app_(app), form_(form), server_(kMainWindowClass, [this](instance::Request r, long arg) {
              return Handle(r, arg);
          }) {}

    // Also when the loop ends by an exception (a halt): the application
    // still lives here, so a request in progress is answered.
    ~MainWindowService() { Stop(); }

    // Ends the service while the application still runs, answering a
    // request that is in progress.
    void Stop() {
        closing_ = true;
        server_.requestStop();
        while (!server_.finished()) {
            app_.processSentMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    long Handle(instance::Request r, long arg) {
        if (closing_) return 0;
        long result = 0;
        ui::Message m;
        m.msg = ui::WM_COMMAND;
        m.action = [&] {
            switch (r) {
                case instance::Request::IsIconic: result = form_.windowState == ui::WindowState::Minimized; break;
                case instance::Request::ShowWindow:
                    result = form_.visible() ? 1 : 0;
                    if (arg == instance::SW_RESTORE && form_.windowState == ui::WindowState::Minimized)
                        form_.windowState = restoreTo_;
                    break;
                case instance::Request::BringWindowToTop:
                case instance::Request::SetForegroundWindow:
                    if (form_.visible()) form_.showForm();
                    result = form_.visible() ? 1 : 0;
                    break;
            }
        };
        app_.sendMessage(m);
        return result;
    }

    ui::Application& app_;
    ui::Form& form_;
    // The main window opens maximised; restoring gives that state back.
    ui::WindowState restoreTo_ = ui::WindowState::Maximized;
    std::atomic<bool> closing_{false};
    instance::WindowServer server_;
};

}  // namespace

int RunPictorin(const std::function<int(ui::Application&)>& loop, bool actionsGiven) {
    // 1, 2. One instance: a later start hands over to the first and ends.
    instance::MutexHandle mutex = instance::CreateMutex(kInstanceMutex);
    // A lock that cannot be made is no sign of another instance: without
    // one that answers, the start fails and says why.
    if (!mutex.valid() && instance::FindWindow(kMainWindowClass).empty()) {
        std::cerr << "Pictorin: " << mutex.failure() << "\n";
        return 1;
    }
    if (!mutex.valid() || mutex.lastError() == instance::kErrorAlreadyExists) {
        BringFirstInstanceForward();
        if (actionsGiven)
            std::cerr << "Pictorin: another instance is running; the actions on this command line were not run\n";
        return 0;
    }
    ui::Application app;
    // 3 to 5. The splash shows while the main window is built.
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
    // 6.
    MainWindowService service(app, *main);
    int code = loop(app);
    service.Stop();
    return code;
}

}  // namespace orvo::album
