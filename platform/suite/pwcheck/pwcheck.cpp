/*
 * Compares a stored password with a typed one under a mutex, logging each call by name only and
 * honouring a one-shot injected failure.
 */
#include "platform/suite/pwcheck/pwcheck.h"

#include <mutex>

namespace orvo::pwcheck {
namespace {
std::mutex gMutex;
std::vector<std::string> gLog;
bool gFail = false;
}  // namespace

bool PwdVerify(const std::string& stored, const std::string& typed) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gLog.emplace_back("PwdVerify");
        if (gFail) {
            gFail = false;
            return false;
        }
    }
    // The comparison runs after the lock is released. An empty stored text never matches, not even
    // an empty typed one.
    return !stored.empty() && stored == typed;
}

std::vector<std::string> CallLog() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLog;
}

void ClearCallLog() {
    std::lock_guard<std::mutex> lock(gMutex);
    gLog.clear();
}

void FailNextCall() {
    std::lock_guard<std::mutex> lock(gMutex);
    gFail = true;
}

}  // namespace orvo::pwcheck
