/*
 * Reads and writes string values under one current-user registry key. ReadInteger follows the
 * class library's rules: decimal or "$" hexadecimal, with an optional sign; any text it cannot
 * take gives the default. ReadBool and the integer and Boolean writers are built on ReadInteger
 * and WriteString, so every value is stored as text.
 */
#include "album/model/settings_file.h"

#include <string_view>

#include "platform/base/root/state_file.h"
#include "platform/base/text/hex.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::album {

using registry::Hive;

TSettingsFile::TSettingsFile(std::string key) : key_(std::move(key)) {
    // ok_ records whether the key exists after opening; reads and writes still go to key_ when it
    // is false.
    ok_ = registry::KeyExists(Hive::CurrentUser, key_) || registry::CreateKey(Hive::CurrentUser, key_);
}

std::string TSettingsFile::ReadString(const std::string& name, const std::string& def) const {
    auto v = registry::GetString(Hive::CurrentUser, key_, name);
    return v ? *v : def;
}

std::int32_t TSettingsFile::ReadInteger(const std::string& name, std::int32_t def) const {
    auto v = registry::GetString(Hive::CurrentUser, key_, name);
    // A missing or empty value gives the default.
    if (!v || v->empty()) return def;
    // Decimal with an optional sign, or "$" hexadecimal as the class
    // library's conversion takes it; anything else is the default.
    const std::string& s = *v;
    std::size_t i = 0;
    bool neg = false;
    // At most one sign, then an optional "$"; a text of a sign alone reaches the empty check below
    // and gives the default.
    if (s[i] == '-' || s[i] == '+') neg = s[i++] == '-';
    const bool hex = i < s.size() && s[i] == '$';
    if (hex) ++i;
    const std::string_view digits = std::string_view(s).substr(i);
    if (digits.empty()) return def;
    std::int64_t value = 0;
    if (hex) {
        // Zeros in front count for nothing, however many there are.
        const std::size_t first = digits.find_first_not_of('0');
        const auto n = text::ParseHexNumber(first == std::string_view::npos ? "0" : digits.substr(first));
        // Hexadecimal may fill all 32 bits: "$FFFFFFFF" reads as -1 through the unsigned cast
        // below.
        if (!n || *n > 0xFFFFFFFFu) return def;
        value = static_cast<std::int64_t>(*n);
    } else {
        for (const char c : digits) {
            if (c < '0' || c > '9') return def;
            value = value * 10 + (c - '0');
            // Checked after every digit, so "99999999999" stops at the default long before int64
            // could overflow.
            if (value > 0xFFFFFFFFll) return def;
        }
    }
    if (neg) value = -value;
    // Decimal must fit a signed 32-bit value: "4294967295" passes the digit check but gives the
    // default here.
    if (!hex && (value < INT32_MIN || value > INT32_MAX)) return def;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Any non-zero number is true; an unreadable value gives the default as 1 or 0.
bool TSettingsFile::ReadBool(const std::string& name, bool def) const { return ReadInteger(name, def ? 1 : 0) != 0; }

bool TSettingsFile::WriteString(const std::string& name, const std::string& value) {
    return registry::SetString(Hive::CurrentUser, key_, name, value);
}

bool TSettingsFile::WriteInteger(const std::string& name, std::int32_t value) {
    // Integers are written as decimal text, never as a number-typed value.
    return WriteString(name, std::to_string(value));
}

bool TSettingsFile::WriteBool(const std::string& name, bool value) { return WriteString(name, value ? "1" : "0"); }

}  // namespace orvo::album
