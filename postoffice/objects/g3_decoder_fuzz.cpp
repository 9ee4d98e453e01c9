// Arbitrary bytes through the G3 decoder at an arbitrary width: the first
// two bytes give the width (xmax, xmin 0), the rest are the coded lines,
// read as whole lines and as single bytes in turn. No input may write past
// a line, read out of bounds or hang.
#include <cstdint>
#include <cstring>
#include <vector>

#include "postoffice/objects/g3_decoder.h"

namespace {

class Source : public orvo::postoffice::CByteStream {
public:
    Source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target) override {
        if (operation != orvo::postoffice::kStreamByte || length != 1 || at_ >= size_) return 0;
        *static_cast<std::uint8_t*>(target) = data_[at_++];
        return 1;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::postoffice;
    if (size < 2) return 0;
    std::uint8_t header[kPcxHeaderSize] = {};
    header[8] = data[0];
    header[9] = data[1];
    Source source(data + 2, size - 2);
    CG3Decoder decoder(&source, header);
    // The line is sized exactly, so a write past it is caught.
    std::vector<std::uint8_t> line(decoder.BytesPerLine());
    for (int i = 0; i < 100000; ++i) {
        if (i % 2 == 0) {
            if (line.empty() || decoder.Get(kStreamLine, static_cast<std::uint16_t>(line.size()), line.data()) == 0)
                break;
        } else {
            std::uint8_t b = 0;
            if (decoder.Get(kStreamRawByte, 1, &b) == 0) break;
        }
    }
    return 0;
}
