/*
 * Tests the simulated post office against a fresh one, made for each test under the test root with
 * the gateway word "Smtp", the user alice (password "secret") and the user bob (empty password).
 * The cases cover how passwords are stored, refusal of user, container and book names that could
 * reach outside the post office's folder, address routing, several writers at once through
 * separate PostOffice values, message numbering and stamps across a user's folders, and finding a
 * post office ignoring case.
 */
#include "platform/standins/vim/post_office.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"

namespace orvo::vim {
namespace {

class VimPostOffice : public ::testing::Test {
protected:
    void SetUp() override {
        // PostOffice has no public constructor, so the fixture keeps the value Create gives behind
        // a pointer that SetUp fills.
        po_ = std::make_unique<PostOffice>(PostOffice::Create(text::JoinPath(root::Path(), "PO"), "Smtp"));
        po_->AddUser("alice", "Alice", "secret");
        po_->AddUser("bob", "Bob", "");
    }
    std::unique_ptr<PostOffice> po_;
};

TEST_F(VimPostOffice, PasswordsAreKeptAsSaltedHashesOnly) {
    std::string dir;
    ASSERT_TRUE(files::ReadWholeFile(text::JoinPath(po_->path(), "directory"), &dir));
    EXPECT_EQ(dir.find("secret"), std::string::npos);
    const auto alice = po_->FindUser("ALICE");
    ASSERT_TRUE(alice);
    // The "$6$" prefix is crypt(3)'s SHA-512 form, so the hash is salted.
    EXPECT_EQ(alice->passwordHash.rfind("$6$", 0), 0u);
    EXPECT_TRUE(po_->CheckPassword("alice", "secret"));
    EXPECT_FALSE(po_->CheckPassword("alice", "Secret"));
    // An empty password is checked like any other, while an unknown user fails even with the empty
    // one.
    EXPECT_TRUE(po_->CheckPassword("bob", ""));
    EXPECT_FALSE(po_->CheckPassword("carl", ""));
    // The same password under another salt hashes differently.
    po_->AddUser("carl", "", "secret");
    EXPECT_NE(po_->FindUser("carl")->passwordHash, alice->passwordHash);
}

TEST_F(VimPostOffice, NamesFromOutsideStayInsideThePostOffice) {
    // Each of these has a separator, a leading dot, a space or a colon, or is empty, so each falls
    // outside the allowed letters, digits, '.', '-' and '_'.
    for (const char* bad : {"", ".hidden", "a/b", "a\\b", "..", "x y", "a:b"})
        EXPECT_THROW(po_->AddUser(bad, "", "p"), std::invalid_argument) << bad;
    EXPECT_THROW(po_->AddUser("ALICE", "", "p"), std::invalid_argument);  // taken, in any case
    store::Message m;
    // ".lock" is refused for its leading dot and "x\ty" for its control character, so no container
    // can name the lock file or leave the user's folder.
    for (const char* bad : {"", "..", ".", "a/b", "..\\x", ".lock", "x\ty"})
        EXPECT_THROW(po_->File("alice", bad, {m}), std::invalid_argument) << bad;
    // "Post Office" is built from the users and never stored, so it takes no entries.
    EXPECT_THROW(po_->AddEntry("Post Office", "x", "y"), std::invalid_argument);
}

TEST_F(VimPostOffice, AddressesRouteToUsersTheGatewayOrNowhere) {
    struct Case {
        const char* address;
        Route want;
    } cases[] = {
        {"alice", Route::User},
        {"BOB", Route::User},
        {"x@y.com at SMTP", Route::Gateway},
        {"x@y.com at smtp", Route::Gateway},
        {" at smtp", Route::Undeliverable} /* nothing before the word */,
        {"x@y.com", Route::Undeliverable},
        {"x at other", Route::Undeliverable},
        {"carl", Route::Undeliverable},
    };
    // The gateway word matches ignoring case, so "SMTP" and "smtp" both reach the gateway "Smtp".
    for (const Case& c : cases) EXPECT_EQ(po_->RouteOf(c.address), c.want) << c.address;
}

TEST_F(VimPostOffice, ConcurrentWritersGetDistinctNumbersAndLoseNothing) {
    // Writers in threads and through separate post-office values: each
    // holds the lock file on its own descriptor, as other processes do.
    constexpr int kWriters = 4, kEach = 8;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([this, w] {
            PostOffice po = *PostOffice::Find(po_->path());
            for (int i = 0; i < kEach; ++i) {
                store::Message m;
                m.subject = std::to_string(w) + "/" + std::to_string(i);
                // Odd turns file straight into the Inbox and even turns send through alice, so
                // both paths take numbers while the others write.
                if (i % 2)
                    po.File("bob", kInbox, {m});
                else {
                    m.recipients = {{store::kClassTo, {"", "bob"}}};
                    po.Send("alice", m);
                }
            }
        });
    for (auto& t : writers) t.join();
    const auto inbox = po_->List("bob", kInbox);
    // 4 writers × 8 messages gives 32, and none may be lost.
    ASSERT_EQ(inbox.size(), static_cast<std::size_t>(kWriters * kEach));
    std::set<std::uint32_t> numbers;
    std::set<std::string> subjects;
    for (const auto& m : inbox) {
        numbers.insert(m.number);
        subjects.insert(m.subject);
    }
    EXPECT_EQ(numbers.size(), inbox.size());
    EXPECT_EQ(subjects.size(), inbox.size());
    // With 32 distinct numbers that start at 1, a highest of 32 means there is no gap.
    EXPECT_EQ(*numbers.rbegin(), static_cast<std::uint32_t>(kWriters * kEach));
}

TEST_F(VimPostOffice, NumbersAreUniqueAcrossAUsersFoldersAndStampsTellReuse) {
    store::Message m;
    // Two copies in one call take numbers 1 and 2.
    auto filed = po_->File("alice", kInbox, {m, m});
    ASSERT_EQ(filed.size(), 2u);
    ASSERT_TRUE(po_->Move("alice", kInbox, 2, filed[1].stamp, "Archive"));
    auto next = po_->File("alice", kInbox, {m});
    EXPECT_EQ(next[0].number, 3u);  // 2 lives on in Archive
    // A freed number taken again gets another stamp: the old reference
    // names nothing.
    ASSERT_TRUE(po_->Move("alice", kInbox, 3, next[0].stamp, "Trash"));
    // Deleting the Trash file frees 3, leaving 2 (in Archive) as alice's highest number.
    ASSERT_TRUE(files::DeleteFile(po_->MessagePath("alice", "Trash", 3)));
    auto again = po_->File("alice", kInbox, {m});
    ASSERT_EQ(again[0].number, 3u);
    // The old stamp no longer matches the message now at 3, so nothing is read.
    EXPECT_FALSE(po_->Read("alice", kInbox, 3, next[0].stamp));
    EXPECT_TRUE(po_->Read("alice", kInbox, 3, again[0].stamp));
    // Trash stays a container after its only file is deleted, and the names come in name order.
    EXPECT_EQ(po_->Containers("alice"), (std::vector<std::string>{"Archive", "Inbox", "Trash"}));
}

TEST_F(VimPostOffice, FoundIgnoringCaseAndCreatedOnlyOnce) {
    const std::string lower = text::Lower(po_->path());
    // The lowered path still finds the post office, and path() gives the spelling stored on disk.
    auto found = PostOffice::Find(lower);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path(), po_->path());
    // Create refuses a post office that is already there, even under another spelling of its path.
    EXPECT_THROW(PostOffice::Create(lower, ""), std::invalid_argument);
    EXPECT_FALSE(PostOffice::Find(root::Path()));
    // A gateway word with a space in it is refused.
    EXPECT_THROW(PostOffice::Create(text::JoinPath(root::Path(), "other"), "two words"), std::invalid_argument);
}

}  // namespace
}  // namespace orvo::vim
