// The sound converter's file and memory routines over the file layer:
// single bytes and blocks, size and seek, zeroed memory blocks, and the MIDI
// reader, writer and converters of midi.h and imelody.h on open file
// handles. A failed read or write gives kMidiIoError (the file layer's last
// error says why).
//
// A File belongs to one thread at a time, as in the file layer. A block from
// MemAlloc belongs to the caller until MemFree; both are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converters/audio/midi.h"
#include "platform/base/files/files.h"

namespace orvo::audio {

// The next byte, or 255 at the end of the file or on a read failure.
std::uint8_t FileReadByte(files::File& f);
[[nodiscard]] bool FileWriteByte(files::File& f, std::uint8_t b);
// Size in bytes, -1 on failure.
std::int64_t FileGetSize(files::File& f);
[[nodiscard]] bool FileSeek(files::File& f, std::int64_t offset);
// size x count bytes; false unless all of them moved.
[[nodiscard]] bool FileReadBlock(void* buffer, std::size_t size, std::size_t count, files::File& f);
[[nodiscard]] bool FileWriteBlock(const void* buffer, std::size_t size, std::size_t count, files::File& f);

// A zeroed block of `bytes` bytes (at least one byte is allocated), or
// nullptr when memory is exhausted; never throws. Freed only by MemFree.
void* MemAlloc(std::size_t bytes);
// Frees a block of MemAlloc; nullptr is ignored.
void MemFree(void* block);

// The whole file from its start.
[[nodiscard]] int MidiReadFile(files::File& f, MidiEventList& list, MidiHeader& header);
// Appended at the file's current position.
[[nodiscard]] int MidiWriteFile(std::uint16_t format, std::uint16_t tracks, std::uint16_t division, files::File& f,
                                const MidiEventList& list);
[[nodiscard]] int ConvertMidiToFormat0(files::File& source, files::File& destination);
[[nodiscard]] int ConvertIMelodyToMidi(std::string_view text, files::File& out);

}  // namespace orvo::audio
