// One send through the message store against SQLite committing the same
// send, in the same run and folder.
//
// A send (testsupport::SendingPostOffice): store space for a 1,000-byte
// record (a subject and three recipient groups, the rest item contents), the
// record written (FlushPadded, Flush), then one 18-byte entry filed into the
// Inbox of each of three user files, one update each (delivery's filing,
// written there). The floor: SQLite commits the same send as one transaction
// (the record as a blob, three inbox rows) with synchronous=FULL, with a
// rollback journal and, as a second row, with write-ahead logging. Rows on a
// memory-backed file system (/dev/shm) and on the private temporary folder
// (usually a disk).
//
// Counters: sends_per_s, sqlite_commits_per_s, ratio_to_sqlite (sends per
// second over commits per second; the house goal is 1 or more),
// cpu_ratio_to_sqlite (the same with the processor time each side took,
// system calls included: steadier on a shared machine),
// flushes_per_send (flushes that reached for the disk, as the file layer
// counts them: none on the memory-backed rows, which have no disk),
// flush_requests_per_send (flushes the engine asked for, those with nothing
// to make durable included), syscalls_per_send (every system
// call the file layer made for the send), and the share of the send's time
// each step took (alloc_share, record_share, filing_share).
//
// BM_SendFiledAtTail/inbox:N: the same send, each entry filed after the
// last one of an Inbox already holding N entries (0, 1,000, 5,000) as a
// delivery files it when it knows no tail (a process's first filing into
// that Inbox): the chain walked from its root inside the update. Counters
// as BM_Send's, on the memory-backed folder with a rollback journal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "postoffice/storage/bench_folder.h"
#include "postoffice/storage/send_test_support.h"
#include "postoffice/storage/sqlite_send_floor.h"

namespace orvo::postoffice {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kUsers = testsupport::SendingPostOffice::kUsers;

// The post office with the SQLite floor beside it.
class PostOffice {
public:
    PostOffice(const std::string& base, bool wal) : engine_(base), floor_(engine_.Path("bench.sqlite"), wal) {
        ready_ = engine_.Ready() && floor_.Ready();
    }
    bool Ready() const { return ready_ && engine_.Ready() && floor_.Ready(); }

    // Fills each user's Inbox with `entries` entries, as filed at its head.
    void Fill(int entries) {
        for (int u = 1; u <= kUsers; ++u)
            for (int i = 0; i < entries; ++i) engine_.FileEntry(u, i + 1, static_cast<std::uint32_t>(i + 1));
    }
    // One send through the engine; the time of each step is added up.
    void Send(bool atTail = false) {
        auto t0 = Clock::now();
        std::int32_t number = 0;
        std::uint32_t stamp = 0;
        const std::int32_t offset = engine_.Allocate(&number, &stamp);
        auto t1 = Clock::now();
        const bool written = engine_.WriteRecord(offset, stamp);
        auto t2 = Clock::now();
        for (int u = 1; u <= kUsers; ++u) {
            if (atTail)
                engine_.FileEntryAtTail(u, number, stamp);
            else
                engine_.FileEntry(u, number, stamp);
        }
        auto t3 = Clock::now();
        if (offset < 0 || !written) ready_ = false;
        alloc_ += t1 - t0;
        writing_ += t2 - t1;
        filing_ += t3 - t2;
    }
    // The same send as one SQLite transaction.
    void Commit(std::int64_t stamp) { floor_.Commit(stamp, engine_.Blob(), kUsers); }
    Clock::duration alloc_{}, writing_{}, filing_{};

private:
    testsupport::SendingPostOffice engine_;
    benchsupport::SqliteSendFloor floor_;
    bool ready_ = true;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// `filled` entries in each Inbox first; with `atTail` each filing goes after
// the last entry.
void SendRow(benchmark::State& state, const std::string& base, bool wal, int filled, bool atTail) {
    PostOffice po(base, wal);
    if (!po.Ready()) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    po.Fill(filled);
    // The send against the SQLite commit in elapsed and in processor time.
    testing::RatioTimer wall, cpu(testing::RatioTimer::Clock::kThreadCpu);
    const int requestsBefore = files::fault::Count(files::fault::Op::Flush);
    files::SystemCalls calls;
    std::int64_t sends = 0;
    for (auto _ : state) {
        const files::SystemCalls before = files::CountedSystemCalls();
        cpu.Work([&] { wall.Work([&] { po.Send(atTail); }); });
        const files::SystemCalls after = files::CountedSystemCalls();
        cpu.Floor([&] { wall.Floor([&] { po.Commit(++sends); }); });
        calls += after - before;
    }
    if (!po.Ready()) {
        state.SkipWithError("a send or a commit failed");
        return;
    }
    const double n = static_cast<double>(sends);
    state.counters["sends_per_s"] = n / wall.WorkSeconds();
    state.counters["sqlite_commits_per_s"] = n / wall.FloorSeconds();
    // Both the other way up: sends per commit, more is better.
    state.counters["ratio_to_sqlite"] = testing::TimeRatio(wall.FloorSeconds(), wall.WorkSeconds());
    state.counters["cpu_ratio_to_sqlite"] = testing::TimeRatio(cpu.FloorSeconds(), cpu.WorkSeconds());
    state.counters["flushes_per_send"] = static_cast<double>(calls.flush) / n;
    state.counters["flush_requests_per_send"] = (files::fault::Count(files::fault::Op::Flush) - requestsBefore) / n;
    state.counters["syscalls_per_send"] = static_cast<double>(calls.Total()) / n;
    state.counters["reads_per_send"] = static_cast<double>(calls.read) / n;
    state.counters["writes_per_send"] = static_cast<double>(calls.write) / n;
    state.counters["seeks_per_send"] = static_cast<double>(calls.seek) / n;
    state.counters["stats_per_send"] = static_cast<double>(calls.stat) / n;
    state.counters["locks_per_send"] = static_cast<double>(calls.lock) / n;
    state.counters["lock_probes_per_send"] = static_cast<double>(calls.lockProbe) / n;
    const double total = Seconds(po.alloc_ + po.writing_ + po.filing_);
    state.counters["alloc_share"] = Seconds(po.alloc_) / total;
    state.counters["record_share"] = Seconds(po.writing_) / total;
    state.counters["filing_share"] = Seconds(po.filing_) / total;
}

// range(0): 0 memory-backed folder, 1 private temporary folder;
// range(1): 0 rollback journal, 1 write-ahead log.
void BM_Send(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (!base.empty()) SendRow(state, base, state.range(1) == 1, 0, false);
}

void BM_SendFiledAtTail(benchmark::State& state) {
    SendRow(state, "/dev/shm", false, static_cast<int>(state.range(0)), true);
    state.counters["inbox"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_SendFiledAtTail)
    ->ArgName("inbox")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Send)
    ->ArgNames({"tmpfolder", "wal"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
