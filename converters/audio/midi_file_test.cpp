/*
 * Tests the file adapters on real files in a scratch directory, and uses the file layer's fault
 * injection inside a fault::Scope to fail single reads, writes and seeks. Conversions on files
 * must match, byte for byte, the in-memory overloads given the same input. A list read from a file
 * and written back must give the same bytes as writing that list to memory.
 */
#include "converters/audio/midi_file.h"

#include <gtest/gtest.h>

#include <string>

#include "converters/audio/imelody.h"
#include "converters/audio/sound_test_support.h"

namespace orvo::audio {
namespace {

using bytes::Bytes;
using test::Hex;
namespace fault = files::fault;

// A format-1 header with two tracks at division 0x60 = 96. One track holds a note on and a
// running-status note off, the other a program change on channel 1. Neither track ends with an
// end-of-track event, and the reader accepts that.
const Bytes kTwoTracks =
    Hex("4D 54 68 64 00 00 00 06 00 01 00 02 00 60"
        " 4D 54 72 6B 00 00 00 07 00 90 3C 64 0A 3C 00"
        " 4D 54 72 6B 00 00 00 03 05 C1 07");
const std::string kMelody = "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2d2\r\nEND:IMELODY\r\n";

class MidiFiles : public ::testing::Test {
protected:
    std::string Path(const char* name) { return (dir_ / name).string(); }
    files::File OpenRead(const char* name) {
        return files::File::Open(Path(name), files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    }
    files::File Create(const char* name) {
        // CreateAlways with kShareNone gives each case a fresh file that this handle alone holds.
        return files::File::Open(Path(name), files::kReadWrite, files::kShareNone, files::Disposition::CreateAlways);
    }
    testing::ScratchDir dir_;
};

TEST_F(MidiFiles, ByteAndBlockRoutines) {
    testing::WriteAll(Path("b.bin"), Bytes{1, 2, 3});
    files::File f = OpenRead("b.bin");
    EXPECT_EQ(3, FileGetSize(f));
    EXPECT_EQ(1, FileReadByte(f));
    // Seeking to 2 skips byte 2, so the next read returns the last byte, 3.
    EXPECT_TRUE(FileSeek(f, 2));
    EXPECT_EQ(3, FileReadByte(f));
    EXPECT_EQ(255, FileReadByte(f));  // end of file
    EXPECT_TRUE(FileSeek(f, 0));
    {
        fault::Scope scope;
        fault::FailNth(fault::Op::Read, 1, files::kErrorReadFault);
        // Inside the scope the first read fails, so this 255 comes from an error and not from the
        // end of the file.
        EXPECT_EQ(255, FileReadByte(f));
    }
    std::uint8_t two[2][2];
    // 2 × 2 = 4 bytes are asked of a 3-byte file, so the block read must fail as a whole.
    EXPECT_FALSE(FileReadBlock(two, 2, 2, f));  // only 3 bytes there
    EXPECT_TRUE(f.Close());

    files::File w = Create("w.bin");
    const Bytes data = testing::PatternBytes(5000);
    {
        fault::Scope scope;
        fault::ShortIo(fault::Op::Write, 100);
        // The write fault shortens each write, yet the 50 × 100 block must still succeed as a
        // whole.
        EXPECT_TRUE(FileWriteBlock(data.data(), 50, 100, w));
        EXPECT_TRUE(FileWriteByte(w, 0xEE));
        fault::FailNth(fault::Op::Write, 1, files::kErrorDiskFull);
        // This write fails with disk full, so 0xEF never reaches the file and the expected content
        // ends at 0xEE.
        EXPECT_FALSE(FileWriteByte(w, 0xEF));
    }
    EXPECT_TRUE(w.Close());
    Bytes want = data;
    want.push_back(0xEE);
    EXPECT_EQ(want, testing::ReadAll(Path("w.bin")));
}

TEST(MidiMemory, BlocksComeZeroedAndExhaustionGivesNull) {
    // Includes 0, which must still give a non-null block, and 1 MiB, which is scanned in full for
    // zeros.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{1} << 20}) {
        auto* p = static_cast<std::uint8_t*>(MemAlloc(n));
        ASSERT_NE(nullptr, p) << n;
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(0, p[i]) << n << " at " << i;
        if (n) p[n - 1] = 0xFF;  // the whole block is writable
        MemFree(p);
    }
    // SIZE_MAX is above the ptrdiff_t limit, so MemAlloc returns null before calling calloc.
    EXPECT_EQ(nullptr, MemAlloc(SIZE_MAX));
    MemFree(nullptr);
}

TEST_F(MidiFiles, ConvertersOnFilesMatchMemoryAndReportIoFailures) {
    testing::WriteAll(Path("in.mid"), kTwoTracks);
    Bytes merged;
    // The in-memory result is the reference that the file conversion must reproduce.
    ASSERT_EQ(0, ConvertMidiToFormat0(kTwoTracks, merged));
    {
        files::File in = OpenRead("in.mid");
        files::File out = Create("out.mid");
        ASSERT_EQ(0, ConvertMidiToFormat0(in, out));
    }
    EXPECT_EQ(merged, testing::ReadAll(Path("out.mid")));

    const struct {
        fault::Op op;
        int result;
    } faults[] = {{fault::Op::Read, kMidiIoError}, {fault::Op::Write, kMidiIoError}, {fault::Op::Seek, kMidiIoError}};
    for (const auto& c : faults) {
        files::File in = OpenRead("in.mid");
        files::File out = Create("bad.mid");
        fault::Scope scope;
        fault::FailNth(c.op, 1, files::kErrorWriteFault);
        EXPECT_EQ(c.result, ConvertMidiToFormat0(in, out)) << static_cast<int>(c.op);
    }

    Bytes melody;
    ASSERT_EQ(0, ConvertIMelodyToMidi(kMelody, melody));
    {
        files::File out = Create("m.mid");
        ASSERT_EQ(0, ConvertIMelodyToMidi(kMelody, out));
    }
    EXPECT_EQ(melody, testing::ReadAll(Path("m.mid")));
    {
        files::File out = Create("m2.mid");
        fault::Scope scope;
        fault::DiskFull(10);
        // The disk runs out during the write, and that failure is returned even though the melody
        // itself converts cleanly.
        EXPECT_EQ(kMidiIoError, ConvertIMelodyToMidi(kMelody, out));
    }

    MidiEventList list;
    MidiHeader h;
    files::File in = OpenRead("m.mid");
    ASSERT_EQ(0, MidiReadFile(in, list, h));
    // The melody conversion writes division 96, which the file read must carry through into the
    // header.
    EXPECT_EQ(96, h.division);
    files::File again = Create("again.mid");
    ASSERT_EQ(0, MidiWriteFile(0, 1, h.division, again, list));
    EXPECT_TRUE(again.Close());
    Bytes rewritten;
    // Writing the same list to memory with the same header values gives the bytes the file write
    // has to match.
    ASSERT_EQ(0, MidiWriteFile(0, 1, 96, rewritten, list));
    EXPECT_EQ(rewritten, testing::ReadAll(Path("again.mid")));
}

}  // namespace
}  // namespace orvo::audio
