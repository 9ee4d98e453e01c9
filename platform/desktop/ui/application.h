// The application object of a program: its title (kept equal to
// ApplicationTitle()), help file, the forms it created in order (the first
// is the main form), the message queue, timers, the screen cursor, and the
// orderly end of the program.
//
// Messages: postMessage queues a message (any thread may post); the queue is
// dispatched in order by processMessages and by the message loop, and the
// application-wide hook onMessage sees every queued message before dispatch
// and may mark it handled. sendMessage runs the message's handler at once,
// without the queue or the hook, also while a modal dialog waits; from
// another thread it waits until the interface thread next pumps messages.
//
// Timers run on the application's program time: advance(ms) lets that much
// time pass and fires every timer that falls due on the way (tests and the
// action driver), run() lets real time pass.
//
// One application exists at a time (Application::current()). Everything but
// postMessage and sendMessage belongs to the interface thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/message.h"

namespace orvo::ui {

class Timer;

// Thrown by Application::halt to end the program with a code; only
// RunProgram, Application::run and the action driver catch it. It is no
// std::exception, so handlers that catch those let it pass.
struct ProgramEnd {
    int code = 0;
};

class Application {
public:
    Application();
    // Destroys the forms it created, last first (each one's onDestroy runs).
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The living application, nullptr when none.
    static Application* current();

    // The title; an application made while ApplicationTitle() is empty takes
    // the program file's name without its extension, as the class library does.
    const std::string& title() const;
    void setTitle(std::string t);
    std::string helpFile;

    // Creates a form owned by the application and fires its onCreate; the
    // first one created is the main form. An exception from onCreate is shown
    // in the error box and the form is dropped (nullptr); halt() passes through.
    template <typename F, typename... A>
    F* createForm(A&&... args) {
        auto f = std::make_unique<F>(std::forward<A>(args)...);
        F* p = f.get();
        return adoptForm(std::move(f)) ? p : nullptr;
    }
    Form* mainForm() const { return mainForm_; }
    // Makes a form the application did not create (a dialog program's main
    // dialog) the main form: its close ends the message loop.
    void setMainForm(Form* f) { mainForm_ = f; }
    // Every living form (also ones not owned here), in creation order.
    const std::vector<Form*>& forms() const { return forms_; }
    // Showing forms, bottom first; the last is the active one.
    std::vector<Form*> showingForms() const;
    Form* activeForm() const;
    // Destroys an owned form now (onDestroy first).
    void freeForm(Form* f);

    // --- messages ---
    void postMessage(Message m);
    std::intptr_t sendMessage(Message& m);
    std::intptr_t sendMessage(Message&& m) { return sendMessage(m); }
    // Dispatches queued messages until the queue is empty.
    void processMessages();
    // Runs messages sent from other threads.
    void processSentMessages();
    std::size_t pendingMessages() const;
    // The application-wide hook: sees each queued message first; setting
    // handled stops its dispatch.
    std::function<void(Message& m, bool& handled)> onMessage;
    // Shows an exception from a handler in the error box (the caption is
    // the title, a final "." is added when the text does not end in
    // punctuation), as the class library does.
    void showException(const std::exception& e);
    std::function<void(const std::exception&)> onException;

    // --- the loop and the end ---
    // Shows the main form (when not showing yet) and dispatches messages and
    // due timers until terminate() or the main form closes; gives the exit
    // code. Real time passes. Ctrl-C or SIGTERM (platform/base/cmdline/
    // interrupt.h) ends it after the message under way: the main form is
    // closed and the code is 130 or 143.
    int run();
    // Ends the loop after the current message (exit code `code`).
    void terminate(int code = 0);
    bool terminated() const { return terminated_; }
    int exitCode() const { return exitCode_; }
    // Ends the program at once with `code`: throws ProgramEnd.
    [[noreturn]] void halt(int code);

    // --- timers and program time ---
    std::uint64_t now() const { return nowMs_; }
    // Lets `ms` of program time pass, firing due timers in time order
    // through the queue; returns the number of timer messages dispatched.
    int advance(std::uint64_t ms);

    // --- cursor ---
    Cursor cursor = Cursor::Default;
    // The mouse cursor's display count, as the system keeps it: hiding
    // lowers it, showing raises it, and the cursor shows while it is 0 or
    // more. Gives the new count.
    int showCursor(bool show) { return cursorCount_ += show ? 1 : -1; }
    int cursorShowCount() const { return cursorCount_; }

    // --- minimise and restore ---
    // The whole application goes to (and comes back from) the task bar: its
    // forms keep their own states; the dump says "Application minimized".
    void minimize();
    void restore();
    bool minimized() const { return minimized_; }
    std::function<void()> onMinimize;
    std::function<void()> onRestore;

private:
    int cursorCount_ = 0;
    friend class Form;
    friend class Control;
    friend class Timer;
    bool adoptForm(std::unique_ptr<Form> f);
    void formCreated(Form* f);
    void formGone(Form* f);
    void controlGone(Control* c);
    void timerCreated(Timer* t);
    void timerGone(Timer* t);
    void formShown(Form* f);
    void formHidden(Form* f);
    void dispatch(Message& m);
    void endOnInterrupt();
    bool nextQueued(Message& out);
    bool onInterfaceThread() const { return std::this_thread::get_id() == thread_; }

    struct Sent {
        Message* msg;
        bool done = false;
    };

    std::thread::id thread_;
    std::vector<std::unique_ptr<Form>> owned_;
    std::vector<Form*> forms_;
    std::vector<Form*> zOrder_;
    Form* mainForm_ = nullptr;
    std::vector<Timer*> timers_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Message> queue_;
    std::deque<Sent*> sent_;
    std::uint64_t nowMs_ = 0;
    bool terminated_ = false;
    int exitCode_ = 0;
    bool minimized_ = false;
};

// Runs a program's body and gives its exit code: the code a halt() carried,
// or kExitRefused after reporting an escaped exception (report::Report).
// Ctrl-C or SIGTERM (platform/base/cmdline/interrupt.h) is only noted from
// the body's start on: the message loop and the action driver end the body
// at their safe points, and then the signal ends the process (130 or 143
// when only a test noted it).
int RunProgram(const std::function<int()>& body);

}  // namespace orvo::ui
