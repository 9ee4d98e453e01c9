// Message files against floors measured in the same run.
//
// Opening: a file of 5,000 records of 2 KB (each a subject, 2,000 bytes of
// content and a sender) is opened as a message-file list, which reads every
// record's head and fields to find the positions; the floor reads the same
// file whole through the file layer in 64 KB pieces.
// Appending: one 2 KB record of another message file is appended (the end
// check under the append lock, 512-byte pieces, the new record read back);
// the floor appends as many bytes to a plain file and flushes it.
//
// Counters: ratio_to_read and ratio_to_append (the list's time over the
// floor's, lower is better).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/message_file_list.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kRecords = 5000;
constexpr std::size_t kContent = 2000;

void AppendField(Bytes& out, std::uint8_t code, const std::string& text) {
    out.push_back(code);
    out.push_back(static_cast<std::uint8_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Each unit transposed in 512-byte pieces from its own start.
void AppendTransposed(Bytes& out, const Bytes& unit) {
    for (std::size_t at = 0; at < unit.size(); at += 512) {
        const std::size_t n = std::min<std::size_t>(512, unit.size() - at);
        Bytes piece(n);
        Transpose(unit.data() + at, piece.data(), n);
        out.insert(out.end(), piece.begin(), piece.end());
    }
}

// One record as a message file holds it: head, subject, content, sender.
Bytes Record() {
    Bytes first, trailing;
    AppendField(first, kFieldSubject, "Weekly figures");
    AppendField(trailing, kFieldSender, "Sam Cole");
    const auto firstEnd = static_cast<std::uint32_t>(kRecordHeadSize + first.size());
    const auto trailingAt = static_cast<std::uint32_t>(firstEnd + kContent);
    Bytes head(kRecordHeadSize);
    bytes::PutLE32(head, kHeadTotal, static_cast<std::uint32_t>(trailingAt + trailing.size()));
    bytes::PutLE32(head, kHeadTrailingOffset, trailingAt);
    bytes::PutLE16(head, kHeadFirstPartEnd, static_cast<std::uint16_t>(firstEnd));
    bytes::PutLE16(head, kHeadKind, kRecordKindMessage);
    bytes::PutLE16(head, kHeadRefCount, 1);
    bytes::PutLE32(head, kHeadStamp, 1);
    Bytes out;
    AppendTransposed(out, head);
    AppendTransposed(out, first);
    const Bytes content = testing::PatternBytes(kContent, 9);
    out.insert(out.end(), content.begin(), content.end());
    AppendTransposed(out, trailing);
    return out;
}

struct Bench {
    testing::ScratchDir dir{"mfb"};
    testsupport::FakeDirectorySession session;
    Bench() {
        SetPauseHook([](std::uint32_t) {});
        session.name = "Sam Cole";
    }
    std::string File(const char* name) const { return text::JoinPath(dir.str(), name); }
};

void BM_OpenMessageFile(benchmark::State& state) {
    Bench b;
    const Bytes record = Record();
    Bytes whole;
    for (int i = 0; i < kRecords; ++i) whole.insert(whole.end(), record.begin(), record.end());
    const std::string path = b.File("big.msg");
    testing::WriteAll(path, whole);
    Bytes piece(64 * 1024);
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        timer.Work([&] {
            CMessageFileList list(&b.session, path.c_str());
            ok = ok && list.Status() == 0 && list.Count() == kRecords;
        });
        timer.Floor([&] {
            files::File in = files::File::Open(path, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
            std::size_t total = 0, got = 0;
            while (in.Read(piece.data(), piece.size(), &got) && got > 0) total += got;
            ok = ok && total == whole.size() && in.Close();
        });
    }
    if (!ok) {
        state.SkipWithError("the file did not list whole");
        return;
    }
    timer.Report(state, "ratio_to_read");
}

void BM_AppendRecord(benchmark::State& state) {
    Bench b;
    const Bytes record = Record();
    const std::string sourcePath = b.File("one.msg");
    testing::WriteAll(sourcePath, record);
    CMessageFileList source(&b.session, sourcePath.c_str());
    if (source.Status() != 0 || source.First() != 1) {
        state.SkipWithError("no source record");
        return;
    }
    const std::string target = b.File("grown.msg"), plain = b.File("plain.bin");
    std::unique_ptr<CMessageFileList> list;
    int appended = 0;
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        if (!list || appended == 1000) {
            // Started afresh now and then: the list holds at most 32,767 records.
            state.PauseTiming();
            list.reset();
            testing::WriteAll(target, Bytes{});
            testing::WriteAll(plain, Bytes{});
            list = std::make_unique<CMessageFileList>(&b.session, target.c_str());
            appended = 0;
            state.ResumeTiming();
        }
        timer.Work([&] { ok = ok && list->Add(&source, 0, nullptr) == 0; });
        timer.Floor([&] {
            files::File out =
                files::File::Open(plain, files::kWrite, files::kShareAll, files::Disposition::OpenExisting);
            std::size_t put = 0;
            ok = ok && out.Seek(0, files::Origin::End) >= 0 && out.Write(record.data(), record.size(), &put) &&
                 put == record.size() && out.Flush() && out.Close();
        });
        ++appended;
    }
    if (!ok) {
        state.SkipWithError("an append failed");
        return;
    }
    timer.Report(state, "ratio_to_append");
}

BENCHMARK(BM_OpenMessageFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
