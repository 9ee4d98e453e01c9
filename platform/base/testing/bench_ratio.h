// A benchmark's figure: the time of its work over the time of a floor (the
// same bytes copied or read, a peer doing the same job) timed in the same
// iterations, so the machine's load cancels out. Every benchmark of the
// tree reports its ratios through it. Not thread-safe; one per benchmark
// run (or one per ratio: a second timer's floor or work pairs with a
// first's through TimeRatio).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/testing/child_cpu.h"
#include "platform/base/testing/testing.h"

namespace orvo::testing {

// work / floor, 0 while the floor took no time.
inline double TimeRatio(double work, double floor) { return floor > 0 ? work / floor : 0; }

class RatioTimer {
public:
    // Wall time, the calling thread's own CPU time (other threads' load
    // does not count), or the CPU time of the child processes waited for
    // (a whole program run as a command).
    enum class Clock { kWall, kThreadCpu, kChildrenCpu };
    // The sum of the spans, or their median (where a few slow iterations
    // of a loaded machine must not count).
    enum class Summary { kSum, kMedian };
    explicit RatioTimer(Clock clock = Clock::kWall, Summary summary = Summary::kSum)
        : clock_(clock), summary_(summary) {}

    // Runs `f`, adds its time to the work's (or the floor's) spans, and
    // gives back what `f` gives.
    template <typename F>
    decltype(auto) Work(F&& f) {
        Span span(*this, work_);
        return std::forward<F>(f)();
    }
    template <typename F>
    decltype(auto) Floor(F&& f) {
        Span span(*this, floor_);
        return std::forward<F>(f)();
    }
    // A floor's span timed by the peer itself (a child process reporting
    // its own time), in seconds.
    void AddFloor(double seconds) { floor_.Add(seconds, summary_); }
    // A work's span timed elsewhere (the same run compared with a second
    // floor), in seconds.
    void AddWork(double seconds) { work_.Add(seconds, summary_); }

    // The last work span, in seconds (a benchmark's manual iteration time).
    double LastWork() const { return work_.last; }
    // The last floor span, in seconds.
    double LastFloor() const { return floor_.last; }
    // The sum (or median) of the work's and the floor's spans, in seconds.
    double WorkSeconds() const { return work_.Total(summary_); }
    double FloorSeconds() const { return floor_.Total(summary_); }
    double Ratio() const { return TimeRatio(WorkSeconds(), FloorSeconds()); }
    // Sets the benchmark's counter `name` to Ratio().
    void Report(benchmark::State& state, const char* name) const { state.counters[name] = Ratio(); }

private:
    struct Spans {
        double sum = 0;
        double last = 0;
        std::vector<double> each;  // kept for a median only
        void Add(double seconds, Summary summary) {
            sum += seconds;
            last = seconds;
            if (summary == Summary::kMedian) each.push_back(seconds);
        }
        double Total(Summary summary) const {
            if (summary == Summary::kSum) return sum;
            if (each.empty()) return 0;
            std::vector<double> sorted = each;
            std::sort(sorted.begin(), sorted.end());
            return sorted[sorted.size() / 2];
        }
    };

    double Now() const {
        if (clock_ == Clock::kThreadCpu) return static_cast<double>(ThreadCpuNanoseconds()) * 1e-9;
        if (clock_ == Clock::kChildrenCpu) return static_cast<double>(ChildrenCpuNanoseconds()) * 1e-9;
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // Adds the time from its making to its end to `spans`.
    class Span {
    public:
        Span(const RatioTimer& timer, Spans& spans) : timer_(timer), spans_(spans), start_(timer.Now()) {}
        ~Span() { spans_.Add(timer_.Now() - start_, timer_.summary_); }
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

    private:
        const RatioTimer& timer_;
        Spans& spans_;
        double start_;
    };

    Clock clock_;
    Summary summary_;
    Spans work_;
    Spans floor_;
};

}  // namespace orvo::testing
