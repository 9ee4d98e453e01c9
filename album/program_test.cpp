#include "album/program.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "album/main_frame.h"
#include "platform/instance/instance.h"
#include "platform/registry/registry.h"
#include "platform/root/root.h"
#include "platform/suite/install/install.h"
#include "platform/shell/shell.h"
#include "platform/testing/testing.h"
#include "platform/ui/answerer.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using instance::Request;

// A first instance's main window as the second start sees it.
struct FakeFirst {
    // Written by the test without the lock and read in the handler under it, so it is atomic.
    std::atomic<bool> minimised{false};
    // The requests in the order they came: "restore", "top" or "front".
    std::vector<std::string> requests;
    std::mutex m;
    // Serving under kMainWindowClass is what lets FindWindow in BringFirstInstanceForward reach
    // this object; each FakeFirst serves only while it lives, so each case gets a fresh window.
    instance::WindowServer server{kMainWindowClass, [this](Request r, long arg) -> long {
                                      std::lock_guard<std::mutex> lock(m);
                                      switch (r) {
                                          case Request::IsIconic: return minimised ? 1 : 0;
                                          case Request::ShowWindow:
                                              requests.push_back("restore");
                                              // Only an SW_RESTORE request clears the minimised
                                              // state; any ShowWindow request is still noted as
                                              // "restore".
                                              if (arg == instance::SW_RESTORE) minimised = false;
                                              return 1;
                                          case Request::BringWindowToTop: requests.push_back("top"); return 1;
                                          case Request::SetForegroundWindow: requests.push_back("front"); return 1;
                                      }
                                      return 0;
                                  }};
};

// The version decides the path: NT above 4, and the Windows family at 4.10 or above, attach input
// threads. For example {WINDOWS, 4, 10} has major 4 and minor 10, so it attaches, while {NT, 4, 0}
// is not above 4 and takes the plain path.
TEST(SecondStart, BringsTheFirstWindowForwardByTheRulesOfEachSystem) {
    using V = instance::OsVersion;
    // Every case starts with these four calls; the window is not minimised, so no ShowWindow comes
    // between them.
    const std::vector<std::string> head = {"FindWindow TMainConvFrame", "IsIconic", "GetForegroundWindow",
                                           "GetVersionEx"};
    // The foreground window's thread is asked for first, then the program window's; the closing
    // GetForegroundWindow is the check that decides whether the lock time-out retry follows.
    const std::vector<std::string> attach = {
        "GetWindowThreadProcessId Shell_TrayWnd", "GetWindowThreadProcessId TMainConvFrame", "AttachThreadInput 1",
        "BringWindowToTop", "SetForegroundWindow", "AttachThreadInput 0", "GetForegroundWindow"};
    // Follows only when the window is still not in front after the input is detached: the time-out
    // is read, set to 0 for the retry, then written back as it was read.
    const std::vector<std::string> lockTimeout = {
        "SystemParametersInfo SPI_GETFOREGROUNDLOCKTIMEOUT",
        "SystemParametersInfo SPI_SETFOREGROUNDLOCKTIMEOUT 0 SPIF_SENDCHANGE", "BringWindowToTop",
        "SetForegroundWindow", "SystemParametersInfo SPI_SETFOREGROUNDLOCKTIMEOUT 200000 SPIF_SENDCHANGE"};
    const std::vector<std::string> plain = {"BringWindowToTop", "SetForegroundWindow"};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        V version;
        // Makes the first SetForegroundWindow fail, so the check after detaching finds the window
        // not yet in front.
        bool refuseFirstForeground;
        std::vector<std::string> log;
    } cases[] = {
        {"Windows 2000", {instance::VER_PLATFORM_WIN32_NT, 5, 0}, false, join(head, attach)},
        {"Windows XP, foreground locked", {instance::VER_PLATFORM_WIN32_NT, 5, 1}, true,
         join(join(head, attach), lockTimeout)},
        {"Windows 98", {instance::VER_PLATFORM_WIN32_WINDOWS, 4, 10}, false, join(head, attach)},
        {"Windows NT 4", {instance::VER_PLATFORM_WIN32_NT, 4, 0}, false, join(head, plain)},
        {"Windows 95", {instance::VER_PLATFORM_WIN32_WINDOWS, 4, 0}, false, join(head, plain)},
    };
    install::Ensure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFirst first;
        instance::SetOsVersion(c.version);
        // Another window must be in front, or BringFirstInstanceForward would stop after
        // GetForegroundWindow.
        instance::SetOutsideForeground("Shell_TrayWnd");
        if (c.refuseFirstForeground) instance::FailNextCall("SetForegroundWindow");
        // Cleared after FakeFirst starts serving, so the log holds only the hand-over's own calls.
        instance::ClearCallLog();
        BringFirstInstanceForward();
        EXPECT_EQ(instance::CallLog(), c.log);
        EXPECT_EQ(instance::GetForegroundWindow(), first.server.window());
        // Whichever path a case takes, the first window ends in front and the time-out is left as
        // it was.
        EXPECT_EQ(instance::GetForegroundLockTimeout(), 200000u) << "the time-out is set back";
    }
    // Puts the default version back so later tests do not run under the last case's system.
    instance::SetOsVersion({});

    // A minimised first window is restored; one already in front is left.
    FakeFirst first;
    // A minimised window makes IsIconic true, so ShowWindow with SW_RESTORE (9 in the log) is sent
    // before the foreground check.
    first.minimised = true;
    instance::ClearCallLog();
    BringFirstInstanceForward();
    EXPECT_EQ(instance::CallLog(), (std::vector<std::string>{"FindWindow TMainConvFrame", "IsIconic", "ShowWindow 9",
                                                              "GetForegroundWindow"}));
    EXPECT_FALSE(first.minimised);
    EXPECT_EQ(first.requests, std::vector<std::string>{"restore"});
}

// Two RunPictorin calls in one process: the first's loop callback starts the second on a thread
// and answers its requests.
TEST(SecondStart, RunningProgramComesForwardAndTheSecondEndsWithoutAWindow) {
    install::Ensure();
    ui::ScriptedAnswerer answers;
    int secondCode = -1;
    bool secondRan = false;
    std::vector<std::string> log;
    int code = RunPictorin([&](ui::Application& app) {
        ui::Form* main = app.mainForm();
        main->showForm();
        // Minimised so that the hand-over has to restore it; the service gives back its restore
        // state, Maximized.
        main->windowState = ui::WindowState::Minimized;
        // Kept to show that the second start adds no form.
        std::size_t forms = app.forms().size();
        instance::SetOutsideForeground("Shell_TrayWnd");
        instance::ClearCallLog();
        std::atomic<bool> done{false};
        std::thread second([&] {
            // The instance mutex already exists, so this start only hands over and returns 0
            // without calling its loop.
            secondCode = RunPictorin([&](ui::Application&) {
                secondRan = true;
                return 7;
            });
            done = true;
        });
        // The first keeps serving its messages while the second asks.
        while (!done) {
            // The service handles each request by sending a message to this application, so the
            // requests are answered only while this runs.
            app.processSentMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        second.join();
        log = instance::CallLog();
        EXPECT_EQ(main->windowState, ui::WindowState::Maximized);
        EXPECT_EQ(app.forms().size(), forms);
        instance::Window front = instance::GetForegroundWindow();
        EXPECT_EQ(front.className, "TMainConvFrame");
        EXPECT_EQ(front.pid, static_cast<int>(getpid()));
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(secondCode, 0);
    EXPECT_FALSE(secondRan);
    // The log starts at the second start's CreateMutex, since it was cleared after the first
    // one's; with the default version the attach path runs and one foreground check is enough.
    EXPECT_EQ(log,
              (std::vector<std::string>{"CreateMutex AWomanWithHighHeelIsDangous", "FindWindow TMainConvFrame",
                                        "IsIconic", "ShowWindow 9", "GetForegroundWindow", "GetVersionEx",
                                        "GetWindowThreadProcessId Shell_TrayWnd",
                                        "GetWindowThreadProcessId TMainConvFrame", "AttachThreadInput 1",
                                        "BringWindowToTop", "SetForegroundWindow", "AttachThreadInput 0",
                                        "GetForegroundWindow"}));
    // The mutex went with the first run: a new start is a first one again.
    EXPECT_EQ(instance::CreateMutex(kInstanceMutex).lastError(), 0u);
}

// No splash gives the program's own title and no help file; a splash beside the program or under
// Components/Resources gives "Pictorin " and PICTORIN.HLP.
TEST(Start, SplashSetsTitleAndHelpFileAndGoesAway) {
    install::Ensure();
    ui::ScriptedAnswerer answers;
    testing::ScratchDir program;
    struct Case {
        const char* where;  // "" for no splash
        std::string title;
    } cases[] = {{"", shell::ProgramTitle()}, {"AlbumSplash.bmp", "Pictorin "},
                 {"Components/Resources/AlbumSplash.bmp", "Pictorin "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A fresh folder for each case, so a bitmap written for an earlier case is not found.
        fs::remove_all(program.path());
        fs::create_directories(program.path());
        shell::SetProgramFolderForTests(program.str());
        if (*c.where) {
            fs::create_directories((program / c.where).parent_path());
            testing::WriteAll(program / c.where, install::DefaultFrameBitmap());
            EXPECT_EQ(fs::path(FindSplashBitmap()), program / c.where);
        } else {
            EXPECT_EQ(FindSplashBitmap(), "");
        }
        std::vector<std::string> names;
        std::string title, help;
        RunPictorin([&](ui::Application& app) {
            for (ui::Form* f : app.forms()) names.push_back(f->name());
            title = app.title();
            help = app.helpFile;
            return 0;
        });
        shell::SetProgramFolderForTests("");
        // The same three forms in creation order in every case; the splash is destroyed before the
        // loop and so is not among them.
        EXPECT_EQ(names, (std::vector<std::string>{"TMainConvFrame", "TfCreateNew", "TFormProg"}));
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(help, *c.where ? "PICTORIN.HLP" : "");
    }
}

// A failing CreateMutex is expected to take the second-start path: result 0, no loop, and no
// window for the hand-over to reach after FindWindow.
TEST(SecondStart, MutexThatCannotBeMadeTakesTheSecondStartPath) {
    install::Ensure();
    ui::ScriptedAnswerer answers;
    instance::ClearCallLog();
    instance::FailNextCall("CreateMutex");
    bool looped = false;
    int code = RunPictorin([&](ui::Application&) {
        looped = true;
        return 5;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(looped);
    EXPECT_EQ(instance::CallLog(),
              (std::vector<std::string>{"CreateMutex AWomanWithHighHeelIsDangous", "FindWindow TMainConvFrame"}))
        << "no first window to bring forward";
    // No message box: the start gives up quietly.
    EXPECT_TRUE(answers.boxes.empty());
}

// Notes which forms show when the main window's creation asks something.
class ShowingAtBox : public ui::ScriptedAnswerer {
public:
    // Notes the forms showing at the moment a box is asked for, then answers as scripted.
    ui::Result messageBox(const ui::MessageBoxRequest& req) override {
        std::string names;
        for (ui::Form* f : ui::Application::current()->showingForms()) names += f->name() + ";";
        showing.push_back(names);
        return ScriptedAnswerer::messageBox(req);
    }
    std::vector<std::string> showing;
};

TEST(Start, MainWindowIsBuiltWhileTheSplashShows) {
    install::Ensure();
    // Without the conduit module the main window's creation warns: the
    // forms showing at that moment tell whether the splash is up.
    fs::remove(install::DesktopFolder() + "/BXAlbum.dll");
    testing::ScratchDir program;
    for (bool withSplash : {true, false}) {
        SCOPED_TRACE(withSplash);
        // Removed each round, so the run without a splash finds no bitmap left from the first
        // round.
        fs::remove(program / "AlbumSplash.bmp");
        if (withSplash) testing::WriteAll(program / "AlbumSplash.bmp", install::DefaultFrameBitmap());
        shell::SetProgramFolderForTests(program.str());
        ShowingAtBox answers;
        std::string showingAfter;
        RunPictorin([&](ui::Application& app) {
            for (ui::Form* f : app.showingForms()) showingAfter += f->name() + ";";
            return 0;
        });
        shell::SetProgramFolderForTests("");
        ASSERT_FALSE(answers.showing.empty());
        EXPECT_EQ(answers.boxes[0].text, "Album can not zumlink due to the album conduit not found!");
        EXPECT_EQ(answers.showing[0], withSplash ? "TSplashScreen;" : "");
        EXPECT_EQ(showingAfter, "") << "the splash is gone before the loop";
    }
}

TEST(Start, FailedMainWindowEndsTheProgramWithoutRunningTheLoop) {
    install::Ensure();
    ui::ScriptedAnswerer answers;
    // Without the frame pack the main window is not made; RunPictorin returns 1 before the loop
    // and the single box names the file.
    fs::remove(install::DesktopFolder() + "/Kadrpack.cab");
    bool looped = false;
    int code = ui::RunProgram([&] { return RunPictorin([&](ui::Application&) { looped = true; return 0; }); });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(looped);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "Can not find the file Kadrpack.cab,Please reinstall Pictorin!");
}

// The built program on a fresh install, with --dump: the main window's dump lists the default user
// and the one album.
TEST(PictorinProgram, FreshMachinePrintsTheMainWindowDump) {
    std::string out;
    int code = testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>/dev/null", &out);
    EXPECT_EQ(code, 0);
    for (const char* want : {"Form TMainConvFrame \"Vistello(1.0)\"", "ComboBox UserList text=\"Orvo User\"",
                             "\"Orvo User\" selected", "\"Edit User ...\"",
                             "ListView ListView2 columns=\"File Name\",\"Title\",\"Note\" count=1",
                             "\"MyPhotos.dat\" \"MyPhotos\" \"No Title\" selected",
                             "Label Label1 \"There are 1 album(s) in current user\""})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    // The run left no temporary root and kept its settings.
    EXPECT_FALSE(fs::exists(root::PrivateTemp() + "/Album"));
    // The current user is kept in the settings after the run.
    EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, kSettingsKey, "CurrUserName"), "Orvo User");
}

TEST(PictorinProgram, SecondProcessHandsOverToTheRunningOneAndPrintsNothing) {
    install::Ensure();
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The first program, run as a person runs it: until it is closed
        // (or this test process goes).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(PICTORIN_EXE, PICTORIN_EXE, static_cast<char*>(nullptr));
        // Reached only when execl fails; the parent then sees the child end.
        _exit(127);
    }
    // However long a busy machine takes to start it, the first program
    // either serves its main window or ends.
    instance::Window w;
    int ended = 0;
    // Polls every 20 ms until the window is served or the child has ended; WNOHANG gives 0 while
    // it runs.
    while (w.empty() && waitpid(first, &ended, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w = instance::FindWindow(kMainWindowClass);
    }
    ASSERT_FALSE(w.empty()) << "the first program serves its main window (it ended: wait status " << ended << ")";
    EXPECT_EQ(w.pid, first);
    // Another window in front, so the hand-over has something to do.
    instance::SetOutsideForeground("Shell_TrayWnd");
    std::string out;
    int code = testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>/dev/null", &out);
    EXPECT_EQ(code, 0);
    // Empty output shows the second program returned before building any window.
    EXPECT_EQ(out, "") << "no window of the second program";
    EXPECT_EQ(instance::GetForegroundWindow(), w);
    ::kill(first, SIGTERM);
    int status = 0;
    waitpid(first, &status, 0);
}

TEST(PictorinProgram, FatalStartPrintsNoWindowAndFails) {
    install::Ensure();
    fs::remove(install::DesktopFolder() + "/Kadrpack.cab");
    std::string out;
    int code = testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>&1", &out);
    // The box text comes out on the merged error output, and no window dump follows it.
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("Can not find the file Kadrpack.cab,Please reinstall Pictorin!"), std::string::npos) << out;
    EXPECT_EQ(out.find("Form TMainConvFrame"), std::string::npos) << out;
}

}  // namespace
}  // namespace orvo::album
