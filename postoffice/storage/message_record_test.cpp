/*
 * Tests the message record. Selectors map to one-byte field codes. Each field is stored as a code
 * byte, a length byte and its data after a 32-byte head. Buffers grow in steps. A stored record is
 * read back through a fresh parser, which loads the trailing part only when asked. Invalid or
 * damaged records read as empty. Stored(number) opens a parser on a stored record, and Stored(0)
 * gives a new, unsaved one; Send stores a message built from first and trailing fields. The
 * fixture's helpers read fields and attributes through such a parser.
 */
#include "postoffice/storage/message_record.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/testing/testing.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::Field;
using testsupport::MessageFields;
namespace fault = files::fault;

// Fixture helpers that read a record back the way a caller would, so each test compares plain
// codes, strings and integers.
class RecordTest : public testsupport::StoreTest {
protected:
    // Codes of the fields in order, as a fresh reader sees them.
    std::vector<int> Codes(std::int32_t number) {
        // A new parser each time, so the list reflects what loading from the store yields,
        // including any rewriting done for the session's login.
        auto r = Stored(number);
        std::vector<int> codes;
        std::uint16_t pos = 0;
        while (std::uint16_t at = r->ReadField(0, &pos)) codes.push_back(r->Bytes()[at]);
        return codes;
    }
    std::string Text(CMessageRecordParser& r, std::uint32_t id, std::uint16_t position = 0) {
        char buf[kAttributeBufferSize];
        // Filled with 'x' first so that an attribute written without its terminating zero shows up
        // as a wrong string rather than passing by chance.
        std::memset(buf, 'x', sizeof buf);
        if (!r.GetAttribute(id, buf, position)) return "<none>";
        return buf;
    }
    std::int64_t Number(CMessageRecordParser& r, std::uint32_t id, std::uint16_t position = 0) {
        std::uint8_t buf[kAttributeBufferSize] = {};
        // Filled with 0x55 so that bytes the attribute did not write change the result instead of
        // reading as zero.
        std::memset(buf, 0x55, sizeof buf);
        if (!r.GetAttribute(id, buf, position)) return -999999;
        // The top four bits of the id choose the width: type 4 yields a 32-bit unsigned value, the
        // others a 16-bit one.
        const std::uint32_t type = id >> 28;
        if (type == 4) {
            std::uint32_t v;
            std::memcpy(&v, buf, 4);
            return v;
        }
        std::int16_t v;
        std::memcpy(&v, buf, 2);
        // Only 0x20400000 is read as signed, because the tests store negative priorities such as
        // -3 under it; every other 16-bit value is read as unsigned.
        return id == 0x20400000 ? v : static_cast<std::uint16_t>(v);
    }
    // A stored record's head changed in memory and written back.
    template <typename F>
    void RewriteHead(std::int32_t number, F change) {
        auto r = Stored(number);
        // A sound record must report its 32-byte head here; the change below is then made to the
        // head in memory, written back and flushed as exactly 32 bytes, so the fields after the
        // head stay as they were.
        ASSERT_EQ(r->Seek(-1), 32);
        change(*r);
        ASSERT_EQ(r->WriteHead(), 1);
        ASSERT_EQ(store_->FlushExact(), 32);
    }
};

// Codes 1 to 26 map to a single bit (code 1 to 0x2, code 26 to 0x04000000), while codes from 27
// are 0x08000000 plus the code. Bits from 0x10000000 upward are ignored when decoding, so
// 0x20004000 still gives 14.
TEST(FieldSelectors, CodesSelectorsAndTheMatchingRule) {
    for (int code = 1; code <= 60; ++code)
        EXPECT_EQ(CodeOfSelector(SelectorOfCode(static_cast<std::uint8_t>(code))), code) << code;
    struct {
        std::uint32_t selector;
        int code;
    } const codes[] = {{0x0800001D, 29}, {0x20004000, 14}, {0x10000002, 1},  {0x2, 1},         {0x04000000, 26},
                       {0x1800001F, 31}, {0x40000, 18},    {0x0800001C, 28}, {0x00100000, 20}, {0, 0}};
    // Selector 0 decodes to code 0 and code 0 encodes to 0, so neither names a field.
    for (const auto& c : codes) EXPECT_EQ(CodeOfSelector(c.selector), c.code) << std::hex << c.selector;
    EXPECT_EQ(SelectorOfCode(1), 0x2u);
    EXPECT_EQ(SelectorOfCode(26), 0x04000000u);
    EXPECT_EQ(SelectorOfCode(27), 0x0800001Bu);
    EXPECT_EQ(SelectorOfCode(0), 0u);
    struct {
        std::uint32_t field, wanted;
        bool match;
    } const rules[] = {
        {0x8, 0x10000008, true},
        {0x8, 0x18, true},
        {0x8, 0x10, false},
        {0x0800001C, 0x0800001C, true},
        {0x0800001C, 0x10, false},  // an extended selector shares no bits
        {0x10, 0x0800001C, false},
        {0x0800001F, 0x1800001F, true},
        {0x0800001C, 0x0800001D, false},
        {0x40, 0, true},
        {0, 0x2, false},
    };
    // Single-bit selectors match when the wanted selector shares the bit, whatever else it
    // carries. An extended selector matches only the same code, ignoring the upper bits, so
    // 0x0800001C never matches 0x0800001D. A wanted 0 matched the field 0x40, and a field selector
    // of 0 matched nothing.
    for (const auto& r : rules)
        EXPECT_EQ(SelectorMatches(r.field, r.wanted), r.match) << std::hex << r.field << " " << r.wanted;
}

TEST_F(RecordTest, ANewRecordAndItsFirstFields) {
    // Number 0 gives a new, unsaved record: just the head, reference count 0, total 0, stamped
    // with the current date and time.
    auto r = Stored(0);
    EXPECT_EQ(r->Length(), 32);
    EXPECT_EQ(r->HeadLength(), 32);
    EXPECT_EQ(r->RecordKind(), 'M');
    EXPECT_EQ(r->RefCount(), 0);
    EXPECT_EQ(r->Total(), 0u);
    PackedDate today;
    today.SetToday();
    PackedTime now;
    now.SetNow();
    EXPECT_EQ(r->Date(), today.Value());
    EXPECT_EQ(r->Time(), now.Value());
    EXPECT_EQ(r->ListWords(), (std::array<std::uint32_t, 3>{4, 0, 0}));

    // An empty string under 0x10000020 stores length 1 holding only the terminating zero (5, 1,
    // 0), while the same empty string under 0x10000 stores length 0 (16, 0).
    ASSERT_EQ(r->WriteField(0x10000020, ""), 1);
    ASSERT_EQ(r->WriteField(0x10000, ""), 1);
    // A flag selector takes no data and stores code 14 with length 0.
    ASSERT_EQ(r->WriteField(0x20004000, nullptr), 1);
    const std::int8_t priority = -3;
    // The priority is one byte: -3 is stored as 0xFD under code 22.
    ASSERT_EQ(r->WriteField(0x20400000, &priority), 1);
    const std::uint8_t options[2] = {0x34, 0x12};
    // The two option bytes are stored as given (28, 2, 0x34, 0x12), and Number reads them back
    // little-endian as 0x1234.
    ASSERT_EQ(r->WriteField(0x0800001C, options), 1);
    const Bytes want = {5, 1, 0, 16, 0, 14, 0, 22, 1, 0xFD, 28, 2, 0x34, 0x12};
    EXPECT_EQ(r->Length(), 32 + want.size());
    EXPECT_EQ(Bytes(r->Bytes() + 32, r->Bytes() + r->Length()), want);
    EXPECT_EQ(Number(*r, 0x20400000), -3);
    EXPECT_EQ(Number(*r, 0x0800001C), 0x1234);

    // A field's data stays within 127 bytes: longer data is refused, not cut.
    EXPECT_EQ(r->WriteField(0x10000, std::string(127, 'a').c_str()), 0);
    // The length byte counts the terminating zero, so 126 characters make 127 data bytes, the most
    // allowed.
    EXPECT_EQ(r->WriteField(0x10000, std::string(126, 'a').c_str()), 1);
    EXPECT_EQ(r->InsertFieldValue(32, 0x10000, std::string(127, 'b').c_str()), 0);
    // Only the 126-character write added anything: 1 code byte, 1 length byte and 127 data bytes,
    // which comes to 129.
    EXPECT_EQ(r->Length(), 32 + want.size() + 129);
}

TEST_F(RecordTest, BuffersGrowInBlockStepsAndAFailedGrowthDropsTheBuffer) {
    auto r = Stored(0);
    struct {
        std::uint32_t n;
        int ok;
        std::uint16_t size;
    } const steps[] = {{1, 1, 512},     {511, 1, 512},   {512, 1, 512},   {513, 1, 1024},
                       {1536, 1, 2048}, {4095, 1, 4096}, {4096, 1, 4096}, {4097, 0, 4096}};
    ASSERT_EQ(r->WriteField(0x10000020, "kept"), 1);
    for (const auto& s : steps) {
        EXPECT_EQ(r->EnsureBuffer(s.n), s.ok) << s.n;
        EXPECT_EQ(r->BufferSize(), s.size) << s.n;
    }
    // Growing the buffer keeps the fields already written.
    EXPECT_EQ(Text(*r, 0x10000020), "kept");
    auto small = Stored(0);
    // The first allocation fails, so the record is left with no buffer at all instead of its old
    // one. Writes, the kind and field reads then all give 0.
    alloc_fault::FailNth(1);
    EXPECT_EQ(small->EnsureBuffer(600), 0);
    alloc_fault::Reset();
    EXPECT_EQ(small->BufferSize(), 0);
    EXPECT_EQ(small->WriteField(0x10000020, "x"), 0);
    EXPECT_EQ(small->RecordKind(), 0);
    EXPECT_EQ(small->ReadField(0, nullptr), 0);
}

TEST_F(RecordTest, EveryFieldCodeReadsBackThroughAFreshParser) {
    const std::uint8_t options[2] = {7, 1};
    const std::uint8_t app[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::int8_t priority = 2;
    auto r = Stored(0);
    ASSERT_EQ(r->WriteField(0x10000020, "Subject"), 1);
    ASSERT_EQ(r->WriteField(0x80, "item.txt"), 1);
    ASSERT_EQ(r->WriteField(0x20004000, nullptr), 1);
    ASSERT_EQ(r->WriteField(0x20400000, &priority), 1);
    ASSERT_EQ(r->WriteField(0x0800001C, options), 1);
    ASSERT_EQ(r->WriteField(0x0800001D, app), 1);
    ASSERT_EQ(r->WriteField(0x0800001F, "Origin"), 1);
    // Inserted at offset 32, ahead of all first-part fields; InsertField stores the given number
    // of data bytes, here 18.
    ASSERT_EQ(r->InsertField(32, 0x40, 18), 1);  // a part entry
    const std::uint16_t firstEnd = r->Length();
    const std::vector<std::pair<int, std::string>> trailing = {
        {1, "Lia Ortega"}, {3, "r3"},  {4, "r4"},   {8, "r8"},   {9, "r9"},   {10, "r10"}, {11, "r11"},   {12, "r12"},
        {13, "r13"},       {15, "rt"}, {16, "o16"}, {17, "r17"}, {18, "r18"}, {20, "dn"},  {30, "hidden"}};
    for (const auto& [code, text] : trailing) ASSERT_EQ(r->WriteField(SelectorOfCode(code), text.c_str()), 1) << code;
    ASSERT_EQ(r->WriteField(0x200000, ""), 1);
    ASSERT_EQ(r->InsertField(r->Length(), 0x80000, 18), 1);  // an enclosure entry
    // The head is set by hand to cover the fields written so far as the first part; the rest
    // becomes the trailing part, which starts right after it and ends at the total.
    r->SetHeadLength(firstEnd);
    r->SetTrailingOffset(firstEnd);
    r->SetTotal(r->Length());
    // The head's counts describe the fields: one item name, one part entry.
    r->SetItemCount(1);
    r->SetPartCount(1);
    const std::int32_t n = testsupport::StoreRecord(&storeSession_, *r);
    ASSERT_GT(n, 0);

    auto back = Stored(n);
    ASSERT_EQ(back->Length(), r->Length());
    // The 0x0800001F field makes the reader stop at the first part's end.
    EXPECT_EQ(back->LoadedLength(), r->HeadLength());  // the originator holds the trailing part back
    // Asking for the sender, a trailing field, loads the rest, so the byte comparison below sees
    // the whole record.
    ASSERT_NE(back->ReadField(0x2, nullptr), 0);
    EXPECT_EQ(Bytes(back->Bytes() + 32, back->Bytes() + back->Length()),
              Bytes(r->Bytes() + 32, r->Bytes() + r->Length()));
    for (const auto& [code, text] : trailing) {
        std::uint16_t pos = 0;
        const std::uint16_t at = back->ReadField(SelectorOfCode(code), &pos);
        ASSERT_NE(at, 0) << code;
        EXPECT_EQ(back->Bytes()[at], code);
        EXPECT_EQ(Text(*back, 0x10000003, at), text) << code;
        // After the field: its code byte, its length byte, the text and its terminating zero.
        EXPECT_EQ(pos, at + 2 + text.size() + 1);
    }
    EXPECT_EQ(Text(*back, 0x10000020), "Subject");
    // 0x10000002 answers with the 0x0800001F field when one exists, not with the sender.
    EXPECT_EQ(Text(*back, 0x10000002), "Origin");
    EXPECT_EQ(Number(*back, 0x20004000), 1);
    // 0x20200000 reads 1 here because a code-21 field was written; the attributes test, which has
    // none, reads 0.
    EXPECT_EQ(Number(*back, 0x20200000), 1);
    EXPECT_EQ(Number(*back, 0x20400000), 2);
    EXPECT_EQ(Number(*back, 0x0800001C), 0x107);
    std::uint8_t got[kAttributeBufferSize];
    ASSERT_NE(back->GetAttribute(0x0800001D, got, 0), nullptr);
    EXPECT_EQ(0, std::memcmp(got, app, 12));
    // Slot 0 is the part entry inserted at offset 32; slot 1 is beyond the one item counted in the
    // head and gives 0.
    EXPECT_EQ(back->ItemSlot(0), 32);
    EXPECT_EQ(back->ItemSlot(1), 0);
    EXPECT_NE(back->ReadField(0x80000, nullptr), 0);
    // The entry found for 0x40 carries code 6, the single bit 0x40.
    EXPECT_EQ(back->Bytes()[back->ReadField(0x40, nullptr)], 6);
}

TEST_F(RecordTest, TheTrailingPartWaitsBehindAnOriginatorUntilItIsAskedFor) {
    const std::int32_t n = Send({.first = {{0x10000020, "Hello"}, {0x0800001F, "Origin"}},
                                 .trailing = {{0x2, "Lia Ortega"}, {0x8, "Bob"}},
                                 .contents = {}});
    auto r = Stored(n);
    // The first part is the head, then the subject (1 + 1 + 5 + 1 = 8), then the 0x0800001F text
    // (1 + 1 + 6 + 1 = 9). The trailing fields add 13 and 6.
    const std::uint16_t firstEnd = 32 + 8 + 9;
    ASSERT_EQ(r->Length(), firstEnd + 13 + 6);
    EXPECT_EQ(r->LoadedLength(), firstEnd);
    // First-part-only fields never load it, found or not.
    for (std::uint32_t sel : {0x20400000u, 0x0800001Cu, 0x80u, 0x10000080u, 0x20004000u}) {
        EXPECT_EQ(r->ReadField(sel, nullptr), 0) << std::hex << sel;
        EXPECT_EQ(r->LoadedLength(), firstEnd);
    }
    // A first-part hit is found at 32 + 8 and also leaves the trailing part unloaded.
    EXPECT_EQ(r->ReadField(0x0800001F, nullptr), 32 + 8);
    EXPECT_EQ(r->LoadedLength(), firstEnd);
    // A trailing selector loads the rest; the second trailing field starts 13 bytes after the
    // first part's end.
    EXPECT_EQ(r->ReadField(0x8, nullptr), firstEnd + 13);
    EXPECT_EQ(r->LoadedLength(), r->Length());

    // Without an originator the whole record is loaded at once.
    const std::int32_t m = Send();
    auto s = Stored(m);
    // Length() reads the record: called first, not as a sibling argument
    // (whose order of evaluation the compiler chooses).
    const std::uint16_t whole = s->Length();
    ASSERT_GT(whole, firstEnd);
    EXPECT_EQ(s->LoadedLength(), whole);
}

TEST_F(RecordTest, InvalidHeadsAreRefusedAndReadAsEmpty) {
    // Each case takes a freshly sent, sound record, breaks one head value on disk, and expects the
    // parser to treat the whole record as absent.
    struct Case {
        const char* what;
        void (*change)(CMessageRecord&);
    } const cases[] = {
        {"kind X", [](CMessageRecord& r) { r.SetRecordKind('X'); }},
        {"count 0", [](CMessageRecord& r) { r.SetRefCount(0); }},
        {"negative count", [](CMessageRecord& r) { r.SetRefCount(-4); }},
        {"first-part end 31", [](CMessageRecord& r) { r.SetHeadLength(31); }},
        {"first-part end 4097", [](CMessageRecord& r) { r.SetHeadLength(4097); }},
        {"trailing part past the room", [](CMessageRecord& r) { r.SetTotal(r.TrailingOffset() + 4096); }},
        {"trailing offset past the total", [](CMessageRecord& r) { r.SetTrailingOffset(r.Total() + 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t n = Send();
        RewriteHead(n, c.change);
        auto r = Stored(n);
        // A rejected head leaves the parser empty: Seek reports 0, the reference count reads -1,
        // and the kind cannot be set again.
        EXPECT_EQ(r->Seek(-1), 0);
        EXPECT_EQ(r->Total(), 0u);
        EXPECT_EQ(r->RefCount(), -1);
        EXPECT_EQ(r->HeadLength(), 0);
        r->SetRecordKind('M');
        EXPECT_EQ(r->RecordKind(), 0);
        EXPECT_EQ(r->Length(), 0);
        EXPECT_EQ(r->ReadField(0, nullptr), 0);
        EXPECT_EQ(Text(*r, 0x10000020), "");
        EXPECT_EQ(Number(*r, 0x20000005), 0);
    }
    // Another stamp than the one expected.
    const std::int32_t n = Send();
    auto any = Stored(n);
    // The stamp of the last stored record; opening with that stamp loads the record, while any
    // other stamp reads as empty.
    const std::uint32_t stamp = Header(kHdrLastStamp);
    EXPECT_EQ(Stored(n, stamp)->Length(), any->Length());
    EXPECT_EQ(Stored(n, stamp + 1)->Length(), 0);
    EXPECT_EQ(Stored(n, stamp + 1)->RefCount(), -1);
    // A number without an index entry, and number 0 as a stored record.
    EXPECT_EQ(Stored(999)->Length(), 0);
    // MessageOffset gives -1 both for 0 and for a number that has no index entry.
    EXPECT_EQ(MessageOffset(*db_, 0), -1);
    EXPECT_EQ(MessageOffset(*db_, 999), -1);
}

TEST_F(RecordTest, DamagedPartsReadAsEmpty) {
    // Hand-built parts written raw, so the reader's checks on field lengths and part ends are
    // tested without going through WriteField.
    Bytes first, trailing;
    testsupport::PutField(first, 5, "Subject");
    testsupport::PutField(trailing, 1, "Lia Ortega");
    testsupport::PutField(trailing, 3, "Bob");
    struct Case {
        const char* what;
        Bytes first, trailing;
        int firstEndDelta;
    } cases[] = {
        {"sound", first, trailing, 0},
        {"first part ends early", first, trailing, -1},
        {"first part runs over", first, trailing, +1},
        {"length above 127", {5, 200, 'a'}, trailing, 0},
        {"trailing field runs past the end", first, {1, 40, 'L'}, 0},
        {"trailing length above 127", first, {3, 129, 0}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Padded to 131 bytes, so the 129-byte field fits inside the part; only the rule that a
        // length may not exceed 127 is broken.
        if (std::string(c.what) == "trailing length above 127") c.trailing.resize(131, 'x');
        const auto firstEnd = static_cast<std::uint16_t>(32 + c.first.size() + c.firstEndDelta);
        const auto total = static_cast<std::uint32_t>(firstEnd + c.trailing.size());
        std::int32_t number = 0;
        std::uint32_t stamp = 0;
        int atEnd = 0;
        // Reserves room for a record of the given total and returns its offset, filling in the new
        // number and the stamp that the head must carry.
        const std::int32_t at = AllocMessageSpace(*db_, &number, &stamp, &atEnd, total);
        ASSERT_GE(at, 0);
        Bytes body = c.first;
        body.resize(firstEnd - 32u, 0);
        // The head has kind 'M', reference count 1, and the first part's end and the trailing
        // offset both at firstEnd, so the trailing part follows directly.
        testsupport::WriteRawRecord(*store_, at, testsupport::MakeHead('M', 1, stamp, firstEnd, firstEnd, total), body,
                                    {}, c.trailing);
        auto r = Stored(number);
        const bool sound = std::string(c.what) == "sound";
        EXPECT_EQ(r->Length(), sound ? total : 0u);
        EXPECT_EQ(Text(*r, 0x10000002), sound ? "Lia Ortega" : "");
        EXPECT_EQ(r->ReadField(0x8, nullptr) != 0, sound);
        // A damaged record also refuses writes, not just reads.
        EXPECT_EQ(r->WriteField(0x10000, "more"), sound ? 1 : 0);
    }
}

TEST_F(RecordTest, ARecordThatCannotGrowPastTheLimitKeepsNoHalfGroup) {
    auto r = Stored(0);
    // 31 fields of 129 bytes bring the length to 32 + 3999 = 4031; the 54-byte field below makes
    // it 4085.
    for (int i = 0; i < 31; ++i) ASSERT_EQ(r->WriteField(0x10000, std::string(126, 'f').c_str()), 1);
    ASSERT_EQ(r->WriteField(0x10000, std::string(51, 'g').c_str()), 1);
    ASSERT_EQ(r->Length(), 4085);
    ASSERT_EQ(r->WriteField(0x8, "Bob"), 1);  // a group starts at 4085
    EXPECT_EQ(r->Length(), 4091);
    // This field would reach 4085 + 6 + 10 = 4101, past 4096, so it is refused. It is not a route
    // or directory name, so the group it would follow stays.
    EXPECT_EQ(r->WriteField(0x10000, "no room"), 0);
    EXPECT_EQ(r->Length(), 4091);  // not a group member: nothing cut
    // A route of 8 bytes would also pass 4096. Because it belongs to the group begun at 4085, the
    // whole group is cut back to that start rather than left half written.
    EXPECT_EQ(r->WriteField(0x8000, "North"), 0);
    EXPECT_EQ(r->Length(), 4085);  // the group is gone
    EXPECT_EQ(r->ReadField(0x8, nullptr), 0);
    // At 4085, 23 more bytes would still pass 4096; with no group left there is nothing to cut,
    // and the length holds.
    EXPECT_EQ(r->WriteField(0x100000, std::string(20, 'x').c_str()), 0);
    EXPECT_EQ(r->Length(), 4085);
    // 5 bytes fit: 4090 is within the limit.
    EXPECT_EQ(r->WriteField(0x10000, "ok"), 1);
    EXPECT_EQ(r->Length(), 4090);
}

TEST_F(RecordTest, EditingFieldsInPlace) {
    auto r = Stored(0);
    ASSERT_EQ(r->WriteField(0x2, "Lia Ortega"), 1);  // 32..45
    ASSERT_EQ(r->WriteField(0x8, "Bob"), 1);         // 45..51
    ASSERT_EQ(r->WriteField(0x100000, "D1"), 1);     // 51..56
    ASSERT_EQ(r->WriteField(0x8000, "North"), 1);    // 56..64
    ASSERT_EQ(r->WriteField(0x10, "Cy"), 1);         // 64..69
    ASSERT_EQ(r->WriteField(0x8000, "South"), 1);    // 69..77
    // The search stays inside the group that begins at the given offset, so a field of Cy's group
    // at 64 is not found from Bob's group at 45.
    EXPECT_EQ(r->FindFieldAfter(0x8000, 45, 0x100000), 56);
    EXPECT_EQ(r->FindFieldAfter(0x100000, 45, 0x8000), 51);
    EXPECT_EQ(r->FindFieldAfter(0x100000, 64, 0x8000), 0);  // Cy's group has none
    EXPECT_EQ(r->FindFieldAfter(0x8000, 32, 0x100000), 0);  // Bob is not part of the sender's group
    // 32 begins the sender's group, which holds none of these fields; 46 is inside Bob's field,
    // not at the start of one.
    EXPECT_EQ(r->FindFieldAfter(0x8000, 46, 0x100000), 0);  // not a field start
    // With a group's start as position, a text attribute reads the matching field inside that
    // group.
    EXPECT_EQ(Text(*r, 0x00008000, 64), "South");
    EXPECT_EQ(Number(*r, 0x20000004, 45), 3);
    // 0x40000006 at a group start gives the selector of the field there, 0x10 for Cy.
    EXPECT_EQ(Number(*r, 0x40000006, 64), 0x10);

    // Inserting at 51 shifts the directory name to 57, so the route is now the first match after
    // Bob and the name still reads back from his group.
    ASSERT_EQ(r->InsertFieldValue(51, 0x8000, "Via"), 1);  // 51..57, a route before the directory name
    EXPECT_EQ(r->FindFieldAfter(0x8000, 45, 0x100000), 51);
    EXPECT_EQ(Text(*r, 0x00100000, 45), "D1");
    ASSERT_EQ(r->InsertField(32, 0x10000, 3), 1);
    // InsertField stores the code, the length and that many zero bytes.
    EXPECT_EQ(Bytes(r->Bytes() + 32, r->Bytes() + 37), (Bytes{16, 3, 0, 0, 0}));
    EXPECT_EQ(r->DeleteFieldAt(32), 1);
    // An offset at the record's end holds no field, so nothing is deleted.
    EXPECT_EQ(r->DeleteFieldAt(r->Length()), 0);
    EXPECT_EQ(r->InsertField(r->Length() + 1, 0x10000, 0), 0);
    // Insertion is refused past the end and inside the 32-byte head; at exactly Length() it is
    // allowed, as the part entries above show.
    EXPECT_EQ(r->InsertField(31, 0x10000, 0), 0);
    const std::uint16_t before = r->Length();
    r->DeleteFields(0x8000);
    // All three routes go: the inserted one (6 bytes) and the two written first (8 each).
    EXPECT_EQ(r->Length(), before - 6 - 8 - 8);
    EXPECT_EQ(r->ReadField(0x8000, nullptr), 0);
    EXPECT_NE(r->ReadField(0x100000, nullptr), 0);
    // Selector 0 matches every field, so everything after the head is removed.
    r->DeleteFields(0);
    EXPECT_EQ(r->Length(), 32);
    // A cut-back after deletions still lands on the group's start.
    ASSERT_EQ(r->WriteField(0x10, "Di"), 1);
    for (int i = 0; i < 31; ++i) ASSERT_EQ(r->WriteField(0x8000, std::string(126, 'r').c_str()), 1);
    // Di's group runs from 32 to 37 + 31 × 129 = 4036; one more route would reach 4165, so the
    // group is cut back to 32.
    EXPECT_EQ(r->WriteField(0x8000, std::string(126, 'r').c_str()), 0);
    EXPECT_EQ(r->Length(), 32);
}

TEST_F(RecordTest, TheReaderSeesRecipientsAsTheLoginMaySee) {
    struct Case {
        const char* what;
        std::string user;
        std::uint16_t flags;
        std::string sender;
        std::vector<Field> recipients;
        std::vector<int> codes;  // codes of the trailing part as read
    };
    // The codes after the sender show how each recipient reads for this login: unchanged, turned
    // into code 3 or 4, or read as code 30.
    const Case cases[] = {
        {"own message", "Lia Ortega", 0, "lia ortega", {{0x20000, "Ann"}, {0x40000, "Ben"}}, {1, 17, 18}},
        {"addressed without a main recipient",
         "Lia Ortega",
         0,
         "Tom Rye",
         {{0x20000, "Lia Ortega"}, {0x40000, "LIA ORTEGA"}, {0x20000, "Ann"}},
         {1, 3, 4, 30}},
        {"a main recipient exists",
         "Lia Ortega",
         0,
         "Tom Rye",
         {{0x800, "Ann"}, {0x20000, "Lia Ortega"}, {0x40000, "Ben"}},
         {1, 11, 17, 30}},
        {"post-office login",
         "North PO",
         kEntryPostOffice,
         "Tom Rye",
         {{0x20000, "Ann"},
          {0x8000, "north po"},
          {0x20000, "Ben"},
          {0x100000, "dir"},
          {0x8000, "North PO"},
          {0x40000, "Cy"},
          {0x8000, "North PO"},
          {0x20000, "Di"},
          {0x8000, "South"},
          {0x20000, "Ed"},
          {0x20000, "North PO"}},
         {1, 17, 15, 17, 20, 15, 30, 15, 30, 15, 30, 30}},
    };
    // Each case stores its message under the default login, then reads it under the case's own
    // login and flags, because Codes opens a fresh parser.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageFields m;
        m.trailing = {{0x2, c.sender}};
        m.trailing.insert(m.trailing.end(), c.recipients.begin(), c.recipients.end());
        const std::int32_t n = Send(m);
        storeSession_.user = c.user;
        storeSession_.flags = c.flags;
        std::vector<int> codes = Codes(n);
        codes.erase(codes.begin());  // the subject
        EXPECT_EQ(codes, c.codes);
        // The default login is restored before the next case and the tests that follow.
        storeSession_.user = "Lia Ortega";
        storeSession_.flags = 0;
    }
}

TEST_F(RecordTest, AttributesOfARecord) {
    const std::int8_t priority = -2;
    const std::uint8_t options[2] = {0x34, 0x12};
    const std::uint8_t app[12] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
    auto built = Stored(0);
    ASSERT_EQ(built->WriteField(0x10000020, "Quarterly"), 1);
    ASSERT_EQ(built->WriteField(0x20400000, &priority), 1);
    ASSERT_EQ(built->WriteField(0x0800001C, options), 1);
    ASSERT_EQ(built->WriteField(0x20004000, nullptr), 1);
    ASSERT_EQ(built->WriteField(0x0800001D, app), 1);
    ASSERT_EQ(built->WriteField(0x0800001F, "Orig Inator"), 1);
    const std::uint16_t firstEnd = built->Length();
    for (const Field& f : std::vector<Field>{{0x2, "Lia Ortega"},
                                             {0x8, "Bob"},
                                             {0x8000, "North"},
                                             {0x100000, "Dir1"},
                                             {0x10, "Cy"},
                                             {0x100000, "Dir2"},
                                             {0x8000, "South"},
                                             {0x10000, "Open145"}})
        ASSERT_EQ(built->WriteField(f.selector, f.text.c_str()), 1);
    built->SetHeadLength(firstEnd);
    // The trailing part is placed 100 bytes after the first part; StoreRecord fills that gap with
    // 0xAB bytes, and the total runs to the end of the trailing fields.
    built->SetTrailingOffset(firstEnd + 100u);
    built->SetTotal(firstEnd + 100u + built->Length() - firstEnd);
    built->SetDate(0x670C1F);  // 31 December 2003
    built->SetTime(0x0D2A05);  // 13:42:05
    const std::int32_t n = testsupport::StoreRecord(&storeSession_, *built, Bytes(100, 0xAB));
    ASSERT_GT(n, 0);

    auto r = Stored(n);
    std::uint16_t bob = 0, cy = 0;
    // The offsets of Bob's and Cy's groups, used as positions for attributes that are read per
    // group.
    ASSERT_NE(bob = r->ReadField(0x8, nullptr), 0);
    ASSERT_NE(cy = r->ReadField(0x10, nullptr), 0);
    struct TextCase {
        std::uint32_t id;
        std::uint16_t position;
        const char* want;
    } const texts[] = {
        {0x10000002, 0, "Orig Inator"}, {0x10000003, bob, "Bob"},   {0x10000003, 0, ""},
        {0x10000020, 0, "Quarterly"},   {0x00010000, 0, "Open145"}, {0x00008000, bob, "North"},
        {0x00008000, cy, "South"},      {0x00100000, bob, "Dir1"},  {0x00100000, cy, "Dir2"},
    };
    for (const auto& t : texts) EXPECT_EQ(Text(*r, t.id, t.position), t.want) << std::hex << t.id;
    struct NumberCase {
        std::uint32_t id;
        std::uint16_t position;
        std::int64_t want;
    } const numbers[] = {
        {0x0800001C, 0, 0x1234}, {0x20004000, 0, 1},   {0x20200000, 0, 0},        {0x20400000, 0, -2},
        {0x20000002, bob, 4},    {0x20000003, bob, 6}, {0x20000004, bob, 5},      {0x20000003, cy, 6},
        {0x20000005, 0, 11},     {0x20000006, 0, 10},  {0x40000003, 0, 0x670C1F}, {0x40000004, 0, 0x0D2A05},
        {0x40000006, bob, 0x8},  {0x40000006, 0, 0},
    };
    for (const auto& c : numbers) EXPECT_EQ(Number(*r, c.id, c.position), c.want) << std::hex << c.id;
    std::uint8_t got[kAttributeBufferSize];
    ASSERT_NE(r->GetAttribute(0x0800001D, got, 0), nullptr);
    EXPECT_EQ(0, std::memcmp(got, app, 12));
    // An id the record does not know gives null, as does 0x30000002 even though no buffer is asked
    // to be filled.
    EXPECT_EQ(r->GetAttribute(0x10000099, got, 0), nullptr);
    EXPECT_EQ(r->GetAttribute(0x30000002, nullptr, 0), nullptr);
    // Without a buffer, a known text attribute is returned as a new copy, which the caller must
    // release with EngineFree.
    void* made = r->GetAttribute(0x10000020, nullptr, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(static_cast<char*>(made), "Quarterly");
    EngineFree(made);

    // Without an originator the sender answers; absent fields are empty.
    auto plain = Stored(Send({.first = {}, .trailing = {{0x2, "Lia Ortega"}}, .contents = {}}));
    EXPECT_EQ(Text(*plain, 0x10000002), "Lia Ortega");
    EXPECT_EQ(Text(*plain, 0x10000020), "");
    EXPECT_EQ(Number(*plain, 0x20000006), 0);
    EXPECT_EQ(Number(*plain, 0x0800001C), 0);
    // An absent 12-byte field still succeeds and fills all 12 bytes with zero.
    ASSERT_NE(plain->GetAttribute(0x0800001D, got, 0), nullptr);
    EXPECT_EQ(Bytes(got, got + 12), Bytes(12, 0));
}

}  // namespace
}  // namespace orvo::postoffice
