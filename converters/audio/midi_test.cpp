/*
 * Unit and cross-tool tests for the MIDI event list, reader and writer. Small builders such as
 * Hex, Track and File assemble standard MIDI file images from hex text, so each case shows its
 * bytes. Events flattens a list into comparable Ev records, and ExpectLinked checks the list's
 * links after each operation. Reader cases cover running status, sysex packets, fixed-size meta
 * events and malformed input, with the work kept bounded. Writer cases cover variable-length
 * quantities, running status, refused events and round trips. The last test compares
 * ConvertMidiToFormat0 against the external midicsv, csvmidi and timidity tools.
 */
#include "converters/audio/midi.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "converters/audio/sound_test_support.h"

namespace orvo::audio {
namespace {

using bytes::Bytes;
using test::Hex;

// A value copy of one event's visible fields, so whole lists compare with ==. As the fixtures use
// it, kind is 0 for channel messages, 1 for meta events and 2 for sysex.
struct Ev {
    int kind;
    std::uint32_t tick;
    int status, channel;
    Bytes data;
    bool operator==(const Ev&) const = default;
};

// Walks forward through next from first(), so the order of the vector is the list order.
std::vector<Ev> Events(const MidiEventList& l) {
    std::vector<Ev> v;
    for (const MidiEvent* e = l.first(); e; e = e->next)
        v.push_back({e->kind, e->tick, e->status, e->channel, e->data});
    return v;
}

// A list whose links agree in both directions with first/last/size.
void ExpectLinked(const MidiEventList& l) {
    std::size_t n = 0;
    const MidiEvent* prev = nullptr;
    // Each node's previous pointer must name the node visited just before it. The last node
    // visited must be last(), and the count must equal size().
    for (const MidiEvent* e = l.first(); e; e = e->next) {
        EXPECT_EQ(prev, e->previous);
        if (prev) {
            // Ticks may repeat but never decrease along the list.
            EXPECT_LE(prev->tick, e->tick);
        }
        prev = e;
        ++n;
    }
    EXPECT_EQ(prev, l.last());
    EXPECT_EQ(n, l.size());
}

// resize(8) leaves four zero bytes after the tag, and these are overwritten with the big-endian
// body length. For example, "00 90 3C 40" gets the length 00 00 00 04.
Bytes Track(const std::string& body) {
    Bytes b = Hex(body);
    Bytes t = Hex("4D 54 72 6B");
    t.resize(8);
    bytes::PutBE32(t, 4, static_cast<std::uint32_t>(b.size()));
    t.insert(t.end(), b.begin(), b.end());
    return t;
}

// Writes an MThd chunk of length 6, then format, track count and division as big-endian 16-bit
// fields. The count always equals tracks.size(), so cases that need a mismatch patch the bytes
// afterwards.
Bytes File(int format, int division, const std::vector<std::string>& tracks) {
    Bytes f = Hex("4D 54 68 64 00 00 00 06");
    bytes::Writer w;
    w.BE16(static_cast<std::uint16_t>(format));
    w.BE16(static_cast<std::uint16_t>(tracks.size()));
    w.BE16(static_cast<std::uint16_t>(division));
    f.insert(f.end(), w.data().begin(), w.data().end());
    for (const auto& t : tracks) {
        Bytes c = Track(t);
        f.insert(f.end(), c.begin(), c.end());
    }
    return f;
}

TEST(MidiEventList, InsertionKeepsArrivalOrderAtEqualTicksFromAnyStart) {
    MidiEventList l;
    // Ticks arrive out of order so the search walks both ways from the
    // previous insertion, prepends and appends.
    const std::uint32_t ticks[] = {50, 10, 30, 30, 5, 50, 20, 30, 0, 60, 30};
    // NOLINTNEXTLINE(bugprone-too-small-loop-variable): eleven ticks, and i is the note byte itself.
    for (std::uint8_t i = 0; i < std::size(ticks); ++i) ASSERT_EQ(0, MidiAddNoteOn(ticks[i], 0, i, 1, l));
    ExpectLinked(l);
    std::vector<std::pair<std::uint32_t, int>> got;
    for (const MidiEvent* e = l.first(); e; e = e->next) got.push_back({e->tick, e->data[0]});
    // Each pair is (tick, note byte = insertion index). The four events at tick 30 hold notes 2,
    // 3, 7 and 10, and the two at tick 50 hold notes 0 and 5, so a later arrival goes after
    // earlier ones at the same tick.
    const std::vector<std::pair<std::uint32_t, int>> want = {{0, 8},  {5, 4},   {10, 1}, {20, 6}, {30, 2}, {30, 3},
                                                             {30, 7}, {30, 10}, {50, 0}, {50, 5}, {60, 9}};
    EXPECT_EQ(want, got);
}

TEST(MidiEventList, MergeIsStableAndLinear) {
    MidiEventList a, b;
    for (std::uint32_t t : {0u, 10u, 10u, 20u}) EXPECT_EQ(0, MidiAddControlChange(t, 0, 1, 0, a));
    for (std::uint32_t t : {0u, 10u, 15u, 30u}) EXPECT_EQ(0, MidiAddControlChange(t, 0, 2, 0, b));
    // MergeFrom drains b into a. At equal ticks a's events come first: at tick 0, 1 comes before
    // 2, and at tick 10, a's two events come before b's one.
    a.MergeFrom(b);
    ExpectLinked(a);
    EXPECT_TRUE(b.empty());
    std::vector<std::pair<std::uint32_t, int>> got;
    for (const MidiEvent* e = a.first(); e; e = e->next) got.push_back({e->tick, e->data[0]});
    const std::vector<std::pair<std::uint32_t, int>> want = {{0, 1},  {0, 2},  {10, 1}, {10, 1},
                                                             {10, 2}, {15, 2}, {20, 1}, {30, 2}};
    EXPECT_EQ(want, got);
}

TEST(MidiEventList, TypedAddersBuildTheirDataBytes) {
    MidiEventList l;
    const std::uint8_t smpte[5] = {1, 2, 3, 4, 5};
    const std::uint8_t sig[4] = {6, 3, 24, 8};
    EXPECT_EQ(0, MidiAddNoteOff(0, 3, 60, 64, l));
    EXPECT_EQ(0, MidiAddKeyPressure(0, 3, 60, 9, l));
    EXPECT_EQ(0, MidiAddProgramChange(0, 15, 7, l));
    EXPECT_EQ(0, MidiAddChannelPressure(0, 2, 5, l));
    EXPECT_EQ(0, MidiAddPitchBend(0, 1, 0x00, 0x40, l));
    EXPECT_EQ(0, MidiAddSequenceNumber(0, 0x1234, l));
    EXPECT_EQ(0, MidiAddTempo(0, 500000, l));
    EXPECT_EQ(0, MidiAddSmpteOffset(0, smpte, l));
    EXPECT_EQ(0, MidiAddTimeSignature(0, sig, l));
    EXPECT_EQ(0, MidiAddKeySignature(0, 0xFE, 1, l));
    EXPECT_EQ(0, MidiAddSysEx(0, Hex("F0 7E 7F 09 01 F7"), l));
    // Channel adders keep the status high nibble and the channel apart. The tempo 500000 is stored
    // as three big-endian bytes, 07 A1 20, because 0x07A120 = 500000. The sequence number 0x1234
    // becomes 12 34, and the sysex keeps its own F0 in the data.
    const std::vector<Ev> want = {
        {0, 0, 0x80, 3, {60, 64}},
        {0, 0, 0xA0, 3, {60, 9}},
        {0, 0, 0xC0, 15, {7}},
        {0, 0, 0xD0, 2, {5}},
        {0, 0, 0xE0, 1, {0x00, 0x40}},
        {1, 0, 0x00, 0, {0x12, 0x34}},
        {1, 0, 0x51, 0, {0x07, 0xA1, 0x20}},
        {1, 0, 0x54, 0, {1, 2, 3, 4, 5}},
        {1, 0, 0x58, 0, {6, 3, 24, 8}},
        {1, 0, 0x59, 0, {0xFE, 1}},
        {2, 0, 0xF0, 0, Hex("F0 7E 7F 09 01 F7")},
    };
    EXPECT_EQ(want, Events(l));
}

TEST(MidiReader, HexFixturesReadToTheirEvents) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<Ev> want;
    };
    // In the first fixture, 0A 3E 41 reuses status 90 at tick 10. The text meta at tick 10 does
    // not reset running status, so 05 3C 00 is still a note at tick 15, and 03 07 reuses C2 at
    // tick 18. In the second, F0 03 7E 01 02 is stored as F0 7E 01 02 without its length byte. F7
    // 02 03 F7 is stored as F7 03 F7 at tick 0x10 = 16, while F7 02 05 06 does not end in F7 and
    // is dropped.
    const Case cases[] = {
        {"running status, also across a meta event",
         File(0, 96, {"00 90 3C 40  0A 3E 41  00 FF 01 02 68 69  05 3C 00  00 C2 05  03 07"}),
         {{0, 0, 0x90, 0, {0x3C, 0x40}},
          {0, 10, 0x90, 0, {0x3E, 0x41}},
          {1, 10, 0x01, 0, {0x68, 0x69}},
          {0, 15, 0x90, 0, {0x3C, 0x00}},
          {0, 15, 0xC0, 2, {5}},
          {0, 18, 0xC0, 2, {7}}}},
        {"F0 event and an F7 packet that ends a divided message; an F7 packet that does not end is dropped",
         File(0, 96, {"00 F0 03 7E 01 02  10 F7 02 03 F7  01 F7 02 05 06  00 FF 2F 00"}),
         {{2, 0, 0xF0, 0, Hex("F0 7E 01 02")}, {2, 16, 0xF0, 0, Hex("F7 03 F7")}}},
        {"header chunk of length 8 skips its two extra bytes",
         [] {
             // The header length is 8: the six standard bytes plus AB CD, which the reader must
             // skip to find MTrk.
             Bytes f = Hex("4D 54 68 64 00 00 00 08 00 00 00 01 00 60 AB CD");
             Bytes t = Track("00 90 3C 40");
             f.insert(f.end(), t.begin(), t.end());
             return f;
         }(),
         {{0, 0, 0x90, 0, {0x3C, 0x40}}}},
        {"fixed-size meta events keep their size; end of track is dropped; an empty track is empty",
         File(1, 96,
              {"00 FF 51 03 07 A1 20  00 FF 58 04 04 02 18 08  00 FF 59 02 FF 00  00 FF 00 02 00 07"
               "  83 60 FF 2F 00",
               ""}),
         {{1, 0, 0x51, 0, {0x07, 0xA1, 0x20}},
          {1, 0, 0x58, 0, {4, 2, 24, 8}},
          {1, 0, 0x59, 0, {0xFF, 0}},
          {1, 0, 0x00, 0, {0, 7}}}},
        {"events of later tracks at the same tick come after earlier tracks; a pitch bend keeps its tick",
         File(1, 480, {"00 90 3C 40  87 68 80 3C 00", "00 C1 01  87 68 E1 00 40"}),
         {{0, 0, 0x90, 0, {0x3C, 0x40}},
          {0, 0, 0xC0, 1, {1}},
          {0, 1000, 0x80, 0, {0x3C, 0}},
          {0, 1000, 0xE0, 1, {0x00, 0x40}}}},
    };
    // In the last two fixtures, 83 60 is a delta of 3 × 128 + 0x60 = 480, and 87 68 is a delta of
    // 7 × 128 + 0x68 = 1000. Every fixture's list must also pass ExpectLinked.
    for (const Case& c : cases) {
        MidiEventList l;
        MidiHeader h;
        ASSERT_EQ(0, MidiReadFile(c.file, l, h)) << c.what;
        EXPECT_EQ(c.want, Events(l)) << c.what;
        ExpectLinked(l);
    }
    MidiEventList l;
    MidiHeader h;
    // 0xE728 has its top bit set, which is the time-code form of division, and it comes back
    // unchanged alongside the format and track count.
    ASSERT_EQ(0, MidiReadFile(File(1, 0xE728, {"", "", ""}), l, h));
    EXPECT_EQ(1, h.format);
    EXPECT_EQ(3, h.tracks);
    EXPECT_EQ(0xE728, h.division);  // time-code division passes through
}

TEST(MidiReader, MalformedAndHostileFilesFailWithBoundedWork) {
    Bytes huge = File(0, 96, {"00 90 3C 40"});
    bytes::PutBE32(huge, 18, 0xFFFFFFF0);  // track length
    Bytes hugeHeader = File(0, 96, {});
    // Offset 4 is the MThd length field, so the header claims far more bytes than the file holds.
    bytes::PutBE32(hugeHeader, 4, 0xFFFFFFFF);
    std::string ffs;
    // 2000 bytes of FF never end a delta, because each one has its continuation bit set.
    for (int i = 0; i < 2000; ++i) ffs += "FF ";
    const Bytes endlessVlq = File(0, 96, {ffs});
    Bytes missingTrack = File(1, 96, {"00 90 3C 40"});
    // Byte 11 is the low byte of the track count, so the file announces two tracks and holds one.
    missingTrack[11] = 2;
    Bytes wrongTrackTag = File(0, 96, {"00 90 3C 40"});
    // Byte 14 is the first letter of the first MTrk tag.
    wrongTrackTag[14] = 'X';
    // In the sysex case, 8F FF FF 7F announces a length far beyond the chunk. In the last case, FF
    // FF FF 7F is the largest 28-bit delta, 0x0FFFFFFF, so the next delta of 1 pushes track time
    // past 28 bits.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"wrong header tag", Hex("4D 54 68 65 00 00 00 06 00 00 00 01 00 60")},
        {"header shorter than 6", Hex("4D 54 68 64 00 00 00 04 00 00 00 01")},
        {"header cut off", Hex("4D 54 68 64 00 00 00 06 00 00")},
        {"header length beyond the file", hugeHeader},
        {"more tracks announced than present", missingTrack},
        {"wrong track tag", wrongTrackTag},
        {"track length beyond the file", huge},
        {"event cut at the chunk end", File(0, 96, {"00 90 3C"})},
        {"delta cut at the chunk end", File(0, 96, {"00 90 3C 40 81"})},
        {"endless variable-length quantity", endlessVlq},
        {"five-byte variable-length quantity", File(0, 96, {"81 80 80 80 00 90 3C 40"})},
        {"sysex length beyond the chunk", File(0, 96, {"00 F0 8F FF FF 7F 01 02"})},
        {"meta length beyond the chunk", File(0, 96, {"00 FF 01 05 41 42"})},
        {"data byte without running status", File(0, 96, {"00 3C 40"})},
        {"unknown status", File(0, 96, {"00 F1 00"})},
        {"status byte as second data byte", File(0, 96, {"00 90 3C 90 3C 40"})},
        {"status byte as first data byte", File(0, 96, {"00 C0 C0"})},
        {"track time beyond 28 bits", File(0, 96, {"FF FF FF 7F 90 3C 40 01 3C 00"})},
    };
    for (const auto& c : cases) {
        MidiEventList l;
        // A pre-existing event shows that a failed read leaves the list as it was, neither cleared
        // nor partly filled.
        EXPECT_EQ(0, MidiAddNoteOn(7, 0, 1, 1, l));
        MidiHeader h;
        std::string report;
        MidiReadWork work;
        // Every malformed image gives 1. The report string and the work counters are optional
        // outputs of the reader.
        EXPECT_EQ(1, MidiReadFile(c.file, l, h, &report, &work)) << c.what;
        // Linear in the image whatever its lengths announce: an event takes
        // two bytes or more, and no buffer is reserved beyond the bytes there.
        EXPECT_LE(work.events, c.file.size() / 2) << c.what;
        // The 128 bytes of slack are one growth step of the data buffer.
        EXPECT_LE(work.largestBuffer, c.file.size() + 128) << c.what;
        EXPECT_EQ(1u, l.size()) << c.what << ": the list is left as it was";
    }
    std::string report;
    MidiEventList l;
    MidiHeader h;
    EXPECT_EQ(1, MidiReadFile(Hex("4D 54 68 65"), l, h, &report));
    EXPECT_EQ("expecting MThd", report);
    // The first event starts with the data byte 3C, and there is no earlier status to reuse.
    EXPECT_EQ(1, MidiReadFile(File(0, 96, {"00 3C 40"}), l, h, &report));
    EXPECT_EQ("unexpected running status", report);
}

TEST(MidiReaderSteps, ChunkCountBoundsEveryTrackRead) {
    // Three bytes of chunk inside a longer image: the chunk count, not the
    // image, ends the reads, and it never goes below zero.
    const Bytes image = Hex("81 00 7F  40 41");
    MidiReadState s(image);
    s.remaining = 3;
    std::uint32_t v = 0;
    // 81 00 decodes as 1 × 128 + 0 = 0x80 and uses two of the three counted bytes.
    ASSERT_TRUE(MidiReadVarLen(s, v));
    EXPECT_EQ(0x80u, v);
    std::uint8_t b = 0;
    ASSERT_TRUE(MidiReadTrackByte(s, b));
    EXPECT_EQ(0x7F, b);
    EXPECT_EQ(0u, s.remaining);
    // Once the count reaches 0, reads fail even though two image bytes remain, and pos and
    // remaining stay where they were.
    EXPECT_FALSE(MidiReadTrackByte(s, b));
    EXPECT_FALSE(MidiReadVarLen(s, v));
    EXPECT_EQ(0u, s.remaining);
    EXPECT_EQ(3u, s.pos);

    // A count larger than the image still stops at the image's end.
    MidiReadState past(image);
    past.pos = 4;
    past.remaining = 100;
    // Only one byte, 0x41, lies between pos 4 and the end of the five-byte image.
    ASSERT_TRUE(MidiReadTrackByte(past, b));
    EXPECT_FALSE(MidiReadTrackByte(past, b));

    // Four continuation bytes are too many.
    const Bytes five = Hex("FF FF FF FF 7F");
    MidiReadState vlq(five);
    std::string report;
    vlq.report = &report;
    vlq.remaining = 5;
    // Four bytes hold at most 28 bits, so a fifth byte is refused and reported.
    EXPECT_FALSE(MidiReadVarLen(vlq, v));
    EXPECT_EQ("variable-length quantity too long", report);
}

TEST(MidiReaderSteps, NumbersTagsAndHeaderOutsideChunks) {
    const std::uint8_t four[4] = {0x01, 0x02, 0x03, 0x04}, two[2] = {0xAB, 0xCD};
    EXPECT_EQ(0x01020304u, MidiPack32(four));
    EXPECT_EQ(0xABCDu, MidiPack16(two));
    // The header length is 8: format 1, two tracks and division 0x01E0 = 480, then two extra EE
    // bytes, then the MTrk tag at offset 16.
    const Bytes image = Hex("4D 54 68 64 00 00 00 08 00 01 00 02 01 E0 EE EE 4D 54 72 6B");
    std::string report;
    MidiReadState s(image, &report);
    MidiHeader h;
    ASSERT_EQ(0, MidiReadHeaderChunk(s, h));
    EXPECT_EQ(1, h.format);
    EXPECT_EQ(2, h.tracks);
    EXPECT_EQ(480, h.division);
    EXPECT_EQ(16u, s.pos);  // the two extra header bytes are skipped
    EXPECT_EQ(0, MidiExpectTag(s, "MTrk"));
    std::uint16_t v16;
    std::uint32_t v32;
    // The tag consumed the last four bytes, so both number reads fail at the image's end.
    EXPECT_FALSE(MidiRead16(s, v16));
    EXPECT_FALSE(MidiRead32(s, v32));
    // A failed tag check returns 1 and names the expected tag in the report.
    EXPECT_EQ(1, MidiExpectTag(s, "MTrk"));
    EXPECT_EQ("expecting MTrk", report);
}

TEST(MidiReaderSteps, AddersOfReadEventsAndTheDataBuffer) {
    MidiEventList l;
    // 0xE3 splits into status 0xE0 and channel 3, and the two data bytes follow.
    EXPECT_EQ(0, MidiAddChannelMessage(5, 0xE3, 0x01, 0x40, l));
    EXPECT_EQ(0, MidiAddChannelMessage(5, 0xC9, 0x07, 0x55, l));  // one data byte: the second is not kept
    // F0 is not a channel status, so the call returns 1 and adds nothing.
    EXPECT_EQ(1, MidiAddChannelMessage(5, 0xF0, 0x01, 0x02, l));
    EXPECT_EQ(0, MidiAddMetaFromFile(6, 0x51, Hex("07 A1"), l));     // short: padded to three bytes
    EXPECT_EQ(0, MidiAddMetaFromFile(6, 0x59, Hex("01 00 09"), l));  // long: cut to two
    EXPECT_EQ(0, MidiAddMetaFromFile(6, 0x2F, {}, l));               // end of track: dropped
    // A meta type without a fixed size keeps all of its bytes.
    EXPECT_EQ(0, MidiAddMetaFromFile(6, 0x7F, Hex("00 00 41 01"), l));
    const std::vector<Ev> want = {{0, 5, 0xE0, 3, {0x01, 0x40}},
                                  {0, 5, 0xC0, 9, {0x07}},
                                  {1, 6, 0x51, 0, {0x07, 0xA1, 0x00}},
                                  {1, 6, 0x59, 0, {0x01, 0x00}},
                                  {1, 6, 0x7F, 0, {0x00, 0x00, 0x41, 0x01}}};
    EXPECT_EQ(want, Events(l));

    Bytes buf;
    MidiReadState s({});
    std::string report;
    s.report = &report;
    ASSERT_EQ(0, MidiBufferAppend(buf, Hex("F0 01"), s));
    EXPECT_EQ(128u, buf.capacity());  // grown in 128-byte steps
    // 202 bytes round up to the next 128-byte step, 256.
    ASSERT_EQ(0, MidiBufferAppend(buf, Bytes(200, 7), s));
    EXPECT_EQ(256u, buf.capacity());
    EXPECT_EQ(202u, buf.size());
    // An impossible size gives 2 with the allocation-failure report, and leaves the buffer's
    // contents as they were.
    EXPECT_EQ(2, MidiBufferGrow(buf, SIZE_MAX, s));
    EXPECT_EQ("malloc\terror!", report);
    EXPECT_EQ(202u, buf.size());
}

TEST(MidiWriter, VariableLengthQuantities) {
    const struct {
        std::uint32_t v;
        const char* hex;
    } cases[] = {{0, "00"},         {0x7F, "7F"},           {0x80, "81 00"},
                 {0x2000, "C0 00"}, {0x1FFFFF, "FF FF 7F"}, {0x0FFFFFFF, "FF FF FF 7F"}};
    for (const auto& c : cases) {
        Bytes out;
        MidiTrackWriter w(out);
        EXPECT_EQ(0, MidiWriteVarLen(c.v, w));
        EXPECT_EQ(Hex(c.hex), out) << c.v;
        // counter tracks every byte written, which is what the chunk length is later built from.
        EXPECT_EQ(out.size(), w.counter);
    }
    Bytes out;
    MidiTrackWriter w(out);
    // 0x10000000 needs 29 bits, so it is refused before any byte is written.
    EXPECT_EQ(1, MidiWriteVarLen(0x10000000, w));
    EXPECT_TRUE(out.empty());
}

TEST(MidiWriter, TrackUsesRunningStatusOnlyBetweenEqualChannelEvents) {
    MidiEventList l;
    EXPECT_EQ(0, MidiAddNoteOn(0, 0, 60, 100, l));
    EXPECT_EQ(0, MidiAddNoteOn(0x80, 0, 60, 0, l));    // same status and channel: no status byte
    EXPECT_EQ(0, MidiAddNoteOn(0x80, 1, 62, 100, l));  // other channel: status again
    EXPECT_EQ(0, MidiAddTempo(0x80, 500000, l));
    EXPECT_EQ(0, MidiAddNoteOn(0x80, 1, 62, 0, l));  // after a meta event: status again
    EXPECT_EQ(0, MidiAddSysEx(0x90, Hex("F0 01 02 03 04"), l));
    EXPECT_EQ(0, MidiAddNoteOn(0x90, 1, 64, 9, l));  // after sysex: status again
    EXPECT_EQ(0, MidiAddSysEx(0x90, Hex("F7 05 F7"), l));
    Bytes out;
    ASSERT_EQ(0, MidiWriteFile(0, 1, 96, out, l));
    // Sysex is written as F0, the length of the bytes after F0, then those bytes, so F0 01 02 03
    // 04 becomes F0 04 01 02 03 04. The packet F7 05 F7 becomes F7 02 05 F7. FF 2F 00 closes the
    // track even though the list holds no end-of-track event.
    const Bytes body =
        Hex("00 90 3C 64  81 00 3C 00  00 91 3E 64  00 FF 51 03 07 A1 20  00 91 3E 00"
            "  10 F0 04 01 02 03 04  00 91 40 09  00 F7 02 05 F7  00 FF 2F 00");
    Bytes want = Hex("4D 54 68 64 00 00 00 06 00 00 00 01 00 60");
    Bytes t = Track("");
    t.insert(t.end(), body.begin(), body.end());
    // Track("") wrote a length of 0, so the real body length is patched in after the append.
    bytes::PutBE32(t, 4, static_cast<std::uint32_t>(body.size()));
    want.insert(want.end(), t.begin(), t.end());
    EXPECT_EQ(want, out);
}

TEST(MidiWriter, RefusesEventsItCannotWriteReadably) {
    auto refused = [](auto add) {
        MidiEventList l;
        add(l);
        Bytes out;
        return MidiWriteFile(0, 1, 96, out, l);
    };
    // MidiInsertEvent accepts all of these events. MidiWriteFile refuses five of them with 1: a
    // note on with one data byte, F0 or 00 given as a channel status, an empty sysex, and the
    // unknown kind 7.
    EXPECT_EQ(1,
              refused([](MidiEventList& l) { EXPECT_EQ(0, MidiInsertEvent(0, 0x90, kMidiChannel, 0, Hex("3C"), l)); }));
    EXPECT_EQ(1,
              refused([](MidiEventList& l) { EXPECT_EQ(0, MidiInsertEvent(0, 0xF0, kMidiChannel, 0, Hex(""), l)); }));
    EXPECT_EQ(1,
              refused([](MidiEventList& l) { EXPECT_EQ(0, MidiInsertEvent(0, 0x00, kMidiChannel, 0, Hex("01"), l)); }));
    EXPECT_EQ(1, refused([](MidiEventList& l) { EXPECT_EQ(0, MidiInsertEvent(0, 0xF0, kMidiSysEx, 0, Hex(""), l)); }));
    EXPECT_EQ(1, refused([](MidiEventList& l) { EXPECT_EQ(0, MidiInsertEvent(0, 0x00, 7, 0, Hex("01"), l)); }));
    // A program change carries exactly one data byte, so this event writes.
    EXPECT_EQ(0,
              refused([](MidiEventList& l) { EXPECT_EQ(0, MidiInsertEvent(0, 0xC0, kMidiChannel, 0, Hex("01"), l)); }));
}

TEST(MidiWriter, EndOfTrackIsWrittenOnceAndMasterVolumeIsExact) {
    MidiEventList l;
    EXPECT_EQ(0, MidiAddNoteOn(0, 0, 60, 100, l));
    EXPECT_EQ(0, MidiAddMetaEvent(4, 0x2F, {}, l));
    Bytes out;
    ASSERT_EQ(0, MidiWriteFile(0, 1, 96, out, l));
    // out + 14 skips the MThd chunk. The list's own FF 2F at tick 4 stands in for the appended
    // one, so the track holds 8 bytes.
    EXPECT_EQ(Hex("4D 54 72 6B 00 00 00 08 00 90 3C 64 04 FF 2F 00"), Bytes(out.begin() + 14, out.end()));

    Bytes v;
    MidiTrackWriter w(v);
    EXPECT_EQ(0, MidiWriteMasterVolume(3, 12, w));
    MidiWriteEndOfTrack(w);
    // Delta 3, then a sysex of length 7 whose volume 12 is written as 0C 00 before the closing F7,
    // then the end of track at delta 0.
    EXPECT_EQ(Hex("03 F0 07 7F 7F 04 01 0C 00 F7  00 FF 2F 00"), v);
}

TEST(MidiWriter, WrittenFileReadsBackAndRewritesIdentically) {
    MidiEventList l;
    // Notes every 37 ticks, plus control changes, sysex one tick later and text metas at set
    // intervals, so ticks coincide and kinds mix.
    for (std::uint32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(0, MidiAddNoteOn(i * 37, i % 16, i % 128, 100, l));
        if (i % 7 == 0) {
            EXPECT_EQ(0, MidiAddControlChange(i * 37, i % 16, 7, i % 128, l));
        }
        if (i % 50 == 0) {
            EXPECT_EQ(0, MidiAddSysEx(i * 37 + 1, Hex("F0 43 10 4C F7"), l));
        }
        if (i % 60 == 0) {
            EXPECT_EQ(0, MidiAddMetaEvent(i * 37, 0x03, Hex("41 42 43"), l));
        }
    }
    // The pitch bend sits at the largest 28-bit tick. Its delta from the last note, 0x0FFFFFFF −
    // 299 × 37, still fits in four bytes.
    EXPECT_EQ(0, MidiAddPitchBend(0x0FFFFFFF, 3, 0x7F, 0x7F, l));
    Bytes first;
    ASSERT_EQ(0, MidiWriteFile(0, 1, 384, first, l));
    MidiEventList back;
    MidiHeader h;
    ASSERT_EQ(0, MidiReadFile(first, back, h));
    EXPECT_EQ(Events(l), Events(back));
    Bytes second;
    ASSERT_EQ(0, MidiWriteFile(0, 1, h.division, second, back));
    EXPECT_EQ(first, second);
}

TEST(ConvertMidiToFormat0, MergesTracksAndClosesWithOneEndOfTrack) {
    const Bytes src = File(1, 96,
                           {"00 FF 51 03 07 A1 20  00 FF 2F 00", "00 90 3C 64  0A 3C 00  00 FF 2F 00",
                            "05 91 3E 64  05 91 3E 00  00 FF 2F 00"});
    Bytes out;
    ASSERT_EQ(0, ConvertMidiToFormat0(src, out));
    // Track 2 comes before track 3 at tick 10. The note off on channel 1 follows one on channel 0,
    // so it carries its status 91 again, and a single FF 2F ends the merged track.
    EXPECT_EQ(File(0, 96,
                   {"00 FF 51 03 07 A1 20  00 90 3C 64  05 91 3E 64  05 90 3C 00  00 91 3E 00"
                    "  00 FF 2F 00"}),
              out);
    Bytes untouched = Hex("AA");
    // A malformed source gives 1 and leaves the output image untouched.
    EXPECT_EQ(1, ConvertMidiToFormat0(Hex("4D 54 68 64"), untouched));
    EXPECT_EQ(Hex("AA"), untouched);
}

// ---- cross-checks with midicsv/csvmidi ----------------------------------------

struct CsvEvent {
    long tick;
    std::string text;  // type and parameters
    bool operator==(const CsvEvent&) const = default;
};

// Per-track events of a midicsv dump, without the track brackets.
std::vector<std::vector<CsvEvent>> ParseCsv(const std::string& csv, std::string* header) {
    std::vector<std::vector<CsvEvent>> tracks;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string track, tick, rest;
        std::getline(f, track, ',');
        std::getline(f, tick, ',');
        std::getline(f, rest);
        // The header record's fields after the tick are kept whole for comparison.
        if (rest.find("Header") != std::string::npos) {
            *header = rest;
            continue;
        }
        const int tn = std::stoi(track);
        // Track 0 holds file-level records such as End_of_file, which belong to no track.
        if (tn == 0) continue;
        // Track numbers start at 1 and may appear for the first time in any order, so the vector
        // grows to the largest seen.
        if (static_cast<int>(tracks.size()) < tn) tracks.resize(tn);
        if (rest.find("Start_track") != std::string::npos) continue;
        tracks[tn - 1].push_back({std::stol(tick), rest});
    }
    return tracks;
}

TEST(ConvertMidiToFormat0, AgreesWithMidicsvOnGeneratedMultiTrackFiles) {
    // The cross-check fails instead of being skipped when any tool is absent.
    for (const char* tool : {"midicsv", "csvmidi", "timidity"})
        ASSERT_TRUE(test::HaveTool(tool)) << tool << " is missing: apt-get install midicsv timidity";
    testing::ScratchDir dir;
    for (int seed = 1; seed <= 4; ++seed) {
        // A format-1 file of several tracks with coinciding ticks, running
        // status, sysex, text and tempo events, made by csvmidi.
        std::ostringstream csv;
        const int tracks = 2 + seed;
        // Format 1 with 3 to 6 tracks and a division that changes with the seed, so both the count
        // and the division must carry through the merge.
        csv << "0, 0, Header, 1, " << tracks << ", " << 96 * seed << "\n";
        std::uint32_t r = static_cast<std::uint32_t>(seed) * 2654435761u;
        auto rnd = [&](int n) {
            r = r * 1103515245u + 12345u;
            return static_cast<int>((r >> 8) % static_cast<std::uint32_t>(n));
        };
        for (int t = 1; t <= tracks; ++t) {
            csv << t << ", 0, Start_track\n";
            long tick = 0;
            if (t == 1) csv << "1, 0, Tempo, 500000\n1, 0, Time_signature, 4, 2, 24, 8\n1, 0, Title_t, \"merge\"\n";
            for (int i = 0; i < 200; ++i) {
                // Steps of 0, 12, 24 or 36 ticks make events of different tracks coincide often.
                tick += rnd(4) * 12;
                const int ch = (t + rnd(2)) % 16;
                switch (rnd(6)) {
                    case 0:
                        csv << t << ", " << tick << ", Note_on_c, " << ch << ", " << 40 + rnd(40) << ", 90\n";
                        break;
                    case 1:
                        csv << t << ", " << tick << ", Note_off_c, " << ch << ", " << 40 + rnd(40) << ", 0\n";
                        break;
                    case 2: csv << t << ", " << tick << ", Control_c, " << ch << ", 7, " << rnd(128) << "\n"; break;
                    case 3: csv << t << ", " << tick << ", Pitch_bend_c, " << ch << ", " << rnd(16384) << "\n"; break;
                    case 4: csv << t << ", " << tick << ", Program_c, " << ch << ", " << rnd(128) << "\n"; break;
                    default: csv << t << ", " << tick << ", System_exclusive, 3, 67, 16, 247\n"; break;
                }
            }
            // End_track sits 5 ticks after the last event. The merged end instead takes the last
            // event's tick, as the expected list below shows.
            csv << t << ", " << tick + 5 << ", End_track\n";
        }
        csv << "0, 0, End_of_file\n";
        const std::string csvPath = (dir / "in.csv").string();
        const std::string inPath = (dir / ("in" + std::to_string(seed) + ".mid")).string();
        const std::string outPath = (dir / ("out" + std::to_string(seed) + ".mid")).string();
        testing::WriteAll(csvPath, csv.str());
        ASSERT_EQ(0, testing::RunCommand("csvmidi " + csvPath + " " + inPath));

        Bytes out;
        ASSERT_EQ(0, ConvertMidiToFormat0(testing::ReadAll(inPath), out));
        testing::WriteAll(outPath, out);

        std::string inCsv, outCsv, inHeader, outHeader;
        ASSERT_EQ(0, testing::RunCommand("midicsv " + inPath, &inCsv));
        ASSERT_EQ(0, testing::RunCommand("midicsv " + outPath, &outCsv));
        auto in = ParseCsv(inCsv, &inHeader);
        auto merged = ParseCsv(outCsv, &outHeader);
        // The merged header must read format 0, one track and the same division.
        EXPECT_EQ(" Header, 0, 1, " + std::to_string(96 * seed), outHeader);
        ASSERT_EQ(1u, merged.size());
        // Expected: every event of every track except its end, ordered by
        // absolute tick, earlier tracks first at equal ticks; then one end.
        std::vector<CsvEvent> want;
        long lastTick = 0;
        for (auto& t : in) {
            for (auto& e : t)
                if (e.text.find("End_track") == std::string::npos) want.push_back(e);
        }
        // stable_sort keeps track order among equal ticks, which matches the order the reader
        // gives them.
        std::stable_sort(want.begin(), want.end(),
                         [](const CsvEvent& a, const CsvEvent& b) { return a.tick < b.tick; });
        if (!want.empty()) lastTick = want.back().tick;
        // With no events at all, the single end of track would fall at tick 0.
        want.push_back({lastTick, " End_track"});
        EXPECT_EQ(want, merged[0]) << "seed " << seed;
        std::string log;
        EXPECT_TRUE(test::TimidityRenders(outPath, (dir / "out.wav").string(), &log)) << "seed " << seed << "\n" << log;
        if (seed == 1) {
            // The render check itself refuses a merged file cut short.
            Bytes cut = out;
            // Cutting the file in half leaves a truncated track, which the render check must
            // refuse.
            cut.resize(cut.size() / 2);
            const std::string cutPath = (dir / "cut.mid").string();
            testing::WriteAll(cutPath, cut);
            EXPECT_FALSE(test::TimidityRenders(cutPath, (dir / "cut.wav").string(), &log)) << log;
        }
    }
}

}  // namespace
}  // namespace orvo::audio
