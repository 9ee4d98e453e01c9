#include <cstdint>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::registry {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The section name of a header line ("[name]"), trimmed.
bool HeaderOf(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    auto close = line.find(']');
    name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return !key.empty();
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

Profile::Profile(std::string path) : path_(std::move(path)) {
    std::string data;
    if (!files::ReadWholeFile(path_, &data)) {
        loadError_ = files::GetLastError();
        loadFailed_ = !files::IsNotFound(loadError_);
        return;
    }
    // Each line keeps the end it had ("\r\n", "\n", or none on a last line
    // without one), so that a saved file differs only where it was changed;
    // a stray "\r" before an end stays part of the line's text.
    std::size_t pos = 0;
    while (pos < data.size()) {
        auto nl = data.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = data.substr(pos);
        } else {
            const bool cr = nl > pos && data[nl - 1] == '\r';
            line.text = data.substr(pos, nl - pos - (cr ? 1 : 0));
            line.end = cr ? "\r\n" : "\n";
            if (lines_.empty()) crlf_ = cr;
        }
        lines_.push_back(std::move(line));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
}

void Profile::InsertLine(std::size_t at, std::string text) {
    const char* eol = crlf_ ? "\r\n" : "\n";
    // The line before it needs an end of its own once it is no longer last;
    // a stray "\r" that ended the file stays that line's text only when a
    // whole "\r\n" follows it (a "\n" alone would make the two one end).
    if (at == lines_.size() && at > 0 && lines_[at - 1].end.empty())
        lines_[at - 1].end = lines_[at - 1].text.ends_with('\r') ? "\r\n" : eol;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), eol});
}

bool Profile::FindSection(const std::string& section, std::size_t& begin, std::size_t& end) const {
    std::string_view want = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (!HeaderOf(lines_[i].text, name) || !text::EqualsNoCase(name, want)) continue;
        begin = i;
        end = i + 1;
        std::string_view other;
        while (end < lines_.size() && !HeaderOf(lines_[end].text, other)) ++end;
        return true;
    }
    return false;
}

std::size_t Profile::FindKey(std::size_t begin, std::size_t end, const std::string& key) const {
    std::string_view want = Trim(key);
    for (std::size_t i = begin + 1; i < end; ++i) {
        std::string_view k, v;
        if (KeyLine(lines_[i].text, k, v) && text::EqualsNoCase(k, want)) return i;
    }
    return std::string::npos;
}

std::optional<std::string> Profile::Get(const std::string& section, const std::string& key) const {
    std::size_t b, e;
    if (!FindSection(section, b, e)) return std::nullopt;
    std::size_t at = FindKey(b, e, key);
    if (at == std::string::npos) return std::nullopt;
    std::string_view k, v;
    KeyLine(lines_[at].text, k, v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string Profile::GetString(const std::string& section, const std::string& key, const std::string& def) const {
    auto v = Get(section, key);
    return v ? *v : def;
}

int Profile::GetInt(const std::string& section, const std::string& key, int def) const {
    auto v = Get(section, key);
    if (!v) return def;
    std::string_view s = Trim(*v);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return def;
    std::uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) n = 0u - n;
    return static_cast<int>(n);
}

bool Profile::Set(const std::string& section, const std::string& key, const std::string& value) {
    std::string_view sec = Trim(section), k = Trim(key);
    if (sec.empty() || k.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        sec.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos || k.front() == ';' ||
        k.front() == '[')
        return false;
    std::string line = std::string(k) + "=" + value;
    std::size_t b, e;
    if (!FindSection(section, b, e)) {
        std::string header(1, '[');
        header.append(sec).push_back(']');
        InsertLine(lines_.size(), std::move(header));
        InsertLine(lines_.size(), std::move(line));
        return true;
    }
    std::size_t at = FindKey(b, e, key);
    if (at != std::string::npos) {
        // The key keeps the spelling the file gave it.
        std::string_view oldKey, oldValue;
        KeyLine(lines_[at].text, oldKey, oldValue);
        lines_[at].text = std::string(oldKey) + "=" + value;
        return true;
    }
    // After the section's last non-blank line, so the blank lines that set
    // the next section apart stay in front of it.
    std::size_t insert = e;
    while (insert > b + 1 && Trim(lines_[insert - 1].text).empty()) --insert;
    InsertLine(insert, std::move(line));
    return true;
}

void Profile::Remove(const std::string& section, const std::string& key) {
    std::size_t b, e;
    if (!FindSection(section, b, e)) return;
    std::size_t at = FindKey(b, e, key);
    if (at != std::string::npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<std::string> Profile::Sections() const {
    std::vector<std::string> out;
    for (const auto& l : lines_) {
        std::string_view name;
        if (!HeaderOf(l.text, name)) continue;
        bool seen = false;
        for (const auto& o : out) seen = seen || text::EqualsNoCase(o, name);
        if (!seen) out.emplace_back(name);
    }
    return out;
}

std::vector<std::string> Profile::Keys(const std::string& section) const {
    std::vector<std::string> out;
    std::size_t b, e;
    if (!FindSection(section, b, e)) return out;
    for (std::size_t i = b + 1; i < e; ++i) {
        std::string_view k, v;
        if (!KeyLine(lines_[i].text, k, v)) continue;
        // A key written twice is read from its first line only.
        if (FindKey(b, e, std::string(k)) == i) out.emplace_back(k);
    }
    return out;
}

bool Profile::Save(unsigned newFileMode) const {
    if (loadFailed_) {
        files::SetLastError(loadError_);
        return false;
    }
    std::string data;
    for (const auto& l : lines_) {
        data += l.text;
        data += l.end;
    }
    // A setting written again with the value it has costs a read, not a
    // replacement with its two flushes. Compared with the file as it is now,
    // not as it was loaded, so one another writer changed meanwhile is
    // still written.
    std::string onDisk;
    if (files::ReadWholeFile(path_, &onDisk) && onDisk == data) return true;
    return files::WriteWholeFile(path_, data, newFileMode);
}

}  // namespace orvo::registry
