// Reading and rewriting an album of 100 records of 64 KB, each reported as a
// ratio to a plain block copy of the same file measured in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "album/model/album_records.h"
#include "album/model/album_store_files.h"
#include "album/model/album_test_support.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using namespace orvo;

// Copies the file block by block as the baseline. The loop stops on a failed read or at end of
// file. A failed write aborts the process, so a broken baseline never yields a ratio.
void PlainCopy(const std::string& from, const std::string& to, std::vector<std::uint8_t>& buf) {
    files::File in = files::File::Open(from, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
    files::File out = files::File::Open(to, files::kWrite, files::kShareNone, files::Disposition::CreateAlways);
    for (;;) {
        std::size_t got = 0;
        if (!in.Read(buf.data(), buf.size(), &got) || got == 0) break;
        std::size_t put = 0;
        if (!out.Write(buf.data(), got, &put)) std::abort();
    }
}

// Returns the sum of the picture sizes it managed to read, or 0 when the header cannot be read.
std::size_t ReadAll(const std::string& path, std::vector<std::uint8_t>& buf) {
    files::File f = files::File::Open(path, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
    album::TAlbumHeader h;
    if (!album::ReadAlbumHeader(f, h)) return 0;
    album::RecordIterator it(f, h.RecordCount());
    std::size_t total = 0;
    while (it.Next())
        if (it.ReadPicture(buf.data(), buf.size())) total += it.record().PictureSize();
    return total;
}

void BM_AlbumReadAndRewriteVsCopy(benchmark::State& state) {
    testing::ScratchDir dir("bench");
    std::vector<album::fixture::Record> records;
    // Each of the 100 pictures is 65536 pattern bytes seeded by its index, so no two records are
    // alike.
    for (int i = 0; i < 100; ++i)
        records.emplace_back(std::to_string(i), album::kTypeJpeg, album::kFlagNew,
                             testing::PatternBytes(65536, static_cast<std::uint32_t>(i)));
    const std::string path = (dir / "Bench.dat").string();
    testing::WriteAll(path, album::fixture::AlbumBytes("Bench", records));

    album::AlbumStore store;
    store.AlbumPath = path;
    store.AlbumTempFolder = dir.str();
    store.NoFrameFolder = dir.str();
    // A buffer of kMaxPictureBytes holds any picture in one read, and the copy uses the same block
    // size.
    std::vector<std::uint8_t> buf(album::kMaxPictureBytes);
    const std::string copy = (dir / "copy.dat").string();

    // Both against the one copy: the rewrite's timer takes the reads' floor.
    testing::RatioTimer reads, rewrites;
    for (auto _ : state) {
        // CreateAlways truncates copy.dat on every iteration, so each copy starts from an empty
        // file.
        reads.Floor([&] { PlainCopy(path, copy, buf); });
        reads.Work([&] { benchmark::DoNotOptimize(ReadAll(path, buf)); });
        // A delete rewrite naming no picture copies every record.
        if (rewrites.Work([&] { return store.RewriteAlbum(album::kRewriteDelete, {}); }) != 0)
            state.SkipWithError("rewrite failed");
    }
    reads.Report(state, "read_vs_copy");
    // The rewrite time is divided by the reads' floor, so both ratios rest on the same copy
    // timing.
    state.counters["rewrite_vs_copy"] = testing::TimeRatio(rewrites.WorkSeconds(), reads.FloorSeconds());
    // Counts 100 × (65536 + 228) = 6,576,400 bytes per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 100 * (65536 + 228));
}
BENCHMARK(BM_AlbumReadAndRewriteVsCopy)->Unit(benchmark::kMillisecond);

}  // namespace
