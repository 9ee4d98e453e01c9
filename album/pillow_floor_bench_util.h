// What the picture benchmarks share: floors timed with Pillow in a child
// process of the system's Debian /usr/bin/python3, and the timing of our
// routine against such a floor (median of the iterations; counters ms,
// pillow_ms, ratio). For benchmarks only; not thread-safe.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/testing.h"

namespace orvo::album::bench {

// The head of every floor script: the pictures come as its arguments, and
// timed(key, fn) prints "key median-ms" of three runs.
constexpr const char* kPillowTimed = R"(import sys, time
def timed(key, fn):
    ts = []
    for _ in range(3):
        t0 = time.perf_counter()
        fn()
        ts.append((time.perf_counter() - t0) * 1000.0)
    ts.sort()
    print(key, ts[1], flush=True)
)";

// Runs kPillowTimed + `body` in `dir` with `args` (and `input` on standard
// input when not empty) and gives the floors by key. Ends the program,
// naming `bench` and the packages, when the script fails or `lastKey` is
// missing.
inline std::map<std::string, double> PillowFloors(const orvo::testing::ScratchDir& dir, const std::string& body,
                                                  const std::vector<std::string>& args, const std::string& input,
                                                  const char* bench, const std::string& lastKey) {
    const std::string script = (dir / "floors.py").string();
    orvo::testing::WriteAll(script, std::string(kPillowTimed) + body);
    std::string command = "/usr/bin/python3 '" + script + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    if (!input.empty()) {
        const std::string in = (dir / "floors.txt").string();
        orvo::testing::WriteAll(in, input);
        command += " < '" + in + "'";
    }
    std::string out;
    const int rc = orvo::testing::RunCommand(command, &out);
    std::map<std::string, double> floors;
    std::istringstream lines(out);
    std::string key;
    double ms;
    while (lines >> key >> ms) floors[key] = ms;
    if (rc != 0 || floors.count(lastKey) == 0) {
        std::fprintf(stderr, "%s: the Pillow floors did not run (exit %d); the Debian packages python3 and python3-pil "
                             "are needed\n%s",
                     bench, rc, out.c_str());
        std::exit(1);
    }
    return floors;
}

// Runs `once` (which gives the milliseconds of one timed run) for every
// iteration and reports the median against `floorMs`.
inline void ReportAgainst(benchmark::State& state, double floorMs, const std::function<double()>& once) {
    std::vector<double> own;
    for (auto _ : state) {
        const double ms = once();
        state.SetIterationTime(ms / 1000.0);
        own.push_back(ms);
    }
    std::sort(own.begin(), own.end());
    const double ms = own[own.size() / 2];
    state.counters["ms"] = ms;
    state.counters["pillow_ms"] = floorMs;
    state.counters["ratio"] = ms / floorMs;
}

// The milliseconds `op` takes.
inline double TimeMs(const std::function<void()>& op) {
    const auto t0 = std::chrono::steady_clock::now();
    op();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace orvo::album::bench
