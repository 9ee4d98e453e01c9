// Database-file costs, each against a floor measured in the same run on the
// same file: a cache hit against a memcpy of a block; a cache miss against a
// pread of a block; an update bracket of 8 blocks against 8 raw block writes
// with their flush and read-back; FindName among 100,000 names (2,000 in the
// ctest smoke run) against a memcpy and a pread of a block.
//
// The file lives on /dev/shm when there is one, so the flushes that every
// verified block write makes do not turn the run into a disk test.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"

namespace orvo::postoffice {
namespace {

class BenchSession : public CSessionLink {
public:
    [[noreturn]] void RaiseError(std::int16_t status) override { ReportFatalError(status); }
};

class NullWriter : public CReportWriter {
public:
    void WriteLine(const void*, const std::string&) override {}
    void Discard(const void*, const std::string&) override {}
};

std::vector<std::uint8_t> NameOf(int i) {
    std::string last = "Surname" + std::to_string(i), first = "Given" + std::to_string(i % 97);
    std::vector<std::uint8_t> b(last.begin(), last.end());
    b.push_back(0);
    b.insert(b.end(), first.begin(), first.end());
    b.push_back(0);
    return b;
}

// One database per process: a header, 16 record blocks and the names.
struct Fixture {
    testing::ScratchDir scratch{"pob", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ""};
    std::string dir = scratch.str(), path;
    BenchSession session;
    NullWriter writer;
    CBlockCache cache;
    std::unique_ptr<CNamedDbFile> db;
    int names = 0;

    Fixture() {
        path = dir + "/clandata";
        SetPauseHook([](std::uint32_t) {});
        names = std::getenv("ORVO_BENCH_SMOKE") ? 2000 : 100000;
        db = std::make_unique<CNamedDbFile>(&session, &cache, 0, path.c_str(), nullptr);
        db->SetReportLog(&writer);
        if (!db->Create()) Fail("cannot create " + path);
        db->BeginUpdate();
        db->WriteLink(kHdrEndOfData, kNewFileEndOfData);
        db->WriteWord(kHdrFormatLevel, 6);
        db->WriteWord(kHdrBucketCount, 16384);
        if (db->SetUpKey(KeyRecord::Default()) != 1) Fail("cannot set the key of " + path);
        db->WriteLink(kHdrEndOfData, 18 * 512);  // blocks 2..17 for the block benchmarks
        for (std::uint32_t b = 2; b < 18; ++b) db->WriteWord(b * 512, static_cast<std::uint16_t>(b));
        db->EndUpdate();
        for (int i = 0; i < names;) {
            db->BeginUpdate();
            for (int k = 0; k < 1000 && i < names; ++k, ++i) {
                std::vector<std::uint8_t> n = NameOf(i);
                const auto len = static_cast<std::uint16_t>(n.size());
                std::uint32_t e = db->AllocRecord(0, 38);
                db->WriteWord(e + 4, len);
                db->WriteLink(e + 6, db->StoreText(len, n.data()));
                db->HashInsert(n.data(), len, e);
            }
            db->EndUpdate();
        }
    }
    ~Fixture() { (void)db->Close(); }  // the figures are out; nothing to report

    // A fixture that cannot be made measures nothing: the program fails.
    [[noreturn]] static void Fail(const std::string& why) {
        std::fprintf(stderr, "db_bench: %s\n", why.c_str());
        std::exit(1);
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// A floor's time per one of its `n` runs, timed by the benchmarks' timer.
template <typename Runs>
double FloorNs(int n, Runs&& runs) {
    testing::RatioTimer timer;
    timer.Floor(std::forward<Runs>(runs));
    return timer.FloorSeconds() * 1e9 / n;
}

double MemcpyNs() {
    std::vector<std::uint8_t> a = testing::PatternBytes(512, 1), b(512);
    const int n = 100000;
    return FloorNs(n, [&] {
        for (int i = 0; i < n; ++i) {
            a[static_cast<std::size_t>(i) & 511] ^= 1;
            std::memcpy(b.data(), a.data(), 512);
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
        }
    });
}

double PreadNs(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    std::uint8_t buf[512];
    const int n = 20000;
    double ns = FloorNs(n, [&] {
        for (int i = 0; i < n; ++i) {
            if (::pread(fd, buf, 512, static_cast<off_t>((2 + i % 16) * 512)) != 512) break;
            benchmark::DoNotOptimize(buf);
        }
    });
    ::close(fd);
    return ns;
}

// 8 raw block writes, each flushed and read back: the I/O of a bracket.
double RawBracketNs(const std::string& dir) {
    std::string p = dir + "/raw";
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT, 0600);
    std::uint8_t buf[512] = {}, back[512];
    const int n = 500;
    double ns = FloorNs(n, [&] {
        for (int i = 0; i < n; ++i) {
            for (int b = 0; b < 8; ++b) {
                buf[0] = static_cast<std::uint8_t>(i);
                if (::pwrite(fd, buf, 512, b * 512) != 512) break;
                ::fdatasync(fd);
                if (::pread(fd, back, 512, b * 512) != 512) break;
            }
        }
    });
    ::close(fd);
    ::unlink(p.c_str());
    return ns;
}

// `timer`'s work: the whole benchmark loop (an operation takes too little
// time to time each alone).
void Report(benchmark::State& st, const testing::RatioTimer& timer, double floorNs, const char* floorName) {
    double ns = timer.WorkSeconds() * 1e9 / static_cast<double>(st.iterations());
    st.counters["ns_per_op"] = ns;
    st.counters[std::string(floorName) + "_ns"] = floorNs;
    st.counters[std::string("ratio_to_") + floorName] = testing::TimeRatio(ns, floorNs);
}

void BM_CacheHitRead(benchmark::State& st) {
    CDbFile& db = *F().db;
    db.InvalidateCache();
    db.ReadWord(2 * 512);
    std::uint32_t k = 0;
    testing::RatioTimer timer;
    timer.Work([&] {
        for (auto _ : st) {
            benchmark::DoNotOptimize(db.ReadWord(2 * 512 + (k++ & 63) * 2));
        }
    });
    Report(st, timer, MemcpyNs(), "memcpy");
}

void BM_CacheMissRead(benchmark::State& st) {
    CDbFile& db = *F().db;
    std::uint32_t k = 0;
    testing::RatioTimer timer;
    timer.Work([&] {
        for (auto _ : st) {
            db.InvalidateCache();  // the next read goes to the disk (one block)
            benchmark::DoNotOptimize(db.ReadWord((2 + (k++ % 16)) * 512 + 4));
        }
    });
    Report(st, timer, PreadNs(F().path), "pread");
}

void BM_UpdateBracket8Blocks(benchmark::State& st) {
    CDbFile& db = *F().db;
    std::uint16_t v = 0;
    testing::RatioTimer timer;
    timer.Work([&] {
        for (auto _ : st) {
            db.BeginUpdate();
            db.WriteWord(kHdrOwner, ++v);
            for (std::uint32_t b = 2; b < 9; ++b) db.WriteWord(b * 512 + 8, v);
            db.EndUpdate();
        }
    });
    Report(st, timer, RawBracketNs(F().dir), "raw_8_block_writes");
}

void BM_FindName(benchmark::State& st) {
    Fixture& f = F();
    std::mt19937 rng(5);
    std::vector<std::vector<std::uint8_t>> keys;
    for (int i = 0; i < 1000; ++i) keys.push_back(NameOf(static_cast<int>(rng() % static_cast<unsigned>(f.names))));
    std::size_t k = 0;
    testing::RatioTimer timer;
    timer.Work([&] {
        for (auto _ : st) {
            const auto& n = keys[k++ % keys.size()];
            if (!f.db->FindName(n.data(), static_cast<std::uint32_t>(n.size()))) st.SkipWithError("name not found");
        }
    });
    Report(st, timer, MemcpyNs(), "memcpy");
    st.counters["pread_ns"] = PreadNs(f.path);
    st.counters["names"] = f.names;
}

BENCHMARK(BM_CacheHitRead);
BENCHMARK(BM_CacheMissRead);
BENCHMARK(BM_UpdateBracket8Blocks);
BENCHMARK(BM_FindName);

}  // namespace
}  // namespace orvo::postoffice
