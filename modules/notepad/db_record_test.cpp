/*
 * Tests CDbRecord's observable rules: the order of Compare's results, buffer handling in
 * CopyDataOut and Describe, and the 32 reported for an empty attribute word. They also cover copy
 * independence and both directions of the transfer-block conversion, including its size checks.
 */
#include "modules/notepad/db_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/notepad/store_status.h"

namespace orvo::notepad {
namespace {

// Builds a record from an identifier, data bytes and category, and checks that SetData reports 0.
// The bytes are copied, so the string may go away afterwards.
CDbRecord DbRec(std::int32_t id, const std::string& data, std::int32_t category = 0) {
    CDbRecord r;
    r.SetId(id);
    r.SetCategory(category);
    EXPECT_EQ(0, r.SetData(static_cast<std::uint32_t>(data.size()), data.data()));
    return r;
}

TEST(Record, CompareNamesTheFirstDifference) {
    const CDbRecord base = DbRec(1, "abc", 2);
    struct Case {
        CDbRecord other;
        int expected;
    };
    // priv also differs from base in identifier, which shows that the private check is reached
    // once data and category match.
    CDbRecord priv = DbRec(9, "abc", 2);
    priv.SetPrivate(1);
    const Case cases[] = {
        {DbRec(5, "abc", 2), 0},  // identifiers do not count
        {DbRec(1, "abcd", 2), 1}, {DbRec(1, "abd", 2), 2}, {DbRec(1, "abc", 3), 3}, {priv, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(base.Compare(c.other), c.expected);
}

TEST(Record, CopyDataOutChecksTheBuffer) {
    const CDbRecord r = DbRec(1, "hello");
    char buf[8];
    std::uint32_t size = 4;
    EXPECT_EQ(r.CopyDataOut(buf, &size), kBufferTooSmall);
    EXPECT_EQ(size, 5u);
    size = sizeof buf;
    EXPECT_EQ(r.CopyDataOut(buf, &size), kOk);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(r.CopyDataOut(nullptr, &size), kNullBuffer);
    // An empty record succeeds with size 0 and writes only a terminating zero into buf.
    CDbRecord empty;
    size = sizeof buf;
    EXPECT_EQ(empty.CopyDataOut(buf, &size), kOk);
    EXPECT_EQ(size, 0u);
}

TEST(Record, AttributesOrNoneGives32WithoutBits) {
    CDbRecord r;
    // A record with no bits reports kAttrNone (32). Once a bit is set, the real word comes back;
    // archived alone gives 2.
    EXPECT_EQ(r.GetAttributesOrNone(), 32u);
    r.SetArchived(true);
    EXPECT_EQ(r.GetAttributesOrNone(), 2u);
    r.SetArchived(false);
    EXPECT_TRUE(r.HasNoAttributes());
}

TEST(Record, CopiesAreIndependent) {
    CDbRecord a = DbRec(3, "xyz", 1);
    a.SetMarked(true);
    a.SetTransferIndex(7);
    // Changing a's data after the copy must leave b's three bytes alone. Marks and transfer index
    // travel with the copy.
    CDbRecord b(a);
    EXPECT_EQ(0, a.SetData(1, "q"));
    EXPECT_EQ(b.GetDataLength(), 3u);
    EXPECT_TRUE(b.IsMarked());
    EXPECT_EQ(b.GetTransferIndex(), 7);
    // Reset returns b to its defaults, including transfer index -1.
    EXPECT_EQ(0, b.Reset());
    EXPECT_EQ(b.GetId(), -1);
    EXPECT_EQ(b.GetDataLength(), 0u);
    EXPECT_EQ(b.GetTransferIndex(), -1);
}

TEST(TransferBlock, AttributeByteMapsToRecordBits) {
    struct Case {
        std::uint8_t byte;
        std::uint32_t attributes;
        bool isPrivate;
    };
    // 0x00 is below 16, so it gives 32. 0x08 gives 32 + 2. 0xC8 is at least 16 and gives deleted,
    // modified and archived: 1 + 4 + 2. 0x10 gives an empty word with the private flag set.
    const Case cases[] = {
        {0x00, 32, false}, {0x08, 32 + 2, false},  // below 16 still counts as "no attributes" first
        {0x80, 1, false},  {0x40, 4, false},      {0xC8, 1 + 4 + 2, false}, {0x10, 0, true}, {0x90, 1, true},
    };
    for (const Case& c : cases) {
        std::uint8_t data[3] = {1, 2, 3};
        RemoteRecordBlock b;
        b.handle = 0x5A;
        b.recordId = 77;
        b.index = 4;
        b.attributes = c.byte;
        b.category = 9;
        b.recordSize = 3;
        b.bufferSize = 3;
        b.data = data;
        CDbRecord r;
        // The record starts marked so the test can see that FromTransferBlock clears marks.
        r.SetMarked(true);
        ASSERT_EQ(r.FromTransferBlock(b), kOk);
        EXPECT_EQ(r.GetAttributes(), c.attributes) << int(c.byte);
        EXPECT_EQ(r.IsPrivate(), c.isPrivate) << int(c.byte);
        EXPECT_EQ(r.GetId(), 77);
        EXPECT_EQ(r.GetIndex(), 4);
        EXPECT_EQ(r.GetCategory(), 9);
        EXPECT_EQ(r.GetTransferHandle(), 0x5A);
        EXPECT_FALSE(r.IsMarked());
        EXPECT_EQ(r.GetDataLength(), 3u);
    }
}

TEST(TransferBlock, RecordSizeMustLieInsideTheBuffer) {
    std::uint8_t data[4] = {};
    RemoteRecordBlock b;
    b.recordSize = 100;
    b.bufferSize = 4;
    b.data = data;
    // The record is filled first so the test can see that a refused block keeps its identifier and
    // data.
    CDbRecord r = DbRec(1, "keep");
    EXPECT_EQ(r.FromTransferBlock(b), kBufferTooSmall);
    EXPECT_EQ(r.GetId(), 1);
    EXPECT_EQ(r.GetDataLength(), 4u) << "a refused block changes nothing";
    // A nonzero record size with no data pointer is refused even though it fits the buffer.
    b.recordSize = 2;
    b.data = nullptr;
    EXPECT_EQ(r.FromTransferBlock(b), kNullArgument);
}

TEST(TransferBlock, ToBlockWritesFlagsIndexAndData) {
    CDbRecord r = DbRec(42, "data!", 3);
    r.SetIndex(6);
    r.SetDeleted(true);
    r.SetModified(true);
    r.SetArchived(true);
    r.SetPrivate(1);
    r.SetTransferHandle(0x21);
    std::uint8_t buf[8] = {};
    RemoteRecordBlock b;
    b.bufferSize = 4;
    b.data = buf;
    EXPECT_EQ(r.ToTransferBlock(&b), kBufferTooSmall);
    b.bufferSize = sizeof buf;
    // conduitValue is preset to show that the conversion leaves it alone.
    b.conduitValue = 0xABCD;
    ASSERT_EQ(r.ToTransferBlock(&b), kOk);
    EXPECT_EQ(b.recordId, 42u);
    EXPECT_EQ(b.index, 6);
    EXPECT_EQ(b.category, 3);
    EXPECT_EQ(b.recordSize, 5u);
    EXPECT_EQ(std::memcmp(buf, "data!", 5), 0);
    EXPECT_EQ(b.handle, 0x21);
    EXPECT_EQ(b.attributes, 0x80 | 0x08 | 0x40 | 0x10);
    EXPECT_EQ(b.conduitValue, 0xABCDu) << "the conduit value is not touched";

    // A transfer index, once set, replaces the record's index 6 in the block.
    r.SetTransferIndex(11);
    ASSERT_EQ(r.ToTransferBlock(&b), kOk);
    EXPECT_EQ(b.index, 11);
}

TEST(Record, DescribeNeedsRoomForTheLine) {
    CDbRecord r;
    // Identifier -1 with index 5 selects the index form of the line, so the text must contain 5.
    r.SetIndex(5);
    char text[64];
    // Four bytes is too little; the first call reports the needed size, and the second call uses
    // it.
    std::uint32_t size = 4;
    EXPECT_EQ(r.Describe(text, &size), kBufferTooSmall);
    EXPECT_GT(size, 4u);
    ASSERT_LE(size, sizeof text);
    EXPECT_EQ(r.Describe(text, &size), kOk);
    EXPECT_NE(std::string(text).find('5'), std::string::npos);
}

}  // namespace
}  // namespace orvo::notepad
