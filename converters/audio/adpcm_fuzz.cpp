// Any bytes into the WAV reader and the ADPCM decoder. What the reader takes
// must encode, and the encoding must decode to as many frames at the same
// rate and channel count; the decoder must refuse or decode anything else.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "converters/audio/adpcm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::audio;
    const orvo::bytes::ConstSpan in(data, size);
    std::string why;
    PcmSound decoded;
    (void)DecodeImaAdpcmWav(in, decoded, why);
    PcmSound pcm;
    if (!ReadWav(in, pcm, why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    const orvo::bytes::Bytes adpcm = EncodeImaAdpcmWav(pcm);
    PcmSound back;
    if (!DecodeImaAdpcmWav(adpcm, back, why)) std::abort();
    if (back.frames() != pcm.frames() || back.sampleRate != pcm.sampleRate || back.channels != pcm.channels)
        std::abort();
    return 0;
}
