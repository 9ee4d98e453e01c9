// What the picture benchmarks share: floors timed with Pillow in a child
// process of the system's Debian /usr/bin/python3, and the timing of our
// routine against such a floor, the two in turn (medians of the iterations;
// counters ms, pillow_ms, ratio). For benchmarks only; not thread-safe.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace orvo::album::bench {

// The head of every floor script: the pictures come as its arguments, the
// body registers each floor with op(key, fn), and then each line "key" on
// standard input runs that floor once and prints "key milliseconds". A
// floor's output is made inside its timed run, as Pillow always makes it.
constexpr const char* kPillowServe = R"(import sys, time
ops = {}
def op(key, fn):
    ops[key] = fn
)";
constexpr const char* kPillowLoop = R"(
print("ready", flush=True)
for line in sys.stdin:
    key = line.strip()
    fn = ops[key]
    t0 = time.perf_counter()
    out = fn()
    ms = (time.perf_counter() - t0) * 1000.0
    del out
    print(key, ms, flush=True)
)";

// Pillow in a child process of the system's Debian /usr/bin/python3, timing
// one floor per request, so that a floor and our routine are timed one
// after the other in each iteration rather than in separate phases of the
// run. Ends the program, naming `bench` and the packages, when the script
// does not start or a floor does not run.
class PillowFloor {
public:
    PillowFloor(const orvo::testing::ScratchDir& dir, const std::string& body, const std::vector<std::string>& args,
                const char* bench)
        : bench_(bench), child_(Command(dir, body, args)) {
        std::string line;
        if (!child_.ok() || !child_.ReadLine(&line) || line != "ready") Fail("did not start: " + line);
    }

    double TimeMs(const std::string& key) {
        std::string line;
        if (!child_.WriteLine(key) || !child_.ReadLine(&line)) Fail("ended at " + key);
        std::istringstream words(line);
        std::string got;
        double ms = 0;
        if (!(words >> got >> ms) || got != key) Fail("answered \"" + line + "\" for " + key);
        return ms;
    }

private:
    static std::string Command(const orvo::testing::ScratchDir& dir, const std::string& body,
                               const std::vector<std::string>& args) {
        const std::string script = (dir / "floors.py").string();
        orvo::testing::WriteAll(script, std::string(kPillowServe) + body + kPillowLoop);
        std::string command = "/usr/bin/python3 '" + script + "'";
        for (const std::string& a : args) command += " '" + a + "'";
        return command;
    }
    [[noreturn]] void Fail(const std::string& what) {
        std::fprintf(stderr, "%s: the Pillow floors %s; the Debian packages python3 and python3-pil are needed\n",
                     bench_, what.c_str());
        std::exit(1);
    }

    const char* bench_;
    orvo::testing::LineChild child_;
};

// For every iteration, times the Pillow floor `key` once and `once` (which
// times one run of ours as the timer's work) once, in turn, the first of
// the two changing each time; reports both medians and their ratio.
inline void ReportAgainst(benchmark::State& state, PillowFloor& pillow, const std::string& key,
                          const std::function<void(orvo::testing::RatioTimer&)>& once) {
    orvo::testing::RatioTimer timer(orvo::testing::RatioTimer::Clock::kWall,
                                    orvo::testing::RatioTimer::Summary::kMedian);
    bool pillowFirst = true;
    for (auto _ : state) {
        if (pillowFirst) timer.AddFloor(pillow.TimeMs(key) / 1000.0);
        once(timer);
        if (!pillowFirst) timer.AddFloor(pillow.TimeMs(key) / 1000.0);
        state.SetIterationTime(timer.LastWork());
        pillowFirst = !pillowFirst;
    }
    state.counters["ms"] = timer.WorkSeconds() * 1000.0;
    state.counters["pillow_ms"] = timer.FloorSeconds() * 1000.0;
    timer.Report(state, "ratio");
}

}  // namespace orvo::album::bench
