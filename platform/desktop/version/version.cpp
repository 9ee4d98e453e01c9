/*
 * Builds, keeps and reads version resource blocks in the Windows layout. BuildVersionBlock turns a
 * VersionInfo into a tree of length-prefixed nodes (a root holding the fixed information, a string
 * table and a translation list), and RegisterVersionInfo stores that block under the file name.
 * GetFileVersionInfoSize and GetFileVersionInfo return the block's size or a copy of it, setting
 * the file layer's last error when none is registered. VerQueryValue walks a copied block by a
 * backslash path, parsing each node with bounds checks. The registry is guarded by one mutex;
 * building and querying touch no shared state.
 */
#include "platform/desktop/version/version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::version {
namespace {

// The node type field: binary values are counted in bytes, text values in UTF-16 characters (see
// ParseNode).
constexpr std::uint16_t kTypeBinary = 0;
constexpr std::uint16_t kTypeText = 1;
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
// The thirteen 32-bit words PutFixedInfo writes: 13 × 4 = 52.
constexpr std::size_t kFixedSize = 52;
constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;

// Rounds up to a multiple of 4: 5 → 8, 8 → 8, 0 → 0.
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

void PadTo4(bytes::Writer& w) {
    while (w.size() % 4) w.U8(0);
}

// Keys are stored as UTF-16LE with a 16-bit zero terminator, the form ParseNode reads back up to
// the first zero.
void PutKey(bytes::Writer& w, const std::string& key) {
    for (char16_t c : text::AnsiToUtf16(key)) w.LE16(c);
    w.LE16(0);
}

// One node: header, key, value, children; its length patched at the end.
// Children start on a 32-bit boundary relative to the block's start.
template <typename Body>
void Node(bytes::Writer& w, const std::string& key, std::uint16_t type, std::uint16_t valueLength, Body&& body) {
    // Aligning before recording the start puts every node, and so every sibling, on a 4-byte
    // boundary; the reader steps to the next sibling with Align4 of the child's end.
    PadTo4(w);
    const std::size_t start = w.size();
    // A placeholder length, overwritten once the body is written.
    w.LE16(0);
    w.LE16(valueLength);
    w.LE16(type);
    PutKey(w, key);
    // The value begins on the next boundary after the key, where ParseNode looks for it.
    PadTo4(w);
    body();
    // The length runs from the node's start through its body, excluding the padding the next node
    // adds, and is stored in 16 bits.
    bytes::PutLE16(w.data(), start, static_cast<std::uint16_t>(w.size() - start));
}

// A version as four 16-bit parts, major first: {1, 2, 3, 4} gives High 0x00010002 and Low
// 0x00030004.
std::uint32_t High(const std::uint16_t v[4]) { return std::uint32_t{v[0]} << 16 | v[1]; }
std::uint32_t Low(const std::uint16_t v[4]) { return std::uint32_t{v[2]} << 16 | v[3]; }

void PutFixedInfo(bytes::Writer& w, const VersionInfo& info) {
    w.LE32(kFixedSignature);
    w.LE32(0x00010000);  // structure version 1.0
    w.LE32(High(info.fileVersion));
    w.LE32(Low(info.fileVersion));
    w.LE32(High(info.productVersion));
    w.LE32(Low(info.productVersion));
    w.LE32(0x3F);        // flags mask
    w.LE32(0);           // flags
    w.LE32(0x00040004);  // VOS_NT_WINDOWS32
    w.LE32(1);           // VFT_APP
    w.LE32(0);           // subtype
    w.LE32(0);           // date, high
    w.LE32(0);           // date, low
}

// Language, then code page, as eight upper-case hex digits: 0x0409 and 0x04E4 give "040904E4", the
// string table's key.
std::string TableKey(const VersionInfo& info) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X%04X", info.language, info.codePage);
    return buf;
}

// A node read back: where its value lies and where its children run.
struct Parsed {
    std::size_t end = 0;
    std::u16string key;
    std::uint16_t type = 0;
    std::size_t valueOff = 0, valueBytes = 0, valueLength = 0;
    std::size_t childrenOff = 0;
};

// Gives nullopt for anything not inside [off, limit): fewer than 6 header bytes, a length below
// the header size or past the limit, an unterminated key, or a value running past the node's end.
std::optional<Parsed> ParseNode(bytes::ConstSpan s, std::size_t off, std::size_t limit) {
    // Checking off > limit first keeps limit - off from wrapping.
    if (off > limit || limit - off < 6) return std::nullopt;
    Parsed p;
    const std::size_t length = bytes::GetLE16(s, off);
    if (length < 6 || length > limit - off) return std::nullopt;
    p.end = off + length;
    p.valueLength = bytes::GetLE16(s, off + 2);
    p.type = bytes::GetLE16(s, off + 4);
    std::size_t k = off + 6;
    for (;;) {
        if (p.end - k < 2) return std::nullopt;  // no terminator inside the node
        const char16_t c = bytes::GetLE16(s, k);
        k += 2;
        if (c == 0) break;
        p.key += c;
    }
    // Clamped to the end, so a node ending right after its key has an empty value area instead of
    // an offset past the node.
    p.valueOff = std::min(Align4(k), p.end);
    // A text's length counts characters, anything else bytes.
    p.valueBytes = p.type == kTypeText ? p.valueLength * 2 : p.valueLength;
    if (p.valueBytes > p.end - p.valueOff) return std::nullopt;
    // Children follow the value's padding and are clamped in the same way.
    p.childrenOff = std::min(Align4(p.valueOff + p.valueBytes), p.end);
    return p;
}

// Compared case-insensitively after converting back to ANSI, so "stringfileinfo" finds
// "StringFileInfo".
bool KeyIs(const std::u16string& key, const std::string& name) {
    return text::EqualsNoCase(text::Utf16ToAnsi(key), name);
}

// Splits on either slash and drops empty pieces: "\StringFileInfo\040904E4\CompanyName" gives
// three parts, while "\" or "" gives none, which means the root.
std::vector<std::string> PathParts(const std::string& sub) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : sub) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

std::mutex gMutex;
std::map<std::string, std::vector<std::uint8_t>> gBlocks;  // by upper-case file name

// Only the file name part, upper-cased, is used, so "C:\x\App.exe" and "app.exe" share one entry.
std::string KeyOf(const std::string& path) { return text::Upper(text::FileNamePart(path)); }

// Returns a copy made under the lock, so callers read it without holding the mutex.
std::optional<std::vector<std::uint8_t>> BlockOf(const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gBlocks.find(KeyOf(path));
    if (it == gBlocks.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// The root declares a 52-byte binary value (the fixed information). Its children are
// StringFileInfo, with one table keyed by TableKey holding a text node per string, and
// VarFileInfo/Translation, with 4 binary bytes. A string node's value length counts characters
// plus the terminator: "1.0" gives 4.
std::vector<std::uint8_t> BuildVersionBlock(const VersionInfo& info) {
    bytes::Writer w;
    Node(w, "VS_VERSION_INFO", kTypeBinary, kFixedSize, [&] {
        PutFixedInfo(w, info);
        Node(w, "StringFileInfo", kTypeText, 0, [&] {
            Node(w, TableKey(info), kTypeText, 0, [&] {
                for (const auto& [name, value] : info.strings) {
                    const std::u16string v = text::AnsiToUtf16(value);
                    Node(w, name, kTypeText, static_cast<std::uint16_t>(v.size() + 1), [&] {
                        for (char16_t c : v) w.LE16(c);
                        w.LE16(0);
                    });
                }
            });
        });
        Node(w, "VarFileInfo", kTypeText, 0, [&] {
            Node(w, "Translation", kTypeBinary, 4, [&] {
                w.LE16(info.language);
                w.LE16(info.codePage);
            });
        });
    });
    return w.take();
}

// Builds outside the lock, then replaces any earlier block for the same file name.
void RegisterVersionInfo(const std::string& path, const VersionInfo& info) {
    std::vector<std::uint8_t> block = BuildVersionBlock(info);
    std::lock_guard<std::mutex> lock(gMutex);
    gBlocks[KeyOf(path)] = std::move(block);
}

void RegisterVersionBlockForTesting(const std::string& path, std::vector<std::uint8_t> block) {
    std::lock_guard<std::mutex> lock(gMutex);
    gBlocks[KeyOf(path)] = std::move(block);
}

void ClearVersionInfoForTesting() {
    std::lock_guard<std::mutex> lock(gMutex);
    gBlocks.clear();
}

// Unknown files give 0 and set kErrorResourceTypeNotFound; otherwise the size is in bytes.
std::uint32_t GetFileVersionInfoSize(const std::string& path) {
    auto block = BlockOf(path);
    if (!block) {
        files::SetLastError(kErrorResourceTypeNotFound);
        return 0;
    }
    return static_cast<std::uint32_t>(block->size());
}

bool GetFileVersionInfo(const std::string& path, std::uint32_t size, void* data) {
    auto block = BlockOf(path);
    if (!block || !data) {
        files::SetLastError(kErrorResourceTypeNotFound);
        return false;
    }
    // Copies at most size bytes: a shorter buffer receives a prefix and the call still returns
    // true.
    std::memcpy(data, block->data(), std::min<std::size_t>(size, block->size()));
    return true;
}

// The value points into the caller's block, not a copy. len counts characters, including the
// terminator, for text and bytes otherwise.
bool VerQueryValue(const void* block, std::size_t size, const std::string& subBlock, const void** value,
                   std::uint32_t* len) {
    if (!block || !value || !len) return false;
    const bytes::ConstSpan s(static_cast<const std::uint8_t*>(block), size);
    // The root is parsed against the given size, so a block claiming more than size fails.
    std::optional<Parsed> node = ParseNode(s, 0, s.size());
    if (!node) return false;
    const std::vector<std::string> parts = PathParts(subBlock);
    for (const std::string& part : parts) {
        std::optional<Parsed> found;
        std::size_t off = node->childrenOff;
        // Children are parsed within the parent's end; a malformed child fails the whole query
        // instead of being skipped.
        while (off < node->end) {
            std::optional<Parsed> child = ParseNode(s, off, node->end);
            if (!child) return false;
            if (KeyIs(child->key, part)) {
                found = child;
                break;
            }
            // The next sibling starts at the next 4-byte boundary after this child, matching the
            // builder's PadTo4.
            off = Align4(child->end);
        }
        if (!found) return false;
        node = found;
    }
    // The root's value is the fixed information; a table or list node has
    // no value of its own.
    if (node->valueBytes == 0 && node->type != kTypeText) return false;
    // A caller reads a string table's values as texts (two bytes a
    // character): a binary node there is no text.
    if (!parts.empty() && text::EqualsNoCase(parts[0], "StringFileInfo") && node->type != kTypeText) return false;
    *value = s.data() + node->valueOff;
    *len = static_cast<std::uint32_t>(node->type == kTypeText ? node->valueLength : node->valueBytes);
    return true;
}

}  // namespace orvo::version
