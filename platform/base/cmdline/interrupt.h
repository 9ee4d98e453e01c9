// Ctrl-C (SIGINT) and SIGTERM, one way for every program of the suite:
// the program ends by the signal, as its default action would end it, so
// the shell shows 130 or 143 and a shell loop around the program stops.
//
// By default it ends at once, as a kill would: every file the suite writes
// is replaced whole or cut back to its last whole record, so a tool ended
// between two calls leaves the old data or the new. A program with windows
// defers the end while it runs them (DeferInterrupts, which the toolkit's
// RunProgram, message loop and action driver hold): the signal is only
// noted, the loop and the long steps ask Interrupted() at their safe
// points, the step under way ends there, no later action runs, and the
// program closes as closing its main window would; then Program::Run or
// RunProgram ends it by the signal (EndByCaughtInterrupt).
//
// The handler only notes the signal and writes a byte to a pipe (or, not
// deferred, raises it again with the default action); a loop that blocks
// hears of it through an InterruptWaker, which a thread of this helper
// calls. A signal the program was started with ignored (a script's
// background job, nohup) stays ignored.
//
// One state per process: a shared library, so a host and the modules it
// loads see one noted signal (a module's wait ends on the host's Ctrl-C).
// Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/standin/export.h"

namespace orvo::cmdline {

// Installs the handler for SIGINT and SIGTERM (again, when called again),
// each one that is not ignored. Program::Run and the toolkit's RunProgram
// call it before the body.
ORVO_EXPORT void CatchInterrupts();

// While one lives (they nest), a signal is noted instead of ending the
// program at once.
class ORVO_EXPORT DeferInterrupts {
public:
    DeferInterrupts();
    ~DeferInterrupts();
    DeferInterrupts(const DeferInterrupts&) = delete;
    DeferInterrupts& operator=(const DeferInterrupts&) = delete;
};

// The first signal noted (SIGINT or SIGTERM); 0 before one was.
ORVO_EXPORT int InterruptSignal();
ORVO_EXPORT bool Interrupted();
// "SIGINT" or "SIGTERM" for the signal noted; "" before one was.
ORVO_EXPORT const char* InterruptName();
// 128 + the signal noted; `code` when none was.
ORVO_EXPORT int ExitCodeAfterInterrupt(int code);
// When the handler noted a signal, ends the process by it: the standard
// streams flushed, its default action back, raised again. Returns when none
// was (nor when only NoteInterruptForTesting noted one). Program::Run and
// RunProgram call it once the body has closed what it opened.
ORVO_EXPORT void EndByCaughtInterrupt();

// While it lives, `wake` is called on a thread of this helper once a signal
// is noted (at once when one already was), so a loop that waits on its own
// condition can look at Interrupted(). `wake` must not block.
class ORVO_EXPORT InterruptWaker {
public:
    explicit InterruptWaker(std::function<void()> wake);
    ~InterruptWaker();
    InterruptWaker(const InterruptWaker&) = delete;
    InterruptWaker& operator=(const InterruptWaker&) = delete;

private:
    std::unique_ptr<std::function<void()>> wake_;
};

// Reads `fd` (standard input, a pipe, a FIFO, a terminal) to its end into
// `out`; false, with what came before in `out`, when a signal is noted
// first: a program that defers the end never sits in a read the signal
// cannot end (the system restarts the read after the handler). Other
// failures of the read also give false, with errno set; Interrupted()
// tells the two apart.
[[nodiscard]] ORVO_EXPORT bool ReadInputUntilInterrupted(int fd, std::string* out);

// Notes `signal` as the handler does while deferred (tests, in their own
// process), and forgets the signal noted.
ORVO_EXPORT void NoteInterruptForTesting(int signal);
ORVO_EXPORT void ForgetInterruptForTesting();

}  // namespace orvo::cmdline
