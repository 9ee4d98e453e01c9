// Runs a due file link's import over arbitrary bytes: the linked file (a
// comma-separated file or, first byte odd, an address archive), the link's
// log and its field-order text come from the input; the address engine
// scans the linked category against the log, reads the file with the
// import's own open and imports it, marks every record in the log, and the
// run's end counts the link imported. Layout: byte 0 picks the kind, bytes
// 1-2 (big-endian) the log's length, byte 3 the field order's, then the
// log, the field order and the file.
//
// Beside not crashing: a record outside the linked category is never
// touched, and the category loses records only to a file that gave some.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conduits/address/address_engine.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/feedwire/feedwire.h"
#include "platform/standins/rectables/address_table.h"

using namespace orvo;
using namespace orvo::conduits;
using namespace orvo::conduits::address;

namespace {

// Every file of the run lives in a scratch folder, under a data root of its
// own: that root has no desktop user, so the run's log lines go nowhere
// (the real data root's log is never written, and no log grows).
const std::string& Folder() {
    static const testing::ScopedRoot root;
    static const testing::ScratchDir dir("linkfuzz");
    static const std::string path = dir.str() + "/";
    return path;
}

class Engine : public CAddressSyncEngine {
public:
    explicit Engine(const syncmgr::SyncProperties& p) : CAddressSyncEngine(1, &p, 0) {}
    rectables::CAddressTable& Table() { return static_cast<rectables::CAddressTable&>(*localTable_); }
};

// "Unfiled" and "Club" (index 1, the linked one); in Club an unchanged, a
// modified and an added record, in Unfiled one unchanged.
void WriteDesktop(const std::string& path) {
    rectables::CAddressTable t;
    if (t.GetCategoryManager()->Add(0, 0, "Unfiled", false) != 0 || t.GetCategoryManager()->Add(1, 21, "Club", false))
        std::abort();
    const struct {
        std::uint32_t id;
        int status, category;
    } rows[] = {{0x301, 0, 1}, {0x302, 2, 1}, {0x303, 1, 1}, {0x304, 0, 0}};
    for (const auto& row : rows) {
        rectables::CAddressRecord r(t);
        if (t.AppendBlankRecord(r) != 0) std::abort();
        r.SetRecordId(row.id);
        r.SetName("N" + std::to_string(row.id));
        r.SetCategoryId(row.category);
        (void)r.SetStatus(row.status);
    }
    if (t.SaveTo(path) != 0) std::abort();
}

struct Tally {
    int outside = 0, outsideKept = 0, removed = 0, imported = 0;
};

Tally TallyOf(Engine& e) {
    Tally t;
    rectables::CAddressRecord r(e.Table());
    rectables::CBaseIterator it(e.Table());
    for (int st = it.FindFirst(r, 0); st == 0; st = it.FindNext(r, 0)) {
        if (r.GetCategoryId() != 1) {
            ++t.outside;
            t.outsideKept += r.GetRecordId() == 0x304 && r.GetStatus() == kRecordUnchanged;
        } else if (r.GetStatus() == kRecordDeleted) {
            ++t.removed;
        } else if (r.GetRecordId() == 0 && r.GetStatus() == kRecordAdded) {
            ++t.imported;
        }
    }
    return t;
}

}  // namespace

// Every file is written again by the next input, never read after a crash:
// no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "address_links_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const bool archive = data[0] & 1;
    const std::size_t logSize = std::min<std::size_t>((data[1] << 8) | data[2], size - 4);
    const std::size_t orderSize = std::min<std::size_t>(data[3], size - 4 - logSize);
    const char* at = reinterpret_cast<const char*>(data) + 4;
    const std::string log(at, logSize), order(at + logSize, orderSize),
        file(at + logSize + orderSize, size - 4 - logSize - orderSize);

    const std::string folder = Folder();
    const std::string linked = folder + (archive ? "club.aba" : "club.csv");
    WriteDesktop(folder + "Address.dat");
    if (!files::WriteWholeFile(folder + "Club.LOG", log) || !files::WriteWholeFile(linked, file)) std::abort();
    feedwire::ResetForTesting();
    (void)files::DeleteFile(folder + "Subsc.dat");
    const std::string system = text::Utf8ToAnsi(folder);
    (void)feedwire::SubLoadInfo((system + "Subsc.dat").c_str());
    feedwire::CSubInfo link;
    link.categoryName = "Club";
    link.categoryId = 21;
    link.file = text::Utf8ToAnsi(linked);
    link.logFile = "Club.LOG";
    link.fieldOrder = order;
    link.formerName = "Club";
    link.updateMark = 1;
    if (feedwire::SubAddSubscription(link) != feedwire::kOk) std::abort();
    if (feedwire::SubSaveInfo((system + "Subsc.dat").c_str()) != feedwire::kOk) std::abort();

    syncmgr::SyncProperties p{};
    std::memcpy(p.folder, system.data(), std::min(system.size(), sizeof p.folder - 1));
    std::strcpy(p.fileName, "Address.dat");
    Engine e(p);
    e.SetSubscriptionMode(0);
    if (e.OpenLocalTables() != 0) std::abort();
    if (e.ProcessSubscriptions() != 0) std::abort();
    const Tally t = TallyOf(e);
    if (t.outside != 1 || t.outsideKept != 1) std::abort();
    if (t.removed > 0 && t.imported == 0) std::abort();  // emptied for a file that gave nothing
    rectables::CAddressRecord r(e.Table());
    rectables::CBaseIterator it(e.Table());
    for (int st = it.FindFirst(r, 1); st == 0; st = it.FindNext(r, 1)) (void)e.MarkSubscriptionRecord(r, 0);
    e.FinishSubscriptionImports(true);
    return 0;
}
