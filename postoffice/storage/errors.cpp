/*
 * Keeps the process-wide error callbacks in atomic pointers and reports through them. A fatal
 * report calls the fatal procedure, then the end hook, then ends the process with the engine-fatal
 * exit code and does not return. RaiseError notifies the session first when one is given.
 */
#include "postoffice/storage/errors.h"

#include <atomic>
#include <cstdlib>

#include "platform/base/cmdline/exit_codes.h"

namespace orvo::postoffice {
namespace {
std::atomic<MeErrorProc> g_fatal{nullptr};
std::atomic<MeMessageProc> g_message{nullptr};
std::atomic<MeNftErrorProc> g_nft{nullptr};
std::atomic<ProcessEndHook> g_endHook{nullptr};
}  // namespace

void SetFatalErrorProc(MeErrorProc proc) { g_fatal = proc; }
void SetMessageProc(MeMessageProc proc) { g_message = proc; }
void SetNftErrorProc(MeNftErrorProc proc) { g_nft = proc; }
MeErrorProc FatalErrorProc() { return g_fatal; }
MeMessageProc MessageProc() { return g_message; }
MeNftErrorProc NftErrorProc() { return g_nft; }

void SetProcessEndHook(ProcessEndHook hook) { g_endHook = hook; }

void ReportFatalError(std::int16_t status) {
    // Each pointer is loaded once into a local, so a concurrent Set cannot swap it between the
    // check and the call.
    if (MeErrorProc proc = g_fatal.load()) proc(status, 0, 0);
    if (ProcessEndHook hook = g_endHook.load()) hook(status);
    // Ends at once, as the platform's fatal application exit does: nothing is
    // flushed or closed.
    std::_Exit(cmdline::kExitEngineFatal);
}

void ReportMessage(std::int32_t value) {
    if (MeMessageProc proc = g_message.load()) proc(value);
}

void RaiseError(CSessionLink* session, std::int16_t status) {
    if (session) session->RaiseError(status);
    ReportFatalError(status);
}

}  // namespace orvo::postoffice
