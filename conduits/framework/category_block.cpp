/*
 * Moves the category block at the start of a handheld database's application information to and
 * from a category manager. Reads go through Whole, so a short span is padded with zeros and never
 * read past. Writes go straight into the caller's span and touch only the names and ids; the mask
 * changes only through ClearRenamedMask.
 */
#include "conduits/framework/category_block.h"

#include <algorithm>
#include <array>

#include "platform/base/text/text.h"

namespace orvo::conduits {
namespace {

// The block padded with zeros to its full size.
std::array<std::uint8_t, kCategoryBlockSize> Whole(bytes::ConstSpan data) {
    std::array<std::uint8_t, kCategoryBlockSize> block{};
    // At most 276 bytes are copied; a 20-byte span gives its 20 bytes, then 256 zeros.
    std::copy_n(data.begin(), std::min(data.size(), block.size()), block.begin());
    return block;
}

}  // namespace

std::uint16_t ReadRenamedMask(bytes::ConstSpan data) { return bytes::GetBE16(Whole(data), 0); }

int UnpackCategoryBlock(bytes::ConstSpan data, rectables::CCategoryMgr& categories) {
    const auto block = Whole(data);
    const std::uint16_t mask = bytes::GetBE16(block, 0);
    for (int i = 0; i < rectables::kCategoryCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        std::string name =
            bytes::GetFixedText(block, kCategoryNameOffset + slot * kCategoryNameSize, kCategoryNameSize);
        // An empty name marks an unused slot, so its id and mask bit are skipped.
        if (name.empty()) continue;
        const int id = bytes::Get8(block, kCategoryIdOffset + slot);
        (void)categories.Add(i, id, name, ((mask >> i) & 1) != 0);  // a refused one is left out
    }
    return 0;
}

int PackCategoryBlock(bytes::MutSpan data, const rectables::CCategoryMgr& categories) {
    for (int i = 0; i < rectables::kCategoryCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const rectables::CCategory* c = categories.FindIndex(i);
        // An index the manager lacks gets an empty name and id 0, which clears the slot.
        const std::string name = c ? text::CutBytes(c->GetName(), kCategoryNameMax) : std::string();
        bytes::PutFixedText(data, kCategoryNameOffset + slot * kCategoryNameSize, kCategoryNameSize, name);
        bytes::Put8(data, kCategoryIdOffset + slot, c ? static_cast<std::uint8_t>(c->GetId()) : 0);
    }
    return 0;
}

void ClearRenamedMask(bytes::MutSpan data) { bytes::PutBE16(data, 0, 0); }

}  // namespace orvo::conduits
