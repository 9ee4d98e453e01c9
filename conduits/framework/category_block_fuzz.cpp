// Any bytes as the start of a handheld database's application information:
// the category block reads within its bytes (the sanitizer sees a read past
// them), every category it gives is a named slot 0-15, and packing those
// categories back gives a block that reads as the same categories with the
// mask and bytes 274-275 as they were.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "conduits/framework/category_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::conduits;
    using orvo::rectables::CCategoryMgr;
    std::vector<std::uint8_t> block(data, data + size);
    CCategoryMgr read;
    if (UnpackCategoryBlock(block, read) != 0) std::abort();
    for (int i = 0; i < orvo::rectables::kCategoryCount; ++i) {
        const auto* c = read.FindIndex(i);
        if (!c) continue;
        if (c->GetName().empty() || c->GetName().size() > kCategoryNameSize) std::abort();
        if (c->IsNameDirty() != (((ReadRenamedMask(block) >> i) & 1) != 0)) std::abort();
    }
    std::vector<std::uint8_t> whole(kCategoryBlockSize, 0);
    std::copy_n(block.begin(), std::min(block.size(), whole.size()), whole.begin());
    const std::vector<std::uint8_t> before = whole;
    if (PackCategoryBlock(whole, read) != 0) std::abort();
    if (!std::equal(before.begin(), before.begin() + 2, whole.begin())) std::abort();
    if (!std::equal(before.end() - 2, before.end(), whole.end() - 2)) std::abort();
    CCategoryMgr again;
    if (UnpackCategoryBlock(whole, again) != 0) std::abort();
    for (int i = 0; i < orvo::rectables::kCategoryCount; ++i) {
        const auto* a = read.FindIndex(i);
        const auto* b = again.FindIndex(i);
        if (!a) {
            if (b) std::abort();
            continue;
        }
        // Names come back cut to 15 bytes (and at an embedded zero); ids whole.
        if (!b || b->GetId() != a->GetId() || a->GetName().compare(0, b->GetName().size(), b->GetName()) != 0 ||
            b->GetName().size() > kCategoryNameMax)
            std::abort();
    }
    return 0;
}
