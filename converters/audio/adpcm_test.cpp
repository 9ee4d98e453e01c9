// The WAV reader and the IMA ADPCM codec: sounds made by sox (tones, noise,
// silence, full-scale squares; 8, 16, 24 bits and float; mono and stereo;
// 8,000 to 44,100 Hz) are encoded, decoded by sox to exactly our decoder's
// samples and by ffmpeg as well, and sound at most 1 dB worse than
// ffmpeg's own encoder; the reader's sample conversions and refusals; the
// block layout; the file step's results.
#include "converters/audio/adpcm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "converters/audio/sound_test_support.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::audio {
namespace {

namespace fs = std::filesystem;

// A chunk's four-character tag, byte by byte: g++ 12 at -O3 takes the
// range insert of a first tag into an empty buffer for an overflow (a false
// warning) and stops a build that makes warnings errors.
void Tag(bytes::Writer& w, std::string_view four) {
    for (char c : four) w.U8(static_cast<std::uint8_t>(c));
}

// A WAV file of the given header values around `data` (extensible when
// asked: the plain tag goes into the sub-format).
bytes::Bytes MakeWav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                     const bytes::Bytes& data, bool extensible = false) {
    bytes::Writer w;
    Tag(w, "RIFF");
    w.LE32(0);
    Tag(w, "WAVE");
    Tag(w, "fmt ");
    w.LE32(extensible ? 40 : 16);
    w.LE16(extensible ? 0xFFFE : tag);
    w.LE16(channels);
    w.LE32(rate);
    w.LE32(rate * channels * (bits / 8));
    w.LE16(static_cast<std::uint16_t>(channels * (bits / 8)));
    w.LE16(bits);
    if (extensible) {
        w.LE16(22);
        w.LE16(bits);
        w.LE32(channels == 1 ? 4 : 3);
        w.LE16(tag);
        w.Raw(test::Hex("00 00 00 00 10 00 80 00 00 AA 00 38 9B 71"));
    }
    Tag(w, "data");
    w.LE32(static_cast<std::uint32_t>(data.size()));
    w.Raw(data);
    bytes::Bytes out = w.take();
    bytes::PutLE32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

std::vector<std::int16_t> RawS16(const fs::path& p) {
    const std::vector<std::uint8_t> b = testing::ReadAll(p);
    std::vector<std::int16_t> s(b.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(bytes::GetLE16(b, 2 * i));
    return s;
}

// Signal-to-noise ratio in dB of `got` against the first samples of `ref`.
double Snr(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& got) {
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        signal += double(ref[i]) * ref[i];
        const double d = double(ref[i]) - got.at(i);
        noise += d * d;
    }
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

std::vector<std::int16_t> Head(const std::vector<std::int16_t>& v, std::size_t n) {
    return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

TEST(Adpcm, SoxDecodesExactlyOurSamplesAndWeSoundNoWorseThanFfmpeg) {
    for (const char* tool : {"sox", "ffmpeg"}) ASSERT_TRUE(test::HaveTool(tool)) << "the Debian package " << tool;
    testing::ScratchDir dir("adpcm");
    const struct Case {
        const char* name;
        int rate, channels;
        const char* encoding;  // sox's options for the source
        const char* synth;     // "" for silence
    } cases[] = {
        {"tone-s16-mono-8k", 8000, 1, "-b 16 -e signed", "sine 440"},
        {"tone-u8-mono-11k", 11025, 1, "-b 8 -e unsigned", "sine 1000"},
        {"tone-s24-stereo-22k", 22050, 2, "-b 24 -e signed", "sine 300 sine 700"},
        {"tone-float-stereo-44k", 44100, 2, "-b 32 -e floating-point", "sine 220:880"},
        {"noise-s16-stereo-16k", 16000, 2, "-b 16 -e signed", "whitenoise vol 0.5"},
        {"noise-float-mono-44k", 44100, 1, "-b 32 -e floating-point", "pinknoise"},
        {"square-s16-mono-44k", 44100, 1, "-b 16 -e signed", "square 100"},
        {"square-u8-stereo-8k", 8000, 2, "-b 8 -e unsigned", "square 50 square 75"},
        {"square-s24-mono-12k", 12000, 1, "-b 24 -e signed", "square 440"},
        {"silence-s16-stereo-44k", 44100, 2, "-b 16 -e signed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path src = dir / (std::string(c.name) + ".wav");
        const fs::path ours = dir / (std::string(c.name) + ".adp");
        // 1.3 s: several blocks and a partial last one at every rate.
        const std::string synth = *c.synth ? std::string(" synth 1.3 ") + c.synth : " trim 0 1.3";
        ASSERT_EQ(
            testing::RunCommand("sox -R -D -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                                " " + c.encoding + " '" + src.string() + "'" + synth + " 2>&1"),
            0);
        PcmSound pcm;
        std::string why;
        ASSERT_TRUE(ReadWav(testing::ReadAll(src), pcm, why)) << why;
        ASSERT_EQ(pcm.sampleRate, static_cast<std::uint32_t>(c.rate));
        ASSERT_EQ(pcm.channels, c.channels);
        const std::size_t n = pcm.samples.size();
        ASSERT_GT(pcm.frames(), 1000u);

        const bytes::Bytes adpcm = EncodeImaAdpcmWav(pcm);
        testing::WriteAll(ours, adpcm);
        PcmSound decoded;
        ASSERT_TRUE(DecodeImaAdpcmWav(adpcm, decoded, why)) << why;
        ASSERT_EQ(decoded.samples.size(), n);  // the "fact" count

        // sox decodes whole blocks with the same arithmetic, bit for bit.
        const fs::path soxRaw = dir / "sox.raw";
        ASSERT_EQ(
            testing::RunCommand("sox '" + ours.string() + "' -t raw -e signed -b 16 '" + soxRaw.string() + "' 2>&1"),
            0);
        const std::vector<std::int16_t> bySox = RawS16(soxRaw);
        ASSERT_GE(bySox.size(), n);
        EXPECT_EQ(Head(bySox, n), decoded.samples);

        // ffmpeg decodes it too (its arithmetic rounds a little otherwise).
        const fs::path ffRaw = dir / "ff.raw";
        ASSERT_EQ(
            testing::RunCommand("ffmpeg -v error -y -i '" + ours.string() + "' -f s16le '" + ffRaw.string() + "' 2>&1"),
            0);
        const std::vector<std::int16_t> byFfmpeg = RawS16(ffRaw);
        ASSERT_GE(byFfmpeg.size(), n);
        EXPECT_GT(Snr(decoded.samples, Head(byFfmpeg, n)), 30.0);

        if (!*c.synth) {
            // Silence stays silent (the source is made without dither).
            EXPECT_EQ(pcm.samples, std::vector<std::int16_t>(n, 0));
            EXPECT_EQ(decoded.samples, pcm.samples);
            continue;
        }
        // Against the same input encoded by ffmpeg, both heard through sox.
        const fs::path theirs = dir / "ffmpeg.wav";
        ASSERT_EQ(testing::RunCommand("ffmpeg -v error -y -i '" + src.string() + "' -c:a adpcm_ima_wav '" +
                                      theirs.string() + "' 2>&1"),
                  0);
        ASSERT_EQ(
            testing::RunCommand("sox '" + theirs.string() + "' -t raw -e signed -b 16 '" + soxRaw.string() + "' 2>&1"),
            0);
        const std::vector<std::int16_t> ffmpegEncoded = RawS16(soxRaw);
        ASSERT_GE(ffmpegEncoded.size(), n);
        const double ourSnr = Snr(pcm.samples, decoded.samples);
        const double theirSnr = Snr(pcm.samples, Head(ffmpegEncoded, n));
        EXPECT_GE(ourSnr, theirSnr - 1.0) << "ours " << ourSnr << " dB, ffmpeg's " << theirSnr << " dB";
        std::cout << c.name << ": SNR ours " << ourSnr << " dB, ffmpeg's " << theirSnr << " dB\n";
    }
}

TEST(Adpcm, BlocksGrowWithTheRate) {
    const struct {
        std::uint32_t rate;
        std::uint16_t channels, align, samples;
    } cases[] = {
        {8000, 1, 256, 505},   {11025, 1, 256, 505},   {11026, 1, 512, 1017},
        {22050, 1, 512, 1017}, {22051, 1, 1024, 2041}, {44100, 1, 1024, 2041},
        {8000, 2, 512, 505},   {22050, 2, 1024, 1017}, {48000, 2, 2048, 2041},
    };
    for (const auto& c : cases) {
        const ImaAdpcmLayout l = ImaAdpcmLayoutFor(c.rate, c.channels);
        EXPECT_EQ(l.blockAlign, c.align) << c.rate << " " << c.channels;
        EXPECT_EQ(l.samplesPerBlock, c.samples) << c.rate << " " << c.channels;
    }
}

TEST(Adpcm, TheFileCarriesTheTrueCountAndPadsTheLastBlock) {
    PcmSound s{8000, 2, {}};
    for (int i = 0; i < 2 * 600; ++i) s.samples.push_back(static_cast<std::int16_t>((i * 977) % 20000 - 10000));
    const bytes::Bytes f = EncodeImaAdpcmWav(s);
    // RIFF, fmt (20 bytes), fact, data of two whole 512-byte blocks.
    ASSERT_EQ(f.size(), 12u + 28 + 12 + 8 + 2 * 512);
    EXPECT_EQ(bytes::GetLE32(f, 4), f.size() - 8);
    EXPECT_EQ(bytes::GetLE16(f, 20), 0x0011);  // format tag
    EXPECT_EQ(bytes::GetLE16(f, 22), 2);       // channels
    EXPECT_EQ(bytes::GetLE32(f, 24), 8000u);   // rate
    EXPECT_EQ(bytes::GetLE32(f, 28), 8000u * 512 / 505);
    EXPECT_EQ(bytes::GetLE16(f, 32), 512);    // block align
    EXPECT_EQ(bytes::GetLE16(f, 34), 4);      // bits
    EXPECT_EQ(bytes::GetLE16(f, 36), 2);      // extra bytes
    EXPECT_EQ(bytes::GetLE16(f, 38), 505);    // samples per block
    EXPECT_EQ(bytes::GetLE32(f, 48), 600u);   // "fact": frames
    EXPECT_EQ(bytes::GetLE32(f, 56), 1024u);  // data
    // Each block starts from its first sample, stored whole, per channel.
    EXPECT_EQ(static_cast<std::int16_t>(bytes::GetLE16(f, 60)), s.samples[0]);
    EXPECT_EQ(static_cast<std::int16_t>(bytes::GetLE16(f, 64)), s.samples[1]);
    EXPECT_EQ(static_cast<std::int16_t>(bytes::GetLE16(f, 60 + 512)), s.samples[2 * 505]);
    EXPECT_EQ(bytes::Get8(f, 60 + 3), 0);

    PcmSound empty{44100, 1, {}};
    PcmSound back;
    std::string why;
    ASSERT_TRUE(DecodeImaAdpcmWav(EncodeImaAdpcmWav(empty), back, why)) << why;
    EXPECT_TRUE(back.samples.empty());
}

TEST(Adpcm, TheReaderWidensAndNarrowsEverySampleKind) {
    std::string why;
    PcmSound s;
    // 8 bits: (u - 128) * 256.
    ASSERT_TRUE(ReadWav(MakeWav(1, 1, 8000, 8, {0, 127, 128, 255}), s, why)) << why;
    EXPECT_EQ(s.samples, (std::vector<std::int16_t>{-32768, -256, 0, 32512}));
    // 24 and 32 bits keep their top 16 bits (the extensible header as well).
    for (bool ext : {false, true}) {
        ASSERT_TRUE(ReadWav(MakeWav(1, 2, 8000, 24, test::Hex("FF 34 12  00 00 80  FF FF FF  00 FF 7F"), ext), s, why));
        EXPECT_EQ(s.samples, (std::vector<std::int16_t>{0x1234, -32768, -1, 32767}));
        EXPECT_EQ(s.channels, 2);
        ASSERT_TRUE(ReadWav(MakeWav(1, 1, 8000, 32, test::Hex("FF FF 34 12  00 00 00 80"), ext), s, why));
        EXPECT_EQ(s.samples, (std::vector<std::int16_t>{0x1234, -32768}));
    }
    // Floats: scaled by 32768, clamped, rounded with halves to even.
    const float floats[] = {0.5f / 32768, 1.5f / 32768, 2.5f / 32768, -1.5f / 32768, 1.0f,
                            -1.0f,        2.0f,         -7.0f,        std::nanf(""), 0.25f};
    bytes::Bytes data;
    for (float f : floats) {
        data.resize(data.size() + 4);
        bytes::PutLE32(data, data.size() - 4, std::bit_cast<std::uint32_t>(f));
    }
    ASSERT_TRUE(ReadWav(MakeWav(3, 1, 44100, 32, data, true), s, why)) << why;
    EXPECT_EQ(s.samples, (std::vector<std::int16_t>{0, 2, 2, -2, 32767, -32768, 32767, -32768, 0, 8192}));
    // A trailing partial frame is dropped.
    ASSERT_TRUE(ReadWav(MakeWav(1, 2, 8000, 16, test::Hex("01 00 02 00 03 00")), s, why));
    EXPECT_EQ(s.samples, (std::vector<std::int16_t>{1, 2}));
}

TEST(Adpcm, TheReaderRefusesWhatItCannotTake) {
    const bytes::Bytes good = MakeWav(1, 1, 8000, 16, test::Hex("01 00 02 00"));
    auto with = [&](std::size_t off, std::uint16_t v) {
        bytes::Bytes b = good;
        bytes::PutLE16(b, off, v);
        return b;
    };
    bytes::Bytes noData = good;
    noData.resize(36);
    // A chunk of no known kind before the data, running past the end: its
    // name is garbage, shown escaped.
    bytes::Bytes junkFirst = good;
    const bytes::Bytes junk = test::Hex("01 02 61 62 FF FF 00 00");
    junkFirst.insert(junkFirst.begin() + 12, junk.begin(), junk.end());
    bytes::Bytes noFmt = good;
    noFmt[12] = 'x';
    bytes::Bytes unknownSub = MakeWav(1, 1, 8000, 16, test::Hex("01 00"), true);
    unknownSub[50] = 0x11;
    const struct {
        const char* what;
        bytes::Bytes file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not a RIFF/WAVE file"},
        {"not WAVE", with(8, 0x4141), "not a RIFF/WAVE file"},
        {"no fmt", noFmt, "no \"fmt \" chunk"},
        {"no data", noData, "no \"data\" chunk"},
        {"a garbage chunk past the end", junkFirst, "the \"\\x01\\x02ab\" chunk runs past the end of the file"},
        {"three channels", with(22, 3), "3 channels (one or two are taken)"},
        {"no channel", with(22, 0), "0 channels (one or two are taken)"},
        {"rate 0", with(24, 0), "a sample rate of 0 Hz (1 Hz to 384 kHz are taken)"},
        {"rate past 384 kHz", MakeWav(1, 1, 384001, 16, test::Hex("01 00")), "a sample rate of 384001 Hz"},
        {"12 bits", with(34, 12), "format 1 with 12 bits a sample"},
        {"64-bit float", MakeWav(3, 1, 8000, 64, bytes::Bytes(16)), "format 3 with 64 bits a sample"},
        {"ADPCM in", with(20, 0x11), "format 17 with 16 bits a sample"},
        {"block align", with(32, 4), "a block align of 4 for 2-byte frames"},
        {"extensible of another kind", unknownSub, "an extensible format of an unknown kind"},
    };
    for (const auto& c : cases) {
        PcmSound s;
        std::string why;
        EXPECT_FALSE(ReadWav(c.file, s, why)) << c.what;
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.what << ": " << why;
    }
}

// A data size a streaming writer left (0, 0xFFFFFFFF), one past the end of
// a cut file and one short of what follows: the data the file holds is
// read, bytes after it that are no chunk are left alone.
TEST(Adpcm, TheReaderTakesTheDataTheFileHolds) {
    const bytes::Bytes samples = test::Hex("01 00 02 00 03 00 04 00");
    const bytes::Bytes good = MakeWav(1, 1, 8000, 16, samples);
    constexpr std::size_t kDataSize = 40;
    auto sized = [&](std::uint32_t size, const bytes::Bytes& tail = {}) {
        bytes::Bytes b = good;
        bytes::PutLE32(b, kDataSize, size);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const struct {
        const char* what;
        bytes::Bytes file;
        std::vector<std::int16_t> samples;
    } cases[] = {
        {"size 0", sized(0), {1, 2, 3, 4}},
        {"size 0xFFFFFFFF", sized(0xFFFFFFFFu), {1, 2, 3, 4}},
        {"size past the end", sized(1000), {1, 2, 3, 4}},
        {"an odd size past the end", sized(9), {1, 2, 3, 4}},
        {"size short of the samples", sized(4, test::Hex("05 00 06 00 07 00")), {1, 2}},
        {"a chunk after the data", sized(8, test::Hex("4C 49 53 54 02 00 00 00 41 42")), {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        PcmSound s;
        std::string why;
        EXPECT_TRUE(ReadWav(c.file, s, why)) << c.what << ": " << why;
        EXPECT_EQ(s.samples, c.samples) << c.what;
    }
}

TEST(Adpcm, TheFileStepSaysWhatWentWrong) {
    testing::ScratchDir dir("adpcm-step");
    const std::string wav = (dir / "a.wav").string(), adp = (dir / "a.adp").string();
    testing::WriteAll(wav, MakeWav(1, 1, 8000, 16, bytes::Bytes(2000, 7)));
    std::string why;
    EXPECT_EQ(ConvertWavFileToAdpcm((dir / "missing.wav").string(), adp, why), WavToAdpcmResult::kSourceUnreadable);
    testing::WriteAll(dir / "bad.wav", std::string("RIFF...."));
    EXPECT_EQ(ConvertWavFileToAdpcm((dir / "bad.wav").string(), adp, why), WavToAdpcmResult::kRefused);
    EXPECT_EQ(why, "not a RIFF/WAVE file");
    EXPECT_FALSE(fs::exists(adp));
    {
        files::fault::Scope faults;
        files::fault::FailNth(files::fault::Op::Read, 1, 30);
        EXPECT_EQ(ConvertWavFileToAdpcm(wav, adp, why), WavToAdpcmResult::kSourceUnreadable);
    }
    {
        files::fault::Scope faults;
        files::fault::DiskFull(100);
        EXPECT_EQ(ConvertWavFileToAdpcm(wav, adp, why), WavToAdpcmResult::kNotWritten);
    }
    EXPECT_FALSE(fs::exists(adp));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.wav", "bad.wav"}));
    // Asked to stop while the sound is encoded (before the first block, or
    // a thousand blocks in), the step writes nothing.
    const std::string longWav = (dir / "long.wav").string();
    testing::WriteAll(longWav, MakeWav(1, 1, 8000, 16, bytes::Bytes(1200000, 7)));
    for (const int stopAt : {1, 2}) {
        int asked = 0;
        EXPECT_EQ(ConvertWavFileToAdpcm(longWav, adp, why, [&] { return ++asked == stopAt; }),
                  WavToAdpcmResult::kStopped);
        EXPECT_EQ(asked, stopAt);
        EXPECT_FALSE(fs::exists(adp));
    }
    fs::remove(longWav);
    int asked = 0;
    ASSERT_EQ(ConvertWavFileToAdpcm(wav, adp, why, [&] { return ++asked < 0; }), WavToAdpcmResult::kOk);
    EXPECT_EQ(asked, 1) << "a short sound is asked about once";
    PcmSound back;
    ASSERT_TRUE(DecodeImaAdpcmWav(testing::ReadAll(adp), back, why)) << why;
    EXPECT_EQ(back.frames(), 1000u);
    EXPECT_EQ(back.samples, std::vector<std::int16_t>(1000, 0x0707));
}

}  // namespace
}  // namespace orvo::audio
