// Where the libraries' diagnostics go: a line a library reports on its own
// (a damaged file left untouched, a window handler that failed, bytes cut
// off a half-written file) goes to the program's sink, which is standard
// error until the program sets another. A library never writes to standard
// error itself, so a program decides where its messages go.
//
// One sink per process: a shared library, so a host and the modules it
// loads report to one place and one count of losses. Thread-safe; a sink is called with no lock of
// this library held, from whichever thread reports.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/standin/export.h"

namespace orvo::report {

// Takes one line, without its line end.
using Sink = std::function<void(std::string_view line)>;

// Reports one line ("<who>: <what happened>", without a line end).
ORVO_EXPORT void Report(std::string_view line);
// Reports a line that tells of work lost where nobody asked (a setting a
// module could not save as it closed) or of a step not done that no box
// tells of (a file that could not be opened), and counts it, so the program
// whose run it was does not end as done.
ORVO_EXPORT void ReportLoss(std::string_view line);
// The losses reported since the process began.
ORVO_EXPORT int LossesReported();
// Sends the lines from now on to `sink` (an empty one: standard error
// again) and gives the sink it replaces.
ORVO_EXPORT Sink SetSink(Sink sink);

// Sets a sink for its lifetime and puts the one it replaced back.
class ScopedSink {
public:
    explicit ScopedSink(Sink sink) : previous_(SetSink(std::move(sink))) {}
    ~ScopedSink() { SetSink(std::move(previous_)); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    Sink previous_;
};

}  // namespace orvo::report
