#include "modules/expense/headings.h"

#include <algorithm>
#include <cstdint>

namespace orvo::expense {

namespace {

// Reads the numbers of a heading text without ever passing its end.
class HeadingScanner {
public:
    explicit HeadingScanner(std::string_view text) : text_(text) {}
    void Skip(std::size_t n) { pos_ = std::min(text_.size(), pos_ + n); }
    // A decimal number (after blanks; an optional "-"), cut to the int
    // range; false when there is none.
    bool Read(int& out) {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        bool negative = false;
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) negative = text_[pos_++] == '-';
        std::int64_t value = 0;
        const std::size_t start = pos_;
        for (; pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; ++pos_)
            value = std::min<std::int64_t>(value * 10 + (text_[pos_] - '0'), INT32_MAX);
        if (pos_ == start) return false;
        out = static_cast<int>(negative ? -value : value);
        return true;
    }
    // A number after one separator character.
    bool Next(int& out) {
        if (pos_ >= text_.size()) return false;
        Skip(1);
        return Read(out);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads `count` entries into `into`, skipping ids out of range or seen;
// false when the text ran out of numbers.
bool ReadEntries(HeadingScanner& scan, int count, int columnCount, std::vector<bool>& seen,
                 std::vector<HeadingEntry>& into) {
    for (int i = 0; i < count; ++i) {
        int id = 0, width = 0;
        if (!scan.Next(id) || !scan.Next(width)) return false;
        if (id < 0 || id >= columnCount || seen[static_cast<std::size_t>(id)]) continue;
        seen[static_cast<std::size_t>(id)] = true;
        into.push_back({id, width >= 0 && width <= kMaxHeadingWidth ? width : -1});
    }
    return true;
}

}  // namespace

Headings ParseHeadings(std::string_view text, int columnCount) {
    Headings h;
    columnCount = std::max(columnCount, 0);
    HeadingScanner scan(text);
    scan.Skip(1);
    int shown = 0;
    if (text.empty() || !scan.Read(shown)) return h;
    h.countRead = true;
    std::vector<bool> seen(static_cast<std::size_t>(columnCount), false);
    shown = std::clamp(shown, 0, columnCount);
    if (shown == 0 || !ReadEntries(scan, shown, columnCount, seen, h.shown)) return h;
    scan.Skip(2);
    int hidden = 0;
    if (!scan.Read(hidden)) return h;
    (void)ReadEntries(scan, std::clamp(hidden, 0, columnCount), columnCount, seen, h.hidden);
    return h;
}

std::string FormatHeadings(const std::vector<HeadingEntry>& shown, const std::vector<HeadingEntry>& hidden) {
    std::string text = "(" + std::to_string(shown.size()) + ")";
    for (const HeadingEntry& e : shown) text += " " + std::to_string(e.id) + " " + std::to_string(e.width);
    text += " (" + std::to_string(hidden.size()) + ")";
    for (const HeadingEntry& e : hidden) text += " " + std::to_string(e.id) + " " + std::to_string(e.width);
    return text;
}

}  // namespace orvo::expense
