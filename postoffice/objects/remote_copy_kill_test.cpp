// Clients killed in the middle of a remote copy: inside the writer (its head
// written, a piece of the contents written, the record flushed before its
// entry is filed) and in a move between the copy's filing and the source's
// removal. The source is never lost; both post offices check out with
// leftovers at worst, and a survivor copies all the same.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "postoffice/objects/filing_list.h"
#include "postoffice/objects/remote_copy.h"
#include "postoffice/objects/remote_copy_test_support.h"
#include "postoffice/storage/child_process_test_support.h"

namespace orvo::postoffice {
namespace {

class RemoteCopyKillTest : public testsupport::RemoteCopyTest {
protected:
    // Alma copies (or moves) her first Inbox message to Ivo.
    int CopyFirst(bool move) {
        auto alma = Login(east_, "Alma Reed");
        auto ivo = Login(west_, "Ivo Berg");
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        if (inbox.First() == 0) return 20;
        const std::uint32_t flags = (move ? kRemoteMove : 0) | kRemoteCheckDuplicate;
        return RemoteCopy(inbox, ivo.get(), flags) + 100;
    }
    std::vector<std::string> Inbox(const std::string& folder, const char* name) {
        auto s = Login(folder, name);
        CFolderList folders(s.get());
        return Subjects(folders);
    }
};

struct KillCase {
    const char* where;
    bool move;
    FilingStep filing;  // used unless `filed`
    bool filed;         // killed after the move's filing
};
const KillCase kKillCases[] = {
    {"writer begun", false, FilingStep::WriterBegun, false},
    {"mid-contents", false, FilingStep::ContentsWritten, false},
    {"before filing", true, FilingStep::BeforeFiling, false},
    {"move filed, source not removed", true, FilingStep::WriterBegun, true},
};

// Each kill on two fresh post offices: the checker takes one allocation a
// killed client left past the store's end as a leftover, two as a cut store.
class RemoteCopyKillAtTest : public RemoteCopyKillTest, public ::testing::WithParamInterface<int> {};

TEST_P(RemoteCopyKillAtTest, NeverLosesTheSource) {
    const KillCase& c = kKillCases[GetParam()];
    ASSERT_EQ(Send("Keep", Content(3000, 7)), 0);
    testsupport::ChildProcesses children(1);
    const pid_t pid = children.Spawn([&] {
        if (c.filed) {
            SetRemoteCopyStepHookForTesting([](RemoteCopyStep) { raise(SIGKILL); });
        } else {
            const FilingStep at = c.filing;
            SetFilingStepHookForTesting([at](FilingStep s) {
                if (s == at) raise(SIGKILL);
            });
        }
        return CopyFirst(c.move);
    });
    int signal = 0;
    EXPECT_EQ(children.Wait(pid, &signal), -1) << c.where;
    EXPECT_EQ(signal, SIGKILL) << c.where;
    std::string east, west;
    const CheckVerdict ev = Verdict(east_, &east), wv = Verdict(west_, &west);
    EXPECT_LE(ev, CheckVerdict::Leftovers) << c.where << "\n" << east;
    EXPECT_LE(wv, CheckVerdict::Leftovers) << c.where << "\n" << west;
    std::printf("[ verdict  ] %s: source post office %d, target post office %d (0 consistent, 1 leftovers)\n", c.where,
                static_cast<int>(ev), static_cast<int>(wv));
    // The source is still Alma's, and reads.
    EXPECT_EQ(Inbox(east_, "Alma Reed"), std::vector<std::string>{"Keep"}) << c.where;
    // Only a kill after the filing leaves a copy at Ivo's.
    EXPECT_EQ(Inbox(west_, "Ivo Berg").size(), c.filed ? 1u : 0u) << c.where;
    // A survivor copies all the same; its check finds a copy the kill filed.
    const pid_t survivor = children.Spawn([&] { return CopyFirst(false); });
    EXPECT_EQ(children.Wait(survivor), (c.filed ? kDuplicate : 0) + 100) << c.where;
    EXPECT_EQ(Inbox(west_, "Ivo Berg"), std::vector<std::string>{"Keep"}) << c.where;
    EXPECT_LE(Verdict(west_, &west), CheckVerdict::Leftovers) << c.where << "\n" << west;
}

INSTANTIATE_TEST_SUITE_P(Points, RemoteCopyKillAtTest, ::testing::Range(0, 4));

}  // namespace
}  // namespace orvo::postoffice
