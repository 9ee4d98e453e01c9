/*
 * Runs the single live application: owned forms, the z-order of shown forms, timers, a queue of
 * posted messages and a list of messages sent from other threads. Posting appends to the queue
 * under the mutex, and sendMessage from another thread blocks until processSentMessages dispatches
 * it on the interface thread. run shows the main form, then loops: it processes messages, moves
 * the timer clock nowMs_ up to the real elapsed time through advance, which posts WM_TIMER
 * messages, and sleeps on wake_ until the next timer is due or a message arrives. Handler
 * exceptions go to showException; halt's ProgramEnd ends run.
 */
#include "platform/desktop/ui/application.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/base/cmdline/interrupt.h"
#include "platform/base/report/report.h"
#include "platform/base/text/text.h"
#include "platform/desktop/shell/shell.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::ui {
void Application::minimize() {
    // The callback runs only on a real change, so repeated calls do nothing.
    if (minimized_) return;
    minimized_ = true;
    if (onMinimize) onMinimize();
}

void Application::restore() {
    if (!minimized_) return;
    minimized_ = false;
    if (onRestore) onRestore();
}

const char* CursorName(Cursor c) {
    switch (c) {
        case Cursor::Default: return "Default";
        case Cursor::HourGlass: return "HourGlass";
        case Cursor::Arrow: return "Arrow";
        case Cursor::Cross: return "Cross";
        case Cursor::Drag: return "Drag";
        case Cursor::No: return "No";
        case Cursor::HandPoint: return "HandPoint";
    }
    // Reached only for a value outside the enumerators.
    return "Default";
}

Application::Application() : thread_(std::this_thread::get_id()) {
    // A second application throws; the destructor clears the slot so another may follow.
    if (uistate::CurrentApplication()) throw std::logic_error("only one application may live at a time");
    uistate::SetCurrentApplication(this);
    // Untitled programs go by their file name without extension.
    if (ApplicationTitle().empty()) {
        std::string title = shell::ProgramTitle();
        if (!title.empty()) SetApplicationTitle(text::Utf8ToAnsi(title));
    }
}

Application::~Application() {
    // Forms are destroyed newest first. Each is taken out of owned_ before destroy runs, so a
    // freeForm on it from a handler finds nothing.
    while (!owned_.empty()) {
        std::unique_ptr<Form> f = std::move(owned_.back());
        owned_.pop_back();
        try {
            f->destroy();
        } catch (...) {
            // A destroy handler that fails must not stop the others.
        }
        f.reset();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Threads blocked in sendMessage are released with their results as they were; otherwise
        // they would wait for a loop that no longer runs.
        for (Sent* s : sent_) s->done = true;
        sent_.clear();
    }
    wake_.notify_all();
    uistate::SetCurrentApplication(nullptr);
}

Application* Application::current() { return static_cast<Application*>(uistate::CurrentApplication()); }

const std::string& Application::title() const { return ApplicationTitle(); }
void Application::setTitle(std::string t) { SetApplicationTitle(std::move(t)); }

bool Application::adoptForm(std::unique_ptr<Form> f) {
    Form* p = f.get();
    owned_.push_back(std::move(f));
    // The first form adopted becomes the main form unless one is already set.
    if (!mainForm_) mainForm_ = p;
    try {
        p->create();
    } catch (const std::exception& e) {
        // A create that throws a standard exception is shown, the form freed and false returned;
        // other exceptions pass through with the form still owned.
        showException(e);
        freeForm(p);
        return false;
    }
    return true;
}

void Application::freeForm(Form* f) {
    auto it = std::find_if(owned_.begin(), owned_.end(), [f](const auto& u) { return u.get() == f; });
    // A pointer that is not owned, or already freed, is ignored.
    if (it == owned_.end()) return;
    std::unique_ptr<Form> up = std::move(*it);
    owned_.erase(it);
    up->destroy();
    up.reset();
}

void Application::formCreated(Form* f) { forms_.push_back(f); }

void Application::formGone(Form* f) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), f), zOrder_.end());
    // Losing the main form ends run's loop, which needs a visible main form.
    if (mainForm_ == f) mainForm_ = nullptr;
}

void Application::formShown(Form* f) {
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), f), zOrder_.end());
    // Moving the form to the back makes it the active form.
    zOrder_.push_back(f);
}

void Application::formHidden(Form* f) { zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), f), zOrder_.end()); }

std::vector<Form*> Application::showingForms() const { return zOrder_; }
Form* Application::activeForm() const { return zOrder_.empty() ? nullptr : zOrder_.back(); }

void Application::controlGone(Control* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Posted messages for a control that is gone are dropped, so dispatch never reaches it.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [c](const Message& m) { return m.target == c; }),
                 queue_.end());
}

void Application::timerCreated(Timer* t) { timers_.push_back(t); }
void Application::timerGone(Timer* t) { timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end()); }

void Application::postMessage(Message m) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(m));
    }
    // Waiters are woken after the lock is released.
    wake_.notify_all();
}

std::size_t Application::pendingMessages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

std::intptr_t Application::sendMessage(Message& m) {
    if (onInterfaceThread()) {
        try {
            dispatch(m);
        } catch (const std::exception& e) {
            showException(e);
        }
        return m.result;
    }
    // The record lives on the caller's stack and stays valid because the caller waits here until
    // the interface thread or the destructor sets done under the mutex.
    Sent s{&m, false};
    std::unique_lock<std::mutex> lock(mutex_);
    sent_.push_back(&s);
    wake_.notify_all();
    wake_.wait(lock, [&s] { return s.done; });
    return m.result;
}

void Application::processSentMessages() {
    for (;;) {
        Sent* s = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (sent_.empty()) return;
            s = sent_.front();
            sent_.pop_front();
        }
        // The message is dispatched outside the lock so its handler may post or send. done is set
        // on every path; an exception that is not a standard one is rethrown after the sender is
        // released.
        try {
            dispatch(*s->msg);
        } catch (const std::exception& e) {
            showException(e);
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                s->done = true;
            }
            wake_.notify_all();
            throw;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            s->done = true;
        }
        wake_.notify_all();
    }
}

bool Application::nextQueued(Message& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    out = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void Application::processMessages() {
    // Sent messages are handled before and after each posted one, so a blocked sender waits for at
    // most one posted message.
    processSentMessages();
    Message m;
    while (nextQueued(m)) {
        try {
            bool handled = false;
            // onMessage may take a message by setting handled, and dispatch is then skipped.
            if (onMessage) onMessage(m, handled);
            if (!handled) dispatch(m);
        } catch (const std::exception& e) {
            showException(e);
        }
        processSentMessages();
    }
}

void Application::dispatch(Message& m) {
    switch (m.msg) {
        // WM_QUIT ends the loop with wParam as the exit code. WM_TIMER fires the timer whose id
        // matches, or nothing; a WM_COMMAND with an action runs it instead of its target; all else
        // goes to the target, if any.
        case WM_QUIT: terminate(static_cast<int>(m.wParam)); return;
        case WM_TIMER:
            for (Timer* t : timers_) {
                if (t->id() == m.wParam) {
                    t->fire();
                    return;
                }
            }
            return;
        case WM_COMMAND:
            if (m.action) {
                m.action();
                return;
            }
            break;
        default: break;
    }
    if (m.target) m.target->handleMessage(m);
}

void Application::showException(const std::exception& e) {
    if (onException) {
        onException(e);
        return;
    }
    std::string msg = e.what();
    // A full stop is added unless the last byte is '.' or lower: "Disk full" becomes "Disk full.",
    // while "Done." and "Done!" stay as they are.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    ShowMessage(msg, title(), Icon::Error, Buttons::Ok);
}

void Application::terminate(int code) {
    // The loops stop at their next check of terminated_; the wake lets a sleeping run see it.
    terminated_ = true;
    exitCode_ = code;
    wake_.notify_all();
}

// Caught by run, or by RunProgram around the program's body.
void Application::halt(int code) { throw ProgramEnd{code}; }

// Walks the timer clock to nowMs_ + ms, firing due timers by due time, then id, and moving each
// one's due on by its interval. From 0, a 100 ms timer due at 100 fires at 100 and 200 in
// advance(250), is then due at 300, and the clock ends at 250. Returns the count of WM_TIMER
// messages posted; termination stops the walk early.
int Application::advance(std::uint64_t ms) {
    const std::uint64_t target = nowMs_ + ms;
    int fired = 0;
    while (!terminated_) {
        Timer* next = nullptr;
        for (Timer* t : timers_) {
            // Disabled timers and those with interval 0 never fire.
            if (!t->enabled() || t->interval() == 0 || t->due_ > target) continue;
            if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->id_ < next->id_)) next = t;
        }
        if (!next) break;
        // The max keeps the clock from going back when a due time is already past.
        nowMs_ = std::max(nowMs_, next->due_);
        next->due_ += next->interval();
        bool pending;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The system holds at most one timer message per timer.
            pending = std::any_of(queue_.begin(), queue_.end(),
                                  [next](const Message& m) { return m.msg == WM_TIMER && m.wParam == next->id(); });
        }
        // With a WM_TIMER for this timer still queued, none is added, but its due time still moves
        // on, so a late timer is not fired again for the missed intervals.
        if (!pending) {
            Message m;
            m.msg = WM_TIMER;
            m.wParam = next->id();
            postMessage(std::move(m));
            ++fired;
        }
        processMessages();
    }
    nowMs_ = std::max(nowMs_, target);
    return fired;
}

void Application::endOnInterrupt() {
    // As the person's close would: the main window's own close runs; one
    // that refuses ends the loop all the same.
    if (mainForm_ && mainForm_->visible()) (void)mainForm_->close();
    // The exit code comes from ExitCodeAfterInterrupt applied to the current code, even when the
    // close was refused.
    terminate(cmdline::ExitCodeAfterInterrupt(exitCode_));
}

int Application::run() {
    using Clock = std::chrono::steady_clock;
    // Ctrl-C is noted, and ends the loop between two messages.
    cmdline::DeferInterrupts deferred;
    cmdline::InterruptWaker waker([this] {
        { std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_all();
    });
    try {
        // A hidden main form is shown first; the loop ends once the application is terminated or
        // the main form is gone or hidden.
        if (mainForm_ && !mainForm_->visible()) mainForm_->showForm();
        const auto start = Clock::now();
        const std::uint64_t base = nowMs_;
        while (!terminated_ && mainForm_ && mainForm_->visible()) {
            if (cmdline::Interrupted()) {
                endOnInterrupt();
                break;
            }
            processMessages();
            if (terminated_) break;
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            // Real time since the loop began is added to the clock's value at start, and advance
            // catches timers up to it.
            std::uint64_t real = base + static_cast<std::uint64_t>(elapsed);
            if (real > nowMs_) advance(real - nowMs_);
            std::uint64_t nextDue = UINT64_MAX;
            for (Timer* t : timers_) {
                if (t->enabled() && t->interval() > 0) nextDue = std::min(nextDue, t->due_);
            }
            std::unique_lock<std::mutex> lock(mutex_);
            auto ready = [this] { return terminated_ || !queue_.empty() || !sent_.empty() || cmdline::Interrupted(); };
            // With no running timer the loop sleeps until something arrives; with a timer already
            // due it does not sleep; otherwise it sleeps at most until the next due time.
            if (nextDue == UINT64_MAX) {
                wake_.wait(lock, ready);
            } else if (nextDue > nowMs_) {
                wake_.wait_for(lock, std::chrono::milliseconds(nextDue - nowMs_), ready);
            }
        }
    } catch (const ProgramEnd& e) {
        terminated_ = true;
        exitCode_ = e.code;
    }
    return exitCode_;
}

int RunProgram(const std::function<int()>& body) {
    // A program with windows ends on Ctrl-C as its window's close ends it,
    // also when the signal comes while it starts: noted from the first
    // moment the handler is there, seen by the message loop.
    cmdline::DeferInterrupts deferred;
    cmdline::CatchInterrupts();
    int code;
    try {
        // A ProgramEnd gives its code; a standard exception is reported, its text converted from
        // the system code page to UTF-8, with code kExitRefused; other exceptions pass through.
        code = body();
    } catch (const ProgramEnd& e) {
        code = e.code;
    } catch (const std::exception& e) {
        report::Report(text::AnsiToUtf8(e.what()));
        code = cmdline::kExitRefused;
    }
    // Closed as its window's close closes it, the program ends by the signal.
    cmdline::EndByCaughtInterrupt();
    return cmdline::ExitCodeAfterInterrupt(code);
}

}  // namespace orvo::ui
