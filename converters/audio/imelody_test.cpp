/*
 * Checks the iMelody converter against whole expected MIDI files. One helper wraps a melody line
 * in the header lines the converter requires. Another wraps an expected track body in the fixed
 * format-0 file header and a chunk header whose length it fills in, so cases compare byte for
 * byte. Further tests check the exposed building blocks by their numbers, and that refusals leave
 * either nothing or a complete file. They also check that repeat blocks stop at the output and
 * replay bounds, that scans stay inside the given length, and that outputs pass the external
 * midicsv and timidity programs.
 */
#include "converters/audio/imelody.h"

#include <gtest/gtest.h>

#include <string>

#include "converters/audio/midi.h"
#include "converters/audio/sound_test_support.h"

namespace orvo::audio {
namespace {

using bytes::Bytes;
using test::Hex;

// The default end is CR LF, the end keyword and CR LF; cases pass another end, or an empty one, to
// test how the melody line is closed.
std::string Imy(const std::string& melody, const std::string& keys = "",
                const std::string& end = "\r\nEND:IMELODY\r\n") {
    return "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n" + keys + "MELODY:" + melody + end;
}

// MThd, length 6, format 0, one track and division 0x60, that is 96 ticks a quarter note; 14 bytes
// in all.
const Bytes kFileHeader = Hex("4D 54 68 64 00 00 00 06 00 00 00 01 00 60");

// The whole expected file for a track body.
Bytes FileWithTrack(const std::string& bodyHex) {
    Bytes body = Hex(bodyHex);
    Bytes f = kFileHeader;
    // The MTrk tag with a zero length that the next line overwrites: offset 18 is the 14
    // file-header bytes plus the 4 tag bytes.
    const Bytes tag = Hex("4D 54 72 6B 00 00 00 00");
    f.insert(f.end(), tag.begin(), tag.end());
    bytes::PutBE32(f, 18, static_cast<std::uint32_t>(body.size()));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// A file is complete when its one track chunk counts exactly the bytes to
// the end and closes with an end of track.
void ExpectCompleteFile(const Bytes& f, const std::string& what) {
    // 26 bytes is the least a complete file holds: 14 of file header, 8 of chunk header and the 4
    // bytes 00 FF 2F 00 of an end of track; the chunk length is then everything past byte 22.
    ASSERT_GE(f.size(), 26u) << what;
    EXPECT_EQ(Bytes(kFileHeader), Bytes(f.begin(), f.begin() + 14)) << what;
    EXPECT_EQ(f.size() - 22, bytes::GetBE32(f, 18)) << what;
    EXPECT_EQ(Hex("FF 2F 00"), Bytes(f.end() - 3, f.end())) << what;
    MidiEventList l;
    MidiHeader h;
    EXPECT_EQ(0, MidiReadFile(f, l, h)) << what;
}

// Delta 0 and a tempo meta event of 0x07A120 = 500000 microseconds a quarter note, which is
// 60,000,000 / 120 for the default beat of 120.
const char* const kTempo = "00 FF 51 03 07 A1 20 ";

// In these bodies a note off is a note on at velocity 0 under running status, so "5B 3C 00" is
// delta 91, key 60, velocity 0. A quarter note (digit 2, 96 ticks) in the default style sounds 91
// ticks and is silent for 5. Keys go up 12 an octave: *0&c is 11, plain c is 60, *5c is 72, *4#b
// is 72.
TEST(IMelody, MelodiesGiveTheirExpectedTracks) {
    const struct {
        const char* what;
        std::string text;
        std::string body;  // after the tempo event
    } cases[] = {
        {"c2 at default settings", Imy("c2"), "00 90 3C 7F  5B 3C 00  05 FF 2F 00"},
        {"octave prefix sticks to later notes", Imy("*5c3d3"),
         "00 90 48 7F  2E 48 00  02 4A 7F  2E 4A 00  02 FF 2F 00"},
        {"flat c in octave 0, sharp b in octave 4", Imy("*0&c1*4#b1"),
         "00 90 0B 7F  81 37 0B 00  09 48 7F  81 37 48 00  09 FF 2F 00"},
        {"style 1 sounds the whole length", Imy("c2c2", "STYLE:S1\r\n"),
         "00 90 3C 7F  60 3C 00  00 3C 7F  60 3C 00  00 FF 2F 00"},
        {"style 2 halves a quarter note", Imy("c2", "STYLE:S2\r\n"), "00 90 3C 7F  30 3C 00  30 FF 2F 00"},
        {"style 2 of an odd length keeps the length", Imy("c2;e2", "STYLE:S2\r\n"),
         "00 90 3C 7F  20 3C 00  1F 40 7F  30 40 00  30 FF 2F 00"},
        {"a rest delays the next note", Imy("r2c2"), "60 90 3C 7F  5B 3C 00  05 FF 2F 00"},
        {"dotted rest", Imy("r2.c2"), "81 10 90 3C 7F  5B 3C 00  05 FF 2F 00"},
        {"volume commands", Imy("V12V+V-V3", "VOLUME:V9\r\n"),
         "00 F0 07 7F 7F 04 01 0C 00 F7  00 F0 07 7F 7F 04 01 0D 00 F7  00 F0 07 7F 7F 04 01 0C 00 F7"
         "  00 F0 07 7F 7F 04 01 03 00 F7  00 FF 2F 00"},
        {"header volume is the start of V+", Imy("V+", "VOLUME:V9\r\n"), "00 F0 07 7F 7F 04 01 0A 00 F7  00 FF 2F 00"},
        {"light and vibration on channel 9 with running status", Imy("ledonvibeoffledoffvibeon"),
         "00 99 60 7F  00 65 00  00 60 00  00 65 7F  00 FF 2F 00"},
        {"vibration off on its own", Imy("vibeoff"), "00 99 65 00  00 FF 2F 00"},
        {"light after a note keeps the note's silent part", Imy("c2ledon"),
         "00 90 3C 7F  5B 3C 00  05 99 60 7F  00 FF 2F 00"},
        {"backlight writes nothing and the time carries on", Imy("r2backonc2backoff"),
         "60 90 3C 7F  5B 3C 00  05 FF 2F 00"},
        {"a backslash-n ends the melody", Imy("c2", "", "\\nEND:IMELODY"), "00 90 3C 7F  5B 3C 00  05 FF 2F 00"},
        {"a bare line feed ends the melody", Imy("c2", "", "\nEND:IMELODY\n"), "00 90 3C 7F  5B 3C 00  05 FF 2F 00"},
        {"blanks, tabs and line breaks inside the melody are skipped", Imy("c2 \t\r\n c2"),
         "00 90 3C 7F  5B 3C 00  05 3C 7F  5B 3C 00  05 FF 2F 00"},
        {"a repeat block plays n more times", Imy("(c1@2)"),
         "00 90 3C 7F  81 37 3C 00  09 3C 7F  81 37 3C 00  09 3C 7F  81 37 3C 00  09 FF 2F 00"},
        {"@0 plays the block once more", Imy("d1(c1@0)"),
         "00 90 3E 7F  81 37 3E 00  09 3C 7F  81 37 3C 00  09 3C 7F  81 37 3C 00  09 FF 2F 00"},
        {"a block of no events is not replayed", Imy("(backon@65535)c1"), "00 90 3C 7F  81 37 3C 00  09 FF 2F 00"},
        {"name and composer lines are read over", Imy("c2", "NAME:Tune\r\nCOMPOSER:Someone\r\n"),
         "00 90 3C 7F  5B 3C 00  05 FF 2F 00"},
    };
    // As these bodies show, @2 gives three passes of the block and @0 gives two, and a block that
    // writes nothing is not replayed even at 65535. A half note (192 ticks) splits into 183
    // sounding ticks, written 81 37, and 9 silent ones.
    for (const auto& c : cases) {
        Bytes out;
        ASSERT_EQ(0, ConvertIMelodyToMidi(c.text, out)) << c.what;
        EXPECT_EQ(FileWithTrack(kTempo + c.body), out) << c.what;
    }
}

// The tempo is 60,000,000 divided by the beat: 60 gives 1,000,000 (0F 42 40), 4 gives 15,000,000
// (E4 E1 C0), and 65535 gives 915 (00 03 93), with the fraction dropped. Blanks around the digits
// are accepted.
TEST(IMelody, BeatSetsTheTempo) {
    const struct {
        const char* beat;
        const char* tempo;
    } cases[] = {{"60", "0F 42 40"}, {" 200 ", "04 93 E0"}, {"4", "E4 E1 C0"}, {"65535", "00 03 93"}};
    for (const auto& c : cases) {
        Bytes out;
        ASSERT_EQ(0, ConvertIMelodyToMidi(Imy("", std::string("BEAT:") + c.beat + "\r\n"), out)) << c.beat;
        EXPECT_EQ(FileWithTrack(std::string("00 FF 51 03 ") + c.tempo + " 00 FF 2F 00"), out) << c.beat;
    }
}

TEST(IMelody, DurationsAndModifiers) {
    const int base[] = {384, 192, 96, 48, 24, 12};
    const int twoThirds[] = {255, 127, 63, 31, 15, 7};
    // Digit d gives 384 >> d ticks; '.' adds half, ':' adds three quarters, and ';' gives one less
    // than two thirds, e.g. 96 becomes 63 rather than 64.
    for (int d = 0; d <= 5; ++d) {
        EXPECT_EQ(base[d], DurationTicks(d));
        EXPECT_EQ(base[d] + base[d] / 2, DurationModifierTicks(base[d], '.'));
        EXPECT_EQ(base[d] + base[d] * 3 / 4, DurationModifierTicks(base[d], ':'));
        EXPECT_EQ(twoThirds[d], DurationModifierTicks(base[d], ';'));
    }
    EXPECT_EQ(576, DurationModifierTicks(384, '.'));
    EXPECT_EQ(672, DurationModifierTicks(384, ':'));
    EXPECT_EQ(-1, DurationTicks(6));
    // c2. c2: c2; in style 1 (no silence) show their whole lengths as deltas.
    Bytes out;
    // In style 1 the deltas are the whole lengths: 144 written as 81 10, 168 as 81 28, and 63 as
    // 3F.
    ASSERT_EQ(0, ConvertIMelodyToMidi(Imy("c2.c2:c2;", "STYLE:S1\r\n"), out));
    EXPECT_EQ(FileWithTrack(std::string(kTempo) +
                            "00 90 3C 7F  81 10 3C 00  00 3C 7F  81 28 3C 00  00 3C 7F  3F 3C 00  00 FF 2F 00"),
              out);
    // 69 is 12 * 5 + 9. Column 10 reaches 127 at semitone 7, so semitone 8 there is past the MIDI
    // range and gives 0.
    EXPECT_EQ(69, NoteNumber(9, 5));
    EXPECT_EQ(127, NoteNumber(7, 10));
    EXPECT_EQ(0, NoteNumber(8, 10));
    for (auto [s, k] : {std::pair{-1, 4}, std::pair{12, 0}, std::pair{0, 11}, std::pair{0, -1}})
        EXPECT_EQ(0, NoteNumber(s, k)) << s << " " << k;  // outside the table
    int on, off;
    // A 96-tick note in style 0 sounds 91 ticks and keeps 5 silent, the split seen in every
    // default-style body above.
    SplitNoteDuration(96, 0, &on, &off);
    EXPECT_EQ(91, on);
    EXPECT_EQ(5, off);
}

TEST(IMelody, RadixNumbersAndRounding) {
    const struct {
        const char* digits;
        unsigned base;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {"0", 10, true, 0},
        {"120", 10, true, 120},
        {"007", 10, true, 7},
        {"FF", 16, true, 255},
        {"1Z", 36, true, 71},
        {"101", 2, true, 5},
        {"4294967295", 10, true, 0xFFFFFFFFu},
        {"4294967296", 10, false, 0},
        {"", 10, false, 0},
        {"1A", 10, false, 0},
        {"ff", 16, false, 0},
        {" 1", 10, false, 0},
        {"12", 1, false, 0},
    };
    // "1Z" in base 36 is 1 * 36 + 35 = 71. Lower-case letters, a leading blank, a value of 2^32
    // and base 1 are all refused.
    for (const auto& c : cases) {
        std::uint32_t v = 0;
        EXPECT_EQ(c.ok, ParseRadixNumber(c.digits, c.base, &v)) << c.digits;
        if (c.ok) {
            EXPECT_EQ(c.value, v) << c.digits;
        }
    }
    EXPECT_EQ(3.0, RoundHalfAway(2.5));
    EXPECT_EQ(-3.0, RoundHalfAway(-2.5));
    EXPECT_EQ(2.0, RoundHalfAway(2.4999));
    // Halves in style 2 round the sounding part up; the silent part is what
    // is left of the note.
    int on, off;
    // 63 is the length of c2; in style 2: half of it is 31.5, which rounds up to 32 sounding ticks
    // and leaves 31 silent.
    SplitNoteDuration(63, 2, &on, &off);
    EXPECT_EQ(32, on);
    EXPECT_EQ(31, off);
}

// Each output starts with one byte 0xAB so the test sees that the conversion appends rather than
// replaces. Failures in the header lines append nothing; failures inside the melody append a
// complete file.
TEST(IMelody, RefusalsReturnOneAndLeaveAValidFileOrNothing) {
    const struct {
        const char* what;
        std::string text;
        bool writesFile;  // refused inside the melody: the file is still complete
    } cases[] = {
        {"no BEGIN", "VERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2\r\nEND:IMELODY", false},
        {"no VERSION", "BEGIN:IMELODY\r\nFORMAT:CLASS1.0\r\nMELODY:c2\r\nEND:IMELODY", false},
        {"no FORMAT", "BEGIN:IMELODY\r\nVERSION:1.2\r\nMELODY:c2\r\nEND:IMELODY", false},
        {"no melody line", "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n", false},
        {"beat 0", Imy("c2", "BEAT:0\r\n"), false},
        {"beat 3 overflows the tempo", Imy("c2", "BEAT:3\r\n"), false},
        {"beat with letters", Imy("c2", "BEAT:12x\r\n"), false},
        {"beat without digits", Imy("c2", "BEAT:\r\n"), false},
        {"beat above 16 bits", Imy("c2", "BEAT:65536\r\n"), false},
        {"style 3", Imy("c2", "STYLE:S3\r\n"), false},
        {"volume 16 in the header", Imy("c2", "VOLUME:V16\r\n"), false},
        {"duration digit 6", Imy("c6"), true},
        {"missing duration", Imy("c"), true},
        {"octave prefix not a digit", Imy("*xc2"), true},
        {"letter outside a-g", Imy("h2"), true},
        {"upper-case letter", Imy("C2"), true},
        {"sharp g in octave 9 is above 127", Imy("*9#g2"), true},
        {"b in octave 9 is above 127", Imy("*9b2"), true},
        {"volume above 15", Imy("V15V+"), true},
        {"volume below 0", Imy("V0V-"), true},
        {"volume without a value", Imy("Vx"), true},
        {"no end keyword", Imy("c2", "", ""), true},
        {"nested repeat", Imy("((c2@1)@1)"), true},
        {"repeat end outside a block", Imy("c2)"), true},
        {"repeat end without a count", Imy("(c2)"), true},
        {"repeat count not a number", Imy("(c2@x)"), true},
        {"repeat count without a close", Imy("(c2@2"), true},
        {"repeat count outside a block", Imy("@2)"), true},
        {"block left open at the end", Imy("(c2"), true},
        {"unknown character", Imy("c2X"), true},
        {"time beyond what a delta can carry", Imy([] {
             // Each block is 576 ticks (r0.) times 65536 passes = 37,748,736. Eight of them make
             // 301,989,888, past the 268,435,455 a four-byte delta can hold, while seven would
             // still fit.
             std::string m;
             for (int i = 0; i < 8; ++i) m += "(r0.@65535)";
             return m;
         }()),
         true},
    };
    for (const auto& c : cases) {
        Bytes out = Hex("AB");
        ASSERT_EQ(1, ConvertIMelodyToMidi(c.text, out)) << c.what;
        EXPECT_EQ(0xAB, out[0]) << c.what;
        out.erase(out.begin());
        if (c.writesFile)
            ExpectCompleteFile(out, c.what);
        else
            EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(IMelody, HugeRepeatsStopAtTheOutputBound) {
    std::string melody;
    // Each V+ or V- writes a 10-byte master-volume event (delta, F0, length 7, then seven bytes),
    // so one pass of the block is 4000 bytes. The conversion must stop within one pass past
    // kIMelodyMaxOutput, which the 4096 margin covers.
    for (int i = 0; i < 200; ++i) melody += "V+V-";  // 20 bytes of output per 4 characters
    Bytes out;
    EXPECT_EQ(2, ConvertIMelodyToMidi(Imy("(" + melody + "@65535)"), out));
    EXPECT_GT(out.size(), kIMelodyMaxOutput);
    EXPECT_LT(out.size(), kIMelodyMaxOutput + 4096);
    ExpectCompleteFile(out, "output bound");
}

TEST(IMelody, LongRepeatBlocksThatWriteLittleHaveBoundedReplays) {
    // A long block of blanks around one short rest writes nothing and takes
    // little time per pass: the replays themselves must be bounded. All
    // 65535 passes would read 13 billion characters.
    const std::string block = "(" + std::string(200000, ' ') + "r5;@65535)";
    // The block is 200,011 characters and each pass is only a 7-tick rest (r5;). The count may
    // pass kIMelodyMaxReplayText by at most one pass of the block, on top of the text read once.
    const std::string text = Imy(block + "c2");
    Bytes out;
    IMelodyWork work;
    EXPECT_EQ(2, ConvertIMelodyToMidi(text, out, &work));
    EXPECT_GT(work.charactersScanned, kIMelodyMaxReplayText);
    EXPECT_LE(work.charactersScanned, text.size() + kIMelodyMaxReplayText + block.size());
    ExpectCompleteFile(out, "replay bound");
}

TEST(IMelody, ScansStayInsideTheGivenLength) {
    // The text is a view into a larger buffer whose tail would complete it:
    // the conversion must not see the tail.
    const std::string whole = Imy("c2");
    // The cuts fall 3 characters into the end keyword, just after "c2" and a CR, inside the
    // VERSION line, and inside BEGIN; each must give 1 even though the buffer beyond holds the
    // rest.
    for (std::size_t cut : {whole.size() - 3, whole.size() - 14, std::size_t{20}, std::size_t{5}}) {
        Bytes out;
        EXPECT_EQ(1, ConvertIMelodyToMidi(std::string_view(whole).substr(0, cut), out)) << cut;
    }
}

TEST(IMelody, OutputsPassMidicsvAndTimidity) {
    // The test needs the midicsv and timidity programs on the path and fails outright without
    // them.
    for (const char* tool : {"midicsv", "timidity"})
        ASSERT_TRUE(test::HaveTool(tool)) << tool << " is missing: apt-get install midicsv timidity";
    testing::ScratchDir dir;
    const std::string texts[] = {
        Imy("c2"),
        Imy("*3c2d2e2f2g2a2b2*4c1r2V10(e3#f3&g3@2)ledonc2ledoffvibeonr3vibeoff*5c0.",
            "BEAT:90\r\nSTYLE:S2\r\nVOLUME:V5\r\n"),
        Imy("V15(c4d4@0)r1.", "STYLE:S1\r\n"),
    };
    int i = 0;
    for (const std::string& text : texts) {
        Bytes out;
        ASSERT_EQ(0, ConvertIMelodyToMidi(text, out));
        const std::string path = (dir / ("m" + std::to_string(i++) + ".mid")).string();
        testing::WriteAll(path, out);
        std::string csv;
        ASSERT_EQ(0, testing::RunCommand("midicsv " + path, &csv)) << text;
        EXPECT_NE(std::string::npos, csv.find("Header, 0, 1, 96")) << csv;
        EXPECT_NE(std::string::npos, csv.find("End_track")) << csv;
        std::string log;
        EXPECT_TRUE(test::TimidityRenders(path, (dir / "m.wav").string(), &log)) << text << "\n" << log;
    }
    // Note events of the first text as midicsv words them: on at 0, off at 91.
    std::string csv;
    // The end of track sits at 96, after the 5 silent ticks that follow the note off at 91.
    ASSERT_EQ(0, testing::RunCommand("midicsv " + (dir / "m0.mid").string(), &csv));
    EXPECT_NE(std::string::npos, csv.find("1, 0, Note_on_c, 0, 60, 127")) << csv;
    EXPECT_NE(std::string::npos, csv.find("1, 91, Note_on_c, 0, 60, 0")) << csv;
    EXPECT_NE(std::string::npos, csv.find("1, 96, End_track")) << csv;
}

}  // namespace
}  // namespace orvo::audio
