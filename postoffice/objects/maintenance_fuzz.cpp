// A damaged directory database through the directory's maintenance. The
// first byte picks the protection mode (bit 0), the session's kind (bit 1:
// a post-office session, else an ordinary one; bit 2: deferred mode) and
// the names used (the high bits); the rest is the file as it lies on the
// disk, restamped as the other post-office targets do so that mutations
// reach the chain and its indexes. An administrator under the post
// office's name creates entries of each kind (one through a post office,
// one an alias), renames and retypes the first entry, readdresses,
// comments and deletes others, runs the deferred work, and writes the
// change log's text; the checker then reads the file. Damage may end the
// session through its fatal path (caught here) or give a status, but never
// crash or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/restamp_test_support.h"

using namespace orvo::postoffice;

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

using testsupport::Ended;

class QuietLog : public CReportWriter {
public:
    void WriteLine(const void*, const std::string&) override {}
    void Discard(const void*, const std::string&) override {}
};

// An administrator's session that keeps a change log.
class AdminSession : public testsupport::FakeDirectorySession {
public:
    std::uint16_t AutomaticUpdateOption() const override { return 1; }
    std::vector<std::uint8_t>* DirectoryChangeLog() override { return &log; }
    std::uint32_t* DirectoryChangeCount() override { return &count; }
    std::uint32_t* DeferredWorkWord() override { return &pending; }
    std::uint16_t QueueEntryRelease(std::uint32_t number) override {
        queue.push_back(number);
        return 1;
    }
    std::vector<std::uint8_t> log;
    std::uint32_t count = 0;
    std::uint32_t pending = 0;
    std::vector<std::uint32_t> queue;
};

void Maintain(const std::string& folder, const std::string& path, std::uint8_t selector) {
    testsupport::FatalPathSession link;
    QuietLog log;
    CBlockCache cache;
    if (!cache.Ready()) std::abort();
    CNamedDbFile db(&link, &cache, 0, path.c_str());
    db.SetReportLog(&log);
    try {
        if (!db.Open(kModeReadWrite | kShareDenyNone)) return;
        AdminSession session;
        session.db = &db;
        session.path = folder;
        session.writer = &log;
        session.loginType = kLoginPostOfficeName;
        session.service = selector & 2 ? 1 : 0;
        session.deferred = selector & 4 ? 1 : 0;
        static const char* const kNames[] = {"Reed, Alma",     "Eastside", "Zed", "a",
                                             "\xC9t\xE9, Ana", "Marsh",    "Q",   "Ives"};
        const std::string base = kNames[(selector >> 3) % 8];
        CDirectoryList list(&session);
        CDirectory& d = list.Directory();
        (void)d.CreateEntry(list, "Eastside", 'P', "", "", "");
        (void)d.CreateEntry(list, base.c_str(), 'R', "a note", "Eastside someone", "");
        (void)d.CreateEntry(list, (base + " Two").c_str(), 'A', "", base.c_str(), "");
        (void)d.CreateEntry(list, (base + ", Local").c_str(), 'L', "", "", "pw");
        if (list.First() != 0) {
            (void)d.Rename(list, (base + " Renamed").c_str());
            (void)d.SetType(list, selector & 0x40 ? 'P' : 'R');
        }
        if (list.Next() != 0) {
            (void)d.SetAddress(list, "Eastside other");
            (void)d.SetAddressText(list, "text");
            (void)d.SetComments(list, "changed");
            (void)d.DeleteEntry(list, true);
        }
        if (list.Match(kDirAttrName, "Eastside", kMatchExactName) != 0) (void)d.DeleteEntry(list, true);
        if (session.deferred) {
            d.RunDeferredWork(list, session.pending);
            for (std::uint32_t n : session.queue) d.ReleaseNumber(static_cast<std::int32_t>(n));
        }
        (void)d.ChangeText();
        list.Reset();
        d.UpdateDirectoryUpdatesMembership(list);
    } catch (const Ended&) {
        // The fatal path of a damaged file: the session is over.
    }
    db.InvalidateCache();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "maintenance_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScratchDir dir("po-maintenance", orvo::testing::ShortTempBase());
    testsupport::PrepareEngineForFuzzing();
    if (size == 0 || size > kMaxInput) return 0;
    // User files of the last input go: each input starts from its file alone.
    for (const orvo::files::FindData& f : orvo::files::FindAll(dir.str() + "/usr*", orvo::files::kAttrNormal))
        (void)orvo::files::DeleteFile(orvo::text::JoinPath(dir.str(), f.name));
    const std::string path = dir.str() + "/clandata";
    (void)testsupport::WriteRestampedDirectory(path, data, size);
    Maintain(dir.str(), path, data[0]);
    if (FormatCheckReport(CheckDatabaseFile(path)).empty()) std::abort();
    return 0;
}
