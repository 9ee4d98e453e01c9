// Writing a stored fax page as a PCX file against a floor measured in the
// same run.
//
// A 1728 x 1100 Group 3 page with the double flag (every line given twice)
// is stored as a picture item of a message being composed; the PCX reader's
// operation 3 decodes it, codes every line run-length and writes the file
// through the file layer. The floor reads the item's stored bytes (the
// spool file) and writes as many bytes as the PCX file holds to another
// file through the file layer, in 4,096-byte pieces, with nothing else done.
//
// Counters: pages_per_s (operation 3) and ratio_to_copy (its time over the
// floor's, lower is better).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/pcx_reader.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

constexpr int kWidth = 1728, kHeight = 1100;

class Bits {
public:
    void Put(const char* code) {
        for (const char* c = code; *c; ++c) {
            if (used_ == 0) out.push_back(0);
            if (*c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void Align() { used_ = 0; }
    std::vector<std::uint8_t> out;

private:
    int used_ = 0;
};

// A page of busy lines: runs of 4 and 8 pixels of both colours, the pattern
// moving from line to line, every tenth line white.
std::vector<std::uint8_t> FaxPage() {
    std::vector<std::uint8_t> page(128, 0);
    page[0] = 10;
    page[1] = 5;
    page[2] = 3;
    page[3] = 1;
    page[8] = (kWidth - 1) & 0xFF;
    page[9] = (kWidth - 1) >> 8;
    page[10] = (kHeight - 1) & 0xFF;
    page[11] = (kHeight - 1) >> 8;
    page[64] = 1;
    page[65] = 1;
    page[66] = kWidth / 8;
    Bits b;
    for (int y = 0; y < kHeight; ++y) {
        b.Align();
        if (y % 10 == 0) {
            b.Put("010011011");  // white 1728
            b.Put("00110101");
            continue;
        }
        for (int x = 0, i = y; x < kWidth; x += 12, ++i) {
            b.Put(i % 3 ? "10011" : "1011");  // white 8 or 4
            b.Put(i % 3 ? "011" : "000101");  // black 4 or 8
        }
    }
    page.insert(page.end(), b.out.begin(), b.out.end());
    return page;
}

void BM_FaxPageToPcx(benchmark::State& state) {
    testing::ScratchDir dir("pb");
    const std::unique_ptr<CSession> logged = benchsupport::AdministratorSession(state, dir.str());
    if (!logged) return;
    CSession& session = *logged;
    const std::string source = dir.str() + "/fax.pcx";
    testing::WriteAll(source, FaxPage());
    CComposeRecord message(&session);
    CItemList items(&message);
    CRefString name("fax");
    if (items.Add(nullptr, 0, &name) != 0 || PcxStoreItem(&items, source.c_str(), false) != 0) {
        state.SkipWithError("the page was not stored");
        return;
    }
    const std::string spool = text::AnsiToUtf8(SpoolFileName(*message.HeldRecord(), 1));
    const std::string out = dir.str() + "/out.pcx", floorPath = dir.str() + "/floor.pcx";
    std::vector<char> outName(out.begin(), out.end());
    outName.push_back('\0');
    std::vector<std::uint8_t> piece(kPcxPiece);
    testing::RatioTimer timer;
    bool ok = true;
    std::uint64_t outSize = 0;
    for (auto _ : state) {
        timer.Work([&] {
            CPcxReader reader(&items);
            ok = ok && reader.Get(kStreamWriteFile, static_cast<std::uint16_t>(outName.size()), outName.data()) == 0;
        });
        timer.Floor([&] {
            if (outSize == 0) {
                const std::int64_t size = files::GetFileSize(out);
                ok = ok && size > 128;
                outSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
            }
            files::File in = files::File::Open(spool, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
            files::Replacement dest = files::Replacement::Begin(floorPath);
            std::size_t got = 0;
            while (in.Read(piece.data(), piece.size(), &got) && got > 0) {
            }
            for (std::uint64_t at = 0; at < outSize; at += kPcxPiece)
                ok = ok &&
                     files::WriteFully(dest.file(), piece.data(), std::min<std::uint64_t>(kPcxPiece, outSize - at));
            ok = ok && in.Close() && dest.Commit();
        });
    }
    if (!ok) {
        state.SkipWithError("a write fell short");
        return;
    }
    state.counters["pages_per_s"] = static_cast<double>(state.iterations()) / timer.WorkSeconds();
    timer.Report(state, "ratio_to_copy");
}

BENCHMARK(BM_FaxPageToPcx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
