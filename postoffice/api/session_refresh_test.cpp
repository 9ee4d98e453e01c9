// Two clients of one post office: what a refresh shows of the other's
// changes, and that nothing stays locked once both are gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/list_refresh.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {
namespace {

class SessionRefreshTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create(100);
        Seed("Reed", "Alma");
        nora_ = Seed("Ives", "Nora");
        creator_.reset();
        here_ = NewSession();
        ASSERT_EQ(here_->Login("Alma Reed", "alma"), 0);  // stores her first password
    }
    void TearDown() override {
        here_.reset();
        PostOfficeTest::TearDown();
    }
    // Nora logs in from another process whose clock says `utc`.
    void OtherClientLogsIn(std::int64_t utc) {
        testsupport::ChildProcesses children(20);
        const pid_t pid = children.Spawn([&] {
            fake_.SetUtc(utc);
            auto s = NewSession();
            const std::int16_t status = s->Login("Nora Ives", "nora");
            s->Logout();
            return status == 0 ? 0 : 100 - status;
        });
        ASSERT_EQ(children.Wait(pid), 0);
    }
    // Nora's login stamp as this client's cache has it.
    std::uint32_t StampSeenHere() {
        std::uint8_t b[4];
        here_->DirectoryDb()->ReadBytes(nora_.entry + kEntryLoginTime, b, 4);
        return PackedTime::FromBytes(b).Value();
    }
    std::int16_t Refresh(std::uint16_t now) {
        return RefreshListDatabase(here_->DirectoryDb(), here_->DirectoryDb(), now);
    }
    void SetModificationTime(std::int64_t seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, File("clandata").c_str(), times, 0), 0);
    }

    testsupport::Seeded nora_;
    std::unique_ptr<CSession> here_;
};

constexpr std::int64_t kMorning = 1054252800 + 9 * 3600;  // 2003-05-30 09:00:00 UTC

TEST_F(SessionRefreshTest, AnUnforcedRefreshShowsTheOthersLoginOnlyWhenTheFileChanged) {
    EXPECT_EQ(Refresh(0), 1);  // this client's own login stamp changed the file
    EXPECT_EQ(StampSeenHere(), 0u);
    EXPECT_EQ(Refresh(0), 0);
    OtherClientLogsIn(kMorning);
    EXPECT_EQ(StampSeenHere(), 0u);  // still the cached block
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(StampSeenHere(), 9u * 65536);
    EXPECT_EQ(Refresh(0), 0);
    EXPECT_EQ(Refresh(1), 1);  // forced: always
    EXPECT_EQ(Refresh(1), 1);
    EXPECT_GT(testsupport::LocksOnFiles({File("clandata")}), 0);  // this client still holds it
    here_->Logout();
    here_.reset();
    EXPECT_EQ(testsupport::LocksOnFiles({File("clandata"), File("mlandata"), File("usr00001"), File("usr00002"),
                                         File("nftcheck"), File("nfterror.log")}),
              0);
}

TEST_F(SessionRefreshTest, TwoChangesWithTheSameModificationTimeAreEachSeen) {
    // Both changes leave the file with the same time (this client's clock),
    // size and inode: the second can only be told by the time lying within a
    // second of the moment it was read.
    const std::int64_t now = fake_.UtcSeconds();
    OtherClientLogsIn(kMorning);
    SetModificationTime(now);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(StampSeenHere(), 9u * 65536);
    OtherClientLogsIn(kMorning + 3600);
    SetModificationTime(now);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(StampSeenHere(), 10u * 65536);
    // Two seconds on, the kept time is old enough once it is read again.
    fake_.Advance(2000);
    EXPECT_EQ(Refresh(0), 1);
    EXPECT_EQ(Refresh(0), 0);
}

}  // namespace
}  // namespace orvo::postoffice
