/*
 * Keeps one in-memory clipboard per process with the movable memory blocks that carry its data,
 * all in one lazily created State behind a mutex that every exported function takes. Blocks are
 * owned by a map keyed by their own address, so a handle is the block pointer and is looked up
 * before use. The clipboard holds (format, block) pairs in the order set. A block put there is
 * flagged so GlobalFree refuses it, and emptying or replacing its format erases it from the map.
 * Enumeration and availability checks read the formats without opening the clipboard, and fail
 * switches let tests break the next open, allocation or lock.
 */
#include "platform/desktop/clipboard/clipboard.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/faults/faults.h"

#define ORVO_CLIPBOARD_EXPORT __attribute__((visibility("default")))

namespace orvo::clipboard {

// locks counts GlobalLock calls not yet matched by GlobalUnlock. onClipboard is set by
// SetClipboardData and never cleared, because a held block leaves only by being erased from the
// map.
struct GlobalBlock {
    std::vector<std::uint8_t> bytes;
    int locks = 0;
    bool onClipboard = false;
};

namespace {

// Every field is read or written only with mu held. blocks owns every live block, whether
// allocated or held. formats points into it without owning, so dropping a format must erase its
// block from blocks to free it. opener is whoever has the clipboard open now, and owner is whoever
// last emptied it, which survives closing.
struct State {
    std::mutex mu;
    std::unordered_map<GlobalBlock*, std::unique_ptr<GlobalBlock>> blocks;
    bool open = false;
    Owner opener = nullptr;
    Owner owner = nullptr;
    std::vector<std::pair<unsigned, GlobalBlock*>> formats;  // in the order set
    faults::FailSwitch<> failOpen;
    faults::FailSwitch<> failAlloc;
    faults::FailSwitch<> failLock;
    std::vector<std::string> registered;  // format 0xC000 + index, as first given
};

State& S() {
    static State* s = new State;  // never destroyed: callers may run at exit
    return *s;
}

// Turns a caller's handle into a block only when the map holds that address, so a freed or made-up
// pointer is never dereferenced; s.mu must already be held.
GlobalBlock* Known(State& s, HGLOBAL h) { return h != nullptr && s.blocks.count(h) ? h : nullptr; }

// Erasing each held block from the map destroys it through its unique_ptr. A block set under two
// formats is erased once, and the second erase finds nothing.
void FreeHeld(State& s) {
    for (auto& f : s.formats) s.blocks.erase(f.second);
    s.formats.clear();
}

}  // namespace

// The flags are ignored, and assign zero-fills every block. A pending alloc fault is taken before
// anything is allocated. A bad_alloc from allocating, filling or inserting gives null and leaves
// the map unchanged.
ORVO_CLIPBOARD_EXPORT HGLOBAL GlobalAlloc(unsigned, std::size_t bytes) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    if (s.failAlloc.Take()) return nullptr;
    try {
        auto b = std::make_unique<GlobalBlock>();
        b->bytes.assign(bytes, 0);
        GlobalBlock* h = b.get();
        s.blocks.emplace(h, std::move(b));
        return h;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ORVO_CLIPBOARD_EXPORT void* GlobalLock(HGLOBAL block) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    GlobalBlock* b = Known(s, block);
    // The handle is checked first, so a lock fault is used up only by a lock on a known block.
    if (b == nullptr || s.failLock.Take()) return nullptr;
    ++b->locks;
    // A zero-byte block still answers a usable, distinct address.
    return b->bytes.empty() ? static_cast<void*>(b) : b->bytes.data();
}

ORVO_CLIPBOARD_EXPORT bool GlobalUnlock(HGLOBAL block) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    GlobalBlock* b = Known(s, block);
    // Gives true only while locks remain. Locked twice, the first unlock gives true and the second
    // false, and any further unlock gives false without going below zero.
    if (b == nullptr || b->locks == 0) return false;
    return --b->locks > 0;
}

ORVO_CLIPBOARD_EXPORT std::size_t GlobalSize(HGLOBAL block) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    GlobalBlock* b = Known(s, block);
    return b ? b->bytes.size() : 0;
}

ORVO_CLIPBOARD_EXPORT HGLOBAL GlobalFree(HGLOBAL block) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    GlobalBlock* b = Known(s, block);
    // A held block and an unknown handle both come back unchanged, so a non-null result means
    // nothing was freed.
    if (b == nullptr || b->onClipboard) return block;
    s.blocks.erase(b);
    return nullptr;
}

ORVO_CLIPBOARD_EXPORT bool OpenClipboard(Owner owner) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    if (s.failOpen.Take()) return false;
    // The same owner may reopen while it holds the clipboard. Null is an identity like any other,
    // so two null openers count as the same owner. The open fault is taken before this check, even
    // when the clipboard is free.
    if (s.open && s.opener != owner) return false;
    s.open = true;
    s.opener = owner;
    return true;
}

ORVO_CLIPBOARD_EXPORT bool CloseClipboard() {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    if (!s.open) return false;
    s.open = false;
    // Only the opener is cleared; owner keeps whoever last emptied the clipboard.
    s.opener = nullptr;
    return true;
}

ORVO_CLIPBOARD_EXPORT bool EmptyClipboard() {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    if (!s.open) return false;
    FreeHeld(s);
    // Ownership passes to the current opener only here, not on opening.
    s.owner = s.opener;
    return true;
}

ORVO_CLIPBOARD_EXPORT HGLOBAL SetClipboardData(unsigned format, HGLOBAL block) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    GlobalBlock* b = Known(s, block);
    // Format 0 is refused because EnumClipboardFormats uses 0 both to start the list and to end
    // it.
    if (!s.open || format == 0 || b == nullptr) return nullptr;
    auto it = std::find_if(s.formats.begin(), s.formats.end(), [&](const auto& f) { return f.first == format; });
    if (it != s.formats.end()) {
        // Replacing a format frees the block it held, unless the same block is set again and would
        // be destroyed while still held. The replaced handle becomes unknown to every Global
        // function.
        if (it->second != b) s.blocks.erase(it->second);
        it->second = b;
    } else {
        // New formats go to the end, which is the order enumeration reports.
        s.formats.emplace_back(format, b);
    }
    b->onClipboard = true;
    return b;
}

ORVO_CLIPBOARD_EXPORT HGLOBAL GetClipboardData(unsigned format) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    // Unlike enumeration and IsClipboardFormatAvailable, reading needs the clipboard open, by any
    // owner. The handle returned stays the clipboard's.
    if (!s.open) return nullptr;
    for (const auto& f : s.formats)
        if (f.first == format) return f.second;
    return nullptr;
}

ORVO_CLIPBOARD_EXPORT unsigned EnumClipboardFormats(unsigned format) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    // With formats held as {CF_TEXT, CF_DIB}, 0 gives 1, 1 gives 8, 8 gives 0, and a format not
    // held gives 0.
    if (format == 0) return s.formats.empty() ? 0 : s.formats.front().first;
    for (std::size_t i = 0; i + 1 < s.formats.size(); ++i)
        if (s.formats[i].first == format) return s.formats[i + 1].first;
    return 0;
}

ORVO_CLIPBOARD_EXPORT Owner GetClipboardOwner() {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    return s.owner;
}

ORVO_CLIPBOARD_EXPORT unsigned RegisterClipboardFormatA(const char* name) {
    // Null and empty names get 0, which no registration ever returns.
    if (name == nullptr || *name == 0) return 0;
    // Names compare without regard to letter case (ASCII letters).
    auto fold = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return t;
    };
    // The new name is folded once here, and each stored name is folded again as it is compared,
    // because stored names keep their first spelling.
    const std::string key = fold(name);
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    for (std::size_t i = 0; i < s.registered.size(); ++i)
        if (fold(s.registered[i]) == key) return 0xC000u + static_cast<unsigned>(i);
    // At most 0x4000 names, so the largest number handed out is 0xC000 + 0x3FFF = 0xFFFF.
    if (s.registered.size() >= 0x4000) return 0;
    s.registered.push_back(name);
    return 0xC000u + static_cast<unsigned>(s.registered.size() - 1);
}

ORVO_CLIPBOARD_EXPORT int GetClipboardFormatNameA(unsigned format, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Written before any check, so every failure leaves an empty string in the buffer.
    buffer[0] = 0;
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    if (format < 0xC000u || format - 0xC000u >= s.registered.size()) return 0;
    const std::string& name = s.registered[format - 0xC000u];
    // Cut to size - 1 to keep room for the zero. A 30-character name in 7 bytes copies 6
    // characters and returns 6.
    const std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
    name.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

ORVO_CLIPBOARD_EXPORT bool IsClipboardFormatAvailable(unsigned format) {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    return std::any_of(s.formats.begin(), s.formats.end(), [&](const auto& f) { return f.first == format; });
}

ORVO_CLIPBOARD_EXPORT void FailNextLockForTesting() {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    s.failLock.FailNext(true);
}

ORVO_CLIPBOARD_EXPORT void FailNextOpenForTesting() {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    s.failOpen.FailNext(true);
}

ORVO_CLIPBOARD_EXPORT void FailNextAllocForTesting() {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    s.failAlloc.FailNext(true);
}

ORVO_CLIPBOARD_EXPORT std::string TextForTesting() {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    for (const auto& f : s.formats) {
        // Only the first CF_TEXT entry is read, without the clipboard being opened or the block
        // locked.
        if (f.first != CF_TEXT) continue;
        const auto& bytes = f.second->bytes;
        const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        return std::string(bytes.begin(), end);
    }
    return {};
}

ORVO_CLIPBOARD_EXPORT std::size_t LiveBlocksForTesting() {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    return s.blocks.size();
}

// Registered format names are not cleared, so numbers given before a reset stay valid after it.
ORVO_CLIPBOARD_EXPORT void ResetForTesting() {
    State& s = S();
    std::lock_guard<std::mutex> l(s.mu);
    s.formats.clear();
    s.blocks.clear();
    s.open = false;
    s.opener = s.owner = nullptr;
    s.failOpen.Clear();
    s.failAlloc.Clear();
    s.failLock.Clear();
}

}  // namespace orvo::clipboard
