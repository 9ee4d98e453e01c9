/*
 * Checks the category table with GoogleTest. Blocks built byte by byte are unpacked, inspected and
 * packed back, and single categories are filled through a helper. MakeFileName and the byte swaps
 * are tried on fixed inputs. Two tests switch the process-wide system code page to 932 for
 * double-byte cutting and set it back to 1252 before they end.
 */
#include "modules/notepad/db_category.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/notepad/store_status.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/text/text.h"

namespace orvo::notepad {
namespace {

// One slot of a test block: its index, a name of which at most 16 bytes are copied, and a one-byte
// identifier.
struct Slot {
    int index;
    std::string name;
    std::uint8_t id;
};

// Builds a 276-byte block in the layout Unpack reads: the mask big-endian at 0, names at 2 +
// 16*index, identifiers at 258 + index and lastId at 274.
std::vector<std::uint8_t> CategoryBlock(const std::vector<Slot>& slots, std::uint16_t mask = 0,
                                        std::uint8_t lastId = 0) {
    std::vector<std::uint8_t> b(kCategoryBlockSize, 0);
    bytes::PutBE16(b, 0, mask);
    for (const Slot& s : slots) {
        // The name is copied without a terminator. The field is already zero, so a shorter name
        // ends in zero, while a 16-byte name fills the field.
        std::memcpy(b.data() + 2 + 16 * s.index, s.name.data(), std::min<std::size_t>(s.name.size(), 16));
        b[258 + s.index] = s.id;
    }
    b[274] = lastId;
    return b;
}

// Builds a category with the given index and identifier. EXPECT_EQ records a failure unless
// SetName returns 0, so the names used here stay within 15 bytes.
CDbCategory Category(int index, int id, const std::string& name) {
    CDbCategory c;
    c.SetIndex(index);
    c.SetId(id);
    EXPECT_EQ(0, c.SetName(name));
    return c;
}

TEST(CategoryManager, UnpackPutsNamedSlotsAtTheirIndicesAndSkipsEmptyNames) {
    // Slot 5 has an identifier but no name, and a renamed bit: still empty.
    auto block = CategoryBlock({{0, "Unfiled", 0}, {3, "Business", 7}, {5, "", 9}}, 1u << 5);
    CDbCategoryMgr mgr;
    ASSERT_EQ(mgr.Unpack(block.data(), kCategoryBlockSize), kOk);
    // Only slots 0 and 3 have names, so the count is 2; slot 5's identifier 9 is dropped along
    // with the slot.
    EXPECT_EQ(mgr.GetCount(), 2);
    ASSERT_NE(mgr.GetAt(0), nullptr);
    ASSERT_NE(mgr.GetAt(3), nullptr);
    EXPECT_EQ(mgr.GetAt(0)->GetIndex(), 0);
    EXPECT_EQ(mgr.GetAt(3)->GetIndex(), 3);
    EXPECT_EQ(mgr.GetAt(3)->GetId(), 7);
    EXPECT_STREQ(mgr.GetAt(3)->GetNamePointer(), "Business");
    EXPECT_EQ(mgr.GetAt(5), nullptr);
    EXPECT_EQ(mgr.FindById(9), nullptr);
    EXPECT_FALSE(mgr.IsChanged()) << "a renamed bit of an empty slot is ignored";

    // The null block is checked before the size, and one byte short of 276 gives
    // kCategoryBlockShort.
    EXPECT_EQ(mgr.Unpack(nullptr, kCategoryBlockSize), kNullArgument);
    EXPECT_EQ(mgr.Unpack(block.data(), kCategoryBlockSize - 1), kCategoryBlockShort);
}

// A 15-byte name, identifier 200 and byte 17 must all come back. Mask bit 9 belongs to an empty
// slot, so it can only return through the kept mask.
TEST(CategoryManager, PackAfterUnpackGivesTheSameBlock) {
    const auto block =
        CategoryBlock({{0, "Unfiled", 0}, {1, "Personal", 1}, {15, "Exactly15bytes!", 200}}, (1u << 1) | (1u << 9), 17);
    CDbCategoryMgr mgr;
    ASSERT_EQ(mgr.Unpack(block.data(), kCategoryBlockSize), kOk);
    EXPECT_TRUE(mgr.IsChanged()) << "slot 1 is marked renamed";
    EXPECT_TRUE(mgr.GetAt(1)->IsRenamed());
    EXPECT_FALSE(mgr.GetAt(0)->IsRenamed());

    // The 0xEE fill past byte 276 shows whether Pack writes beyond the block.
    std::vector<std::uint8_t> out(300, 0xEE);
    std::uint32_t size = static_cast<std::uint32_t>(out.size());
    ASSERT_EQ(mgr.Pack(out.data(), &size), kOk);
    EXPECT_EQ(size, kCategoryBlockSize);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + kCategoryBlockSize), block);
    EXPECT_EQ(out[kCategoryBlockSize], 0xEE) << "nothing written past the block";

    // One byte short: Pack refuses and reports 276 as the size needed.
    size = kCategoryBlockSize - 1;
    EXPECT_EQ(mgr.Pack(out.data(), &size), kBufferTooSmall);
    EXPECT_EQ(size, kCategoryBlockSize);
}

// The block's mask is 1 << 2. Clearing slot 2's flag and setting slot 0's must give a mask of 1,
// because held slots' bits follow their flags.
TEST(CategoryManager, PackFollowsRenamesOfHeldCategories) {
    const auto block = CategoryBlock({{0, "Unfiled", 0}, {2, "Ideas", 4}}, 1u << 2);
    CDbCategoryMgr mgr;
    ASSERT_EQ(mgr.Unpack(block.data(), kCategoryBlockSize), kOk);
    mgr.GetAt(2)->SetRenamed(false);
    mgr.GetAt(0)->SetRenamed(true);
    std::vector<std::uint8_t> out(kCategoryBlockSize);
    std::uint32_t size = kCategoryBlockSize;
    ASSERT_EQ(mgr.Pack(out.data(), &size), kOk);
    EXPECT_EQ(bytes::GetBE16(out, 0), 1u);
}

// 15 bytes fit, a 16th byte is cut off with kNameTooLong, and an empty name makes GetNamePointer
// return null.
TEST(Category, NamesAreCutAt15BytesWithoutSplittingACharacter) {
    CDbCategory c;
    EXPECT_EQ(c.SetName("123456789012345"), kOk);
    EXPECT_STREQ(c.GetNamePointer(), "123456789012345");
    EXPECT_EQ(c.SetName("1234567890123456"), kNameTooLong);
    EXPECT_STREQ(c.GetNamePointer(), "123456789012345");
    EXPECT_EQ(c.SetName(""), kOk);
    EXPECT_EQ(c.GetNamePointer(), nullptr);

    // In a double-byte code page a character that would straddle byte 15 is
    // dropped whole.
    text::SetSystemCodePage(932);
    // The pair starting at offset 14 would end at byte 15, past the 15-byte limit, so both of its
    // bytes are dropped and 14 bytes remain.
    const std::string dbcs =
        "12345678901234\x82\xA0"
        "x";  // lead byte at offset 14
    EXPECT_EQ(c.SetName(dbcs), kNameTooLong);
    EXPECT_STREQ(c.GetNamePointer(), "12345678901234");
    text::SetSystemCodePage(1252);
}

// Shows the two size rules: CopyName asks for 6 for "Travel", while CopyFileName asks for 7
// because it always writes a terminator.
TEST(Category, CopyOutReportsTheNeededSize) {
    CDbCategory c = Category(1, 1, "Travel");
    char buf[16];
    std::uint32_t size = 3;
    EXPECT_EQ(c.CopyName(buf, &size), kBufferTooSmall);
    EXPECT_EQ(size, 6u);
    size = sizeof buf;
    EXPECT_EQ(c.CopyName(buf, &size), kOk);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(buf, "Travel");
    EXPECT_EQ(c.CopyName(nullptr, &size), kNullBuffer);

    c.SetFileName("Travel");
    size = 6;
    EXPECT_EQ(c.CopyFileName(buf, &size), kBufferTooSmall);
    EXPECT_EQ(size, 7u);
    size = 7;
    EXPECT_EQ(c.CopyFileName(buf, &size), kOk);
    EXPECT_STREQ(buf, "Travel");
}

// Tries Add's refusals in turn: a repeated identifier, identifier -1 with the base NewId, and a
// held slot. None of them changes the count.
TEST(CategoryManager, AddRefusesFullTablesMissingIdentifiersAndDuplicates) {
    CDbCategoryMgr mgr;
    ASSERT_EQ(mgr.Add(Category(0, 10, "Unfiled")), kOk);
    EXPECT_EQ(mgr.Add(Category(1, 10, "Twin")), kCategoryIdUsed);
    EXPECT_EQ(mgr.Add(Category(1, -1, "NoId")), kCategoryTableFull) << "this manager never makes up identifiers";
    EXPECT_EQ(mgr.Add(Category(0, 11, "SameSlot")), kCategoryTableFull) << "a held slot is never overwritten";
    EXPECT_EQ(mgr.GetCount(), 1);

    // Index -1 takes the first free slot and marks the category renamed.
    ASSERT_EQ(mgr.Add(Category(-1, 12, "Free")), kOk);
    // Slot 0 is held and the cursor is still 0, so the first free slot is 1. Add also gave the
    // category the file name "Free".
    ASSERT_NE(mgr.GetAt(1), nullptr);
    EXPECT_TRUE(mgr.GetAt(1)->IsRenamed());
    char file[32];
    std::uint32_t size = sizeof file;
    ASSERT_EQ(mgr.GetAt(1)->CopyFileName(file, &size), kOk);
    EXPECT_STREQ(file, "Free");

    // Fills slots 2 to 15 by explicit index with distinct identifiers, bringing the count to 16,
    // so the next Add stops at the count check.
    for (int i = 2; i < kCategorySlots; ++i) ASSERT_EQ(mgr.Add(Category(i, 20 + i, "C" + std::to_string(i))), kOk);
    EXPECT_EQ(mgr.Add(Category(-1, 99, "More")), kCategoryTableFull);
    EXPECT_EQ(mgr.GetCount(), 16);

    // With a free slot only below the cursor, index -1 finds none.
    ASSERT_EQ(mgr.RemoveAt(0), kOk);
    // A full First/Next pass leaves the cursor at 16, so FirstFreeIndex never reaches the freed
    // slot 0.
    for (CDbCategory* c = mgr.First(); c != nullptr; c = mgr.Next()) {
    }
    EXPECT_EQ(mgr.Add(Category(-1, 98, "Late")), kCategoryTableFull);
    // First moves the cursor past slot 1; a slot freed above it is found.
    mgr.First();
    ASSERT_EQ(mgr.RemoveAt(3), kOk);
    // Next skipped empty slot 0 and returned slot 1, leaving the cursor at 2, so the scan from 2
    // finds slot 3.
    EXPECT_EQ(mgr.Add(Category(-1, 98, "Early")), kOk);
    ASSERT_NE(mgr.GetAt(3), nullptr);
    EXPECT_EQ(mgr.GetAt(3)->GetId(), 98);
}

// Name lookup ignores case but removal does not. SetChanged(false) just before the exact removal
// shows that the removal itself sets the flag.
TEST(CategoryManager, FindAndRemoveByName) {
    CDbCategoryMgr mgr;
    ASSERT_EQ(mgr.Add(Category(0, 0, "Unfiled")), kOk);
    ASSERT_EQ(mgr.Add(Category(4, 4, "Business")), kOk);
    EXPECT_EQ(mgr.FindByName("BUSINESS"), mgr.GetAt(4));
    EXPECT_EQ(mgr.FindByName(""), nullptr);
    EXPECT_EQ(mgr.RemoveByName("BUSINESS"), kNoSuchCategory) << "removal by name is case-sensitive";
    EXPECT_EQ(mgr.RemoveByName(""), kEmptyName);
    mgr.SetChanged(false);
    EXPECT_EQ(mgr.RemoveByName("Business"), kOk);
    EXPECT_TRUE(mgr.IsChanged());
    EXPECT_EQ(mgr.GetCount(), 1);
    // Slot 4 is now empty: RemoveAt reports that as kBadCategoryIndex, while RenameAt gives
    // kCategorySlotEmpty.
    EXPECT_EQ(mgr.RemoveAt(4), kBadCategoryIndex);
    EXPECT_EQ(mgr.RemoveAt(16), kBadCategoryIndex);
    EXPECT_EQ(mgr.RemoveById(77), kNoSuchCategory);
    EXPECT_EQ(mgr.RenameAt(4, "x"), kCategorySlotEmpty);
    EXPECT_EQ(mgr.RenameAt(16, "x"), kBadCategoryIndex);
}

// Each unsafe character, placed between 'a' and '9', must become '_', with a reported length of 3.
TEST(MakeFileName, TurnsEveryUnsafeCharacterIntoAnUnderscore) {
    const std::string unsafe = "\"*+,./:;<=>?[\\]^|";
    for (char ch : unsafe) {
        const std::string name = std::string("a") + ch + "9";
        char buf[16];
        std::uint32_t size = sizeof buf;
        ASSERT_EQ(MakeFileName(name, buf, &size), kOk) << name;
        EXPECT_STREQ(buf, "a_9") << name;
        EXPECT_EQ(size, 3u);
    }
    char buf[8];
    std::uint32_t size = sizeof buf;
    // An 8-byte buffer keeps 7 bytes, so the result is "Work-2 " with its trailing space.
    ASSERT_EQ(MakeFileName("Work-2 (old)", buf, &size), kOk);
    EXPECT_STREQ(buf, "Work-2 ") << "cut to the buffer, letters and digits kept";
    EXPECT_EQ(MakeFileName("", buf, &size), kEmptyName);
    EXPECT_EQ(MakeFileName("x", nullptr, &size), kNullArgument);
}

TEST(MakeFileName, LeavesTrailBytesOfDoubleByteCharactersAlone) {
    text::SetSystemCodePage(932);
    // 0x95 0x5C is one character whose trail byte is the "\" byte.
    char buf[16];
    std::uint32_t size = sizeof buf;
    // With page 932 set, 0x95 is a lead byte, so the 0x5C after it is kept, while the '/' after
    // the pair still becomes '_'.
    ASSERT_EQ(MakeFileName("\x95\x5C/", buf, &size), kOk);
    EXPECT_STREQ(buf, "\x95\x5C_");
    text::SetSystemCodePage(1252);
}

// Each swap is checked against its byte-reversed constant.
TEST(ByteOrder, SwapsReverseTheBytes) {
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapBytes16(0xA1B2), 0xB2A1);
}

}  // namespace
}  // namespace orvo::notepad
