// MIDI data of the sound converter: one time-ordered, doubly linked list of
// events, a Standard MIDI File reader that reads every track into that list,
// and a one-track writer, with `ConvertMidiToFormat0` joining all tracks of a
// file into one format-0 file.
//
// A `MidiEventList` owns its nodes and their data; it is a plain value of one
// owner (not thread-safe). The reader works on a whole file image in memory
// through its named steps (each on a `MidiReadState`) and checks every
// length against the chunk and the file; the writer appends
// to a byte buffer owned by the caller. The file overloads (midi_file.h) move
// whole images through the file layer. Results are the codes below; the
// only exception is std::bad_alloc from the single-event writers when the
// output cannot grow, which `MidiWriteFile` and the iMelody converter turn
// into 2.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/bytes/bytes.h"

namespace orvo::audio {

enum MidiResult : int {
    kMidiOk = 0,
    kMidiFormatError = 1,
    kMidiNoMemory = 2,
    kMidiIoError = 3,  // a read or write of a file failed
};

enum MidiKind : std::uint8_t { kMidiChannel = 0, kMidiMeta = 1, kMidiSysEx = 2 };

// The largest delta or absolute tick a four-byte variable-length quantity
// can carry.
constexpr std::uint32_t kMidiMaxVarLen = 0x0FFFFFFF;

struct MidiEvent {
    std::uint8_t kind = kMidiChannel;
    std::uint32_t tick = 0;    // absolute, from the start of its source track
    std::uint8_t status = 0;   // channel: high nibble; meta: type; sysex: 0xF0
    std::uint8_t channel = 0;  // channel events only
    bytes::Bytes data;         // the event's data bytes (its length)
    MidiEvent* next = nullptr;
    MidiEvent* previous = nullptr;
};

class MidiEventList {
public:
    MidiEventList() = default;
    ~MidiEventList() { Clear(); }
    MidiEventList(MidiEventList&& o) noexcept;
    MidiEventList& operator=(MidiEventList&& o) noexcept;
    MidiEventList(const MidiEventList&) = delete;
    MidiEventList& operator=(const MidiEventList&) = delete;

    MidiEvent* first() const { return first_; }
    MidiEvent* last() const { return last_; }
    std::size_t size() const { return size_; }
    bool empty() const { return first_ == nullptr; }

    // Links a node in after every event of a lower or equal tick and before
    // the first of a greater tick. The search starts at the previous
    // insertion, so events that arrive in time order cost no walk.
    void Insert(MidiEvent* node);
    // Appends without searching; the caller guarantees the order.
    void Append(MidiEvent* node);
    // Moves every event of `later` into this list, keeping the order rule:
    // at equal ticks the events already here come first. Linear.
    void MergeFrom(MidiEventList& later);
    void Clear();

private:
    MidiEvent* first_ = nullptr;
    MidiEvent* last_ = nullptr;
    MidiEvent* hint_ = nullptr;  // search start of the next insertion
    std::size_t size_ = 0;
};

struct MidiHeader {
    std::uint16_t format = 0;
    std::uint16_t tracks = 0;
    std::uint16_t division = 0;  // passed through unchanged
};

// Data bytes of a channel message by its status high nibble (0 for none).
int MidiChannelDataLength(std::uint8_t status);

// ---- building the list (0, or 2 when memory is exhausted) ----------------
[[nodiscard]] int MidiInsertEvent(std::uint32_t tick, std::uint8_t status, std::uint8_t kind, std::uint8_t channel,
                                  bytes::ConstSpan data, MidiEventList& list);
[[nodiscard]] int MidiAddEvent(std::uint32_t tick, std::uint8_t status, std::uint8_t kind, std::uint8_t channel,
                               bytes::ConstSpan data, MidiEventList& list);
[[nodiscard]] int MidiAddNoteOff(std::uint32_t tick, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                                 MidiEventList& list);
[[nodiscard]] int MidiAddNoteOn(std::uint32_t tick, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                                MidiEventList& list);
[[nodiscard]] int MidiAddKeyPressure(std::uint32_t tick, std::uint8_t channel, std::uint8_t key, std::uint8_t pressure,
                                     MidiEventList& list);
[[nodiscard]] int MidiAddControlChange(std::uint32_t tick, std::uint8_t channel, std::uint8_t controller,
                                       std::uint8_t value, MidiEventList& list);
[[nodiscard]] int MidiAddProgramChange(std::uint32_t tick, std::uint8_t channel, std::uint8_t program,
                                       MidiEventList& list);
[[nodiscard]] int MidiAddChannelPressure(std::uint32_t tick, std::uint8_t channel, std::uint8_t pressure,
                                         MidiEventList& list);
[[nodiscard]] int MidiAddPitchBend(std::uint32_t tick, std::uint8_t channel, std::uint8_t low7, std::uint8_t high7,
                                   MidiEventList& list);
[[nodiscard]] int MidiAddSequenceNumber(std::uint32_t tick, std::uint16_t number, MidiEventList& list);
[[nodiscard]] int MidiAddTempo(std::uint32_t tick, std::uint32_t microsPerQuarter, MidiEventList& list);
[[nodiscard]] int MidiAddSmpteOffset(std::uint32_t tick, const std::uint8_t (&five)[5], MidiEventList& list);
[[nodiscard]] int MidiAddTimeSignature(std::uint32_t tick, const std::uint8_t (&four)[4], MidiEventList& list);
[[nodiscard]] int MidiAddKeySignature(std::uint32_t tick, std::uint8_t sharpsFlats, std::uint8_t minor,
                                      MidiEventList& list);
[[nodiscard]] int MidiAddMetaEvent(std::uint32_t tick, std::uint8_t type, bytes::ConstSpan data, MidiEventList& list);
// `data` begins with the status byte (0xF0, or 0xF7 for a continuation).
[[nodiscard]] int MidiAddSysEx(std::uint32_t tick, bytes::ConstSpan data, MidiEventList& list);
void MidiFreeEventList(MidiEventList& list);

// ---- reading -------------------------------------------------------------
// Reads the header chunk and the announced track chunks of a whole file
// image into `list` (merged by the order rule; events already in the list
// count as read earlier). 0, 1 for anything malformed or truncated, 2 when
// memory is exhausted; on failure `list` is left as it was. `report`, when
// given, receives the reader's diagnostic text; `work`, what the read did.
struct MidiReadWork;
[[nodiscard]] int MidiReadFile(bytes::ConstSpan image, MidiEventList& list, MidiHeader& header,
                               std::string* report = nullptr, MidiReadWork* work = nullptr);

// The work of one read, so tests bound what a malformed image costs by a
// count instead of a clock: the events decoded and the largest data buffer
// reserved.
struct MidiReadWork {
    std::size_t events = 0;
    std::size_t largestBuffer = 0;
};

// ---- the reader's steps ---------------------------------------------------
// State of one read: the file image, the read position, the bytes left in
// the current track chunk and the diagnostic sink (a text that shows
// nothing; nullptr drops it). Every step checks the image's bounds.
struct MidiReadState {
    explicit MidiReadState(bytes::ConstSpan i, std::string* r = nullptr) : image(i), report(r) {}
    bytes::ConstSpan image;
    std::size_t pos = 0;
    std::uint32_t remaining = 0;
    std::string* report;
    MidiReadWork work;
};

void MidiReportError(MidiReadState& s, std::string_view text);
// Big-endian values of four or two bytes.
std::uint32_t MidiPack32(std::span<const std::uint8_t, 4> four);
std::uint16_t MidiPack16(std::span<const std::uint8_t, 2> two);
// Numbers of the file outside any chunk count; false at the end of the file.
bool MidiRead32(MidiReadState& s, std::uint32_t& v);
bool MidiRead16(MidiReadState& s, std::uint16_t& v);
// Four bytes compared with `tag`; 1 ("expecting " and the tag reported)
// when they differ or the file ends.
[[nodiscard]] int MidiExpectTag(MidiReadState& s, const char* tag);
// One byte counted off the current chunk; false once the chunk is used up
// (the count never goes below 0).
[[nodiscard]] bool MidiReadTrackByte(MidiReadState& s, std::uint8_t& b);
// A variable-length quantity of at most four bytes inside the chunk.
[[nodiscard]] bool MidiReadVarLen(MidiReadState& s, std::uint32_t& v);
// The growable buffer of meta and system-exclusive data: room for `needed`
// bytes in 128-byte steps; 2 ("malloc\terror!" reported) when memory is
// exhausted.
[[nodiscard]] int MidiBufferGrow(bytes::Bytes& buffer, std::size_t needed, MidiReadState& s);
[[nodiscard]] int MidiBufferAppend(bytes::Bytes& buffer, bytes::ConstSpan data, MidiReadState& s);
// "MThd", its length (6 or more, inside the file), format, track count and
// division; bytes beyond the sixth are skipped.
[[nodiscard]] int MidiReadHeaderChunk(MidiReadState& s, MidiHeader& header);
// One "MTrk" chunk into `list`, ticks counted from the chunk's start.
[[nodiscard]] int MidiReadTrackChunk(MidiReadState& s, MidiEventList& list);
// A channel message by its status high nibble, channel in the low nibble;
// 1 for a status that is not a channel status.
[[nodiscard]] int MidiAddChannelMessage(std::uint32_t tick, std::uint8_t status, std::uint8_t first,
                                        std::uint8_t second, MidiEventList& list);
// A meta event as read: fixed-size types by their adders, end of track
// dropped, any other type as raw bytes.
[[nodiscard]] int MidiAddMetaFromFile(std::uint32_t tick, std::uint8_t type, bytes::ConstSpan data,
                                      MidiEventList& list);

// ---- writing ---------------------------------------------------------------
// Track-writer state: the output, the byte counter of the current track
// chunk, the running status (0 or 1: none) and the last meta type written.
struct MidiTrackWriter {
    explicit MidiTrackWriter(bytes::Bytes& o) : out(&o) {}
    bytes::Bytes* out;
    std::uint32_t counter = 0;
    std::uint32_t runningStatus = 0;
    std::int32_t lastMetaType = -1;  // -1: none yet
    bool lastWasEndOfTrack = false;
};

void MidiWriteByte(std::uint8_t b, MidiTrackWriter& w);
void MidiWrite16(std::uint16_t v, MidiTrackWriter& w);
void MidiWrite32(std::uint32_t v, MidiTrackWriter& w);
// 1 for a value above kMidiMaxVarLen (nothing is written).
[[nodiscard]] int MidiWriteVarLen(std::uint32_t value, MidiTrackWriter& w);
void MidiWriteHeaderChunk(std::uint16_t format, std::uint16_t tracks, std::uint16_t division, MidiTrackWriter& w);
// Remembers the output size as the chunk start, writes "MTrk" and a zero
// length, and resets the counter, the running status and the last meta type.
std::size_t BeginTrackChunk(MidiTrackWriter& w);
// Writes the counter into the length field of the chunk at `chunkStart`.
void MidiPatchTrackLength(std::size_t chunkStart, MidiTrackWriter& w);
// 1 (nothing written) unless `status` is a channel status (0x80..0xE0) and
// `data` holds its number of data bytes.
[[nodiscard]] int MidiWriteChannelEvent(std::uint32_t delta, std::uint8_t status, std::uint8_t channel,
                                        bytes::ConstSpan data, MidiTrackWriter& w);
[[nodiscard]] int MidiWriteMetaEvent(std::uint32_t delta, std::uint8_t type, bytes::ConstSpan data, MidiTrackWriter& w);
// `data` begins with the status byte (F0 or F7); 1 when it is empty.
[[nodiscard]] int MidiWriteSysExEvent(std::uint32_t delta, bytes::ConstSpan data, MidiTrackWriter& w);
[[nodiscard]] int MidiWriteTempo(std::uint32_t delta, std::uint32_t microsPerQuarter, MidiTrackWriter& w);
[[nodiscard]] int MidiWriteMasterVolume(std::uint32_t delta, std::uint8_t level, MidiTrackWriter& w);
// 00 FF 2F 00.
void MidiWriteEndOfTrack(MidiTrackWriter& w);
// Every event of the list in order (deltas from the list's ticks); 1 on an
// unknown kind or an empty system-exclusive event.
[[nodiscard]] int MidiWriteEvents(const MidiEventList& list, MidiTrackWriter& w);
// One track chunk of the list, closed with an end of track unless the last
// event written was one.
[[nodiscard]] int MidiWriteTrack(const MidiEventList& list, MidiTrackWriter& w);
// Header chunk, then `tracks` track chunks of the same list, appended to
// `out`.
[[nodiscard]] int MidiWriteFile(std::uint16_t format, std::uint16_t tracks, std::uint16_t division, bytes::Bytes& out,
                                const MidiEventList& list);

// Reads every track of `source` and writes them as one format-0 track with
// the source's division; 0 or the reader's or writer's result. `out` is
// untouched on failure.
int ConvertMidiToFormat0(bytes::ConstSpan source, bytes::Bytes& out);

}  // namespace orvo::audio
