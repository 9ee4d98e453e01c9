/*
 * Converts between the library's fixed-size address, item and date records and the host's strings,
 * times and priorities. Character fields are read up to their first NUL or their full size, and
 * are written zero-filled and cut to leave room for a closing NUL. A recipient becomes an entry
 * record when an address book returned a hit. Otherwise it becomes a typed record whose address is
 * lower-cased and given the gateway suffix. Dates travel as two packed words (year, month, day;
 * hour, minute, second), which DateToTime clamps field by field and again as a whole before
 * handing back a 32-bit time.
 */
#include "mail/vim/vim_records.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "mail/framework/mail_text.h"
#include "platform/base/clock/clock.h"
#include "platform/base/text/text.h"

namespace orvo::mail::vimrec {

using vim::VimAddress;

// Reads up to the first NUL; a field with no NUL gives all size bytes.
std::string FieldText(const char* field, std::size_t size) {
    const void* end = std::memchr(field, '\0', size);
    return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

// Zero-filling first and cutting to size - 1 bytes always leaves a closing NUL; a field of size 0
// is left untouched.
void PutFieldText(char* field, std::size_t size, std::string_view text) {
    if (size == 0) return;
    std::memset(field, 0, size);
    const std::string cut = text::CutBytes(text, size - 1);
    std::memcpy(field, cut.data(), cut.size());
}

std::string ReadName(const VimAddress& record) {
    // Text in a read record starts kReadTextOffset bytes into the field, and the length is reduced
    // to match.
    return FieldText(record.name + vim::kReadTextOffset, sizeof record.name - vim::kReadTextOffset);
}

std::string ReadAddress(const VimAddress& record) {
    return FieldText(record.address + vim::kReadTextOffset, sizeof record.address - vim::kReadTextOffset);
}

// With address "x" and name "Y" the result is "x (Y)"; with only one of them set, that one is
// shown alone.
std::string DisplayText(const VimAddress& record) {
    std::string name = ReadName(record);
    std::string address = ReadAddress(record);
    if (name.empty()) return address;
    // A record with a name and no address shows the name alone, not " (name)".
    if (address.empty()) return name;
    return address + " (" + name + ")";
}

VimAddress EntryRecord(std::string_view address) {
    // Zero-initialised, so fields not set here stay 0.
    VimAddress r{};
    r.type = vim::vimval::kAddressEntry;
    r.marker = vim::vimval::kAddressMarker;
    PutFieldText(r.address, sizeof r.address, address);
    return r;
}

VimAddress TypedRecord(std::string_view name, std::string_view address) {
    VimAddress r{};
    // Unlike an entry record, a typed record sets both markers and a name.
    r.type = vim::vimval::kAddressTyped;
    r.typedMarker = vim::vimval::kAddressMarker;
    r.marker = vim::vimval::kAddressMarker;
    PutFieldText(r.name, sizeof r.name, name);
    PutFieldText(r.address, sizeof r.address, address);
    return r;
}

std::string ItemName(const vim::VimItem& item) { return FieldText(item.name, sizeof item.name); }

// The address text starts kEntryAddressHeader bytes into a kEntryAddressSize-byte value.
std::string EntryAddressText(const std::uint8_t* value) {
    return FieldText(reinterpret_cast<const char*>(value) + vim::kEntryAddressHeader,
                     vim::kEntryAddressSize - vim::kEntryAddressHeader);
}

// An empty address gives empty text even if a name is set; a name that equals the address ignoring
// case is shown once.
std::string EntryDisplayText(std::string_view name, std::string_view address) {
    if (address.empty()) return {};
    if (name.empty()) return std::string(address);
    if (text::EqualsNoCase(name, address)) return std::string(name);
    return std::string(address) + " (" + std::string(name) + ")";
}

// A kNoDate date gives 0. Otherwise out-of-range fields are clamped: 1965-02-14 reads as
// 1970-02-14, and month 13 as 12. A kMidnight time leaves the hour fields as LocalTime sets them.
std::int32_t DateToTime(const vim::VimDate& d) {
    if (d.date == vim::kNoDate) return 0;
    clock::LocalTime t;
    t.year = std::clamp(static_cast<int>(d.date >> 16), 1970, 2038);
    t.month = std::clamp(static_cast<int>((d.date >> 8) & 0xFF), 1, 12);
    t.day = std::clamp(static_cast<int>(d.date & 0xFF), 1, 31);
    if (d.time != vim::kMidnight) {
        // The hour sits in bits 24 to 31, the minute in bits 16 to 23 and the second in bits 8 to
        // 15; the low byte is not read.
        t.hour = static_cast<int>(d.time >> 24);
        t.minute = static_cast<int>((d.time >> 16) & 0xFF);
        t.second = static_cast<int>((d.time >> 8) & 0xFF);
    }
    // Late 2038 and a local midnight of 1970-01-01 east of Greenwich fall
    // outside the 32-bit value: held at its ends rather than wrapped.
    const std::int64_t v = clock::FromLocal(t);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Month, day and time fields are masked to one byte each; a negative hour makes the time
// kMidnight.
vim::VimDate MakeDate(int year, int month, int day, int hour, int minute, int second) {
    vim::VimDate d{};
    d.date = static_cast<std::uint32_t>(year) << 16 | static_cast<std::uint32_t>(month & 0xFF) << 8 |
             static_cast<std::uint32_t>(day & 0xFF);
    d.time = hour < 0
                 ? vim::kMidnight
                 : static_cast<std::uint32_t>(hour & 0xFF) << 24 | static_cast<std::uint32_t>(minute & 0xFF) << 16 |
                       static_cast<std::uint32_t>(second & 0xFF) << 8;
    return d;
}

// Any value other than low or high maps to host 1.
int HostPriority(std::uint16_t vimPriority) {
    if (vimPriority == vim::vimval::kPriorityLow) return 2;
    if (vimPriority == vim::vimval::kPriorityHigh) return 0;
    return 1;
}

// Host values other than 0 and 2, such as 9, become normal.
std::uint16_t VimPriority(int hostPriority) {
    if (hostPriority == 0) return vim::vimval::kPriorityHigh;
    if (hostPriority == 2) return vim::vimval::kPriorityLow;
    return vim::vimval::kPriorityNormal;
}

bool RefOfIdentifier(const std::uint8_t* identifier, std::uint32_t length, vim::VimRef* ref) {
    // The length must equal the ref's byte size exactly; a null identifier is refused as well.
    if (!identifier || length != sizeof ref->bytes) return false;
    std::memcpy(ref->bytes, identifier, sizeof ref->bytes);
    return true;
}

std::string AppendGateway(std::string_view address, std::string_view gateway, std::string_view at) {
    std::string out = text::Lower(address);
    // Addresses that IsInternetAddress refuses come back lower-cased, without a gateway.
    if (!IsInternetAddress(out)) return out;
    if (out.find(at) == std::string::npos && !gateway.empty()) out += std::string(at) + std::string(gateway);
    // If the result ends with the at text and nothing after it, that ending is removed.
    if (out.size() >= at.size() && out.compare(out.size() - at.size(), at.size(), at) == 0)
        out.erase(out.size() - at.size());
    return out;
}

VimAddress RecipientRecord(std::string_view entry, std::string_view found, std::string_view gateway,
                           std::string_view at) {
    // A book hit wins: its address part becomes an entry record and the typed name is not used.
    if (!found.empty()) return EntryRecord(GetAddressPart(found));
    return TypedRecord(GetDisplayNamePart(entry), AppendGateway(GetAddressPart(entry), gateway, at));
}

}  // namespace orvo::mail::vimrec
