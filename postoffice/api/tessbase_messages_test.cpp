// The message exports through the loaded library: sending and what MeSend
// refuses, moving messages (and refusing to move one out of a message
// file), drafts, recipients by field mask, the posts of a post-office-wide
// container copied and moved out by right, and remote copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "postoffice/api/tessbase_test_post_office.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice::testing {
namespace {

class TessbaseMessagesTest : public TessbasePostOfficeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakePostOffice());
        ASSERT_EQ(CreateEntry("Reed, Alma", 'L', "", "pw"), 0);
        ASSERT_EQ(CreateEntry("Ives, Nora", 'L', "", "pw"), 0);
        alma_ = Login("Alma Reed", "pw");
        nora_ = Login("Nora Ives", "pw");
        ASSERT_TRUE(alma_ && nora_);
    }

    // The messages of a session's folder `n` (0: the Inbox), the list on
    // its first message. What other sessions delivered shows after a
    // refresh.
    MeHandle FolderMessages(MeHandle session, std::uint32_t n = 0) {
        MeHandle folders = Open(session, nullptr, 130);
        TB(MeRefreshNow)(folders);
        if (TB(MeLocate)(folders, n) == 0) return nullptr;
        MeHandle messages = Open(session, folders, 133);
        if (messages) TB(MeFirst)(messages);
        return messages;
    }

    MeHandle alma_ = nullptr;
    MeHandle nora_ = nullptr;
};

TEST_F(TessbaseMessagesTest, MeSendSendsAMessageBeingComposedAndRefusesEverythingElse) {
    MeHandle settings = Open(nora_, nullptr, 143);
    MeHandle folders = Open(nora_, nullptr, 130);
    MeHandle closed = Compose(nora_, "Alma Reed", "Never sent");
    ASSERT_TRUE(settings && folders && closed);
    Close(closed);
    int madeUp = 0;
    const struct {
        const char* what;
        MeHandle object;
    } refused[] = {
        {"a directory list", directory_},
        {"a folder list", folders},
        {"a settings list", settings},
        {"a session", nora_},
        {"null", nullptr},
        {"a made-up handle", &madeUp},
        {"a closed message", closed},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(TB(MeSend)(r.object), -1);
    }
    EXPECT_EQ(TB(MeCount)(FolderMessages(alma_)), 0u);

    MeHandle m = Compose(nora_, "Alma Reed", "Quarterly figures");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(TB(MeSend)(m), 0);
    MeHandle inbox = FolderMessages(alma_);
    ASSERT_EQ(TB(MeCount)(inbox), 1u);
    EXPECT_EQ(Text(inbox, kTestAttrSubject), "Quarterly figures");
}

TEST_F(TessbaseMessagesTest, MeMoveMovesBetweenFoldersButNeverOutOfAMessageFile) {
    ASSERT_EQ(TB(MeSend)(Compose(nora_, "Alma Reed", "Quarterly figures")), 0);
    MeHandle folders = Open(alma_, nullptr, 130);
    ASSERT_EQ(TB(MeCreate)(folders, "Projects"), 0);
    MeHandle projects = Open(alma_, folders, 133);
    MeHandle inbox = FolderMessages(alma_);
    ASSERT_TRUE(projects && inbox);
    ASSERT_NE(TB(MeCurrent)(inbox), 0u);

    orvo::testing::ScratchDir files("msgfile");
    const std::string path = files.str() + "/kept.msf";
    MeHandle file = Open(alma_, const_cast<char*>(path.c_str()), 144);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(TB(MeAdd)(file, inbox, 0, nullptr), 0);
    ASSERT_EQ(TB(MeCount)(file), 1u);
    ASSERT_NE(TB(MeFirst)(file), 0u);
    std::string before;
    ASSERT_TRUE(files::ReadWholeFile(path, &before));

    EXPECT_EQ(TB(MeMove)(projects, file, 0, nullptr), -13);
    EXPECT_EQ(TB(MeMove)(inbox, file, 0, nullptr), -13);
    std::string after;
    ASSERT_TRUE(files::ReadWholeFile(path, &after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(TB(MeCount)(file), 1u);
    EXPECT_EQ(TB(MeCount)(projects), 0u);
    EXPECT_EQ(TB(MeCount)(inbox), 1u);

    // Between two folders the message moves: filed in one, gone from the other.
    EXPECT_EQ(TB(MeMove)(projects, inbox, 0, nullptr), 0);
    EXPECT_EQ(TB(MeCount)(inbox), 0u);
    ASSERT_EQ(TB(MeCount)(projects), 1u);
    ASSERT_NE(TB(MeFirst)(projects), 0u);
    EXPECT_EQ(Text(projects, kTestAttrSubject), "Quarterly figures");
    int madeUp = 0;
    EXPECT_EQ(TB(MeMove)(inbox, &madeUp, 0, nullptr), -1);
    EXPECT_EQ(TB(MeMove)(inbox, nullptr, 0, nullptr), -1);
    EXPECT_EQ(TB(MeCount)(projects), 1u);
}

TEST_F(TessbaseMessagesTest, DraftsGoToDraftsOrTheDestinationsContainer) {
    MeHandle m = Compose(nora_, "Alma Reed", "Half done");
    ASSERT_NE(m, nullptr);
    int madeUp = 0;
    EXPECT_EQ(TB(MeSaveDraft)(m, &madeUp), -1);
    EXPECT_EQ(TB(MeSaveDraft)(directory_, nullptr), -1);
    EXPECT_EQ(TB(MeSaveDraft)(m, nullptr), 0);
    MeHandle containers = Open(nora_, nullptr, 131);
    ASSERT_EQ(TB(MeCount)(containers), 1u);
    ASSERT_NE(TB(MeFirst)(containers), 0u);
    EXPECT_EQ(Text(containers, kTestAttrName), "Drafts");
    MeHandle drafts = Open(nora_, containers, 133);
    ASSERT_EQ(TB(MeCount)(drafts), 1u);
    ASSERT_NE(TB(MeFirst)(drafts), 0u);
    EXPECT_EQ(Text(drafts, kTestAttrSubject), "Half done");
    // Nothing was sent.
    EXPECT_EQ(TB(MeCount)(FolderMessages(alma_)), 0u);

    // With a destination: the container the list stands on.
    ASSERT_EQ(TB(MeCreate)(containers, "Later"), 0);
    MeHandle second = Compose(nora_, "Alma Reed", "Another");
    ASSERT_EQ(TB(MeSaveDraft)(second, containers), 0);
    MeHandle later = Open(nora_, containers, 133);
    EXPECT_EQ(TB(MeCount)(later), 1u);
    // No Outbox for a user of an ordinary session.
    EXPECT_EQ(TB(MeStoreToOutbox)(Compose(nora_, "Alma Reed", "Queued")), -1);
    EXPECT_EQ(TB(MeStoreToOutbox)(directory_), -1);
}

TEST_F(TessbaseMessagesTest, RecipientsFollowTheFieldMask) {
    MeHandle m = Compose(nora_, "Alma Reed", "Minutes");
    ASSERT_NE(m, nullptr);
    // A container of the sender as a second addressee: an addressee only
    // while the message is composed.
    MeHandle containers = Open(nora_, nullptr, 131);
    ASSERT_EQ(TB(MeCreate)(containers, "Log"), 0);
    MeHandle recipients = Open(nora_, m, 129);
    ASSERT_EQ(TB(MeAdd)(recipients, containers, 0, nullptr), 0);
    EXPECT_EQ(TB(MeCount)(recipients), 2u);
    MeHandle stored = Keep(TB(MeOpenRecips)(m, 0x63C18));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(TB(MeCount)(stored), 1u);
    EXPECT_EQ(TB(MeType)(stored), 129u);
    MeHandle to = Keep(TB(MeOpenRecips)(m, kTestRecipientTo));
    ASSERT_NE(to, nullptr);
    ASSERT_EQ(TB(MeCount)(to), 1u);
    EXPECT_EQ(Text(to, kTestAttrName), "Alma Reed");
    EXPECT_EQ(TB(MeOpenRecips)(directory_, kTestRecipientTo), nullptr);
    EXPECT_EQ(TB(MeOpenRecips)(nullptr, kTestRecipientTo), nullptr);

    ASSERT_EQ(TB(MeSend)(m), 0);
    MeHandle inbox = FolderMessages(alma_);
    ASSERT_EQ(TB(MeCount)(inbox), 1u);
    // The stored message's recipients: the addressees without containers.
    MeHandle received = Open(alma_, inbox, 129);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(TB(MeCount)(received), 1u);
    EXPECT_EQ(Text(received, kTestAttrName), "Alma Reed");
    // The container field is still in the stored record: only the mask
    // open type 129 chose for a stored message leaves it out.
    MeHandle all = Keep(TB(MeOpenRecips)(inbox, 0x63F18));
    EXPECT_EQ(TB(MeCount)(all), 2u);
}

TEST_F(TessbaseMessagesTest, APartIsSharedOnlyWhileItsMessageIsOpen) {
    MeHandle m = Compose(nora_, "Alma Reed", "With a part");
    ASSERT_NE(m, nullptr);
    MeHandle items = Open(nora_, m, 134);
    ASSERT_EQ(TB(MeCreate)(items, "body.txt"), 0);
    MeHandle parts = Open(nora_, items, 135);
    ASSERT_EQ(TB(MeCreate)(parts, nullptr), 0);
    ASSERT_EQ(TB(MeSend)(m), 0);

    MeHandle inbox = FolderMessages(alma_);
    MeHandle receivedItems = Open(alma_, inbox, 134);
    ASSERT_NE(TB(MeFirst)(receivedItems), 0u);
    MeHandle received = Open(alma_, receivedItems, 135);
    ASSERT_NE(TB(MeFirst)(received), 0u);
    // A part of a new message that shares the received part's bytes.
    auto share = [&] {
        MeHandle answer = Open(alma_, nullptr, 133);
        MeHandle answerItems = Open(alma_, answer, 134);
        if (TB(MeCreate)(answerItems, "copy") != 0) return std::int16_t{-100};
        return TB(MeAdd)(Open(alma_, answerItems, 135), received, 1, nullptr);
    };
    EXPECT_EQ(share(), 0);
    // The share names the message the part belongs to: once the host has
    // closed it, there is nothing to name.
    Close(inbox);
    EXPECT_EQ(share(), -1);
}

TEST_F(TessbaseMessagesTest, APostOfficeWideContainerShowsItsPostsThroughOpenType133) {
    MeHandle adminShared = Open(admin_, nullptr, 132);
    ASSERT_EQ(TB(MeCreate)(adminShared, "Notices"), 0);
    MeHandle m = Compose(nora_, "Alma Reed", "Canteen closed");
    ASSERT_NE(m, nullptr);
    MeHandle shared = Open(nora_, nullptr, 132);
    TB(MeRefreshNow)(shared);
    ASSERT_NE(TB(MeMatch)(shared, kTestAttrName, "Notices", kTestMatchExact), 0u);
    ASSERT_EQ(TB(MeAdd)(Open(nora_, m, 129), shared, 0, nullptr), 0);
    ASSERT_EQ(TB(MeSend)(m), 0);

    MeHandle notices = Open(alma_, nullptr, 132);
    TB(MeRefreshNow)(notices);
    ASSERT_NE(TB(MeMatch)(notices, kTestAttrName, "Notices", kTestMatchExact), 0u);
    MeHandle posts = Open(alma_, notices, 133);
    ASSERT_NE(posts, nullptr);
    ASSERT_EQ(TB(MeCount)(posts), 1u);
    ASSERT_NE(TB(MeFirst)(posts), 0u);
    EXPECT_EQ(Text(posts, kTestAttrSubject), "Canteen closed");

    // A post goes into a folder of the user's by its ordinal: Tom, neither
    // its poster nor an administrator, copies it but may not move it; Nora,
    // its poster, moves it out of the container.
    ASSERT_EQ(CreateEntry("Marsh, Tom", 'L', "", "pw"), 0);
    MeHandle tom = Login("Tom Marsh", "pw");
    ASSERT_NE(tom, nullptr);
    MeHandle board = Open(tom, nullptr, 132);
    TB(MeRefreshNow)(board);
    ASSERT_NE(TB(MeMatch)(board, kTestAttrName, "Notices", kTestMatchExact), 0u);
    MeHandle tomPosts = Open(tom, board, 133);
    ASSERT_NE(TB(MeFirst)(tomPosts), 0u);
    MeHandle tomInbox = FolderMessages(tom);
    ASSERT_NE(tomInbox, nullptr);
    EXPECT_EQ(TB(MeAdd)(tomInbox, tomPosts, 0, nullptr), 0);
    EXPECT_EQ(TB(MeMove)(tomInbox, tomPosts, 0, nullptr), -13);
    EXPECT_EQ(TB(MeCount)(tomInbox), 1u);
    EXPECT_EQ(Text(tomInbox, kTestAttrSubject), "Canteen closed");
    EXPECT_EQ(TB(MeCount)(tomPosts), 1u);
    MeHandle noraPosts = Open(nora_, shared, 133);
    ASSERT_NE(TB(MeFirst)(noraPosts), 0u);
    MeHandle noraInbox = FolderMessages(nora_);
    ASSERT_NE(noraInbox, nullptr);
    EXPECT_EQ(TB(MeMove)(noraInbox, noraPosts, 0, nullptr), 0);
    EXPECT_EQ(TB(MeCount)(noraPosts), 0u);
    EXPECT_EQ(TB(MeCount)(noraInbox), 1u);
    for (const FileCheck& c : CheckPostOfficeFolder(folder_))
        EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
}

// A host finds a post by its ordinal with MeMatch: an ordinal that was
// removed or never given answers 0, leaves the list on the post it stood
// on and writes nothing, so a host that acts only on what it found acts on
// nothing.
TEST_F(TessbaseMessagesTest, AMatchOnAPostThatIsNotThereFindsNothingAndMovesNothing) {
    MeHandle adminShared = Open(admin_, nullptr, 132);
    ASSERT_EQ(TB(MeCreate)(adminShared, "Notices"), 0);
    MeHandle shared = Open(nora_, nullptr, 132);
    TB(MeRefreshNow)(shared);
    ASSERT_NE(TB(MeMatch)(shared, kTestAttrName, "Notices", kTestMatchExact), 0u);
    for (const char* subject : {"one", "two", "three"}) {
        MeHandle m = Compose(nora_, "Alma Reed", subject);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(TB(MeAdd)(Open(nora_, m, 129), shared, 0, nullptr), 0);
        ASSERT_EQ(TB(MeSend)(m), 0);
    }
    MeHandle posts = Open(nora_, shared, 133);
    ASSERT_NE(posts, nullptr);
    std::int32_t ordinal = 2;
    ASSERT_EQ(TB(MeMatch)(posts, kTestAttrPosition, &ordinal, kTestMatchExact), 2u);
    ASSERT_EQ(TB(MeDestroy)(posts), 0);
    const auto files = [&] {
        std::vector<std::vector<std::uint8_t>> all;
        for (const files::FindData& f : files::FindAll(folder_ + "/*", files::kAttrNormal | files::kAttrArchive))
            if (f.name != "nftcheck") all.push_back(orvo::testing::ReadAll(folder_ + "/" + f.name));
        return all;
    };
    std::int32_t last = 3;
    ASSERT_EQ(TB(MeMatch)(posts, kTestAttrPosition, &last, kTestMatchExact), 3u);
    const auto before = files();
    for (std::int32_t missing : {2, 9}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(TB(MeMatch)(posts, kTestAttrPosition, &missing, kTestMatchExact), 0u);
        EXPECT_EQ(TB(MeCurrent)(posts), 3u);
        EXPECT_EQ(Text(posts, kTestAttrSubject), "three");
        EXPECT_EQ(TB(MeCount)(posts), 2u);
        EXPECT_TRUE(files() == before);
    }
    for (const FileCheck& c : CheckPostOfficeFolder(folder_))
        EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
}

TEST_F(TessbaseMessagesTest, MeRemoteCopyFilesTheMessageInTheOtherPostOffice) {
    orvo::testing::ScratchDir otherDir("po2");
    const std::string other = otherDir.str();
    ASSERT_NO_FATAL_FAILURE(CreatePostOffice(other, "Westside"));
    MeHandle otherAdmin = LoginAt(other, "Westside", kTestPassword);
    ASSERT_NE(otherAdmin, nullptr);
    MeHandle otherDirectory = Open(otherAdmin, nullptr, 128);
    ASSERT_EQ(TB(MeDirCreate)(otherDirectory, "Reed, Alma", 'L', "", "", "pw"), 0);
    MeHandle target = LoginAt(other, "Alma Reed", "pw");
    ASSERT_NE(target, nullptr);

    ASSERT_EQ(TB(MeSend)(Compose(nora_, "Alma Reed", "Quarterly figures")), 0);
    MeHandle inbox = FolderMessages(alma_);
    ASSERT_NE(TB(MeCurrent)(inbox), 0u);
    int madeUp = 0;
    EXPECT_EQ(TB(MeRemoteCopy)(inbox, nullptr, 0), -9);
    EXPECT_EQ(TB(MeRemoteCopy)(inbox, &madeUp, 0), -9);
    EXPECT_EQ(TB(MeRemoteCopy)(inbox, alma_, 0), -1);
    EXPECT_EQ(TB(MeRemoteCopy)(directory_, target, 0), -1);
    EXPECT_EQ(TB(MeCount)(FolderMessages(target)), 0u);

    ASSERT_EQ(TB(MeRemoteCopy)(inbox, target, 0), 0);
    MeHandle copied = FolderMessages(target);
    ASSERT_EQ(TB(MeCount)(copied), 1u);
    EXPECT_EQ(Text(copied, kTestAttrSubject), "Quarterly figures");
    // A copy, not a move: the source keeps it.
    EXPECT_EQ(TB(MeCount)(FolderMessages(alma_)), 1u);
}

}  // namespace
}  // namespace orvo::postoffice::testing
