// The sound converter's WAV to ADPCM step: a reader of WAV files (PCM of 8,
// 16, 24 or 32 bits and 32-bit float, plain or extensible, one or two
// channels), an encoder to 4-bit IMA ADPCM in a WAV file (format tag 0x0011
// with a "fact" chunk holding the true sample count, rate and channels kept)
// and the matching decoder, which serves the tests.
//
// The arithmetic is the IMA recommendation's (89-step table, index table,
// difference from step>>3 plus the shifted steps of the set bits, predictor
// clamped to 16 bits, index to 0..88), so every decoder of the format hears
// what the encoder meant. The encoder is our own, in integers only: the same
// bytes come out everywhere.
//
// Pure functions on memory, except the file step at the end, which goes
// through the file layer. Thread-safe (no shared state).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"

namespace orvo::audio {

// 16-bit samples, frames interleaved (left, right for two channels).
struct PcmSound {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::vector<std::int16_t> samples;
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// The largest WAV file the step takes: the whole file is read into memory,
// and its sound must still fit a handheld database.
inline constexpr std::uint64_t kMaxWavFileSize = std::uint64_t{1} << 30;

// The sample rates a WAV file may have.
inline constexpr std::uint32_t kMinSampleRate = 1;
inline constexpr std::uint32_t kMaxSampleRate = 384000;

// Reads a WAV file image into 16-bit samples: 8-bit samples become
// (u - 128) * 256, wider integers keep their top 16 bits, floats are scaled
// by 32768, clamped and rounded (halves to even; NaN is silence). A trailing
// partial frame is dropped. A data size of 0 or 0xFFFFFFFF (a streaming
// writer's) or one past the end of the file takes the data up to the end;
// bytes after the data that are no chunk are left alone. False with a short
// English reason in `why` for what cannot be read (not RIFF/WAVE, no "fmt "
// or "data" chunk, another chunk past the end of the file, named as escaped
// text, an unsupported encoding, sample size or channel count, a sample
// rate outside 1 Hz to 384 kHz).
[[nodiscard]] bool ReadWav(bytes::ConstSpan file, PcmSound& out, std::string& why);

// Block layout of IMA ADPCM: 256 bytes per channel up to 11,025 Hz, 512 up to
// 22,050 Hz, 1,024 above; samples per block (align - 4 * channels) * 2 /
// channels + 1.
struct ImaAdpcmLayout {
    std::uint16_t blockAlign = 0;
    std::uint16_t samplesPerBlock = 0;
};
ImaAdpcmLayout ImaAdpcmLayoutFor(std::uint32_t sampleRate, std::uint16_t channels);

// One channel's coder state.
struct ImaAdpcmState {
    int predictor = 0;  // -32768..32767
    int index = 0;      // 0..88
};
// The nibble for `sample`, advancing the state as the decoder will.
std::uint8_t ImaAdpcmEncodeSample(ImaAdpcmState& s, int sample);
// The sample a nibble gives, advancing the state.
std::int16_t ImaAdpcmDecodeNibble(ImaAdpcmState& s, std::uint8_t nibble);

// The whole IMA ADPCM WAV file of a sound of one or two channels; the last
// block is padded with the last sample. Throws std::length_error when the
// sound is too long for a WAV file (more than 32 bits of sizes or frames).
bytes::Bytes EncodeImaAdpcmWav(const PcmSound& sound);
// Decodes an IMA ADPCM WAV file: the "fact" count of frames (every frame of
// the whole blocks when there is no "fact" chunk). False with the reason in
// `why` for a file that is not one.
[[nodiscard]] bool DecodeImaAdpcmWav(bytes::ConstSpan file, PcmSound& out, std::string& why);

// The step itself, on native paths: reads the WAV file `source` and writes
// its IMA ADPCM form to `destination` (replaced only once complete). `stop`,
// when given, is asked while the sound is encoded; true ends the step with
// nothing written.
enum class WavToAdpcmResult {
    kOk,
    kSourceUnreadable,  // could not be opened or read
    kRefused,           // the reader or the encoder refused it (see `why`)
    kNotWritten,        // the destination could not be written
    kStopped,           // `stop` said so
};
[[nodiscard]] WavToAdpcmResult ConvertWavFileToAdpcm(const std::string& source, const std::string& destination,
                                                     std::string& why, const std::function<bool()>& stop = {});

}  // namespace orvo::audio
