// The exports that need no engine object: the start and end hooks, the
// version and the process-wide procedures.
#include "postoffice/api/export_frame.h"
#include "postoffice/api/session.h"
#include "postoffice/include/tessbase.h"
#include "postoffice/storage/errors.h"

using namespace orvo::postoffice;
using exports::Locked;

extern "C" {

// The engine needs no start-up or shutdown of its own: both hooks take the
// lock and do nothing else (the value is accepted and not used).
void MeInit(uint32_t) {
    Locked([] {});
}

void MeTerminate(void) {
    Locked([] {});
}

uint16_t MeVersion(void) { return kEngineVersion; }

void MeSetFatalErrorProc(MeErrorProc proc) {
    Locked([&] { SetFatalErrorProc(proc); });
}

void MeSetMessageProc(MeMessageProc proc) {
    Locked([&] { SetMessageProc(proc); });
}

void MeSetNftErrorProc(MeNftErrorProc proc) {
    Locked([&] { SetNftErrorProc(proc); });
}

}  // extern "C"
