#include "tools/poctl/poctl_compose.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/storage/disk_file.h"
#include "postoffice/storage/engine.h"
#include "tools/poctl/poctl_item.h"
#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice::poctl {
namespace {

using namespace orvo::postoffice;

// A file item: type 3, its part 0 with part value 1, scrambled.
constexpr std::uint16_t kFileItemType = 3;
constexpr std::uint16_t kFileItemPartValue = 1;

struct Composer {
    // Spool file -> the file whose bytes were written to it: read again to
    // compare, so no part is ever held in memory whole.
    std::map<std::string, std::string> sent;
    std::vector<std::string> spoolFiles;
    bool ok = true;
};

std::uint16_t Word(const std::uint8_t* e, std::uint32_t at) {
    return bytes::GetLE16(std::span<const std::uint8_t>(e, kPartEntryDataSize), at);
}
std::uint32_t Long(const std::uint8_t* e, std::uint32_t at) {
    return bytes::GetLE32(std::span<const std::uint8_t>(e, kPartEntryDataSize), at);
}

// Up to `n` bytes of `in` into `buffer`, short only at the end of the file:
// the pieces are then those of the file read whole. False when a read fails.
bool ReadPiece(files::File& in, std::uint8_t* buffer, std::size_t n, std::size_t* got) {
    *got = 0;
    while (*got < n) {
        std::size_t done = 0;
        if (!in.Read(buffer + *got, n - *got, &done)) return false;
        if (done == 0) break;
        *got += done;
    }
    return true;
}

// For a part that was not added: the engine's limit on its file names
// when the spool file's name (in the temporary folder) passes it, which a
// long TMPDIR makes every attachment do; "" otherwise.
std::string SpoolLimit(CItemStore& store, const std::uint8_t* e) {
    if (!e || !store.RecordParser()) return {};
    const std::string spool = SpoolFileName(*store.RecordParser(), static_cast<std::int16_t>(Word(e, kPartSpool)));
    if (spool.size() <= static_cast<std::size_t>(kMaxNameLength)) return {};
    return ": the spool file " + spool + " is " + std::to_string(spool.size()) +
           " characters long, and the engine's "
           "file names take at most " +
           std::to_string(kMaxNameLength) + " (a shorter TMPDIR gives a shorter one)";
}

// Attaches one file as a new item, read and written a piece at a time;
// false (with a line saying why) when it did not go in. A file larger than
// a part holds is refused before anything is made.
bool Attach(Composer& c, CObjectList& message, const std::string& path) {
    if (!FitsAnItem("attach", path)) return false;
    files::File in = files::File::Open(path, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!in.valid()) {
        std::printf("attach %s: the file cannot be read\n", path.c_str());
        return false;
    }
    const std::optional<std::string> name = text::Utf8ToAnsiExact(text::FileNamePart(path));
    CItemList items(&message);
    CRefString itemName(name ? name->c_str() : "");
    const std::int16_t added = items.Add(nullptr, 0, &itemName);
    if (added != 0) {
        PrintResultLine(added, "attach " + path + ": item not added, status " + std::to_string(added));
        return false;
    }
    CItemStore store(&items);
    const std::int16_t part = store.Add(nullptr, 0, nullptr);
    std::uint8_t* e = store.CurrentEntry();
    if (part != 0 || !e || !store.RecordParser()) {
        PrintResultLine(part != 0 ? part : kGeneral,
                        "attach " + path + ": part not added, status " + std::to_string(part) + SpoolLimit(store, e));
        return false;
    }
    const std::span<std::uint8_t> entry(e, kPartEntryDataSize);
    bytes::PutLE16(entry, kPartItemType, kFileItemType);
    bytes::PutLE16(entry, kPartValue, kFileItemPartValue);
    const std::string spool =
        SpoolFileName(*store.RecordParser(), static_cast<std::int16_t>(bytes::GetLE16(entry, kPartSpool)));
    c.spoolFiles.push_back(spool);
    c.sent[spool] = path;
    std::vector<std::uint8_t> piece(kCopyPiece);
    for (std::size_t got = 0;;) {
        if (!ReadPiece(in, piece.data(), piece.size(), &got)) {
            std::printf("attach %s: the file cannot be read\n", path.c_str());
            return false;
        }
        if (got == 0) return true;
        const auto n = static_cast<std::uint16_t>(got);
        if (store.WriteScrambled(n, piece.data()) != n) {
            std::printf("attach %s: writing the part fell short\n", path.c_str());
            return false;
        }
    }
}

// Whether the part `parts` stands on reads back as the file `path` holds,
// `size` bytes, both read a piece at a time.
bool ReadsBackAs(CItemStore& parts, const std::string& path, std::uint32_t size) {
    files::File in = files::File::Open(path, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!in.valid()) return false;
    std::uint8_t back[512], sent[sizeof back];
    std::uint64_t total = 0;
    for (;;) {
        const std::uint16_t got = parts.ReadScrambled(sizeof back, back);
        std::size_t read = 0;
        if (!ReadPiece(in, sent, got == 0 ? 1 : got, &read)) return false;
        if (got == 0) return read == 0 && total == size;
        if (read != got || std::memcmp(back, sent, got) != 0) return false;
        total += got;
    }
}

// The items and parts of a message (or of the enclosure an enclosure list
// is on), every part read back and compared with what was written.
void List(Composer& c, CObjectList& over) {
    CItemList items(&over);
    CMessageRecordParser* record = items.RecordParser();
    const std::int32_t count = items.Count();
    for (std::int32_t i = 1; i <= count; ++i) {
        items.SetPosition(i);
        char name[kAttributeBufferSize] = {};
        std::uint16_t type = 0;
        std::uint32_t size = 0;
        items.GetAttribute(kContentAttrText, name);
        items.GetAttribute(kItemAttrType, &type);
        items.GetAttribute(kItemAttrSize, &size);
        std::printf("item %d \"%s\" type %u size %u\n", i, text::AnsiToUtf8(name).c_str(), type, size);
    }
    CItemStore parts(&over);
    const std::int32_t n = parts.Count();
    for (std::int32_t p = 1; p <= n; ++p) {
        parts.SetPosition(p);
        const std::uint8_t* e = parts.CurrentEntry();
        if (!e || !record) continue;
        const auto spool = static_cast<std::int16_t>(Word(e, kPartSpool));
        const std::uint32_t size = Long(e, kPartSize), offset = Long(e, kPartOffset);
        const std::string file = SpoolFileName(*record, spool);
        const auto sent = c.sent.find(file);
        const bool equal = sent != c.sent.end() && ReadsBackAs(parts, sent->second, size);
        if (!equal) c.ok = false;
        std::printf("part %d item %d number %d value %u spool %d size %u offset %u %s: %s\n", p,
                    static_cast<std::int16_t>(Word(e, kPartItemNumber)) + 1,
                    static_cast<std::int16_t>(Word(e, kPartNumber)), Word(e, kPartValue), spool, size, offset,
                    text::FileNamePart(file).c_str(), equal ? "equal" : "different");
    }
    if (record) std::printf("items %d parts %u spool-counter %u\n", count, record->PartCount(), record->SpoolCounter());
}

bool AttachAll(Composer& c, CObjectList& message, const std::vector<std::string>& paths) {
    bool all = true;
    for (const std::string& path : paths) all = Attach(c, message, path) && all;
    return all;
}

void Forward(Composer& c, CSession& session, CComposeRecord& first, const std::vector<std::string>& paths) {
    CComposeRecord forward(&session);
    const std::int16_t enclosed = EncloseParent(&forward, first.HeldRecord());
    PrintResultLine(enclosed, "enclose: status " + std::to_string(enclosed));
    if (enclosed != 0) c.ok = false;
    if (!AttachAll(c, forward, paths)) c.ok = false;
    List(c, forward);
    CEnclosureList enclosures(&forward);
    for (std::int32_t e = enclosures.First(); e != 0; e = enclosures.Next()) {
        const std::uint8_t* entry = enclosures.CurrentEntry();
        if (!entry) continue;
        const std::uint32_t offset = Long(entry, kPartOffset);
        std::printf("enclosure %d at %u size %u %s\n", e, offset, Long(entry, kPartSize),
                    offset == 0 ? "in memory" : "stored");
    }
    if (enclosures.First() != 0) {
        std::printf("enclosed message:\n");
        List(c, enclosures);
    }
}

}  // namespace

bool AttachFile(CObjectList& message, const std::string& path) {
    Composer c;
    return Attach(c, message, path);
}

int Compose(const ComposeRequest& request, const std::string& systemFolder) {
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    EngineLockGuard lock(EngineLock());
    CSession session(systemFolder, "poctl", 0);
    const std::int16_t status = session.Login(request.name.c_str(), password.c_str());
    // -7 and -8 keep a login: composing works all the same.
    if (session.LoginType() == kLoginNone) {
        PrintResultLine(status, "login: status " + std::to_string(status));
        return cmdline::kExitRefused;
    }
    Composer c;
    {
        CComposeRecord message(&session);
        if (!AttachAll(c, message, request.files)) c.ok = false;
        List(c, message);
        if (request.destroy) {
            CItemList items(&message);
            items.SetPosition(static_cast<std::int32_t>(*request.destroy));
            const std::int16_t destroyed = items.Destroy();
            PrintResultLine(destroyed, "destroy item " + std::to_string(*request.destroy) + ": status " +
                                           std::to_string(destroyed));
            if (destroyed != 0) c.ok = false;
            List(c, message);
        }
        if (request.forward) Forward(c, session, message, request.forwardFiles);
    }
    int left = 0;
    for (const std::string& file : c.spoolFiles) left += files::FileExists(text::AnsiToUtf8(file)) ? 1 : 0;
    std::printf("spool files left %d\n", left);
    session.Logout();
    return ExitStatus(c.ok && left == 0);
}

}  // namespace orvo::postoffice::poctl
