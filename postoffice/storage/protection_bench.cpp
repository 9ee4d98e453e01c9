// The protected block path per 512-byte block, against a plain memcpy of the
// same block measured in the same run: writing (stamp the check value,
// transpose, keystream and FEAL-8) and reading (undo both, verify).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/testing/testing.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

double MemcpyNsPerBlock() {
    std::vector<std::uint8_t> a = testing::PatternBytes(512, 1), b(512);
    const int n = 200000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        a[static_cast<std::size_t>(i) & 511] ^= 1;
        std::memcpy(b.data(), a.data(), 512);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

CryptState State(std::uint8_t mode) {
    CryptState s;
    KeyRecord r = KeyRecord::Default();
    r.mode = mode;
    SetKey(s, r);
    return s;
}

void Report(benchmark::State& st, std::chrono::steady_clock::duration spent) {
    double ns = std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(st.iterations());
    double floor = MemcpyNsPerBlock();
    st.counters["ns_per_block"] = ns;
    st.counters["memcpy_ns_per_block"] = floor;
    st.counters["ratio_to_memcpy"] = ns / floor;
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * 512);
}

void BM_ProtectedBlockWrite(benchmark::State& st) {
    CryptState s = State(static_cast<std::uint8_t>(st.range(0)));
    std::vector<std::uint8_t> block = testing::PatternBytes(512, 2), out(512);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : st) {
        StampBlock(block.data());
        Transpose(block.data(), out.data(), 512);
        s.position = 4096;
        CryptBuffer(out.data(), 512, s, CryptDirection::Writing);
        benchmark::DoNotOptimize(out.data());
    }
    Report(st, std::chrono::steady_clock::now() - t0);
}

void BM_ProtectedBlockRead(benchmark::State& st) {
    CryptState s = State(static_cast<std::uint8_t>(st.range(0)));
    std::vector<std::uint8_t> plain = testing::PatternBytes(512, 3), stored(512), work(512), back(512);
    StampBlock(plain.data());
    Transpose(plain.data(), stored.data(), 512);
    s.position = 4096;
    CryptBuffer(stored.data(), 512, s, CryptDirection::Writing);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : st) {
        std::memcpy(work.data(), stored.data(), 512);
        s.position = 4096;
        CryptBuffer(work.data(), 512, s, CryptDirection::Reading);
        Untranspose(work.data(), back.data(), 512);
        if (VerifyBlock(back.data()) != kGoodBlock) st.SkipWithError("block did not verify");
        benchmark::DoNotOptimize(back.data());
    }
    Report(st, std::chrono::steady_clock::now() - t0);
}

BENCHMARK(BM_ProtectedBlockWrite)->Arg(1)->Arg(2);
BENCHMARK(BM_ProtectedBlockRead)->Arg(1)->Arg(2);

}  // namespace
}  // namespace orvo::postoffice
