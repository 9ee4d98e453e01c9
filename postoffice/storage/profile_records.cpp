/*
 * Keeps a chain of small settings records in a database file, one per kind, starting at a root
 * whose head sits after its own data. The file-local helpers read a record's head fields wherever
 * the head lies, walk the chain under the file's walk limit, and copy data out with zero fill.
 * CProfileRecord is a cursor that Locate moves, and Data and DataLength then read from it.
 * CProfile's Get and Set pick a file by the id's top bit and read or write a whole record or one
 * 2-byte field. FindSetting, ReadSetting and SettingForWrite work on a file directly, and the last
 * of these must run inside BeginUpdate/EndUpdate.
 */
#include "postoffice/storage/profile_records.h"

#include <algorithm>
#include <cstring>

namespace orvo::postoffice {
namespace {

// Every record's head holds the next link at +0, the kind at +4 and the data length at +8. For the
// root the head starts 54 bytes in, so the root's data begins at the root itself.
constexpr std::uint32_t kRootHead = kProfileRootData;  // the root's head lies after its data
constexpr std::uint32_t kIdMinLength = 0x80020003u;
constexpr std::uint32_t kIdLifetime = 0x80020004u;
constexpr std::uint32_t kIdFailedLogins = 0x80020005u;

// Data offset of a single field id, -1 for ids that name none.
int FieldOffset(std::uint32_t id) {
    // Only these three exact ids match. The same low half under another kind or file bit, such as
    // 0x00020003, gives -1.
    switch (id) {
        case kIdMinLength: return 4;
        case kIdLifetime: return 6;
        case kIdFailedLogins: return 8;
        default: return -1;
    }
}

// These three helpers must be given the chain's root so that the root record's head is read at
// root+54 and not at its data.
std::uint32_t NextOf(CDbFile* db, std::uint32_t root, std::uint32_t rec) {
    return db->ReadLink(rec == root ? rec + kRootHead : rec);
}
std::uint32_t KindOf(CDbFile* db, std::uint32_t root, std::uint32_t rec) {
    return db->ReadWord((rec == root ? rec + kRootHead : rec) + 4);
}
std::uint32_t LengthOf(CDbFile* db, std::uint32_t root, std::uint32_t rec) {
    return db->ReadWord((rec == root ? rec + kRootHead : rec) + 8);
}

// The offset of the link that points at `record` in the chain, 0 when the
// record is not in it.
std::uint32_t LinkTo(CDbFile* db, std::uint32_t root, std::uint32_t record) {
    // The root's link lies at root+54 and any other record's link at its own start, so the offset
    // returned can be handed to WriteLink to splice the chain. A chain longer than the walk limit
    // ends the session through Fail.
    const std::uint32_t limit = db->WalkLimit();
    std::uint32_t link = root + kRootHead;
    for (std::uint32_t steps = 0;; ++steps) {
        if (steps > limit) db->Fail(kGeneral);
        std::uint32_t at = db->ReadLink(link);
        if (at == 0) return 0;
        if (at == record) return link;
        link = at;
    }
}

// Copies min(size, stored) bytes of data and zeros the rest of `size`: a
// record shorter than its kind never lends out its neighbours' bytes.
void CopyOut(CDbFile* db, std::uint32_t data, std::uint32_t stored, void* buffer, std::uint32_t size) {
    // For example, kind 5 (24 bytes) with 4 bytes stored reads 4 bytes and zeros 20.
    std::uint32_t n = std::min(size, stored);
    db->ReadBytes(data, buffer, n);
    if (size > n) std::memset(static_cast<std::uint8_t*>(buffer) + n, 0, size - n);
}

}  // namespace

std::uint32_t ProfileKindSize(std::uint32_t kind) {
    static const std::uint32_t sizes[] = {54, 16, 18, 14, 15, 24};
    return kind < 6 ? sizes[kind] : 0;
}

std::int32_t KindOfAttribute(std::uint32_t attributeId) {
    // 0x1800001E keeps 0x0800001E and gives 30, and 0x20000004 keeps the single bit 4 and gives 2.
    // 0x20000006 has two bits set and gives -1.
    const std::uint32_t sel = attributeId & 0x0FFFFFFFu;
    if (sel & 0x08000000u) return static_cast<std::int32_t>(sel - 0x08000000u);
    if (sel == 0 || (sel & (sel - 1)) != 0) return -1;
    std::int32_t code = 0;
    while (!(sel & (1u << code))) ++code;
    return code;
}

CProfileRecord::CProfileRecord(CDbFile* db) : db_(db) {
    // The cursor starts on the root, so a later Locate searches from there.
    root_ = db_->ReadLink(kHdrSettingsRoot);
    current_ = root_;
    isRoot_ = true;
}

std::uint32_t CProfileRecord::NextOf(std::uint32_t record) { return postoffice::NextOf(db_, root_, record); }
std::uint32_t CProfileRecord::KindOf(std::uint32_t record) { return postoffice::KindOf(db_, root_, record); }

int CProfileRecord::Locate(std::uint32_t kind) {
    if (root_ == 0) return 0;
    // Kind 0 always means the root, and its kind word is not checked.
    if (kind == 0) {
        current_ = root_;
        isRoot_ = true;
        return 1;
    }
    const std::uint32_t limit = db_->WalkLimit();
    const std::uint32_t start = current_ ? current_ : root_;
    std::uint32_t steps = 0;
    // Both passes count against the same steps, so a cycle fails once the two passes together
    // exceed the walk limit. The root is never a match for a nonzero kind.
    auto found = [&](std::uint32_t rec) {
        if (++steps > limit) db_->Fail(kGeneral);
        if (rec == root_ || KindOf(rec) != kind) return false;
        current_ = rec;
        isRoot_ = false;
        return true;
    };
    // The search runs from the current record to the end of the chain, then wraps to the root and
    // stops where it began. A repeated Locate of the same kind therefore finds the current record
    // again.
    for (std::uint32_t rec = start; rec != 0; rec = NextOf(rec))
        if (found(rec)) return 1;
    for (std::uint32_t rec = root_; rec != 0 && rec != start; rec = NextOf(rec))
        if (found(rec)) return 1;
    return 0;
}

std::uint32_t CProfileRecord::Data() const {
    if (current_ == 0) return 0;
    return isRoot_ ? current_ : current_ + kProfileHead;
}

std::uint32_t CProfileRecord::DataForWrite() {
    std::uint32_t data = Data();
    // The block holding the data is fetched for writing before the caller changes it.
    if (data) db_->GetBlockForWrite(data);
    return data;
}

std::uint32_t CProfileRecord::DataLength() {
    if (current_ == 0) return 0;
    // For the root this is the length in its own head, which SettingForWrite sets to 54.
    return LengthOf(db_, root_, current_);
}

std::int16_t CProfile::Get(std::uint32_t id, void* buffer) {
    // Bit 31 of the id selects the directory file, bits 16 to 23 the kind and the low 16 bits the
    // field (0 for the whole record).
    CDbFile* db = DbOf(id);
    if (!db) return -1;
    CProfileRecord r(db);
    if (!r.Locate((id >> 16) & 0xFF)) return -1;
    const std::uint32_t size = ProfileKindSize((id >> 16) & 0xFF);
    if ((id & 0xFFFF) == 0) {
        CopyOut(db, r.Data(), r.DataLength(), buffer, size);
        return 0;
    }
    const int field = FieldOffset(id);
    // An unknown field, or a record too short to hold it, answers 0 and leaves the buffer
    // untouched.
    if (field < 0 || r.DataLength() < static_cast<std::uint32_t>(field) + 2) return 0;
    std::uint16_t v = db->ReadWord(r.Data() + static_cast<std::uint32_t>(field));
    // The minimum length is stored one lower, so a stored 4 reads back as 5.
    if (id == kIdMinLength) v = static_cast<std::uint16_t>(v + 1);
    std::memcpy(buffer, &v, 2);
    return 0;
}

std::int16_t CProfile::Set(std::uint32_t id, const void* buffer) {
    CDbFile* db = DbOf(id);
    if (!db) return -1;
    const int field = (id & 0xFFFF) ? FieldOffset(id) : -1;
    std::int16_t value = 0;
    if (field >= 0) std::memcpy(&value, buffer, 2);
    // Each return after this point closes the update with EndUpdate.
    db->BeginUpdate();
    CProfileRecord r(db);
    // A missing record answers -1 before the value is looked at.
    const std::int16_t refused = !r.Locate((id >> 16) & 0xFF) ? -1 : id == kIdMinLength && value < 0 ? -11 : 0;
    if (refused) {
        db->EndUpdate();
        return refused;
    }
    const std::uint32_t stored = r.DataLength();
    if ((id & 0xFFFF) == 0) {
        // Never past the record's stored length, into the next record.
        const std::uint32_t n = std::min(ProfileKindSize((id >> 16) & 0xFF), stored);
        db->WriteBytes(r.Data(), buffer, n);
    } else if (field >= 0 && stored >= static_cast<std::uint32_t>(field) + 2) {
        // For example, a value of 5 is written as 4.
        const std::uint16_t v = static_cast<std::uint16_t>(id == kIdMinLength ? value - 1 : value);
        db->WriteWord(r.Data() + static_cast<std::uint32_t>(field), v);
    }
    db->EndUpdate();
    return 0;
}

std::uint32_t FindSetting(CDbFile* db, std::uint32_t kind, std::uint32_t* address) {
    // Unlike Locate, kind 0 matches the root only when the root's kind word is 0. The walk for
    // other kinds starts after the root, so a record of kind 0 elsewhere is never found.
    if (address) *address = 0;
    const std::uint32_t root = db->ReadLink(kHdrSettingsRoot);
    if (root == 0) return 0;
    if (kind == 0) {
        if (KindOf(db, root, root) != 0) return 0;
        if (address) *address = root;
        return root;
    }
    const std::uint32_t limit = db->WalkLimit();
    std::uint32_t steps = 0;
    for (std::uint32_t rec = NextOf(db, root, root); rec != 0; rec = NextOf(db, root, rec)) {
        if (++steps > limit) db->Fail(kGeneral);
        if (KindOf(db, root, rec) == kind) {
            if (address) *address = rec;
            return rec + kProfileHead;
        }
    }
    return 0;
}

void ReadSetting(CDbFile* db, std::uint32_t attributeId, void* buffer, std::uint32_t size) {
    const std::int32_t kind = KindOfAttribute(attributeId);
    std::uint32_t address = 0;
    const std::uint32_t data = kind >= 0 ? FindSetting(db, static_cast<std::uint32_t>(kind), &address) : 0;
    if (data == 0) {
        std::memset(buffer, 0, size);
        return;
    }
    // The root is read again because LengthOf needs it to find the root's head when the address is
    // the root.
    const std::uint32_t root = db->ReadLink(kHdrSettingsRoot);
    CopyOut(db, data, LengthOf(db, root, address), buffer, size);
}

std::uint32_t SettingForWrite(CDbFile* db, std::uint32_t kind, std::uint32_t size, std::uint32_t address) {
    std::uint32_t root = db->ReadLink(kHdrSettingsRoot);
    // With no address, the root is created if it is missing (kind 0, length 54), and for a nonzero
    // kind a new record is allocated after the last link of the chain.
    if (address == 0) {
        if (root == 0) {
            root = db->AllocRecord(kHdrSettingsRoot, kProfileRootSize);
            db->WriteWord(root + kRootHead + 4, 0);
            db->WriteWord(root + kRootHead + 8, static_cast<std::uint16_t>(kProfileRootData));
        }
        if (kind == 0) return root;
        // The end of the chain.
        const std::uint32_t limit = db->WalkLimit();
        std::uint32_t link = root + kRootHead;
        for (std::uint32_t steps = 0;; ++steps) {
            if (steps > limit) db->Fail(kGeneral);
            std::uint32_t next = db->ReadLink(link);
            if (next == 0) break;
            link = next;
        }
        const std::uint32_t rec = db->AllocRecord(link, size + kProfileHead);
        db->WriteWord(rec + 4, static_cast<std::uint16_t>(kind));
        db->WriteWord(rec + 8, static_cast<std::uint16_t>(size));
        return rec + kProfileHead;
    }
    // With an address, the record there must be of the kind asked for, and only the root answers
    // kind 0. Otherwise the result is 0.
    if (kind == 0) return address == root ? root : 0;
    if (address == root || db->ReadWord(address + 4) != kind) return 0;
    const std::uint32_t oldLength = db->ReadWord(address + 8);
    // A record already long enough is reused in place.
    if (oldLength >= size) return address + kProfileHead;
    const std::uint32_t link = LinkTo(db, root, address);
    if (link == 0) return 0;
    std::uint8_t copy[512];
    // The head is copied along with the data, so the new record keeps the old one's next link.
    // Pointing the predecessor's link at it then keeps the chain order.
    db->ReadBytes(address, copy, oldLength + kProfileHead);
    const std::uint32_t rec = db->AllocRecord(0, size + kProfileHead);
    db->WriteBytes(rec, copy, oldLength + kProfileHead);
    db->WriteWord(rec + 8, static_cast<std::uint16_t>(size));
    db->WriteLink(link, rec);
    return rec + kProfileHead;
}

}  // namespace orvo::postoffice
