/*
 * Checks CRefString's sharing and copy-on-write rules through Size, ShareCount and text pointers,
 * along with Mid's clamping, the behaviour after a failed allocation and CharUpper's ASCII-only
 * rule. Comparing Text() pointers rather than contents shows whether two handles share a buffer or
 * whether a buffer was reused.
 */
#include "postoffice/storage/ref_string.h"

#include <gtest/gtest.h>

#include <string>

#include "postoffice/storage/engine.h"

namespace orvo::postoffice {
namespace {

// A view is not zero-terminated, so the string is built from its length.
std::string ViewText(const CRefString::View& v) { return std::string(v.text, static_cast<std::size_t>(v.length)); }

TEST(RefString, ConstructionSizesAndSharing) {
    CRefString empty;
    EXPECT_STREQ(empty.Text(), "");
    EXPECT_EQ(empty.Size(), 1);
    CRefString a("clandata");
    EXPECT_EQ(a.Size(), 9);
    EXPECT_EQ(a.ShareCount(), 1);
    {
        CRefString b(a);
        EXPECT_EQ(a.ShareCount(), 2);
        EXPECT_EQ(b.Text(), a.Text());  // one representation
    }
    EXPECT_EQ(a.ShareCount(), 1);
    CRefString c = a.Copy();
    EXPECT_NE(c.Text(), a.Text());
    // "clandata" has size 9, so its copy has 10.
    EXPECT_EQ(c.Size(), a.Size() + 1);
    EXPECT_STREQ(c.Text(), "clandata");
}

TEST(RefString, AssignReusesUnsharedBufferAndDetachesShared) {
    CRefString a("ABCDEF");
    const char* before = a.Text();
    // "XY" needs 3 bytes and the buffer has 7, so the pointer and the size both stay the same.
    a.Assign("XY");  // fits: copied in place, size kept
    EXPECT_EQ(a.Text(), before);
    EXPECT_EQ(a.Size(), 7);
    EXPECT_STREQ(a.Text(), "XY");
    a.Assign("longer than before");  // does not fit: exact new size
    // 18 characters plus the terminator.
    EXPECT_EQ(a.Size(), 19);
    EXPECT_STREQ(a.Text(), "longer than before");

    CRefString shared(a);
    shared.Assign("other");
    EXPECT_STREQ(a.Text(), "longer than before");  // the other handle keeps its text
    EXPECT_STREQ(shared.Text(), "other");
    EXPECT_EQ(a.ShareCount(), 1);
    EXPECT_EQ(shared.ShareCount(), 1);
}

TEST(RefString, AppendSumsSizesAndDetachesShared) {
    CRefString dir("D:\\po\\");
    CRefString name("clandata");
    CRefString alias(dir);
    dir.Append(name);
    EXPECT_STREQ(dir.Text(), "D:\\po\\clandata");
    EXPECT_EQ(dir.Size(), 7 + 9);  // both terminators counted: one byte to spare
    EXPECT_STREQ(alias.Text(), "D:\\po\\");
    dir.Append(".log");
    EXPECT_STREQ(dir.Text(), "D:\\po\\clandata.log");
    CRefString self("ab");
    // Appending a handle to itself works because Append holds its own share of the argument while
    // it rebuilds.
    self.Append(self);
    EXPECT_STREQ(self.Text(), "abab");
}

TEST(RefString, MidViews) {
    CRefString s("ABCDEF");
    struct Case {
        int start, n;
        const char* want;
    };
    const Case cases[] = {
        {-3, -1, "DEF"}, {6, 2, ""}, {0, 2, "AB"}, {2, 100, "CDEF"}, {-10, 2, "AB"}, {9, 1, ""}, {1, 0, ""},
    };
    for (const auto& c : cases) {
        auto v = s.Mid(c.start, c.n);
        EXPECT_EQ(ViewText(v), c.want) << c.start << "," << c.n;
        EXPECT_EQ(v.owner, &s);
    }
    EXPECT_EQ(s.Mid(6, 2).text, s.Text() + 6);  // the terminator itself
}

TEST(RefString, AllocationFailureLeavesNullHandle) {
    // The allocation fault makes construction fail, so the handle must be null. The later Assign
    // builds a fresh representation, so the handle is usable again.
    alloc_fault::FailNth(1);
    CRefString s("abc");
    alloc_fault::Reset();
    EXPECT_TRUE(s.IsNull());
    EXPECT_STREQ(s.Text(), "");
    s.Append("x");  // no crash, stays null
    EXPECT_TRUE(s.IsNull());
    s.Assign("back");
    EXPECT_STREQ(s.Text(), "back");
}

TEST(CharUpperTest, OnlyAsciiLettersChange) {
    // 0xE9 is above the ASCII range, and '{' and '`' sit just outside 'a'..'z'. All three must
    // come back unchanged.
    EXPECT_EQ(CharUpper(static_cast<std::uint8_t>(0xE9)), 0xE9);
    EXPECT_EQ(CharUpper('z'), 'Z');
    EXPECT_EQ(CharUpper('a'), 'A');
    EXPECT_EQ(CharUpper('{'), '{');
    EXPECT_EQ(CharUpper('`'), '`');
    EXPECT_EQ(CharUpper('Q'), 'Q');
}

}  // namespace
}  // namespace orvo::postoffice
