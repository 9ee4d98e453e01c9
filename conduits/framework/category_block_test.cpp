/*
 * Checks the category block's reading and writing against blocks built by hand, and the
 * converter's application-information wrappers over them. Block puts each name at 2 + 16 × index
 * and its id, 10 + index, at 258 + index. It writes the mask big-endian at 0 and 0xAB, 0xCD in the
 * last two bytes, so tests can see those bytes are left alone.
 */
#include "conduits/framework/category_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conduits/framework/record_converter.h"
#include "conduits/framework/sync_codes.h"

namespace orvo::conduits {
namespace {

// A block with `names` from slot 0, ids 10 + index, the mask and tail given.
std::vector<std::uint8_t> Block(const std::vector<std::string>& names, std::uint16_t mask) {
    std::vector<std::uint8_t> b(kCategoryBlockSize, 0);
    bytes::PutBE16(b, 0, mask);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The name is copied without a zero; the block's zeros end it, so a 16-byte name fills its
        // slot exactly.
        std::copy(names[i].begin(), names[i].end(), b.begin() + 2 + 16 * static_cast<std::ptrdiff_t>(i));
        b[kCategoryIdOffset + i] = static_cast<std::uint8_t>(10 + i);
    }
    b[274] = 0xAB;
    b[275] = 0xCD;
    return b;
}

TEST(CategoryBlock, UnpacksNamedSlotsWithTheirIdsAndRenamedBits) {
    // Slot 1 empty; slot 2 a name filling all 16 bytes; mask bits 0 and 2.
    std::vector<std::uint8_t> b = Block({"Unfiled", "", "Sixteen chars ok", "Caf\xE9"}, 0x0005);
    rectables::CCategoryMgr m;
    ASSERT_EQ(UnpackCategoryBlock(b, m), 0);
    EXPECT_EQ(m.GetCount(), 3);
    EXPECT_EQ(m.FindIndex(1), nullptr);
    ASSERT_NE(m.FindIndex(2), nullptr);
    EXPECT_EQ(m.FindIndex(2)->GetName(), "Sixteen chars ok");
    EXPECT_EQ(m.FindIndex(2)->GetId(), 12);
    EXPECT_TRUE(m.FindIndex(0)->IsNameDirty());
    EXPECT_TRUE(m.FindIndex(2)->IsNameDirty());
    EXPECT_FALSE(m.FindIndex(3)->IsNameDirty());
    EXPECT_EQ(m.FindIndex(3)->GetName(), "Caf\xE9");
    EXPECT_EQ(ReadRenamedMask(b), 0x0005);
    // A mask bit of the high byte: big-endian.
    EXPECT_EQ(ReadRenamedMask(Block({}, 0x8000)), 0x8000);
}

TEST(CategoryBlock, AShortBlockReadsAsIfZerosFollowed) {
    std::vector<std::uint8_t> b = Block({"Unfiled", "Business"}, 0x0002);
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{40}, std::size_t{260}}) {
        rectables::CCategoryMgr m;
        ASSERT_EQ(UnpackCategoryBlock(bytes::ConstSpan(b.data(), size), m), 0);
        // Slot 0's name starts at byte 2 and slot 1's at byte 18, so 3 bytes already name slot 0
        // and 19 name slot 1. Slot 1's id sits at byte 259, so it reads 11 only when the size is
        // above 259.
        const int named = size >= 19 ? 2 : size >= 3 ? 1 : 0;
        EXPECT_EQ(m.GetCount(), named) << size;
        if (named == 2) {
            EXPECT_EQ(m.FindIndex(1)->GetId(), size > 259 ? 11 : 0) << size;
        }
    }
}

TEST(CategoryBlock, PacksCategoriesAndLeavesTheRestAlone) {
    std::vector<std::uint8_t> b = Block({"Old0", "Old1", "Old2", "Old3"}, 0x000F);
    rectables::CCategoryMgr m;
    ASSERT_EQ(m.Add(0, 0, "Unfiled", false), 0);
    // Index 3 gets id 200 and a 26-byte name, which packing cuts to 15 bytes.
    ASSERT_EQ(m.Add(3, 200, "A name longer than fifteen", true), 0);
    ASSERT_EQ(PackCategoryBlock(b, m), 0);
    rectables::CCategoryMgr back;
    ASSERT_EQ(UnpackCategoryBlock(b, back), 0);
    EXPECT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.FindIndex(3)->GetName(), "A name longer t");
    EXPECT_EQ(back.FindIndex(3)->GetId(), 200);
    EXPECT_EQ(b[2 + 16 * 3 + 15], 0) << "a zero after 15 bytes";
    // Slot 1 held Old1 with id 11 before; not being in the manager, it is zeroed.
    EXPECT_EQ(b[kCategoryIdOffset + 1], 0) << "slots not in the manager cleared";
    EXPECT_EQ(std::string(b.begin() + 2 + 16, b.begin() + 2 + 32), std::string(16, '\0'));
    EXPECT_EQ(ReadRenamedMask(b), 0x000F) << "packing leaves the mask";
    EXPECT_EQ(b[274], 0xAB);
    EXPECT_EQ(b[275], 0xCD);
    ClearRenamedMask(b);
    EXPECT_EQ(ReadRenamedMask(b), 0);
}

TEST(CategoryBlock, ConvertersSideOfTheApplicationInformation) {
    std::vector<std::uint8_t> buffer = Block({"Unfiled", "Business"}, 0x0002);
    buffer.resize(800, 0);
    syncmgr::AppInfoBlock block;
    std::memset(&block, 0, sizeof block);
    rectables::CCategoryMgr m;
    // A zeroed block, with no data and size 0, is refused by both converters with their own codes.
    EXPECT_EQ(CategoriesFromAppInfo(block, m), kErrAppInfoUnpack);
    EXPECT_EQ(CategoriesToAppInfo(block, m), kErrAppInfoPack);
    block.data = buffer.data();
    block.size = static_cast<std::uint16_t>(kCategoryBlockSize);
    ASSERT_EQ(CategoriesFromAppInfo(block, m), 0);
    EXPECT_EQ(m.GetCount(), 2);
    // The mask was 0x0002 before; after CategoriesToAppInfo it is 0, so that wrapper clears the
    // mask as well as packing the names.
    m.FindIndex(1)->SetName("Work");
    ASSERT_EQ(CategoriesToAppInfo(block, m), 0);
    EXPECT_EQ(ReadRenamedMask(buffer), 0);
    EXPECT_EQ(bytes::GetFixedText(buffer, 2 + 16, 16), "Work");
}

}  // namespace
}  // namespace orvo::conduits
