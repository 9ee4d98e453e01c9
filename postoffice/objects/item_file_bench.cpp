// Item file import and export against a floor measured in the same run.
//
// A 10 MB file is imported as a file item's part (MeSetAttribute 8: read
// from the host file in 512-byte pieces, written scrambled to the part's
// spool file) and exported unconverted (MeGetAttribute 10: the part read
// in 512-byte pieces into a file put in place by the durable replacement);
// a 10 MB document (text records of letters and line ends) is exported
// converted (MeGetAttribute 8). The floor copies the same 10 MB from one
// file to another through the file layer in 512-byte pieces, with the same
// durable replacement at its end, and nothing else done.
//
// Counters: import_ratio, export_ratio and convert_ratio (engine time over
// floor time, lower is better) and the floor's megabytes per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

constexpr std::size_t kSize = 10 * 1024 * 1024;
constexpr std::size_t kPiece = 512;

// A document of about `size` bytes: text records of 1,000 bytes.
std::vector<std::uint8_t> Document(std::size_t size) {
    std::vector<std::uint8_t> doc(std::begin(kDocumentSignature), std::end(kDocumentSignature));
    while (doc.size() + 1004 + 4 <= size) {
        doc.insert(doc.end(), {0x03, 0xEC, 0xE8, 0x07});
        for (int i = 0; i < 1000; ++i) doc.push_back(i % 80 == 79 ? 0x15 : static_cast<std::uint8_t>(0xC1 + i % 9));
    }
    doc.insert(doc.end(), {0x00, 0x04, 0xE1, 0x06});
    return doc;
}

bool FloorCopy(const std::string& from, const std::string& to) {
    files::File in = files::File::Open(from, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
    files::Replacement out = files::Replacement::Begin(to);
    if (!in.valid() || !out.valid()) return false;
    std::vector<std::uint8_t> piece(kPiece);
    std::size_t got = 0, put = 0;
    bool ok = true;
    while (ok && in.Read(piece.data(), kPiece, &got) && got > 0)
        ok = out.file().Write(piece.data(), got, &put) && put == got;
    ok = in.Close() && ok;
    return ok && out.Commit();
}

void BM_ItemFiles(benchmark::State& state) {
    testing::ScratchDir dir("ifb");
    const std::unique_ptr<CSession> logged = benchsupport::AdministratorSession(state, dir.str());
    if (!logged) return;
    const std::string in = dir.str() + "/in", doc = dir.str() + "/doc", out = dir.str() + "/out",
                      floor = dir.str() + "/floor";
    if (out.size() > 80) {
        state.SkipWithError("the scratch folder is too deep for host file names");
        return;
    }
    testing::WriteAll(in, testing::PatternBytes(kSize, 5));
    testing::WriteAll(doc, Document(kSize));
    std::vector<char> outName(out.begin(), out.end());
    outName.push_back('\0');
    // Three works against the one copy: the imports' timer holds the floor.
    testing::RatioTimer imports, exports, converts;
    bool ok = true;
    for (auto _ : state) {
        // A message of its own each time: its spool files go with it.
        CComposeRecord message(logged.get());
        CItemList items(&message);
        CRefString name("big");
        ok = ok && items.Add(nullptr, 0, &name) == 0;
        imports.Work([&] { ok = ok && MeSetAttribute(&items, kRequestFile, in.c_str()) == 0; });
        exports.Work([&] { ok = ok && MeGetAttribute(&items, kRequestMemoryRaw, outName.data()) == 0; });
        imports.Floor([&] { ok = ok && FloorCopy(in, floor); });
        CItemList docs(&message);
        CRefString docName("doc");
        ok = ok && docs.Add(nullptr, 0, &docName) == 0 && MeSetAttribute(&docs, kRequestFile, doc.c_str()) == 0;
        converts.Work([&] { ok = ok && MeGetAttribute(&docs, kRequestFile, outName.data()) == 0; });
        (void)message.DiscardParts();
    }
    if (!ok) {
        state.SkipWithError("an import or export failed");
        return;
    }
    const double mb = static_cast<double>(state.iterations()) * kSize / (1024.0 * 1024.0);
    state.counters["floor_mb_per_s"] = mb / imports.FloorSeconds();
    imports.Report(state, "import_ratio");
    state.counters["export_ratio"] = testing::TimeRatio(exports.WorkSeconds(), imports.FloorSeconds());
    state.counters["convert_ratio"] = testing::TimeRatio(converts.WorkSeconds(), imports.FloorSeconds());
}

BENCHMARK(BM_ItemFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
