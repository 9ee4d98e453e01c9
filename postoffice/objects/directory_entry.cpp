/*
 * Reads entry and address records field by field through CDbFile and turns stored names (last
 * part, zero, first part) into their list and first-last display forms. Parts and ListFormInto
 * split a name the same way: the last part ends at the first zero, and the first part runs from
 * there to the next zero or the end. ListForm wraps ListFormInto in a buffer large enough that
 * nothing is cut. Trim and Squeeze prepare the text that FaxAddress reorders.
 */
#include "postoffice/objects/directory_entry.h"

#include <algorithm>
#include <cstring>

#include "postoffice/storage/name_hash.h"
#include "postoffice/storage/text_helpers.h"

namespace orvo::postoffice {
namespace {

// Removes leading and trailing blanks only; a text made only of blanks becomes empty.
void Trim(std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s = s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Collapses each run of blanks to one blank: "a   b" gives "a b".
void Squeeze(std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    s = out;
}

// The two parts of a stored name; false when it holds no terminator.
bool Parts(const std::string& stored, std::string* last, std::string* first) {
    // Example: "Reed\0Alma\0" gives Reed and Alma, and "Reed\0" gives an empty first part.
    const std::size_t end = stored.find('\0');
    if (end == std::string::npos) return false;
    *last = stored.substr(0, end);
    const std::size_t rest = stored.find('\0', end + 1);
    *first = end + 1 < stored.size()
                 ? stored.substr(end + 1, (rest == std::string::npos ? stored.size() : rest) - end - 1)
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
    // Only the low 24 bits of the stored date and time are kept.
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
    // A length of 0, or one above kMaxStoredName, gives an empty string without reading.
    if (length == 0 || length > kMaxStoredName) return {};
    std::string stored(length, '\0');
    db.ReadBytes(db.ReadLink(entry + kEntryNameText), stored.data(), length);
    return stored;
}

std::string ReadStoredText(CDbFile& db, std::uint16_t length, std::uint32_t link) {
    if (length == 0 || link == 0 || length > kMaxStoredName) return {};
    // The buffer holds kMaxStoredName bytes plus a zero that is never overwritten, so the result
    // ends at the text's first zero or after `length` bytes.
    char text[kMaxStoredName + 1] = {};
    db.ReadBytes(link, text, length);
    return text;
}

std::size_t ListFormInto(const std::uint8_t* stored, std::size_t length, char* out, std::size_t size) {
    std::size_t n = 0;
    auto put = [&](const void* bytes, std::size_t k) {
        // Each piece is cut to the room left before the final zero, so n never exceeds size - 1.
        k = std::min(k, size - 1 - n);
        std::memcpy(out + n, bytes, k);
        n += k;
    };
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(stored, 0, length));
    if (!zero) {
        put(stored, length);  // no terminator: the bytes as they are
    } else {
        const auto end = static_cast<std::size_t>(zero - stored);
        put(stored, end);
        // The comma and first part are added only when a nonempty first part follows the zero:
        // "Reed\0\0" gives Reed, and "Reed\0Alma\0" gives Reed, Alma.
        if (end + 1 < length) {
            const std::uint8_t* first = zero + 1;
            const auto* rest = static_cast<const std::uint8_t*>(std::memchr(first, 0, length - end - 1));
            const std::size_t firstLength = rest ? static_cast<std::size_t>(rest - first) : length - end - 1;
            if (firstLength != 0) {
                put(", ", 2);
                put(first, firstLength);
            }
        }
    }
    out[n] = 0;
    return n;
}

std::string ListForm(const std::string& stored) {
    // The list form has at most length + 1 characters, because one zero becomes ", ", so length +
    // 3 leaves room for it and its zero and nothing is cut.
    std::string out(stored.size() + 3, '\0');
    out.resize(
        ListFormInto(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size(), out.data(), out.size()));
    return out;
}

std::string FirstLastForm(const std::string& stored) {
    std::string last, first;
    // A name without a zero comes back unchanged; otherwise the result is "Alma Reed", or the last
    // part alone when the first part is empty.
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
    // A "FAX#" matched in any case splits off the rest. kept starts after its first letter, so
    // appending " F" plus kept rebuilds the part at the end: "Reed, Alma FAX#12" keeps "AX#12" and
    // ends as "Alma Reed FAX#12".
    if (const char* at = FindNoCase(text.c_str(), "FAX#")) {
        const std::size_t cut = static_cast<std::size_t>(at - text.c_str());
        kept = text.substr(cut + 1);
        text.resize(cut);
        fax = true;
    }
    // Only the first comma splits: the trimmed part after it goes first, then a blank and the part
    // before it, so "Reed, Alma" gives "Alma Reed" and ", Alma" gives "Alma".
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
    // The cut happens after the FAX# part is appended, so a long name can lose that part.
    if (text.size() > kMaxFaxAddress) text.resize(kMaxFaxAddress);
}

}  // namespace orvo::postoffice
