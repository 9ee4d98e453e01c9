// A database file through the container lists. The first byte picks the
// protection mode (bit 0), the login (bit 1: an administrator, else a user)
// and a name to look for (the high bits); the rest is the file as it lies
// on the disk, restamped as the directory fuzz target does so that
// mutations reach the chains instead of stopping at the check values. The
// file serves as the session's directory database and user file at once,
// so all five chains are read from it: each list walks forward and back,
// takes its last record, counts, finds names, answers every attribute on
// the records it passes (the new count of shared containers with the login
// on the directory's first entry, which may write its mark), and walks the
// members of each record through a member list with every attribute. The
// checker then reads the same bytes as a directory and as a user file.
// Damage may end the session through its fatal path (caught here), but
// never crash or hang.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/restamp_test_support.h"

using namespace orvo::postoffice;

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr int kRecordsRead = 24;

using testsupport::Ended;

class QuietLog : public CReportWriter {
public:
    void WriteLine(const void*, const std::string&) override {}
    void Discard(const void*, const std::string&) override {}
};

// A session whose login is the directory's first entry.
class FuzzSession : public testsupport::FakeDirectorySession {
public:
    std::uint32_t LoginEntry() const override { return entry; }
    std::uint32_t entry = 0;
};

void EveryAttribute(CObjectList& list, const std::vector<std::uint32_t>& ids) {
    for (std::uint32_t id : ids) {
        char buffer[kDirectoryTextBufferSize];
        (void)list.GetAttribute(id, buffer);
    }
    for (std::uint32_t id : {std::uint32_t{kCtrAttrName}, std::uint32_t{kDirAttrNumber}, std::uint32_t{kAttrRecord}}) {
        void* allocated = list.GetAttribute(id, nullptr);
        EngineFree(allocated);
    }
}

void ReadMembers(CContainerList& parent) {
    static const std::vector<std::uint32_t> kIds = {kAttrPosition,      kDirAttrName,  kDirAttrNameLength,
                                                    kDirAttrNumber,     kDirAttrFlags, kDirAttrFirstLastName,
                                                    kDirAttrFullAddress};
    CMemberList members(&parent);
    int n = 0;
    for (std::int32_t at = members.First(); at != 0 && n < kRecordsRead; at = members.Next(), ++n) {
        EveryAttribute(members, kIds);
        (void)members.MemberName();
    }
    if (members.Last() != 0)
        for (n = 0; n < kRecordsRead && members.Prev() != 0;) ++n;
    (void)members.Count();
}

void ReadList(CContainerList& list, std::uint8_t selector) {
    static const std::vector<std::uint32_t> kIds = {
        kAttrPosition,  kAttrRecord,         kCtrAttrName,         kCtrAttrNameLength,  kCtrAttrFlags, kCtrAttrMessages,
        kCtrAttrUnread, kCtrAttrMemberCount, kCtrAttrMessageTotal, kCtrAttrUnreadTotal, 0x10000099,
    };
    int n = 0;
    for (std::int32_t at = list.First(); at != 0 && n < kRecordsRead; at = list.Next(), ++n) {
        EveryAttribute(list, kIds);
        if (n < 4) ReadMembers(list);
    }
    if (list.Last() != 0) {
        EveryAttribute(list, kIds);
        for (n = 0; n < kRecordsRead && list.Prev() != 0;) ++n;
    }
    (void)list.Count();
    static const char* const kNames[] = {"Inbox", "a", "News", "", "##Directory Updates", "\xC9t\xE9", "Z", "Outbox"};
    const char* name = kNames[(selector >> 2) % 8];
    for (std::uint32_t flags : {1u, 2u, 4u, 5u, 0u})
        if (list.Match(kCtrAttrName, name, flags) != 0) EveryAttribute(list, kIds);
    for (std::int32_t p : {list.Current(), 3, 1024, 1100}) (void)list.IsValidEntry(p);
}

void Walk(const std::string& path, std::uint8_t selector) {
    testsupport::FatalPathSession link;
    QuietLog log;
    CBlockCache cache;
    if (!cache.Ready()) std::abort();
    CNamedDbFile db(&link, &cache, 0, path.c_str());
    db.SetReportLog(&log);
    try {
        if (!db.Open(kModeReadWrite | kShareDenyNone)) return;
        FuzzSession session;
        session.db = &db;
        session.user = &db;
        session.loginType = selector & 2 ? kLoginAdmin : kLoginUser;
        session.entry = db.ReadLink(kHdrFirstEntry);
        CFolderList folders(&session);
        ReadList(folders, selector);
        CContainerList containers(&session);
        ReadList(containers, selector);
        CListContainerList lists(&session);
        ReadList(lists, selector);
        CSharedContainerList shared(&session);
        ReadList(shared, selector);
        CSharedListContainerList sharedLists(&session);
        ReadList(sharedLists, selector);
    } catch (const Ended&) {
        // The fatal path of a damaged file: the session is over.
    }
    db.InvalidateCache();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "container_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScratchDir dir("po-containers", orvo::testing::ShortTempBase());
    testsupport::PrepareEngineForFuzzing();
    if (size == 0 || size > kMaxInput) return 0;
    const std::string path = dir.str() + "/clandata";
    const KeyRecord& creator = testsupport::WriteRestampedDirectory(path, data, size);
    Walk(path, data[0]);
    if (FormatCheckReport(CheckDatabaseFile(path)).empty()) std::abort();
    if (FormatCheckReport(CheckUserFile(path, creator)).empty()) std::abort();
    return 0;
}
