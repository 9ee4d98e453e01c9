// The directory's maintenance through real sessions on a made post office:
// creating, renaming, retyping, readdressing and deleting entries, with the
// checker's verdict after each step, member copies in shared and personal
// lists, deferred mode, and the change log with its update text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/logout_work.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/password_policy.h"
#include "postoffice/storage/directory_format.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {
namespace {

// Each test runs on a post office named "Westside" made by the base fixture. It works through an
// administrator session in admin_ and a directory list in list_ built on that session. Every
// helper first moves the list onto an entry with On. When the entry is missing, each helper
// returns its own sentinel (0xFFFF, -1, "(null)" or -99), so a missing entry shows up as a
// mismatch rather than as a real status.
class MaintenanceTest : public testsupport::PostOfficeTest {
protected:
    // The fixture's constructor runs before SetUp, so a subclass that sets service_ there changes
    // how Create makes the office. When the base fixture skips, nothing is made and admin_ stays
    // null, which TearDown allows. The creating session is released before the administrator logs
    // in.
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create(0, service_, "Westside");
        Policy(-1);
        creator_.reset();
        admin_ = LoginAdmin();
    }
    // The directory list is built on admin_'s session, so it must be dropped before that session
    // logs out and is destroyed.
    void TearDown() override {
        list_.reset();
        if (admin_) admin_->Logout();
        admin_.reset();
        PostOfficeTest::TearDown();
    }
    // When service_ is set, the base fixture's session is replaced by a CPostOfficeSession on
    // path_ that is given deferred_; this is how DeferredTest gets deferred mode. A failed login
    // is only recorded by the EXPECTs, and the session is still returned.
    std::unique_ptr<CSession> LoginAdmin() {
        std::unique_ptr<CSession> s = NewSession();
        if (service_) s = std::make_unique<CPostOfficeSession>(path_, "Tester", 0, deferred_);
        EXPECT_EQ(s->Login("Westside", "secret"), 0);
        EXPECT_EQ(s->LoginType(), kLoginPostOfficeName);
        return s;
    }
    // Built once and tied to the current admin_. Anything that replaces admin_ resets list_ first,
    // as Reporting and several tests do before Logout.
    CDirectoryList& List() {
        if (!list_) list_ = std::make_unique<CDirectoryList>(admin_.get());
        return *list_;
    }
    // MeDirCreate takes comments before address, the reverse of Make's own parameter order. Name,
    // address, comments and password are passed through unchanged.
    std::int16_t Make(const char* name, char letter, const char* address = "", const char* comments = "",
                      const char* password = "") {
        return MeDirCreate(&List(), name, static_cast<std::uint16_t>(letter), comments, address, password);
    }
    // Moves the list onto the entry; false when there is none.
    bool On(const char* name) { return List().Match(kDirAttrName, name, kMatchExactName) != 0; }
    // 0xFFFF stands for "not found or not readable", so a missing entry never compares equal to a
    // real flag value such as 0.
    std::uint16_t Flags(const char* name) {
        std::uint16_t flags = 0;
        if (!On(name) || !List().GetAttribute(kDirAttrFlags, &flags)) return 0xFFFF;
        return flags;
    }
    // When the entry is missing this returns -1, and UserFile(-1) then looks for a file under
    // number -1.
    std::int32_t Number(const char* name) {
        std::int32_t n = 0;
        if (!On(name) || !List().GetAttribute(kDirAttrNumber, &n)) return -1;
        return n;
    }
    // The buffer starts zeroed. "(null)" marks a failed read, so it differs from a text that was
    // cleared to empty, as the comments test checks.
    std::string Attr(const char* name, std::uint32_t id) {
        char buffer[kDirectoryTextBufferSize] = {};
        if (!On(name) || !List().GetAttribute(id, buffer)) return "(null)";
        return buffer;
    }
    // -99 lies outside every status these tests expect, so a mistyped or missing name cannot pass
    // as a real result.
    std::int16_t Set(const char* name, std::uint32_t id, const char* value) {
        if (!On(name)) return -99;
        return List().SetAttribute(id, value);
    }
    // The letter goes through uint8_t before it is widened, so a char above 127 is not
    // sign-extended into the 16-bit word. The attribute is passed by pointer to that word.
    std::int16_t Retype(const char* name, char letter) {
        if (!On(name)) return -99;
        const std::uint16_t word = static_cast<std::uint8_t>(letter);
        return List().SetAttribute(kDirAttrTypeLetter, &word);
    }
    // Destroy acts on the list's current record, which is why On must position the list first.
    std::int16_t Delete(const char* name) {
        if (!On(name)) return -99;
        return List().Destroy();
    }
    // Whether the per-entry user file for a record number exists in the office folder at path_.
    bool UserFile(std::int32_t number) { return files::FileExists(CDirectory::UserFileName(path_, number)); }
    // The checker finds nothing wrong with the folder.
    void ExpectConsistent(const std::string& when) {
        // Every file the checker reports must be Consistent. The step name, the file name and the
        // formatted report go into the failure message.
        for (const FileCheck& c : CheckPostOfficeFolder(path_)) {
            EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << when << ": " << c.name << "\n"
                                                                  << FormatCheckReport(c.report);
        }
    }
    // The automatic update's option and profile record 1 (reporting switch,
    // post-office and plain-remote modes), then a fresh administrator.
    void Reporting(bool automatic, bool reporting, std::uint16_t officeMode = 0x11, std::uint16_t remoteMode = 0x11) {
        // The list belongs to the session that is about to log out, so it is dropped first.
        list_.reset();
        // An ASSERT inside a void helper returns only from Reporting, not from the test, so the
        // test goes on after a failure here.
        ASSERT_EQ(SetUpdateOptions(*admin_, automatic ? 1 : 0, reporting ? 1 : 0), 0);
        ASSERT_EQ(SetUpdateModes(*admin_, officeMode, remoteMode), 0);
        // The settings are written through the old session, and the session is then replaced.
        admin_->Logout();
        admin_ = LoginAdmin();
    }
    // The session's current change log is formatted as text. The tests compare this text byte for
    // byte, including the \r\n line ends.
    std::string UpdateText() { return CDirectoryLogoutWork::UpdateText(*admin_); }
    // list chooses the shared-list kind over the plain shared container. The return value is the
    // new container's position, which the callers here ignore.
    std::int32_t MakeShared(bool list, const char* name) {
        std::unique_ptr<CContainerList> c;
        if (list)
            c = std::make_unique<CSharedListContainerList>(admin_.get());
        else
            c = std::make_unique<CSharedContainerList>(admin_.get());
        EXPECT_EQ(c->Create(name), 0);
        return c->Current();
    }
    // The members of a shared container or shared list, as "NUMBER NAME".
    std::vector<std::string> Members(bool list, const char* container) {
        std::unique_ptr<CContainerList> c;
        if (list)
            c = std::make_unique<CSharedListContainerList>(admin_.get());
        else
            c = std::make_unique<CSharedContainerList>(admin_.get());
        std::vector<std::string> out;
        // FindName gives 0 when no container has the name. The sentinel entry then makes any
        // comparison fail visibly.
        const std::int32_t at = c->FindName(kMatchExactName, container);
        if (!at) return {"(no container)"};
        c->SetPosition(at);
        CMemberList members(c.get());
        // Members are walked from First with Next until 0, in the member list's own order. The
        // rename tests depend on this order, because a renamed member is re-filed under its new
        // name.
        for (std::int32_t m = members.First(); m != 0; m = members.Next()) {
            std::int32_t n = 0;
            // The number is read from the member itself, so a test can see that a renamed member
            // kept its record number.
            members.GetAttribute(kDirAttrNumber, &n);
            out.push_back(std::to_string(n) + " " + members.MemberName());
        }
        return out;
    }
    // Adds the entry, found in the administrator's directory list, to the named shared container
    // or shared list.
    std::int16_t AddMember(bool list, const char* container, const char* entry) {
        std::unique_ptr<CContainerList> c;
        if (list)
            c = std::make_unique<CSharedListContainerList>(admin_.get());
        else
            c = std::make_unique<CSharedContainerList>(admin_.get());
        c->SetPosition(c->FindName(kMatchExactName, container));
        CMemberList members(c.get());
        // Add takes the directory list's current record as its source, so the entry must be
        // positioned before the call.
        if (!On(entry)) return -99;
        return members.Add(&List(), 0, nullptr);
    }

    // Set only by DeferredTest's constructor. It chooses the CPostOfficeSession path both in
    // Create and in LoginAdmin.
    bool service_ = false;
    // Passed only to CPostOfficeSession, so it has an effect only when service_ is set.
    std::uint16_t deferred_ = 0;
    std::unique_ptr<CSession> admin_;
    std::unique_ptr<CDirectoryList> list_;
};

// The same fixture, but it logs in through a service session in deferred mode.
class DeferredTest : public MaintenanceTest {
protected:
    DeferredTest() {
        service_ = true;
        deferred_ = 1;
    }
    // The worst verdict over all checked files, so a single file with leftovers decides the
    // result.
    CheckVerdict Verdict() { return WorstVerdict(CheckPostOfficeFolder(path_)); }
};

// The cases run in order on one office, so the three -37 cases depend on "Reed, Alma" made by the
// third case. They show that a different case, no blank after the comma, or extra blanks around
// the comma do not make a new name.
TEST_F(MaintenanceTest, CreationChecksNamesTextsAndPermission) {
    const std::string longName(127, 'x');  // stored length 128
    const std::string longComments(127, 'c');
    const std::string longPassword(64, 'p');
    struct Case {
        const char* name;
        char letter;
        const char* comments;
        const char* password;
        std::int16_t status;
    } cases[] = {
        {"", 'L', "", "", -13},
        {" , ", 'L', "", "", -13},
        {"Reed, Alma", 'L', "first", "", 0},
        {"Reed, Alma", 'L', "", "", -37},
        {"reed,alma", 'R', "", "", -37},
        {"  REED ,  alma ", 'L', "", "", -37},
        {longName.c_str(), 'L', "", "", -41},
        {"Marsh", 'L', longComments.c_str(), "", -41},
        {"Marsh", 'L', "", longPassword.c_str(), -41},
        {"Marsh", 'x', "", "", 0},  // any other letter is a local user
    };
    // The checker runs after every case, so a refused creation must leave the folder as consistent
    // as an accepted one.
    for (const Case& c : cases) {
        EXPECT_EQ(Make(c.name, c.letter, "", c.comments, c.password), c.status) << "'" << c.name << "'";
        ExpectConsistent(c.name);
    }
    // "Marsh", made with the letter 'x', gets flags 0 and a user file, just as a local entry does.
    EXPECT_EQ(Flags("Marsh"), 0);
    EXPECT_TRUE(UserFile(Number("Marsh")));
    EXPECT_EQ(Attr("Reed, Alma", kDirAttrComments), "first");
    // Only "Reed, Alma" and "Marsh" were made; every other case was refused.
    EXPECT_EQ(List().Count(), 2);

    // A user may not change the directory; neither may the owner logged in
    // as a user in an ordinary session.
    auto user = NewSession();
    ASSERT_TRUE(user->Login("Marsh", "") == 0 || user->LoginType() != kLoginNone);
    // A directory list on the user's session. The create, change and destroy attempts below all
    // return -13, the same status a blank name gave.
    CDirectoryList asUser(user.get());
    EXPECT_EQ(MeDirCreate(&asUser, "Other", 'L', "", "", ""), -13);
    ASSERT_NE(asUser.Match(kDirAttrName, "Marsh", kMatchExactName), 0);
    EXPECT_EQ(asUser.SetAttribute(kDirAttrComments, "x"), -13);
    EXPECT_EQ(asUser.Destroy(), -13);
    user->Logout();
    // Add without a source makes a remote entry.
    CRefString name("Far, Away");
    // With a null source and only a name, Add makes an entry whose flags are exactly
    // kEntryNonLocal.
    EXPECT_EQ(List().Add(nullptr, 0, &name), 0);
    EXPECT_EQ(Flags("Far, Away"), kEntryNonLocal);
    ExpectConsistent("after Add");
}

TEST_F(MaintenanceTest, AddressesLinkThroughPostOfficesAndComeApartAgain) {
    // Made after the post office: linked at once, no user file.
    ASSERT_EQ(Make("Eastside", 'P'), 0);
    // The first word of the address names the post office made just before, so the address text
    // keeps only "Alma" and the shown address becomes "Eastside".
    ASSERT_EQ(Make("Reed, Alma", 'R', "Eastside Alma"), 0);
    EXPECT_EQ(Flags("Reed, Alma"), 0x800D);
    EXPECT_EQ(Attr("Reed, Alma", kDirAttrAddressText), "Alma");
    EXPECT_EQ(Attr("Reed, Alma", kDirAttrShownAddress), "Eastside");
    // Linking an entry to it marks the post office itself as a target.
    EXPECT_EQ(Flags("Eastside") & kEntryIsTarget, kEntryIsTarget);
    EXPECT_FALSE(UserFile(Number("Reed, Alma")));
    ExpectConsistent("linked");

    // Made before: a plain address, then linked when the post office comes,
    // and plain again (with a user file) when it goes.
    ASSERT_EQ(Make("Ives, Nora", 'R', "Northside Nora"), 0);
    // No "Northside" exists yet, so the whole text stays as a plain address and the entry keeps a
    // user file.
    EXPECT_EQ(Flags("Ives, Nora"), 0x0005);
    EXPECT_TRUE(UserFile(Number("Ives, Nora")));
    // In ordinary mode, making the post office links the existing entry at once. DeferredTest
    // shows the same link waiting until logout.
    ASSERT_EQ(Make("Northside", 'P'), 0);
    EXPECT_EQ(Flags("Ives, Nora"), 0x800D);
    EXPECT_EQ(Attr("Ives, Nora", kDirAttrAddressText), "Nora");
    ExpectConsistent("attached");
    // Deleting the post office puts the full text "Northside Nora" back and leaves the entry's
    // user file in place.
    ASSERT_EQ(Delete("Northside"), 0);
    EXPECT_EQ(Flags("Ives, Nora"), 0x0005);
    EXPECT_EQ(Attr("Ives, Nora", kDirAttrAddressText), "Northside Nora");
    EXPECT_TRUE(UserFile(Number("Ives, Nora")));
    EXPECT_EQ(List().Match(kDirAttrName, "Northside", kMatchExactName), 0);
    ExpectConsistent("detached");

    // An alias; a target that leads back to the entry is no target.
    ASSERT_EQ(Make("Chief", 'A', "Reed, Alma"), 0);
    EXPECT_EQ(Flags("Chief"), 0x8045);
    // The full address follows the alias to its target and then to the target's post office.
    EXPECT_EQ(Attr("Chief", kDirAttrFullAddress), "Chief (Reed, Alma) at Eastside");
    ASSERT_EQ(Make("Deputy", 'A', "Chief"), 0);
    // "Deputy" is an alias of "Chief", so pointing "Chief" at "Deputy" would close a loop. The
    // alias and through-post-office bits are then clear, and the text stays as a plain address.
    EXPECT_EQ(Set("Chief", kDirAttrShownAddress, "Deputy"), 0);
    EXPECT_EQ(Flags("Chief") & (kEntryAlias | kEntryThroughPostOffice), 0);
    EXPECT_EQ(Attr("Chief", kDirAttrAddressText), "Deputy");
    // A post office with ':' before its first blank.
    ASSERT_EQ(Make("Gate", 'P', "mx:host relay"), 0);
    // In "mx:host relay" the ':' comes before the first blank.
    EXPECT_EQ(Flags("Gate") & kEntryColonAddress, kEntryColonAddress);
    // Texts over the limits, a local entry's address in an ordinary session.
    EXPECT_EQ(Set("Deputy", kDirAttrShownAddress, std::string(127, 'a').c_str()), -41);
    // 127 characters are already refused for this attribute, and 260 are refused too.
    EXPECT_EQ(Set("Deputy", kDirAttrShownAddress, std::string(260, 'a').c_str()), -41);
    ASSERT_EQ(Make("Local", 'L'), 0);
    // Setting the shown address of a local entry gives -1, not the length status -41.
    EXPECT_EQ(Set("Local", kDirAttrShownAddress, "Somewhere"), -1);
    // The text after a target alone.
    EXPECT_EQ(Set("Reed, Alma", kDirAttrAddressText, "alma.reed"), 0);
    // Changing only the address text keeps the link to the target "Eastside".
    EXPECT_EQ(Attr("Reed, Alma", kDirAttrShownAddress), "Eastside");
    EXPECT_EQ(Attr("Reed, Alma", kDirAttrAddressText), "alma.reed");
    // The comments are set and then cleared. An empty read gives "", not the "(null)" that would
    // mean the read failed.
    EXPECT_EQ(Set("Reed, Alma", kDirAttrComments, "met in May"), 0);
    EXPECT_EQ(Attr("Reed, Alma", kDirAttrComments), "met in May");
    EXPECT_EQ(Set("Reed, Alma", kDirAttrComments, ""), 0);
    EXPECT_EQ(Attr("Reed, Alma", kDirAttrComments), "");
    ExpectConsistent("end");
}

TEST_F(MaintenanceTest, RenamesKeepRecordNumberAndOrder) {
    // Four local entries, so the rename can move one from the middle of the order to its front.
    for (const char* n : {"Abel", "Marsh", "Reed, Alma", "Zed"}) ASSERT_EQ(Make(n, 'L'), 0);
    const std::int32_t number = Number("Reed, Alma");
    ASSERT_TRUE(On("Reed, Alma"));
    // The record position before the rename. A rename must keep both this position and the entry's
    // number.
    const std::int32_t record = List().Current();
    EXPECT_EQ(Set("Reed, Alma", kDirAttrName, "Aaron"), 0);
    EXPECT_EQ(List().Current(), record);
    EXPECT_EQ(Number("Aaron"), number);
    EXPECT_FALSE(On("Reed, Alma"));
    std::vector<std::string> order;
    // Walking First to Next shows the display order: "Aaron" now sorts before "Abel".
    for (std::int32_t at = List().First(); at != 0; at = List().Next()) order.push_back(List().DisplayName());
    EXPECT_EQ(order, (std::vector<std::string>{"Aaron", "Abel", "Marsh", "Zed"}));
    // A rename that changes only the case is accepted as the entry's own name. A rename to "Marsh"
    // collides with another entry and gets -37.
    EXPECT_EQ(Set("Aaron", kDirAttrName, "aaron"), 0);  // another spelling of itself
    EXPECT_EQ(Attr("aaron", kDirAttrName), "aaron");
    EXPECT_EQ(Set("aaron", kDirAttrName, "Marsh"), -37);
    // A blank name is refused here with -1, while creating with a blank name gave -13.
    EXPECT_EQ(Set("aaron", kDirAttrName, "  "), -1);
    EXPECT_EQ(Set("aaron", kDirAttrName, std::string(130, 'q').c_str()), -41);
    EXPECT_EQ(Set("aaron", kDirAttrName, std::string(300, 'q').c_str()), -41);
    // The last entry renamed to the front, and back to the end.
    EXPECT_EQ(Set("Zed", kDirAttrName, "Aardvark"), 0);
    // "Zz Top" sorts after every other entry, so the renamed record must be the list's last.
    EXPECT_EQ(Set("Aardvark", kDirAttrName, "Zz Top"), 0);
    EXPECT_EQ(List().Last(), List().Match(kDirAttrName, "Zz Top", kMatchExactName));
    ExpectConsistent("renames");
}

TEST_F(MaintenanceTest, TheOwnerIsRenamedButNeitherRetypedNorDeleted) {
    ASSERT_EQ(Make("Boss", 'L'), 0);
    // The first entry ever made is the owner (number 1).
    ASSERT_EQ(Number("Boss"), 1);
    // The owner, number 1, may be renamed.
    EXPECT_EQ(Set("Boss", kDirAttrName, "Chief, Big"), 0);
    // Retyping the owner is refused with -1.
    EXPECT_EQ(Retype("Chief, Big", 'R'), -1);
    // Deleting the owner reports 0, yet the entry remains with flags 0.
    EXPECT_EQ(Delete("Chief, Big"), 0);
    EXPECT_TRUE(On("Chief, Big"));
    EXPECT_EQ(Flags("Chief, Big"), 0);
    ExpectConsistent("owner");
}

TEST_F(MaintenanceTest, TypesChangeAndPostOfficesAreMadeAnew) {
    ASSERT_EQ(Make("Owner", 'L'), 0);
    ASSERT_EQ(Make("Gone", 'L'), 0);
    ASSERT_EQ(Make("Reed, Alma", 'L', "", "keep"), 0);
    // The number is taken before the deletion. In ordinary mode the deletion frees it at once,
    // while DeferredTest shows it held until logout.
    const std::int32_t gone = Number("Gone");
    ASSERT_EQ(Delete("Gone"), 0);
    ASSERT_TRUE(On("Reed, Alma"));
    const std::int32_t record = List().Current();
    // 'L' to 'P': a new record with the lowest free number (the one "Gone" left).
    EXPECT_EQ(Retype("Reed, Alma", 'p'), 0);
    // A change from 'L' to 'P' moves the entry to a different record, unlike a rename.
    EXPECT_NE(List().Current(), record);
    // A lowercase 'p' counts as 'P'. The entry takes the freed number of "Gone", and its comments
    // "keep" are carried over.
    EXPECT_EQ(Number("Reed, Alma"), gone);
    EXPECT_EQ(Flags("Reed, Alma"), kEntryNonLocal | kEntryPostOffice);
    EXPECT_EQ(Attr("Reed, Alma", kDirAttrComments), "keep");
    // A user file exists under the reused number after the change to a post office.
    EXPECT_TRUE(UserFile(gone));
    ExpectConsistent("to P");
    // 'P' to 'R' and on to 'L'; the same letter changes nothing.
    EXPECT_EQ(Retype("Reed, Alma", 'R'), 0);
    EXPECT_EQ(Flags("Reed, Alma"), kEntryNonLocal);
    // 'r' is the letter the entry already has, so nothing changes and the status is 0.
    EXPECT_EQ(Retype("Reed, Alma", 'r'), 0);
    EXPECT_EQ(Retype("Reed, Alma", 'L'), 0);
    EXPECT_EQ(Flags("Reed, Alma"), 0);
    ExpectConsistent("to L");
    // A remote entry without a user file gets one on becoming local.
    ASSERT_EQ(Make("Eastside", 'P'), 0);
    // Linked through "Eastside" at once, as in the address test.
    ASSERT_EQ(Make("Far", 'R', "Eastside far"), 0);
    ASSERT_EQ(Flags("Far"), 0x800D);
    // Becoming local clears the shown address, and the entry gains a user file it lacked as a
    // linked remote entry.
    EXPECT_EQ(Retype("Far", 'L'), 0);
    EXPECT_EQ(Flags("Far"), 0);
    EXPECT_EQ(Attr("Far", kDirAttrShownAddress), "");
    EXPECT_TRUE(UserFile(Number("Far")));
    ExpectConsistent("remote to L");
}

TEST_F(MaintenanceTest, PasswordsAreSetAndRefused) {
    ASSERT_EQ(Make("Owner", 'L'), 0);
    // The login below uses "Alma Reed", while the entry is named "Reed, Alma"; the tests expect
    // that form to log in.
    ASSERT_EQ(Make("Reed, Alma", 'L', "", "", "opensesame"), 0);
    // An empty password is refused with -1, and 64 characters are refused with -41, as they were
    // at creation.
    EXPECT_EQ(Set("Reed, Alma", kDirAttrPassword, ""), -1);
    EXPECT_EQ(Set("Reed, Alma", kDirAttrPassword, std::string(64, 'x').c_str()), -41);
    {
        auto s = NewSession();
        // The wrong password gives -6. The right one then logs in on the same session.
        EXPECT_EQ(s->Login("Alma Reed", "wrong"), -6);
        EXPECT_EQ(s->Login("Alma Reed", "opensesame"), 0);
        s->Logout();
    }
    // With the policy's change-at-next-login flag the next login must change it.
    CNamedDbFile& db = *admin_->DirectoryDb();
    // The raw write to the policy record sits between BeginUpdate and EndUpdate.
    db.BeginUpdate();
    std::uint32_t address = 0;
    // FindSetting returns 0 when there is no policy record. In that case SettingForWrite makes one
    // of kPolicyRecordSize.
    std::uint32_t at = FindSetting(&db, kPolicyKind, &address);
    if (at == 0) at = SettingForWrite(&db, kPolicyKind, kPolicyRecordSize, 0);
    // The whole flags word is overwritten, so only the change-at-next-login flag is left set.
    db.WriteWord(at + kPolicyFlags, kPolicyChangeAtNextLogin);
    db.EndUpdate();
    EXPECT_EQ(Set("Reed, Alma", kDirAttrPassword, "another"), 0);
    auto s = NewSession();
    // The new password is correct, yet the login returns -8 instead of 0 because of that flag.
    EXPECT_EQ(s->Login("Alma Reed", "another"), -8);
    s->Logout();
    ExpectConsistent("passwords");
}

TEST_F(MaintenanceTest, MembersFollowRenamesAndDeletions) {
    ASSERT_EQ(Make("Owner", 'L'), 0);
    ASSERT_EQ(Make("Reed, Alma", 'L', "", "", "pw1"), 0);
    ASSERT_EQ(Make("Ives, Nora", 'L', "", "", "pw2"), 0);
    // One shared container and one shared list, each given both entries as members.
    MakeShared(false, "News");
    MakeShared(true, "Team");
    for (const char* who : {"Reed, Alma", "Ives, Nora"}) {
        ASSERT_EQ(AddMember(false, "News", who), 0);
        ASSERT_EQ(AddMember(true, "Team", who), 0);
    }
    // Nora's own list holds Alma.
    {
        // Nora logs in herself and makes a personal list "Friends" through her own directory list,
        // with Alma as its member.
        auto nora = NewSession();
        ASSERT_EQ(nora->Login("Nora Ives", "pw2"), 0);
        CListContainerList lists(nora.get());
        ASSERT_EQ(lists.Create("Friends"), 0);
        CMemberList members(&lists);
        CDirectoryList directory(nora.get());
        ASSERT_NE(directory.Match(kDirAttrName, "Reed, Alma", kMatchExactName), 0);
        ASSERT_EQ(members.Add(&directory, 0, nullptr), 0);
        nora->Logout();
    }
    // The numbers are taken as strings before the rename, so the comparisons below also show that
    // the numbers did not change.
    const std::string alma = std::to_string(Number("Reed, Alma")), nora = std::to_string(Number("Ives, Nora"));
    ASSERT_EQ(Set("Reed, Alma", kDirAttrName, "Abel, Alma"), 0);
    // Re-filed under the new name, first in order now.
    const std::vector<std::string> renamed{alma + " Abel, Alma", nora + " Ives, Nora"};
    EXPECT_EQ(Members(false, "News"), renamed);
    EXPECT_EQ(Members(true, "Team"), renamed);
    // Logs in afresh each time. The inner scope destroys the lists before the session logs out.
    auto personal = [&] {
        auto s = NewSession();
        EXPECT_EQ(s->Login("Nora Ives", "pw2"), 0);
        std::vector<std::string> out;
        {
            CListContainerList lists(s.get());
            lists.SetPosition(lists.FindName(kMatchExactName, "Friends"));
            CMemberList members(&lists);
            for (std::int32_t m = members.First(); m != 0; m = members.Next()) out.push_back(members.MemberName());
        }
        s->Logout();
        return out;
    };
    EXPECT_EQ(personal(), std::vector<std::string>{"Abel, Alma"});
    // In ordinary mode, deleting the entry removes it at once from both shared containers and from
    // Nora's personal list.
    ASSERT_EQ(Delete("Abel, Alma"), 0);
    const std::vector<std::string> left{nora + " Ives, Nora"};
    EXPECT_EQ(Members(false, "News"), left);
    EXPECT_EQ(Members(true, "Team"), left);
    EXPECT_TRUE(personal().empty());
    ExpectConsistent("members");
}

TEST_F(DeferredTest, NumbersStayTakenAndMembersWaitForTheLogout) {
    // Deferred mode is on because the fixture logged in through a CPostOfficeSession with
    // deferred_ = 1.
    ASSERT_EQ(admin_->DeferredMode(), 1);
    for (const char* n : {"Owner", "Reed, Alma", "Ives, Nora"}) ASSERT_EQ(Make(n, 'L'), 0);
    MakeShared(false, "News");
    ASSERT_EQ(AddMember(false, "News", "Reed, Alma"), 0);
    ASSERT_EQ(AddMember(false, "News", "Ives, Nora"), 0);
    const std::int32_t alma = Number("Reed, Alma"), nora = Number("Ives, Nora");
    ASSERT_EQ(Delete("Reed, Alma"), 0);
    ASSERT_EQ(Make("Marsh", 'L'), 0);
    // The deleted entry's number is still taken, so "Marsh" gets a different one.
    EXPECT_NE(Number("Marsh"), alma);  // not reused before the logout
    ASSERT_EQ(Set("Ives, Nora", kDirAttrName, "Abel, Nora"), 0);
    // Nothing done to the members yet.
    EXPECT_EQ(Members(false, "News"),
              (std::vector<std::string>{std::to_string(nora) + " Ives, Nora", std::to_string(alma) + " Reed, Alma"}));
    // The deletion and the rename wait in the session's logout queue. The whole pending-work mask
    // is compared.
    EXPECT_EQ(admin_->LogoutQueue().PendingWork(), 0x03u);
    EXPECT_EQ(Verdict(), CheckVerdict::Leftovers);  // the number awaits its release
    // The list goes first, and the logout then carries out the queued work.
    list_.reset();
    admin_->Logout();
    admin_ = LoginAdmin();
    // Alma is gone from "News", and Nora is re-filed under her new name with her old number.
    EXPECT_EQ(Members(false, "News"), std::vector<std::string>{std::to_string(nora) + " Abel, Nora"});
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
    ASSERT_EQ(Make("Young", 'L'), 0);
    // The number freed at logout is reused for the next local entry, as "Gone" showed in ordinary
    // mode.
    EXPECT_EQ(Number("Young"), alma);  // released now
    ExpectConsistent("after the logout");
}

TEST_F(DeferredTest, APostOfficeMadeInDeferredModeLinksItsEntriesAtTheLogout) {
    ASSERT_EQ(Make("Owner", 'L'), 0);
    // The entry is made before its post office exists.
    ASSERT_EQ(Make("Reed, Alma", 'R', "Eastside Alma"), 0);
    ASSERT_EQ(Make("Eastside", 'P'), 0);
    // In deferred mode the new post office does not link the entry yet.
    EXPECT_EQ(Flags("Reed, Alma"), 0x0005);
    // Only this one bit is tested, so other work may be pending as well.
    EXPECT_EQ(admin_->LogoutQueue().PendingWork() & 0x10u, 0x10u);
    list_.reset();
    admin_->Logout();
    admin_ = LoginAdmin();
    // After the logout and a fresh login, the entry is linked as it would have been at once in
    // ordinary mode.
    EXPECT_EQ(Flags("Reed, Alma"), 0x800D);
    EXPECT_EQ(Attr("Reed, Alma", kDirAttrAddressText), "Alma");
    ExpectConsistent("linked at the logout");
}

TEST_F(MaintenanceTest, RenamingWritesTheUpdateTextByteForByte) {
    ASSERT_EQ(Make("Owner", 'L'), 0);
    ASSERT_EQ(Make("Reed, Alma", 'L'), 0);
    ASSERT_EQ(Make("Far", 'R'), 0);
    // Nothing is logged while the switch is off.
    EXPECT_EQ(Set("Far", kDirAttrComments, "x"), 0);
    // Reporting is still off, so the change to the comments adds nothing to the log.
    EXPECT_EQ(admin_->LogoutQueue().ChangeCount(), 0u);
    Reporting(true, true);
    // The update text has Name, Chng, Locn, Addr and Cmts lines. For a local entry Addr shows this
    // office, "Westside".
    EXPECT_EQ(Set("Reed, Alma", kDirAttrName, "Reid, Alma"), 0);
    EXPECT_EQ(UpdateText(), "Name: Reed, Alma\r\nChng: Reid, Alma\r\nLocn: L\r\nAddr: Westside\r\nCmts: \r\n");
    // The first record of an entry wins; a deleted remote entry shows "DR".
    EXPECT_EQ(Set("Reid, Alma", kDirAttrName, "Reid, Alva"), 0);
    // The comments "x", set while reporting was off, still appear in the deleted entry's record.
    EXPECT_EQ(Delete("Far"), 0);
    // The second rename adds no new record. Name keeps the first old name and Chng shows the
    // latest one.
    EXPECT_EQ(UpdateText(),
              "Name: Reed, Alma\r\nChng: Reid, Alva\r\nLocn: L\r\nAddr: Westside\r\nCmts: \r\n"
              "Name: Far\r\nLocn: DR\r\nAddr: Westside\r\nCmts: x\r\n");
    // One change per entry, not one per edit.
    EXPECT_EQ(admin_->LogoutQueue().ChangeCount(), 2u);
    // The logout writes it to a private file and deletes it.
    admin_->Logout();
    // LastFile is the path the logout wrote. It must contain "TSVUPDAT", lie outside path_, and be
    // gone afterwards, and nothing named "TSVUPDAT" may be left in the current folder.
    const std::string written = DirectoryLogoutWork().LastFile();
    EXPECT_NE(written.find("TSVUPDAT"), std::string::npos);
    EXPECT_EQ(written.find(path_), std::string::npos);
    EXPECT_FALSE(files::Exists(written));
    EXPECT_FALSE(files::Exists("TSVUPDAT"));
    admin_ = LoginAdmin();
    // CreateNew, so the file is new and empty.
    files::File out =
        files::File::Open(path_ + "/out", files::kWrite, files::kShareNone, files::Disposition::CreateNew);
    ASSERT_TRUE(out);
    // The logout emptied the log, so WriteChangeFile returns -1 and writes no bytes.
    EXPECT_EQ(CDirectory(admin_.get()).WriteChangeFile(out), -1);  // an empty log
    EXPECT_EQ(out.Size(), 0);
    ExpectConsistent("update text");
}

// What the automatic update left behind, read by a fresh administrator.
struct SentUpdate {
    // The number of posts found in the container. It stays 0 when the container is missing.
    int posts = 0;
    // Taken from the last post only, because each post overwrites them.
    std::string subject, sender, itemName, content;
};

// Each test runs with the current directory moved to a scratch folder, so a file the update leaves
// in the working folder can be detected.
class AutomaticUpdateTest : public MaintenanceTest {
protected:
    void SetUp() override {
        MaintenanceTest::SetUp();
        if (IsSkipped()) return;
        // cwd_ is set only when SetUp was not skipped, and TearDown restores the directory only
        // when cwd_ is set.
        cwd_ = files::CurrentDirectory();
        ASSERT_TRUE(files::SetCurrentDirectory(current_.str()));
    }
    void TearDown() override {
        if (!cwd_.empty()) {
            EXPECT_TRUE(files::SetCurrentDirectory(cwd_));
        }
        MaintenanceTest::TearDown();
    }
    // Changes an administrator makes with the update on: a rename and a
    // deletion; the text the logout is to send.
    std::string MakeChanges() {
        // The entries are made before reporting is switched on, so their creation is not logged;
        // only the rename and the deletion are.
        EXPECT_EQ(Make("Owner", 'L'), 0);
        EXPECT_EQ(Make("Reed, Alma", 'L'), 0);
        // "Far" has no address and has the comments "gone", which show up in its Cmts line.
        EXPECT_EQ(Make("Far", 'R', "", "gone"), 0);
        Reporting(true, true);
        EXPECT_EQ(Set("Reed, Alma", kDirAttrName, "Reid, Alma"), 0);
        EXPECT_EQ(Delete("Far"), 0);
        // The list is dropped so the caller can log the administrator out.
        list_.reset();
        return UpdateText();
    }
    // The posts of "##Directory Updates" and the last one's subject, sender
    // and only item.
    SentUpdate Read() {
        SentUpdate out;
        CSharedContainerList shared(admin_.get());
        // No container means no posts, and the result keeps its defaults.
        const std::int32_t at = shared.FindName(kMatchExactName, "##Directory Updates");
        if (at == 0) return out;
        shared.SetPosition(at);
        CContainerMessageList posts(&shared);
        for (std::int32_t p = posts.First(); p != 0; p = posts.Next()) {
            ++out.posts;
            char text[kTextAttributeSize] = {};
            out.subject = posts.GetAttribute(kFieldIdSubject, text) ? text : "(none)";
            out.sender = posts.GetAttribute(kFieldIdSender, text) ? text : "(none)";
            CItemList items(&posts);
            // A post without exactly one item, or one whose first item cannot be positioned, keeps
            // its subject and sender but no item fields.
            if (items.Count() != 1 || items.SetPosition(1) == 0) continue;
            out.itemName = items.GetAttribute(kContentAttrText, text) ? text : "(none)";
            // The buffer is sized from part 0 of the stream and then filled by ReadPartToMemory.
            CAttrValueStream stream(&items);
            std::string content(stream.PartSize(0), '\0');
            EXPECT_EQ(ReadPartToMemory(&items, 0, content.data()), 0);
            out.content = content;
        }
        return out;
    }
    // The names in a folder, "." and ".." left out.
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> out;
        // Every entry the search finds, except the two folder links.
        for (const files::FindData& f : files::FindAll(folder + "/*", 0xFF))
            if (f.name != "." && f.name != "..") out.push_back(f.name);
        return out;
    }

    // The folder that becomes the current directory during each test.
    testing::ScratchDir current_{"cwd"};
    // The working directory before the test, restored in TearDown.
    std::string cwd_;
};

TEST_F(AutomaticUpdateTest, LogoutSendsTheUpdateTextAsOneMessage) {
    // The container exists before the changes are made, so the logout has somewhere to post.
    MakeShared(false, "##Directory Updates");
    const std::string text = MakeChanges();
    ASSERT_EQ(text,
              "Name: Reed, Alma\r\nChng: Reid, Alma\r\nLocn: L\r\nAddr: Westside\r\nCmts: \r\n"
              "Name: Far\r\nLocn: DR\r\nAddr: Westside\r\nCmts: gone\r\n");
    const std::string item = CDirectoryLogoutWork::ItemName();  // the pinned clock's date and time
    admin_->Logout();
    // The update leaves no file behind, either in the private temporary folder or in the working
    // folder.
    EXPECT_TRUE(Names(root::PrivateTemp()).empty());
    EXPECT_TRUE(Names(current_.str()).empty());
    admin_ = LoginAdmin();
    // Read by a fresh administrator after the logout has posted the update.
    const SentUpdate sent = Read();
    EXPECT_EQ(sent.posts, 1);
    EXPECT_EQ(sent.subject, "Automatic directory update");
    EXPECT_EQ(sent.sender, "Administrator");
    EXPECT_EQ(item.rfind("TSVUPDAT ", 0), 0u) << item;
    EXPECT_EQ(sent.itemName, item);
    // The item's content is exactly the update text, byte for byte.
    EXPECT_EQ(sent.content, text);
    // The log went with the logout: the next one sends nothing.
    admin_->Logout();
    admin_ = LoginAdmin();
    // Still one post, because the second logout had an empty log.
    EXPECT_EQ(Read().posts, 1);
    ExpectConsistent("update sent");
}

TEST_F(AutomaticUpdateTest, AnUpdateThatCannotGoSendsNothingAndLeavesNoFile) {
    // TMPDIR is saved so each case can restore it. An unset variable is saved as "".
    const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    const struct {
        const char* what;
        bool container;
        bool deepTemp;  // the private folder's names longer than the engine takes
    } cases[] = {
        {"no \"##Directory Updates\"", false, false},
        {"a private folder too deep for the engine's names", true, true},
    };
    // The fixture's own administrator is logged out and dropped, because each case builds a new
    // office.
    list_.reset();
    admin_->Logout();
    admin_.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a post office of its own.
        testsupport::ShortDir office;
        // From here on path_ names the new office, so Create, LoginAdmin and the checker all work
        // on it.
        path_ = office.str();
        Create(0, false, "Westside");
        Policy(-1);
        creator_.reset();
        admin_ = LoginAdmin();
        if (c.container) MakeShared(false, "##Directory Updates");
        // A scratch folder with a 60-character name. In the second case it becomes TMPDIR.
        testing::ScratchDir deep{std::string(60, 'd')};
        if (c.deepTemp) setenv("TMPDIR", deep.str().c_str(), 1);
        (void)MakeChanges();
        // Called directly, the automatic update fails with -1 in both cases.
        EXPECT_EQ(DirectoryLogoutWork().AutomaticUpdate(*admin_), -1);
        EXPECT_FALSE(files::Exists(DirectoryLogoutWork().LastFile()));
        EXPECT_TRUE(Names(root::PrivateTemp()).empty());
        EXPECT_TRUE(Names(current_.str()).empty());
        admin_->Logout();
        // TMPDIR is restored after the logout and before the next login.
        setenv("TMPDIR", saved.c_str(), 1);
        admin_ = LoginAdmin();
        // Nothing was posted, even in the case where the container exists.
        EXPECT_EQ(Read().posts, 0);
        ExpectConsistent(c.what);
        // The session is dropped so the next case, and TearDown, start without one.
        admin_->Logout();
        admin_.reset();
    }
}

TEST_F(MaintenanceTest, FullCountsAreRaisedBeforeAnythingChanges) {
    ASSERT_EQ(Make("Owner", 'L'), 0);
    ASSERT_EQ(Make("Far", 'R'), 0);
    CDbFile& db = *admin_->DirectoryDatabase();
    // The header's link to the post-office record, which holds the upper part of the non-local
    // count.
    const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
    ASSERT_NE(po, 0u);
    // The real counts, kept so they can be restored between cases.
    const std::uint32_t nonLocal = CDirectory(admin_.get()).NonLocalCount();
    const std::uint16_t offices = CDirectory(admin_.get()).PostOfficeCount();
    // The non-local count is split: the low part goes to the header and the rest to the
    // post-office record. Both writes sit in one update.
    auto setCounts = [&](std::uint32_t remote, std::uint16_t office) {
        db.BeginUpdate();
        db.WriteWord(kHdrNonLocalCount, CountLowPart(remote));
        db.WriteLink(po + kPoNonLocalCountRest, CountRest(remote));
        db.WriteWord(kHdrPostOfficeCount, office);
        db.EndUpdate();
    };
    const std::uint16_t farFlags = Flags("Far");
    const struct {
        const char* what;
        bool remoteFull, officesFull;
        std::function<std::int16_t()> run;
        std::int16_t raised;
    } cases[] = {
        {"a remote entry with the non-local count full", true, false, [&] { return Make("Near", 'R'); }, -43},
        {"an alias with the non-local count full", true, false, [&] { return Make("Near", 'A'); }, -43},
        {"a post office with the non-local count full", true, false, [&] { return Make("Near", 'P'); }, -43},
        {"a post office with the post-office count full", false, true, [&] { return Make("Near", 'P'); }, -44},
        {"a remote entry retyped to a post office, count full", false, true, [&] { return Retype("Far", 'P'); }, -44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its counts afresh, and whichever count the case does not fill is set back
        // to its real value.
        setCounts(c.remoteFull ? kEntryCountLimit : nonLocal, c.officesFull ? std::uint16_t{0xFFFF} : offices);
        const auto before = db.ReadWord(kHdrEntryCount);
        // RaisedBy returns the raised code; the status of the call itself is thrown away.
        EXPECT_EQ(RaisedBy([&] { (void)c.run(); }), c.raised);
        // Nothing was made or deleted: the retyped entry is as it was.
        EXPECT_EQ(db.ReadWord(kHdrEntryCount), before);
        EXPECT_FALSE(On("Near"));
        EXPECT_EQ(Flags("Far"), farFlags);
    }
    // A full non-local count leaves local entries alone, a full post-office
    // count other remote entries.
    setCounts(kEntryCountLimit, offices);
    // A local entry is made even with the non-local count full.
    EXPECT_EQ(Make("Local", 'L'), 0);
    setCounts(nonLocal, 0xFFFF);
    // A remote entry is made even with the post-office count full.
    EXPECT_EQ(Make("Near", 'R'), 0);
    // The non-local count is set to its old value plus one for "Near", so the checker sees counts
    // that match the entries.
    setCounts(nonLocal + 1, offices);
    ExpectConsistent("after the full counts");
}

TEST_F(MaintenanceTest, AFullChangeLogSilentlyRecordsNothingMore) {
    ASSERT_EQ(Make("Owner", 'L'), 0);
    ASSERT_EQ(Make("Far", 'R'), 0);
    ASSERT_EQ(Make("Wide", 'R'), 0);
    // Reporting is switched on so that changes are logged.
    Reporting(true, true);
    // Filler items of an address no entry has (entries lie at even
    // offsets): 16,380 of the 16,384 bytes used.
    std::vector<std::uint8_t>& log = admin_->LogoutQueue().ChangeLog();
    // 16380 / 4 = 4095 filler items of 4 bytes each, 16380 bytes in all.
    for (int i = 0; i < 16380 / 4; ++i) log.insert(log.end(), {1, 0, 0, 0});
    const std::uint32_t count = admin_->LogoutQueue().ChangeCount();
    // A rename needs 10 bytes: the change is made, not recorded.
    EXPECT_EQ(Set("Far", kDirAttrName, "Near"), 0);
    // The rename took place although it was not logged.
    EXPECT_TRUE(On("Near"));
    EXPECT_EQ(log.size(), 16380u);
    EXPECT_EQ(admin_->LogoutQueue().ChangeCount(), count);
    // A plain item (4 bytes) fills the log exactly.
    EXPECT_EQ(Set("Near", kDirAttrComments, "x"), 0);
    // 16380 + 4 = 16384, so the comment item fits exactly.
    ASSERT_EQ(log.size(), 16384u);
    EXPECT_EQ(admin_->LogoutQueue().ChangeCount(), count + 1);
    std::uint32_t last = 0;
    // The first 4 bytes of the last item are the record position of "Near".
    std::memcpy(&last, log.data() + 16380, 4);
    EXPECT_EQ(static_cast<std::int32_t>(last), List().Match(kDirAttrName, "Near", kMatchExactName));
    // Full: nothing more, and no failure.
    EXPECT_EQ(Set("Wide", kDirAttrComments, "y"), 0);
    // A deletion on a full log also succeeds.
    EXPECT_EQ(Delete("Wide"), 0);
    EXPECT_EQ(log.size(), 16384u);
    EXPECT_EQ(admin_->LogoutQueue().ChangeCount(), count + 1);
    // The filler names no entry: the logout's text is not made of it.
    log.clear();
    // ChangeCount returns a reference. It is zeroed together with the log, so the log and the
    // count agree at logout.
    admin_->LogoutQueue().ChangeCount() = 0;
    ExpectConsistent("full log");
}

TEST_F(MaintenanceTest, UpdateModesDecideMembershipOfDirectoryUpdates) {
    ASSERT_EQ(Make("Owner", 'L'), 0);
    MakeShared(false, "##Directory Updates");
    // Plain-remote mode 0x01: such entries are logged but not made members.
    Reporting(true, true, 0x11, 0x01);
    ASSERT_EQ(Make("One", 'R'), 0);
    EXPECT_EQ(Members(false, "##Directory Updates"), std::vector<std::string>{});
    EXPECT_EQ(UpdateText(), "Name: One\r\nLocn: R\r\nAddr: Westside\r\nCmts: \r\n");
    // Mode 0x03 both logs the entry and makes it a member.
    Reporting(true, true, 0x11, 0x03);
    ASSERT_EQ(Make("Three", 'R'), 0);
    EXPECT_EQ(Members(false, "##Directory Updates"),
              std::vector<std::string>{std::to_string(Number("Three")) + " Three"});
    // A mode without bit 1 is not reported.
    Reporting(true, true, 0x11, 0x02);
    ASSERT_EQ(Make("Two", 'R'), 0);
    // With mode 0x02 nothing is logged, and the update text stays empty.
    EXPECT_EQ(admin_->LogoutQueue().ChangeCount(), 0u);
    EXPECT_EQ(UpdateText(), "");
    // A mode with bit 2 alone is a member all the same; retyping to local
    // leaves the container.
    const std::string two = std::to_string(Number("Two")) + " Two";
    EXPECT_EQ(Members(false, "##Directory Updates"),
              (std::vector<std::string>{std::to_string(Number("Three")) + " Three", two}));
    // Retyping "Three" to local removes it from the container, while "Two" stays.
    EXPECT_EQ(Retype("Three", 'L'), 0);
    EXPECT_EQ(Members(false, "##Directory Updates"), std::vector<std::string>{two});
    ExpectConsistent("modes");
}

TEST_F(MaintenanceTest, NothingIsLoggedBelowLoginTypeThree) {
    ASSERT_EQ(Make("Owner", 'L', "", "", "ownerpw"), 0);
    // Reporting is switched on, so any change here would be logged.
    Reporting(true, true);
    list_.reset();
    admin_->Logout();
    // The owner (type 2) may not change the directory in an ordinary session.
    admin_ = NewSession();
    ASSERT_EQ(admin_->Login("Owner", "ownerpw"), 0);
    // The owner logs in with kLoginAdmin.
    ASSERT_EQ(admin_->LoginType(), kLoginAdmin);
    // The owner is refused with -13, the status a user got, and nothing is added to the log.
    EXPECT_EQ(Make("Other", 'L'), -13);
    EXPECT_EQ(admin_->LogoutQueue().ChangeCount(), 0u);
}

}  // namespace
}  // namespace orvo::postoffice
