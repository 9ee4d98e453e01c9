/*
 * Reads and writes the subscription list and the record log as text. A parse checks the size
 * limit, splits the data into lines behind the expected header with root::SplitStateLines, skips
 * blank lines and reads each remaining line whole. The first line that fails clears the output and
 * fails the whole file, so a caller never gets a partial list. Formatting writes the header and
 * one line per entry in the field order the parser reads, so the formatted text of a parsed list
 * parses back to the same entries.
 */
#include "platform/standins/feedwire/subsc_file.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "platform/base/root/state_file.h"

namespace orvo::feedwire {
namespace {

// The "S" tag plus the ten stored fields of CSubInfo; index is not stored.
constexpr std::size_t kListFields = 11;

// Only the whole field counts as a number. An empty field, a leading '+', a trailing byte ("12x"),
// a value outside T's range (from_chars reports result_out_of_range) and, for an unsigned T, a
// leading '-' all fail.
template <typename T>
bool ParseNumber(const std::string& s, T* out) {
    if (s.empty() || s[0] == '+') return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size();
}

// The '=' mark lets an empty text be written as "=", so an empty text still fills its field and
// keeps the field count right.
bool ParseText(const std::string& field, std::string* out) {
    if (field.empty() || field[0] != '=') return false;
    return root::UnescapeText(std::string_view(field).substr(1), *out);
}

std::string Text(const std::string& s) { return "=" + root::EscapeText(s); }

// The chain stops at the first field that fails, so r may be left partly filled; the caller then
// discards it.
bool ParseListLine(const std::string& line, CSubInfo* r) {
    std::vector<std::string> f = root::SplitFields(line);
    if (f.size() != kListFields || f[0] != "S") return false;
    return ParseText(f[1], &r->categoryName) && ParseNumber(f[2], &r->categoryId) &&
           ParseNumber(f[3], &r->lastUpdate) && ParseText(f[4], &r->file) && ParseText(f[5], &r->logFile) &&
           ParseText(f[6], &r->fieldOrder) && ParseNumber(f[7], &r->updateMark) &&
           ParseNumber(f[8], &r->removalRequest) && ParseNumber(f[9], &r->renamed) && ParseText(f[10], &r->formerName);
}

}  // namespace

bool ParseSubscriptionList(std::string_view data, std::vector<CSubInfo>* out) {
    out->clear();
    std::vector<std::string> lines;
    // The size limit is checked on the view before the data is copied into a string for splitting.
    if (data.size() > kMaxListBytes || !root::SplitStateLines(std::string(data), kListMagic, &lines)) return false;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        CSubInfo r;
        if (!ParseListLine(line, &r)) {
            // Clearing here keeps the contract that a damaged list leaves `out` empty, even after
            // earlier lines were read.
            out->clear();
            return false;
        }
        // A record's index is the number of records read before it; blank lines do not count.
        r.index = static_cast<std::int32_t>(out->size());
        out->push_back(std::move(r));
    }
    return true;
}

// std::to_string writes plain decimal with a '-' for negatives, which ParseNumber reads back as
// the same value.
std::string FormatSubscriptionList(const std::vector<CSubInfo>& list) {
    std::string out = std::string(kListMagic) + "\n";
    for (const CSubInfo& r : list) {
        out += "S " + Text(r.categoryName) + " " + std::to_string(r.categoryId) + " " + std::to_string(r.lastUpdate) +
               " " + Text(r.file) + " " + Text(r.logFile) + " " + Text(r.fieldOrder) + " " +
               std::to_string(r.updateMark) + " " + std::to_string(r.removalRequest) + " " + std::to_string(r.renamed) +
               " " + Text(r.formerName) + "\n";
    }
    return out;
}

bool ParseSubscriptionLog(std::string_view data, std::vector<std::uint32_t>* out) {
    out->clear();
    std::vector<std::string> lines;
    if (data.size() > kMaxLogBytes || !root::SplitStateLines(std::string(data), kLogMagic, &lines)) return false;
    std::unordered_set<std::uint32_t> seen;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        std::uint32_t id = 0;
        if (!ParseNumber(line, &id)) {
            out->clear();
            return false;
        }
        // Only the first occurrence of an id is kept, in its place, without error: "5\n7\n5\n"
        // reads as {5, 7}.
        if (seen.insert(id).second) out->push_back(id);
    }
    return true;
}

// The ids are written as given, without removing repeats.
std::string FormatSubscriptionLog(const std::vector<std::uint32_t>& ids) {
    std::string out = std::string(kLogMagic) + "\n";
    for (std::uint32_t id : ids) out += std::to_string(id) + "\n";
    return out;
}

bool IsOneNamePart(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The unsigned cast keeps bytes of 0x80 and above from looking negative, so names with such
    // bytes, like "Caf\xE9.LOG", pass while control bytes are refused.
    return std::none_of(name.begin(), name.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return c == '\\' || c == '/' || u < 0x20 || u == 0x7F;
    });
}

}  // namespace orvo::feedwire
