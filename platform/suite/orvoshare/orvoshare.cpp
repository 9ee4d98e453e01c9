#include "platform/suite/orvoshare/orvoshare.h"

#include "platform/standin/call_log.h"
#include "platform/standin/journal.h"

namespace orvo::orvoshare {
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

void Enter(const std::string& line) {
    standin::Journal("OrvoShare", line);
    (void)Log().Enter(line);
}

}  // namespace

void ShareLibraryInit() { Enter(Start().Run("ShareLibraryInit")); }
int InitCountForTesting() { return Start().Started(); }
void FailNextInitForTesting() { Start().FailNext(); }

std::string DeleteBackslashOrSlash(std::string_view path) {
    Enter("DeleteBackslashOrSlash \"" + std::string(path) + "\"");
    bool driveRoot = path.size() == 3 && path[1] == ':';
    if (!path.empty() && !driveRoot && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    return std::string(path);
}

std::vector<std::string> CallLogForTesting() { return Log().Lines(); }
void ClearCallLogForTesting() { Log().Clear(); }

}  // namespace orvo::orvoshare
