// Ctrl-C (SIGINT) and SIGTERM, one way for every program of the suite:
// the program ends with exit code 128 + the signal (130, 143).
//
// By default it ends at once, as a kill would: every file the suite writes
// is replaced whole or cut back to its last whole record, so a tool ended
// between two calls leaves the old data or the new. A program with windows
// defers the end while it runs them (DeferInterrupts, which the toolkit's
// RunProgram, message loop and action driver hold): the signal is only
// noted, the loop and the long steps ask Interrupted() at their safe
// points, the step under way ends there, no later action runs, and the
// program closes as closing its main window would and exits with
// ExitCodeAfterInterrupt.
//
// The handler only notes the signal and writes a byte to a pipe (or, not
// deferred, calls _exit); a loop that blocks hears of it through an
// InterruptWaker, which a thread of this helper calls. CatchInterrupts
// takes the signals over an "ignore" the program was started with, as a
// shell's background job is: a program of the suite always ends on them.
//
// Process-wide (programs link it once; a module never asks). Thread-safe.
#pragma once

#include <functional>
#include <memory>

namespace orvo::cmdline {

// Installs the handler for SIGINT and SIGTERM (again, when called again).
// Program::Run and the toolkit's RunProgram call it before the body.
void CatchInterrupts();

// While one lives (they nest), a signal is noted instead of ending the
// program at once.
class DeferInterrupts {
public:
    DeferInterrupts();
    ~DeferInterrupts();
    DeferInterrupts(const DeferInterrupts&) = delete;
    DeferInterrupts& operator=(const DeferInterrupts&) = delete;
};

// The first signal noted (SIGINT or SIGTERM); 0 before one was.
int InterruptSignal();
bool Interrupted();
// "SIGINT" or "SIGTERM" for the signal noted; "" before one was.
const char* InterruptName();
// 128 + the signal noted; `code` when none was.
int ExitCodeAfterInterrupt(int code);

// While it lives, `wake` is called on a thread of this helper once a signal
// is noted (at once when one already was), so a loop that waits on its own
// condition can look at Interrupted(). `wake` must not block.
class InterruptWaker {
public:
    explicit InterruptWaker(std::function<void()> wake);
    ~InterruptWaker();
    InterruptWaker(const InterruptWaker&) = delete;
    InterruptWaker& operator=(const InterruptWaker&) = delete;

private:
    std::unique_ptr<std::function<void()>> wake_;
};

// Notes `signal` as the handler does while deferred (tests, in their own
// process), and forgets the signal noted.
void NoteInterruptForTesting(int signal);
void ForgetInterruptForTesting();

}  // namespace orvo::cmdline
