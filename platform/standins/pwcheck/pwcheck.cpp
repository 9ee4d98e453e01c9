/*
 * Answers password checks with a constant-time comparison and records each call in a shared call
 * log, whose injected fault makes a call answer false.
 */
#include "platform/standins/pwcheck/pwcheck.h"

#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"

namespace orvo::pwcheck {
namespace {
standin::CallLog<bool> gCalls;
}  // namespace

bool PwdVerify(const std::string& stored, const std::string& typed) {
    if (gCalls.Enter("PwdVerify")) return false;
    // An empty stored text fails before any comparison, so two empty texts never match.
    return !stored.empty() && text::EqualsConstantTime(stored, typed);
}

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }

void ClearCallLogForTesting() { gCalls.Clear(); }

void FailNextCallForTesting(int skip) { gCalls.FailNext(true, skip); }

}  // namespace orvo::pwcheck
