// The system clipboard (stand-in), in memory, one per process: opened by an
// owner window, emptied, given data blocks by format number, read and
// closed, with the movable global memory blocks that carry the data.
//
// Built as a shared library (libOrvoClipboard.so): a host program and every
// module it loads with dlopen link the same copy, so they see one clipboard,
// as they would see one system clipboard.
//
// Blocks: GlobalAlloc gives a movable block, always zero-filled; a block set
// on the clipboard belongs to the clipboard from then on (it is freed when
// the clipboard is emptied or the format is set again), every other block to
// whoever allocated it. Handles are checked: an unknown or freed handle is
// refused, never followed. Opening fails while another owner has the
// clipboard open; setting, getting and emptying need it open. Nothing
// throws. Thread-safe (one lock for everything).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo::clipboard {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;
// The window that opens the clipboard; any identity the caller chooses
// (null is allowed, as for a task without a window).
using Owner = const void*;

// Standard formats.
inline constexpr unsigned CF_TEXT = 1;  // text of the system code page, zero-terminated
inline constexpr unsigned CF_DIB = 8;   // a device-independent bitmap: header, colours, bits

// Allocation flags (kept for the callers' sake: every block is movable and
// zero-filled whatever is asked).
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned GMEM_SHARE = 0x2000;
inline constexpr unsigned GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new block of `bytes` bytes (0 is allowed); null when memory runs out.
HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes);
// The block's bytes (null for a bad handle); each lock wants one unlock.
void* GlobalLock(HGLOBAL block);
// False when the block is no longer locked afterwards (or the handle is bad).
bool GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);  // 0 for a bad handle
// Null on success, the handle again when it cannot be freed (bad handle, or
// a block the clipboard owns).
HGLOBAL GlobalFree(HGLOBAL block);

[[nodiscard]] bool OpenClipboard(Owner owner);
[[nodiscard]] bool CloseClipboard();
// Frees every block held and makes the opener the clipboard's owner.
[[nodiscard]] bool EmptyClipboard();
// Puts `block` on the clipboard under `format`, replacing what that format
// held; gives the block, or null (clipboard not open, format 0, bad block).
[[nodiscard]] HGLOBAL SetClipboardData(unsigned format, HGLOBAL block);
// The block held under `format`, or null; the clipboard keeps it.
HGLOBAL GetClipboardData(unsigned format);
// The formats held, in the order they were set: 0 gives the first, a format
// gives the one after it, 0 at the end.
unsigned EnumClipboardFormats(unsigned format);
Owner GetClipboardOwner();

// A private format by name: the first registration of a name gives the
// next number from 0xC000 on, every later one (in any letter case) the
// same number, for the life of the process. 0 for an empty name or when
// the numbers run out.
unsigned RegisterClipboardFormatA(const char* name);
// The name a private format was registered with (its first spelling),
// zero-terminated in `buffer` of `size` bytes and cut to fit; gives the
// name's length as copied, 0 for a standard or unknown format or no room.
int GetClipboardFormatNameA(unsigned format, char* buffer, int size);
// Whether the clipboard holds `format` (it need not be open).
bool IsClipboardFormatAvailable(unsigned format);

// ---- for tests ------------------------------------------------------------
// The next OpenClipboard, or the next GlobalAlloc, fails.
void FailNextOpenForTesting();
void FailNextAllocForTesting();
// The next GlobalLock gives null.
void FailNextLockForTesting();
// The text held as CF_TEXT, up to its zero ("" when none), read without
// opening the clipboard.
std::string TextForTesting();
// Blocks alive (allocated or held, not yet freed).
std::size_t LiveBlocksForTesting();
// Closes and empties the clipboard, frees every block, clears pending faults.
void ResetForTesting();

}  // namespace orvo::clipboard
