// Feeds arbitrary bytes to every picture decoder the first byte picks (its
// value modulo 8): each must either decode or raise PictureError, never read
// out of bounds or crash; a stretched JPEG comes out at the size asked and
// an animation has a delay for every frame. Inputs declaring a picture that
// only costs time are skipped (see picture_fuzz_size.h).
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_fuzz_size.h"

using namespace orvo::graphics;

namespace {

// The header reader for the decoder each value of the first byte picks.
fuzzsize::Declared* const kDeclared[8] = {fuzzsize::DeclaredBmp,  fuzzsize::DeclaredGif,  fuzzsize::DeclaredGif,
                                          fuzzsize::DeclaredPng,  fuzzsize::DeclaredJpeg, fuzzsize::DeclaredIco,
                                          fuzzsize::DeclaredJpeg, fuzzsize::DeclaredGif};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::span<const std::uint8_t> body(data + 1, size - 1);
    if (fuzzsize::OnlyCostsTime(kDeclared[data[0] % 8], body)) return -1;
    try {
        switch (data[0] % 8) {
            case 0: DecodeBmp(body); break;
            case 1: DecodeGif(body); break;
            case 2: DecodeGifFrames(body); break;
            case 3: DecodePng(body); break;
            case 5: DecodeIco(body); break;
            case 4: {
                // The rest of the first byte picks the scale: a reduced decode
                // of a progressive picture keeps its coefficients its own way.
                JpegReadOptions o;
                o.scaleEighths = 8 - data[0] / 6 % 8;
                JpegReader r(body, o);
                // A thin stretch exercises the row skipping.
                r.ReadStretched(r.width() > 3 ? 3 : r.width(), r.height() > 2 ? 2 : r.height());
                break;
            }
            case 6: {
                // Into a box the high bits choose, as the album's fit asks.
                const int w = 1 + (data[0] >> 3) % 17, h = 1 + (data[0] >> 5) * 3;
                const Bitmap b = DecodeJpegStretched(body, w, h);
                if (b.width() != w || b.height() != h) __builtin_trap();
                break;
            }
            case 7: {
                const GifAnimation a = DecodeGifAnimation(body);
                if (a.frames.size() != a.delays.size()) __builtin_trap();
                break;
            }
        }
    } catch (const PictureError&) {
    }
    return 0;
}
