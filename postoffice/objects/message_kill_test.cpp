// Clients killed in the middle of a send, a copy or a move: each child logs
// in, works and kills itself at one point; the folder is then checked (a
// count above the entries is a leftover, an entry without its message or a
// count below the entries would be damage) and a survivor sends and reads
// all the same, with no lock left behind. A power cut keeps only what was
// flushed: the record reaches the disk before an entry refers to it.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

class MessageKillTest : public testsupport::TwoUsersTest {
protected:
    void SeedMore() override { ivo_ = Seed("Berg", "Ivo"); }
    std::unique_ptr<CSession> Login(const char* name) {
        auto s = NewSession();
        const std::int16_t status = s->Login(name, "");
        EXPECT_TRUE(status == 0 || status == -8) << name << " " << status;
        return s;
    }
    // Nora sends one message to Alma and Ivo; 0 when it went. `flushes`
    // (when given) gets the flushes the send itself made.
    int SendOne(const char* subject, std::uint64_t* flushes = nullptr) {
        auto s = Login("Nora Ives");
        CMessageList m(s.get());
        if (m.SetAttribute(kFieldIdSubject, subject) != 0) return 10;
        if (m.Header()->AddDestination(alma_.entry, kDeliverTo) != 0) return 11;
        if (m.Header()->AddDestination(ivo_.entry, kDeliverTo) != 0) return 12;
        const std::uint64_t before = files::CountedSystemCalls().flush;
        const bool sent = m.Send() == 0;
        if (flushes) *flushes = files::CountedSystemCalls().flush - before;
        return sent ? 0 : 13;
    }
    testsupport::Seeded ivo_;
};

TEST_F(MessageKillTest, AKilledSendLeavesLeftoversAtWorstAndOthersCarryOn) {
    const SendStep steps[] = {SendStep::Allocated, SendStep::RecordWritten, SendStep::FirstFiled, SendStep::Filed,
                              SendStep::InsideFiling};
    for (const SendStep step : steps) {
        testsupport::ChildProcesses children(1);
        const pid_t pid = children.Spawn([&] {
            SetSendStepHookForTesting([step](SendStep s) {
                if (s == step) raise(SIGKILL);
            });
            return SendOne("killed");
        });
        int signal = 0;
        EXPECT_EQ(children.Wait(pid, &signal), -1);
        EXPECT_EQ(signal, SIGKILL);
        std::string report;
        EXPECT_LE(Verdict(path_, &report), CheckVerdict::Leftovers) << static_cast<int>(step) << "\n" << report;
        const pid_t survivor = children.Spawn([&] { return SendOne("after"); });
        EXPECT_EQ(children.Wait(survivor), 0) << static_cast<int>(step);
        // The survivor's store settled what the killed one left before its
        // count: a record named by nothing is freed, one named finished.
        EXPECT_LE(Verdict(path_, &report), CheckVerdict::Leftovers) << static_cast<int>(step) << "\n" << report;
        EXPECT_EQ(report.find(", 0 entries name it"), std::string::npos) << static_cast<int>(step) << "\n" << report;
        EXPECT_EQ(report.find("its store ended before its count"), std::string::npos) << report;
        EXPECT_EQ(testsupport::LocksOnFiles({File("clandata"), File("mlandata"),
                                             CDirectory::UserFileName(path_, alma_.number),
                                             CDirectory::UserFileName(path_, ivo_.number)}),
                  0);
    }
    // Every message that reached an Inbox reads there.
    auto alma = Login("Alma Reed");
    CFolderList folders(alma.get());
    CMessageList inbox(&folders);
    int read = 0;
    for (std::int32_t at = inbox.First(); at != 0; at = inbox.Next()) {
        char subject[kAttributeBufferSize] = {};
        ASSERT_NE(inbox.GetAttribute(kFieldIdSubject, subject), nullptr);
        ++read;
    }
    EXPECT_GE(read, 4);
}

TEST_F(MessageKillTest, ASendPutsItsRecordOnTheDiskBeforeAnyEntryRefersToIt) {
    // A power cut keeps what was flushed: an entry filed (its user file
    // flushed) while its record still sat in the system's cache would point
    // at a message the disk never got. Between the space taken and the
    // first filing the send makes one flush, the store's (refused, none is
    // left), and no flush comes back unasked. A folder with no disk behind
    // it (a memory file system) has nothing to flush at all.
    const bool disk =
        !files::File::Open(File("mlandata"), files::kRead, files::kShareAll, files::Disposition::OpenExisting)
             .KeptInMemory();
    for (const bool storeRefused : {false, true}) {
        files::fault::Scope faults;
        if (storeRefused) files::fault::FailOn(files::fault::Op::Flush, File("mlandata"), files::kErrorWriteFault);
        std::vector<std::uint64_t> flushes;  // counted at the space taken and at the record written
        SetSendStepHookForTesting([&](SendStep s) {
            if (s == SendStep::Allocated || s == SendStep::RecordWritten)
                flushes.push_back(files::CountedSystemCalls().flush);
        });
        std::uint64_t whole = 0;
        const int sent = SendOne("durable", &whole);
        SetSendStepHookForTesting(nullptr);
        ASSERT_EQ(sent, 0) << storeRefused;
        ASSERT_EQ(flushes.size(), 2u) << storeRefused;
        EXPECT_EQ(flushes[1] - flushes[0], storeRefused || !disk ? 0u : 1u) << storeRefused;
        // The whole send to two users may not flush more than: the space
        // taken (the directory's header), the record, per user file its
        // update at the unlock (on a local disk a user file's blocks need no
        // flush of their own before its header), and the record's count once
        // its first entry is filed.
        EXPECT_LE(whole, disk ? 1u + (storeRefused ? 0u : 2u) + 2u : 0u) << storeRefused;
    }
}

TEST_F(MessageKillTest, AKilledCopyOrMoveNeverLosesTheMessage) {
    ASSERT_EQ(SendOne("keep"), 0);
    {
        auto alma = Login("Alma Reed");
        CContainerList containers(alma.get());
        ASSERT_EQ(containers.Create("Keep"), 0);
    }
    // Inside the copy's filing (the count raised, the entry being filed) and
    // inside the move's (the source not yet unlinked).
    for (const bool move : {false, true}) {
        testsupport::ChildProcesses children(1);
        const pid_t pid = children.Spawn([&] {
            auto alma = Login("Alma Reed");
            CFolderList folders(alma.get());
            CMessageList inbox(&folders);
            if (inbox.First() == 0) return 20;
            CContainerList containers(alma.get());
            containers.SetPosition(containers.FindName(1, "Keep"));
            CMessageList keep(&containers);
            SetSendStepHookForTesting([](SendStep s) {
                if (s == SendStep::InsideFiling) raise(SIGKILL);
            });
            return static_cast<int>(keep.Add(&inbox, move ? kMsgAddMove : kMsgAddCopy, nullptr)) + 50;
        });
        int signal = 0;
        EXPECT_EQ(children.Wait(pid, &signal), -1);
        EXPECT_EQ(signal, SIGKILL);
        std::string report;
        EXPECT_LE(Verdict(path_, &report), CheckVerdict::Leftovers) << move << "\n" << report;
        // The head stays marked as being changed until the next store
        // recounts it from the entries naming it; then it reads again.
        const pid_t survivor = children.Spawn([&] { return SendOne("after"); });
        EXPECT_EQ(children.Wait(survivor), 0) << move;
        auto alma = Login("Alma Reed");
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        ASSERT_NE(inbox.First(), 0) << move;
        char subject[kAttributeBufferSize] = {};
        EXPECT_NE(inbox.GetAttribute(kFieldIdSubject, subject), nullptr);
        EXPECT_STREQ(subject, "keep");
    }
}

// A send killed right after its first filing leaves an entry whose head
// still says unfinished: before any store settles it, a reader meets it as
// being written, and a delete settles it from the entries naming it first
// and then works, leaving nothing that no entry names.
TEST_F(MessageKillTest, AnEntryLeftBeingWrittenIsToldAsSuchAndDeletedWhole) {
    testsupport::ChildProcesses children(1);
    const pid_t pid = children.Spawn([&] {
        SetSendStepHookForTesting([](SendStep s) {
            if (s == SendStep::FirstFiled) raise(SIGKILL);
        });
        return SendOne("cut");
    });
    int signal = 0;
    EXPECT_EQ(children.Wait(pid, &signal), -1);
    EXPECT_EQ(signal, SIGKILL);
    const pid_t reader = children.Spawn([&] {
        auto alma = Login("Alma Reed");
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        if (inbox.First() == 0) return 20;
        const MessageEntry entry = inbox.EntryRef();
        if (!CMessageRecord(alma.get(), entry.number, entry.stamp, -1).HeadBeingWritten()) return 21;
        if (inbox.Destroy() != 0) return 22;
        return inbox.First() == 0 ? 0 : 23;
    });
    EXPECT_EQ(children.Wait(reader), 0);
    std::string report;
    EXPECT_LE(Verdict(path_, &report), CheckVerdict::Leftovers) << report;
    EXPECT_EQ(report.find(", 0 entries name it"), std::string::npos) << report;
    EXPECT_EQ(report.find("its store ended before its count"), std::string::npos) << report;
}

}  // namespace
}  // namespace orvo::postoffice
