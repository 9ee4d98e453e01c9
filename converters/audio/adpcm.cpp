#include "converters/audio/adpcm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::audio {

namespace {

constexpr std::int16_t kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatFloat = 0x0003;
constexpr std::uint16_t kFormatImaAdpcm = 0x0011;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// The tail shared by the sub-format identifiers of the extensible header
// (after their first two bytes, which carry the plain format tag).
constexpr std::uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr std::size_t kRiffHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;

// Applies one nibble to the state: the difference is step>>3 plus the
// shifted steps of the set bits, exactly as every decoder computes it.
void Apply(ImaAdpcmState& s, std::uint8_t nibble) {
    const int step = kStepTable[s.index];
    int diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    s.predictor = std::clamp(nibble & 8 ? s.predictor - diff : s.predictor + diff, -32768, 32767);
    s.index = std::clamp(s.index + kIndexTable[nibble & 15], 0, 88);
}

struct Chunk {
    std::size_t offset = 0;  // of its body
    std::size_t size = 0;
};

struct WavChunks {
    std::optional<Chunk> fmt, fact, data;
};

// The four bytes of a chunk or form identifier at `at`.
std::string IdAt(bytes::ConstSpan file, std::size_t at) {
    std::string id(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) id[i] = static_cast<char>(bytes::Get8(file, at + i));
    return id;
}

// Streaming writers leave a data size of 0 or 0xFFFFFFFF until they finish.
bool UnknownSize(std::uint32_t size) { return size == 0 || size == 0xFFFFFFFFu; }

// Finds the first chunk of each kind we read. The data chunk takes what the
// file holds when its size is unknown or runs past the end (a cut or
// streamed file); another chunk must lie inside the file (the pad byte of
// an odd-sized last chunk may be missing) unless what is read was found
// already: trailing bytes that are no chunk are left alone.
bool FindChunks(bytes::ConstSpan file, WavChunks& chunks, std::string& why) {
    if (file.size() < kRiffHeaderSize || IdAt(file, 0) != "RIFF" || IdAt(file, 8) != "WAVE") {
        why = "not a RIFF/WAVE file";
        return false;
    }
    std::size_t at = kRiffHeaderSize;
    while (file.size() - at >= kChunkHeaderSize) {
        const std::string id = IdAt(file, at);
        const std::uint32_t size = bytes::GetLE32(file, at + 4);
        const std::size_t body = at + kChunkHeaderSize, left = file.size() - body;
        Chunk c{body, static_cast<std::size_t>(size)};
        if (id == "data" && !chunks.data && (UnknownSize(size) || size > left)) {
            chunks.data = Chunk{body, left};
            break;
        }
        if (size > left) {
            if (chunks.fmt && chunks.data) break;
            why = "the " + ui::Quote(id) + " chunk runs past the end of the file";
            return false;
        }
        if (id == "fmt " && !chunks.fmt) chunks.fmt = c;
        if (id == "fact" && !chunks.fact) chunks.fact = c;
        if (id == "data" && !chunks.data) chunks.data = c;
        at = body + c.size;
        if (c.size % 2 != 0) at = std::min(at + 1, file.size());
    }
    if (!chunks.fmt)
        why = "no \"fmt \" chunk";
    else if (!chunks.data)
        why = "no \"data\" chunk";
    else
        return true;
    return false;
}

struct WavFormat {
    std::uint16_t tag = 0;  // the plain tag, also behind an extensible header
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    std::uint16_t samplesPerBlock = 0;  // ADPCM only
};

bool ReadFormat(bytes::ConstSpan file, const Chunk& fmt, WavFormat& f, std::string& why) {
    if (fmt.size < 16) {
        why = "the \"fmt \" chunk is too short";
        return false;
    }
    const bytes::ConstSpan b = file.subspan(fmt.offset, fmt.size);
    f.tag = bytes::GetLE16(b, 0);
    f.channels = bytes::GetLE16(b, 2);
    f.sampleRate = bytes::GetLE32(b, 4);
    f.blockAlign = bytes::GetLE16(b, 12);
    f.bits = bytes::GetLE16(b, 14);
    const std::uint16_t extra = b.size() >= 18 ? bytes::GetLE16(b, 16) : 0;
    if (f.tag == kFormatExtensible) {
        if (b.size() < 40 || extra < 22 ||
            !std::equal(std::begin(kSubFormatTail), std::end(kSubFormatTail), b.begin() + 26)) {
            why = "an extensible format of an unknown kind";
            return false;
        }
        f.tag = bytes::GetLE16(b, 24);
    }
    if (f.tag == kFormatImaAdpcm && b.size() >= 20 && extra >= 2) f.samplesPerBlock = bytes::GetLE16(b, 18);
    if (f.channels < 1 || f.channels > 2) {
        why = std::to_string(f.channels) + " channels (one or two are taken)";
        return false;
    }
    if (f.sampleRate < kMinSampleRate || f.sampleRate > kMaxSampleRate) {
        why = "a sample rate of " + std::to_string(f.sampleRate) + " Hz (1 Hz to 384 kHz are taken)";
        return false;
    }
    return true;
}

// A float sample as 16 bits: scaled, clamped, rounded with halves to even.
std::int16_t FromFloat(std::uint32_t raw) {
    const float v = std::bit_cast<float>(raw);
    if (std::isnan(v)) return 0;
    return static_cast<std::int16_t>(std::nearbyint(std::clamp(static_cast<double>(v) * 32768.0, -32768.0, 32767.0)));
}

// Calls `use` with the reader of one sample of `data` at a byte offset for
// the WAV's encoding, chosen once, outside every loop over the samples.
template <typename Use>
void WithSampleReader(std::uint16_t tag, std::uint16_t bits, Use use) {
    using S = bytes::ConstSpan;
    if (tag == kFormatFloat) {
        use([](S s, std::size_t p) { return FromFloat(bytes::GetLE32(s, p)); });
        return;
    }
    switch (bits) {
        case 8:
            use([](S s, std::size_t p) { return static_cast<std::int16_t>((bytes::Get8(s, p) - 128) * 256); });
            break;
        case 16: use([](S s, std::size_t p) { return static_cast<std::int16_t>(bytes::GetLE16(s, p)); }); break;
        // Wider integers keep their top 16 bits.
        case 24: use([](S s, std::size_t p) { return static_cast<std::int16_t>(bytes::GetLE16(s, p + 1)); }); break;
        default: use([](S s, std::size_t p) { return static_cast<std::int16_t>(bytes::GetLE16(s, p + 2)); }); break;
    }
}

// The sound of a WAV file as it lies in the file: its format and the data
// bytes of its whole frames.
struct WavSamples {
    WavFormat format;
    bytes::ConstSpan data;
    std::size_t frames = 0;
    std::size_t width = 0;  // bytes a sample
};

bool FindSamples(bytes::ConstSpan file, WavSamples& out, std::string& why) {
    WavChunks chunks;
    WavFormat& f = out.format;
    if (!FindChunks(file, chunks, why) || !ReadFormat(file, *chunks.fmt, f, why)) return false;
    const bool integer = f.tag == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    const bool floating = f.tag == kFormatFloat && f.bits == 32;
    if (!integer && !floating) {
        why = "format " + std::to_string(f.tag) + " with " + std::to_string(f.bits) +
              " bits a sample (PCM of 8, 16, 24 or 32 bits and 32-bit float are taken)";
        return false;
    }
    out.width = f.bits / 8;
    const std::size_t frameSize = std::size_t{f.channels} * out.width;
    if (f.blockAlign != frameSize) {
        why = "a block align of " + std::to_string(f.blockAlign) + " for " + std::to_string(frameSize) + "-byte frames";
        return false;
    }
    out.data = file.subspan(chunks.data->offset, chunks.data->size);
    out.frames = out.data.size() / frameSize;
    return true;
}

void PutRiffHead(bytes::Writer& w, std::uint32_t riffSize) {
    w.Raw(std::string_view("RIFF"));
    w.LE32(riffSize);
    w.Raw(std::string_view("WAVE"));
}

}  // namespace

std::uint8_t ImaAdpcmEncodeSample(ImaAdpcmState& s, int sample) {
    int diff = sample - s.predictor;
    std::uint8_t nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    int step = kStepTable[s.index];
    if (diff >= step) {
        nibble |= 4;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        nibble |= 2;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) nibble |= 1;
    Apply(s, nibble);
    return nibble;
}

std::int16_t ImaAdpcmDecodeNibble(ImaAdpcmState& s, std::uint8_t nibble) {
    Apply(s, nibble);
    return static_cast<std::int16_t>(s.predictor);
}

ImaAdpcmLayout ImaAdpcmLayoutFor(std::uint32_t sampleRate, std::uint16_t channels) {
    const int perChannel = sampleRate <= 11025 ? 256 : sampleRate <= 22050 ? 512 : 1024;
    const int align = perChannel * channels;
    return {static_cast<std::uint16_t>(align), static_cast<std::uint16_t>((align - 4 * channels) * 2 / channels + 1)};
}

bool ReadWav(bytes::ConstSpan file, PcmSound& out, std::string& why) {
    WavSamples w;
    if (!FindSamples(file, w, why)) return false;
    out.sampleRate = w.format.sampleRate;
    out.channels = w.format.channels;
    const std::size_t count = w.frames * w.format.channels;
    // Filled in one pass, never zeroed first.
    out.samples.clear();
    out.samples.reserve(count);
    WithSampleReader(w.format.tag, w.format.bits, [&](auto one) {
        for (std::size_t i = 0, at = 0; i < count; ++i, at += w.width) out.samples.push_back(one(w.data, at));
    });
    return true;
}

namespace {

// Thrown by EncodeFrames when its `stop` said so.
struct EncodeStopped {};

// Blocks encoded between two questions to `stop`: a few milliseconds' work.
constexpr std::uint64_t kBlocksBetweenStops = 1024;

// The IMA ADPCM WAV file of `frames` frames whose n-th sample (frames
// interleaved) `sample(n)` gives; the last block is padded with the last
// frame. `stop`, when given, is asked now and then; true throws EncodeStopped.
template <typename Sample>
bytes::Bytes EncodeFrames(std::uint32_t sampleRate, std::uint16_t channels, std::uint64_t frames, Sample sample,
                          const std::function<bool()>& stop = {}) {
    if (channels < 1 || channels > 2) throw std::invalid_argument("one or two channels");
    const ImaAdpcmLayout layout = ImaAdpcmLayoutFor(sampleRate, channels);
    const std::uint64_t blocks = (frames + layout.samplesPerBlock - 1) / layout.samplesPerBlock;
    const std::uint64_t dataSize = blocks * layout.blockAlign;
    constexpr std::uint64_t kHeadSize =
        kRiffHeaderSize + (kChunkHeaderSize + 20) + (kChunkHeaderSize + 4) + kChunkHeaderSize;
    if (frames > std::numeric_limits<std::uint32_t>::max() ||
        dataSize + kHeadSize - kChunkHeaderSize > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the sound is too long for a WAV file");

    bytes::Writer w(static_cast<std::size_t>(kHeadSize + dataSize));
    PutRiffHead(w, static_cast<std::uint32_t>(kHeadSize - kChunkHeaderSize + dataSize));
    w.Raw(std::string_view("fmt "));
    w.LE32(20);
    w.LE16(kFormatImaAdpcm);
    w.LE16(channels);
    w.LE32(sampleRate);
    w.LE32(static_cast<std::uint32_t>(std::uint64_t{sampleRate} * layout.blockAlign / layout.samplesPerBlock));
    w.LE16(layout.blockAlign);
    w.LE16(4);
    w.LE16(2);
    w.LE16(layout.samplesPerBlock);
    w.Raw(std::string_view("fact"));
    w.LE32(4);
    w.LE32(static_cast<std::uint32_t>(frames));
    w.Raw(std::string_view("data"));
    w.LE32(static_cast<std::uint32_t>(dataSize));

    const std::size_t ch = channels;
    const std::size_t perBlock = layout.samplesPerBlock;
    // One block's samples of each channel; frames past the end repeat the
    // last one, so the padding stays quiet.
    std::vector<int> lane[2] = {std::vector<int>(perBlock), std::vector<int>(perBlock)};
    ImaAdpcmState state[2];
    for (std::uint64_t b = 0; b < blocks; ++b) {
        if (stop && b % kBlocksBetweenStops == 0 && stop()) throw EncodeStopped{};
        const std::size_t first = static_cast<std::size_t>(b * perBlock);
        for (std::size_t k = 0; k < perBlock; ++k) {
            const std::size_t frame = std::min<std::size_t>(first + k, static_cast<std::size_t>(frames) - 1);
            for (std::size_t c = 0; c < ch; ++c) lane[c][k] = sample(frame * ch + c);
        }
        for (std::size_t c = 0; c < ch; ++c) {
            // Each block starts from its first sample, stored whole.
            state[c].predictor = lane[c][0];
            w.LE16(static_cast<std::uint16_t>(state[c].predictor));
            w.U8(static_cast<std::uint8_t>(state[c].index));
            w.U8(0);
        }
        // Then groups of 8 samples of each channel in turn, two a byte, the
        // earlier one in the low nibble.
        for (std::size_t g = 1; g < perBlock; g += 8) {
            for (std::size_t c = 0; c < ch; ++c) {
                for (std::size_t k = g; k < g + 8; k += 2) {
                    const std::uint8_t lo = ImaAdpcmEncodeSample(state[c], lane[c][k]);
                    const std::uint8_t hi = ImaAdpcmEncodeSample(state[c], lane[c][k + 1]);
                    w.U8(static_cast<std::uint8_t>(lo | hi << 4));
                }
            }
        }
    }
    return w.take();
}

}  // namespace

bytes::Bytes EncodeImaAdpcmWav(const PcmSound& sound) {
    return EncodeFrames(sound.sampleRate, sound.channels, sound.frames(),
                        [&](std::size_t n) { return sound.samples[n]; });
}

bool DecodeImaAdpcmWav(bytes::ConstSpan file, PcmSound& out, std::string& why) {
    WavChunks chunks;
    WavFormat f;
    if (!FindChunks(file, chunks, why) || !ReadFormat(file, *chunks.fmt, f, why)) return false;
    if (f.tag != kFormatImaAdpcm || f.bits != 4 || f.blockAlign < 4 * f.channels ||
        (f.blockAlign - 4 * f.channels) % (4 * f.channels) != 0 ||
        f.samplesPerBlock != (f.blockAlign - 4 * f.channels) * 2 / f.channels + 1) {
        why = "not 4-bit IMA ADPCM of a known block layout";
        return false;
    }
    const bytes::ConstSpan data = file.subspan(chunks.data->offset, chunks.data->size);
    const std::size_t blocks = data.size() / f.blockAlign;
    std::uint64_t frames = std::uint64_t{blocks} * f.samplesPerBlock;
    if (chunks.fact && chunks.fact->size >= 4)
        frames = std::min<std::uint64_t>(frames, bytes::GetLE32(file, chunks.fact->offset));
    const std::size_t ch = f.channels;
    out.sampleRate = f.sampleRate;
    out.channels = f.channels;
    out.samples.assign(static_cast<std::size_t>(frames) * ch, 0);
    const std::size_t groups = (f.samplesPerBlock - 1) / 8;
    for (std::size_t b = 0; b < blocks; ++b) {
        const bytes::ConstSpan block = data.subspan(b * f.blockAlign, f.blockAlign);
        const std::uint64_t first = std::uint64_t{b} * f.samplesPerBlock;
        auto put = [&](std::uint64_t frame, std::size_t c, std::int16_t v) {
            if (frame < frames) out.samples[static_cast<std::size_t>(frame) * ch + c] = v;
        };
        ImaAdpcmState state[2];
        for (std::size_t c = 0; c < ch; ++c) {
            state[c].predictor = static_cast<std::int16_t>(bytes::GetLE16(block, 4 * c));
            const std::uint8_t index = bytes::Get8(block, 4 * c + 2);
            if (index > 88) {
                why = "a step index of " + std::to_string(index) + " in block " + std::to_string(b);
                return false;
            }
            state[c].index = index;
            put(first, c, static_cast<std::int16_t>(state[c].predictor));
        }
        std::size_t at = 4 * ch;
        for (std::size_t g = 0; g < groups; ++g) {
            for (std::size_t c = 0; c < ch; ++c) {
                for (std::size_t k = 0; k < 8; k += 2, ++at) {
                    const std::uint8_t byte = bytes::Get8(block, at);
                    const std::uint64_t frame = first + 1 + g * 8 + k;
                    put(frame, c, ImaAdpcmDecodeNibble(state[c], byte & 15));
                    put(frame + 1, c, ImaAdpcmDecodeNibble(state[c], byte >> 4));
                }
            }
        }
    }
    return true;
}

WavToAdpcmResult ConvertWavFileToAdpcm(const std::string& source, const std::string& destination, std::string& why,
                                       const std::function<bool()>& stop) {
    files::File in = files::File::Open(source, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!in) return WavToAdpcmResult::kSourceUnreadable;
    const std::int64_t size = in.Size();
    if (size < 0) return WavToAdpcmResult::kSourceUnreadable;
    if (static_cast<std::uint64_t>(size) > kMaxWavFileSize) {
        why = "larger than " + std::to_string(kMaxWavFileSize >> 20) + " MiB";
        return WavToAdpcmResult::kRefused;
    }
    bytes::Bytes adpcm;
    try {
        // Read in one piece into memory that is not zeroed first, and
        // encoded straight from the file's bytes.
        const std::size_t length = static_cast<std::size_t>(size);
        std::unique_ptr<std::uint8_t[]> image = std::make_unique_for_overwrite<std::uint8_t[]>(length);
        if (!files::ReadFully(in, image.get(), length)) return WavToAdpcmResult::kSourceUnreadable;
        (void)in.Close();  // a read handle: nothing to lose
        WavSamples w;
        if (!FindSamples(bytes::ConstSpan(image.get(), length), w, why)) return WavToAdpcmResult::kRefused;
        WithSampleReader(w.format.tag, w.format.bits, [&](auto one) {
            adpcm = EncodeFrames(
                w.format.sampleRate, w.format.channels, w.frames,
                [&](std::size_t n) { return one(w.data, n * w.width); }, stop);
        });
    } catch (const EncodeStopped&) {
        return WavToAdpcmResult::kStopped;
    } catch (const std::length_error& e) {
        why = e.what();
        return WavToAdpcmResult::kRefused;
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
        return WavToAdpcmResult::kRefused;
    }
    if (!files::WriteWholeFile(destination, adpcm)) return WavToAdpcmResult::kNotWritten;
    return WavToAdpcmResult::kOk;
}

}  // namespace orvo::audio
