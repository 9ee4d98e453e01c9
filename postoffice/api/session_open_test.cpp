// A session's construction and the opening of a post office: every way the
// opening can refuse, and what it copies from the post-office record.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "postoffice/api/post_office_test_support.h"

namespace orvo::postoffice {
namespace {

// Fixture that adds Patch for editing the created database in place.
class SessionOpenTest : public testsupport::PostOfficeTest {
protected:
    // Patches the directory of the post office through its creator.
    template <typename F>
    void Patch(F f) {
        // The edit runs as one update; the callback gets the post-office record's link read from
        // the header.
        Db().BeginUpdate();
        f(Db(), Db().ReadLink(kHdrPostOfficeRecord));
        Db().EndUpdate();
    }
};

TEST_F(SessionOpenTest, ANewSessionHoldsNothingAndKeepsItsDefaults) {
    // Given with a trailing slash, which the path kept drops.
    CSession s(path_ + "/", "Tester", 7);
    EXPECT_EQ(s.Path(), path_);
    EXPECT_EQ(s.Kind(), kKindSession);
    EXPECT_EQ(s.IsPostOfficeSession(), 0);
    EXPECT_EQ(s.LoginType(), kLoginNone);
    EXPECT_EQ(s.DirectoryDb(), nullptr);
    EXPECT_EQ(s.UserDb(), nullptr);
    EXPECT_EQ(*s.ReadOnlyOutsideUpdates(), 1);
    EXPECT_EQ(s.AutoReceipt(), 1);
    EXPECT_EQ(s.Valid(), 1);
    EXPECT_EQ(s.ApplicationId(), 7);
    const SenderRecord sender = s.Sender();
    // Default sender: tag 3, version 198 (what MeVersion answers), other fields zero.
    EXPECT_EQ(std::vector<std::uint32_t>({sender.tag, sender.a, sender.b, sender.version, sender.c}),
              std::vector<std::uint32_t>({3, 0, 0, 198, 0}));
    // Setting the sender keeps version 198 and sets the last field to 7.
    s.SetSender(5, 6, 7);
    EXPECT_EQ(s.Sender().version, 198);
    EXPECT_EQ(s.Sender().c, 7u);
    std::uint8_t buffer[4];
    // Unopened, the session gives no pointer for this attribute and refuses setting it with -1.
    EXPECT_EQ(s.GetAttribute(0x40000002, buffer), nullptr);
    EXPECT_EQ(s.SetAttribute(0x40000002, buffer), -1);
    // A post-office session reports its own kind, the post-office flag and a deferred directory.
    CPostOfficeSession p(path_, "Tester", 7, 1);
    EXPECT_EQ(p.Kind(), kKindPostOfficeSession);
    EXPECT_EQ(p.IsPostOfficeSession(), 1);
    EXPECT_EQ(p.DeferredDirectory(), 1);
}

// The transfer check runs only where reads may reach a server (a share):
// on a local disk its read-back would only give the page cache's bytes.
TEST_F(SessionOpenTest, EachMissingOrFailingFileRefusesTheOpening) {
    Create();
    creator_.reset();
    // Kept to show at the end that no case altered mlandata.
    const auto good = testing::ReadAll(File("mlandata"));
    struct Case {
        const char* what;
        const char* missing;
        bool share;  // the folder's reads may reach a server
        bool failTransfer;
        std::int16_t status;
        bool checkWritten;  // the transfer check wrote its block (files all there)
    };
    // A missing database file refuses with -15; a missing nftcheck still opens; a failing transfer
    // write refuses only on a share.
    for (const Case& c :
         {Case{"clandata", "clandata", true, false, -15, false}, Case{"mlandata", "mlandata", true, false, -15, false},
          Case{"nftcheck on a share (a missing check passes)", "nftcheck", true, false, 0, false},
          Case{"transfer check on a share", nullptr, true, false, 0, true},
          Case{"failing transfer check on a share", nullptr, true, true, -15, false},
          Case{"transfer check on a local disk: not made", nullptr, false, true, 0, false}}) {
        // A file moved aside comes back after the case, so each case starts with the full set.
        const std::string keep = c.missing ? File(std::string(c.missing) + ".kept") : std::string();
        if (c.missing) {
            ASSERT_TRUE(files::MoveFile(File(c.missing), keep));
        }
        const std::string check = File("nftcheck");
        // Compared after the case to tell whether the check rewrote nftcheck.
        const std::vector<std::uint8_t> checkBefore = c.missing ? std::vector<std::uint8_t>() : testing::ReadAll(check);
        if (c.share) files::fault::UncachedReads(dir_.str());
        // Every write of the transfer check fails.
        if (c.failTransfer) files::fault::FailFrom(files::fault::Op::Write, 1, files::kErrorWriteFault);
        auto s = NewSession();
        EXPECT_EQ(s->Open(), c.status) << c.what;
        // Faults end once Open returns, so closing and restoring files run without them.
        files::fault::Reset();
        EXPECT_EQ(s->DirectoryDb() != nullptr, c.status == 0) << c.what;
        EXPECT_EQ(s->MessageStore() != nullptr, c.status == 0) << c.what;
        // The session goes before its files are moved back or read again.
        s.reset();
        if (c.missing) {
            ASSERT_TRUE(files::MoveFile(keep, File(c.missing)));
        } else {
            EXPECT_EQ(testing::ReadAll(check) != checkBefore, c.checkWritten) << c.what;
        }
    }
    EXPECT_EQ(testing::ReadAll(File("mlandata")), good);
}

TEST_F(SessionOpenTest, APostOfficeMarkedDownRefusesEveryLogin) {
    Create();
    Seed("Reed", "Alma");
    creator_.reset();
    // An empty file suffices: its presence marks the post office down.
    testing::WriteAll(File("tspodown"), std::string());
    auto s = NewSession();
    // A user, the post office's own name and a guest are each refused with -49.
    EXPECT_EQ(s->Login("Alma Reed", "x"), -49);
    EXPECT_EQ(s->Login("Eastside", "secret"), -49);
    EXPECT_EQ(s->LoginGuest(), -49);
    std::string name;
    EXPECT_EQ(s->PostOfficeName(&name), -49);
    EXPECT_EQ(s->DirectoryDb(), nullptr);
    EXPECT_EQ(s->MessageStore(), nullptr);
    EXPECT_EQ(s->UserDb(), nullptr);
    // The same session then logs in: the marker is looked for at each attempt.
    ASSERT_TRUE(files::DeleteFile(File("tspodown")));
    EXPECT_EQ(s->Login("Eastside", "secret"), 0);
}

TEST_F(SessionOpenTest, FormatLevelsAndServiceRecordsMatchTheKindOfSession) {
    struct Case {
        std::uint16_t level;
        bool serviceRecord;
        std::int16_t ordinary, service;
    };
    // Ordinary sessions need level 6 without a service record, post-office sessions level 7 with
    // one; levels 5 and 8 give -31 to both.
    const Case cases[] = {
        {6, false, 0, -52},   {7, true, -53, 0},    {6, true, -53, -52},
        {7, false, -53, -52}, {5, false, -31, -31}, {8, true, -31, -31},
    };
    Create(0, true);  // level 7 with a service record
    // Read before any patch, so a case clearing the service link can be followed by one restoring
    // it.
    const std::uint32_t po = Db().ReadLink(kHdrPostOfficeRecord);
    const std::uint32_t service = Db().ReadLink(po + kPoServiceRecord);
    for (const Case& c : cases) {
        Patch([&](CDbFile& db, std::uint32_t) {
            db.WriteWord(kHdrFormatLevel, c.level);
            db.WriteLink(po + kPoServiceRecord, c.serviceRecord ? service : 0);
        });
        // Each patched state is opened by both kinds of session.
        for (bool postOfficeSession : {false, true}) {
            auto s = NewSession(postOfficeSession);
            const std::int16_t want = postOfficeSession ? c.service : c.ordinary;
            EXPECT_EQ(s->Open(), want) << c.level << " " << c.serviceRecord << " " << postOfficeSession;
            EXPECT_EQ(s->DirectoryDb() != nullptr, want == 0);
        }
    }
}

TEST_F(SessionOpenTest, OptionBitsComeFromThePostOfficeRecord) {
    Create();
    // 25 sets bits 1, 8 and 16; 18 sets 2 and 16; 0 none.
    for (std::uint16_t options : {25, 2 | 16, 0}) {
        Patch([&](CDbFile& db, std::uint32_t po) { db.WriteWord(po + kPoOptions, options); });
        auto s = NewSession();
        ASSERT_EQ(s->Open(), 0);
        EXPECT_EQ(s->AutoDirectoryUpdate(), (options & 2) ? 1 : 0);
        EXPECT_EQ(*s->ReadOnlyOutsideUpdates(), (options & 8) ? 1 : 0);
        EXPECT_EQ(s->TrashEnabled(), 0);  // no login yet
        // Files stay open for reading only while they are read-only outside
        // updates; else both are reopened for writing.
        const bool writing = (options & 8) == 0;
        EXPECT_EQ((s->DirectoryDb()->OpenMode() & kModeReadWrite) != 0, writing) << options;
        EXPECT_EQ((s->MessageStore()->OpenMode() & kModeReadWrite) != 0, writing) << options;
        // The trash bit only takes effect once a login is made.
        ASSERT_EQ(s->LoginGuest(), 0);
        EXPECT_EQ(s->TrashEnabled(), (options & 16) ? 1 : 0);
    }
}

// The error procedures are captureless lambdas, so they report through these globals.
int g_sessionCalls = 0, g_fatalCalls = 0;
std::int32_t g_sessionStatus = 0, g_fatalStatus = 0;

TEST_F(SessionOpenTest, AnApplicationBelowThePostOfficesMinimumEndsTheSession) {
    Create();
    Patch([](CDbFile& db, std::uint32_t po) {
        const std::uint8_t lowest = 5;
        db.WriteBytes(po + kPoLowestApplication, &lowest, 1);
    });
    g_sessionCalls = g_fatalCalls = 0;
    SetFatalErrorProc([](std::int32_t status, std::int32_t, std::int32_t) {
        ++g_fatalCalls;
        g_fatalStatus = status;
    });
    // Identifiers are compared as signed 16-bit values: 0x8000 lies below 5.
    for (std::uint16_t id : {4, 0x8000}) {
        auto s = NewSession(false, id);
        s->SetSessionErrorProc([](std::int32_t status, std::int32_t, std::int32_t) {
            ++g_sessionCalls;
            g_sessionStatus = status;
        });
        // Open raises -30 instead of returning, and the session is left invalid.
        EXPECT_EQ(RaisedBy([&] { (void)s->Open(); }), -30) << id;
        EXPECT_EQ(s->Valid(), 0);
    }
    // Each of the two refusals called both procedures once, each with -30.
    EXPECT_EQ(g_sessionCalls, 2);
    EXPECT_EQ(g_fatalCalls, 2);
    EXPECT_EQ(g_sessionStatus, -30);
    EXPECT_EQ(g_fatalStatus, -30);
    // 5 itself and the largest signed value 0x7FFF open, so the minimum is inclusive.
    for (std::uint16_t id : {5, 0x7FFF}) EXPECT_EQ(NewSession(false, id)->Open(), 0) << id;
}

TEST_F(SessionOpenTest, ADirectoryAlreadyAttachedIsRefusedAndClosingDropsEverything) {
    Create();
    creator_.reset();
    auto s = NewSession();
    ASSERT_EQ(s->Open(), 0);
    // A second Open refuses with -15 and keeps the attached directory.
    EXPECT_EQ(s->Open(), -15);
    EXPECT_NE(s->DirectoryDb(), nullptr);
    // After CloseFiles drops both, Open succeeds again.
    s->CloseFiles();
    EXPECT_EQ(s->DirectoryDb(), nullptr);
    EXPECT_EQ(s->MessageStore(), nullptr);
    EXPECT_EQ(s->Open(), 0);
}

}  // namespace
}  // namespace orvo::postoffice
