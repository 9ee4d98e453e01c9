// The fatal path of the block layer for real: the session procedure, the
// fatal procedure and the end of the process, with the report line in the
// post office's log and the NFT procedure told about the error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session_errors.h"
#include "postoffice/api/text_writer.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/storage_test_support.h"

namespace orvo::postoffice {
namespace {

CSessionErrorPath* g_session = nullptr;

// The procedures print in fixed formats to stderr, so the EXPECT_EXIT patterns check which
// procedures ran and in what order. g_session lets this plain function pointer report the
// session's Valid(), or -1 when no session is set.
void SessionProc(std::int32_t status, std::int32_t, std::int32_t) {
    std::fprintf(stderr, "session %d valid %d;", status, g_session ? g_session->Valid() : -1);
}
void FatalProc(std::int32_t status, std::int32_t, std::int32_t) { std::fprintf(stderr, "fatal %d;", status); }
void NftProc(std::uint32_t offset, std::uint16_t op, std::uint16_t severity, std::uint16_t tries, const char* name) {
    std::fprintf(stderr, "nft %x %d %d %d %s;", offset, op, severity, tries, name);
}

class DbFatalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_SKIP_IF_TOO_DEEP(dir_);
        GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's folder
        // The pause hook is given a lambda that ignores its number. SetProcessEndHook(nullptr) is
        // called before EXPECT_EXIT expects the process to end with an exit code.
        files::SetMandatoryLockEmulation(true);
        SetPauseHook([](std::uint32_t) {});
        SetProcessEndHook(nullptr);
        // The report log is emptied, so the one-line check at the end sees only this test's line.
        testing::WriteAll(dir_ / kReportLogName, std::string());
        g_session = &session_;
        session_.SetSessionErrorProc(&SessionProc);
        writer_ = std::make_unique<CTextWriter>(&session_, dir_.str(), "Mailer");
        // A database whose block 2 is damaged on the disk.
        {
            // Builds a file whose end of data is at 1536, with a word at 1030. Flipping one bit of
            // byte 1033 afterwards damages block 2, which spans bytes 1024 to 1535, so that block
            // never checks.
            CNamedDbFile db(&session_, &cache_, 0, (dir_ / "clandata").c_str(), nullptr);
            db.SetReportLog(writer_.get());
            EXPECT_TRUE(db.Create());
            db.BeginUpdate();
            db.WriteLink(kHdrEndOfData, 1536);
            db.WriteWord(kHdrFormatLevel, 6);
            db.WriteWord(1030, 1);
            db.EndUpdate();
            EXPECT_EQ(db.Close(), 1);
        }
        auto raw = testing::ReadAll(dir_ / "clandata");
        raw[1024 + 9] ^= 4;
        testing::WriteAll(dir_ / "clandata", raw);
    }
    // The process-wide procedures are cleared so that they do not run in later tests.
    void TearDown() override {
        SetPauseHook(nullptr);
        SetFatalErrorProc(nullptr);
        SetNftErrorProc(nullptr);
        g_session = nullptr;
    }
    std::unique_ptr<CNamedDbFile> Open() {
        auto db = std::make_unique<CNamedDbFile>(&session_, &cache_, 0, (dir_ / "clandata").c_str(), nullptr);
        db->SetReportLog(writer_.get());
        EXPECT_TRUE(db->Open(kModeReadWrite | kShareDenyNone));
        return db;
    }

    testsupport::ShortDir dir_;
    CSessionErrorPath session_;
    CBlockCache cache_;
    std::unique_ptr<CTextWriter> writer_;
};

// Expected order: the NFT procedure with offset 0x400 (1024, the damaged block), 20 tries and the
// file name; then the session procedure with -1, by which time the session is no longer valid;
// then the fatal procedure; then the exit with kExitEngineFatal.
TEST_F(DbFatalTest, ABlockThatNeverChecksEndsTheProcessAfterTheProcedures) {
    SetFatalErrorProc(&FatalProc);
    SetNftErrorProc(&NftProc);
    auto db = Open();
    EXPECT_EXIT(db->ReadWord(1030), ::testing::ExitedWithCode(cmdline::kExitEngineFatal),
                "^nft 400 1 1 20 clandata;session -1 valid 0;fatal -1;$");
    std::string log;
    for (auto b : testing::ReadAll(dir_ / kReportLogName)) log += static_cast<char>(b);
    // The log line must end exactly like this, CR LF included.
    const std::string tail = ", Mailer, NFT ERROR: Reading  clandata offset 400 tried 20 condition = 0001\r\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    EXPECT_EQ(log.find('\n'), log.size() - 1);  // one line
}

// Without a fatal procedure, only the session procedure runs before the exit. A nested BeginUpdate
// gives -28, a write outside an update gives -27, and EndUpdate without BeginUpdate gives -29.
TEST_F(DbFatalTest, BracketMisuseEndsTheProcessWithoutAFatalProcedure) {
    auto db = Open();
    EXPECT_EXIT(
        {
            db->BeginUpdate();
            db->BeginUpdate();
        },
        ::testing::ExitedWithCode(cmdline::kExitEngineFatal), "^session -28 valid 0;$");
    // Each EXPECT_EXIT runs in a child process. The parent's file therefore never entered the
    // BeginUpdate of the first block, and its EndUpdate here is still unmatched.
    EXPECT_EXIT(db->WriteWord(8, 1), ::testing::ExitedWithCode(cmdline::kExitEngineFatal), "^session -27 valid 0;$");
    SetFatalErrorProc(&FatalProc);
    EXPECT_EXIT(db->EndUpdate(), ::testing::ExitedWithCode(cmdline::kExitEngineFatal),
                "^session -29 valid 0;fatal -29;$");
    EXPECT_EQ(session_.Valid(), 1);  // only the children died
}

}  // namespace
}  // namespace orvo::postoffice
