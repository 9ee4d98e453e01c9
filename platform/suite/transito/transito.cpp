#include "platform/suite/transito/transito.h"

#include <atomic>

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
std::atomic<int> g_inits{0};

}  // namespace

void InitImpExp5DLL() {
    standin::Journal("Transito", "InitImpExp5DLL");
    (void)Log().Enter("InitImpExp5DLL");
    ++g_inits;
}
int InitCountForTesting() { return g_inits; }

std::vector<std::string> CallLog() { return Log().Lines(); }
void ClearCallLog() { Log().Clear(); }

}  // namespace orvo::transito
