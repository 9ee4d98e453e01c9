// Drafts and the Outbox on the recipient tests' post office: where a draft
// goes (by default "Drafts", made once, found in any case, or the list
// given), that it is neither delivered nor logged and leaves the message's
// own addressees for a later send; what storing to the Outbox files (the
// containers, the Outbox for addressees) and when there is no Outbox; the
// draft mark set and cleared; two clients making "Drafts" at once, in one
// process and in two; in a post office of the service programs, a local
// user's receipt (into the Outbox) and reply addressed to the sender.
#include <gtest/gtest.h>

#include <strings.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/objects/receipt_message.h"
#include "postoffice/objects/recipient_test_support.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

using Strings = std::vector<std::string>;

using testsupport::RecordTask;
using testsupport::TaskCodes;

class DraftTest : public testsupport::RecipientTest {
protected:
    void SetUp() override {
        RecipientTest::SetUp();
        TaskCodes().clear();
    }
    // A message of Sam's with that subject to Alma, and to Sam's container
    // Projects when asked.
    std::unique_ptr<CMessageList> Compose(const char* subject, bool toAlma = true, bool toProjects = false) {
        auto m = std::make_unique<CMessageList>(sender_.get());
        EXPECT_EQ(m->SetAttribute(kFieldIdSubject, subject), 0);
        CRecipientList r(m.get(), kSelComposingRecipients);
        if (toAlma) {
            EXPECT_EQ(AddUser(r, "Reed, Alma"), 0);
        }
        if (toProjects) {
            EXPECT_EQ(AddContainer<CContainerList>(r, "Projects"), 0);
        }
        return m;
    }
    // The messages of a user's container or folder: "SUBJECT/OPTIONS" each
    // (OPTIONS the send options word, - without one); "missing" when there
    // is no container of that name.
    template <typename List>
    static Strings Held(CDirectorySession* s, const char* name) {
        List list(s);
        const std::int32_t at = list.FindName(kMatchPosition, name);
        if (at == 0) return {"missing"};
        list.SetPosition(at);
        CMessageList m(&list);
        Strings out;
        for (std::int32_t e = m.First(); e != 0; e = m.Next()) {
            std::uint16_t options = 0;
            const bool has = m.GetAttribute(kFieldIdSendOptions, &options) != nullptr;
            out.push_back(Attr(m, kFieldIdSubject) + "/" + (has ? std::to_string(options) : "-"));
        }
        return out;
    }
    Strings AlmasInbox() {
        auto alma = Login("Alma Reed");
        return Held<CFolderList>(alma.get(), "Inbox");
    }
    // How many containers of Sam's bear that name, in any case (read by a
    // session of its own: another client's changes are in no cache).
    int Named(const char* name) {
        auto fresh = Login("Sam Cole");
        CContainerList list(fresh.get());
        int n = 0;
        for (std::int32_t at = list.First(); at != 0; at = list.Next())
            n += strcasecmp(Attr(list, kCtrAttrName).c_str(), name) == 0 ? 1 : 0;
        return n;
    }
    void ExpectConsistent() {
        for (const FileCheck& c : CheckPostOfficeFolder(path_))
            EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
    }
    void MakeFolder(const char* name) {
        CFolderList folders(sender_.get());
        ASSERT_EQ(folders.Create(name), 0) << name;
    }
    void MakeContainer(const char* name) {
        CContainerList containers(sender_.get());
        ASSERT_EQ(containers.Create(name), 0) << name;
    }
};

TEST_F(DraftTest, TwoDraftsAreStoredNeitherDeliveredNorLoggedAndTheAddresseesStay) {
    MakeContainer("Message Log");
    sender_->SetTaskProc(&RecordTask);
    auto m = Compose("Plans");
    const Strings addressees = Deliveries(*m);
    ASSERT_EQ(m->SaveDraft(nullptr), 0);
    const StoredMessage first = m->LastStored();
    ASSERT_EQ(m->SaveDraft(nullptr), 0);
    EXPECT_NE(m->LastStored().stamp, first.stamp);
    EXPECT_EQ(Named("Drafts"), 1);
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "Drafts"), (Strings{"Plans/1", "Plans/1"}));
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "Message Log"), Strings{});
    EXPECT_EQ(AlmasInbox(), Strings{});
    EXPECT_EQ(TaskCodes(), (std::vector<std::uint16_t>{kTaskSaveDraft, kTaskSaveDraft}));
    // The message keeps its own delivery list: sending it later reaches
    // Alma and the log, without the draft mark.
    EXPECT_EQ(Deliveries(*m), addressees);
    ASSERT_EQ(m->Send(), 0);
    EXPECT_EQ(AlmasInbox(), Strings{"Plans/0"});
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "Message Log"), Strings{"Plans/0"});
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "Drafts"), (Strings{"Plans/1", "Plans/1"}));
    ExpectConsistent();
}

TEST_F(DraftTest, ADraftGoesWhereItsDestinationStandsOrIsRefused) {
    MakeContainer("drafts");  // "Drafts" whatever the case
    MakeFolder("Archive");
    auto other = Login("Alma Reed");
    CFolderList almasFolders(other.get());
    CSharedContainerList shared(sender_.get());
    CContainerList unpositioned(sender_.get());
    CFolderList archive(sender_.get());
    archive.SetPosition(archive.FindName(kMatchPosition, "Archive"));
    CContainerList projects(sender_.get());
    projects.SetPosition(projects.FindName(kMatchPosition, "Projects"));
    struct Case {
        const char* what;
        CObjectList* destination;
        std::int16_t status;
    };
    const std::vector<Case> cases = {
        {"default", nullptr, 0},
        {"a folder", &archive, 0},
        {"a container", &projects, 0},
        {"another session's folder", &almasFolders, -1},
        {"a shared container list", &shared, -1},
        {"a list on no entry", &unpositioned, -1},
    };
    for (const Case& c : cases) {
        auto m = Compose(c.what);
        EXPECT_EQ(m->SaveDraft(c.destination), c.status) << c.what;
    }
    EXPECT_EQ(Named("Drafts"), 1);
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "drafts"), Strings{"default/1"});
    EXPECT_EQ(Held<CFolderList>(sender_.get(), "Archive"), Strings{"a folder/1"});
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "Projects"), Strings{"a container/1"});
    EXPECT_EQ(Held<CFolderList>(other.get(), "Inbox"), Strings{});
    // Neither a message stored already nor an object that is not a message.
    CContainerList containers(sender_.get());
    CMessageList stored(&projects);
    ASSERT_NE(stored.First(), 0);
    EXPECT_EQ(stored.SaveDraft(nullptr), -1);
    EXPECT_EQ(MeSaveDraft(&containers, nullptr), -1);
    EXPECT_EQ(MeStoreToOutbox(&containers), -1);
    ExpectConsistent();
}

TEST_F(DraftTest, StoringToTheOutboxFilesTheContainersAndTheOutboxForAddressees) {
    struct Case {
        const char* what;
        std::vector<const char*> folders;  // made before the store
        bool toAlma, toProjects;
        std::int16_t status;
        Strings outbox, projects;
    };
    const std::vector<Case> cases = {
        {"addressee and container",
         {"Outbox"},
         true,
         true,
         0,
         {"addressee and container/0"},
         {"addressee and container/0"}},
        {"containers only", {}, false, true, 0, {}, {"containers only/0"}},
        {"addressee only", {}, true, false, 0, {"addressee only/0"}, {}},
        {"nothing", {}, false, false, -1, {}, {}},
    };
    Strings outbox, projects;
    for (const Case& c : cases) {
        for (const char* f : c.folders) MakeFolder(f);
        auto m = Compose(c.what, c.toAlma, c.toProjects);
        EXPECT_EQ(m->StoreToOutbox(), c.status) << c.what;
        outbox.insert(outbox.end(), c.outbox.begin(), c.outbox.end());
        projects.insert(projects.end(), c.projects.begin(), c.projects.end());
        EXPECT_EQ(Held<CFolderList>(sender_.get(), "Outbox"), outbox) << c.what;
        EXPECT_EQ(Held<CContainerList>(sender_.get(), "Projects"), projects) << c.what;
    }
    EXPECT_EQ(AlmasInbox(), Strings{});
    ExpectConsistent();
}

TEST_F(DraftTest, WithoutAnOutboxNamedSoNothingIsStored) {
    struct Case {
        const char* what;
        std::vector<const char*> folders;
    };
    // Taken by position alone, the user's own folder would get the message.
    const std::vector<Case> cases = {{"the Inbox alone", {}}, {"a folder of the user's second", {"Archive"}}};
    for (const Case& c : cases) {
        for (const char* f : c.folders) MakeFolder(f);
        auto m = Compose(c.what, true, true);
        EXPECT_EQ(m->StoreToOutbox(), -1) << c.what;
        EXPECT_EQ(Held<CContainerList>(sender_.get(), "Projects"), Strings{}) << c.what;
        EXPECT_EQ(m->LastStored().number, 0) << c.what;
    }
    EXPECT_EQ(Held<CFolderList>(sender_.get(), "Archive"), Strings{});
    ExpectConsistent();
}

TEST_F(DraftTest, StoringToTheOutboxClearsTheDraftMarkAndLogsAsASend) {
    MakeFolder("Outbox");
    MakeContainer("Message Log");
    sender_->SetTaskProc(&RecordTask);
    auto m = Compose("Later");
    ASSERT_EQ(m->SaveDraft(nullptr), 0);
    ASSERT_EQ(m->StoreToOutbox(), 0);
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "Drafts"), Strings{"Later/1"});
    EXPECT_EQ(Held<CFolderList>(sender_.get(), "Outbox"), Strings{"Later/0"});
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "Message Log"), Strings{"Later/0"});
    EXPECT_EQ(TaskCodes(), (std::vector<std::uint16_t>{kTaskSaveDraft, kTaskSendMessage}));
    // A log flag of 0 keeps the store out of the log.
    auto quiet = Compose("Quiet");
    const std::uint16_t off = 0;
    ASSERT_EQ(quiet->SetAttribute(kMsgAttrLogFlag, &off), 0);
    ASSERT_EQ(quiet->StoreToOutbox(), 0);
    EXPECT_EQ(Held<CFolderList>(sender_.get(), "Outbox"), (Strings{"Later/0", "Quiet/0"}));
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "Message Log"), Strings{"Later/0"});
    ExpectConsistent();
}

TEST_F(DraftTest, TheClientRefusedDraftsFindsTheOtherOnesAndUsesIt) {
    auto second = Login("Sam Cole");
    // The second client reads the chain before the first makes "Drafts":
    // its cached blocks do not show it, so its creation is refused (-37).
    {
        CContainerList stale(second.get());
        ASSERT_EQ(stale.FindName(kMatchPosition, "Drafts"), 0);
    }
    auto first = Compose("First");
    ASSERT_EQ(first->SaveDraft(nullptr), 0);
    {
        CContainerList stale(second.get());
        ASSERT_EQ(stale.FindName(kMatchPosition, "Drafts"), 0) << "the race is not reproduced";
    }
    {
        CMessageList m(second.get());
        ASSERT_EQ(m.SetAttribute(kFieldIdSubject, "Second"), 0);
        EXPECT_EQ(m.SaveDraft(nullptr), 0);
    }
    second->Logout();
    EXPECT_EQ(Named("Drafts"), 1);
    auto fresh = Login("Sam Cole");
    EXPECT_EQ(Held<CContainerList>(fresh.get(), "Drafts"), (Strings{"First/1", "Second/1"}));
    fresh->Logout();
    ExpectConsistent();
}

TEST_F(DraftTest, TwoProcessesSavingDraftsAtOnceMakeOneDrafts) {
    constexpr int kDrafts = 6;
    sender_->Logout();
    sender_.reset();
    admin_->Logout();
    admin_.reset();
    testsupport::ChildProcesses children(20);
    std::vector<pid_t> clients;
    for (int c = 0; c < 2; ++c) {
        clients.push_back(children.Spawn([this, c] {
            auto s = NewSession();
            if (s->Login("Sam Cole", testsupport::kUserPassword) != 0) return 10;
            for (int i = 0; i < kDrafts; ++i) {
                CMessageList m(s.get());
                const std::string subject = "c" + std::to_string(c) + "-" + std::to_string(i);
                if (m.SetAttribute(kFieldIdSubject, subject.c_str()) != 0 || m.SaveDraft(nullptr) != 0) return 11;
            }
            s->Logout();
            return 0;
        }));
    }
    for (pid_t p : clients) EXPECT_EQ(children.Wait(p), 0);
    sender_ = Login("Sam Cole");
    EXPECT_EQ(Named("Drafts"), 1);
    EXPECT_EQ(Held<CContainerList>(sender_.get(), "Drafts").size(), 2u * kDrafts);
    ExpectConsistent();
}

// A post office of the service programs: its owner's file has the Outbox
// made with it, which takes stores with their priority flags; a user
// without one gets -1 and nothing is stored.
class PostOfficeOutboxTest : public testsupport::PostOfficeTest {
protected:
    std::unique_ptr<CSession> Service(const char* name) {
        auto s = NewSession(true);
        const std::int16_t status = s->Login(name, "");
        EXPECT_TRUE(status == 0 || status == -8) << name << " " << status;
        return s;
    }
    static std::int16_t StoreTo(CSession* s, const char* name, const char* subject) {
        CMessageList m(s);
        EXPECT_EQ(m.SetAttribute(kFieldIdSubject, subject), 0);
        const std::int8_t priority = 1;
        EXPECT_EQ(m.SetAttribute(kFieldIdPriority, &priority), 0);
        CRecipientList r(&m, kSelComposingRecipients);
        CDirectoryList d(s);
        EXPECT_NE(d.Match(kDirAttrName, name, kMatchExactName), 0) << name;
        EXPECT_EQ(r.Add(&d, static_cast<std::int32_t>(kRcptTo), nullptr), 0) << name;
        return m.StoreToOutbox();
    }
    // "SUBJECT FLAGS" of each message of the user's folder.
    static Strings Folder(CSession* s, const char* name) {
        CFolderList folders(s);
        folders.SetPosition(folders.FindName(kMatchPosition, name));
        CMessageList m(&folders);
        Strings out;
        for (std::int32_t e = m.First(); e != 0; e = m.Next()) {
            char subject[kAttributeBufferSize] = {};
            std::uint16_t flags = 0;
            (void)m.GetAttribute(kFieldIdSubject, subject);
            (void)m.GetAttribute(kMsgAttrFlags, &flags);
            out.push_back(std::string(subject) + " " + std::to_string(flags));
        }
        return out;
    }
};

TEST_F(PostOfficeOutboxTest, TheOwnersOutboxTakesStoresWithTheirPriority) {
    Create(0, true);
    Seed("Reed", "Alma");
    Seed("Ives", "Nora");
    Policy(-1);
    creator_.reset();
    auto alma = Service("Alma Reed");
    auto nora = Service("Nora Ives");
    EXPECT_EQ(StoreTo(alma.get(), "Ives, Nora", "Urgent"), 0);
    EXPECT_EQ(StoreTo(nora.get(), "Reed, Alma", "Nowhere"), -1);
    EXPECT_EQ(Folder(alma.get(), "Outbox"), Strings{"Urgent " + std::to_string(kMsgEntryRead | kMsgEntryPriority1)});
    EXPECT_EQ(Folder(nora.get(), "Inbox"), Strings{});
    alma->Logout();
    nora->Logout();
    for (const FileCheck& c : CheckPostOfficeFolder(path_))
        EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
}

TEST_F(PostOfficeOutboxTest, ALocalUsersReceiptAndReplyAreAddressedToTheSender) {
    Create(0, true);
    Seed("Reed", "Alma");
    const std::int32_t noraNumber = Seed("Ives", "Nora").number;
    Policy(-1);
    creator_.reset();
    auto sender = Service("Nora Ives");
    {
        CMessageList m(sender.get());
        ASSERT_EQ(m.SetAttribute(kFieldIdSubject, "Lunch"), 0);
        std::uint16_t ask = 1;
        ASSERT_EQ(m.SetAttribute(kFieldIdReceipt, &ask), 0);
        CRecipientList r(&m, kSelComposingRecipients);
        CDirectoryList d(sender.get());
        ASSERT_NE(d.Match(kDirAttrName, "Reed, Alma", kMatchExactName), 0);
        ASSERT_EQ(r.Add(&d, static_cast<std::int32_t>(kRcptTo), nullptr), 0);
        ASSERT_EQ(m.Send(), 0);
    }
    sender->Logout();
    const Strings toNora{"3:Nora Ives"};
    const Strings deliveredToNora{"0x8 user " + std::to_string(noraNumber) + " uses 1"};
    auto alma = Service("Alma Reed");
    std::uint32_t date = 0, time = 0;
    {
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        ASSERT_NE(inbox.First(), 0);
        ASSERT_NE(inbox.GetAttribute(kMsgAttrDate, &date), nullptr);
        ASSERT_NE(inbox.GetAttribute(kMsgAttrTime, &time), nullptr);
        CReplyMessage reply(&inbox);
        EXPECT_EQ(testsupport::RecipientTest::Fields(reply), toNora);
        EXPECT_EQ(testsupport::RecipientTest::Deliveries(reply), deliveredToNora);
        EXPECT_EQ(reply.Send(), 0);
        const std::uint16_t read = 1;
        ASSERT_EQ(inbox.SetAttribute(kMsgAttrFlags, &read), 0);
    }
    // The receipt waits in Alma's Outbox, addressed to Nora; the reply
    // went straight to Nora.
    const std::string receipt = ReceiptSubject(EngineString(kReceiptSubjectString), date, time);
    EXPECT_EQ(Folder(alma.get(), "Outbox"), Strings{receipt + " " + std::to_string(kMsgEntryRead)});
    {
        CFolderList folders(alma.get());
        folders.SetPosition(folders.FindName(kMatchPosition, "Outbox"));
        CMessageList outbox(&folders);
        ASSERT_NE(outbox.First(), 0);
        CRecipientList to(&outbox, kSelStoredRecipients);
        std::vector<std::string> addressees;
        for (std::int32_t at = to.First(); at != 0; at = to.Next()) {
            char text[kFullAddressSize] = {};
            addressees.push_back(to.GetAttribute(kRcptAttrFullAddress, text) ? text : "(none)");
        }
        EXPECT_EQ(addressees, Strings{"Nora Ives"});
    }
    alma->Logout();
    auto nora = Service("Nora Ives");
    EXPECT_EQ(Folder(nora.get(), "Inbox"), Strings{"Re: Lunch 0"});
    nora->Logout();
    for (const FileCheck& c : CheckPostOfficeFolder(path_))
        EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
}

}  // namespace
}  // namespace orvo::postoffice
