// A whole post-office directory file through the engine. The first byte picks
// the protection mode (bit 0: none or keystream) and the lookups; the rest is
// the file as it lies on the disk. Before the engine sees it, every block is
// read back through the file's own crypt layer, given a valid check value by
// the engine's stamping, and written again (the key block too, with the mode
// byte of its key record set from the selector), so mutations reach the
// header, chains, number indexes, name hash and settings chain instead of
// stopping at the check values. The engine then opens the file and walks it;
// damage may end the session through its fatal path (caught here), but never
// crash or hang. With bit 3 of the first byte the file is opened for writing
// and store space is taken and given back through its free extents (the
// size from the high bits). The checker runs on the same bytes and always
// gives a report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/testing/testing.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/profile_records.h"

using namespace orvo::postoffice;

namespace {

// Large enough for a post office with a few users and settings, small enough
// that one run stays fast.
constexpr std::size_t kMaxInput = 64 * 1024;

struct Ended {
    std::int16_t status;
};
void ThrowOnEnd(std::int16_t status) { throw Ended{status}; }

class Session : public CSessionLink {
public:
    [[noreturn]] void RaiseError(std::int16_t status) override { ReportFatalError(status); }
};

class QuietLog : public CReportWriter {
public:
    void WriteLine(const void*, const std::string&) override {}
    void Discard(const void*, const std::string&) override {}
};

// Reads every whole block through the file's crypt layer, stamps it, sets the
// key record's mode and writes it all back under the resulting key.
void Restamp(const std::string& path, std::uint8_t mode) {
    Session session;
    // The directory file's creator record: the built-in default, as the engine opens it.
    static const KeyRecord creator = KeyRecord::Default();
    CCryptFile f(&session, path.c_str(), &creator);
    if (!f.Open(kModeReadWrite | kShareDenyNone)) std::abort();
    const std::uint32_t blocks = f.Size() / kBlockSize;
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(blocks) * kBlockSize);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (b == 1) continue;  // the key block has its own layer, below
        f.Seek(static_cast<std::int32_t>(b * kBlockSize), 0);
        if (f.UntransposeBlock(kBlockSize, plain.data() + b * kBlockSize) != kBlockSize) std::abort();
    }
    if (blocks > 1) {
        // The key block lies under the creator's (the default) key.
        f.ApplyDefaultKey();
        std::uint8_t* key = plain.data() + kKeyBlockOffset;
        f.Seek(static_cast<std::int32_t>(kKeyBlockOffset), 0);
        if (f.UntransposeBlock(kBlockSize, key) != kBlockSize) std::abort();
        const std::size_t k = key[508];
        KeyRecord record = KeyRecord::Load(std::span<const std::uint8_t>(key + k, kKeyRecordSize));
        record.mode = mode;
        record.Store(std::span<std::uint8_t>(key + k, kKeyRecordSize));
        StampBlock(key);
        f.Seek(static_cast<std::int32_t>(kKeyBlockOffset), 0);
        if (f.TransposeBlock(kBlockSize, key) != kBlockSize) std::abort();
        // What the engine's open does: the file's key when its block reads.
        if (!f.ReadKeyBlock()) f.MutableState().mode = 0;
    }
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (b == 1) continue;
        std::uint8_t* block = plain.data() + b * kBlockSize;
        StampBlock(block);
        f.Seek(static_cast<std::int32_t>(b * kBlockSize), 0);
        if (f.TransposeBlock(kBlockSize, block) != kBlockSize) std::abort();
    }
    if (f.Close() == 0) std::abort();
}

// Opens the file as the directory database and reads what a session reads.
void Walk(const std::string& path, std::uint8_t selector) {
    Session session;
    QuietLog log;
    CBlockCache cache;
    if (!cache.Ready()) std::abort();
    CNamedDbFile db(&session, &cache, 0, path.c_str());
    db.SetReportLog(&log);
    try {
        if (!db.Open(kModeRead | kShareDenyNone)) return;
        const std::uint32_t limit = std::min<std::uint32_t>(db.WalkLimit(), 4096);
        // The entry chain, read only (a cycle stops at the walk limit).
        std::uint32_t at = db.ReadLink(kHdrFirstEntry);
        for (std::uint32_t steps = 0; at != 0 && steps < limit; ++steps) at = db.ReadLink(at);
        // Entry and message numbers through the number indexes, free extents.
        const std::int32_t count = std::min<std::int32_t>(db.ReadWord(kHdrEntryCount), 64);
        for (std::int32_t n = 1; n <= count + 1; ++n) {
            const std::uint32_t slot = db.NumberEntry(kHdrEntryIndex, 0, 0, n);
            if (slot) (void)db.ReadLink(slot);
        }
        const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
        const std::uint32_t ext = po ? std::min<std::uint32_t>(db.ReadLink(po), 8) : 0;
        for (std::int32_t n = 1; n <= 8; ++n)
            (void)db.NumberEntry(kHdrMessageIndex, selector & 2 ? ext : 0, selector & 2 ? po + 4 : 0, n);
        const std::uint32_t extents = std::min<std::uint32_t>(db.ReadLink(kHdrFreeExtentCount), 32);
        for (std::uint32_t n = 1; n <= extents; ++n)
            (void)db.FindIndexEntry2(kHdrFreeExtentIndex, 8, static_cast<std::int32_t>(n));
        // The name hash, the post office's own name and password.
        static const char* const kNames[] = {"Admin", "postoffice", "a"};
        const char* name = kNames[(selector >> 2) % 3];
        (void)db.FindName(reinterpret_cast<const std::uint8_t*>(name),
                          static_cast<std::uint32_t>(std::strlen(name) + 1));
        (void)db.IsPostOfficeName(name);
        (void)db.CheckAdminPassword("password");
        // The settings chain, every kind the engine knows.
        for (std::uint32_t kind = 0; kind < 32; ++kind) {
            std::uint32_t address = 0;
            (void)FindSetting(&db, kind, &address);
            std::vector<std::uint8_t> buf(std::max<std::uint32_t>(ProfileKindSize(kind), 2));
            ReadSetting(&db, 0x08000000u | kind, buf.data(), static_cast<std::uint32_t>(buf.size()));
        }
    } catch (const Ended&) {
        // The fatal path of a damaged file: the session is over.
    }
    // A file the engine left mid-read is closed without writing anything.
    db.InvalidateCache();
}

// Opens the file for writing and takes store space for a message and gives
// it back, through the free extents the file lists.
void TakeAndFreeSpace(const std::string& path, std::uint8_t selector) {
    Session session;
    QuietLog log;
    CBlockCache cache;
    if (!cache.Ready()) std::abort();
    CNamedDbFile db(&session, &cache, 0, path.c_str());
    db.SetReportLog(&log);
    try {
        if (!db.Open(kModeReadWrite | kShareDenyNone)) return;
        std::int32_t number = 0;
        std::uint32_t stamp = 0;
        int atEnd = 0;
        const std::uint32_t size = 1 + (selector >> 4) * 300u;
        if (AllocMessageSpace(db, &number, &stamp, &atEnd, size) >= 0) {
            (void)MessageOffset(db, number);
            FreeMessageSpace(db, number, size);
        }
        (void)MessageOffset(db, static_cast<std::int32_t>(selector >> 4));
    } catch (const Ended&) {
        db.InvalidateCache();
    }
}

}  // namespace

// Restamping writes every block and each engine update flushes: without
// flushes the run reaches hundreds of inputs a second instead of one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "po_db_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScratchDir dir("po-db");
    static const bool once = [] {
        SetProcessEndHook(&ThrowOnEnd);
        SetPauseHook([](std::uint32_t) {});  // retries of a bad block do not wait
        return true;
    }();
    (void)once;
    if (size == 0 || size > kMaxInput) return 0;
    const std::string path = dir.str() + "/clandata";
    if (!orvo::files::WriteWholeFile(path, std::vector<std::uint8_t>(data + 1, data + size))) std::abort();
    Restamp(path, data[0] & 1);
    Walk(path, data[0]);
    if (data[0] & 8) TakeAndFreeSpace(path, data[0]);
    if (FormatCheckReport(CheckDatabaseFile(path)).empty()) std::abort();  // a report always ends with its verdict
    return 0;
}
