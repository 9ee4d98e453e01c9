// CSessionErrorPath: the session's half of the engine's fatal error path,
// which the session object derives from. It keeps the session's valid flag
// (1 until a fatal error; MeIsValidSession reports it) and the session error
// procedure, and implements RaiseError: the flag drops to 0, the session
// error procedure and then the process's fatal procedure are called with the
// status, and the process ends. Raising never returns.
//
// CSessionLink is a virtual base here and in CStoreSession, so the session
// that derives from both has one link, one temporary-path cache and this
// RaiseError. Used under the engine lock, on the thread that met the failure.
#pragma once

#include <cstdint>

#include "postoffice/storage/errors.h"

namespace orvo::postoffice {

class CSessionErrorPath : public virtual CSessionLink {
public:
    std::uint16_t Valid() const { return valid_; }
    void SetSessionErrorProc(MeErrorProc proc) { sessionProc_ = proc; }
    MeErrorProc SessionErrorProc() const { return sessionProc_; }
    [[noreturn]] void RaiseError(std::int16_t status) override;

private:
    std::uint16_t valid_ = 1;
    MeErrorProc sessionProc_ = nullptr;
};

}  // namespace orvo::postoffice
