/*
 * Tests the note record decoder against hand-built and writer-built records. The cases cover the
 * sketch position after heads and titles, run-length decoding limits, truncated and contradictory
 * records, title cutting in single-byte and double-byte code pages, local time decoding per zone,
 * and the flipped picture with its bitmap description. RawNote lays out bytes directly, so layout
 * tests do not depend on the writer. Other tests round-trip through EncodeNoteRecord and
 * EncodeSketchRle.
 */
#include "modules/notepad/note_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/notepad/note_writer.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::notepad {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A record whose head says `flags`, with `title` (zero included) after a
// head of `headSize` bytes and a sketch head marked by its width `mark`
// at `sketchAt`.
Bytes RawNote(std::uint16_t flags, std::uint32_t headSize, const std::string& title, std::uint32_t sketchAt,
              std::uint32_t mark) {
    // The flags go at 28 after a zeroed head, with the title bytes appended. The data is then
    // padded to sketchAt + 28 bytes: a 24-byte head plus exactly the 4 data bytes the length at
    // +20 claims. For example, head 30 with "Hi\0" grows from 33 to 62 bytes. The caller's
    // sketchAt must not fall inside the title, or the resize would cut it.
    Bytes d(headSize, 0);
    bytes::PutBE16(d, kNoteFlags, flags);
    d.insert(d.end(), title.begin(), title.end());
    d.resize(sketchAt + kSketchHeadSize + 4, 0);
    bytes::PutBE32(d, sketchAt + 4, mark);
    bytes::PutBE32(d, sketchAt + 20, 4);
    return d;
}

// Null when the record carries no sketch. A non-zero status fails the calling test through EXPECT.
std::unique_ptr<NoteSketch> SketchOf(const Bytes& data) {
    CDbRecord r;
    EXPECT_EQ(0, r.SetData(static_cast<std::uint32_t>(data.size()), data.data()));
    std::unique_ptr<NoteSketch> s;
    EXPECT_EQ(0, CNoteEntry(&r).DecodeNoteRecord(&s));
    return s;
}

// Each case's sketchAt is where LayoutOf must find the head. The width mark 77 proves the right
// bytes were read.
TEST(NoteRecord, SketchFollowsTheTitleAtAnEvenOffset) {
    struct Case {
        const char* what;
        std::uint16_t flags;
        std::uint32_t head;
        std::string title;
        std::uint32_t sketchAt;
    } cases[] = {
        {"two-letter title", 0x0003, 30, std::string("Hi\0", 3), 34},
        {"odd title end", 0x0003, 30, std::string("Hey\0", 4), 34},
        {"no title", 0x0001, 30, "", 30},
        {"extended head", 0x0005, 44, "", 44},
        {"extended head and title", 0x0007, 44, std::string("A\0", 2), 46},
    };
    for (const auto& c : cases) {
        auto s = SketchOf(RawNote(c.flags, c.head, c.title, c.sketchAt, 77));
        ASSERT_TRUE(s) << c.what;
        EXPECT_EQ(77u, s->width) << c.what;
        EXPECT_EQ(4u, s->dataLength) << c.what;
    }
    // Without flag 0x0001 there is no sketch, whatever follows.
    EXPECT_FALSE(SketchOf(RawNote(0x0002, 30, std::string("Hi\0", 3), 34, 77)));
}

TEST(NoteRecord, RunLengthDecodingStopsAtZeroAtTheEndAndAtTheCap) {
    std::vector<std::uint8_t> out(kSketchBytes, 0xAA);
    // The zero count ends decoding after 3 bytes. The 0x55 and 9 pairs are never used.
    const Bytes pairs = {3, 0xFF, 0, 0x55, 9, 0x11};
    EXPECT_EQ(3u, DecodeSketch(out.data(), pairs));
    // The fourth byte keeps its 0xAA, showing nothing was written past the run.
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xAA}), Bytes(out.begin(), out.begin() + 4));

    // 40 pairs of 200 would be 8,000 bytes: cut at 7,040.
    Bytes many;
    for (int i = 0; i < 40; ++i) many.insert(many.end(), {200, static_cast<std::uint8_t>(i)});
    EXPECT_EQ(kSketchBytes, DecodeSketch(out.data(), many));
    EXPECT_EQ(35, out[kSketchBytes - 1]);  // 35 whole pairs, then 40 bytes of the 36th

    // A source that ends inside a pair or without its end pair stops there.
    EXPECT_EQ(2u, DecodeSketch(out.data(), Bytes{2, 7, 5}));
    EXPECT_EQ(0u, DecodeSketch(out.data(), Bytes{}));

    // Round trip through the writer's coding.
    const Bytes picture = testing::PatternBytes(kSketchBytes, 3);
    std::vector<std::uint8_t> back(kSketchBytes, 0);
    // The pattern must survive encode and decode unchanged, including the full 7,040-byte length.
    EXPECT_EQ(kSketchBytes, DecodeSketch(back.data(), EncodeSketchRle(picture)));
    EXPECT_EQ(picture, back);
}

TEST(NoteRecord, HostileFlagsTitlesAndLengthsStayInsideTheRecord) {
    CDbRecord r;
    CNoteEntry e(&r);
    char title[kTitleBufferSize];
    std::unique_ptr<NoteSketch> s;

    // A title without its zero ends at the record's end and leaves no sketch.
    Bytes d(30, 0);
    bytes::PutBE16(d, kNoteFlags, 0x0003);
    d.insert(d.end(), {'a', 'b', 'c'});
    ASSERT_EQ(0, r.SetData(static_cast<std::uint32_t>(d.size()), d.data()));
    // The record is 33 bytes, and the title "abc" runs to its end.
    EXPECT_EQ(3u, e.GetTitle(title, sizeof title));
    EXPECT_STREQ("abc", title);
    EXPECT_EQ(0, e.DecodeNoteRecord(&s));
    EXPECT_FALSE(s);

    // A sketch head of fewer than 24 bytes is no sketch.
    d = RawNote(0x0001, 30, "", 30, 5);
    // A head at 30 needs 54 bytes, and 53 is one short.
    d.resize(30 + 23);
    ASSERT_EQ(0, r.SetData(static_cast<std::uint32_t>(d.size()), d.data()));
    EXPECT_EQ(0, e.DecodeNoteRecord(&s));
    EXPECT_FALSE(s);

    // A data length past the record is cut at its end.
    d = RawNote(0x0001, 30, "", 30, 5);
    // The record is 58 bytes, so 4 bytes follow the head and the huge length is cut to 4.
    bytes::PutBE32(d, 30 + 20, 0xFFFFFFF0);
    ASSERT_EQ(0, r.SetData(static_cast<std::uint32_t>(d.size()), d.data()));
    ASSERT_EQ(0, e.DecodeNoteRecord(&s));
    ASSERT_TRUE(s);
    EXPECT_EQ(4u, s->dataLength);

    // Every cut of a full record, with every flag combination, stays in
    // bounds (the sanitizers watch).
    NoteContent n;
    n.hasTitle = n.hasSketch = true;
    n.title = std::string(300, 'x');
    n.picture = testing::PatternBytes(kSketchBytes, 5);
    const Bytes full = EncodeNoteRecord(n);
    // Eight flag combinations times 400 prefix lengths. No results are checked, so this loop
    // relies on the sanitizers. Flags are only rewritten when the prefix holds the flags word.
    for (std::uint16_t flags = 0; flags < 8; ++flags) {
        for (std::size_t len = 0; len < 400; ++len) {
            Bytes cut(full.begin(), full.begin() + static_cast<long>(len));
            if (cut.size() >= 30) bytes::PutBE16(cut, kNoteFlags, flags);
            (void)r.SetData(static_cast<std::uint32_t>(cut.size()), cut.data());
            e.GetTitle(title, sizeof title);
            e.DecodeNoteDateTime();
            SketchPicture p;
            PrepareSketchPicture(e, &p);
        }
    }

    // No record: neutral answers.
    CNoteEntry none;
    EXPECT_EQ(0u, none.ReadNoteFlags());
    EXPECT_EQ(0, none.DecodeNoteDateTime());
    EXPECT_EQ(0u, none.GetTitle(title, sizeof title));
    EXPECT_STREQ("", title);
    EXPECT_EQ(0, none.DecodeNoteRecord(&s));
    EXPECT_FALSE(s);
}

TEST(NoteRecord, TitlesAreCutToTheBufferNeverSplittingACharacter) {
    NoteContent n;
    n.hasTitle = true;
    n.title = std::string(100, 't');
    const Bytes d = EncodeNoteRecord(n);
    CDbRecord r;
    ASSERT_EQ(0, r.SetData(static_cast<std::uint32_t>(d.size()), d.data()));
    char buf[200];
    // One hundred title bytes are cut to the 71-byte cap although the buffer holds 200. A 10-byte
    // buffer gives 9.
    EXPECT_EQ(71u, CNoteEntry(&r).GetTitle(buf, sizeof buf));
    EXPECT_EQ(std::string(71, 't'), buf);
    EXPECT_EQ(9u, CNoteEntry(&r).GetTitle(buf, 10));

    text::SetSystemCodePage(932);
    n.title = std::string(70, 'a') + "\x82\xA0";  // the double-byte character would end at byte 72
    const Bytes dbcs = EncodeNoteRecord(n);
    ASSERT_EQ(0, r.SetData(static_cast<std::uint32_t>(dbcs.size()), dbcs.data()));
    // A 72-byte title would split the double-byte character at the 71-byte cap, so the whole
    // character is dropped.
    EXPECT_EQ(70u, CNoteEntry(&r).GetTitle(buf, sizeof buf));
    // Restores the code page so later tests see single-byte text.
    text::SetSystemCodePage(1252);
}

TEST(NoteRecord, DateAndTimeDecodeAsLocalTimeOfTheZone) {
    NoteContent n;
    n.time.year = 2001;
    n.time.month = 12;
    n.time.day = 10;
    n.time.hour = 10;
    n.time.minute = 5;
    n.time.second = 30;
    const Bytes d = EncodeNoteRecord(n);
    CDbRecord r;
    ASSERT_EQ(0, r.SetData(static_cast<std::uint32_t>(d.size()), d.data()));
    testing::ScopedTimeZone tz("UTC");
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        std::string out;
        // The expected seconds come from the system date command with the same zone and wall-clock
        // time. This covers winter offsets in both zones.
        ASSERT_EQ(0, testing::RunCommand(std::string("TZ=") + zone + " date -d '2001-12-10 10:05:30' +%s", &out));
        tz.Set(zone);
        // A fresh entry per zone, so the per-zone cache is not what is tested.
        EXPECT_EQ(std::stoll(out), CNoteEntry(&r).DecodeNoteDateTime()) << zone;
    }
}

TEST(NoteRecord, PictureIsFlippedAndDescribedAs160By352) {
    NoteContent n;
    n.hasSketch = true;
    n.width = 40;
    n.height = 10;
    n.picture.assign(kSketchBytes, 0);
    n.picture[0] = 0x80;             // top row
    // Offset 20 * 351 + 1 is the second byte of the last row.
    n.picture[20 * 351 + 1] = 0x01;  // bottom row
    for (bool compressed : {true, false}) {
        n.compressed = compressed;
        const Bytes d = EncodeNoteRecord(n);
        CDbRecord r;
        ASSERT_EQ(0, r.SetData(static_cast<std::uint32_t>(d.size()), d.data()));
        SketchPicture p;
        ASSERT_TRUE(PrepareSketchPicture(CNoteEntry(&r), &p));
        EXPECT_EQ(40u, p.width);
        EXPECT_EQ(10u, p.height);
        ASSERT_EQ(kSketchBytes, p.bits.size());
        // After the flip, the last stored row comes first and the first row lands at row 351, for
        // both compressed and raw data.
        EXPECT_EQ(0x01, p.bits[1]);  // bottom row first now
        EXPECT_EQ(0x80, p.bits[20 * 351]);
    }
    const auto desc = SketchBitmapDescription();
    const bytes::ConstSpan s(desc);
    EXPECT_EQ(40u, bytes::GetLE32(s, 0));
    EXPECT_EQ(160u, bytes::GetLE32(s, 4));
    EXPECT_EQ(352u, bytes::GetLE32(s, 8));
    EXPECT_EQ(1u, bytes::GetLE16(s, 12));
    EXPECT_EQ(1u, bytes::GetLE16(s, 14));
    EXPECT_EQ(75u, bytes::GetLE32(s, 24));
    EXPECT_EQ(75u, bytes::GetLE32(s, 28));
    // Entry 0 is white (255, 255, 255, 0) and entry 1 is black (all zero).
    EXPECT_EQ((Bytes{255, 255, 255, 0, 0, 0, 0, 0}), Bytes(desc.begin() + 40, desc.end()));
}

}  // namespace
}  // namespace orvo::notepad
