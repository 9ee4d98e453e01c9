// Arbitrary part bytes through the item file exports. The first byte picks
// the case: bit 0 clear, the rest of the input is part 0 of a file item
// (written scrambled), its signature put in front when bit 1 is set, and it
// is exported converted (request 8) and unconverted (10); bit 0 set, the
// second byte splits the rest into a header part and a data part of a
// bitmap item (written plainly, numbered and ordered by bits 1 to 3), and
// the bitmap picture file is written. The first byte's top bits also try
// the three-part memory read. No input may read outside a part, write past
// a buffer or hang.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/object_list_test_support.h"

namespace orvo::postoffice {
namespace {

const std::string& Folder() {
    static const orvo::testing::ScratchDir dir("po-if");
    static const std::string path = [] {
        setenv("TMPDIR", dir.str().c_str(), 1);
        return dir.str();
    }();
    return path;
}

bool AddPart(CItemList& items, std::int16_t number, std::uint16_t type, const std::uint8_t* data, std::size_t size,
             bool scrambled) {
    CItemStore store(&items);
    if (store.Add(nullptr, number, nullptr) != 0 || !store.CurrentEntry()) return false;
    std::uint8_t* e = store.CurrentEntry();
    e[kPartItemType] = static_cast<std::uint8_t>(type);
    e[kPartItemType + 1] = 0;
    e[kPartNumber] = static_cast<std::uint8_t>(number & 0xFF);
    e[kPartNumber + 1] = static_cast<std::uint8_t>((number >> 8) & 0xFF);
    for (std::size_t at = 0; at < size; at += kContentBlockSize) {
        const auto n = static_cast<std::uint16_t>(size - at < kContentBlockSize ? size - at : kContentBlockSize);
        if (store.WriteContent(n, data + at, scrambled) != n) return false;
    }
    (void)store.CloseContent();
    return true;
}

}  // namespace
}  // namespace orvo::postoffice

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "item_files_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::postoffice;
    if (size < 2 || size > 100000) return 0;
    const std::string out = Folder() + "/out";
    std::vector<char> name(out.begin(), out.end());
    name.push_back('\0');
    testsupport::FakeDirectorySession session;
    session.name = "Lia Ortega";
    CComposeRecord message(&session);
    CItemList items(&message);
    CRefString itemName("doc");
    if (items.Add(nullptr, 0, &itemName) != 0) return 0;
    const std::uint8_t choice = data[0];
    if ((choice & 1) == 0) {
        std::vector<std::uint8_t> part;
        if (choice & 2) part.assign(std::begin(kDocumentSignature), std::end(kDocumentSignature));
        part.insert(part.end(), data + 1, data + size);
        if (!AddPart(items, 0, kItemTypeFile, part.data(), part.size(), true)) return 0;
        (void)MeGetAttribute(&items, kRequestFile, name.data());
        (void)MeGetAttribute(&items, kRequestMemoryRaw, name.data());
    } else {
        const std::size_t split = data[1] * (size - 2) / 255;
        const std::uint8_t* header = data + 2;
        const std::uint8_t* body = data + 2 + split;
        const std::size_t bodySize = size - 2 - split;
        const auto dataNumber = static_cast<std::int16_t>(choice & 8 ? 4 : (choice >> 4) - 1);
        bool ok = true;
        if (choice & 2) {
            ok = AddPart(items, -1, kItemTypeBitmap, header, split, false) &&
                 AddPart(items, dataNumber, kItemTypeBitmap, body, bodySize, false);
        } else {
            ok = AddPart(items, dataNumber, kItemTypeBitmap, body, bodySize, false) &&
                 ((choice & 4) == 0 || AddPart(items, -1, kItemTypeBitmap, header, split, false));
        }
        if (!ok) return 0;
        (void)MeGetAttribute(&items, kRequestFile, name.data());
    }
    // The part sizes and a memory read into buffers of exactly those sizes.
    std::uint32_t sizes[3] = {};
    (void)MeGetAttribute(&items, kRequestSize0, &sizes[0]);
    (void)MeGetAttribute(&items, kRequestSize1, &sizes[1]);
    (void)MeGetAttribute(&items, kRequestSizeMinus1, &sizes[2]);
    if (choice & 0x80) {
        for (int i = 0; i < 3; ++i) {
            std::vector<std::uint8_t> buffer(sizes[i] + 1);
            (void)ReadPartToMemory(&items, i == 2 ? -1 : i, buffer.data());
        }
    }
    (void)message.DiscardParts();
    return 0;
}
