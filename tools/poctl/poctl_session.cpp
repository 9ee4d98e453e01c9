#include "tools/poctl/poctl_session.h"

#include <cstdio>

#include "platform/base/files/files.h"
#include "postoffice/storage/engine.h"

namespace orvo::postoffice::poctl {

int WithSession(const std::string& folder, const std::string& name, const Front& front,
                const std::function<int(CSession&)>& body) {
    if (!files::DirectoryExists(folder)) {
        std::fflush(stdout);  // what came before stays before it on a shared terminal
        std::fprintf(stderr, "poctl: %s: the folder does not exist\n", folder.c_str());
        return kRefusedEarly;
    }
    EngineLockGuard lock(EngineLock());
    CSession session(front.systemPath(folder), "poctl", 0);
    if (!front.logIn(session, name)) return cmdline::kExitRefused;
    const int result = body(session);
    session.Logout();
    return result;
}

}  // namespace orvo::postoffice::poctl
