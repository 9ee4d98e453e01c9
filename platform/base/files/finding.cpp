// Finding by name: find-first/next with patterns and attribute masks, and
// the case-insensitive lookup of a path.
#include "platform/base/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/base/files/files_internal.h"
#include "platform/base/text/text.h"

namespace orvo::files {

using namespace internal;

namespace {

// Case folding of one character by the system code page's rules; characters
// the code page cannot hold (and bytes that are no character, which the
// decoder gives as lone surrogates) compare exactly.
char32_t Fold(char32_t c) {
    // Plain ASCII folds without the code page: only A to Z change.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Negative means the code page has no byte for the character, so it compares as itself.
    int a = text::CodePointToAnsi(c);
    if (a < 0) return c;
    return text::AnsiToCodePoint(static_cast<std::uint8_t>(text::LowerChar(static_cast<char>(a))));
}

std::u32string Folded(const std::string& s) {
    std::u32string d = text::DecodeUtf8(s);
    for (auto& c : d) c = Fold(c);
    return d;
}

// '?' takes exactly one character and '*' any run, the empty one included; on a mismatch the
// latest '*' takes one more character. For "a*c" against "abxc" the star takes nothing, then "b",
// then "bx", and 'c' matches.
bool Glob(const std::u32string& p, const std::u32string& n) {
    std::size_t pi = 0, ni = 0, star = std::u32string::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u32string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    return pi == p.size();
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Folded(a) == Folded(b); }

}  // namespace

// A component missing as written is replaced by the folder entry equal to it ignoring case; once
// one has no such entry, the rest of the path is kept as written, since its folders do not exist
// under those names.
std::string ResolveCase(const std::string& path) {
    if (path.empty()) return path;
    std::vector<std::string> parts;
    std::size_t i = 0;
    // The <= lets a trailing slash give a final empty part; empty parts are skipped below.
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    const bool absolute = path[0] == '/';
    std::string out = absolute ? "/" : "";
    bool resolving = true;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        if (part.empty()) continue;
        std::string chosen = part;
        std::string folder = out.empty() ? "." : out;
        std::string candidate = text::JoinPath(out, part);
        struct stat st;
        if (resolving && part != "." && part != ".." && ::lstat(candidate.c_str(), &st) != 0) {
            resolving = false;
            if (DIR* d = ::opendir(folder.c_str())) {
                std::vector<std::string> matches;
                while (struct dirent* e = ::readdir(d)) {
                    std::string name = e->d_name;
                    if (name != "." && name != ".." && EqualNoCase(name, part)) matches.push_back(name);
                }
                ::closedir(d);
                if (!matches.empty()) {
                    // Entries that fold alike are picked the same way each time: "A.TXT" before
                    // "a.txt" by byte order.
                    std::sort(matches.begin(), matches.end());
                    chosen = matches.front();
                    resolving = true;
                }
            }
        }
        out = text::JoinPath(out, chosen);
    }
    if (!path.empty() && path.back() == '/' && !out.empty() && out.back() != '/') out += '/';
    return out.empty() ? path : out;
}

bool MatchPattern(const std::string& pattern, const std::string& name) {
    std::u32string p = Folded(pattern), n = Folded(name);
    if (Glob(p, n)) return true;
    // E.g. "*.*" misses "README" at first, then the pattern without ".*" matches it; "*." against
    // "notes.txt" finds a dot and fails.
    const bool nameHasDot = n.find(U'.') != std::u32string::npos;
    // "x.*" also takes names without an extension, "x." only those.
    if (p.size() >= 2 && p[p.size() - 2] == U'.' && p.back() == U'*' && !nameHasDot)
        return Glob(p.substr(0, p.size() - 2), n);
    if (!p.empty() && p.back() == U'.' && !nameHasDot) return Glob(p.substr(0, p.size() - 1), n);
    return false;
}

// Reads and filters the whole folder into entries_ at once; Next steps through that list, so later
// changes to the folder are not seen.
bool Finder::First(const std::string& pattern, std::uint32_t mask, FindData* out) {
    entries_.clear();
    pos_ = 0;
    auto slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
    std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
        int err = errno;
        return Fail(err == ENOENT || err == ENOTDIR ? kErrorPathNotFound : ErrorFromErrno(err));
    }
    // Hidden, system and directory entries are dropped unless the mask names their attribute; mask
    // 0 drops all three, and other bits never drop an entry.
    const std::uint32_t excluded = ~mask & (kAttrHidden | kAttrSystem | kAttrDirectory);
    auto consider = [&](const std::string& name, const std::string& full) {
        // A pattern ending in a slash leaves an empty name pattern, which matches nothing.
        if (namePattern.empty() || !MatchPattern(namePattern, name)) return;
        struct stat st;
        // The lstat keeps a link whose target is gone.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) return;
        FindData fd;
        fd.name = name;
        fd.attributes = AttributesOf(st, StoredBitsPath(full));
        if (fd.attributes & excluded) return;
        fd.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
        fd.modified = DateOf(st.st_mtim);
        entries_.push_back(std::move(fd));
    };
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(d);
    // Ignoring case first, then by bytes: "notes.txt", "Photo1.JPG", "README".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        int c = text::CompareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    // "." and ".." come first, except at the root, and as folders they pass only a mask with
    // kAttrDirectory.
    if (FullPath(folder) != "/") {
        consider(".", folder);
        consider("..", text::JoinPath(folder, ".."));
    }
    for (const auto& name : names) consider(name, text::JoinPath(folder, name));
    // kErrorFileNotFound, kept apart from the kErrorNoMoreFiles that Next gives at the list's end.
    if (entries_.empty()) return Fail(kErrorFileNotFound);
    return Next(out);
}

bool Finder::Next(FindData* out) {
    if (pos_ >= entries_.size()) return Fail(kErrorNoMoreFiles);
    // out may be null, which skips an entry.
    if (out) *out = entries_[pos_];
    ++pos_;
    return true;
}

std::vector<FindData> FindAll(const std::string& pattern, std::uint32_t mask) {
    std::vector<FindData> all;
    Finder f;
    FindData d;
    // Stops at the first failure, leaving its error as the last error.
    for (bool ok = f.First(pattern, mask, &d); ok; ok = f.Next(&d)) all.push_back(d);
    return all;
}

}  // namespace orvo::files
