// A directory database through the messages of its post-office-wide
// containers. The first byte picks the protection mode (bit 0), the login
// (bit 1: an administrator without an entry, else a user on the directory's
// first entry) and whether posts are removed (bit 2); the rest is the file
// as it lies on the disk, restamped as the container fuzz target does so
// that mutations reach the index blocks, highest ordinals and read marks.
// For each shared container a message list walks forward and back (each
// step must give a live ordinal of the container, strictly rising or
// falling), answers the read state and MayModify on every post it passes,
// matches positions taken from the input's last words, marks posts read
// (a stored mark changes only when the answer is 0, and then becomes the
// ordinal unless damage hides the mark's slot) and removes one (the live
// count goes down by one, the highest ordinal stays). Damage may end the
// session through its fatal path (caught here), but never crash or hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/restamp_test_support.h"

using namespace orvo::postoffice;

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr int kContainersRead = 6;
constexpr int kStepsRead = 48;

using testsupport::Ended;

class QuietLog : public CReportWriter {
public:
    void WriteLine(const void*, const std::string&) override {}
    void Discard(const void*, const std::string&) override {}
};

class FuzzSession : public testsupport::FakeDirectorySession {
public:
    std::uint32_t LoginEntry() const override { return entry; }
    std::uint32_t entry = 0;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

void Visit(CContainerMessageList& m) {
    Check(m.IsValidEntry(m.Current()) == 1);
    Check(m.Current() <= m.Highest());
    std::uint16_t state = 0xFFFF;
    Check(m.GetAttribute(kMsgAttrFlags, &state) != nullptr && state <= 1);
    const std::int16_t may = m.MayModify();
    Check(may == 0 || may == 1);
    char text[kAttributeBufferSize];
    (void)m.GetAttribute(kFieldIdSubject, text);
}

void Walk(CContainerMessageList& m) {
    std::int32_t was = 0;
    int n = 0;
    for (std::int32_t at = m.First(); at != 0 && n < kStepsRead; at = m.Next(), ++n) {
        Check(at > was);
        was = at;
        Visit(m);
    }
    was = 0x7FFFFFFF;
    n = 0;
    for (std::int32_t at = m.Last(); at != 0 && n < kStepsRead; at = m.Prev(), ++n) {
        Check(at < was);
        was = at;
        Visit(m);
    }
    (void)m.Count();
}

void MarkAndRemove(CContainerMessageList& m, const std::vector<std::int32_t>& positions, bool remove) {
    for (std::int32_t p : positions) {
        if (m.Match(kAttrPosition, &p, kMatchPosition) == 0) continue;
        Check(m.Current() == p);
        const std::int16_t before = m.StoredMark();
        const std::uint16_t one = 1;
        const std::int16_t status = m.SetAttribute(kMsgAttrFlags, &one);
        const std::int16_t after = m.StoredMark();
        Check(status == 0 ? after == p || after == before : after == before);
        std::uint16_t state = 0;
        Check(m.GetAttribute(kMsgAttrFlags, &state) != nullptr && state == 1);
    }
    if (!remove || m.First() == 0) return;
    const std::int16_t live = m.LiveCount(), highest = m.Highest();
    const std::int32_t at = m.Current();
    const std::int16_t status = m.Destroy();
    if (status == 0 || status == -1) {
        if (m.LiveCount() != live) Check(m.LiveCount() == (live > 0 ? live - 1 : 0));
        Check(m.Highest() == highest);
        Check(m.IsValidEntry(at) == 0 || status != 0);
    } else {
        Check(status == kNotPermitted && m.LiveCount() == live);
    }
}

void Run(const std::string& path, const std::uint8_t* data, std::size_t size) {
    testsupport::FatalPathSession link;
    QuietLog log;
    CBlockCache cache;
    if (!cache.Ready()) std::abort();
    CNamedDbFile db(&link, &cache, 0, path.c_str());
    db.SetReportLog(&log);
    const std::uint8_t selector = data[0];
    std::vector<std::int32_t> positions = {1, 16, 17};
    for (std::size_t at = size >= 13 ? size - 12 : 1; at + 2 <= size; at += 2)
        positions.push_back(static_cast<std::int16_t>(data[at] | data[at + 1] << 8));
    try {
        if (!db.Open(kModeReadWrite | kShareDenyNone)) return;
        FuzzSession session;
        session.db = &db;
        session.readOnly = 0;
        session.loginType = selector & 2 ? kLoginPostOfficeName : kLoginUser;
        session.entry = selector & 2 ? 0 : db.ReadLink(kHdrFirstEntry);
        CSharedContainerList shared(&session);
        int n = 0;
        for (std::int32_t at = shared.First(); at != 0 && n < kContainersRead; at = shared.Next(), ++n) {
            CContainerMessageList m(&shared);
            Walk(m);
            MarkAndRemove(m, positions, selector & 4);
        }
    } catch (const Ended&) {
        // The fatal path of a damaged file: the session is over.
    }
    db.InvalidateCache();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "container_message_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScratchDir dir("po-shared-messages", orvo::testing::ShortTempBase());
    testsupport::PrepareEngineForFuzzing();
    if (size == 0 || size > kMaxInput) return 0;
    const std::string path = dir.str() + "/clandata";
    (void)testsupport::WriteRestampedDirectory(path, data, size);
    Run(path, data, size);
    if (FormatCheckReport(CheckDatabaseFile(path)).empty()) std::abort();
    return 0;
}
