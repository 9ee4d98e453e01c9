// poctl send --import / --three-part and poctl export on a post office the
// test seeds: items taken in by one process and copied out by another, a
// document converted with request 8 and left as it is with 10, three-part
// items through files and memory, and the refusals with their statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "tools/poctl/poctl_test_support.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sends go from Nora Ives to Alma Reed, and exports read her Inbox, so one process takes items in
// and another copies them out.
class PoctlExportTest : public testsupport::PoctlUsersTest {
protected:
    // Runs in the post office's folder, so host file names stay short.
    int Run(const std::string& args, std::string* out) { return PoctlUsersTest::Run(args, out, true); }
    // The expected exit status is 0 unless given; the output is shown when it differs.
    std::string Send(const std::string& rest, int status = 0) {
        std::string out;
        EXPECT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' " + rest, &out), status) << out;
        return out;
    }
    // Every export, including refused ones, must still leave the post office reported consistent.
    std::string Export(const std::string& rest, int status) {
        std::string out;
        EXPECT_EQ(Run("export " + path_ + " 'Alma Reed' folders Inbox " + rest, &out), status) << out;
        EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
        return out;
    }
    // The full host path of a name that the commands, run in this folder, are given as a bare
    // name.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    static bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }
};

TEST_F(PoctlExportTest, FilesAndDocumentsGoInByOneProcessAndOutByAnother) {
    const Bytes text = testing::PatternBytes(3000, 7);
    testing::WriteAll(File("big.bin"), text);
    // Request 8 is expected to convert these bytes to "Hello\r\n", and request 10 to return them
    // unchanged.
    const Bytes doc = {0x00, 0x05, 0xE1, 0x03, 0x00, 0x00, 0x0A, 0xE8, 0x07, 0xC8,
                       0x85, 0x93, 0x93, 0x96, 0x15, 0x00, 0x04, 0xE1, 0x06};
    testing::WriteAll(File("report.doc"), doc);
    testing::WriteAll(File("empty"), Bytes{});
    // Items 1 to 4 are added in this order; --kind 2 applies only to the last import, so the
    // second big.bin uses request 2 and the others request 8.
    std::string out = Send("--import big.bin --import report.doc --import empty --import big.bin --kind 2");
    EXPECT_TRUE(Has(out, "import big.bin: request 8, status 0 (success)\n")) << out;
    EXPECT_TRUE(Has(out, "import empty: request 8, status 0 (success)\n")) << out;
    EXPECT_TRUE(Has(out, "import big.bin: request 2, status 0 (success)\n")) << out;
    EXPECT_TRUE(Has(out, "send: status 0 (success)\n")) << out;

    // The words are message N, item and OUT: message 1, item 1, written to out.bin.
    out = Export("1 1 out.bin", 0);
    EXPECT_TRUE(Has(out, "status 0 (success)\n")) << out;
    EXPECT_EQ(testing::ReadAll(File("out.bin")), text);
    Export("1 2 report.txt", 0);
    const std::string converted = "Hello\r\n";
    EXPECT_EQ(testing::ReadAll(File("report.txt")), Bytes(converted.begin(), converted.end()));
    Export("1 2 report.raw --request 10", 0);
    EXPECT_EQ(testing::ReadAll(File("report.raw")), doc);
    // An empty file goes in and comes out as an empty file.
    Export("1 3 empty.out", 0);
    EXPECT_EQ(testing::ReadAll(File("empty.out")), Bytes{});
    // The kind-2 item is part 0 of a three-part item (with an empty part 1).
    out = Export("1 4 three --request 9", 0);
    EXPECT_TRUE(Has(out, "part 0: 3000 bytes\npart 1: 0 bytes\npart -1: none\nvalues 1 112\nstatus 0 (success)\n"))
        << out;
    EXPECT_EQ(testing::ReadAll(File("three.0")), text);
    EXPECT_EQ(testing::ReadAll(File("three.1")), Bytes{});
    // Request 8 on the three-part item takes the plain path and gives part 0's bytes.
    Export("1 4 part0 --request 8", 0);
    EXPECT_EQ(testing::ReadAll(File("part0")), text);
}

TEST_F(PoctlExportTest, ThreePartItemsThroughFilesAndMemory) {
    // Part 1 is left out with "-"; the two values 513 and 66 fit 16 and 8 bits.
    const Bytes p0 = testing::PatternBytes(1700, 1), pm = testing::PatternBytes(600, 2);
    testing::WriteAll(File("p0"), p0);
    testing::WriteAll(File("pm"), pm);
    std::string out = Send("--three-part p0 - pm 513 66");
    EXPECT_TRUE(Has(out, "three-part: status 0 (success)\n")) << out;
    // Each request writes over the same t.0 and t.m1, so each pass checks its own output; part 1
    // is reported as 0 bytes.
    for (const char* request : {"3", "9", "10"}) {
        SCOPED_TRACE(request);
        out = Export(std::string("1 1 t --request ") + request, 0);
        EXPECT_TRUE(Has(out, "part 0: 1700 bytes\npart 1: 0 bytes\npart -1: 600 bytes\nvalues 513 66\n")) << out;
        EXPECT_EQ(testing::ReadAll(File("t.0")), p0);
        EXPECT_EQ(testing::ReadAll(File("t.m1")), pm);
    }
}

TEST_F(PoctlExportTest, RefusalsPrintTheirStatus) {
    testing::WriteAll(File("a.txt"), std::string("a"));
    // A missing file gives exit status 1 with the system's reason, and the message is not sent, so
    // no "send:" line appears.
    std::string out = Send("--import missing.txt", 1);
    EXPECT_TRUE(Has(out,
                    "import missing.txt: request 8, status -1 (the copy failed or fell short: missing.txt: The "
                    "system cannot find the file specified.)\n"))
        << out;
    EXPECT_FALSE(Has(out, "send:")) << out;
    // Only part 0 is named, and it is the missing file that the reason points to.
    out = Send("--three-part missing - - 1 2", 1);
    EXPECT_TRUE(Has(out,
                    "three-part: status -1 (the copy failed or fell short: missing: The system cannot find the "
                    "file specified.)\n"))
        << out;

    // This is the first message that is actually sent, so its one item is message 1, item 1 below.
    Send("--import a.txt");
    // A file that cannot be written: the reason named, an old file kept as
    // it was, nothing left beside it. A name longer than 80 characters is
    // refused before anything is written.
    testing::WriteAll(File("kept.txt"), std::string("old"));
    // Read-only, so writing over kept.txt is refused.
    std::filesystem::permissions(File("kept.txt"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    const struct {
        std::string name, reason;
    } unwritable[] = {
        {"kept.txt", "Access is denied."},
        {"no/such/folder.txt", "The system cannot find the path specified."},
        {std::string(81, 'x'), "The filename or extension is too long."},
    };
    // Each name exits 1 and prints the reason line directly before the status line.
    for (const auto& u : unwritable) {
        out = Export("1 1 " + u.name, 1);
        EXPECT_TRUE(Has(out, "export: " + u.name + " cannot be written: " + u.reason +
                                 "\n"
                                 "status -1 (the copy failed or fell short)\n"))
            << out;
    }
    // The refused write leaves the old contents as they were.
    EXPECT_EQ(testing::ReadAll(File("kept.txt")), Bytes({'o', 'l', 'd'}));
    for (const auto& e : std::filesystem::directory_iterator(path_))
        EXPECT_NE(e.path().filename().string().rfind(".kept.txt", 0), 0u) << e.path();
    // The message has a single item, so item 2 is refused by name.
    out = Export("1 2 x", 1);
    EXPECT_TRUE(Has(out, "export: no item 2\n")) << out;
    // Each line is a usage error with exit 2: --kind without --import, kind 3, four three-part
    // words, VALUE1 256, request 4, and no OUT.
    for (const std::string& bad :
         {"send " + path_ + " x --kind 2", "send " + path_ + " x --import a --kind 3",
          "send " + path_ + " x --three-part a b c 1", "send " + path_ + " x --three-part a b c 1 256",
          "export " + path_ + " x folders Inbox 1 1 o --request 4", "export " + path_ + " x folders Inbox 1 1"}) {
        EXPECT_EQ(Run(bad, &out), 2) << bad << "\n" << out;
    }
}

}  // namespace
}  // namespace orvo::postoffice
