// Arbitrary bytes as a stored message record (a store file outside any post
// office, unprotected or protected as the first byte says, the record at
// offset 0) through the content lists: the item list's walk and attributes,
// the item store's walk, reads, seeks and byte reads of every part, the
// enclosure list's walk with the enclosed records and their items, and the
// address runs after every recipient field. No input may read out of
// bounds, crash or hang.

#include <cstdint>
#include <string>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/message_store_file.h"

namespace orvo::postoffice {
namespace {

// Positions tried per list: enough to reach past every entry of a small
// record, few enough to stay fast.
constexpr std::int32_t kPositions = 24;

const std::string& StorePath() {
    static const orvo::testing::ScratchDir dir("po-content");
    static const std::string path = (dir / "msg00001").string();
    return path;
}

const std::uint32_t kAttributeIds[] = {
    kContentAttrText, kContentAttrLength,   kContentAttrSelector, kItemAttrType, kItemAttrSize,
    kAttrPosition,    kEnclosureAttrNumber, 0x10000002,           0x10000020,    0x00008000,
    0x00100000,       0x20000003,           0x40000003,
};

void Attributes(CObjectList& list) {
    char buffer[kAttributeBufferSize];
    for (std::uint32_t id : kAttributeIds) list.GetAttribute(id, buffer);
}

void Contents(CItemStore& store) {
    const std::int32_t n = std::min(store.Count(), kPositions);
    for (std::int32_t p = 0; p <= n + 1; ++p) {
        store.SetPosition(p);
        Attributes(store);
        std::uint8_t buf[600];
        store.ReadContent(sizeof buf, buf, p % 2 == 0);
        store.Seek(3, 1);
        store.ReadContent(100, buf, true);
        std::uint8_t block[512];
        std::uint16_t state = 512;
        std::uint32_t left = 1000;
        std::uint8_t b = 0;
        for (int i = 0; i < 600 && store.GetByte(&b, &state, &left, block); ++i) {
        }
        store.Seek(0, 2);
        store.CloseContent();
    }
}

void Items(CObjectList& over) {
    CItemList items(&over);
    const std::int32_t n = std::min(items.Count(), kPositions);
    for (std::int32_t p = 0; p <= n + 1; ++p) {
        items.SetPosition(p);
        Attributes(items);
        CItemStore parts(&items);
        Contents(parts);
    }
    CItemStore all(&over);
    Contents(all);
}

void Walk(CComposeRecord& message, int depth) {
    Items(message);
    CContentList recipients(&message, 0x3E1818);
    for (std::int32_t p = recipients.First(); p != 0 && p <= kPositions; p = recipients.Next()) {
        Attributes(recipients);
        CAddressList run(&recipients);
        for (std::int32_t r = run.First(); r != 0 && r <= kPositions; r = run.Next()) Attributes(run);
    }
    CEnclosureList enclosures(&message);
    const std::int32_t n = std::min(enclosures.Count(), kPositions);
    for (std::int32_t p = 1; p <= n; ++p) {
        enclosures.SetPosition(p);
        Attributes(enclosures);
        std::uint8_t buf[256];
        enclosures.ReadContent(sizeof buf, buf, true);
        if (CMessageRecordParser* enclosed = enclosures.EnclosedParser()) enclosed->Release();
        if (depth == 0) Items(enclosures);
    }
}

}  // namespace
}  // namespace orvo::postoffice

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo;
    using namespace orvo::postoffice;
    if (size < 2) return 0;
    const std::string& path = StorePath();
    {
        files::File f = files::File::Open(path, files::kReadWrite, files::kShareAll, files::Disposition::CreateAlways);
        if (!f || !files::WriteFully(f, data + 2, size - 2)) return 0;
    }
    static const KeyRecord kProtected = [] {
        KeyRecord k = KeyRecord::Default();
        k.mode = kCryptCipher;
        return k;
    }();
    testsupport::FakeDirectorySession session;
    session.name = "Lia Ortega";
    CMessageStoreFile store(&session, path.c_str(), data[0] & 2 ? &kProtected : nullptr);
    if (store.Open(kModeRead | kShareDenyNone)) {
        session.store = &store;
        {
            CComposeRecord message(&session, 1, data[1] & 1 ? 0 : data[1]);
            Walk(message, 0);
        }
        (void)store.Close();
    }
    return 0;
}
