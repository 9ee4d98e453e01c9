// The byte-stream family without a post office: the base's forwarding, the
// run-length encoder and decoder over a byte source, and the G3 decoder's
// tables and lines over hand-coded bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "postoffice/objects/byte_stream.h"
#include "postoffice/objects/g3_decoder.h"

namespace orvo::postoffice::byte_stream_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A source that answers one operation, one byte at a time, from a vector.
class ByteSource : public CByteStream {
public:
    // The cursor at_ and the calls counter are public, so tests can check how much a stream under
    // test has read.
    ByteSource(Bytes data, std::uint32_t op) : data_(std::move(data)), op_(op) {}
    std::int16_t Get(std::uint32_t operation, std::uint16_t length, void* target) override {
        ++calls;
        // Counts every request, rejected or not, so a test can prove that a stream never reached
        // its source. A wrong operation, a length other than 1, or exhausted data answers 0, the
        // end-of-source signal.
        if (operation != op_ || length != 1 || at_ >= data_.size()) return 0;
        *static_cast<std::uint8_t*>(target) = data_[at_++];
        return 1;
    }
    std::size_t at_ = 0;
    int calls = 0;

private:
    Bytes data_;
    std::uint32_t op_;
};

TEST(ByteStream, TheBaseForwardsToItsInnerStreamOrAnswersAlone) {
    // Alone, the status calls give 0, and Get and Put give back the length they were asked for
    // without reading or writing anything.
    CByteStream alone;
    std::uint8_t b[8] = {};
    EXPECT_EQ(alone.Open(1, 0), 0);
    EXPECT_EQ(alone.Close(0), 0);
    EXPECT_EQ(alone.Create(0), 0);
    EXPECT_EQ(alone.Release(), 0);
    EXPECT_EQ(alone.Get(6, 5, b), 5);
    EXPECT_EQ(alone.Put(6, 7, b), 7);
    EXPECT_EQ(alone.Kind(), kKindDefault);
    ByteSource inner(Bytes{0x41}, kStreamByte);
    CByteStream outer(&inner);
    EXPECT_EQ(outer.Get(kStreamByte, 1, b), 1);
    EXPECT_EQ(b[0], 0x41);
    // The one-byte source is now exhausted. The calls count of 2 shows that both requests were
    // passed on.
    EXPECT_EQ(outer.Get(kStreamByte, 1, b), 0);
    EXPECT_EQ(inner.calls, 2);
}

TEST(ByteStream, TheEncoderCodesRunsAsPcxDoes) {
    const struct {
        const char* what;
        Bytes source;
        std::uint16_t n;
        Bytes code;
    } cases[] = {
        {"single bytes below 0xC0 go alone", {1, 2, 3}, 3, {1, 2, 3}},
        {"a run of two", {7, 7, 1}, 3, {0xC2, 7, 1}},
        {"a single 0xC0 or above gets a count", {0xC0, 0xFF, 0x10}, 3, {0xC1, 0xC0, 0xC1, 0xFF, 0x10}},
        {"runs stop at 63", Bytes(64, 0xAA), 64, {0xFF, 0xAA, 0xAA}},
        {"a run of exactly 63 ends the line", Bytes(63, 0), 63, {0xFF, 0}},
        {"n bytes only: the rest stays", {5, 5, 5, 9, 9}, 2, {0xC2, 5}},
        {"an unfinished run at the end is dropped", {4, 4, 8, 8}, 6, {0xC2, 4}},
        {"an empty source", {}, 4, {}},
    };
    // Tracing the dropped-run case: 4 then 4 make a run of two, and 8 ends it, so C2 4 is written.
    // The second 8 grows a new run, but the source ends before n is reached, so that run is never
    // written.
    for (const auto& c : cases) {
        ByteSource source(c.source, kStreamRawByte);
        CMemoryStream encoder(&source);
        // Room for the worst case of 2 × n code bytes plus spare. resize then keeps only the bytes
        // reported.
        Bytes out(2 * c.n + 2, 0xEE);
        const std::int16_t n = encoder.Get(kStreamLine, c.n, out.data());
        ASSERT_GE(n, 0) << c.what;
        out.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(out, c.code) << c.what;
    }
    // Operations other than 1, and any Put, give 0.
    ByteSource source(Bytes{1}, kStreamRawByte);
    CMemoryStream encoder(&source);
    std::uint8_t b[4];
    EXPECT_EQ(encoder.Get(kStreamDecodedLine, 1, b), 0);
    EXPECT_EQ(encoder.Put(kStreamLine, 1, b), 0);
}

TEST(ByteStream, TheDecoderCopiesAndDecodesOneLineNeverPastIt) {
    const struct {
        const char* what;
        Bytes code;
        std::uint16_t n;
        Bytes copied;   // Get 1
        Bytes decoded;  // Get 10
    } cases[] = {
        {"plain bytes", {1, 2, 3, 4}, 3, {1, 2, 3}, {1, 2, 3}},
        {"a run", {0xC3, 9, 1}, 4, {0xC3, 9, 1}, {9, 9, 9, 1}},
        {"a run past the line is cut, the rest dropped", {0xC5, 7, 0xC2, 6}, 3, {0xC3, 7}, {7, 7, 7}},
        {"a zero-length run ends the line short", {1, 0xC0, 5, 2, 3}, 4, {1}, {1}},
        {"the source's end ends the line", {0xC2, 4}, 5, {0xC2, 4}, {4, 4}},
        {"a count without its value", {3, 0xC4}, 5, {3}, {3}},
        {"a literal 0xC1 0xC0", {0xC1, 0xC0, 0x0F}, 2, {0xC1, 0xC0, 0x0F}, {0xC0, 0x0F}},
    };
    // In the cut case, 0xC5 7 with n at 3 gives a run of 3 that fills the line, so 0xC2 6 is never
    // read.
    for (const auto& c : cases) {
        for (const std::uint32_t op : {kStreamLine, kStreamDecodedLine}) {
            // Each operation reads from a fresh source over the same code, so one pass leaves
            // nothing behind for the other.
            ByteSource source(c.code, kStreamByte);
            CBufferStream decoder(&source);
            // Guard bytes after the most a line may write.
            const std::size_t room = op == kStreamLine ? 2u * c.n : c.n;
            Bytes out(room + 4, 0xEE);
            const std::int16_t n = decoder.Get(op, c.n, out.data());
            const Bytes& want = op == kStreamLine ? c.copied : c.decoded;
            ASSERT_EQ(n, static_cast<std::int16_t>(want.size())) << c.what << " op " << op;
            EXPECT_EQ(Bytes(out.begin(), out.begin() + n), want) << c.what << " op " << op;
            EXPECT_EQ(Bytes(out.begin() + room, out.end()), Bytes(4, 0xEE)) << c.what << " op " << op;
        }
    }
    ByteSource source(Bytes{1}, kStreamByte);
    CBufferStream decoder(&source);
    std::uint8_t b[4];
    // An unsupported operation is refused before the source is asked for a single byte.
    EXPECT_EQ(decoder.Get(kStreamWord, 1, b), 0);
    EXPECT_EQ(source.calls, 0);
}

// ---- G3 ----------------------------------------------------------------------

// Writes codes given as bit texts, most significant first; `Align` pads the
// byte with zeros as a new line starts.
class BitWriter {
public:
    // Opens a new zero byte whenever the last one is full or Align has run, and sets bits from the
    // top: "0111" written into a fresh byte gives 0x70.
    BitWriter& Put(const std::string& bits) {
        for (char c : bits) {
            if (used_ == 0) out_.push_back(0);
            if (c == '1') out_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
        return *this;
    }
    BitWriter& Align() {
        // The unfilled low bits of the current byte stay zero, and the next Put opens a new byte.
        used_ = 0;
        return *this;
    }
    Bytes bytes() const { return out_; }

private:
    Bytes out_;
    int used_ = 0;
};

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An adjusted header for a picture `width` wide.
Bytes HeaderFor(std::uint16_t width) {
    Bytes h(kPcxHeaderSize, 0);
    h[0] = 10;
    // Bytes 8 and 9 hold width − 1, low byte first, and all other bytes except byte 0 are zero.
    // Width 1728 stores 0xBF then 0x06.
    h[8] = static_cast<std::uint8_t>((width - 1) & 0xFF);
    h[9] = static_cast<std::uint8_t>((width - 1) >> 8);
    return h;
}

// Decodes lines (Get 1) until one fails.
std::vector<Bytes> Lines(const Bytes& coded, std::uint16_t width) {
    const Bytes h = HeaderFor(width);
    ByteSource source(coded, kStreamByte);
    CG3Decoder d(&source, h.data());
    std::vector<Bytes> out;
    for (;;) {
        // Three guard bytes past the decoder's line must stay 0xEE, which shows a line never
        // writes more than BytesPerLine bytes.
        Bytes line(d.BytesPerLine() + 3, 0xEE);
        const std::int16_t n = d.Get(kStreamLine, static_cast<std::uint16_t>(line.size()), line.data());
        // The first 0 ends collection, so no line after a failure is ever asked for.
        if (n == 0) break;
        EXPECT_EQ(n, d.BytesPerLine());
        EXPECT_EQ(Bytes(line.begin() + n, line.end()), Bytes(3, 0xEE));
        line.resize(static_cast<std::size_t>(n));
        out.push_back(line);
    }
    return out;
}

// Codes used below: white 0 "00110101", 1 "000111", 2 "0111", 4 "1011",
// 8 "10011", make-up 64 "11011", 1728 "010011011"; black 0 "0000110111",
// 1 "010", 2 "11", 3 "10", 4 "011"; extended 2560 "000000011111"; end of
// line "000000000001".
TEST(G3Decoder, TheTablesFillWithoutCollision) { EXPECT_EQ(BuildG3Tables(), 0); }

// Reading the expected lines: white pixels are 1 bits. In the mid-byte case, white 2, black 4 and
// white 2 take 11 bits and give 11 0000 11, which is 0xC3. The next line's white 8 starts at the
// next byte and gives 0xFF.
TEST(G3Decoder, EdgeLinesDecodeAsTheFaxCodeSays) {
    const struct {
        const char* what;
        std::uint16_t width;
        Bytes coded;
        std::vector<Bytes> lines;
    } cases[] = {
        {"1728 white as make-up 1728 and terminating 0",
         1728,
         BitWriter().Put("010011011").Put("00110101").bytes(),
         {Bytes(216, 0xFF)}},
        {"a line ending mid-byte: the next starts at the next byte",
         8,
         BitWriter().Put("0111").Put("011").Put("0111").Align().Put("10011").bytes(),
         {Bytes{0xC3}, Bytes{0xFF}}},
        {"an end of line at a line's start ends the picture",
         8,
         BitWriter().Put("10011").Align().Put("000000000001").Align().Put("10011").bytes(),
         {Bytes{0xFF}}},
        {"an end of line with extra fill zeros too",
         8,
         BitWriter().Put("0000000000000001").Align().Put("10011").bytes(),
         {}},
        {"a run past the width fills the line",
         12,
         BitWriter().Put("0111").Put("010").Put("11011").Put("00110101").bytes(),
         {Bytes{0xDF, 0xF0}}},
        {"zero-length runs keep the order white, black, white",
         8,
         BitWriter().Put("00110101").Put("0000110111").Put("1011").Put("011").bytes(),
         {Bytes{0xF0}}},
        {"a black first run needs white 0 first",
         8,
         BitWriter().Put("00110101").Put("011").Put("1011").bytes(),
         {Bytes{0x0F}}},
        {"extended make-up counts for white",
         2561,
         BitWriter().Put("000000011111").Put("000111").bytes(),
         {Joined(Bytes(320, 0xFF), Bytes{0x80})}},
        {"a line cut short by the data's end is not given", 16, BitWriter().Put("10011").bytes(), {}},
        {"a code past 13 bits is an error", 8, BitWriter().Put("000000001000000").bytes(), {}},
    };
    // Tracing the width-12 overshoot: white 2 and black 1 use three pixels, and then make-up 64
    // with terminating 0 asks for 64 white but only fills the nine left. The bits 1101 1111 1111
    // are padded with zeros to 0xDF 0xF0. For width 2561, the 2561 white pixels give 320 bytes of
    // 0xFF plus 0x80.
    for (const auto& c : cases) EXPECT_EQ(Lines(c.coded, c.width), c.lines) << c.what;
}

TEST(G3Decoder, BytesComeLineByLineAndAFailedLineEndsThePicture) {
    // Two lines of 12: white 2, black 10 | white 12; then a bad line, then
    // a good one that must not be given.
    const Bytes coded = BitWriter()
                            .Put("0111")
                            .Put("0000100")
                            .Align()
                            .Put("001000")
                            .Align()
                            .Put("000000000001")
                            .Align()
                            .Put("001000")
                            .bytes();
    // Line one is 11 followed by ten zeros, giving 0xC0 0x00. Line two is twelve white pixels,
    // giving 0xFF 0xF0 with the last four bits as padding.
    const Bytes h = HeaderFor(12);
    ByteSource source(coded, kStreamByte);
    CG3Decoder d(&source, h.data());
    Bytes got;
    // Reads decoded bytes one at a time until the end-of-line code makes the third line fail.
    for (std::uint8_t b = 0; d.Get(kStreamRawByte, 1, &b) == 1;) got.push_back(b);
    EXPECT_EQ(got, (Bytes{0xC0, 0x00, 0xFF, 0xF0}));
    std::uint8_t line[4];
    // After the failure, both whole-line and byte requests stay at 0, so the good line after it is
    // never given.
    EXPECT_EQ(d.Get(kStreamLine, 4, line), 0);
    EXPECT_EQ(d.Get(kStreamRawByte, 1, line), 0);
    // Lengths below a line and other operations give 0.
    ByteSource again(coded, kStreamByte);
    CG3Decoder e(&again, h.data());
    // A length of 1 is shorter than the two-byte line, so it is refused before the source is read.
    // Operation 6 and any Put are refused the same way, and calls stays 0.
    EXPECT_EQ(e.Get(kStreamLine, 1, line), 0);
    EXPECT_EQ(e.Get(kStreamByte, 1, line), 0);
    EXPECT_EQ(e.Put(kStreamLine, 1, line), 0);
    EXPECT_EQ(again.calls, 0);
}

TEST(G3Decoder, WidthsOutsideTheLineBufferDecodeNothing) {
    // Each width must make both line and byte requests answer 0, even though the source holds a
    // valid white 8 code; 4097 and 60000 lie above the widths the decoder takes.
    for (std::uint16_t width : {std::uint16_t{0}, std::uint16_t{4097}, std::uint16_t{60000}}) {
        Bytes h = HeaderFor(width);
        if (width == 0) {  // xmin above xmax
            h[8] = h[9] = 0;
            h[4] = 1;
        }
        ByteSource source(BitWriter().Put("10011").bytes(), kStreamByte);
        CG3Decoder d(&source, h.data());
        std::uint8_t line[600];
        EXPECT_EQ(d.Get(kStreamLine, sizeof line, line), 0) << width;
        EXPECT_EQ(d.Get(kStreamRawByte, 1, line), 0) << width;
    }
}

}  // namespace
}  // namespace orvo::postoffice::byte_stream_test
