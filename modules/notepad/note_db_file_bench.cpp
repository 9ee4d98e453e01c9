// Reading and saving a note file of 10,000 records, against the floor of
// copying the same bytes with the file layer in the same run. The reported
// counter "ratio" is (read + save) / copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "modules/notepad/db_file_manager.h"
#include "modules/notepad/store_status.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using namespace orvo::notepad;
namespace bytes = orvo::bytes;

// Builds a note file with no application or sort block, so the records follow the 84-byte header
// directly. Every record carries the same payload, id 1000 + i and category i % 16, and every
// seventh record carries the private flag.
bytes::Bytes BuildFile(std::uint32_t records, std::uint32_t dataBytes) {
    bytes::Writer w;
    w.LE32(kHeaderSize);
    w.LE16(kHeaderType);
    w.FixedText(32, "MemoDB");
    // The size, type and 32-byte name fill 38 bytes, so this zero-fills up to the record count at
    // offset 72.
    w.Zeros(kHdrRecordCount - 38);
    w.LE32(records);
    w.LE32(0);
    w.LE32(0);
    const bytes::Bytes payload = orvo::testing::PatternBytes(dataBytes, 7);
    for (std::uint32_t i = 0; i < records; ++i) {
        w.LE32(kRecordHeadSize + dataBytes);
        w.LE32(kBlockType);
        w.LE32(kRecordHeadSize);
        w.LE32(0);
        w.LE32(1000 + i);
        w.LE32(0);
        w.LE16(i % 7 == 0 ? kFlagPrivate : 0);
        w.LE16(0);
        w.LE32(i % 16);
        w.LE32(0);
        w.LE32(dataBytes);
        w.Raw(payload);
    }
    return w.take();
}

// state.range(0) is each record's data size; with 200 the file is 84 + 10000 × (40 + 200) =
// 2,400,084 bytes.
void BM_ReadAndSave10000(benchmark::State& state) {
    orvo::testing::ScratchDir dir("notebench");
    const std::string note = (dir.path() / kDefaultNoteFileName).string();
    const std::string copy = (dir.path() / "copy.dat").string();
    const bytes::Bytes file = BuildFile(10000, static_cast<std::uint32_t>(state.range(0)));
    orvo::testing::WriteAll(note, file);

    orvo::testing::RatioTimer timer;
    for (auto _ : state) {
        timer.Floor([&] {
            if (!orvo::files::CopyFile(note, copy, false)) state.SkipWithError("copy failed");
        });
        timer.Work([&] {
            // A new manager each iteration, so every read starts from an empty store.
            CNoteDbFileManager m(nullptr, 3, "MemoDB", "", dir.str(), 6, false);
            if (m.OpenDatabase() != kOk || m.Count() != 10000) state.SkipWithError("read failed");
            // Without the changed mark a save leaves the note file alone and only makes the
            // backup, so this forces the whole file to be rewritten.
            m.SetChangedMark(true);
            if (m.SaveNoteDatabase() != kOk) state.SkipWithError("save failed");
        });
    }
    timer.Report(state, "ratio");
    // Throughput counts the note file's size once per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_ReadAndSave10000)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
