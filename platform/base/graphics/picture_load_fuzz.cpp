// Any bytes as a picture file with the extension the first byte picks,
// through the whole load by extension (every decoder, full JPEG decoding
// included): a load either gives a bitmap within the size limit, whose
// pixels survive a BMP round trip, or raises PictureError. Inputs declaring a
// picture that only costs time are skipped (see picture_fuzz_size.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/files/files.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_fuzz_size.h"
#include "platform/base/testing/testing.h"

using namespace orvo::graphics;

// Every input writes its files anew in a scratch folder that no crash needs
// to find whole: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "picture_load_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScratchDir dir("picture-load");  // every file of the run lives here
    static const char* const kNames[] = {"p.jpg", "p.JPEG", "p.gif", "p.bmp", "p.png", "p.ico", "p.emf", "p.txt"};
    using namespace orvo::graphics::fuzzsize;
    static Declared* const kDeclared[] = {DeclaredJpeg, DeclaredJpeg, DeclaredGif, DeclaredBmp,
                                          DeclaredPng,  DeclaredIco,  nullptr,     nullptr};
    if (size == 0) return 0;
    if (OnlyCostsTime(kDeclared[data[0] % 8], std::span<const std::uint8_t>(data + 1, size - 1))) return -1;
    const std::string path = dir.str() + "/" + kNames[data[0] % 8];
    if (!orvo::files::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1)))
        std::abort();
    try {
        Bitmap b = LoadPicture(path);
        const std::int64_t pixels = static_cast<std::int64_t>(b.width()) * b.height();
        if (b.width() < 0 || b.height() < 0 || pixels > kMaxPicturePixels) std::abort();
        if (!b.empty() && pixels <= 1'000'000 && !(DecodeBmp(EncodeBmp(b)) == b)) std::abort();
        if (KindOfFile(path) == PictureKind::Gif) (void)LoadGifFrames(path).size();
    } catch (const PictureError&) {
    }
    return 0;
}
