/*
 * Checks the byte codec by writing known values through the span functions, Writer and the
 * four-character codes, then reading them back and comparing both the decoded values and the exact
 * byte layout. Each test builds its own small buffer, so no test depends on another.
 */
#include "platform/base/bytes/bytes.h"

#include <gtest/gtest.h>

namespace orvo::bytes {
namespace {

// Both byte orders go into one 16-byte buffer side by side, so one comparison shows the layout.
// 0x11223344 stored little-endian begins with 0x44, stored big-endian with 0x11, and the last four
// bytes stay zero, so no write spills past its width.
TEST(Bytes, EndianRoundTripsAndLayout) {
    Bytes b(16, 0);
    PutLE32(b, 0, 0x11223344);
    PutBE32(b, 4, 0x11223344);
    PutLE16(b, 8, 0xA1B2);
    PutBE16(b, 10, 0xA1B2);
    EXPECT_EQ((Bytes{0x44, 0x33, 0x22, 0x11, 0x11, 0x22, 0x33, 0x44, 0xB2, 0xA1, 0xA1, 0xB2, 0, 0, 0, 0}), b);
    EXPECT_EQ(0x11223344u, GetLE32(b, 0));
    EXPECT_EQ(0x11223344u, GetBE32(b, 4));
    EXPECT_EQ(0xA1B2, GetLE16(b, 8));
    EXPECT_EQ(0xA1B2, GetBE16(b, 10));

    Bytes w(8);
    PutLE64(w, 0, 0x0102030405060708ull);
    EXPECT_EQ(0x08, w[0]);
    EXPECT_EQ(0x0102030405060708ull, GetLE64(w, 0));
    // Rewriting the same eight bytes big-endian changes the first byte from 0x08 to 0x01, so these
    // checks cannot pass on leftover little-endian bytes.
    PutBE64(w, 0, 0x0102030405060708ull);
    EXPECT_EQ(0x01, w[0]);
    EXPECT_EQ(0x0102030405060708ull, GetBE64(w, 0));
}

TEST(Bytes, OutOfRangeThrowsIncludingOverflowingOffsets) {
    Bytes b(4);
    EXPECT_THROW(GetLE32(b, 1), std::out_of_range);
    EXPECT_THROW(PutBE16(b, 3, 1), std::out_of_range);
    // With SIZE_MAX as the offset, offset + size would wrap to a small number. CheckRange compares
    // size with total - offset instead, so this still throws.
    EXPECT_THROW(GetLE16(b, SIZE_MAX), std::out_of_range);
    EXPECT_NO_THROW(GetLE32(b, 0));
    Reader r(b);
    r.LE16();
    EXPECT_THROW(r.LE32(), std::out_of_range);
    EXPECT_EQ(2u, r.pos());  // a failed read does not move
    EXPECT_THROW(r.Raw(3), std::out_of_range);
}

TEST(Bytes, FixedTextFields) {
    struct Case {
        std::string text;
        Bytes want;
    } cases[] = {
        {"ab", {'a', 'b', 0, 0}},
        {"abcd", {'a', 'b', 'c', 'd'}},    // full: no terminator
        {"abcdef", {'a', 'b', 'c', 'd'}},  // longer: cut
        {"", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The 0xEE guard bytes on both sides of the four-byte field at offset 1 catch any write
        // outside it. The read-back expects the text cut to four bytes, so "abcdef" gives "abcd".
        Bytes b(6, 0xEE);
        PutFixedText(b, 1, 4, c.text);
        EXPECT_EQ(0xEE, b[0]);
        EXPECT_EQ(0xEE, b[5]);
        EXPECT_EQ(c.want, Bytes(b.begin() + 1, b.begin() + 5)) << c.text;
        EXPECT_EQ(c.text.substr(0, 4), GetFixedText(b, 1, 4));
    }
}

TEST(Bytes, FourCharacterCodes) {
    EXPECT_EQ(0x736D6630u, FourCC("smf0"));
    EXPECT_EQ("TNLX", FourCCText(FourCC("TNLX")));
    Bytes b(4);
    PutFourCCReversed(b, 0, "BXAB");
    EXPECT_EQ((Bytes{'B', 'A', 'X', 'B'}), b);
    EXPECT_EQ("BXAB", GetFourCCReversed(b, 0));
    EXPECT_THROW(FourCC("abc"), std::invalid_argument);
}

TEST(Bytes, WriterAndReaderAgree) {
    Writer w;
    w.U8(7);
    w.BE16(0x1234);
    w.LE32(0xDEADBEEF);
    w.FixedText(3, "xy");
    w.BE64(42);
    Reader r(w.data());
    EXPECT_EQ(7, r.U8());
    EXPECT_EQ(0x1234, r.BE16());
    EXPECT_EQ(0xDEADBEEFu, r.LE32());
    EXPECT_EQ("xy", r.FixedText(3));
    EXPECT_EQ(42u, r.BE64());
    EXPECT_TRUE(r.empty());
}

}  // namespace
}  // namespace orvo::bytes
