// The desktop suite's password verifier (stand-in): tells whether a typed
// text matches a stored password text as the handheld set it. The handheld
// keeps passwords in lower case, so a stored text matches the typed text
// when both are equal byte for byte (callers lower-case what was typed).
// An empty stored text matches nothing: "no password" is the caller's case.
// The comparison takes the same time wherever the texts differ.
//
// Neither text is ever logged, kept or shown: the call log holds the call's
// name only. Fault injection serves tests. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace orvo::pwcheck {

bool PwdVerify(const std::string& stored, const std::string& typed);

// ---- for tests ----------------------------------------------------------
std::vector<std::string> CallLogForTesting();  // "PwdVerify" per call
void ClearCallLogForTesting();
// The next call answers false.
void FailNextCallForTesting(int skip = 0);  // the call after `skip` more calls

}  // namespace orvo::pwcheck
