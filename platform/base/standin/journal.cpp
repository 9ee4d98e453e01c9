#include "platform/base/standin/journal.h"

#include <mutex>

namespace orvo::standin {
namespace {

struct State {
    std::mutex mu;
    bool on = false;
    std::vector<std::string> lines;
};

State& TheJournal() {
    // An object, not a leaked pointer: the library may be unloaded with
    // the module that loaded it.
    static State s;
    return s;
}

}  // namespace

void Journal(const std::string& library, const std::string& call) {
    State& s = TheJournal();
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.on) s.lines.push_back(library + ": " + call);
}

std::vector<std::string> JournalLines() {
    State& s = TheJournal();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.lines;
}

void SetJournalForTesting(bool on) {
    State& s = TheJournal();
    std::lock_guard<std::mutex> lock(s.mu);
    s.on = on;
    s.lines.clear();
}

}  // namespace orvo::standin
