// Process-wide run-time pieces of the post-office engine: the one recursive
// engine lock that every export holds for its whole body, the engine
// allocator (with a failure switch for tests), the pause between two tries of
// a retried file operation together with the counted wait cursor, and the
// engine's string table.
//
// Everything here is process-wide. The lock is thread-safe by nature; the
// allocator switch, the pause hook and the cursor state are meant to be used
// under the engine lock (tests set them from their own thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace orvo::postoffice {

// ---- engine lock --------------------------------------------------------------
// Re-entrant for its owner thread: exports call other exports while holding it.
std::recursive_mutex& EngineLock();
using EngineLockGuard = std::lock_guard<std::recursive_mutex>;

// ---- engine allocator ---------------------------------------------------------
// Never throws: a failed allocation gives null.
void* EngineAlloc(std::size_t bytes);
void EngineFree(void* p);
namespace alloc_fault {
// The n-th engine allocation from now (1 = the next) gives null.
void FailNth(int n);
void Reset();
}  // namespace alloc_fault

// ---- pause and wait cursor ----------------------------------------------------
// One pause between two tries of a retried operation: counts the wait, sets the
// wait cursor (the shape changes after every fourth pause) and sleeps
// `ms` through the clock's sleep, so a fake clock makes waits free.
void WaitPause(std::uint32_t ms);

enum class Cursor { None, SystemWait, EngineOwn };
struct WaitCursorState {
    std::uint16_t counter = 0;  // the engine-wide wait counter (wraps at 16 bits)
    Cursor shape = Cursor::None;
    int shapeChanges = 0;  // times the shown shape changed
    std::uint64_t pauses = 0;
};
WaitCursorState WaitCursor();
void ResetWaitCursor();

// Replaces the sleep of WaitPause (nullptr restores the clock's sleep). Tests
// use it to shorten waits or to look at the cursor at every pause.
void SetPauseHook(std::function<void(std::uint32_t ms)> hook);

// ---- engine string table ------------------------------------------------------
// Copies string `id` into `buf` (cut to size - 1 bytes, zero-terminated) and
// gives its length; 0 and an empty buffer for an id the table does not hold.
[[nodiscard]] int LoadEngineString(int id, char* buf, int size);
// The whole string; empty for an unknown id.
std::string EngineString(int id);

}  // namespace orvo::postoffice
