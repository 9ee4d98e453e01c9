// A whole post-office directory file through the engine. The first byte picks
// the protection mode (bit 0: none or keystream) and the lookups; the rest is
// the file as it lies on the disk. Before the engine sees it, every block is
// read back through the file's own crypt layer, given a valid check value by
// the engine's stamping, and written again (the key block too, with the mode
// byte of its key record set from the selector), so mutations reach the
// header, chains, number indexes, name hash and settings chain instead of
// stopping at the check values. The engine then opens the file and walks it;
// damage may end the session through its fatal path (caught here), but never
// crash or hang. The lists read it too: the settings list reads the password
// policy, IsValidEntry judges positions taken from the chain walked and from
// the input's last bytes under every list layout, and the directory list
// walks the entries with First, Next, Prev and Last, answers every attribute
// id for the entries it passes, finds names exactly, by prefix and nearest
// and entries by number, and jumps by index. With bit 3 of the first byte the
// file is opened for writing and store space is taken and given back through
// its free extents (the size from the high bits). The checker runs on the
// same bytes and always gives a report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/objects/settings_list.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/profile_records.h"
#include "postoffice/storage/restamp_test_support.h"

using namespace orvo::postoffice;

namespace {

// Large enough for a post office with a few users and settings, small enough
// that one run stays fast.
constexpr std::size_t kMaxInput = 64 * 1024;

using testsupport::Ended;

class QuietLog : public CReportWriter {
public:
    void WriteLine(const void*, const std::string&) override {}
    void Discard(const void*, const std::string&) override {}
};

// Positions to judge: words from the end of the input (where a mutation
// often lands) and the entries a walk reached.
std::vector<std::int32_t> Positions(const std::uint8_t* data, std::size_t size,
                                    const std::vector<std::uint32_t>& walked) {
    std::vector<std::int32_t> out(walked.begin(), walked.end());
    for (std::size_t at = size >= 33 ? size - 32 : 1; at + 4 <= size; at += 4) {
        std::int32_t v = 0;
        std::memcpy(&v, data + at, 4);
        out.push_back(v);
        out.push_back(v & 0x3FFFE);  // near the data, even
    }
    return out;
}

// The lists over the database: the settings list's five values, and every
// position judged under each list layout.
void ReadThroughLists(CNamedDbFile& db, const std::vector<std::int32_t>& positions) {
    testsupport::FakeDirectorySession session;
    session.db = &db;
    session.loginType = kLoginPostOfficeName;
    CSettingsList settings(&session);
    for (std::uint32_t id : {kSettingPolicyFlag2, kSettingChangeAtNextLogin, kSettingMinimumLength, kSettingLifetime,
                             kSettingFailedLimit}) {
        std::int16_t v = 0;
        if (!settings.GetAttribute(id, &v)) std::abort();  // the five always answer
    }
    static const testsupport::ChainListLayout kLayouts[] = {
        {kKindDirectory, kHdrFirstEntry, kEntryPrev},
        {kKindMessages, kHdrFirstFolder, 14},
        {kKindContainers, 30, 30},
        {kKindFolders, kHdrFirstFolder, 30},
        {kKindMembers, 24, 10},
        {kKindRecipients, kHdrFirstEntry, kEntryPrev},  // ordinal: 1..Count
    };
    for (const auto& layout : kLayouts) {
        testsupport::ChainList list(&session, &db, layout);
        for (std::int32_t p : positions) {
            const std::int16_t valid = list.IsValidEntry(p);
            if (valid != 0 && valid != 1) std::abort();
        }
    }
}

// Every attribute id of the directory list, each into a buffer of the size
// the exports state.
void ReadEveryAttribute(CDirectoryList& list) {
    static const std::uint32_t kIds[] = {
        kAttrPosition,
        kAttrRecord,
        kDirAttrRoute,
        kDirAttrName,
        kDirAttrComments,
        kDirAttrShownAddress,
        kDirAttrAddressText,
        kDirAttrFullAddress,
        kDirAttrFirstLastName,
        kDirAttrCommentsLength,
        kDirAttrNameLength,
        kDirAttrAddressTextLength,
        kDirAttrFlags,
        kDirAttrTypeLetter,
        kDirAttrShownAddressLength,
        kDirAttrLoginDate,
        kDirAttrLoginTime,
        kDirAttrNumber,
        0x10000099,
    };
    for (std::uint32_t id : kIds) {
        char buffer[kDirectoryTextBufferSize];
        (void)list.GetAttribute(id, buffer);
    }
    (void)list.DisplayName();
    (void)list.FirstLastName();
}

// The directory list over the database: walks both ways (the list bounds
// nothing by itself here, so the walk counts its steps), finds and jumps.
void WalkDirectoryList(testsupport::FakeDirectorySession& session, std::uint8_t selector, std::uint32_t limit) {
    CDirectoryList list(&session);
    std::uint32_t steps = 0;
    for (std::int32_t at = list.First(); at != 0 && steps < limit; at = list.Next(), ++steps)
        if (steps < 8) ReadEveryAttribute(list);
    (void)list.Count();
    if (list.Last() != 0) {
        ReadEveryAttribute(list);
        for (steps = 0; list.Prev() != 0 && steps < limit; ++steps) {
        }
    }
    static const char* const kTexts[] = {"Admin", "reed, a", "Reed,   Alma", "Zz", "", "a", "~", "\xC9"};
    const char* text = kTexts[(selector >> 4) % 8];
    for (std::uint32_t flags :
         {kMatchExactName, std::uint32_t{kMatchPrefix}, kMatchNearest, std::uint32_t{kMatchFromCurrent}})
        if (list.Match(kDirAttrName, text, flags) != 0) ReadEveryAttribute(list);
    for (std::int32_t number : {1, 2, 3, 2049, -1}) (void)list.Match(kDirAttrNumber, &number, 0);
    for (std::uint32_t index : {0u, 1u, 100u, 730u, 0xFFFFFFFFu})
        if (list.LocateIndex(index) != 0) ReadEveryAttribute(list);
}

// Opens the file as the directory database and reads what a session reads.
void Walk(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const std::uint8_t selector = data[0];
    testsupport::FatalPathSession session;
    QuietLog log;
    CBlockCache cache;
    if (!cache.Ready()) std::abort();
    CNamedDbFile db(&session, &cache, 0, path.c_str());
    db.SetReportLog(&log);
    try {
        if (!db.Open(kModeRead | kShareDenyNone)) return;
        const std::uint32_t limit = std::min<std::uint32_t>(db.WalkLimit(), 4096);
        // The entry chain, read only (a cycle stops at the walk limit).
        std::vector<std::uint32_t> walked;
        std::uint32_t at = db.ReadLink(kHdrFirstEntry);
        for (std::uint32_t steps = 0; at != 0 && steps < limit; ++steps) {
            if (walked.size() < 8) walked.push_back(at);
            at = db.ReadLink(at);
        }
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
        ReadThroughLists(db, Positions(data, size, walked));
        testsupport::FakeDirectorySession listSession;
        listSession.db = &db;
        listSession.loginType = kLoginGuest;
        WalkDirectoryList(listSession, selector, limit);
    } catch (const Ended&) {
        // The fatal path of a damaged file: the session is over.
    }
    // A file the engine left mid-read is closed without writing anything.
    db.InvalidateCache();
}

// Opens the file for writing and takes store space for a message and gives
// it back, through the free extents the file lists.
void TakeAndFreeSpace(const std::string& path, std::uint8_t selector) {
    testsupport::FatalPathSession session;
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

// Each input allocates and frees a few hundred kilobytes (block caches,
// file images): behind AddressSanitizer's default 256 MB quarantine every
// allocation lands on fresh pages, and their faults took most of the run.
// 16 MB still holds what the last few dozen inputs freed, so a use after
// free within an input is caught as before. ASAN_OPTIONS can still set it.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

// Restamping writes every block and each engine update flushes: without
// flushes the run reaches hundreds of inputs a second instead of one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "po_db_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScratchDir dir("po-db", orvo::testing::ShortTempBase());
    testsupport::PrepareEngineForFuzzing();
    if (size == 0 || size > kMaxInput) return 0;
    const std::string path = dir.str() + "/clandata";
    (void)testsupport::WriteRestampedDirectory(path, data, size);
    Walk(path, data, size);
    if (data[0] & 8) TakeAndFreeSpace(path, data[0]);
    if (FormatCheckReport(CheckDatabaseFile(path)).empty()) std::abort();  // a report always ends with its verdict
    return 0;
}
