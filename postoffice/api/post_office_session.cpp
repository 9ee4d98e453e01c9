// CPostOfficeSession: the session of the post office's service programs and
// the post-office attributes it answers.
#include <cstring>

#include "postoffice/api/session.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/storage/message_record.h"

namespace orvo::postoffice {
namespace {

// Post-office values in the directory header.
constexpr std::uint32_t kHdrPostOfficeValue2 = 104;
constexpr std::uint32_t kHdrPostOfficeValue3 = 106;
// Service record fields.
constexpr std::uint32_t kServiceWords = 28;  // ids 0x40000006 .. 0x4000000B
constexpr std::uint32_t kServiceTextLength = 40;
constexpr std::uint32_t kServiceText = 42;
constexpr std::uint32_t kServiceWordE = 46;

enum : std::uint32_t {
    kIdStamp1 = 0x40000001,
    kIdValue2 = 0x40000002,
    kIdValue3 = 0x40000003,
    kIdStamp4 = 0x40000004,
    kIdStamp5 = 0x40000005,
    kIdWord6 = 0x40000006,
    kIdWordB = 0x4000000B,
    kIdText = 0x5000000C,
    kIdTextLength = 0x4000000D,
    kIdWordE = 0x4000000E,
};

// Where an id's value lies in the service record; 0 for ids it has none of.
std::uint32_t ServiceOffset(std::uint32_t id) {
    // ServiceOffset returns 0 both for kIdStamp1 and for an unknown id, so callers test IsStamp
    // before they take 0 to mean the id has no place in the record.
    switch (id) {
        case kIdStamp1: return 0;
        case kIdStamp4: return 4;
        case kIdStamp5: return 8;
        case kIdTextLength: return kServiceTextLength;
        case kIdWordE: return kServiceWordE;
        default: break;
    }
    // The six words sit 2 bytes apart from kServiceWords, e.g. 0x40000008 gives 28 + 2 * 2 = 32
    // and 0x4000000B gives 38, which ends just before kServiceTextLength.
    if (id >= kIdWord6 && id <= kIdWordB) return kServiceWords + 2 * (id - kIdWord6);
    return 0;
}

// Stamps are 4-byte links of which only the low 24 bits are kept, in both GetAttribute and
// SetAttribute.
bool IsStamp(std::uint32_t id) { return id == kIdStamp1 || id == kIdStamp4 || id == kIdStamp5; }

}  // namespace

CPostOfficeSession::CPostOfficeSession(const std::string& path, const std::string& applicationName,
                                       std::uint16_t applicationId, std::uint16_t deferredDirectory)
    : CSession(path, applicationName, applicationId) {
    // The deferred-directory number is only stored here; the base CSession gets the path, name and
    // id.
    deferredDirectory_ = deferredDirectory;
}

// Returns the name's length plus its terminator (9 for "Westside"), or 0 with an empty *out when
// nobody is logged in, there is no login entry or directory, or the login's route leads to no post
// office.
std::int16_t CPostOfficeSession::PostOfficeName(std::string* out) {
    out->clear();
    if (LoginType() == kLoginNone || LoginEntry() == 0 || !DirectoryDb()) return 0;
    // RoutePostOffice gives 0 for a local user, so only a login on a remote post office's route is
    // named.
    const std::uint32_t entry = CDirectory(this).RoutePostOffice(LoginEntry());
    if (entry == 0) return 0;
    *out = FirstLastForm(ReadStoredName(*DirectoryDb(), entry));
    return static_cast<std::int16_t>(out->size() + 1);
}

void* CPostOfficeSession::GetAttribute(std::uint32_t id, void* buffer) {
    CNamedDbFile* db = DirectoryDb();
    // A null buffer, no login or no open directory all give nullptr, before anything is read.
    if (LoginType() == kLoginNone || !db || !buffer) return nullptr;
    // The two header values need no service record, so they are still answered after the record
    // link is cleared.
    if (id == kIdValue2 || id == kIdValue3) {
        const std::uint16_t v = db->ReadWord(id == kIdValue2 ? kHdrPostOfficeValue2 : kHdrPostOfficeValue3);
        std::memcpy(buffer, &v, 2);
        return buffer;
    }
    const std::uint32_t po = PostOfficeRecord();
    const std::uint32_t service = po ? db->ReadLink(po + kPoServiceRecord) : 0;
    // The service record must be linked and lie wholly inside the file; otherwise every id except
    // the header values answers nullptr.
    if (service == 0 || !RecordFits(*db, service, kServiceRecordSize)) return nullptr;
    if (id == kIdText) {
        const std::uint16_t length = db->ReadWord(service + kServiceTextLength);
        const std::uint32_t text = db->ReadLink(service + kServiceText);
        char* out = static_cast<char*>(buffer);
        out[0] = 0;
        // The stored length counts the terminator ("Depot" is stored as 6). Copying happens only
        // when that length fits an attribute buffer and the text lies inside the file; otherwise
        // the caller gets an empty string.
        if (length > 0 && text != 0 && length <= kAttributeBufferSize && RecordFits(*db, text, length)) {
            db->ReadBytes(text, out, length);
            // The last copied byte is forced to 0, so the text is always terminated even if the
            // stored bytes are not.
            out[length - 1] = 0;
        }
        return buffer;
    }
    if (IsStamp(id)) {
        // E.g. a stored 0x01020304 is handed back as 0x020304.
        const std::uint32_t v = db->ReadLink(service + ServiceOffset(id)) & 0xFFFFFF;
        std::memcpy(buffer, &v, 4);
        return buffer;
    }
    // Ids with no place answer nullptr. kIdTextLength does have a place and returns the stored
    // length word.
    if (ServiceOffset(id) == 0) return nullptr;
    const std::uint16_t v = db->ReadWord(service + ServiceOffset(id));
    std::memcpy(buffer, &v, 2);
    return buffer;
}

// Returns 0 when the write is done or the id is ignored, -1 without login, buffer, directory or
// service record, and kTooLong for a text with no terminator within an attribute buffer.
std::int16_t CPostOfficeSession::SetAttribute(std::uint32_t id, const void* buffer) {
    CNamedDbFile* db = DirectoryDb();
    if (LoginType() == kLoginNone || !buffer) return -1;
    if (!db) return -1;
    // Header values are written inside their own update, without touching the service record.
    if (id == kIdValue2 || id == kIdValue3) {
        std::uint16_t v = 0;
        std::memcpy(&v, buffer, 2);
        db->BeginUpdate();
        db->WriteWord(id == kIdValue2 ? kHdrPostOfficeValue2 : kHdrPostOfficeValue3, v);
        db->EndUpdate();
        return 0;
    }
    const std::uint32_t po = PostOfficeRecord();
    const std::uint32_t service = po ? db->ReadLink(po + kPoServiceRecord) : 0;
    // This check comes before any look at the id, so without a service record even unknown ids get
    // -1.
    if (service == 0 || !RecordFits(*db, service, kServiceRecordSize)) return -1;
    std::size_t textLength = 0;
    if (id == kIdText) {
        // The text is read back into an attribute buffer: it must fit one.
        textLength = strnlen(static_cast<const char*>(buffer), kAttributeBufferSize);
        // A result equal to kAttributeBufferSize means no terminator was found within that bound.
        // Refusing before BeginUpdate leaves the file untouched.
        if (textLength >= kAttributeBufferSize) return kTooLong;
    }
    db->BeginUpdate();
    if (id == kIdText) {
        // The stored length counts the terminator, which GetAttribute relies on when it ends the
        // copy at length - 1.
        const auto length = static_cast<std::uint32_t>(textLength + 1);
        // The text is stored anew, and its length and link are then written into the service
        // record.
        const std::uint32_t text = db->StoreText(length, buffer);
        db->WriteWord(service + kServiceTextLength, static_cast<std::uint16_t>(length));
        db->WriteLink(service + kServiceText, text);
    } else if (IsStamp(id)) {
        std::uint32_t v = 0;
        std::memcpy(&v, buffer, 4);
        db->WriteLink(service + ServiceOffset(id), v & 0xFFFFFF);
    } else if (id != kIdTextLength && ServiceOffset(id) != 0) {
        std::uint16_t v = 0;
        std::memcpy(&v, buffer, 2);
        db->WriteWord(service + ServiceOffset(id), v);
    }
    db->EndUpdate();
    return 0;
}

}  // namespace orvo::postoffice
