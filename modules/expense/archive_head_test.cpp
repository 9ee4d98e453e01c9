// The archive head: value and two texts, short and lying heads, and the
// file side (sharing, read-only, held files).
#include "modules/expense/archive_head.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::expense {
namespace {

// The value's four bytes go in front of `rest` in place: g++ 12 at -O3 takes
// a range insert behind a four-byte list for an overflow (a false warning)
// and stops a build that makes warnings errors.
std::vector<std::uint8_t> Head(std::uint32_t value, std::vector<std::uint8_t> rest) {
    rest.resize(rest.size() + 4);
    std::copy_backward(rest.begin(), rest.end() - 4, rest.end());
    for (int i = 0; i < 4; ++i) rest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return rest;
}

TEST(ArchiveHead, ParseTable) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        HeadParse want;
    } cases[] = {
        {"two short texts", Head(0x45580100, {2, 'a', 'b', 1, '1'}), HeadParse::Good},
        {"two empty texts", Head(0x45580100, {0, 0}), HeadParse::Good},
        {"16-bit length", Head(0x45580100, {0xFF, 2, 0, 'x', 'y', 0}), HeadParse::Good},
        {"32-bit length", Head(0x45580100, {0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'z', 0}), HeadParse::Good},
        {"other value", Head(0x41420100, {0, 0}), HeadParse::Bad},
        {"under four bytes", {0x00, 0x01, 0x58}, HeadParse::Short},
        {"nothing", {}, HeadParse::Short},
        {"second text missing", Head(0x45580100, {1, 'a'}), HeadParse::Short},
        {"text past the end", Head(0x45580100, {200, 'a'}), HeadParse::Short},
        {"huge 32-bit length", Head(0x45580100, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), HeadParse::Short},
        {"wrong value and short", Head(0x12345678, {}), HeadParse::Bad},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseExpenseArchiveHead(c.bytes), c.want) << c.what;
}

TEST(ArchiveHead, FileCases) {
    testing::ScratchDir dir("head");
    auto path = [&](const char* name) { return text::Utf8ToAnsi((dir / name).string()); };
    testing::WriteAll(dir / "good.EXA", Head(0x45580100, {3, 'E', 'x', 'p', 1, '1', 9, 9, 9}));
    testing::WriteAll(dir / "tiny.EXA", std::vector<std::uint8_t>{0x00, 0x01, 0x58});
    testing::WriteAll(dir / "other.EXA", Head(0x41420100, {0, 0}));
    // A head whose second text claims more than the file holds, past the
    // first 4096-byte piece.
    std::vector<std::uint8_t> longText = Head(0x45580100, {0xFF, 0x10, 0x27});  // 10000 bytes
    longText.resize(longText.size() + 9000, 'x');
    testing::WriteAll(dir / "long.EXA", longText);
    std::vector<std::uint8_t> longGood = longText;
    longGood.resize(4 + 3 + 10000, 'x');
    longGood.push_back(0);
    testing::WriteAll(dir / "longgood.EXA", longGood);

    EXPECT_TRUE(ReadExpenseArchiveHead(path("good.EXA")));
    EXPECT_TRUE(ReadExpenseArchiveHead(path("longgood.EXA")));
    EXPECT_FALSE(ReadExpenseArchiveHead(path("tiny.EXA")));
    EXPECT_FALSE(ReadExpenseArchiveHead(path("other.EXA")));
    EXPECT_FALSE(ReadExpenseArchiveHead(path("long.EXA")));
    EXPECT_FALSE(ReadExpenseArchiveHead(path("missing.EXA")));

    // Read-only, or held for writing by another handle: not opened.
    ASSERT_TRUE(files::SetAttributes((dir / "good.EXA").string(), files::kAttrReadOnly));
    EXPECT_FALSE(ReadExpenseArchiveHead(path("good.EXA")));
    ASSERT_TRUE(files::SetAttributes((dir / "good.EXA").string(), files::kAttrNormal));
    {
        files::File other = files::File::Open((dir / "good.EXA").string(), files::kReadWrite, files::kShareAll,
                                              files::Disposition::OpenExisting);
        ASSERT_TRUE(other);
        EXPECT_FALSE(ReadExpenseArchiveHead(path("good.EXA")));
    }
    EXPECT_TRUE(ReadExpenseArchiveHead(path("good.EXA")));
}

}  // namespace
}  // namespace orvo::expense
