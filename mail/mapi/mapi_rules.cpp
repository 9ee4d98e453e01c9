/*
 * Pure conversions used by the property readers: a sender or recipient written as one text,
 * recipient and attachment lists, the user's relation to a message, importance and priority mapped
 * both ways, file times turned into 32-bit message times, and the check of the installation value.
 */
#include "mail/mapi/mapi_rules.h"

#include <cstring>

#include "platform/base/clock/clock.h"
#include "platform/base/text/text.h"

namespace orvo::mail::mapirules {

std::string RecipientText(std::string_view type, std::string_view address, std::string_view name) {
    std::string a(address);
    // The prefix is added before the name is compared, so "X400" with "c=us;a=x" and "Ann" gives
    // "X400:c=us;a=x (Ann)".
    if (!type.empty() && !address.empty() && text::CompareNoCase(type, kSmtp) != 0) a = std::string(type) + ":" + a;
    std::string out;
    // An "EX" type with an empty name falls through. It already got its prefix above, so the
    // result is "ex:/o=Org/cn=ann".
    if (text::CompareNoCase(type, "ex") == 0 && !name.empty())
        out = name;
    else if (!a.empty() && !name.empty() && a != name)
        out = a + " (" + std::string(name) + ")";
    else
        out = name.empty() ? a : std::string(name);
    // The braces keep a comma inside one entry apart from the commas that `AppendRecipient` puts
    // between entries.
    if (out.find(',') != std::string::npos) out = "{" + out + "}";
    return out;
}

void AppendRecipient(std::string& list, const std::string& text) {
    if (text.empty()) return;
    if (!list.empty()) list += ',';
    list += text;
}

void AppendAttachment(std::string& list, std::string_view name) {
    if (!list.empty()) list += '\n';
    list += '\t';
    list += name;
}

std::optional<int> Relation(std::optional<bool> toMe, std::optional<bool> ccMe) {
    if (!toMe) return std::nullopt;
    // When the user is in the to list, `ccMe` is not consulted, even if it is absent.
    if (*toMe) return 0;
    if (!ccMe) return std::nullopt;
    return *ccMe ? 1 : 2;
}

int PriorityOfImportance(std::int32_t importance) {
    if (importance == 2) return 0;
    if (importance == 0) return 2;
    return 1;
}

std::int32_t ImportanceOfPriority(int priority) {
    if (priority == 0) return 2;
    if (priority == 2) return 0;
    return 1;
}

std::int32_t MessageTimeOfFileTime(std::uint64_t fileTime) {
    constexpr std::int64_t kSeconds1601To1970 = 11644473600;
    // Integer division drops the fraction of a second before the shift from 1601 to 1970.
    const std::int64_t utc = static_cast<std::int64_t>(fileTime / 10000000) - kSeconds1601To1970;
    // Outside what a 32-bit count holds, with a day of room for the zone.
    if (utc < 86400 || utc > INT32_MAX - 86400) return 0;
    const std::int64_t local = clock::FromLocal(clock::ToLocal(utc));
    // The converted value is range-checked again before it is narrowed to 32 bits.
    if (local < 0 || local > INT32_MAX) return 0;
    return static_cast<std::int32_t>(local);
}

bool InstalledValueSaysYes(const std::optional<std::string>& text) {
    // The length plus one must be at most 10, so a text of 9 bytes fits and one of 10 does not.
    // `strcmp` stops at the first NUL, so "1\0abcdefg" reads as "1".
    if (!text || text->size() + 1 > kInstalledValueBuffer) return false;
    return std::strcmp(text->c_str(), "1") == 0;
}

}  // namespace orvo::mail::mapirules
