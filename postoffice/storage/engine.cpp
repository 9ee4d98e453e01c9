/*
 * Implements the engine's process-wide services: one recursive lock created on first use,
 * malloc-based allocation that a test switch can make fail, the counted pause with its wait-cursor
 * state, and a fixed id-to-text table. The cursor state and the pause hook share one mutex,
 * g_cursorMu, which is separate from the engine lock.
 */
#include "postoffice/storage/engine.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/clock/clock.h"
#include "platform/base/faults/faults.h"

namespace orvo::postoffice {

std::recursive_mutex& EngineLock() {
    // As a function-local static, the mutex is built on the first call and every caller gets the
    // same one.
    static std::recursive_mutex lock;
    return lock;
}

namespace {
// Taken at every allocation: while no test sets it, one relaxed load.
faults::LockedFailSwitch<> g_allocFail;

std::mutex g_cursorMu;
WaitCursorState g_cursor;
std::function<void(std::uint32_t)> g_pauseHook;

struct EngineText {
    int id;
    const char* text;
};
// Ids 2 and 7 are not used by the engine and have no text.
constexpr EngineText kStrings[] = {
    {1, "Administrator"},
    {3, " at "},
    {4, "##Directory Updates"},
    {5, "Automatic directory update"},
    {6, "Message Log"},
    {8, "Receipt of %s message"},
    {9, "Drafts"},
    {10, "Re"},
    {11, ":"},
    {12, "To: "},
    {13, "cc: "},
    {14, "Name: "},
    {15, "Chng: "},
    {16, "Locn: "},
    {17, "Addr: "},
    {18, "Cmts: "},
};
}  // namespace

void* EngineAlloc(std::size_t bytes) {
    if (g_allocFail.Take()) return nullptr;
    // A zero-byte request is raised to 1 so that a zero-capacity array still receives a buffer.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void EngineFree(void* p) { std::free(p); }

namespace alloc_fault {
void FailNth(int n) { g_allocFail.FailNth(true, n); }
void Reset() { FailNth(0); }
}  // namespace alloc_fault

void WaitPause(std::uint32_t ms) {
    std::function<void(std::uint32_t)> hook;
    {
        std::lock_guard<std::mutex> l(g_cursorMu);
        ++g_cursor.counter;
        ++g_cursor.pauses;
        // Bit 2 of the counter picks the engine's own cursor, so the shape
        // changes after every fourth pause.
        Cursor shape = (g_cursor.counter & 4) ? Cursor::EngineOwn : Cursor::SystemWait;
        if (shape != g_cursor.shape) {
            g_cursor.shape = shape;
            ++g_cursor.shapeChanges;
        }
        // The hook is copied under the mutex and run after it is released. A hook that calls
        // WaitCursor or SetPauseHook therefore does not deadlock on the non-recursive mutex.
        hook = g_pauseHook;
    }
    if (hook)
        hook(ms);
    else
        clock::Sleep(ms);
}

WaitCursorState WaitCursor() {
    std::lock_guard<std::mutex> l(g_cursorMu);
    return g_cursor;
}

void ResetWaitCursor() {
    std::lock_guard<std::mutex> l(g_cursorMu);
    g_cursor = WaitCursorState{};
}

void SetPauseHook(std::function<void(std::uint32_t)> hook) {
    std::lock_guard<std::mutex> l(g_cursorMu);
    g_pauseHook = std::move(hook);
}

int LoadEngineString(int id, char* buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    // The buffer is emptied before the search, so an unknown id leaves an empty string. A null
    // buffer or a size of 0 or less returns 0 without writing.
    buf[0] = 0;
    for (const auto& s : kStrings) {
        if (s.id != id) continue;
        int n = static_cast<int>(std::strlen(s.text));
        // This leaves room for the terminator: id 4 with size 8 copies 7 bytes, "##Direc".
        if (n > size - 1) n = size - 1;
        std::memcpy(buf, s.text, static_cast<std::size_t>(n));
        buf[n] = 0;
        return n;
    }
    return 0;
}

std::string EngineString(int id) {
    for (const auto& s : kStrings)
        if (s.id == id) return s.text;
    return {};
}

}  // namespace orvo::postoffice
