// A benchmark's figure: the time of its work over the time of a floor (the
// same bytes copied or read, a peer doing the same job) timed in the same
// iterations, so the machine's load cancels out. Every benchmark of the
// tree reports its ratios through it. Not thread-safe; one per benchmark
// run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <utility>

#include "platform/testing/testing.h"

namespace orvo::testing {

// work / floor, 0 while the floor took no time.
inline double TimeRatio(double work, double floor) { return floor > 0 ? work / floor : 0; }

class RatioTimer {
public:
    // Wall time, or the calling thread's own CPU time (other threads' load
    // does not count).
    enum class Clock { kWall, kThreadCpu };
    explicit RatioTimer(Clock clock = Clock::kWall) : clock_(clock) {}

    // Runs `f`, adds its time to the work's (or the floor's) sum, and gives
    // back what `f` gives.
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

    double Ratio() const { return TimeRatio(work_, floor_); }
    // Sets the benchmark's counter `name` to Ratio().
    void Report(benchmark::State& state, const char* name) const { state.counters[name] = Ratio(); }

private:
    double Now() const {
        if (clock_ == Clock::kThreadCpu) return static_cast<double>(ThreadCpuNanoseconds()) * 1e-9;
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    // Adds the time from its making to its end to `sum`.
    class Span {
    public:
        Span(const RatioTimer& timer, double& sum) : timer_(timer), sum_(sum), start_(timer.Now()) {}
        ~Span() { sum_ += timer_.Now() - start_; }
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

    private:
        const RatioTimer& timer_;
        double& sum_;
        double start_;
    };

    Clock clock_;
    double work_ = 0;
    double floor_ = 0;
};

}  // namespace orvo::testing
