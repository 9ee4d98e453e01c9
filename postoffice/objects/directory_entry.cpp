#include "postoffice/objects/directory_entry.h"

#include <cstring>

#include "postoffice/storage/name_hash.h"
#include "postoffice/storage/text_helpers.h"

namespace orvo::postoffice {
namespace {

void Trim(std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s = s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void Squeeze(std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    s = out;
}

// The two parts of a stored name; false when it holds no terminator.
bool Parts(const std::string& stored, std::string* last, std::string* first) {
    const std::size_t end = stored.find('\0');
    if (end == std::string::npos) return false;
    *last = stored.substr(0, end);
    const std::size_t rest = stored.find('\0', end + 1);
    *first = end + 1 < stored.size() ? stored.substr(end + 1, (rest == std::string::npos ? stored.size() : rest) - end - 1)
                                      : std::string();
    return true;
}

}  // namespace

DirectoryEntry ReadEntry(CDbFile& db, std::uint32_t at) {
    DirectoryEntry e;
    e.address = at;
    e.next = db.ReadLink(at + kEntryNext);
    e.nameLength = static_cast<std::int16_t>(db.ReadWord(at + kEntryNameLength));
    e.nameText = db.ReadLink(at + kEntryNameText);
    e.number = static_cast<std::int32_t>(db.ReadLink(at + kEntryNumber));
    e.loginDate = db.ReadLink(at + kEntryLoginDate) & 0xFFFFFF;
    e.loginTime = db.ReadLink(at + kEntryLoginTime) & 0xFFFFFF;
    e.commentsLength = db.ReadWord(at + kEntryCommentsLength);
    e.comments = db.ReadLink(at + kEntryComments);
    e.flags = db.ReadWord(at + kEntryFlags);
    e.addressRecord = db.ReadLink(at + kEntryAddress);
    e.prev = db.ReadLink(at + kEntryPrev);
    return e;
}

AddressRecord ReadAddressRecord(CDbFile& db, std::uint32_t entry) {
    AddressRecord a;
    const std::uint32_t at = db.ReadLink(entry + kEntryAddress);
    if (at == 0) return a;
    a.textLength = db.ReadWord(at + kAddressTextLength);
    a.text = db.ReadLink(at + kAddressText);
    a.target = static_cast<std::int32_t>(db.ReadLink(at + kAddressTarget));
    a.updateMode = db.ReadWord(at + kAddressUpdateMode);
    return a;
}

std::string ReadStoredName(CDbFile& db, std::uint32_t entry) {
    const std::uint16_t length = db.ReadWord(entry + kEntryNameLength);
    if (length == 0 || length > kMaxStoredName) return {};
    std::string stored(length, '\0');
    db.ReadBytes(db.ReadLink(entry + kEntryNameText), stored.data(), length);
    return stored;
}

std::string ListForm(const std::string& stored) {
    std::string last, first;
    if (!Parts(stored, &last, &first)) return stored;
    return first.empty() ? last : last + ", " + first;
}

std::string FirstLastForm(const std::string& stored) {
    std::string last, first;
    if (!Parts(stored, &last, &first)) return stored;
    return first.empty() ? last : first + " " + last;
}

void FaxAddress(std::string& text) {
    // Only what a C text holds counts.
    text = text.c_str();
    Trim(text);
    Squeeze(text);
    std::string kept;
    bool fax = false;
    if (const char* at = FindNoCase(text.c_str(), "FAX#")) {
        const std::size_t cut = static_cast<std::size_t>(at - text.c_str());
        kept = text.substr(cut + 1);
        text.resize(cut);
        fax = true;
    }
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos) {
        std::string before = text.substr(0, comma), after = text.substr(comma + 1);
        Trim(before);
        Trim(after);
        text = after;
        if (comma != 0 && !after.empty()) text += ' ';
        text += before;
    }
    if (fax) {
        // The blank before "FAX#" stays one blank: the name was squeezed.
        Trim(text);
        text += " F";
        text += kept;
        Trim(text);
    }
    if (text.size() > kMaxFaxAddress) text.resize(kMaxFaxAddress);
}

}  // namespace orvo::postoffice
