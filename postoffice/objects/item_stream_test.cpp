// Item handles and item streams on a real post office: items written and
// read through handles of every format on a message being composed and on a
// stored one, the stored piece layout of scrambled and picture parts, the
// default picture header, seeks, attributes and the refusals.
#include "postoffice/objects/item_stream.h"
#include "platform/base/text/hex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/content_test_support.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/pcx_reader.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/protection_constants.h"

namespace orvo::postoffice::item_stream_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Equal byte runs, or where they part: the parts are too large to print.
::testing::AssertionResult Same(const Bytes& a, const Bytes& b) {
    if (a == b) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at "
                                         << i;
}

// Stored bytes untransposed in the pieces given, each from its own start,
// written from the column order alone (not through the engine's code).
Bytes Untransposed(const Bytes& stored, const std::vector<std::uint16_t>& pieces) {
    Bytes out(stored.size());
    std::size_t from = 0;
    for (const std::uint16_t piece : pieces) {
        const std::size_t len = std::min<std::size_t>(piece, stored.size() - from);
        for (std::size_t block = 0; block < len; block += 512) {
            const std::size_t n = std::min<std::size_t>(512, len - block);
            std::size_t k = 0;
            for (const std::uint8_t column : protection::kColumnOrder)
                for (std::size_t at = column; at < n; at += 17) out[from + block + at] = stored[from + block + k++];
        }
        from += len;
    }
    return out;
}

// A one-bit run-length PCX picture 64 pixels wide of `lines` lines, every
// line 8 literal bytes (all below 0xC0), as a file holds it.
Bytes PcxPicture(int lines) {
    Bytes p(kPcxHeaderSize, 0);
    p[0] = 10;
    p[1] = 5;
    p[2] = 1;
    p[3] = 1;
    bytes::PutLE16(p, kPcxXMax, 63);
    bytes::PutLE16(p, kPcxYMax, static_cast<std::uint16_t>(lines - 1));
    p[kPcxPlanes] = 1;
    bytes::PutLE16(p, kPcxBytesPerLine, 8);
    for (int i = 0; i < lines * 8; ++i) p.push_back(static_cast<std::uint8_t>((i * 37 + i / 8) % 0xC0));
    return p;
}

// A handle on item `item` of the message, with the item list it stands on.
struct Handle {
    Handle(CObjectList& message, std::int32_t item, std::uint32_t format, std::uint16_t mode) : items(&message) {
        items.SetPosition(item);
        h = MeItemOpen(&items, format, mode);
    }
    ~Handle() {
        if (h) (void)MeItemClose(h);
    }
    std::int16_t Close() {
        const std::int16_t s = MeItemClose(h);
        h = nullptr;
        return s;
    }
    CItemList items;
    CItemHandle* h = nullptr;
};

class ItemStreamTest : public testsupport::ContentTest {
protected:
    // A new item on the message: its position.
    static std::int32_t NewItem(CObjectList& message, const char* name = "item") {
        CItemList items(&message);
        CRefString n(name);
        EXPECT_EQ(items.Add(nullptr, 0, &n), 0);
        return items.Count();
    }
    // Writes `data` through a handle of `format` in calls of `piece` bytes:
    // Close's status (-100 when the open was refused).
    static std::int16_t WriteItem(CObjectList& message, std::int32_t item, std::uint32_t format, const Bytes& data,
                                  std::size_t piece = 1000) {
        Handle w(message, item, format, kItemModeWrite);
        if (!w.h) return -100;
        for (std::size_t at = 0; at < data.size(); at += piece) {
            const auto n = static_cast<std::uint32_t>(std::min(piece, data.size() - at));
            EXPECT_EQ(MeItemWrite(w.h, data.data() + at, n), n);
        }
        return w.Close();
    }
    // Everything a handle of `format` reads, in calls of `piece` bytes.
    static Bytes ReadItem(CObjectList& message, std::int32_t item, std::uint32_t format, std::size_t piece = 1000) {
        Handle r(message, item, format, kItemModeRead);
        Bytes out;
        if (!r.h) return out;
        Bytes buf(piece);
        for (std::uint32_t n; (n = MeItemRead(r.h, buf.data(), static_cast<std::uint32_t>(piece))) > 0;)
            out.insert(out.end(), buf.begin(), buf.begin() + n);
        EXPECT_EQ(r.Close(), 0);
        return out;
    }
    // A part made as another client of the post office makes it.
    static void AddPart(CObjectList& message, std::int32_t item, std::int16_t number, std::uint16_t type,
                        std::uint16_t value, const Bytes& content, bool scrambled) {
        CItemList items(&message);
        items.SetPosition(item);
        CItemStore store(&items);
        ASSERT_EQ(store.Add(nullptr, number, nullptr), 0);
        const std::span<std::uint8_t> e(store.CurrentEntry(), kPartEntryDataSize);
        bytes::PutLE16(e, kPartItemType, type);
        bytes::PutLE16(e, kPartValue, value);
        bytes::PutLE16(e, kPartNumber, static_cast<std::uint16_t>(number));
        for (std::size_t at = 0; at < content.size(); at += 512) {
            const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(512, content.size() - at));
            ASSERT_EQ(store.WriteContent(n, content.data() + at, scrambled), n);
        }
        (void)store.CloseContent();
    }
    // The message's part at `position` (of all its parts) read in the pieces
    // given, unscrambled piece by piece.
    static Bytes InPieces(CObjectList& message, std::int32_t position, std::vector<std::uint16_t> pieces) {
        return ReadPart(message, position, std::move(pieces));
    }
};

TEST(ItemStreamKindTest, FormatsNameTheirKindOrNone) {
    const struct {
        std::int32_t format;
        std::uint16_t kind;
    } cases[] = {
        {1, 1},  {2, 1},   {-1, 1},      {4, 2},       {20, 2},      {8, 3},       {40, 3},      {24, 3},
        {72, 3}, {136, 3}, {0x30005, 3}, {16, 4},      {0x10007, 1}, {0x20000, 2}, {0x4ABCD, 4}, {0, 0},
        {3, 0},  {5, 0},   {32, 0},      {0x50000, 0}, {0xFFFF, 0},  {-2, 0},      {0x30004, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(ItemStreamKind(c.format), c.kind) << c.format;
}

TEST(DefaultPictureHeaderTest, IsTheTableWithThePaletteForItsPartNumbers) {
    // Written out from the header's table, independent of the builder.
    const char* const entries[] = {
        "FFFF00000000AAAA", "000000000000AAAA", "0100000000000000", "02000000AAAA0000", "03000000AAAAAAAA",
        "0400AAAA00000000", "0500AAAA0000AAAA", "0600AAAA55550000", "0700AAAAAAAAAAAA", "0800555555555555",
        "090055555555FFFF", "0A005555FFFF5555", "0B005555FFFFFFFF", "0C00FFFF55555555", "0D00FFFF5555FFFF",
        "0E00FFFFFFFF5555", "0F00FFFFFFFFFFFF",
    };
    Bytes pal;
    for (const std::string entry : entries) {
        std::string bytes;
        ASSERT_TRUE(text::ParseHex(entry, bytes)) << entry;
        pal.insert(pal.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(pal.size(), 136u);
    for (const std::int16_t number : {-1, 0, 3, 4, 5, 6, 7, 14, 16, 18, 260}) {
        Bytes want(182, 0);
        want[0] = 1;
        want[2] = 8;
        want[4] = 190;
        want[12] = 2;
        want[14] = 162;
        want[16] = static_cast<std::uint8_t>(number & 0xFF);
        want[17] = 0x5A;
        const bool coloured = number == 4 || number == 6 || number == 7 || number == 14 || number == 16 || number == 18;
        if (coloured) {
            want[40] = 17;
            std::copy(pal.begin(), pal.end(), want.begin() + 42);
        }
        // Nothing of what the buffer held before reaches the header.
        Bytes got(182, 0xEE);
        BuildDefaultPictureHeader(number, 0x125A, got.data());
        EXPECT_EQ(got, want) << number;
    }
}

TEST_F(ItemStreamTest, OpenRefusesWhatNamesNoStreamOrAnotherItemType) {
    CComposeRecord m(session_.get());
    const std::int32_t file = NewItem(m, "file");
    AddPart(m, file, 0, 3, 0, Bytes(10, 1), true);
    const std::int32_t picture = NewItem(m, "picture");
    AddPart(m, picture, 0, 4, 0, PcxPicture(2), true);
    const std::int32_t three = NewItem(m, "three");
    AddPart(m, three, 0, 1, 1, Bytes(10, 2), true);
    const std::int32_t fresh = NewItem(m, "fresh");

    EXPECT_EQ(MeItemOpen(nullptr, 8, kItemModeRead), nullptr);
    const struct {
        std::int32_t item;
        std::uint32_t format;
        std::uint16_t mode;
        bool opens;
    } cases[] = {
        {file, 3, kItemModeRead, false},
        {file, 0, kItemModeRead, false},
        {file, 16, kItemModeRead, false},
        {file, 2, kItemModeRead, false},
        {file, 4, kItemModeRead, false},
        {file, 8, kItemModeRead, true},
        {file, 40, kItemModeRead, false},  // no part 1
        {file, 8, 0, false},
        {file, 8, 3, false},
        {picture, 8, kItemModeRead, false},
        {picture, 16, kItemModeRead, true},
        {picture, 0x40000, kItemModeRead, true},
        {three, 2, kItemModeRead, true},
        {three, 1, kItemModeRead, false},  // no part 1
        {three, 8, kItemModeRead, false},
        {three, 0x10002, kItemModeWrite, false},  // -17
        {fresh, 8, kItemModeRead, false},         // nothing to read
        {fresh, 20, kItemModeWrite, false},       // bitmaps are read only
        {fresh, 4, kItemModeRead, false},
        {fresh, 20, kItemModeRead, true},  // the default header
    };
    for (const auto& c : cases) {
        Handle h(m, c.item, c.format, c.mode);
        EXPECT_EQ(h.h != nullptr, c.opens) << "item " << c.item << " format " << c.format << " mode " << c.mode;
    }
    // A list that is not an item list, or one on no item.
    CItemList none(&m);
    none.Reset();
    EXPECT_EQ(MeItemOpen(&none, 8, kItemModeRead), nullptr);
    CItemStore parts(&m);
    EXPECT_EQ(MeItemOpen(&parts, 8, kItemModeRead), nullptr);
    // The null handle's answers.
    std::uint32_t v = 0;
    EXPECT_EQ(MeItemRead(nullptr, &v, 4), 0u);
    EXPECT_EQ(MeItemWrite(nullptr, &v, 4), 0u);
    EXPECT_EQ(MeItemSeek(nullptr, 4, 0), 0u);
    EXPECT_EQ(MeItemTell(nullptr), 0u);
    EXPECT_EQ(MeItemGetAttribute(nullptr, kItemStreamAttrSize, &v), -1);
    EXPECT_EQ(MeItemSetAttribute(nullptr, kItemStreamAttrValue, &v), -1);
    EXPECT_EQ(MeItemClose(nullptr), -1);
}

TEST_F(ItemStreamTest, EveryWritableFormatMakesItsPartAndReadsBack) {
    const struct {
        std::uint32_t format;
        std::int16_t number;
        std::uint16_t type, value;
        bool scrambled;
    } cases[] = {
        {1, 1, 1, 0x70, true}, {2, 0, 1, 1, true},   {0xFFFFFFFF, -1, 1, 0, false},
        {8, 0, 3, 0, true},    {40, 1, 3, 0, true},  {24, 2, 3, 0, true},
        {72, 3, 3, 0, true},   {136, 4, 3, 3, true}, {0x30005, 5, 3, 0, true},
    };
    CComposeRecord m(session_.get());
    std::vector<std::pair<std::int32_t, Bytes>> written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::int32_t item = NewItem(m);
        const Bytes data = orvo::testing::PatternBytes(3000 + c.format % 1000, c.format);
        ASSERT_EQ(WriteItem(m, item, c.format, data), 0);
        std::vector<Part> parts = Parts(m, item);
        // Format 2 makes an empty part 1 first.
        if (c.format == 2) {
            ASSERT_EQ(parts.size(), 2u);
            EXPECT_EQ(parts[0], (Part{1, 1, 0x70, 0}));
            parts.erase(parts.begin());
        }
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0], (Part{c.number, c.type, c.value, static_cast<std::uint32_t>(data.size())}));
        // The new item's type is fixed by its part.
        CItemList items(&m);
        items.SetPosition(item);
        std::uint16_t type = 0;
        ASSERT_NE(items.GetAttribute(kItemAttrType, &type), nullptr);
        EXPECT_EQ(type, c.type);
        EXPECT_TRUE(Same(ReadItem(m, item, c.format), data));
        EXPECT_TRUE(Same(ReadItem(m, item, c.format, 7), data));
        // Plain or scrambled, as the format stores it.
        CItemStore all(&m);
        const std::int32_t position = all.Count();
        EXPECT_EQ(ReadPart(m, position, {}, false) == data, !c.scrambled);
        written.emplace_back(item, data);
    }
    // A picture, and a file item written in the write buffer's own size.
    const std::int32_t pcx = NewItem(m, "picture");
    const Bytes picture = PcxPicture(1500);
    ASSERT_EQ(WriteItem(m, pcx, 16, picture, 4096), 0);
    EXPECT_EQ(Parts(m, pcx), (std::vector<Part>{{0, 4, 0, static_cast<std::uint32_t>(picture.size())}}));
    EXPECT_TRUE(Same(ReadItem(m, pcx, 16), picture));

    // Stored, the same bytes come from the message store.
    const testsupport::StoredMessage s = StoreComposed(m);
    CComposeRecord stored(session_.get(), s.number, s.stamp);
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_TRUE(Same(ReadItem(stored, written[i].first, cases[i].format, 333), written[i].second))
            << cases[i].format;
    EXPECT_TRUE(Same(ReadItem(stored, pcx, 16), picture));
    // A stored message's parts are not made or changed.
    EXPECT_EQ(WriteItem(stored, 1, 1, Bytes(5, 1)), -100);
    Handle h(stored, 1, 1, kItemModeRead);
    ASSERT_NE(h.h, nullptr);
    const std::uint16_t v = 9;
    EXPECT_EQ(MeItemSetAttribute(h.h, kItemStreamAttrValue, &v), -1);
    (void)m.DiscardParts();
}

TEST_F(ItemStreamTest, ScrambledPartsKeepThePiecesTheirStreamWrote) {
    CComposeRecord m(session_.get());
    // Picture writes: the header is a piece of its own, then whole buffers.
    const struct {
        std::size_t size;
        std::vector<std::uint16_t> pieces;
    } pictures[] = {
        {100, {100}},
        {128, {128}},
        {1000, {128, 872}},
        {4096, {128, 3968}},
        {5000, {128, 4096, 776}},
        {9000, {128, 4096, 4096, 680}},
    };
    for (const auto& c : pictures) {
        SCOPED_TRACE(c.size);
        const std::int32_t item = NewItem(m, "p");
        const Bytes data = orvo::testing::PatternBytes(c.size, static_cast<std::uint32_t>(c.size));
        // Written in the pieces' own sizes and in odd ones: the stored layout is the stream's.
        ASSERT_EQ(WriteItem(m, item, 16, data, 77), 0);
        CItemStore all(&m);
        const std::int32_t position = all.Count();
        EXPECT_TRUE(Same(InPieces(m, position, c.pieces), data));
        // The spool file as it lies on the disk, untransposed independently.
        all.SetPosition(position);
        const std::span<const std::uint8_t> e(all.CurrentEntry(), kPartEntryDataSize);
        const std::string spool =
            SpoolFileName(*m.HeldRecord(), static_cast<std::int16_t>(bytes::GetLE16(e, kPartSpool)));
        const Bytes stored = orvo::testing::ReadAll(text::AnsiToUtf8(spool));
        EXPECT_TRUE(Same(Untransposed(stored, c.pieces), data));
        // Any other layout reads other bytes.
        if (c.pieces.size() > 1) {
            EXPECT_FALSE(InPieces(m, position, {4096, 4096, 4096}) == data);
        }
    }
    // Format 24's first piece is 256 bytes, on writing and reading.
    const std::int32_t item = NewItem(m, "f");
    const Bytes data = orvo::testing::PatternBytes(1500, 24);
    ASSERT_EQ(WriteItem(m, item, 24, data, 1000), 0);
    CItemStore all(&m);
    EXPECT_TRUE(Same(InPieces(m, all.Count(), {256, 512, 512, 220}), data));
    EXPECT_FALSE(InPieces(m, all.Count(), {512, 512, 476}) == data);
    EXPECT_TRUE(Same(ReadItem(m, item, 24, 100), data));
    (void)m.DiscardParts();
}

TEST_F(ItemStreamTest, ReadTellAndSeekFollowTheBytesFetched) {
    CComposeRecord m(session_.get());
    const std::int32_t item = NewItem(m);
    const Bytes data = orvo::testing::PatternBytes(700, 5);
    ASSERT_EQ(WriteItem(m, item, 8, data), 0);
    Handle r(m, item, 8, kItemModeRead);
    ASSERT_NE(r.h, nullptr);
    Bytes buf(2000);
    EXPECT_EQ(MeItemTell(r.h), 0u);
    // Each step: the call, its answer, Tell after it, the first byte read.
    const struct {
        char op;  // r read, s seek
        std::int32_t a, b;
        std::uint32_t result, tell;
        int first;  // the first byte read's offset, -1 none
    } steps[] = {
        {'r', 1000, 0, 700, 700, 0},       // all 700 of 700
        {'r', 1000, 0, 0, 700, -1},        // then nothing
        {'s', 0, 0, 0, 0, -1},             // back to the start after the end
        {'r', 100, 0, 100, 100, 0},        //
        {'s', 50, 1, 150, 150, -1},        // from Tell
        {'r', 10, 0, 10, 160, 150},        //
        {'s', -60, 1, 100, 100, -1},       // backwards
        {'r', 1, 0, 1, 101, 100},          //
        {'s', 600, 0, 600, 600, -1},       // into the second block
        {'r', 1000, 0, 100, 700, 600},     //
        {'s', 5, 2, 0xFFFFFFFF, 700, -1},  // origin 2 is refused
        {'s', 9, 7, 0xFFFFFFFF, 700, -1},  // as is any other
        {'s', -800, 1, 0xFFFFFFFF, 700, -1},
        {'s', 900, 0, 900, 900, -1},    // past the end: nothing, Tell the offset
        {'r', 10, 0, 0, 900, -1},       //
        {'s', 700, 0, 700, 700, -1},    // at the end
        {'r', 10, 0, 0, 700, -1},       //
        {'s', 511, 0, 511, 511, -1},    // the first block's last byte
        {'r', 2000, 0, 189, 700, 511},  //
        {'s', 0, 0, 0, 0, -1},          //
        {'r', 2000, 0, 700, 700, 0},    // the whole part again
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(1, s.op) + " " + std::to_string(s.a) + " " + std::to_string(s.b));
        if (s.op == 'r') {
            const std::uint32_t n = MeItemRead(r.h, buf.data(), static_cast<std::uint32_t>(s.a));
            EXPECT_EQ(n, s.result);
            if (s.first >= 0 && n > 0) {
                EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, data.begin() + s.first));
            }
        } else {
            EXPECT_EQ(MeItemSeek(r.h, s.a, s.b), s.result);
        }
        EXPECT_EQ(MeItemTell(r.h), s.tell);
    }
    // A stream opened for writing reads nothing, and one opened for reading
    // writes nothing; Tell of a writing stream is 0; a picture does not seek.
    EXPECT_EQ(MeItemWrite(r.h, data.data(), 10), 0u);
    const std::int32_t other = NewItem(m);
    Handle w(m, other, 40, kItemModeWrite);
    ASSERT_NE(w.h, nullptr);
    EXPECT_EQ(MeItemWrite(w.h, data.data(), 600), 600u);
    EXPECT_EQ(MeItemRead(w.h, buf.data(), 10), 0u);
    EXPECT_EQ(MeItemTell(w.h), 0u);
    EXPECT_EQ(MeItemSeek(w.h, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(w.Close(), 0);
    const std::int32_t pcx = NewItem(m);
    ASSERT_EQ(WriteItem(m, pcx, 16, PcxPicture(10)), 0);
    Handle p(m, pcx, 16, kItemModeRead);
    ASSERT_NE(p.h, nullptr);
    EXPECT_EQ(MeItemTell(p.h), 0u);  // the header is fetched, none of it taken yet
    EXPECT_EQ(MeItemRead(p.h, buf.data(), 28), 28u);
    EXPECT_EQ(MeItemTell(p.h), 28u);
    for (const int origin : {0, 1, 2}) EXPECT_EQ(MeItemSeek(p.h, 0, origin), 0xFFFFFFFFu);
    (void)m.DiscardParts();
}

TEST_F(ItemStreamTest, ASeekFarIntoALargePartReadsTheRightBytes) {
    CComposeRecord m(session_.get());
    const std::int32_t item = NewItem(m);
    constexpr std::uint32_t kSize = 48u << 20;
    const Bytes block = orvo::testing::PatternBytes(1 << 20, 3);
    {
        Handle w(m, item, 8, kItemModeWrite);
        ASSERT_NE(w.h, nullptr);
        // Each megabyte differs from the last in its first four bytes.
        Bytes piece = block;
        for (std::uint32_t mb = 0; mb < kSize >> 20; ++mb) {
            bytes::PutLE32(piece, 0, mb);
            ASSERT_EQ(MeItemWrite(w.h, piece.data(), static_cast<std::uint32_t>(piece.size())), piece.size());
        }
        ASSERT_EQ(w.Close(), 0);
    }
    Handle r(m, item, 8, kItemModeRead);
    ASSERT_NE(r.h, nullptr);
    std::uint32_t size = 0;
    EXPECT_EQ(MeItemGetAttribute(r.h, kItemStreamAttrSize, &size), 0);
    EXPECT_EQ(size, kSize);
    for (const std::uint32_t at : {40u << 20, (40u << 20) + 1234, (33u << 20) - 3, kSize - 10}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(MeItemSeek(r.h, static_cast<std::int32_t>(at), 0), at);
        EXPECT_EQ(MeItemTell(r.h), at);
        Bytes got(4096);
        const std::uint32_t n = MeItemRead(r.h, got.data(), 4096);
        ASSERT_EQ(n, std::min<std::uint32_t>(4096, kSize - at));
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t off = at + i, inMb = off & 0xFFFFF;
            const std::uint8_t want = inMb < 4 ? static_cast<std::uint8_t>((off >> 20) >> (8 * inMb)) : block[inMb];
            ASSERT_EQ(got[i], want) << "at " << off;
        }
    }
    (void)m.DiscardParts();
}

TEST_F(ItemStreamTest, AShortDrainFailsTheStream) {
    CComposeRecord m(session_.get());
    const std::int32_t item = NewItem(m);
    Handle w(m, item, 8, kItemModeWrite);
    ASSERT_NE(w.h, nullptr);
    const Bytes data = orvo::testing::PatternBytes(2000, 8);
    EXPECT_EQ(MeItemWrite(w.h, data.data(), 500), 500u);
    {
        files::fault::Scope faults;
        files::fault::FailOn(files::fault::Op::Write, SpoolFolder(), files::kErrorWriteFault);
        // The call's bytes went into the buffer, but the drain came up short.
        EXPECT_EQ(MeItemWrite(w.h, data.data() + 500, 500), 0u);
    }
    // Failed for good: nothing more is taken, and Close says so.
    EXPECT_EQ(MeItemWrite(w.h, data.data(), 10), 0u);
    EXPECT_EQ(w.Close(), -1);
    // A failure at the last flush too.
    const std::int32_t other = NewItem(m);
    Handle v(m, other, 16, kItemModeWrite);
    ASSERT_NE(v.h, nullptr);
    EXPECT_EQ(MeItemWrite(v.h, data.data(), 1000), 1000u);
    files::fault::Scope faults;
    files::fault::FailOn(files::fault::Op::Write, SpoolFolder(), files::kErrorWriteFault);
    EXPECT_EQ(v.Close(), -1);
    files::fault::Reset();
    (void)m.DiscardParts();
}

TEST_F(ItemStreamTest, BitmapItemsAndTheDefaultHeader) {
    CComposeRecord m(session_.get());
    // A bitmap with its header part, and one without (part number 16).
    const std::int32_t both = NewItem(m, "both");
    const Bytes header = orvo::testing::PatternBytes(182, 20), bits = orvo::testing::PatternBytes(1300, 4);
    AddPart(m, both, 3, 2, 0, bits, false);
    AddPart(m, both, -1, 2, 0, header, false);
    const std::int32_t bare = NewItem(m, "bare");
    AddPart(m, bare, 16, 2, 0x0107, bits, false);

    EXPECT_TRUE(Same(ReadItem(m, both, 4), bits));
    EXPECT_TRUE(Same(ReadItem(m, both, 20), header));
    EXPECT_TRUE(Same(ReadItem(m, bare, 4, 100), bits));
    Bytes want(182);
    BuildDefaultPictureHeader(16, 0x07, want.data());
    const Bytes got = ReadItem(m, bare, 20);
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.size(), 182u);
    EXPECT_EQ(got[17], 0x07);
    EXPECT_EQ(got[40], 17);

    Handle h(m, bare, 20, kItemModeRead);
    ASSERT_NE(h.h, nullptr);
    std::uint32_t size = 0;
    EXPECT_EQ(MeItemGetAttribute(h.h, kItemStreamAttrSize, &size), 0);
    EXPECT_EQ(size, 182u);
    // No part to give a value of, or to set one on: untouched, and 0.
    std::uint16_t value = 0xBEEF;
    EXPECT_EQ(MeItemGetAttribute(h.h, kItemStreamAttrValue, &value), 0);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_EQ(MeItemSetAttribute(h.h, kItemStreamAttrValue, &value), 0);
    EXPECT_EQ(Parts(m, bare)[0].value, 0x0107);
    EXPECT_EQ(MeItemGetAttribute(h.h, 0x20000015, &value), -1);
    EXPECT_EQ(MeItemGetAttribute(h.h, kItemStreamAttrSize, nullptr), -1);
    // The header read in the middle, and past it.
    EXPECT_EQ(MeItemSeek(h.h, 100, 0), 100u);
    Bytes part(500);
    EXPECT_EQ(MeItemRead(h.h, part.data(), 500), 82u);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 82, want.begin() + 100));
    EXPECT_EQ(MeItemSeek(h.h, 300, 0), 300u);
    EXPECT_EQ(MeItemRead(h.h, part.data(), 500), 0u);
    // An item without parts: number and value 0.
    const std::int32_t none = NewItem(m, "none");
    Bytes zero(182);
    BuildDefaultPictureHeader(0, 0, zero.data());
    EXPECT_EQ(ReadItem(m, none, 20), zero);
    (void)m.DiscardParts();
}

TEST_F(ItemStreamTest, AttributesReadAndSetThePartsValueAndSize) {
    CComposeRecord m(session_.get());
    const std::int32_t item = NewItem(m);
    const Bytes data = orvo::testing::PatternBytes(900, 2);
    Handle w(m, item, 136, kItemModeWrite);
    ASSERT_NE(w.h, nullptr);
    std::uint16_t value = 0;
    std::uint32_t size = 7;
    EXPECT_EQ(MeItemGetAttribute(w.h, kItemStreamAttrValue, &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(MeItemGetAttribute(w.h, kItemStreamAttrSize, &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(MeItemWrite(w.h, data.data(), 900), 900u);
    // What was drained so far.
    EXPECT_EQ(MeItemGetAttribute(w.h, kItemStreamAttrSize, &size), 0);
    EXPECT_EQ(size, 512u);
    const std::uint16_t set = 0x4242;
    EXPECT_EQ(MeItemSetAttribute(w.h, kItemStreamAttrValue, &set), 0);
    EXPECT_EQ(MeItemSetAttribute(w.h, kItemStreamAttrSize, &set), -1);
    EXPECT_EQ(w.Close(), 0);
    EXPECT_EQ(Parts(m, item), (std::vector<Part>{{4, 3, 0x4242, 900}}));
    // The same part through a new handle, the bytes unchanged.
    EXPECT_TRUE(Same(ReadItem(m, item, 136), data));
    (void)m.DiscardParts();
}

TEST_F(ItemStreamTest, WritingAgainReplacesThePart) {
    CComposeRecord m(session_.get());
    // A picture written twice keeps one part numbered 0: the last one.
    const std::int32_t pcx = NewItem(m);
    ASSERT_EQ(WriteItem(m, pcx, 16, PcxPicture(700)), 0);
    const Bytes second = PcxPicture(30);
    ASSERT_EQ(WriteItem(m, pcx, 16, second), 0);
    EXPECT_EQ(Parts(m, pcx), (std::vector<Part>{{0, 4, 0, static_cast<std::uint32_t>(second.size())}}));
    EXPECT_TRUE(Same(ReadItem(m, pcx, 16), second));
    // A file item's part too; its other parts stay.
    const std::int32_t file = NewItem(m);
    ASSERT_EQ(WriteItem(m, file, 8, Bytes(3000, 1)), 0);
    ASSERT_EQ(WriteItem(m, file, 40, Bytes(10, 2)), 0);
    ASSERT_EQ(WriteItem(m, file, 8, Bytes(20, 3)), 0);
    EXPECT_EQ(Parts(m, file), (std::vector<Part>{{0, 3, 0, 20}, {1, 3, 0, 10}}));
    EXPECT_EQ(ReadItem(m, file, 8), Bytes(20, 3));
    // Format 2 on an item with a part 1 leaves it alone.
    const std::int32_t three = NewItem(m);
    ASSERT_EQ(WriteItem(m, three, 1, Bytes(50, 4)), 0);
    ASSERT_EQ(WriteItem(m, three, 2, Bytes(60, 5)), 0);
    ASSERT_EQ(WriteItem(m, three, 0xFFFFFFFF, Bytes(70, 6)), 0);
    EXPECT_EQ(Parts(m, three), (std::vector<Part>{{1, 1, 0x70, 50}, {0, 1, 1, 60}, {-1, 1, 0, 70}}));
    EXPECT_EQ(ReadItem(m, three, 1), Bytes(50, 4));
    EXPECT_EQ(ReadItem(m, three, 2), Bytes(60, 5));
    EXPECT_EQ(ReadItem(m, three, 0xFFFFFFFF), Bytes(70, 6));
    // An empty write leaves an empty part.
    const std::int32_t empty = NewItem(m);
    ASSERT_EQ(WriteItem(m, empty, 72, Bytes{}), 0);
    EXPECT_EQ(Parts(m, empty), (std::vector<Part>{{3, 3, 0, 0}}));
    EXPECT_EQ(ReadItem(m, empty, 72), Bytes{});
    (void)m.DiscardParts();
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
}

TEST_F(ItemStreamTest, FormatTwoOnAnItemWithOnlyPartZeroEmptiesItAndMakesPartOne) {
    // A three-part item another client left with its part 0 alone: format 2
    // makes the missing part 1 and writes into that part 0, not a second one.
    const Bytes old = orvo::testing::PatternBytes(700, 1), data = orvo::testing::PatternBytes(2500, 2);
    const std::vector<Part> expected{{0, 1, 1, static_cast<std::uint32_t>(data.size())}, {1, 1, 0x70, 0}};
    {
        CMessageList message(session_.get());
        const std::int32_t item = NewItem(message, "three");
        AddPart(message, item, 0, 1, 1, old, true);
        ASSERT_EQ(WriteItem(message, item, 2, data), 0);
        EXPECT_EQ(Parts(message, item), expected);
        EXPECT_TRUE(Same(ReadItem(message, item, 2), data));
        EXPECT_EQ(ReadItem(message, item, 1), Bytes{});
        // Again: both parts are there now and only part 0 is emptied.
        ASSERT_EQ(WriteItem(message, item, 2, data), 0);
        EXPECT_EQ(Parts(message, item), expected);
        {
            CRecipientList recipients(&message, kSelComposingRecipients);
            CDirectoryList directory(session_.get());
            ASSERT_NE(directory.Match(kDirAttrName, "Reed, Alma", kMatchExactName), 0);
            ASSERT_EQ(recipients.Add(&directory, kRcptTo, nullptr), 0);
        }
        ASSERT_EQ(message.Send(), 0);
    }
    EXPECT_EQ(SpoolFiles(), std::vector<std::string>{});
    session_->Logout();
    session_.reset();

    // Delivered, the item reads back the same in another session.
    auto alma = NewSession();
    (void)alma->Login("Alma Reed", "");
    ASSERT_EQ(alma->LoginType(), kLoginUser);
    {
        CFolderList folders(alma.get());
        const std::int32_t inbox = folders.FindName(kMatchPosition, "Inbox");
        ASSERT_NE(inbox, 0);
        folders.SetPosition(inbox);
        CMessageList inboxMessages(&folders);
        ASSERT_NE(inboxMessages.First(), 0);
        EXPECT_EQ(Parts(inboxMessages, 1), expected);
        EXPECT_TRUE(Same(ReadItem(inboxMessages, 1, 2), data));
        EXPECT_EQ(ReadItem(inboxMessages, 1, 1), Bytes{});
    }
    alma->Logout();
    alma.reset();
    std::string report;
    const std::vector<FileCheck> checks = CheckPostOfficeFolder(path_);
    for (const FileCheck& c : checks) report += c.name + ":\n" + FormatCheckReport(c.report);
    EXPECT_EQ(WorstVerdict(checks), CheckVerdict::Consistent) << report;
}

}  // namespace
}  // namespace orvo::postoffice::item_stream_test
