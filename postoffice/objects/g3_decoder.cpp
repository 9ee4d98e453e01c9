/*
 * Decodes one-dimensional modified Huffman fax data into one-bit rows in which a set bit is a
 * white pixel. The code list is hashed once per process into one table per colour, keyed by each
 * code's value and bit length; the constructor triggers that build and takes the line width from
 * the PCX header or from the caller. Get drives DecodeLine, which alternates white and black runs
 * starting with white; each run comes from DecodeRun, which pulls single bits through ReadBit
 * until they match a code. Line reads and byte reads share line_ and the bit state, and a line
 * that fails sets ended_, so every later Get gives 0.
 */
#include "postoffice/objects/g3_decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <span>

#include "platform/base/bytes/bytes.h"
#include "platform/base/report/report.h"

namespace orvo::postoffice {
namespace {

// One code: the identifier of its table, its bit pattern read most significant bit first, its
// length in bits and the run of pixels it stands for. The length is needed because patterns with
// leading zeros share a value: 0b0111 of length 4 and 0b111 of length 3 are both 7.
struct G3Code {
    std::uint8_t table;
    std::uint16_t bits;
    std::uint8_t length;
    std::uint16_t run;
};

// The modified Huffman codes, in the order of their tables.
constexpr G3Code kCodes[] = {
    // white terminating
    {23, 0b00110101, 8, 0},
    {23, 0b000111, 6, 1},
    {23, 0b0111, 4, 2},
    {23, 0b1000, 4, 3},
    {23, 0b1011, 4, 4},
    {23, 0b1100, 4, 5},
    {23, 0b1110, 4, 6},
    {23, 0b1111, 4, 7},
    {23, 0b10011, 5, 8},
    {23, 0b10100, 5, 9},
    {23, 0b00111, 5, 10},
    {23, 0b01000, 5, 11},
    {23, 0b001000, 6, 12},
    {23, 0b000011, 6, 13},
    {23, 0b110100, 6, 14},
    {23, 0b110101, 6, 15},
    {23, 0b101010, 6, 16},
    {23, 0b101011, 6, 17},
    {23, 0b0100111, 7, 18},
    {23, 0b0001100, 7, 19},
    {23, 0b0001000, 7, 20},
    {23, 0b0010111, 7, 21},
    {23, 0b0000011, 7, 22},
    {23, 0b0000100, 7, 23},
    {23, 0b0101000, 7, 24},
    {23, 0b0101011, 7, 25},
    {23, 0b0010011, 7, 26},
    {23, 0b0100100, 7, 27},
    {23, 0b0011000, 7, 28},
    {23, 0b00000010, 8, 29},
    {23, 0b00000011, 8, 30},
    {23, 0b00011010, 8, 31},
    {23, 0b00011011, 8, 32},
    {23, 0b00010010, 8, 33},
    {23, 0b00010011, 8, 34},
    {23, 0b00010100, 8, 35},
    {23, 0b00010101, 8, 36},
    {23, 0b00010110, 8, 37},
    {23, 0b00010111, 8, 38},
    {23, 0b00101000, 8, 39},
    {23, 0b00101001, 8, 40},
    {23, 0b00101010, 8, 41},
    {23, 0b00101011, 8, 42},
    {23, 0b00101100, 8, 43},
    {23, 0b00101101, 8, 44},
    {23, 0b00000100, 8, 45},
    {23, 0b00000101, 8, 46},
    {23, 0b00001010, 8, 47},
    {23, 0b00001011, 8, 48},
    {23, 0b01010010, 8, 49},
    {23, 0b01010011, 8, 50},
    {23, 0b01010100, 8, 51},
    {23, 0b01010101, 8, 52},
    {23, 0b00100100, 8, 53},
    {23, 0b00100101, 8, 54},
    {23, 0b01011000, 8, 55},
    {23, 0b01011001, 8, 56},
    {23, 0b01011010, 8, 57},
    {23, 0b01011011, 8, 58},
    {23, 0b01001010, 8, 59},
    {23, 0b01001011, 8, 60},
    {23, 0b00110010, 8, 61},
    {23, 0b00110011, 8, 62},
    {23, 0b00110100, 8, 63},
    // white make-up
    {24, 0b11011, 5, 64},
    {24, 0b10010, 5, 128},
    {24, 0b010111, 6, 192},
    {24, 0b0110111, 7, 256},
    {24, 0b00110110, 8, 320},
    {24, 0b00110111, 8, 384},
    {24, 0b01100100, 8, 448},
    {24, 0b01100101, 8, 512},
    {24, 0b01101000, 8, 576},
    {24, 0b01100111, 8, 640},
    {24, 0b011001100, 9, 704},
    {24, 0b011001101, 9, 768},
    {24, 0b011010010, 9, 832},
    {24, 0b011010011, 9, 896},
    {24, 0b011010100, 9, 960},
    {24, 0b011010101, 9, 1024},
    {24, 0b011010110, 9, 1088},
    {24, 0b011010111, 9, 1152},
    {24, 0b011011000, 9, 1216},
    {24, 0b011011001, 9, 1280},
    {24, 0b011011010, 9, 1344},
    {24, 0b011011011, 9, 1408},
    {24, 0b010011000, 9, 1472},
    {24, 0b010011001, 9, 1536},
    {24, 0b010011010, 9, 1600},
    {24, 0b011000, 6, 1664},
    {24, 0b010011011, 9, 1728},
    // black terminating
    {25, 0b0000110111, 10, 0},
    {25, 0b010, 3, 1},
    {25, 0b11, 2, 2},
    {25, 0b10, 2, 3},
    {25, 0b011, 3, 4},
    {25, 0b0011, 4, 5},
    {25, 0b0010, 4, 6},
    {25, 0b00011, 5, 7},
    {25, 0b000101, 6, 8},
    {25, 0b000100, 6, 9},
    {25, 0b0000100, 7, 10},
    {25, 0b0000101, 7, 11},
    {25, 0b0000111, 7, 12},
    {25, 0b00000100, 8, 13},
    {25, 0b00000111, 8, 14},
    {25, 0b000011000, 9, 15},
    {25, 0b0000010111, 10, 16},
    {25, 0b0000011000, 10, 17},
    {25, 0b0000001000, 10, 18},
    {25, 0b00001100111, 11, 19},
    {25, 0b00001101000, 11, 20},
    {25, 0b00001101100, 11, 21},
    {25, 0b00000110111, 11, 22},
    {25, 0b00000101000, 11, 23},
    {25, 0b00000010111, 11, 24},
    {25, 0b00000011000, 11, 25},
    {25, 0b000011001010, 12, 26},
    {25, 0b000011001011, 12, 27},
    {25, 0b000011001100, 12, 28},
    {25, 0b000011001101, 12, 29},
    {25, 0b000001101000, 12, 30},
    {25, 0b000001101001, 12, 31},
    {25, 0b000001101010, 12, 32},
    {25, 0b000001101011, 12, 33},
    {25, 0b000011010010, 12, 34},
    {25, 0b000011010011, 12, 35},
    {25, 0b000011010100, 12, 36},
    {25, 0b000011010101, 12, 37},
    {25, 0b000011010110, 12, 38},
    {25, 0b000011010111, 12, 39},
    {25, 0b000001101100, 12, 40},
    {25, 0b000001101101, 12, 41},
    {25, 0b000011011010, 12, 42},
    {25, 0b000011011011, 12, 43},
    {25, 0b000001010100, 12, 44},
    {25, 0b000001010101, 12, 45},
    {25, 0b000001010110, 12, 46},
    {25, 0b000001010111, 12, 47},
    {25, 0b000001100100, 12, 48},
    {25, 0b000001100101, 12, 49},
    {25, 0b000001010010, 12, 50},
    {25, 0b000001010011, 12, 51},
    {25, 0b000000100100, 12, 52},
    {25, 0b000000110111, 12, 53},
    {25, 0b000000111000, 12, 54},
    {25, 0b000000100111, 12, 55},
    {25, 0b000000101000, 12, 56},
    {25, 0b000001011000, 12, 57},
    {25, 0b000001011001, 12, 58},
    {25, 0b000000101011, 12, 59},
    {25, 0b000000101100, 12, 60},
    {25, 0b000001011010, 12, 61},
    {25, 0b000001100110, 12, 62},
    {25, 0b000001100111, 12, 63},
    // black make-up
    {26, 0b0000001111, 10, 64},
    {26, 0b000011001000, 12, 128},
    {26, 0b000011001001, 12, 192},
    {26, 0b000001011011, 12, 256},
    {26, 0b000000110011, 12, 320},
    {26, 0b000000110100, 12, 384},
    {26, 0b000000110101, 12, 448},
    {26, 0b0000001101100, 13, 512},
    {26, 0b0000001101101, 13, 576},
    {26, 0b0000001001010, 13, 640},
    {26, 0b0000001001011, 13, 704},
    {26, 0b0000001001100, 13, 768},
    {26, 0b0000001001101, 13, 832},
    {26, 0b0000001110010, 13, 896},
    {26, 0b0000001110011, 13, 960},
    {26, 0b0000001110100, 13, 1024},
    {26, 0b0000001110101, 13, 1088},
    {26, 0b0000001110110, 13, 1152},
    {26, 0b0000001110111, 13, 1216},
    {26, 0b0000001010010, 13, 1280},
    {26, 0b0000001010011, 13, 1344},
    {26, 0b0000001010100, 13, 1408},
    {26, 0b0000001010101, 13, 1472},
    {26, 0b0000001011010, 13, 1536},
    {26, 0b0000001011011, 13, 1600},
    {26, 0b0000001100100, 13, 1664},
    {26, 0b0000001100101, 13, 1728},
    // extended make-up, both colours
    {27, 0b00000001000, 11, 1792},
    {27, 0b00000001100, 11, 1856},
    {27, 0b00000001101, 11, 1920},
    {27, 0b000000010010, 12, 1984},
    {27, 0b000000010011, 12, 2048},
    {27, 0b000000010100, 12, 2112},
    {27, 0b000000010101, 12, 2176},
    {27, 0b000000010110, 12, 2240},
    {27, 0b000000010111, 12, 2304},
    {27, 0b000000011100, 12, 2368},
    {27, 0b000000011101, 12, 2432},
    {27, 0b000000011110, 12, 2496},
    {27, 0b000000011111, 12, 2560},
};

// Each table has this many code pointers; a null slot means that no code hashes there.
constexpr int kSlots = 1021;
struct HashTable {
    const G3Code* slot[kSlots] = {};
};
// gWhite gets the white terminating, white make-up and extended make-up codes, and gBlack gets the
// black ones plus the extended ones; Fill is the only writer, and BuildG3Tables runs it once.
HashTable gWhite, gBlack;
int gCollisions = 0;

// Fill and DecodeRun use the same formula, so a lookup can only hit a slot that Insert filled. The
// arithmetic stays within 32 bits: the worst case, (8191 + 2695) * (13 + 3510), is about 38
// million.
int Slot(std::uint32_t bits, std::uint32_t length, bool white) {
    const std::uint32_t k1 = white ? 1178 : 2695, k2 = white ? 3510 : 293;
    return static_cast<int>((bits + k1) * (length + k2) % kSlots);
}

// The first code to reach a slot keeps it. A later code that hashes to the same slot is not
// stored, so it can never be decoded; BuildG3Tables returns the count of such drops.
void Insert(HashTable& t, const G3Code& c, bool white) {
    const G3Code*& s = t.slot[Slot(c.bits, c.length, white)];
    if (s) {
        report::Report("G3: Hash collision during initialization.");
        ++gCollisions;
        return;
    }
    s = &c;
}

// Extended make-up codes (table 27) are neither white nor black, so they go into both tables; each
// other code goes only into its own colour's table.
void Fill() {
    for (const G3Code& c : kCodes) {
        const bool white = c.table == kG3WhiteTerminating || c.table == kG3WhiteMakeUp;
        const bool black = c.table == kG3BlackTerminating || c.table == kG3BlackMakeUp;
        if (!black) Insert(gWhite, c, true);
        if (!white) Insert(gBlack, c, false);
    }
}

}  // namespace

// call_once makes the fill happen a single time however many decoders are built; every call
// returns the same collision count.
int BuildG3Tables() {
    static std::once_flag once;
    std::call_once(once, Fill);
    return gCollisions;
}

// The tables are built first because DecodeRun reads them. Without a header, width_ stays 0 and
// every Get gives 0. Example: 0 at offset 4 and 1727 at offset 8 give a width of 1728 pixels and
// (1728 + 7) / 8 = 216 bytes per line.
CG3Decoder::CG3Decoder(CByteStream* content, const std::uint8_t* header, int width) : content_(content) {
    BuildG3Tables();
    if (!header) return;
    const std::span<const std::uint8_t> h(header, kPcxHeaderSize);
    if (width == 0) width = bytes::GetLE16(h, 8) - bytes::GetLE16(h, 4) + 1;
    // A width outside 1 to 4096 pixels leaves width_ and bytesPerLine_ at 0, so no line decodes.
    if (width >= 1 && width <= kG3MaxWidth) {
        width_ = static_cast<std::uint16_t>(width);
        bytesPerLine_ = static_cast<std::uint16_t>((width + 7) / 8);
    }
}

// A new byte is fetched only when the last bit of current_ is used up. Bits are taken from the
// high end, so bit 7 of each byte comes first. False when there is no content stream or the stream
// gives no byte.
bool CG3Decoder::ReadBit(std::uint32_t* bit) {
    if (bitsLeft_ == 0) {
        if (!content_ || content_->Get(kStreamByte, 1, &current_) != 1) return false;
        bitsLeft_ = 8;
    }
    --bitsLeft_;
    *bit = (current_ >> bitsLeft_) & 1u;
    return true;
}

// Appends bits to value until the value and length match a code in the colour's table. A make-up
// code adds its run and starts a fresh code; a terminating code adds its run and ends the run.
// Zero bits with nothing else read are skipped without the 13-bit limit. Eleven or more zeros
// followed by a 1 give EndOfLine, which DecodeLine treats as a failed line.
CG3Decoder::Run CG3Decoder::DecodeRun(bool white, std::uint32_t* total) {
    const HashTable& table = white ? gWhite : gBlack;
    const std::uint32_t shortest = white ? 4 : 2;
    std::uint32_t value = 0, length = 0;
    *total = 0;
    for (;;) {
        std::uint32_t bit = 0;
        if (!ReadBit(&bit)) return Run::Error;
        value = value * 2 + bit;
        ++length;
        if (value == 0) continue;  // leading zeros (fill, or an end of line coming)
        if (value == 1 && length > 10) return Run::EndOfLine;
        if (length > 13) return Run::Error;
        // No white code is shorter than 4 bits and no black code shorter than 2, so shorter
        // prefixes skip the lookup.
        if (length < shortest) continue;
        const G3Code* c = table.slot[Slot(value, length, white)];
        // Different value and length pairs can share a slot, so the entry must match exactly; on a
        // miss, reading goes on.
        if (!c || c->bits != value || c->length != length) continue;
        switch (c->table) {
            case kG3WhiteTerminating:
            case kG3BlackTerminating:
                // Totals stop at the width: the line cuts them there anyway.
                *total = std::min<std::uint32_t>(*total + c->run, width_);
                return Run::Length;
            case kG3WhiteMakeUp:
            case kG3BlackMakeUp:
            case kG3ExtendedMakeUp:
                *total = std::min<std::uint32_t>(*total + c->run, width_);
                // Only the code being read is reset; the total keeps what the make-up codes have
                // added so far.
                value = 0;
                length = 0;
                break;
            default: report::Report("G3: Bad table id from table entry."); return Run::Error;
        }
    }
}

// The row is cleared first, so black pixels stay zero bits and only white runs set bits. Clearing
// bitsLeft_ drops the rest of the previous line's last byte, so each line starts on a byte
// boundary. A white run of 0 lets a line begin with black. Example at width 10, white 3 then black
// 7: bits 0 to 2 are set, giving line_[0] = 0xE0 and line_[1] = 0.
bool CG3Decoder::DecodeLine() {
    if (width_ == 0) return false;
    std::memset(line_, 0, bytesPerLine_);
    bitsLeft_ = 0;
    bool white = true;
    std::uint32_t position = 0;
    while (position < width_) {
        std::uint32_t run = 0;
        if (DecodeRun(white, &run) != Run::Length) return false;
        // A run longer than the rest of the line is cut to fit, so a line never writes past its
        // width.
        run = std::min<std::uint32_t>(run, width_ - position);
        if (white)
            for (std::uint32_t x = position; x < position + run; ++x)
                line_[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        position += run;
        white = !white;
    }
    return true;
}

// Line mode drops any byte-wise read in progress and decodes a fresh line. Byte mode ignores the
// length and hands out line_ one byte at a time, decoding a new line only after the previous
// line's bytes are all read. In both modes a failed decode sets ended_ for good.
std::int16_t CG3Decoder::Get(std::uint32_t operation, std::uint16_t length, void* target) {
    if (!target || ended_) return 0;
    if (operation == kStreamLine) {
        // A buffer too small for a line gives 0 without setting ended_, so a later call with
        // enough room still decodes.
        if (length < bytesPerLine_ || bytesPerLine_ == 0) return 0;
        inLine_ = false;
        if (!DecodeLine()) {
            ended_ = true;
            return 0;
        }
        std::memcpy(target, line_, bytesPerLine_);
        return static_cast<std::int16_t>(bytesPerLine_);
    }
    if (operation == kStreamRawByte) {
        if (!inLine_) {
            if (!DecodeLine()) {
                ended_ = true;
                return 0;
            }
            inLine_ = true;
            read_ = 0;
            lineLeft_ = bytesPerLine_;
        }
        *static_cast<std::uint8_t*>(target) = line_[read_++];
        if (--lineLeft_ == 0) inLine_ = false;
        return 1;
    }
    return 0;
}

}  // namespace orvo::postoffice
