// The protected block path per 512-byte block, against a plain memcpy of the
// same block measured in the same run: writing (stamp the check value,
// transpose, keystream and FEAL-8) and reading (undo both, verify). Also the
// same work done by the reference copy of the first, byte-at-a-time code
// (speedup_over_reference: its time over the engine's). Smoke runs
// (ORVO_BENCH_SMOKE) time the floors over a hundredth of the blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/reference_protection_test_support.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

int FloorBlocks(int blocks) { return std::getenv("ORVO_BENCH_SMOKE") ? blocks / 100 : blocks; }

// Times the memcpy floor as `timer`'s floor; gives its time per block.
double MemcpyNsPerBlock(testing::RatioTimer& timer) {
    std::vector<std::uint8_t> a = testing::PatternBytes(512, 1), b(512);
    const int n = FloorBlocks(200000);
    timer.Floor([&] {
        for (int i = 0; i < n; ++i) {
            a[static_cast<std::size_t>(i) & 511] ^= 1;
            std::memcpy(b.data(), a.data(), 512);
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
        }
    });
    return timer.FloorSeconds() * 1e9 / n;
}

CryptState State(std::uint8_t mode) {
    CryptState s;
    KeyRecord r = KeyRecord::Default();
    r.mode = mode;
    SetKey(s, r);
    return s;
}

// The reference copy's time per block for the same path.
double ReferenceNsPerBlock(std::uint8_t mode, bool writing) {
    CryptState s = State(mode);
    std::vector<std::uint8_t> plain = testing::PatternBytes(512, 4), work(512), back(512);
    auto stamp = [](std::uint8_t* b) {
        const auto crc = static_cast<std::uint16_t>(~reference::Crc16(b, 510));
        b[510] = static_cast<std::uint8_t>(crc >> 8);
        b[511] = static_cast<std::uint8_t>(crc & 0xFF);
    };
    stamp(plain.data());
    std::vector<std::uint8_t> stored(512);
    reference::TransposePieces(plain.data(), stored.data(), 512, true);
    s.position = 4096;
    reference::CryptBuffer(stored.data(), 512, s, CryptDirection::Writing);
    const int n = FloorBlocks(20000);
    testing::RatioTimer timer;
    timer.Floor([&] {
        for (int i = 0; i < n; ++i) {
            if (writing) {
                stamp(plain.data());
                reference::TransposePieces(plain.data(), work.data(), 512, true);
                s.position = 4096;
                reference::CryptBuffer(work.data(), 512, s, CryptDirection::Writing);
                benchmark::DoNotOptimize(work.data());
            } else {
                std::memcpy(work.data(), stored.data(), 512);
                s.position = 4096;
                reference::CryptBuffer(work.data(), 512, s, CryptDirection::Reading);
                reference::TransposePieces(work.data(), back.data(), 512, false);
                benchmark::DoNotOptimize(reference::Crc16(back.data(), 512));
            }
            benchmark::ClobberMemory();
        }
    });
    return timer.FloorSeconds() * 1e9 / n;
}

// `timer`'s work: the whole benchmark loop (a block takes too little time
// to time each alone).
void Report(benchmark::State& st, testing::RatioTimer& timer, bool writing) {
    double ns = timer.WorkSeconds() * 1e9 / static_cast<double>(st.iterations());
    double floor = MemcpyNsPerBlock(timer);
    double reference = ReferenceNsPerBlock(static_cast<std::uint8_t>(st.range(0)), writing);
    st.counters["reference_ns_per_block"] = reference;
    st.counters["speedup_over_reference"] = reference / ns;
    st.counters["ns_per_block"] = ns;
    st.counters["memcpy_ns_per_block"] = floor;
    st.counters["ratio_to_memcpy"] = testing::TimeRatio(ns, floor);
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 512);
}

void BM_ProtectedBlockWrite(benchmark::State& st) {
    CryptState s = State(static_cast<std::uint8_t>(st.range(0)));
    std::vector<std::uint8_t> block = testing::PatternBytes(512, 2), out(512);
    testing::RatioTimer timer;
    timer.Work([&] {
        for (auto _ : st) {
            StampBlock(block.data());
            Transpose(block.data(), out.data(), 512);
            s.position = 4096;
            CryptBuffer(out.data(), 512, s, CryptDirection::Writing);
            benchmark::DoNotOptimize(out.data());
        }
    });
    Report(st, timer, true);
}

void BM_ProtectedBlockRead(benchmark::State& st) {
    CryptState s = State(static_cast<std::uint8_t>(st.range(0)));
    std::vector<std::uint8_t> plain = testing::PatternBytes(512, 3), stored(512), work(512), back(512);
    StampBlock(plain.data());
    Transpose(plain.data(), stored.data(), 512);
    s.position = 4096;
    CryptBuffer(stored.data(), 512, s, CryptDirection::Writing);
    testing::RatioTimer timer;
    timer.Work([&] {
        for (auto _ : st) {
            std::memcpy(work.data(), stored.data(), 512);
            s.position = 4096;
            CryptBuffer(work.data(), 512, s, CryptDirection::Reading);
            Untranspose(work.data(), back.data(), 512);
            if (VerifyBlock(back.data()) != kGoodBlock) st.SkipWithError("block did not verify");
            benchmark::DoNotOptimize(back.data());
        }
    });
    Report(st, timer, false);
}

BENCHMARK(BM_ProtectedBlockWrite)->Arg(1)->Arg(2);
BENCHMARK(BM_ProtectedBlockRead)->Arg(1)->Arg(2);

}  // namespace
}  // namespace orvo::postoffice
