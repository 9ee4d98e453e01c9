// iMelody text to Standard MIDI File: the header keys give tempo, style and
// volume; the melody line becomes one track (format 0, 96 ticks a quarter
// note) of notes on channel 0, master-volume messages and light and
// vibration events on channel 9, written through the MIDI writers.
//
// Pure functions on memory; the text need not end with a NUL and is never
// read past its length. Thread-safe (no shared state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/bytes/bytes.h"

namespace orvo::audio {

struct ImyHeader {
    double version = 0;
    std::string format, name, composer;
    std::uint16_t beat = 120;
    std::uint8_t style = 0;
    std::uint8_t volume = 7;
};

// Converts the whole text and appends the MIDI file to `out`. 0 success,
// 1 a syntax error or a value out of range, 2 memory exhausted (also for a
// melody whose output would exceed kIMelodyMaxOutput bytes, or whose repeats
// would rescan more than kIMelodyMaxReplayText characters). When the text
// fails before the melody line nothing is appended; a failure inside the
// melody still leaves a complete file whose track chunk ends with an end of
// track and counts every byte. `work`, when given, receives what the
// conversion read.
struct IMelodyWork;
[[nodiscard]] int ConvertIMelodyToMidi(std::string_view text, bytes::Bytes& out, IMelodyWork* work = nullptr);

// The work of one conversion, so tests bound what a hostile melody costs by
// a count instead of a clock: every melody character read, counted again on
// each replay of a repeat block.
struct IMelodyWork {
    std::size_t charactersScanned = 0;
};

// Repeats can multiply a short text into a huge track; past this size the
// conversion gives up as if memory were exhausted.
constexpr std::size_t kIMelodyMaxOutput = 16u << 20;
constexpr std::size_t kIMelodyMaxReplayText = 8u << 20;

// Building blocks, exposed for tests.
// Ticks of duration digit 0..5 (384 .. 12), -1 for another digit.
int DurationTicks(int digit);
// The length after a modifier character ('.', ':', ';'; anything else
// leaves it unchanged).
int DurationModifierTicks(int ticks, char modifier);
// MIDI key of semitone 0..11 in column 0..10; 0 where it exceeds 127.
int NoteNumber(int semitone, int column);
// Sounding and silent parts of a note of `ticks` in style 0..2.
void SplitNoteDuration(int ticks, int style, int* sounding, int* silent);
std::uint32_t TempoFromBeat(std::uint16_t beat);
// Nearest integer, halves away from zero.
double RoundHalfAway(double v);
// The value of `digits` in `base` (2..36; "0".."9", then "A" counting 10
// and up); false for no digits, a character that is not a digit of the
// base, or a value beyond 32 bits.
[[nodiscard]] bool ParseRadixNumber(std::string_view digits, unsigned base, std::uint32_t* value);

}  // namespace orvo::audio
