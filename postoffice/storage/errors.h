// The engine's error path, as far as storage needs it: the three
// process-wide host procedures (fatal, message, NFT error), the process fatal
// path that ends the process, and CSessionLink, the small interface through
// which a storage object raises a fatal status on its owning session. The
// session itself (valid flag, session error procedure) implements
// CSessionLink; an object without a session raises straight on the process
// fatal path.
//
// A raised status never returns: the host procedures run on the raising
// thread, then the process ends. Tests replace the ending with a hook that
// throws, so they can watch what happened before it.
//
// The procedure slots are process-wide and changed under the engine lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "postoffice/include/status.h"
#include "postoffice/include/tessbase.h"

namespace orvo::postoffice {

// Host callbacks: the engine library's public header defines them, so what
// the engine calls is what a host declares.
using ::MeErrorProc;
using ::MeMessageProc;
using ::MeNftErrorProc;

void SetFatalErrorProc(MeErrorProc proc);
void SetMessageProc(MeMessageProc proc);
void SetNftErrorProc(MeNftErrorProc proc);
MeErrorProc FatalErrorProc();
MeMessageProc MessageProc();
MeNftErrorProc NftErrorProc();

// Calls the fatal procedure with (status, 0, 0) when set, then ends the
// process with cmdline::kExitEngineFatal (no file is closed or flushed).
[[noreturn]] void ReportFatalError(std::int16_t status);
// Calls the message procedure with the value when set.
void ReportMessage(std::int32_t value);

// Replaces the ending of the process (nullptr restores it). The hook must not
// return; tests throw from it. If it returns, the process ends anyway.
using ProcessEndHook = void (*)(std::int16_t status);
void SetProcessEndHook(ProcessEndHook hook);

// What a storage object knows of its owning session.
class CSessionLink {
public:
    virtual ~CSessionLink() = default;
    // The session's error path: marks the session invalid, calls the
    // session's and the process's error procedures, ends the process.
    [[noreturn]] virtual void RaiseError(std::int16_t status) = 0;
    // The kept answer of the temporary-path query (first answer wins).
    std::optional<std::string>& TempPathCache() { return tempPath_; }

private:
    std::optional<std::string> tempPath_;
};

// Raises on the session, or on the process fatal path when there is none.
[[noreturn]] void RaiseError(CSessionLink* session, std::int16_t status);

}  // namespace orvo::postoffice
