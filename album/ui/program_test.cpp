/*
 * Tests the program's start paths: the second start's handover, checked call by call against the
 * platform's call log under several system versions; splash discovery with the title and help file
 * that follow from it; a single-instance lock that cannot be made; and a failed main window. They
 * then run the built program as separate processes to check exit codes, standard error and the
 * dump. FakeFirst serves a main window in this process so the handover has something to find. The
 * testing hooks (forced system version, outside foreground, failed next call, call log, program
 * folder) are shared state, so each test sets them before use and clears the log just before the
 * calls it compares.
 */
#include "album/ui/program.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "album/ui/main_frame.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/shell/shell.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/install/install.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using instance::Request;

// A first instance's main window as the second start sees it.
struct FakeFirst {
    // Read by the server's IsIconic answer and cleared by a restore, but also set and read by the
    // test outside the lock, hence atomic.
    std::atomic<bool> minimised{false};
    // Request names in arrival order, guarded by m; the minimised-window case compares it to check
    // that only the restore arrived.
    std::vector<std::string> requests;
    std::mutex m;
    // Registering under kMainWindowClass is what lets FindWindow locate this window; each request
    // is logged and answered, and any request not listed falls through to 0.
    instance::WindowServer server{kMainWindowClass, [this](Request r, long arg) -> long {
                                      std::lock_guard<std::mutex> lock(m);
                                      switch (r) {
                                          case Request::IsIconic: return minimised ? 1 : 0;
                                          case Request::ShowWindow:
                                              requests.push_back("restore");
                                              // Every ShowWindow is logged as "restore", but only
                                              // SW_RESTORE clears the minimised flag.
                                              if (arg == instance::SW_RESTORE) minimised = false;
                                              return 1;
                                          case Request::BringWindowToTop: requests.push_back("top"); return 1;
                                          case Request::SetForegroundWindow: requests.push_back("front"); return 1;
                                      }
                                      return 0;
                                  }};
};

TEST(SecondStart, BringsTheFirstWindowForwardByTheRulesOfEachSystem) {
    using V = instance::OsVersion;
    // Every version starts the same way: find the window, check whether it is minimised, read the
    // foreground, then read the version.
    const std::vector<std::string> head = {"FindWindow TMainConvFrame", "IsIconic", "GetForegroundWindow",
                                           "GetVersionEx"};
    // The input-attach path: look up the threads of the outside foreground and the target, attach,
    // bring to top, set foreground, detach, then check the foreground again.
    const std::vector<std::string> attach = {"GetWindowThreadProcessId Shell_TrayWnd",
                                             "GetWindowThreadProcessId TMainConvFrame",
                                             "AttachThreadInput 1",
                                             "BringWindowToTop",
                                             "SetForegroundWindow",
                                             "AttachThreadInput 0",
                                             "GetForegroundWindow"};
    // The extra steps taken after a refused SetForegroundWindow: read the lock time-out, set it to
    // 0, retry, then set it back to 200000.
    const std::vector<std::string> lockTimeout = {
        "SystemParametersInfo SPI_GETFOREGROUNDLOCKTIMEOUT",
        "SystemParametersInfo SPI_SETFOREGROUNDLOCKTIMEOUT 0 SPIF_SENDCHANGE", "BringWindowToTop",
        "SetForegroundWindow", "SystemParametersInfo SPI_SETFOREGROUNDLOCKTIMEOUT 200000 SPIF_SENDCHANGE"};
    // The direct path taken by NT 4 and Windows 95, with no thread attach.
    const std::vector<std::string> plain = {"BringWindowToTop", "SetForegroundWindow"};
    // Takes a by value, so head and the other sequences stay unchanged for later cases.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        V version;
        bool refuseFirstForeground;
        std::vector<std::string> log;
    } cases[] = {
        {"Windows 2000", {instance::VER_PLATFORM_WIN32_NT, 5, 0}, false, join(head, attach)},
        {"Windows XP, foreground locked",
         {instance::VER_PLATFORM_WIN32_NT, 5, 1},
         true,
         join(join(head, attach), lockTimeout)},
        {"Windows 98", {instance::VER_PLATFORM_WIN32_WINDOWS, 4, 10}, false, join(head, attach)},
        {"Windows NT 4", {instance::VER_PLATFORM_WIN32_NT, 4, 0}, false, join(head, plain)},
        {"Windows 95", {instance::VER_PLATFORM_WIN32_WINDOWS, 4, 0}, false, join(head, plain)},
    };
    install::Ensure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh first window for each case, gone at the end of the iteration, so requests and
        // the foreground start over.
        FakeFirst first;
        instance::SetOsVersionForTesting(c.version);
        // Puts another window in front, so bringing the first forward has to change the foreground
        // and the attach path has a foreground thread to look up.
        instance::SetOutsideForegroundForTesting("Shell_TrayWnd");
        // Only the next SetForegroundWindow fails, which is the one inside the attach sequence, so
        // the retry under a zero lock time-out succeeds.
        if (c.refuseFirstForeground) instance::FailNextCallForTesting("SetForegroundWindow");
        instance::ClearCallLogForTesting();
        BringFirstInstanceForward();
        EXPECT_EQ(instance::CallLogForTesting(), c.log);
        // The first window ends in front in every case, including the refused one.
        EXPECT_EQ(instance::GetForegroundWindow(), first.server.window());
        // The lockTimeout sequence rewrites the time-out, so this also checks that it was set back
        // afterwards.
        EXPECT_EQ(instance::GetForegroundLockTimeout(), 200000u) << "the time-out is set back";
    }
    // Drops the forced version so later tests run under the default one.
    instance::SetOsVersionForTesting({});

    // A minimised first window is restored; one already in front is left.
    FakeFirst first;
    first.minimised = true;
    instance::ClearCallLogForTesting();
    BringFirstInstanceForward();
    // The log stops after GetForegroundWindow: no GetVersionEx and no top or front calls follow
    // the restore.
    EXPECT_EQ(instance::CallLogForTesting(), (std::vector<std::string>{"FindWindow TMainConvFrame", "IsIconic",
                                                                       "ShowWindow 9", "GetForegroundWindow"}));
    EXPECT_FALSE(first.minimised);
    EXPECT_EQ(first.requests, std::vector<std::string>{"restore"});
}

TEST(SecondStart, RunningProgramComesForwardAndTheSecondEndsWithoutAWindow) {
    install::Ensure();
    ui::ScriptedAnswerer answers;
    int secondCode = -1;
    bool secondRan = false;
    std::vector<std::string> log;
    // The outer run is the first instance; its loop runs with the lock held, and the second start
    // happens inside it.
    int code = RunPictorin([&](ui::Application& app) {
        ui::Form* main = app.mainForm();
        main->showForm();
        // Minimised, so the handover has to restore the window; the log below shows the ShowWindow
        // that does it.
        main->windowState = ui::WindowState::Minimized;
        // Counted before the second start, to show that the second created no form in this
        // application.
        std::size_t forms = app.forms().size();
        instance::SetOutsideForegroundForTesting("Shell_TrayWnd");
        instance::ClearCallLogForTesting();
        std::atomic<bool> done{false};
        // The second start runs on another thread because this loop has to keep serving the
        // window's messages while the second waits for answers.
        std::thread second([&] {
            secondCode = RunPictorin([&](ui::Application&) {
                secondRan = true;
                return 7;
            });
            done = true;
        });
        // The first keeps serving its messages while the second asks.
        while (!done) {
            app.processSentMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        second.join();
        log = instance::CallLogForTesting();
        // A restore gives back Maximized, the state RunPictorin handed to FormWindowService.
        EXPECT_EQ(main->windowState, ui::WindowState::Maximized);
        EXPECT_EQ(app.forms().size(), forms);
        instance::Window front = instance::GetForegroundWindow();
        EXPECT_EQ(front.className, "TMainConvFrame");
        EXPECT_EQ(front.pid, static_cast<int>(getpid()));
        return 0;
    });
    // The second start had no actions, so it returns 0 and its loop never runs (secondRan stays
    // false).
    EXPECT_EQ(code, 0);
    EXPECT_EQ(secondCode, 0);
    EXPECT_FALSE(secondRan);
    // The log was cleared before the second start, so it begins with the second's CreateMutex and
    // then its handover by the attach path.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "CreateMutex AWomanWithHighHeelIsDangous", "FindWindow TMainConvFrame", "IsIconic",
                       "ShowWindow 9", "GetForegroundWindow", "GetVersionEx", "GetWindowThreadProcessId Shell_TrayWnd",
                       "GetWindowThreadProcessId TMainConvFrame", "AttachThreadInput 1", "BringWindowToTop",
                       "SetForegroundWindow", "AttachThreadInput 0", "GetForegroundWindow"}));
    // The mutex went with the first run: a new start is a first one again.
    EXPECT_EQ(instance::CreateMutex(kInstanceMutex).lastError(), 0u);
}

TEST(Start, SplashSetsTitleAndHelpFileAndGoesAway) {
    install::Ensure();
    ui::ScriptedAnswerer answers;
    testing::ScratchDir program;
    struct Case {
        const char* where;  // "" for no splash
        std::string title;
    } cases[] = {{"", shell::ProgramTitle()},
                 {"AlbumSplash.bmp", "Pictorin "},
                 {"Components/Resources/AlbumSplash.bmp", "Pictorin "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Each case starts from an empty folder, so a bitmap left by an earlier case cannot be
        // found in its place.
        fs::remove_all(program.path());
        fs::create_directories(program.path());
        shell::SetProgramFolderForTesting(program.str());
        // An empty where means no bitmap is written for that case.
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
        // Clears the program folder so later code does not search the scratch folder.
        shell::SetProgramFolderForTesting("");
        // The splash is missing from the list because it is destroyed before the loop; the other
        // forms appear in creation order.
        EXPECT_EQ(names, (std::vector<std::string>{"TMainConvFrame", "TfCreateNew", "TFormProg"}));
        EXPECT_EQ(title, c.title);
        // The help file is set only on the splash path.
        EXPECT_EQ(help, *c.where ? "PICTORIN.HLP" : "");
    }
}

// A lock that cannot be made is no sign of another instance: with none
// answering the start fails with one line saying why; with one running, it
// is handed the start as by a second start.
TEST(SecondStart, MutexThatCannotBeMadeFailsTheStartUnlessAnInstanceAnswers) {
    install::Ensure();
    ui::ScriptedAnswerer answers;
    for (bool firstRuns : {false, true}) {
        SCOPED_TRACE(firstRuns ? "an instance runs" : "no instance");
        std::optional<FakeFirst> first;
        if (firstRuns) first.emplace();
        instance::ClearCallLogForTesting();
        // Makes the lock invalid; whether the start fails or hands over then depends only on
        // whether a window answers FindWindow.
        instance::FailNextCallForTesting("CreateMutex");
        bool looped = false;
        ::testing::internal::CaptureStderr();
        int code = RunPictorin(
            [&](ui::Application&) {
                looped = true;
                return 5;
            },
            true);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(looped);
        // The lock attempt, then the FindWindow that checks for an instance that answers.
        const std::vector<std::string> head = {"CreateMutex AWomanWithHighHeelIsDangous", "FindWindow TMainConvFrame"};
        if (firstRuns) {
            EXPECT_EQ(code, kExitActionsNotRun);
            EXPECT_EQ(err, "Pictorin: another instance is running; the actions on this command line were not run\n");
            const std::vector<std::string> log = instance::CallLogForTesting();
            ASSERT_GE(log.size(), 3u);
            // The third call is BringFirstInstanceForward's own FindWindow, the first step of a
            // normal handover.
            EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
                      (std::vector<std::string>{head[0], head[1], "FindWindow TMainConvFrame"}))
                << "handed over as a second start";
            EXPECT_EQ(instance::GetForegroundWindow(), first->server.window());
        } else {
            EXPECT_EQ(code, 1);
            // The line is built from mutex.failure(), the lock's own reason.
            EXPECT_EQ(err, "Pictorin: cannot create the mutex AWomanWithHighHeelIsDangous: Access is denied.\n");
            EXPECT_EQ(instance::CallLogForTesting(), head) << "no first window to bring forward";
        }
        // In neither case was a message box shown; the outcome reaches standard error only.
        EXPECT_TRUE(answers.boxes.empty());
    }
}

// Notes which forms show when the main window's creation asks something.
class ShowingAtBox : public ui::ScriptedAnswerer {
public:
    // Records which forms are showing each time a box comes up, then answers as the scripted
    // answerer would.
    ui::Result messageBox(const ui::MessageBoxRequest& req) override {
        std::string names;
        // The box comes up inside main-window creation, so the running application is reached
        // through current().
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
        // Removes the bitmap left by the previous case, so the run without a splash finds none.
        fs::remove(program / "AlbumSplash.bmp");
        if (withSplash) testing::WriteAll(program / "AlbumSplash.bmp", install::DefaultFrameBitmap());
        shell::SetProgramFolderForTesting(program.str());
        ShowingAtBox answers;
        std::string showingAfter;
        RunPictorin([&](ui::Application& app) {
            for (ui::Form* f : app.showingForms()) showingAfter += f->name() + ";";
            return 0;
        });
        shell::SetProgramFolderForTesting("");
        ASSERT_FALSE(answers.showing.empty());
        EXPECT_EQ(answers.boxes[0].text, "Album can not zumlink due to the album conduit not found!");
        // At the first box only the splash is showing; the main window is not shown yet.
        EXPECT_EQ(answers.showing[0], withSplash ? "TSplashScreen;" : "");
        EXPECT_EQ(showingAfter, "") << "the splash is gone before the loop";
    }
}

TEST(Start, FailedMainWindowEndsTheProgramWithoutRunningTheLoop) {
    install::Ensure();
    ui::ScriptedAnswerer answers;
    // Without this file the main window's creation fails, so RunPictorin ends with 1 before the
    // loop.
    fs::remove(install::DesktopFolder() + "/Kadrpack.cab");
    bool looped = false;
    int code = ui::RunProgram([&] {
        return RunPictorin([&](ui::Application&) {
            looped = true;
            return 0;
        });
    });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(looped);
    // Exactly one box: the error box, and no second message from the start.
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "Can not find the file Kadrpack.cab,Please reinstall Pictorin!");
}

TEST(PictorinProgram, FreshMachinePrintsTheMainWindowDump) {
    std::string out;
    // Runs the built program with --dump; its standard error is thrown away.
    int code = testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>/dev/null", &out);
    EXPECT_EQ(code, 0);
    for (const char* want :
         {"Form TMainConvFrame \"Vistello(1.0)\"", "ComboBox UserList text=\"Orvo User\"", "\"Orvo User\" selected",
          "\"Edit User ...\"", "ListView ListView2 columns=\"File Name\",\"Title\",\"Note\" count=1",
          "\"MyPhotos.dat\" \"MyPhotos\" \"No Title\" selected",
          "Label Label1 \"There are 1 album(s) in current user\""})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    // The run left no temporary root and kept its settings.
    EXPECT_FALSE(fs::exists(root::RootTemp() + "/Album"));
    EXPECT_EQ(registry::GetString(registry::Hive::CurrentUser, kSettingsKey, "CurrUserName"), "Orvo User");
}

TEST(PictorinProgram, SecondProcessHandsOverToTheRunningOneAndExits3WhenItsActionsWereNotRun) {
    install::Ensure();
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The first program, run as a person runs it: until it is closed
        // (or this test process goes).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The first program's output goes to /dev/null so it does not mix with the test's own.
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(PICTORIN_EXE, PICTORIN_EXE, static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit skips the test process's exit handlers inside the
        // child.
        _exit(127);
    }
    // However long a busy machine takes to start it, the first program
    // either serves its main window or ends.
    instance::Window w;
    int ended = 0;
    // Polls until the window appears or the child has ended; waitpid with WNOHANG returns 0 while
    // the child still runs.
    while (w.empty() && waitpid(first, &ended, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w = instance::FindWindow(kMainWindowClass);
    }
    ASSERT_FALSE(w.empty()) << "the first program serves its main window (it ended: wait status " << ended << ")";
    // execl keeps the forked pid, so the window must belong to that child.
    EXPECT_EQ(w.pid, first);
    instance::SetOutsideForegroundForTesting("Shell_TrayWnd");
    testing::ScratchDir logs("second");
    const std::string err = (logs / "err").string();
    std::string out;
    // --dump counts as an action, so the handover returns 3 instead of 0.
    int code = testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>'" + err + "'", &out);
    EXPECT_EQ(code, 3) << "actions given and not run are no success";
    EXPECT_EQ(out, "") << "no window of the second program";
    EXPECT_EQ(instance::GetForegroundWindow(), w);
    // Its actions were not run: it says so, the only thing it says.
    auto said = testing::ReadAll(err);
    EXPECT_EQ(std::string(said.begin(), said.end()),
              "Pictorin: another instance is running; the actions on this command line were not run\n");
    // A start without actions hands over silently.
    instance::SetOutsideForegroundForTesting("Shell_TrayWnd");
    // Same handover with no actions: exit 0 and nothing written to standard error.
    code = testing::RunCommand(std::string("'") + PICTORIN_EXE + "' 2>'" + err + "'", &out);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(testing::ReadAll(err).empty());
    EXPECT_EQ(instance::GetForegroundWindow(), w);
    ::kill(first, SIGTERM);
    int status = 0;
    waitpid(first, &status, 0);
}

TEST(PictorinProgram, HelpListsTheExitCodes) {
    std::string out;
    int code = testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --help 2>&1", &out);
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("--click PATH"), std::string::npos) << out;
    const auto codes = out.find("Exit codes:");
    ASSERT_NE(codes, std::string::npos) << out;
    // Each code starts a line after two spaces, as ExitCodesHelp lays them out.
    for (const char* line : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 "})
        EXPECT_NE(out.find(line, codes), std::string::npos) << line << "\n" << out;
    // Matches ExitCodesHelp's own line break and its indent under the code column.
    EXPECT_NE(out.find("the actions given were\n                        not run"), std::string::npos) << out;
}

TEST(PictorinProgram, FatalStartPrintsNoWindowAndFails) {
    install::Ensure();
    fs::remove(install::DesktopFolder() + "/Kadrpack.cab");
    std::string out;
    int code = testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>&1", &out);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("Can not find the file Kadrpack.cab,Please reinstall Pictorin!"), std::string::npos) << out;
    // The failed start printed no dump of the main window.
    EXPECT_EQ(out.find("Form TMainConvFrame"), std::string::npos) << out;
}

// Every file and folder under `folder` with its mode and content, to see
// that a run changed nothing.
std::string TreeOf(const fs::path& folder) {
    std::vector<std::string> lines;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st;
        // lstat describes links themselves without following them; entries it cannot read are left
        // out.
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        std::string line = e.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
        // Content is added for regular files only, so a change inside a file also shows up.
        if (S_ISREG(st.st_mode)) {
            auto bytes = testing::ReadAll(e.path());
            line += " " + std::string(bytes.begin(), bytes.end());
        }
        lines.push_back(line);
    }
    // Sorted, so the directory iterator's order cannot make two identical trees compare unequal.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// A data root the program cannot write: the single-instance lock cannot be
// made and no instance runs, so the start fails with one line naming the
// folder and the system's reason, and the root is left as it was.
TEST(PictorinProgram, AnUnwritableDataRootFailsWithOneLineAndChangesNothing) {
    install::Ensure();
    const std::string rootPath = root::Path();
    const std::string before = TreeOf(rootPath);
    testing::ScratchDir logs("ro");
    const std::string err = (logs / "err").string();
    const std::string run =
        "'" + std::string(PICTORIN_EXE) + "' --dump >'" + (logs / "out").string() + "' 2>'" + err + "'";
    std::string reason;
    int code = -1;
    // False when neither way of making the folder unwritable is available; the test is then
    // skipped.
    if (!testing::RunWithFolderUnwritable(rootPath, run, &code, &reason))
        GTEST_SKIP() << "neither a private read-only bind mount nor a non-superuser: no unwritable root to try";
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(testing::ReadAll(logs / "out").empty());
    auto bytes = testing::ReadAll(err);
    const std::string said(bytes.begin(), bytes.end());
    const std::string start = "Pictorin: cannot create " + rootPath + "/run";
    // rfind with a start position of 0 matches only at the start, so this is a prefix check.
    EXPECT_EQ(said.rfind(start, 0), 0u) << said;
    // One newline means the program said exactly one line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(": " + reason + "\n"), std::string::npos) << said;
    // The tree is unchanged, file contents and modes included.
    EXPECT_EQ(TreeOf(rootPath), before);
}

}  // namespace
}  // namespace orvo::album
