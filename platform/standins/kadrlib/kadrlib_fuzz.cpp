// Outside bytes as a frame database and as a bitmap header with its pixels:
// nothing may crash, hang or read out of bounds, every answer is one of the
// library's codes, and what is accepted encodes and decodes again unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/standins/kadrlib/kadrlib.h"

namespace {

using namespace orvo::kadrlib;

void Require(bool ok) {
    if (!ok) std::abort();
}

void AsDatabase(std::span<const std::uint8_t> data) {
    FrameImage img;
    const int r = DecodeFrameDatabase(data, &img);
    Require(r == kOk || r == kPdbNotFrame || r == kPdbChunkError || r == kPdbPixelFormat);
    if (r != kOk) return;
    Require(IsFrameSize(img.width, img.height));
    Require(img.pixels.size() == static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
    FrameImage again;
    Require(DecodeFrameDatabase(EncodeFrameDatabase(img, "f", 0), &again) == kOk && again.pixels == img.pixels);
}

void AsBitmap(std::span<const std::uint8_t> data) {
    FrameImage img;
    const int r = DecodeFrameBitmap(data, &img);
    Require(r >= kOk && r <= kFrameSizeError && r != kOpenFileError && r != kCreateFileError);
    if (r != kOk) return;
    Require(IsFrameSize(img.width, img.height));
    // What the library writes it reads back; 24 bits keep every 5-6-5 value.
    FrameImage again;
    Require(DecodeFrameBitmap(EncodeFrameBitmap(img), &again) == kOk && again.pixels == img.pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    AsDatabase(bytes);
    AsBitmap(bytes);
    return 0;
}
