// poctl send --attach-pcx / --attach-fax and poctl picture on a post office
// the test seeds: a netpbm page and a Group 3 page sent by one process and
// shown by another, a fax page ended early written as high as its lines, a
// refused picture that sends nothing, and wrong command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/pcx_test_support.h"
#include "tools/poctl/poctl_test_support.h"

namespace orvo::postoffice {
namespace {

class PoctlPictureTest : public testsupport::PoctlUsersTest {
protected:
    std::string Shell(const std::string& cmd) {
        std::string out;
        // Shell runs cmd inside the post office folder, expects exit 0, and returns what it
        // printed.
        EXPECT_EQ(testing::RunCommand("cd " + path_ + " && " + cmd, &out), 0) << cmd;
        return out;
    }
    std::string Picture(const std::string& rest, int status) {
        std::string out;
        // rest is "N ITEM OUT [--raw]" for message N of Alma Reed's Inbox. Every picture run must
        // also print the line "verdict: consistent".
        EXPECT_EQ(Run("picture " + path_ + " 'Alma Reed' folders Inbox " + rest, &out), status) << out;
        EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
        return out;
    }
    static bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }
};

TEST_F(PoctlPictureTest, APageSentByOneProcessIsShownByAnother) {
    // DrawPage leaves page.pcx, page.pbm and page.g3 of a 1728 by 40 page in the folder.
    ASSERT_TRUE(testsupport::DrawPage(path_, 1728, 40)) << "needs python3-pil and netpbm";
    const std::vector<std::uint8_t> g3 = testing::ReadAll(path_ + "/page.g3");
    // The fax file is the doubled header for 1728 by 40 followed by the coded page from page.g3.
    std::vector<std::uint8_t> fax = testsupport::FaxHeader(1728, 40, true);
    fax.insert(fax.end(), g3.begin(), g3.end());
    testing::WriteAll(path_ + "/fax.pcx", fax);
    std::string out;
    // Items in the order given: the fax page first.
    ASSERT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --subject Pages --attach-fax " + path_ +
                      "/fax.pcx --attach-pcx " + path_ + "/page.pcx",
                  &out),
              0)
        << out;
    EXPECT_TRUE(Has(out, "attach-fax " + path_ + "/fax.pcx: status 0 (success)\n")) << out;
    EXPECT_TRUE(Has(out, "attach-pcx " + path_ + "/page.pcx: status 0 (success)\n")) << out;

    // Item 2 is the PCX page, because the fax was attached first.
    out = Picture("1 2 " + path_ + "/shown.pcx", 0);
    EXPECT_TRUE(Has(out,
                    "width 1728 height 40 bytes-per-line 216 encoding 1 double 0\nlines 40\n"
                    "write: status 0 (success)\n"))
        << out;
    // Writing the PCX item back gives the sent file byte for byte.
    EXPECT_TRUE(testing::ReadAll(path_ + "/shown.pcx") == testing::ReadAll(path_ + "/page.pcx"));

    // The doubled fax reports a height of 80 but 40 coded lines, and its written picture matches
    // the page stretched twice in height.
    out = Picture("1 1 " + path_ + "/fax-shown.pcx", 0);
    EXPECT_TRUE(Has(out,
                    "width 1728 height 80 bytes-per-line 216 encoding 1 double 1\nlines 40\n"
                    "write: status 0 (success)\n"))
        << out;
    EXPECT_TRUE(Shell("pcxtoppm fax-shown.pcx") == Shell("pamenlarge -yscale 2 page.pbm | ppmtoppm"));

    // The raw write of the fax item equals page.g3 alone, without the header the test put in front
    // of it.
    out = Picture("1 1 " + path_ + "/fax.g3 --raw", 0);
    EXPECT_TRUE(Has(out, "write raw: status 0 (success)\n")) << out;
    EXPECT_TRUE(testing::ReadAll(path_ + "/fax.g3") == g3);

    // Message 1 has only two items, and the Inbox has only one message.
    out = Picture("1 3 " + path_ + "/none.pcx", 1);
    EXPECT_TRUE(Has(out, "picture: no item 3\n")) << out;
    out = Picture("2 1 " + path_ + "/none.pcx", 1);
    EXPECT_TRUE(Has(out, "no message 2\n")) << out;
}

// A fax page whose coded lines an end-of-line code ends before the header's
// height is written as high as the lines it gives (what follows the code
// is not read), doubled as the page is; one that gives no line writes no
// file. Read through its item handle (poctl item), each gives the same
// file, or none.
TEST_F(PoctlPictureTest, AFaxPageEndedEarlyIsWrittenAsHighAsItsLines) {
    ASSERT_TRUE(testsupport::DrawPage(path_, 100, 3)) << "needs python3-pil and netpbm";
    const std::vector<std::uint8_t> g3 = testing::ReadAll(path_ + "/page.g3");
    const std::vector<std::uint8_t> endOfLine = {0x00, 0x10};  // 000000000001, then 0000
    // Each page's header claims 5 lines, but the coded data (3 lines of page.g3) is ended by an
    // end-of-line code. endFirst puts one such code before any line, so that page gives none.
    const auto page = [&](bool doubled, bool endFirst) {
        std::vector<std::uint8_t> fax = testsupport::FaxHeader(100, 5, doubled);
        if (endFirst) fax.insert(fax.end(), endOfLine.begin(), endOfLine.end());
        fax.insert(fax.end(), g3.begin(), g3.end());
        fax.insert(fax.end(), endOfLine.begin(), endOfLine.end());
        fax.insert(fax.end(), g3.begin(), g3.end());
        return fax;
    };
    const struct {
        const char* name;
        bool doubled, endFirst;
        int height;  // of the file written; 0 none
        const char* expected;
    } pages[] = {
        {"plain", false, false, 3, "cat page.pbm | ppmtoppm"},
        {"doubled", true, false, 6, "pamenlarge -yscale 2 page.pbm | ppmtoppm"},
        {"empty", false, true, 0, nullptr},
    };
    std::string send = "send " + path_ + " 'Nora Ives' --to 'Reed, Alma'";
    for (const auto& p : pages) {
        testing::WriteAll(path_ + "/" + p.name + ".pcx", page(p.doubled, p.endFirst));
        send += " --attach-fax " + path_ + "/" + p.name + ".pcx";
    }
    std::string out;
    ASSERT_EQ(Run(send, &out), 0) << out;
    // Item i+1 is pages[i], because the items keep the order of the --attach-fax options.
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        const auto& p = pages[i];
        SCOPED_TRACE(p.name);
        const std::string shown = std::string(p.name) + "-shown.pcx";
        out = Picture("1 " + std::to_string(i + 1) + " " + path_ + "/" + shown, p.height ? 0 : 1);
        // A doubled page counts half its written lines: 6 / 2 = 3, the same 3 lines as the plain
        // page; the empty page counts 0.
        EXPECT_TRUE(Has(out, "lines " + std::to_string(p.height / (p.doubled ? 2 : 1)) + "\n")) << out;
        const std::string read = std::string(p.name) + "-read.pcx";
        std::string item;
        // poctl item reads the same item through its item handle and must write the same file, or
        // refuse where picture refuses.
        EXPECT_EQ(
            Run("item " + path_ + " 'Alma Reed' folders Inbox 1 " + std::to_string(i + 1) + " " + path_ + "/" + read,
                &item),
            p.height ? 0 : 1)
            << item;
        // A page with no line is refused with status -1, and neither command leaves a file.
        if (!p.height) {
            EXPECT_TRUE(Has(out, "write: status -1 (general failure)\n")) << out;
            EXPECT_FALSE(files::FileExists(path_ + "/" + shown));
            EXPECT_TRUE(Has(item, "item: the item holds no picture this engine reads\n")) << item;
            EXPECT_FALSE(files::FileExists(path_ + "/" + read));
            continue;
        }
        EXPECT_TRUE(Has(item, " lines its header gives; the picture written holds " + std::to_string(p.height) + "\n"))
            << item;
        const std::vector<std::uint8_t> written = testing::ReadAll(path_ + "/" + shown);
        EXPECT_TRUE(testing::ReadAll(path_ + "/" + read) == written);
        ASSERT_GT(written.size(), 128u);
        // Bytes 10 and 11 of the written PCX header hold ymax, little-endian, so with ymin 0 it is
        // height - 1, for example 5 for the doubled page.
        EXPECT_EQ(written[10] | written[11] << 8, p.height - 1);  // ymax, ymin 0
        // Only the first 100 columns of the written picture are compared with the expected page.
        EXPECT_TRUE(Shell("pcxtoppm " + shown + " | pamcut -width 100 | ppmtoppm") == Shell(p.expected));
    }
}

TEST_F(PoctlPictureTest, ARefusedPictureSendsNothing) {
    // A fax header with no data, offered as --attach-pcx, fails the PCX check with status -4. Send
    // exits 1 and prints no "send: status" line, so no message was sent.
    testing::WriteAll(path_ + "/fax.pcx", testsupport::FaxHeader(1728, 2, false));
    std::string out;
    EXPECT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --attach-pcx " + path_ + "/fax.pcx", &out), 1)
        << out;
    EXPECT_TRUE(Has(out, "attach-pcx " + path_ + "/fax.pcx: status -4 (not a one-bit run-length PCX picture)\n"))
        << out;
    EXPECT_FALSE(Has(out, "send: status")) << out;
    // A file that does not exist is refused with status -1.
    EXPECT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --attach-pcx " + path_ + "/missing.pcx", &out), 1)
        << out;
    EXPECT_TRUE(Has(out, "/missing.pcx: status -1 (general failure)\n")) << out;
    // After both refusals the recipient's Inbox is still empty.
    ASSERT_EQ(Run("messages " + path_ + " 'Alma Reed' folders Inbox", &out), 0) << out;
    EXPECT_TRUE(Has(out, "messages 0 unread 0,")) << out;
}

TEST_F(PoctlPictureTest, WrongCommandLinesShowTheUsage) {
    std::string out;
    // The cases are: OUT missing; kind "lists"; N of 0; ITEM of 21, past the limit of 20; an
    // unknown option --times; and --raw given to send. Each must exit 2 with the usage.
    for (const std::string& args :
         {"picture " + path_ + " x folders Inbox 1 1", "picture " + path_ + " x lists Inbox 1 1 out",
          "picture " + path_ + " x folders Inbox 0 1 out", "picture " + path_ + " x folders Inbox 1 21 out",
          "picture " + path_ + " x folders Inbox 1 1 out --times 2", "send " + path_ + " x --raw"}) {
        EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
        EXPECT_TRUE(Has(out, "usage: poctl")) << args << "\n" << out;
    }
}

}  // namespace
}  // namespace orvo::postoffice
