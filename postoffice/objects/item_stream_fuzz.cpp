// Arbitrary stored items through item handles: the input describes parts
// (item, item type, part number, part value, size, plain or scrambled, then
// the bytes, a picture's header as a piece of its own) written into the items of a message being composed, then every
// item is opened with every format for reading and driven by the rest of
// the input (Read, Seek, Tell, the attributes); last, the input's first
// bytes are written through a handle of a format the script picks and must
// read back as written (pictures excepted: they are read re-coded). No
// input may write past a buffer, read out of bounds or hang.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/item_stream.h"
#include "postoffice/objects/object_list_test_support.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kFormats[] = {1, 2, 0xFFFFFFFF, 4, 20, 8, 40, 24, 72, 136, 0x30005, 16, 0x10000, 0x20063, 3, 0};
constexpr std::uint32_t kAttributes[] = {kItemStreamAttrValue, kItemStreamAttrSize, 0x20000015, 0};
constexpr int kItems = 3;

const std::string& Folder() {
    static const orvo::testing::ScratchDir dir("po-items");
    static const std::string path = [] {
        setenv("TMPDIR", dir.str().c_str(), 1);
        return dir.str();
    }();
    return path;
}

struct Script {
    const std::uint8_t* at;
    std::size_t left;
    std::uint8_t Byte() {
        if (left == 0) return 0;
        --left;
        return *at++;
    }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t Long() { return Word() | static_cast<std::uint32_t>(Word()) << 16; }
};

void Drive(CItemHandle* h, Script script) {
    std::vector<std::uint8_t> buffer(70000);
    for (int op = 0; op < 24 && script.left > 0; ++op) {
        switch (script.Byte() % 6) {
            case 0: (void)MeItemRead(h, buffer.data(), script.Word() % 5000); break;
            case 1: {
                const auto offset = static_cast<std::int32_t>(script.Long());
                (void)MeItemSeek(h, offset, script.Byte() % 4);
                break;
            }
            case 2: (void)MeItemTell(h); break;
            case 3: {
                std::uint32_t v = 0;
                (void)MeItemGetAttribute(h, kAttributes[script.Byte() % 4], &v);
                break;
            }
            case 4: {
                const std::uint16_t v = script.Word();
                (void)MeItemSetAttribute(h, kAttributes[script.Byte() % 4], &v);
                break;
            }
            default: (void)MeItemRead(h, buffer.data(), static_cast<std::uint32_t>(buffer.size())); break;
        }
    }
    (void)MeItemClose(h);
}

}  // namespace
}  // namespace orvo::postoffice

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "item_stream_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::postoffice;
    if (size < 1 || size > 100000) return 0;
    (void)Folder();
    testsupport::FakeDirectorySession session;
    session.name = "Lia Ortega";
    CComposeRecord message(&session);
    CItemList items(&message);
    for (int i = 0; i < kItems + 1; ++i) {
        CRefString name("item");
        if (items.Add(nullptr, 0, &name) != 0) return 0;
    }
    Script in{data, size};
    const int parts = in.Byte() % 8;
    for (int p = 0; p < parts && in.left > 0; ++p) {
        items.SetPosition(in.Byte() % kItems + 1);
        const std::uint16_t type = in.Byte() % 6;
        const auto number = static_cast<std::int16_t>(static_cast<std::int8_t>(in.Byte()));
        const std::uint16_t value = in.Byte();
        const std::uint16_t length = in.Word();
        const bool scrambled = in.Byte() & 1;
        CItemStore store(&items);
        if (store.Add(nullptr, number, nullptr) != 0 || !store.CurrentEntry()) break;
        const std::span<std::uint8_t> e(store.CurrentEntry(), kPartEntryDataSize);
        orvo::bytes::PutLE16(e, kPartItemType, type);
        orvo::bytes::PutLE16(e, kPartValue, value);
        // A picture's header is a piece of its own, as pictures are stored.
        std::uint16_t piece = type == 4 ? 128 : 512;
        for (std::uint16_t left = static_cast<std::uint16_t>(length < in.left ? length : in.left); left > 0;
             piece = 512) {
            const std::uint16_t n = left < piece ? left : piece;
            if (store.WriteContent(n, in.at, scrambled) != n) break;
            in.at += n;
            in.left -= n;
            left = static_cast<std::uint16_t>(left - n);
        }
        (void)store.CloseContent();
    }
    // The rest is the script, the same for every handle.
    for (int item = 1; item <= kItems; ++item) {
        items.SetPosition(item);
        for (const std::uint32_t format : kFormats)
            if (CItemHandle* h = MeItemOpen(&items, format, kItemModeRead)) Drive(h, in);
    }
    // A fresh item written and read back.
    items.SetPosition(kItems + 1);
    const std::uint32_t format = kFormats[(size > 1 ? data[size - 1] : 0) % 12];
    const std::size_t length = size < 20000 ? size : 20000;
    if (CItemHandle* w = MeItemOpen(&items, format, kItemModeWrite)) {
        const std::uint32_t piece = 1 + data[0] % 700;
        bool whole = true;
        for (std::size_t at = 0; whole && at < length; at += piece) {
            const auto n = static_cast<std::uint32_t>(length - at < piece ? length - at : piece);
            whole = MeItemWrite(w, data + at, n) == n;
        }
        if (MeItemClose(w) != 0 || !whole) __builtin_trap();
        if (format != 16) {
            CItemHandle* r = MeItemOpen(&items, format, kItemModeRead);
            if (!r) __builtin_trap();
            std::vector<std::uint8_t> back(length + 1);
            const std::uint32_t got = MeItemRead(r, back.data(), static_cast<std::uint32_t>(back.size()));
            if (got != length || std::memcmp(back.data(), data, length) != 0) __builtin_trap();
            (void)MeItemClose(r);
        }
    }
    return 0;
}
