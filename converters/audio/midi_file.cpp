/*
 * Lets the MIDI reader, writer and converters work on open file handles, and adds small helpers
 * over the file layer for bytes, blocks, size, seek and zeroed memory. Each file entry point reads
 * the whole source into a byte image with ReadImage and passes it to the in-memory overload of the
 * same name. Any output image goes to the file through WriteImage. File-layer failures therefore
 * come back as kMidiIoError, and every parsing or encoding result comes from the in-memory code.
 */
#include "converters/audio/midi_file.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "converters/audio/imelody.h"

namespace orvo::audio {

std::uint8_t FileReadByte(files::File& f) {
    std::uint8_t b = 0;
    std::size_t done = 0;
    // End of file is a successful read with done == 0, so checking done is what also turns the end
    // of file into 255.
    if (!f.Read(&b, 1, &done) || done != 1) return 255;
    return b;
}

bool FileWriteByte(files::File& f, std::uint8_t b) { return FileWriteBlock(&b, 1, 1, f); }

std::int64_t FileGetSize(files::File& f) { return f.Size(); }

// Succeeds only when Seek, measured from the file's start, reports that it landed exactly on
// offset.
bool FileSeek(files::File& f, std::int64_t offset) { return f.Seek(offset, files::Origin::Begin) == offset; }

bool FileReadBlock(void* buffer, std::size_t size, std::size_t count, files::File& f) {
    // Refuses a size × count that would wrap in size_t before any byte moves. With a 64-bit
    // size_t, size 2 and count 2^63 fail here instead of wrapping to a 0-byte transfer. A zero
    // size skips the check.
    if (size && count > std::numeric_limits<std::size_t>::max() / size) return false;
    return files::ReadFully(f, buffer, size * count);
}

bool FileWriteBlock(const void* buffer, std::size_t size, std::size_t count, files::File& f) {
    if (size && count > std::numeric_limits<std::size_t>::max() / size) return false;
    return files::WriteFully(f, buffer, size * count);
}

void* MemAlloc(std::size_t bytes) {
    // No object may be larger than the signed size range; asking for more is
    // exhaustion, answered here before the allocator sees it.
    if (bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) return nullptr;
    // calloc supplies the zeroed block. A zero request is raised to one byte, so MemAlloc(0) still
    // returns a non-null block that MemFree accepts.
    return std::calloc(bytes ? bytes : 1, 1);
}

void MemFree(void* block) { std::free(block); }

namespace {
// Always reads from offset 0, whatever the handle's current position, so the image is the whole
// file.
int ReadImage(files::File& f, bytes::Bytes& image) {
    const std::int64_t size = FileGetSize(f);
    if (size < 0 || !FileSeek(f, 0)) return kMidiIoError;
    // Files above half the size_t range are answered as no memory before resize is tried, and a
    // bad_alloc from resize is mapped to the same result instead of escaping.
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max() / 2) return kMidiNoMemory;
    try {
        image.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return kMidiNoMemory;
    }
    // Every byte of the sized image must arrive, so a file that ends early here gives
    // kMidiIoError.
    return FileReadBlock(image.data(), 1, image.size(), f) ? kMidiOk : kMidiIoError;
}

int WriteImage(files::File& f, const bytes::Bytes& image) {
    // Writes at the handle's current position, which is why MidiWriteFile appends.
    return FileWriteBlock(image.data(), 1, image.size(), f) ? kMidiOk : kMidiIoError;
}
}  // namespace

int MidiReadFile(files::File& f, MidiEventList& list, MidiHeader& header) {
    bytes::Bytes image;
    // A nonzero result from ReadImage returns before parsing, so this call never touches list or
    // header in that case.
    if (int r = ReadImage(f, image)) return r;
    return MidiReadFile(image, list, header);
}

int MidiWriteFile(std::uint16_t format, std::uint16_t tracks, std::uint16_t division, files::File& f,
                  const MidiEventList& list) {
    bytes::Bytes image;
    // The file is encoded in memory first, so a refused list writes nothing to f.
    if (int r = MidiWriteFile(format, tracks, division, image, list)) return r;
    return WriteImage(f, image);
}

int ConvertMidiToFormat0(files::File& source, files::File& destination) {
    bytes::Bytes in, out;
    if (int r = ReadImage(source, in)) return r;
    // A failed conversion returns before anything is written to destination.
    if (int r = ConvertMidiToFormat0(in, out)) return r;
    return WriteImage(destination, out);
}

int ConvertIMelodyToMidi(std::string_view text, files::File& out) {
    bytes::Bytes image;
    const int r = ConvertIMelodyToMidi(text, image);
    // A refused melody still leaves its complete track, as in memory.
    if (int w = WriteImage(out, image)) return w;
    // A write failure takes precedence; otherwise the conversion's own result comes back after its
    // bytes are written.
    return r;
}

}  // namespace orvo::audio
