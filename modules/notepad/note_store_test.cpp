/*
 * Tests CNoteStore against note files written through the shared fixtures for the default user.
 * The tests cover opening a file, listing categories, counting and fetching by category through
 * the cached cursor, deleting and saving, missing, empty and damaged files, the default file name,
 * unknown users, names and paths that are too long, failures injected into the user-data store and
 * conduit manager, and stored passwords. Each test first calls install::Ensure so the user and the
 * note pad's registration are in place. Persistence is checked by reading the file back through a
 * second store.
 */
#include "modules/notepad/note_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/notepad/note_test_support.h"
#include "modules/notepad/store_status.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/install/install.h"

namespace orvo::notepad {
namespace {

using namespace testutil;

// The path the store reads, in native form, so a test can put raw bytes there without going
// through the note writer.
std::string NotePath() { return NativeFileName(text::JoinSystemPath(NoteFolderOf(kUser), install::kNotePadFile)); }

// Five notes: categories 1, 2, 1 (private), 2, 1; titles say which.
void WriteFive() {
    // Record indices 0 to 4 hold n0 to n4, and only index 2 is private. So category 1 has three
    // notes with private ones and two without, and category 2 has two.
    WriteUserNotes(
        kUser, StandardCategories(),
        {Rec(1, Note("n0")), Rec(2, Note("n1")), Rec(1, Note("n2"), true), Rec(2, Note("n3")), Rec(1, Note("n4"))});
}

// Copies the title out of the record the entry points at, so the entry must still point into a
// live store's records.
std::string TitleOf(const CNoteEntry& e) {
    char t[kTitleBufferSize];
    e.GetTitle(t, sizeof t);
    return t;
}

// The name is passed in a different case from kUser, and the open must still find that user's
// folder and file.
TEST(NoteStore, OpensTheUsersFileFoundInAnyCaseAndCountsLiveNotes) {
    install::Ensure();  // the default user and the note pad's registration
    WriteFive();
    CNoteStore store("oRVO uSER");
    ASSERT_EQ(0, store.OpenNoteDatabase());
    ASSERT_NE(nullptr, store.FileManager());

    // Only three categories exist, so table[3] shows that the unused slots come back cleared.
    NoteCategoryEntry table[16];
    std::int32_t count = -1;
    ASSERT_EQ(0, store.GetCategories(table, &count));
    ASSERT_EQ(3, count);
    EXPECT_EQ(0, table[0].index);
    EXPECT_STREQ("Unfiled", table[0].name);
    EXPECT_STREQ("Business", table[2].name);
    EXPECT_EQ(0, table[3].index);

    // Worked counts: 255 with private is 5; 255 without is 4, since n2 drops out; category 1 with
    // private is n0, n2 and n4, so 3; without private it is 2; category 0 has no records and
    // category 9 is not in the table, so both are 0.
    struct Case {
        std::uint8_t category;
        bool includePrivate;
        std::uint32_t want;
    } cases[] = {{255, true, 5}, {255, false, 4}, {1, true, 3}, {1, false, 2},
                 {2, false, 2},  {0, true, 0},    {9, true, 0}};
    for (const auto& c : cases) {
        // Starting at 99 makes a call that never writes the count fail the check.
        std::uint32_t n = 99;
        EXPECT_EQ(0, store.CountNotes(c.category, &n, c.includePrivate));
        EXPECT_EQ(c.want, n) << int(c.category) << " " << c.includePrivate;
    }
}

TEST(NoteStore, FetchesInOrderContinueAndOtherOrdersRestart) {
    install::Ensure();  // the default user and the note pad's registration
    WriteFive();
    CNoteStore store(kUser);
    ASSERT_EQ(0, store.OpenNoteDatabase());
    CNoteEntry e;
    // n = 2 leaves the store's cursor on record 2.
    ASSERT_EQ(0, store.GetNthNote(255, 2, &e, true));
    EXPECT_EQ("n2", TitleOf(e));
    // Behind the store's back, the first record goes: a continued fetch does
    // not see it, a restarted one does.
    store.FileManager()->At(0)->SetDeleted(true);
    // Continuing from record 2 takes the next matching record, record 3. A fresh walk would have
    // given n4 here.
    ASSERT_EQ(0, store.GetNthNote(255, 3, &e, true));
    EXPECT_EQ("n3", TitleOf(e)) << "n = 3 right after 2 continues";
    // Restarted over the live records n1, n2, n3 and n4, index 2 is n3.
    ASSERT_EQ(0, store.GetNthNote(255, 2, &e, true));
    EXPECT_EQ("n3", TitleOf(e)) << "n = 2 again restarts";
    // A new category and private flag start a new walk. In category 1 without private notes, only
    // n4 is left.
    ASSERT_EQ(0, store.GetNthNote(1, 0, &e, false));  // n0 is gone, n2 private
    EXPECT_EQ("n4", TitleOf(e));
    // There is no second match, so the call returns kNoRecord and clears the entry.
    EXPECT_EQ(kNoRecord, store.GetNthNote(1, 1, &e, false));
    EXPECT_EQ(nullptr, e.Record());
    // Counting moves the cursor: the next fetch starts over.
    ASSERT_EQ(0, store.GetNthNote(255, 0, &e, true));
    std::uint32_t n = 0;
    // After the count, the fetch of n = 1 starts over. Among n1, n2, n3 and n4, index 1 is n2.
    ASSERT_EQ(0, store.CountNotes(255, &n, true));
    ASSERT_EQ(0, store.GetNthNote(255, 1, &e, true));
    EXPECT_EQ("n2", TitleOf(e));
}

TEST(NoteStore, ADeleteSavesOnceAndTheNoteStaysGone) {
    install::Ensure();  // the default user and the note pad's registration
    WriteFive();
    {
        CNoteStore store(kUser);
        ASSERT_EQ(0, store.OpenNoteDatabase());
        CNoteEntry e;
        // Among all five notes, index 1 is n1.
        ASSERT_EQ(0, store.GetNthNote(255, 1, &e, true));
        ASSERT_EQ(0, store.DeleteNote(&e));
        EXPECT_EQ(nullptr, e.Record());
        // The first delete detached the entry, so deleting it again finds no record.
        EXPECT_EQ(kRecordNotHeld, store.DeleteNote(&e));
        std::uint32_t n = 0;
        EXPECT_EQ(0, store.CountNotes(255, &n, true));
        EXPECT_EQ(4u, n);
        // The fault counters are reset so the rename count below covers this save alone.
        files::fault::Reset();
        ASSERT_EQ(0, store.SaveNotesIfChanged(false));
        const int renames = files::fault::Count(files::fault::Op::Rename);
        // The save replaces the file through at least one rename.
        EXPECT_GT(renames, 0);
        ASSERT_EQ(0, store.SaveNotesIfChanged(false));
        // Nothing was deleted since the last save, so the second call must leave the rename count
        // the same.
        EXPECT_EQ(renames, files::fault::Count(files::fault::Op::Rename)) << "a second call writes nothing";
    }
    CNoteStore again(kUser);
    ASSERT_EQ(0, again.OpenNoteDatabase());
    std::uint32_t n = 0;
    EXPECT_EQ(0, again.CountNotes(255, &n, true));
    EXPECT_EQ(4u, n);
    CNoteEntry e;
    // n1 is gone from the saved file, so index 1 is now n2.
    ASSERT_EQ(0, again.GetNthNote(255, 1, &e, true));
    EXPECT_EQ("n2", TitleOf(e));
}

TEST(NoteStore, MissingEmptyAndDamagedFiles) {
    install::Ensure();  // the default user and the note pad's registration
    // No file yet: an empty store that can be saved later.
    CNoteStore none(kUser);
    // Without a file, the open still succeeds and keeps an empty manager that a later save can
    // write.
    ASSERT_EQ(0, none.OpenNoteDatabase());
    EXPECT_NE(nullptr, none.FileManager());
    std::uint32_t n = 9;
    EXPECT_EQ(0, none.CountNotes(255, &n, true));
    EXPECT_EQ(0u, n);

    // A zero-byte file reads, but has no categories: 4366 and no manager.
    ASSERT_TRUE(files::CreateDirectories(NativeFileName(NoteFolderOf(kUser))));
    // The folder is created first so the empty file can be written where the store looks.
    testing::WriteAll(NotePath(), std::string());
    CNoteStore empty(kUser);
    EXPECT_EQ(kNoCategoryData, empty.OpenNoteDatabase());
    EXPECT_EQ(nullptr, empty.FileManager());

    testing::WriteAll(NotePath(), std::string(100, 'x'));
    CNoteStore damaged(kUser);
    EXPECT_EQ(kBadHeader, damaged.OpenNoteDatabase());
    EXPECT_EQ(nullptr, damaged.FileManager());
    // Comparing sizes shows the failed open did not rewrite or shorten the damaged file.
    EXPECT_EQ(std::string(100, 'x').size(), testing::ReadAll(NotePath()).size()) << "left as it was";
}

TEST(NoteStore, AnEmptyRegisteredFileNameChecksTheFolderAndReadsTheDefaultFile) {
    install::Ensure();  // the default user and the note pad's registration
    // An empty registered file name makes the store fall back to GenericDB.DAT in the note folder.
    ASSERT_EQ(0, ductmgr::CmSetCreatorFile("npad", ""));
    const std::string folder = NoteFolderOf(kUser);
    // The folder is missing: nothing to read.
    CNoteStore before(kUser);
    ASSERT_EQ(0, before.OpenNoteDatabase());
    std::uint32_t n = 9;
    EXPECT_EQ(0, before.CountNotes(255, &n, true));
    EXPECT_EQ(0u, n);
    // With an empty file name the check falls on the folder itself, which does not exist yet.
    EXPECT_FALSE(CNoteStore::NoteFileExists("", folder));

    ASSERT_EQ(0, WriteNoteFile(folder, "GenericDB.DAT", "NoteDB", StandardCategories(), {Rec(1, Note("g"))}));
    EXPECT_TRUE(CNoteStore::NoteFileExists("", folder));
    CNoteStore store(kUser);
    ASSERT_EQ(0, store.OpenNoteDatabase());
    EXPECT_EQ(0, store.CountNotes(255, &n, true));
    EXPECT_EQ(1u, n);
}

TEST(NoteStore, UnknownUsersLongNamesAndLongPaths) {
    install::Ensure();  // the default user and the note pad's registration
    WriteFive();
    ductmgr::ClearCallLogForTesting();
    CNoteStore stranger("Nobody");
    ASSERT_EQ(0, stranger.OpenNoteDatabase());
    EXPECT_EQ(nullptr, stranger.FileManager());
    // For an unknown user, the open stops after the user-data store answers and makes no
    // conduit-manager call.
    EXPECT_TRUE(ductmgr::CallLogForTesting().empty()) << "no registration read, no file looked at";

    CNoteStore longName(std::string(21, 'n'));
    // 21 bytes is one more than kMaxUserNameBytes allows.
    EXPECT_EQ(-504, longName.OpenNoteDatabase());

    // A registered folder that makes the path too long is refused, not cut.
    ASSERT_EQ(0, ductmgr::CmSetCreatorDirectory("npad", std::string(250, 'f').c_str()));
    CNoteStore longPath(kUser);
    EXPECT_EQ(-504, longPath.OpenNoteDatabase());
    EXPECT_EQ(nullptr, longPath.FileManager());

    char small[8] = "x";
    // An 8-byte buffer cannot hold the folder. The status is the user-data store's own, and the
    // buffer is emptied.
    EXPECT_EQ(userstore::kBufferTooSmall, CNoteStore::FindUserFolder(kUser, small, sizeof small));
    EXPECT_STREQ("", small);
    char folder[260] = "x";
    EXPECT_EQ(0, CNoteStore::FindUserFolder("Nobody", folder, sizeof folder));
    EXPECT_STREQ("", folder);
}

TEST(NoteStore, OutsideFailuresComeBackUnchanged) {
    install::Ensure();  // the default user and the note pad's registration
    WriteFive();
    struct Case {
        const char* what;
        void (*inject)();
        std::int32_t want;
    } cases[] = {
        {"user count", [] { userstore::FailNextCallForTesting(-515); }, -515},
        {"user id", [] { userstore::FailNextCallForTesting(-519, 1); }, -519},
        {"user name", [] { userstore::FailNextCallForTesting(-512, 2); }, -512},
        {"user name reported as 0", [] { userstore::FailNextCallForTesting(0, 2); }, -1},
        {"user folder", [] { userstore::FailNextCallForTesting(-511, 3); }, -511},
        {"creator folder", [] { ductmgr::FailNextCallForTesting(-1001); }, -1001},
        {"creator file", [] { ductmgr::FailNextCallForTesting(-1012, 1); }, -1012},
        {"creator remote", [] { ductmgr::FailNextCallForTesting(-1004, 2); }, -1004},
    };
    for (const auto& c : cases) {
        c.inject();
        CNoteStore store(kUser);
        EXPECT_EQ(c.want, store.OpenNoteDatabase()) << c.what;
        EXPECT_EQ(nullptr, store.FileManager()) << c.what;
        // An injection that the open never reached would otherwise fail a later case's open.
        userstore::FailNextCallForTesting(0, 1000000);  // clears what was not used
        ductmgr::FailNextCallForTesting(0, 1000000);
    }
}

TEST(NoteStore, StoredPasswords) {
    install::Ensure();  // the default user and the note pad's registration
    std::uint32_t id = 0;
    ASSERT_EQ(0, userstore::AddUser("Pat", &id));
    ASSERT_EQ(0, userstore::SetPassword(id, "pw"));
    char buf[256];
    // "PAT" finds the user added as "Pat", so the lookup ignores case.
    EXPECT_EQ(0, CNoteStore::GetUserPassword("PAT", buf));
    EXPECT_STREQ("pw", buf);
    // A known user with no stored password gives 0 and an empty buffer.
    EXPECT_EQ(0, CNoteStore::GetUserPassword(kUser, buf));
    EXPECT_STREQ("", buf);
    EXPECT_EQ(userstore::kNoSuchUser, CNoteStore::GetUserPassword("Nobody", buf));
}

}  // namespace
}  // namespace orvo::notepad
