// poctl send --attach-pcx / --attach-fax and poctl picture on a post office
// the test seeds: a netpbm page and a Group 3 page sent by one process and
// shown by another, a refused picture that sends nothing, and wrong
// command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        EXPECT_EQ(testing::RunCommand("cd " + path_ + " && " + cmd, &out), 0) << cmd;
        return out;
    }
    std::string Picture(const std::string& rest, int status) {
        std::string out;
        EXPECT_EQ(Run("picture " + path_ + " 'Alma Reed' folders Inbox " + rest, &out), status) << out;
        EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
        return out;
    }
    static bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }
};

TEST_F(PoctlPictureTest, APageSentByOneProcessIsShownByAnother) {
    ASSERT_TRUE(testsupport::DrawPage(path_, 1728, 40)) << "needs python3-pil and netpbm";
    const std::vector<std::uint8_t> g3 = testing::ReadAll(path_ + "/page.g3");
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

    out = Picture("1 2 " + path_ + "/shown.pcx", 0);
    EXPECT_TRUE(Has(out,
                    "width 1728 height 40 bytes-per-line 216 encoding 1 double 0\nlines 40\n"
                    "write: status 0 (success)\n"))
        << out;
    EXPECT_TRUE(testing::ReadAll(path_ + "/shown.pcx") == testing::ReadAll(path_ + "/page.pcx"));

    out = Picture("1 1 " + path_ + "/fax-shown.pcx", 0);
    EXPECT_TRUE(Has(out,
                    "width 1728 height 80 bytes-per-line 216 encoding 1 double 1\nlines 40\n"
                    "write: status 0 (success)\n"))
        << out;
    EXPECT_TRUE(Shell("pcxtoppm fax-shown.pcx") == Shell("pamenlarge -yscale 2 page.pbm | ppmtoppm"));

    out = Picture("1 1 " + path_ + "/fax.g3 --raw", 0);
    EXPECT_TRUE(Has(out, "write raw: status 0 (success)\n")) << out;
    EXPECT_TRUE(testing::ReadAll(path_ + "/fax.g3") == g3);

    out = Picture("1 3 " + path_ + "/none.pcx", 1);
    EXPECT_TRUE(Has(out, "picture: no item 3\n")) << out;
    out = Picture("2 1 " + path_ + "/none.pcx", 1);
    EXPECT_TRUE(Has(out, "no message 2\n")) << out;
}

TEST_F(PoctlPictureTest, ARefusedPictureSendsNothing) {
    testing::WriteAll(path_ + "/fax.pcx", testsupport::FaxHeader(1728, 2, false));
    std::string out;
    EXPECT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --attach-pcx " + path_ + "/fax.pcx", &out), 1)
        << out;
    EXPECT_TRUE(Has(out, "attach-pcx " + path_ + "/fax.pcx: status -4 (not a one-bit run-length PCX picture)\n"))
        << out;
    EXPECT_FALSE(Has(out, "send: status")) << out;
    EXPECT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --attach-pcx " + path_ + "/missing.pcx", &out), 1)
        << out;
    EXPECT_TRUE(Has(out, "/missing.pcx: status -1 (general failure)\n")) << out;
    ASSERT_EQ(Run("messages " + path_ + " 'Alma Reed' folders Inbox", &out), 0) << out;
    EXPECT_TRUE(Has(out, "messages 0 unread 0,")) << out;
}

TEST_F(PoctlPictureTest, WrongCommandLinesShowTheUsage) {
    std::string out;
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
