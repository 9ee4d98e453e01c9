// poctl send --attach and poctl item on a post office the test seeds: every
// writable format sent by one process and read back by another, seeks, a
// refused open, and a picture stored by --attach-pcx read through its item
// stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/pcx_test_support.h"
#include "tools/poctl/poctl_test_support.h"

namespace orvo::postoffice {
namespace {

class PoctlItemTest : public testsupport::PoctlUsersTest {
protected:
    // poctl item on Alma's Inbox: the output, the exit status checked.
    std::string Item(const std::string& rest, int status) {
        std::string out;
        EXPECT_EQ(Run("item " + path_ + " 'Alma Reed' folders Inbox " + rest, &out), status) << out;
        EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;
        return out;
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    static bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }
};

TEST_F(PoctlItemTest, EveryWritableFormatIsSentByOneProcessAndReadByAnother) {
    const struct {
        const char* format;
        int type, value;
    } formats[] = {
        {"1", 1, 0x70}, {"2", 1, 1},  {"-1", 1, 0},  {"8", 3, 0},       {"40", 3, 0},
        {"24", 3, 0},   {"72", 3, 0}, {"136", 3, 3}, {"0x30005", 3, 0},
    };
    std::string send = "send " + path_ + " 'Nora Ives' --to 'Reed, Alma'";
    std::vector<std::vector<std::uint8_t>> contents;
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        contents.push_back(testing::PatternBytes(2000 + 1777 * i, static_cast<std::uint32_t>(i + 1)));
        testing::WriteAll(File("in" + std::to_string(i)), contents.back());
        send += " --attach " + File("in" + std::to_string(i)) + " --format " + formats[i].format;
    }
    std::string out;
    ASSERT_EQ(Run(send, &out), 0) << out;
    EXPECT_TRUE(Has(out, "attach " + File("in0") + ": format 1, 2000 bytes, status 0 (success)\n")) << out;
    EXPECT_TRUE(Has(out, "attach " + File("in8") + ": format 196613, 16216 bytes, status 0 (success)\n")) << out;
    EXPECT_TRUE(Has(out, "send: status 0 (success)\n")) << out;

    for (std::size_t i = 0; i < std::size(formats); ++i) {
        SCOPED_TRACE(formats[i].format);
        const std::string n = std::to_string(i + 1), size = std::to_string(contents[i].size());
        out = Item("1 " + n + " " + File("out") + " --format " + formats[i].format, 0);
        const int shown = static_cast<std::int32_t>(std::stoll(formats[i].format, nullptr, 0));
        EXPECT_TRUE(Has(out, "item " + n + " type " + std::to_string(formats[i].type) + " format " +
                                 std::to_string(shown) + " size " + size + " value " +
                                 std::to_string(formats[i].value) + " read " + size + " tell " + size + "\n"))
            << out;
        EXPECT_TRUE(testing::ReadAll(File("out")) == contents[i]);
    }
    // By the item's type when no format is given; from an offset.
    out = Item("1 4 " + File("out") + " --seek 1500", 0);
    const std::size_t size = contents[3].size();
    EXPECT_TRUE(Has(out, "item 4 type 3 format 8 size " + std::to_string(size) + " value 0 read " +
                             std::to_string(size - 1500) + " tell " + std::to_string(size) + "\n"))
        << out;
    EXPECT_TRUE(testing::ReadAll(File("out")) ==
                std::vector<std::uint8_t>(contents[3].begin() + 1500, contents[3].end()));
    // Past the end: nothing is read, and all of the part from there was.
    out = Item("1 4 " + File("out") + " --seek 99999", 0);
    EXPECT_TRUE(Has(out, "read 0 tell 99999\n")) << out;
    // A file item is not a picture; a format that names no stream.
    out = Item("1 4 " + File("out") + " --format 16", 1);
    EXPECT_TRUE(Has(out, "open: refused\n")) << out;
    out = Item("1 4 " + File("out") + " --format 3", 1);
    EXPECT_TRUE(Has(out, "open: refused\n")) << out;
    // Format 2 on item 3 (a part -1 only) finds no part 0.
    out = Item("1 3 " + File("out"), 1);
    EXPECT_TRUE(Has(out, "open: refused\n")) << out;
    out = Item("1 12 " + File("out"), 1);
    EXPECT_TRUE(Has(out, "item: no item 12\n")) << out;
}

TEST_F(PoctlItemTest, APictureReadsBackAsTheFileStored) {
    ASSERT_TRUE(testsupport::DrawPage(path_, 1000, 300)) << "needs python3-pil and netpbm";
    std::string out;
    // One through the PCX store, one written through an item handle.
    ASSERT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --attach " + File("page.pcx") +
                      " --format 16 --attach-pcx " + File("page.pcx"),
                  &out),
              0)
        << out;
    const std::vector<std::uint8_t> page = testing::ReadAll(File("page.pcx"));
    for (const char* item : {"1", "2"}) {
        SCOPED_TRACE(item);
        out = Item(std::string("1 ") + item + " " + File("shown.pcx"), 0);
        EXPECT_TRUE(Has(out, " type 4 format 16 size " + std::to_string(page.size()))) << out;
        EXPECT_TRUE(testing::ReadAll(File("shown.pcx")) == page);
    }
    // A picture does not seek.
    out = Item("1 1 " + File("shown.pcx") + " --seek 10", 1);
    EXPECT_TRUE(Has(out, "seek: refused\n")) << out;
}

// A fax page reads through its item stream as the plain run-length picture
// the reader makes of it, longer than the part stored: whole, exit 0, the
// same bytes as poctl picture writes. A page whose data holds fewer lines
// than its header gives reads as high as its lines, as picture writes it,
// and says so.
TEST_F(PoctlItemTest, AFaxPageReadsWholeAsARunLengthPicture) {
    ASSERT_TRUE(testsupport::DrawPage(path_, 1728, 40)) << "needs python3-pil and netpbm";
    const std::vector<std::uint8_t> g3 = testing::ReadAll(File("page.g3"));
    std::vector<std::uint8_t> fax = testsupport::FaxHeader(1728, 40, true),
                              cut = testsupport::FaxHeader(1728, 80, true);
    fax.insert(fax.end(), g3.begin(), g3.end());
    cut.insert(cut.end(), g3.begin(), g3.end());
    testing::WriteAll(File("fax.pcx"), fax);
    testing::WriteAll(File("cut.pcx"), cut);
    std::string out;
    ASSERT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --attach-fax " + File("fax.pcx") +
                      " --attach-fax " + File("cut.pcx"),
                  &out),
              0)
        << out;
    out = Item("1 1 " + File("read.pcx"), 0);
    EXPECT_TRUE(Has(out, "item 1 type 4 format 16 size " + std::to_string(fax.size()) + " value 0 read ")) << out;
    ASSERT_EQ(Run("picture " + path_ + " 'Alma Reed' folders Inbox 1 1 " + File("shown.pcx"), &out), 0) << out;
    EXPECT_TRUE(testing::ReadAll(File("read.pcx")) == testing::ReadAll(File("shown.pcx")));
    EXPECT_GT(testing::ReadAll(File("read.pcx")).size(), fax.size());
    EXPECT_FALSE(Has(out, "item: the page ends")) << out;
    out = Item("1 2 " + File("cut.out"), 0);
    EXPECT_TRUE(Has(out,
                    "item: the page ends after 80 of the 160 lines its header gives; the picture written "
                    "holds 80\n"))
        << out;
    ASSERT_EQ(Run("picture " + path_ + " 'Alma Reed' folders Inbox 1 2 " + File("cut-shown.pcx"), &out), 0) << out;
    EXPECT_TRUE(testing::ReadAll(File("cut.out")) == testing::ReadAll(File("cut-shown.pcx")));
    EXPECT_TRUE(testing::ReadAll(File("cut.out")) == testing::ReadAll(File("read.pcx")));
}

// A file larger than an item holds is refused by each way in, before
// anything is written, with its size and the limit named; nothing is sent
// and no spool file is left. Attaching reads its file a piece at a time.
TEST_F(PoctlItemTest, AFileLargerThanAnItemHoldsIsRefusedAtOnce) {
    ASSERT_TRUE(testsupport::DrawPage(path_, 100, 7)) << "needs python3-pil and netpbm";
    std::vector<std::uint8_t> head = testing::ReadAll(File("page.pcx"));
    testing::WriteAll(File("huge.pcx"), head);
    std::filesystem::resize_file(File("huge.pcx"), (std::uint64_t{1} << 32) + 100);
    const std::string says = File("huge.pcx") + ": the file is 4294967396 bytes; an item holds at most 2147479040\n";
    const struct {
        const char* option;
        std::string words;
    } ways[] = {
        {"import", "--import " + File("huge.pcx")},
        {"three-part", "--three-part - " + File("huge.pcx") + " - 1 2"},
        {"attach-pcx", "--attach-pcx " + File("huge.pcx")},
        {"attach", "--attach " + File("huge.pcx")},
    };
    std::string out;
    for (const auto& w : ways) {
        SCOPED_TRACE(w.option);
        EXPECT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' " + w.words, &out), 1) << out;
        EXPECT_TRUE(Has(out, std::string(w.option) + " " + says)) << out;
        EXPECT_FALSE(Has(out, "send: status")) << out;
        EXPECT_EQ(testsupport::SpoolFilesBelow(std::getenv("TMPDIR")), std::vector<std::string>{});
    }
    ASSERT_EQ(Run("messages " + path_ + " 'Alma Reed' folders Inbox", &out), 0) << out;
    EXPECT_TRUE(Has(out, "messages 0 unread 0,")) << out;
}

// A body larger than an item holds is refused the same way by every
// command that takes one, before anything is read: nothing is sent, no
// spool file is left.
TEST_F(PoctlItemTest, ABodyLargerThanAnItemHoldsIsRefusedAtOnce) {
    testing::WriteAll(File("huge.txt"), std::string("x"));
    std::filesystem::resize_file(File("huge.txt"), (std::uint64_t{1} << 32) + 100);
    std::string out;
    ASSERT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --subject First", &out), 0) << out;
    const std::string commands[] = {
        "send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --body " + File("huge.txt"),
        "reply " + path_ + " 'Alma Reed' folders Inbox 1 --body " + File("huge.txt"),
        "compose " + path_ + " 'Nora Ives' " + File("huge.txt"),
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run(command, &out), 1) << out;
        EXPECT_TRUE(Has(
            out, "attach " + File("huge.txt") + ": the file is 4294967396 bytes; an item holds at most 2147479040\n"))
            << out;
        EXPECT_FALSE(Has(out, "send: status")) << out;
        EXPECT_TRUE(Has(out, "verdict: consistent\n")) << out;
        EXPECT_EQ(testsupport::SpoolFilesBelow(std::getenv("TMPDIR")), std::vector<std::string>{});
    }
    ASSERT_EQ(Run("messages " + path_ + " 'Alma Reed' folders Inbox", &out), 0) << out;
    EXPECT_TRUE(Has(out, "messages 1 unread 1,")) << out;
    ASSERT_EQ(Run("messages " + path_ + " 'Nora Ives' folders Inbox", &out), 0) << out;
    EXPECT_TRUE(Has(out, "messages 0 unread 0,")) << out;
}

// A suite of its own: its 200 MB runs take a minute under the sanitizers,
// beside the other item tests rather than after them.
class PoctlBodyMemoryTest : public PoctlItemTest {};

// A body is read a piece at a time: sent or composed, a 200 MB body takes
// no more memory than the same file attached through an item handle, give
// or take a few MB (the whole body held once would be 200 MB more).
TEST_F(PoctlBodyMemoryTest, ABodyTakesMemoryAsAnAttachmentDoes) {
    testing::WriteAll(File("password"), std::string("\n"));
    testing::WriteAll(File("body"), std::string("x"));
    std::filesystem::resize_file(File("body"), 200u << 20);
    const auto peak = [&](const std::string& command) {
        return testsupport::PeakMemoryKiB(std::string(POCTL_PROGRAM) + " " + command + " <" + File("password") +
                                          " >/dev/null 2>&1");
    };
    const std::string send = "send " + path_ + " 'Nora Ives' --to 'Reed, Alma' ";
    const long attach = peak(send + "--attach " + File("body"));
    ASSERT_GT(attach, 0);
    for (const std::string& command :
         {send + "--body " + File("body"), "compose " + path_ + " 'Nora Ives' " + File("body")}) {
        const long body = peak(command);
        ASSERT_GT(body, 0) << command;
        EXPECT_LT(body - attach, 6 * 1024) << command << ": " << body << " KiB, attached " << attach << " KiB";
    }
}

// A suite of its own too, for the same reason: a 200 MB send, export and
// read.
class PoctlItemMemoryTest : public PoctlItemTest {};

// An item is read out a piece at a time: a 200 MB body read through an item
// handle takes the memory its export takes, give or take a few MB (the
// whole body held once would be 200 MB more), and comes out whole.
TEST_F(PoctlItemMemoryTest, AnItemReadTakesMemoryAsItsExportDoes) {
    testing::WriteAll(File("password"), std::string("\n"));
    testing::WriteAll(File("body"), std::string("x"));
    std::filesystem::resize_file(File("body"), 200u << 20);
    std::string out;
    ASSERT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --body " + File("body"), &out), 0) << out;
    const auto peak = [&](const std::string& command) {
        return testsupport::PeakMemoryKiB(std::string(POCTL_PROGRAM) + " " + command + " " + path_ +
                                          " 'Alma Reed' folders Inbox 1 1 " + File("out") + " <" + File("password") +
                                          " >/dev/null 2>&1");
    };
    const long exported = peak("export");
    ASSERT_GT(exported, 0);
    EXPECT_EQ(files::GetFileSize(File("out")), std::int64_t{200} << 20);
    ASSERT_TRUE(files::DeleteFile(File("out")));
    const long item = peak("item");
    ASSERT_GT(item, 0);
    EXPECT_EQ(files::GetFileSize(File("out")), std::int64_t{200} << 20);
    EXPECT_LT(item - exported, 6 * 1024) << "item " << item << " KiB, export " << exported << " KiB";
}

// Attaching takes no memory in proportion to its file: beyond what storing
// the same bytes by --import takes (the end report reads the whole store),
// a 17 MB attachment takes what a 1 MB one does, give or take far less than
// their difference.
TEST_F(PoctlItemTest, AnAttachmentTakesMemoryFlatInItsSize) {
    testing::WriteAll(File("password"), std::string("\n"));
    auto peak = [&](const std::string& option, const std::string& file) {
        return testsupport::PeakMemoryKiB(std::string(POCTL_PROGRAM) + " send " + path_ +
                                          " 'Nora Ives' --to 'Reed, Alma' " + option + " " + file + " <" +
                                          File("password") + " >/dev/null 2>&1");
    };
    long beyond[2] = {};
    const std::size_t sizes[2] = {1u << 20, 17u << 20};
    for (int i = 0; i < 2; ++i) {
        const std::string file = File("in" + std::to_string(i));
        testing::WriteAll(file, testing::PatternBytes(sizes[i], 3));
        const long attach = peak("--attach", file), import = peak("--import", file);
        ASSERT_GT(attach, 0) << sizes[i];
        ASSERT_GT(import, 0) << sizes[i];
        beyond[i] = attach - import;
    }
    EXPECT_LT(beyond[1] - beyond[0], 6 * 1024) << beyond[0] << " KiB beyond the import, then " << beyond[1];
}

TEST_F(PoctlItemTest, ARefusedFormatSendsNothing) {
    testing::WriteAll(File("in"), std::string(300, 'x'));
    std::string out;
    for (const char* format : {"3", "20", "0x10009"}) {
        EXPECT_EQ(Run("send " + path_ + " 'Nora Ives' --to 'Reed, Alma' --attach " + File("in") + " --format " + format,
                      &out),
                  1)
            << out;
        EXPECT_TRUE(Has(out, "attach " + File("in") + ": format ")) << out;
        EXPECT_TRUE(Has(out, ": open refused\n")) << out;
        EXPECT_FALSE(Has(out, "send: status")) << out;
    }
    ASSERT_EQ(Run("messages " + path_ + " 'Alma Reed' folders Inbox", &out), 0) << out;
    EXPECT_TRUE(Has(out, "messages 0 unread 0,")) << out;
}

TEST_F(PoctlItemTest, WrongCommandLinesShowTheUsage) {
    std::string out;
    for (const std::string& args :
         {"item " + path_ + " x folders Inbox 1 1", "item " + path_ + " x folders Inbox 1 1 out --format x",
          "item " + path_ + " x folders Inbox 1 1 out --seek -1", "item " + path_ + " x folders Inbox 1 1 out --raw",
          "item " + path_ + " x folders Inbox 1 1 out --format 8 --format 2",
          "item " + path_ + " x folders Inbox 1 1 out --format 0x100000000",
          "item " + path_ + " x folders Inbox 1 1 out --format 0x", "send " + path_ + " x --format 8 --attach f",
          "send " + path_ + " x --seek 8"}) {
        EXPECT_EQ(Run(args, &out), 2) << args << "\n" << out;
        EXPECT_TRUE(Has(out, "usage: poctl")) << args << "\n" << out;
    }
}

}  // namespace
}  // namespace orvo::postoffice
