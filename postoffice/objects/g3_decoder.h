// CG3Decoder: turns one-dimensional Group 3 fax lines (modified Huffman
// coding) read from an item's content stream back into one-bit picture
// lines, 1 white and 0 black, as a PCX picture holds them.
//
// Bits are used most significant first; every coded line starts at a byte
// boundary (the rest of the previous line's last byte is dropped). A line
// that does not reach its width (an end-of-line code, a bad code or the end
// of the data first) is not given, and ends the picture: every later
// request gives 0. The code tables are two hash tables of 1021 slots, one
// per colour, filled once per process. Used by one thread at a time, under
// the engine lock.
#pragma once

#include <cstdint>

#include "postoffice/objects/byte_stream.h"

namespace orvo::postoffice {

inline constexpr std::uint16_t kG3LineBufferSize = 512;
inline constexpr std::uint16_t kG3MaxWidth = kG3LineBufferSize * 8;

// The code tables' identifiers.
enum : std::uint8_t {
    kG3WhiteTerminating = 23,
    kG3WhiteMakeUp = 24,
    kG3BlackTerminating = 25,
    kG3BlackMakeUp = 26,
    kG3ExtendedMakeUp = 27,
};

// Fills the two hash tables on the first call of the process (later calls
// do nothing); a slot taken twice is reported on the diagnostic output.
// The number of collisions met when the tables were filled.
int BuildG3Tables();

class CG3Decoder : public CByteStream {
public:
    // Over `content` (its byte operation), for the picture the adjusted
    // 128-byte PCX `header` describes (not owned; it must outlive the
    // decoder). `width` (pixels) when given stands for the header's: the
    // reader widens a stored picture's header to whole bytes, while the
    // coded lines keep the stored width. A width above 4,096 pixels or below
    // 1 decodes no line.
    CG3Decoder(CByteStream* content, const std::uint8_t* header, int width = 0);

    // 1: the next line into the target (bytes per line; 0 when the length
    // is smaller or no line decodes). 2: one byte of the current line
    // (decoding the next when none is in progress): 1, or 0. Else 0.
    std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target) override;
    std::int16_t Put(std::uint32_t, std::uint16_t, const void*) override { return 0; }

    std::uint16_t Width() const { return width_; }
    std::uint16_t BytesPerLine() const { return bytesPerLine_; }

private:
    enum class Run { Length, EndOfLine, Error };
    // One bit of the data; false at its end.
    bool ReadBit(std::uint32_t* bit);
    Run DecodeRun(bool white, std::uint32_t* total);
    // One line into line_; true when it reached the width.
    bool DecodeLine();

    CByteStream* content_;
    std::uint16_t width_ = 0;
    std::uint16_t bytesPerLine_ = 0;
    std::uint8_t current_ = 0;
    std::uint8_t bitsLeft_ = 0;
    bool ended_ = false;
    bool inLine_ = false;
    std::uint16_t read_ = 0;
    std::uint16_t lineLeft_ = 0;
    std::uint8_t line_[kG3LineBufferSize] = {};
};

}  // namespace orvo::postoffice
