// The VIM library stand-in "Postlink32": the shared library libPostlink32.so
// defines the entry points of vim_api.h (their call layer) over a backend
// (backend.h; the post office in files, post_office.h), and exports the
// post office's own calls (post_office.h, defaults.h) for the tool vimpo and
// for tests. One instance per process: the plug-in reaches it through the
// loader (platform/desktop/loader maps "Postlink32.dll" to this library and binds
// its ordinals through the table it registers when it is loaded), tests and
// the tool link it, and all see one state, one call log and one set of
// faults. It counts as installed while the placeholder "Postlink32.dll"
// lies in the suite's install folder (seed.h).
//
// The call layer: handles are never 0 and name one open object each
// (session, container, message, new message, item stream, address book);
// closing a session closes what was opened through it, and the last end
// (ordinal 7 balancing every ordinal 1) closes everything. Every call but
// ordinal 1 gives 6 while the library is not started. Enumerations give
// pages of at most 10 entries and set the more-flag when entries follow; a
// position is 8 bytes (the last message number handed out, or the index of
// the next name or item). Records are written byte for byte as vim_api.h
// lays them out; texts are cut to their field less one byte for the NUL.
// A damaged store file gives 30 (its message is left out of an
// enumeration) and the call log names the file and the reason.
//
// The call log: one line per call, "<ordinal> <name> <arguments> = <status>"
// followed by what the call handed out, e.g.
//   "4 VimOpenSession "C:\po" "alice" 100 16 = 0 session=1"
//   "17 VimEnumerateMessages container=2 position=0 count=10 = 0 count=10 more=1"
//   "12 VimSetRecipient message=3 97 type=101 = 0 "x@y.com" "x@y.com at smtp""
// (passwords are never written); a call that a fault answered ends in
// " (fault)". The last standin::kCallLogLines lines are kept.
//
// Thread-safe: one lock around every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/standins/vim/vim_api.h"

namespace orvo::vim {

// ---- for tests --------------------------------------------------------------
ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
// The n-th call of `ordinal` from now (1: the next) gives `status` and does
// nothing else; several faults may wait at once.
ORVO_EXPORT void FailCallForTesting(std::uint16_t ordinal, int n, VimStatus status);
// Calls of an ordinal since the last reset.
ORVO_EXPORT int CallCountForTesting(std::uint16_t ordinal);
// Successful starts (ordinal 1) and ends (ordinal 7) since the last reset.
ORVO_EXPORT int StartCountForTesting();
ORVO_EXPORT int EndCountForTesting();
// Handles open now.
ORVO_EXPORT int OpenHandleCountForTesting();
// Back to the state of a fresh process: not started, no handles, no
// faults, counts and log cleared.
ORVO_EXPORT void ResetForTesting();

}  // namespace orvo::vim
