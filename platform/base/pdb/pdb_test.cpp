/*
 * Tests the handheld database reader and writer against each other. A builder writes a
 * three-record file with a two-byte application-info block; the parser must read back every header
 * field and record. Damaged copies of that file must be refused with the matching error and an
 * emptied record list. The numbers assume a 78-byte header followed by one 8-byte entry per
 * record, so three entries end at byte 102.
 */
#include "platform/base/pdb/pdb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo::pdb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Record 1 is empty and record 2 carries the id 0xFFFFFF, so the parse test covers a zero-length
// record and a large unique id.
Bytes ThreeRecords() {
    PdbBuilder b;
    b.header().name = "Frames";
    b.header().type = bytes::FourCC("Fram");
    b.header().creator = bytes::FourCC("BXAB");
    b.header().created = 0x01020304;
    b.header().uniqueIdSeed = 9;
    b.SetAppInfo({0xAA, 0xBB});
    b.AddRecord({1, 2, 3}, 0x40, 0x123456);
    b.AddRecord({}, 0, 7);
    b.AddRecord({4}, 0, 0xFFFFFF);
    return b.Build();
}

TEST(Pdb, ParseReadsBackWhatTheBuilderWrote) {
    const Bytes f = ThreeRecords();
    PdbHeader h;
    std::vector<PdbRecord> r;
    ASSERT_EQ(ParsePdb(f, &h, &r), PdbParse::kOk);
    EXPECT_EQ(h.name, "Frames");
    EXPECT_EQ(bytes::FourCCText(h.type), "Fram");
    EXPECT_EQ(bytes::FourCCText(h.creator), "BXAB");
    EXPECT_EQ(h.created, 0x01020304u);
    EXPECT_EQ(h.uniqueIdSeed, 9u);
    EXPECT_EQ(h.recordCount, 3);
    // 78 header bytes plus three 8-byte entries; the application-info block starts right after
    // them.
    EXPECT_EQ(h.appInfoOffset, 78u + 24u);
    ASSERT_EQ(r.size(), 3u);
    // The application-info block sits between the entries and the first
    // record, so the first record starts behind it.
    EXPECT_EQ(r[0].offset, 78u + 24u + 2u);
    EXPECT_EQ(Bytes(r[0].data.begin(), r[0].data.end()), (Bytes{1, 2, 3}));
    EXPECT_TRUE(r[1].data.empty());
    EXPECT_EQ(Bytes(r[2].data.begin(), r[2].data.end()), Bytes{4});
    EXPECT_EQ(r[0].attributes, 0x40);
    EXPECT_EQ(r[0].uniqueId, 0x123456u);
    EXPECT_EQ(r[2].uniqueId, 0xFFFFFFu);
    EXPECT_EQ(EncodePdbHeader(h), Bytes(f.begin(), f.begin() + 78)) << "the header encodes back byte for byte";
}

TEST(Pdb, NamesKeepThirtyOneBytesAndAZero) {
    PdbHeader h;
    h.name = std::string(40, 'n');
    // The 40-byte name is cut to 31 bytes, so byte 31 stays the terminating zero.
    const Bytes b = EncodePdbHeader(h);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 31), std::string(31, 'n'));
    EXPECT_EQ(b[31], 0);
    // A name read back stops at the first zero, or takes all 32 bytes.
    Bytes full(78, 'x');
    // 78 bytes of 'x' leave no zero in the name field, so all 32 bytes come back.
    EXPECT_EQ(DecodePdbHeader(full).name, std::string(32, 'x'));
}

TEST(Pdb, DamagedFilesAreRefusedWithoutReadingOutside) {
    const Bytes good = ThreeRecords();
    // Copies the good file with one big-endian 32-bit value overwritten; 78, 86 and 94 are the
    // offset fields of entries 0, 1 and 2.
    auto with = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        bytes::PutBE32(b, at, v);
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        PdbParse want;
    } cases[] = {
        {"header cut", Bytes(good.begin(), good.begin() + 77), PdbParse::kShortHeader},
        {"entries cut", Bytes(good.begin(), good.begin() + 90), PdbParse::kShortEntries},
        {"offset into the entries", with(78, 80), PdbParse::kBadOffset},
        {"offset past the file", with(86, static_cast<std::uint32_t>(good.size() + 1)), PdbParse::kBadOffset},
        {"offsets going back", with(94, 78 + 24), PdbParse::kBadOffset},
        {"huge offset", with(78, 0xFFFFFFFF), PdbParse::kBadOffset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdbHeader h;
        // Starts non-empty, so the check below shows that a refused parse clears what the caller
        // passed in.
        std::vector<PdbRecord> r{PdbRecord{}};
        EXPECT_EQ(ParsePdb(c.file, &h, &r), c.want);
        EXPECT_TRUE(r.empty());
    }
    // A record ending exactly at the end of the file is fine; so is none.
    PdbBuilder empty;
    PdbHeader h;
    std::vector<PdbRecord> r;
    // A builder given nothing still builds a file that parses, with no records.
    EXPECT_EQ(ParsePdb(empty.Build(), &h, &r), PdbParse::kOk);
    EXPECT_TRUE(r.empty());
}

}  // namespace
}  // namespace orvo::pdb
