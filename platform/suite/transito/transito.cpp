#include "platform/suite/transito/transito.h"

#include "platform/standin/call_log.h"
#include "platform/standin/journal.h"

namespace orvo::transito {
namespace {

standin::CallLog<bool>& Log() {
    // An object, not a leaked pointer: the library may be unloaded with
    // the module that loaded it.
    static standin::CallLog<bool> log;
    return log;
}
standin::StartCall& Start() {
    static standin::StartCall start;
    return start;
}

}  // namespace

void InitImpExp5DLL() {
    const std::string line = Start().Run("InitImpExp5DLL");
    standin::Journal("Transito", line);
    (void)Log().Enter(line);
}
int InitCountForTesting() { return Start().Started(); }
void FailNextInitForTesting() { Start().FailNext(); }

std::vector<std::string> CallLogForTesting() { return Log().Lines(); }
void ClearCallLogForTesting() { Log().Clear(); }

}  // namespace orvo::transito
