/*
 * Pins the report line byte for byte and checks where each report goes: warnings reach only the
 * log, errors reach the NFT procedure or else the writer's Discard, and a missing writer raises -1
 * on the session.
 */
#include "postoffice/storage/io_report.h"

#include <string>
#include <vector>

#include "postoffice/storage/storage_test_support.h"

namespace orvo::postoffice {
namespace {

TEST(IoReportLine, ByteExactForEachCondition) {
    struct Case {
        const char* name;
        std::uint32_t osError, offset;
        std::uint16_t severity, op, tries, condition;
        const char* want;
    };
    // The cases cover severities 0 and 2 as warnings, operation 7 printed as "Reading", a name cut
    // at ':', the largest offset in hex, and 65535 tries printed in decimal.
    const Case cases[] = {
        {"D:\\po\\clandata", 0, 0x1400, 2, 1, 3, 0x0002,
         "NFT WARNING: Reading  clandata offset 1400 tried 3 condition = 0002\r\n"},
        {"/srv/po/mlandata", 0x20, 0xABCDEF, 1, 0, 20, 0x00A1,
         "NFT ERROR: Writing  mlandata offset abcdef tried 20 condition = 00A1(OS error = 20)\r\n"},
        {"usr00012", 0, 0, 1, 2, 1, 0xFFFF, "NFT ERROR: Verifying  usr00012 offset 0 tried 1 condition = FFFF\r\n"},
        {"C:clandata", 0x1234, 0xFFFFFFFF, 0, 7, 65535, 0x0010,
         "NFT WARNING: Reading  clandata offset ffffffff tried 65535 condition = 0010(OS error = 1234)\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatIoReportLine(c.name, c.osError, c.offset, c.severity, c.op, c.tries, c.condition), c.want);
}

// Records what reaches the log and the discard, in order.
struct RecordingWriter : CReportWriter {
    void WriteLine(const void*, const std::string& line) override { lines.push_back(line); }
    void Discard(const void*, const std::string& line) override { discarded.push_back(line); }
    std::vector<std::string> lines, discarded;
};

struct NftCall {
    std::uint32_t offset;
    std::uint16_t op, severity, tries;
    std::string name;
};
// Global because the NFT procedure is a plain function pointer with no context. Each test clears
// it before use.
std::vector<NftCall> g_nft;
void RecordNft(std::uint32_t offset, std::uint16_t op, std::uint16_t severity, std::uint16_t tries, const char* name) {
    g_nft.push_back({offset, op, severity, tries, name});
}

class IoReportTest : public testsupport::EngineTest {};

TEST_F(IoReportTest, WarningsGoOnlyToTheLog) {
    RecordingWriter w;
    g_nft.clear();
    SetNftErrorProc(&RecordNft);
    // Severity 2 is a warning: no NFT call and no discard, even with a procedure set.
    ReportIoError(&w, nullptr, nullptr, "D:\\po\\clandata", 0, 0x1400, 2, 1, 3, 2);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_EQ(w.lines[0], "NFT WARNING: Reading  clandata offset 1400 tried 3 condition = 0002\r\n");
    EXPECT_TRUE(g_nft.empty());
    EXPECT_TRUE(w.discarded.empty());
}

TEST_F(IoReportTest, ErrorsAlsoReachTheNftProcedureOrTheDiscard) {
    RecordingWriter w;
    g_nft.clear();
    SetNftErrorProc(&RecordNft);
    ReportIoError(&w, nullptr, nullptr, "/po/clandata", 0x20, 0x2000, 1, 0, 20, 0x11);
    ASSERT_EQ(g_nft.size(), 1u);
    EXPECT_EQ(g_nft[0].offset, 0x2000u);
    EXPECT_EQ(g_nft[0].op, 0);
    EXPECT_EQ(g_nft[0].severity, 1);
    EXPECT_EQ(g_nft[0].tries, 20);
    EXPECT_EQ(g_nft[0].name, "clandata");
    EXPECT_EQ(w.lines.size(), 1u);
    EXPECT_TRUE(w.discarded.empty());
    SetNftErrorProc(nullptr);
    // Without a procedure, the error line goes to Discard too, identical to the line just logged.
    ReportIoError(&w, nullptr, nullptr, "/po/clandata", 0, 0x2000, 1, 1, 20, 0x11);
    EXPECT_EQ(w.lines.size(), 2u);
    ASSERT_EQ(w.discarded.size(), 1u);
    EXPECT_EQ(w.discarded[0], w.lines[1]);
}

TEST_F(IoReportTest, FileWithoutWriterRaisesMinusOne) {
    testsupport::FakeSession session;
    // A null writer raises kGeneral. The test expects -1 from RaisedBy, and the fake session
    // records that one status exactly once.
    EXPECT_EQ(RaisedBy([&] { ReportIoError(nullptr, &session, nullptr, "clandata", 0, 0, 2, 1, 3, 0); }), -1);
    EXPECT_EQ(session.raised, std::vector<std::int16_t>{-1});
}

}  // namespace
}  // namespace orvo::postoffice
