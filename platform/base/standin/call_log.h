// The call log and "fail the next call" switch that every stand-in of an
// outside library keeps for tests: each call records one line and takes the
// failure set for it, if any. One object per stand-in, process-wide;
// thread-safe.
//
// The log keeps the last kCallLogLines lines only (a ring): tests read short
// sequences after clearing it, and a long run (a fuzzer, a program driven for
// hours) must not grow without bound.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/faults/faults.h"

namespace orvo::standin {

inline constexpr std::size_t kCallLogLines = 1024;

// The last kCallLogLines lines added. Not locked: its owner locks.
class CallLines {
public:
    void Add(std::string line) {
        if (lines_.size() == kCallLogLines) lines_.pop_front();
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> Lines() const { return {lines_.begin(), lines_.end()}; }
    void Clear() { lines_.clear(); }

private:
    std::deque<std::string> lines_;
};

template <typename Fault>
class CallLog {
public:
    // Records a call and hands back the failure set for it (then cleared).
    std::optional<Fault> Enter(std::string line) {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.Add(std::move(line));
        return fail_.Take();
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(mu_);
        return lines_.Lines();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.Clear();
    }
    // The call after the next `skip` calls fails with `f`.
    void FailNext(Fault f, int skip = 0) {
        std::lock_guard<std::mutex> lock(mu_);
        fail_.FailNext(f, skip);
    }

private:
    mutable std::mutex mu_;
    CallLines lines_;
    faults::FailSwitch<Fault> fail_;
};

// A library's start call (no arguments, no result), as the suite's
// libraries keep it: a start that succeeds is counted; a test can make the
// next one fail, which leaves the count as it was. The caller cannot see a
// failure (there is no result), so it shows only in the line recorded.
class StartCall {
public:
    // The line to record for a call of `name`: "<name>", or "<name> failed".
    std::string Run(const std::string& name) {
        if (failNext_.Take()) return name + " failed";
        ++started_;
        return name;
    }
    void FailNext() { failNext_.FailNext(true); }
    int Started() const { return started_; }

private:
    faults::LockedFailSwitch<> failNext_;
    std::atomic<int> started_{0};
};

}  // namespace orvo::standin
