// The application object: forms in order, the message queue and its hook,
// sent messages (also inside a modal dialog), timers, the error box for
// exceptions and the orderly end of the program.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/base/cmdline/interrupt.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/listview.h"

namespace orvo::ui {
namespace {

// Shared sink for LoggedForm's handlers; AppTest points it at the fixture's own log before the
// test body runs and resets it to nullptr once that log is gone, so forms destroyed inside a test
// still write to a living string.
std::string* g_log = nullptr;

// Logs "create NAME;" and "destroy NAME;" so the tests can check the order of onCreate and
// onDestroy across forms; with failCreate the onCreate throws after logging, which exercises
// createForm's error path.
class LoggedForm : public Form {
public:
    explicit LoggedForm(std::string name, bool failCreate = false) : Form(std::move(name)) {
        // failCreate is copied into the lambda because the constructor's parameter is gone by the
        // time onCreate fires.
        onCreate = [this, failCreate] {
            *g_log += "create " + this->name() + ";";
            // The throw comes after the log line, so a dropped form still leaves "create" and then
            // "destroy" in the log.
            if (failCreate) throw std::runtime_error("Can not create CurrKadrpackDir directory !");
        };
        onDestroy = [this] { *g_log += "destroy " + this->name() + ";"; };
    }
};

class AppTest : public ::testing::Test {
protected:
    AppTest() { g_log = &log; }
    ~AppTest() override { g_log = nullptr; }
    std::string log;
};

// The inner scope destroys the application before the log is checked, so both destroy entries are
// present, TSecond before TMain.
TEST_F(AppTest, FormsAreCreatedInOrderAndDestroyedLastFirst) {
    {
        Application app;
        auto* main = app.createForm<LoggedForm>("TMain");
        auto* second = app.createForm<LoggedForm>("TSecond");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(app.mainForm(), main);
        EXPECT_EQ(app.forms(), (std::vector<Form*>{main, second}));
        // createForm does not show a form, so nothing is showing yet.
        EXPECT_TRUE(app.showingForms().empty());
    }
    EXPECT_EQ(log, "create TMain;create TSecond;destroy TSecond;destroy TMain;");
}

TEST_F(AppTest, ExceptionInCreateShowsTheErrorBoxAndDropsTheForm) {
    ScriptedAnswerer answers;
    Application app;
    // The trailing space checks that the title is kept exactly as given and mirrored into
    // ApplicationTitle, and it reappears as the box caption.
    app.setTitle("Viewer ");
    EXPECT_EQ(ApplicationTitle(), "Viewer ");
    EXPECT_EQ(app.createForm<LoggedForm>("TMain", true), nullptr);
    EXPECT_EQ(app.mainForm(), nullptr);
    EXPECT_EQ(log, "create TMain;destroy TMain;");
    ASSERT_EQ(answers.boxes.size(), 1u);
    // The text ends in "!", which counts as punctuation, so no period is added; "Disk full" below
    // ends in a letter and gets one.
    EXPECT_EQ(answers.boxes[0].text, "Can not create CurrKadrpackDir directory !");
    EXPECT_EQ(answers.boxes[0].caption, "Viewer ");
    EXPECT_EQ(answers.boxes[0].icon, Icon::Error);
    // A text ending in a letter gets the class library's final period.
    app.showException(std::runtime_error("Disk full"));
    EXPECT_EQ(answers.boxes[1].text, "Disk full.");
}

// halt throws ProgramEnd out of onShow while run is under way; the message posted just before it
// never dispatches ("after halt;" stays out of the log), and unwinding the lambda destroys the
// application, which logs destroy TMain.
TEST_F(AppTest, HaltEndsTheProgramWithItsCodeAndDestroysTheForms) {
    int code = RunProgram([&] {
        Application app;
        auto* f = app.createForm<LoggedForm>("TMain");
        f->onShow = [&] {
            Message m;
            m.msg = WM_COMMAND;
            m.action = [] { *g_log += "after halt;"; };
            app.postMessage(m);
            app.halt(3);
        };
        return app.run();
    });
    EXPECT_EQ(code, 3);
    EXPECT_EQ(log, "create TMain;destroy TMain;");
    // Outside the loop a halt reaches RunProgram.
    EXPECT_EQ(RunProgram([]() -> int {
                  Application app;
                  app.halt(4);
              }),
              4);
}

TEST_F(AppTest, ClosingTheMainFormEndsTheLoopWithTheCode) {
    Application app;
    auto* f = app.createForm<LoggedForm>("TMain");
    bool asked = false;
    // can takes asked's old value: false on the first query, true on every later one.
    f->onCloseQuery = [&](bool& can) {
        can = asked;
        asked = true;
    };
    f->onShow = [&] {
        Message m;
        m.msg = WM_COMMAND;
        m.action = [&] {
            EXPECT_FALSE(f->close());  // refused the first time
            // The refused close leaves the main form open, so terminate is what ends run here.
            app.terminate(0);
        };
        app.postMessage(m);
    };
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(f->visible());
    // Outside the loop the second query agrees, so the form hides; terminated stays true.
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(f->visible());
    EXPECT_TRUE(app.terminated());
}

// Ctrl-C while the loop waits for a message (noted on another thread, as
// the signal's handler notes it): the main form closes as the person's
// close would and the loop ends with 130; a main form that refuses to close
// does not keep the program.
TEST_F(AppTest, AnInterruptWhileTheLoopWaitsClosesTheMainFormAndEndsWith130) {
    // In both rounds run gives 130 for SIGINT; only the form's visibility afterwards differs, and
    // it equals refuses.
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "the form refuses" : "the form closes");
        // The noted interrupt is process-wide, so each round starts by forgetting it; otherwise
        // the first round's note would end the second run at once.
        cmdline::ForgetInterruptForTesting();
        Application app;
        auto* f = app.createForm<LoggedForm>("TMain");
        bool asked = false;
        f->onCloseQuery = [&](bool& can) {
            asked = true;
            can = !refuses;
        };
        std::thread signal;
        // Starting the thread from onShow makes the note land after run has shown the main form
        // and is waiting; the thread is joined before signal goes out of scope.
        f->onShow = [&] { signal = std::thread([] { cmdline::NoteInterruptForTesting(SIGINT); }); };
        EXPECT_EQ(app.run(), 130);
        signal.join();
        EXPECT_TRUE(asked);
        EXPECT_EQ(f->visible(), refuses);
        EXPECT_TRUE(app.terminated());
    }
    cmdline::ForgetInterruptForTesting();
}

TEST_F(AppTest, ShowingFormsStackAndTheMainFormMayOnlyMinimise) {
    Application app;
    auto* main = app.createForm<LoggedForm>("TMain");
    // dialog is not created through createForm, yet it still joins the showing stack and can
    // become the active form.
    Form dialog("TOther");
    main->showForm();
    dialog.showForm();
    EXPECT_EQ(app.activeForm(), &dialog);
    main->bringToFront();
    EXPECT_EQ(app.showingForms(), (std::vector<Form*>{&dialog, main}));
    // CloseAction::Minimize makes close succeed while the main form stays visible and minimized,
    // so the application is not terminated.
    main->onClose = [](CloseAction& a) { a = CloseAction::Minimize; };
    EXPECT_TRUE(main->close());
    EXPECT_EQ(main->windowState, WindowState::Minimized);
    EXPECT_TRUE(main->visible());
    EXPECT_FALSE(app.terminated());
}

// Messages 1025 and 1026 are WM_USER + 1 and + 2, and 563 is WM_DROPFILES, as the expected text
// shows.
TEST_F(AppTest, PostedMessagesRunInOrderAndTheHookSeesEachFirst) {
    Application app;
    Form f("F");
    std::string seen;
    for (std::uint32_t n : {WM_USER + 1, WM_USER + 2, WM_DROPFILES})
        f.messageHandlers[n] = [&seen](Message& m) { seen += "dispatch " + std::to_string(m.msg) + ";"; };
    app.onMessage = [&](Message& m, bool& handled) {
        seen += "hook " + std::to_string(m.msg) + ";";
        // Only WM_DROPFILES is marked handled, so the expected text has its hook entry but no
        // dispatch entry, even though f has a handler for it.
        handled = m.msg == WM_DROPFILES;
    };
    for (std::uint32_t n : {WM_USER + 1, WM_DROPFILES, WM_USER + 2}) {
        Message m;
        m.msg = n;
        m.target = &f;
        app.postMessage(m);
    }
    EXPECT_EQ(seen, "");
    EXPECT_EQ(app.pendingMessages(), 3u);
    app.processMessages();
    EXPECT_EQ(seen, "hook 1025;dispatch 1025;hook 563;hook 1026;dispatch 1026;");
    // A sent message bypasses the queue and the hook.
    seen.clear();
    Message s;
    s.msg = WM_USER + 1;
    s.target = &f;
    // On the interface thread sendMessage runs the handler directly, so only a dispatch entry
    // appears.
    app.sendMessage(s);
    EXPECT_EQ(seen, "dispatch 1025;");
}

TEST_F(AppTest, DroppedFilesReachTheControlUnlessTheHookTakesThem) {
    Application app;
    Form f("F");
    ListView lv{&f, "ListView1"};
    std::vector<std::string> got;
    lv.onDropFiles = [&](const std::vector<std::string>& files) { got = files; };
    Message m;
    m.msg = WM_DROPFILES;
    m.target = &lv;
    m.files = {"a.jpg", "b.jpg"};
    // postMessage takes the message by value, so the same m is posted again below unchanged.
    app.postMessage(m);
    app.processMessages();
    // The first delivery is dropped because acceptFiles is still false; the second passes both
    // names in their order.
    EXPECT_TRUE(got.empty()) << "not registered as a drop target";
    lv.acceptFiles = true;
    app.postMessage(m);
    app.processMessages();
    EXPECT_EQ(got, (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(AppTest, MessagesForAControlThatWentAwayAreDropped) {
    Application app;
    Form f("F");
    int handled = 0;
    {
        Panel p{&f, "P"};
        p.messageHandlers[WM_USER] = [&](Message&) { ++handled; };
        Message m;
        m.msg = WM_USER;
        m.target = &p;
        // The panel is destroyed while its message is still queued, so processMessages drops the
        // message without calling the handler and the queue ends empty.
        app.postMessage(m);
    }
    app.processMessages();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(app.pendingMessages(), 0u);
}

TEST_F(AppTest, SentMessageRunsAtOnceWhileAModalDialogWaits) {
    ScriptedAnswerer answers;
    Application app;
    Form main("TMain");
    Form dialog("TDialog");
    std::string seen;
    main.messageHandlers[WM_USER + 7] = [&](Message& m) {
        seen += "notice;";
        m.result = 42;
    };
    main.messageHandlers[WM_USER + 8] = [&](Message&) { seen += "posted;"; };
    // ScriptedAnswerer plays the person while showModal runs: this answer runs with the dialog
    // modal and active. The posted message waits in the queue; the sent one runs at once and its
    // handler's m.result, 42, becomes sendMessage's return value.
    answers.modalAnswers.push_back([&](Form& d) {
        EXPECT_TRUE(d.modal());
        EXPECT_EQ(app.activeForm(), &d);
        Message later;
        later.msg = WM_USER + 8;
        later.target = &main;
        app.postMessage(later);
        Message now;
        now.msg = WM_USER + 7;
        now.target = &main;
        EXPECT_EQ(app.sendMessage(now), 42);
        seen += "answered;";
        return Result::Ok;
    });
    EXPECT_EQ(dialog.showModal(), Result::Ok);
    EXPECT_EQ(seen, "notice;answered;");
    EXPECT_FALSE(dialog.visible());
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TDialog"});
    // The posted message runs only here, after the dialog has closed.
    app.processMessages();
    EXPECT_EQ(seen, "notice;answered;posted;");
}

TEST_F(AppTest, MessageSentFromAnotherThreadRunsOnTheInterfaceThread) {
    Application app;
    Form f("F");
    std::thread::id ranOn;
    f.messageHandlers[WM_USER] = [&](Message& m) {
        ranOn = std::this_thread::get_id();
        m.result = 5;
    };
    // Atomic because the other thread writes it while this thread polls it.
    std::atomic<std::intptr_t> result{0};
    std::thread other([&] {
        Message m;
        m.msg = WM_USER;
        m.target = &f;
        result = app.sendMessage(m);
    });
    // The other thread's sendMessage blocks until this thread pumps; the loop ends only when the
    // result is nonzero, and the handler gives 5.
    while (result == 0) {
        app.processMessages();
        std::this_thread::yield();
    }
    other.join();
    EXPECT_EQ(result, 5);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(AppTest, ModalResultComesFromTheButtonPressedOrIsCancel) {
    ScriptedAnswerer answers;
    Application app;
    Form d("TRename");
    Button ok{&d, "Button1", "&OK", Result::Ok};
    bool keepOpen = true;
    // The button's Result::Ok sets modalResult on each click; while keepOpen holds, the handler
    // puts it back to None, so the first click keeps the dialog open and the second ends it with
    // Ok.
    ok.onClick = [&] {
        if (keepOpen) d.modalResult = Result::None;  // a handler may keep the dialog open
    };
    answers.modalAnswers.push_back([&](Form& f) {
        ok.click();
        EXPECT_EQ(f.modalResult, Result::None);
        keepOpen = false;
        ok.click();
        // Returning None leaves the modalResult the clicks set, so showModal gives Ok.
        return Result::None;
    });
    EXPECT_EQ(d.showModal(), Result::Ok);
    // No answer left: the dialog is cancelled.
    EXPECT_EQ(d.showModal(), Result::Cancel);
    // Closing a modal dialog cancels it.
    answers.modalAnswers.push_back([](Form& f) {
        f.close();
        return Result::None;
    });
    EXPECT_EQ(d.showModal(), Result::Cancel);
}

// Activation follows the form on top: shown, uncovered when the dialog
// above it hides, brought to the front; a modal run fires onClose once as
// it ends, also when close() ended it.
TEST_F(AppTest, ActivationFollowsTheTopFormAndAModalEndFiresCloseOnce) {
    ScriptedAnswerer answers;
    Application app;
    Form main("Main"), dlg("Dialog"), other("Other");
    for (Form* f : {&main, &dlg, &other}) {
        // These plain forms log into the fixture's log through the captured this rather than
        // g_log.
        f->onShow = [this, f] { log += "show " + f->name() + ";"; };
        f->onActivate = [this, f] { log += "activate " + f->name() + ";"; };
        f->onClose = [this, f](CloseAction&) { log += "close " + f->name() + ";"; };
    }
    main.showForm();
    EXPECT_EQ(log, "show Main;activate Main;");
    log.clear();
    answers.modalAnswers.push_back([](Form&) { return Result::Ok; });
    EXPECT_EQ(dlg.showModal(), Result::Ok);
    // The modal run fires onClose once as it ends, then Main is activated again because it is
    // uncovered.
    EXPECT_EQ(log, "show Dialog;activate Dialog;close Dialog;activate Main;");
    log.clear();
    answers.modalAnswers.push_back([](Form& f) {
        f.close();
        return Result::None;
    });
    EXPECT_EQ(dlg.showModal(), Result::Cancel);
    EXPECT_EQ(log, "show Dialog;activate Dialog;close Dialog;activate Main;");
    log.clear();
    // A form hidden below the top one leaves the activation alone.
    other.showForm();
    main.bringToFront();
    EXPECT_EQ(log, "show Other;activate Other;activate Main;");
    log.clear();
    // Other is below Main when it hides, so nothing is activated, and bringing the top form to the
    // front again logs nothing.
    other.hideForm();
    main.bringToFront();
    EXPECT_EQ(log, "");
}

TEST_F(AppTest, AResultSetWhileTheDialogWaitsEndsItsRun) {
    ScriptedAnswerer answers;
    Application app;
    Form main("Main");
    Form d("TImageConv");
    Button cancel{&d, "Button2", "&Cancel", Result::Cancel};
    main.messageHandlers[WM_USER + 3] = [&](Message&) { cancel.click(); };
    // The answer meant OK, but a message sent meanwhile pressed Cancel.
    answers.modalAnswers.push_back([&](Form&) {
        Message m;
        m.msg = WM_USER + 3;
        m.target = &main;
        app.sendMessage(m);
        return Result::Ok;
    });
    EXPECT_EQ(d.showModal(), Result::Cancel);
    EXPECT_FALSE(d.visible());
    EXPECT_FALSE(d.modal());
    // The next run starts afresh.
    answers.modalAnswers.push_back([](Form&) { return Result::Ok; });
    // The next run starts afresh, so Cancel does not stick and the Ok answer gives Ok.
    EXPECT_EQ(d.showModal(), Result::Ok);
}

TEST_F(AppTest, TimersFallDueInTimeOrderThroughTheQueue) {
    Application app;
    Form f("F");
    // The last argument starts this timer disabled, which is why fire() below refuses it.
    Timer slow{&f, "Timer1", 2000, false};
    Timer fast{&f, "Timer2", 333};
    std::string fired;
    slow.onTimer = [&] { fired += "1@" + std::to_string(app.now()) + ";"; };
    fast.onTimer = [&] {
        fired += "2@" + std::to_string(app.now()) + ";";
        // fast fires at 333, 666 and 999 and then disables itself, so advance(2000) dispatches 3 +
        // 1 = 4 timer messages.
        if (app.now() >= 999) fast.setEnabled(false);
    };
    int hooked = 0;
    // hooked counts WM_TIMER messages, which shows that timers go through the queue and the hook.
    app.onMessage = [&](Message& m, bool&) { hooked += m.msg == WM_TIMER; };
    EXPECT_FALSE(slow.fire());  // off
    slow.setEnabled(true);      // due at 2000
    EXPECT_EQ(app.advance(2000), 4);
    EXPECT_EQ(fired, "2@333;2@666;2@999;1@2000;");
    EXPECT_EQ(hooked, 4);
    fired.clear();
    // Enabling counts from now, 2000, so fast is due at 2333; advance(400) reaches 2400, before
    // its next turn at 2666.
    fast.setEnabled(true);  // restarts: due at 2333
    app.advance(400);
    EXPECT_EQ(fired, "2@2333;");
    // fire() runs slow's handler at once, at the current time of 2400, outside its own schedule.
    EXPECT_TRUE(slow.fire());
    EXPECT_EQ(fired, "2@2333;1@2400;");
}

TEST_F(AppTest, ProcessMessagesRunsWorkPostedByHandlers) {
    Application app;
    std::string seen;
    Message second;
    second.msg = WM_COMMAND;
    second.action = [&] { seen += "b"; };
    Message first;
    first.msg = WM_COMMAND;
    first.action = [&] {
        seen += "a";
        // processMessages keeps going until the queue is empty, so a message posted during
        // dispatch runs in the same call, giving "ab".
        app.postMessage(second);
    };
    app.postMessage(first);
    app.processMessages();
    EXPECT_EQ(seen, "ab");
}

TEST_F(AppTest, ExceptionInAQueuedHandlerGoesToTheErrorBox) {
    ScriptedAnswerer answers;
    Application app;
    app.setTitle("T");
    Message m;
    m.msg = WM_COMMAND;
    // The exception is caught in dispatch and shown in the error box with the title as caption; it
    // does not leave processMessages, and the text already ends in ".".
    m.action = [] { throw std::runtime_error("E0001: Access is denied."); };
    app.postMessage(m);
    app.processMessages();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "E0001: Access is denied.");
    EXPECT_EQ(answers.boxes[0].caption, "T");
}

}  // namespace
}  // namespace orvo::ui
