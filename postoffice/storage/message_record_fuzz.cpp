// Arbitrary bytes as a stored message record (a store file, unprotected or
// protected as the first byte says, the record at offset 0) through the
// head check, the loading, every field
// selector, every attribute and the reader's view; and the same bytes split
// into a directory image and a store image through the store checker. No
// input may read out of bounds, crash or hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/store_session.h"

namespace orvo::postoffice {
namespace {

class FuzzSession : public CStoreSession {
public:
    [[noreturn]] void RaiseError(std::int16_t) override { std::abort(); }
    CDbFile* DirectoryDatabase() override { return nullptr; }
    CMessageStoreFile* MessageStore() override { return store; }
    const std::uint16_t* ReadOnlyOutsideUpdates() const override { return &readOnly; }
    const std::string& UserName() const override { return user; }
    std::uint16_t EntryFlags() const override { return flags; }

    CMessageStoreFile* store = nullptr;
    std::uint16_t readOnly = 0;
    std::string user;
    std::uint16_t flags = 0;
};

// A store file outside any post office: records are read at offset 0.
const std::string& StorePath() {
    static const std::string& path = *new std::string([] {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        if (base.size() > 48) base = "/tmp";
        const std::string folder = base + "/orvo-msgfuzz-" + std::to_string(::getpid());
        if (!files::CreateDirectory(folder) && files::GetLastError() != files::kErrorAlreadyExists) {
            std::fprintf(stderr, "cannot make the scratch folder %s\n", folder.c_str());
            std::abort();
        }
        // Tidying at exit: what cannot be removed is a scratch file only.
        std::atexit(+[] {
            (void)files::DeleteFile(StorePath());
            (void)files::RemoveDirectory(StorePath().substr(0, StorePath().rfind('/')));
        });
        return folder + "/msg00001";
    }());
    return path;
}

const std::uint32_t kAttributeIds[] = {
    0x10000002, 0x10000003, 0x10000020, 0x00010000, 0x00008000, 0x00100000, 0x0800001C,
    0x0800001D, 0x20004000, 0x20200000, 0x20400000, 0x20000002, 0x20000003, 0x20000004,
    0x20000005, 0x20000006, 0x40000003, 0x40000004, 0x40000006, 0x10000099,
};

void Walk(FuzzSession& session, std::uint32_t stamp) {
    CMessageRecordParser r(&session, 1, stamp);
    static_cast<void>(r.Seek(-1));
    r.Total();
    r.RefCount();
    r.Date();
    r.ItemCount();
    char buffer[kAttributeBufferSize];
    if (r.Length() == 0) {
        // An empty record: every question once (each tries the head again).
        r.ReadField(0, nullptr);
        for (std::uint32_t id : kAttributeIds) r.GetAttribute(id, buffer, 40);
        return;
    }
    std::vector<std::uint16_t> positions;
    for (int code = 0; code <= 40; ++code) {
        std::uint16_t pos = 0;
        for (int guard = 0; guard < 4096; ++guard) {
            const std::uint16_t at = r.ReadField(SelectorOfCode(static_cast<std::uint8_t>(code)), &pos);
            if (!at) break;
            positions.push_back(at);
        }
    }
    for (std::uint32_t sel : {0x20400000u, 0x0800001Cu, 0x10000080u, 0x20004000u, 0x10000002u, 0u})
        r.ReadField(sel, nullptr);
    positions.push_back(0);
    positions.push_back(33);
    positions.push_back(4095);
    for (std::uint16_t at : positions) {
        for (std::uint32_t id : kAttributeIds) r.GetAttribute(id, buffer, at);
        r.FindFieldAfter(0x8000, at, 0x100000);
    }
    for (std::uint16_t n = 0; n < 4; ++n) r.ItemSlot(n);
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
    FuzzSession session;
    session.user = "Lia Ortega";
    session.flags = data[0] & 1 ? kEntryPostOffice : 0;
    // Bit 1: a protected store (the read path through the block cache).
    static const KeyRecord kProtected = [] {
        KeyRecord k = KeyRecord::Default();
        k.mode = kCryptCipher;
        return k;
    }();
    CMessageStoreFile store(&session, path.c_str(), data[0] & 2 ? &kProtected : nullptr);
    if (store.Open(kModeRead | kShareDenyNone)) {
        session.store = &store;
        Walk(session, data[1] & 1 ? 0 : data[1]);
        store.Close();
    }

    // The checker on a directory image and a store image cut from the input.
    const std::size_t cut = std::min<std::size_t>(size, 128 + static_cast<std::size_t>(data[1]) * 8);
    CheckReport report;
    CheckMessageStoreImages(std::vector<std::uint8_t>(data, data + cut),
                            std::vector<std::uint8_t>(data + cut, data + size), report);
    FormatCheckReport(report);
    return 0;
}
