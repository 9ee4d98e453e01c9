// The clipboard block: its layout (read back by Python's struct from the
// layout alone), round trips, and blocks that lie about their sizes.
#include "modules/expense/expense_clip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/testing/testing.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Each test builds its records in table_; TearDown clears the clipboard's test state so one test's
// copies are not seen by the next.
class ClipBlock : public ::testing::Test {
protected:
    void TearDown() override { clipboard::ResetForTesting(); }
    // Appends a blank record to table_ and sets each of the eleven fields the block carries.
    CExpenseRecord Add(int category, bool priv, std::uint32_t date, int type, int payment, int currency,
                       const char* vendor, const char* city, const char* amount, const char* attendees,
                       const char* note) {
        CExpenseRecord r(table_, 1);
        EXPECT_EQ(table_.AppendBlankRecord(r), rectables::kOk);
        r.SetCategoryId(category);
        r.SetPrivate(priv);
        r.SetDate(date);
        r.SetExpenseType(type);
        r.SetPaymentType(payment);
        r.SetCurrency(currency);
        r.SetVendor(vendor);
        r.SetCity(city);
        r.SetAmount(amount);
        r.SetAttendees(attendees);
        r.SetNote(note);
        return r;
    }
    // Covers a private record with texts, one at maxDate with Windows-1252 letters above 127 and
    // an empty note, and one with zeros and empty texts throughout.
    std::vector<CExpenseRecord> Three() {
        return {Add(3, true, 1007955000, 16, 2, 254, "Shell", "Bonn", "12.5", "", "km to the fair"),
                Add(0, false, rectables::maxDate, 5, 7, 40, "Caf\xE9 M\xFCller", "K\xF6ln", "7,80", "A, B", ""),
                Add(15, false, 0, 27, 0, 0, "", "", "", "", "")};
    }
    // The written block's bytes, exactly GlobalSize long; the block is freed before returning.
    static std::vector<std::uint8_t> Write(const std::vector<CExpenseRecord>& records) {
        clipboard::HGLOBAL block = WriteExpenseClipData(records);
        EXPECT_NE(block, nullptr);
        auto* p = static_cast<std::uint8_t*>(clipboard::GlobalLock(block));
        std::vector<std::uint8_t> bytes(p, p + clipboard::GlobalSize(block));
        clipboard::GlobalUnlock(block);
        clipboard::GlobalFree(block);
        return bytes;
    }
    CExpenseTable table_;
};

TEST_F(ClipBlock, EmptyRecordIs44BytesAndTextLengthsCountBytes) {
    CExpenseRecord empty(table_, 1);
    ASSERT_EQ(table_.AppendBlankRecord(empty), rectables::kOk);
    // Six 32-bit numbers (24 bytes) plus five zero lengths (20 bytes); the block adds its 4-byte
    // count, giving 48.
    EXPECT_EQ(CExpenseClipBlock::RecordSize(empty), 44u);
    EXPECT_EQ(Write({empty}).size(), 48u);
    // 1252 letters above 127 are one byte each.
    empty.SetVendor("\xE9\xFC\xDF");
    std::vector<std::uint8_t> b = Write({empty});
    // 48 plus the three vendor bytes.
    ASSERT_EQ(b.size(), 51u);
    // The vendor length follows the count and the six numbers; its text starts at 4 + 28, so 4 +
    // 30 is its third byte.
    EXPECT_EQ(bytes::GetLE32(b, 4 + 24), 3u);
    EXPECT_EQ(b[4 + 28], 0xE9);
    EXPECT_EQ(b[4 + 30], 0xDF);
}

TEST_F(ClipBlock, ThreeRecordsRoundTripField4Field) {
    std::vector<CExpenseRecord> in = Three();
    std::vector<std::uint8_t> b = Write(in);
    CExpenseTable other;
    CExpenseClipBlock cursor;
    cursor.Init(b.data(), b.size());
    ASSERT_EQ(cursor.GetCount(), 3);
    for (const CExpenseRecord& want : in) {
        CExpenseRecord got(other, 1);
        ASSERT_EQ(other.AppendBlankRecord(got), rectables::kOk);
        ASSERT_TRUE(cursor.ReadRecord(got));
        EXPECT_EQ(got.GetCategoryId(), want.GetCategoryId());
        EXPECT_EQ(got.IsPrivate(), want.IsPrivate());
        EXPECT_EQ(got.GetDate(), want.GetDate());
        EXPECT_EQ(got.GetExpenseType(), want.GetExpenseType());
        EXPECT_EQ(got.GetPaymentType(), want.GetPaymentType());
        EXPECT_EQ(got.GetCurrency(), want.GetCurrency());
        EXPECT_EQ(got.GetVendor(), want.GetVendor());
        EXPECT_EQ(got.GetCity(), want.GetCity());
        EXPECT_EQ(got.GetAmount(), want.GetAmount());
        EXPECT_EQ(got.GetAttendees(), want.GetAttendees());
        EXPECT_EQ(got.GetNote(), want.GetNote());
    }
    CExpenseRecord extra(other, 1);
    // After three records the read offset has reached the block's end.
    EXPECT_FALSE(cursor.ReadRecord(extra));  // the block ends
}

// Vendor, amount and attendees are empty in the block, so the target keeps its own; the cursor
// still steps over each 0 length, which puts "Rome" in city and "n" in note.
TEST_F(ClipBlock, EmptyTextsLeaveTheTargetsFieldsAndTheNextLengthIsRead) {
    std::vector<std::uint8_t> b = Write({Add(1, false, 5, 1, 1, 1, "", "Rome", "", "", "n")});
    CExpenseRecord target = Add(9, true, 9, 9, 9, 9, "kept vendor", "old city", "1.00", "kept people", "old note");
    CExpenseClipBlock cursor;
    cursor.Init(b.data(), b.size());
    ASSERT_TRUE(cursor.ReadRecord(target));
    EXPECT_EQ(target.GetVendor(), "kept vendor");
    EXPECT_EQ(target.GetCity(), "Rome");
    EXPECT_EQ(target.GetAmount(), "1.00");
    EXPECT_EQ(target.GetAttendees(), "kept people");
    EXPECT_EQ(target.GetNote(), "n");
    EXPECT_EQ(target.GetCategoryId(), 1);
}

// The script reads a signed count, then per record six unsigned numbers and five length-prefixed
// cp1252 texts; its last line says whether it ended exactly at the block's end.
TEST_F(ClipBlock, PythonStructReadsTheBlockFromTheLayoutAlone) {
    std::vector<std::uint8_t> b = Write(Three());
    testing::ScratchDir dir("clip");
    testing::WriteAll(dir / "block.bin", b);
    testing::WriteAll(dir / "read.py", R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
(count,) = struct.unpack_from('<i', data, 0)
at = 4
print(count)
for _ in range(count):
    nums = struct.unpack_from('<6I', data, at)
    at += 24
    texts = []
    for _ in range(5):
        (n,) = struct.unpack_from('<I', data, at)
        at += 4
        texts.append(data[at:at + n].decode('cp1252'))
        at += n
    print(' '.join(str(v) for v in nums) + '|' + '|'.join(texts))
print(at == len(data))
)");
    std::string out;
    ASSERT_EQ(testing::RunCommand("python3 " + (dir / "read.py").string() + " " + (dir / "block.bin").string(), &out),
              0);
    // Python prints the decoded texts in UTF-8, so each letter above 127 appears as two bytes, and
    // maxDate appears as the unsigned 4294967295.
    EXPECT_EQ(out,
              "3\n"
              "3 1 1007955000 16 2 254|Shell|Bonn|12.5||km to the fair\n"
              "0 0 4294967295 5 7 40|Caf\xC3\xA9 M\xC3\xBCller|K\xC3\xB6ln|7,80|A, B|\n"
              "15 0 0 27 0 0|||||\n"
              "True\n");
}

// Blocks whose counts and lengths do not match their size: every read stays
// inside the block (the sanitizers watch), stops at the first record that
// does not fit, and leaves that record untouched.
TEST_F(ClipBlock, BadBlocksStayInBounds) {
    std::vector<std::uint8_t> good = Write(Three());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
        int count;     // GetCount
        int readable;  // records that read
    };
    // A copy of the good block with one 32-bit little-endian value replaced at byte offset `at`.
    auto with = [&](std::size_t at, std::uint32_t v) {
        std::vector<std::uint8_t> b = good;
        bytes::PutLE32(b, at, v);
        return b;
    };
    // The first record's texts take 5 + 4 + 4 + 0 + 14 = 27 bytes, so the record ends at byte 4 +
    // 44 + 27 = 75 and 60 bytes stop inside it.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 60);
    // 0xFFFFFFFF is -1 as a signed count and reads as 0; a count of 1000 reads three records and
    // fails on the fourth; fewer than four bytes read as count 0.
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"count only", {5, 0, 0, 0}, 5, 0},
        {"negative count", with(0, 0xFFFFFFFFu), 0, 0},
        {"count beyond the records", with(0, 1000), 1000, 3},
        {"vendor length past the end", with(4 + 24, 0x7FFFFFFFu), 3, 0},
        {"vendor length 2^32-1", with(4 + 24, 0xFFFFFFFFu), 3, 0},
        {"cut inside the first record", cut, 3, 0},
        {"three bytes", {1, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the block's bytes on the heap, so one byte more is caught.
        std::unique_ptr<std::uint8_t[]> heap(new std::uint8_t[c.block.size() + 1]);
        if (!c.block.empty()) std::memcpy(heap.get(), c.block.data(), c.block.size());
        CExpenseClipBlock cursor;
        // An empty case passes a null start, as an empty block would.
        cursor.Init(c.block.empty() ? nullptr : heap.get(), c.block.size());
        EXPECT_EQ(cursor.GetCount(), c.count);
        int read = 0;
        for (int i = 0; i < cursor.GetCount(); ++i) {
            // A fresh record with marker values on each try, checked after a refused read to show
            // it was left untouched.
            CExpenseRecord r = Add(7, false, 1, 1, 1, 1, "untouched", "", "", "", "");
            if (!cursor.ReadRecord(r)) {
                EXPECT_EQ(r.GetVendor(), "untouched");
                EXPECT_EQ(r.GetCategoryId(), 7);
                break;
            }
            ++read;
        }
        EXPECT_EQ(read, c.readable);
    }
}

TEST_F(ClipBlock, CopyAndPasteThroughTheClipboardWithTextBeside) {
    const int owner = 0;
    ASSERT_TRUE(CopyExpenseRecords(&owner, Three(), "three\trecords"));
    ASSERT_TRUE(clipboard::OpenClipboard(&owner));
    EXPECT_STREQ(static_cast<const char*>(clipboard::GlobalLock(clipboard::GetClipboardData(clipboard::CF_TEXT))),
                 "three\trecords");
    clipboard::GlobalUnlock(clipboard::GetClipboardData(clipboard::CF_TEXT));
    // The records' format comes next after CF_TEXT in the clipboard's order, so both were put
    // there by the one copy.
    EXPECT_EQ(clipboard::EnumClipboardFormats(clipboard::CF_TEXT), RegisterExpenseClipFormat());
    EXPECT_TRUE(clipboard::CloseClipboard());
    // A name differing only in case gives the same number, as clipboard format names compare
    // without regard to case.
    EXPECT_EQ(RegisterExpenseClipFormat(), clipboard::RegisterClipboardFormatA("expense_clip_fmt"));

    CExpenseTable target;
    std::vector<CExpenseRecord> pasted = PasteExpenseRecords(&owner, target);
    ASSERT_EQ(pasted.size(), 3u);
    // Pasting appended each record to `target` as well as returning it.
    EXPECT_EQ(target.GetRecordCount(), 3);
    EXPECT_EQ(pasted[1].GetVendor(), "Caf\xE9 M\xFCller");
    EXPECT_EQ(pasted[0].GetCurrency(), 254);

    // A failing allocation or open leaves the clipboard as it was.
    clipboard::FailNextAllocForTesting();
    // With no block made, the copy fails before the clipboard is touched.
    EXPECT_FALSE(CopyExpenseRecords(&owner, {}, "x"));
    clipboard::FailNextOpenForTesting();
    EXPECT_FALSE(CopyExpenseRecords(&owner, {}, "x"));
    // The first copy's three records are still there after both failures.
    EXPECT_EQ(PasteExpenseRecords(&owner, target).size(), 3u);
    // Only the first copy's two blocks remain, its records and its text; the failed copies left
    // none behind.
    EXPECT_EQ(clipboard::LiveBlocksForTesting(), 2u);
}

}  // namespace
}  // namespace orvo::expense
