// What every post-office command of poctl shares: the rest of poctl (the
// login, the status lines, paths) handed in as a Front, and the login the
// commands start with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/cmdline/exit_codes.h"
#include "postoffice/api/session.h"

namespace orvo::postoffice::poctl {

// What a command gives when it refuses before the engine is asked (a folder
// that is not there): there is nothing to report on then.
inline constexpr int kRefusedEarly = -1;

// What each status the engine answers means, one text per code ("unknown
// status" only for a code the engine never gives).
const char* StatusMeaning(std::int16_t status);
// What a status the engine raised on its fatal path means: -1 there is a
// damaged file (a link, chain or block that cannot be read), never a refusal.
const char* FatalMeaning(std::int16_t status);
// Prints "WHAT: status S (MEANING)": on standard output for 0, on standard
// error for any other status (a failure), after what came before it.
void PrintStatusLine(const std::string& what, std::int16_t status, const std::string& meaning);
// The same for a whole line that reports `status`.
void PrintResultLine(std::int16_t status, const std::string& line);

// The exit status of a command that did all it was asked, or not.
inline int ExitStatus(bool ok) { return ok ? cmdline::kExitOk : cmdline::kExitRefused; }

struct Front {
    // Logs in as NAME (the password from standard input); true when logged in.
    std::function<bool(CSession&, const std::string&)> logIn;
    // Prints "WHAT: status N (MEANING)"; true for 0.
    std::function<bool(const char*, std::int16_t)> printStatus;
    // The folder as the engine takes it: in Windows-1252, as the session
    // keeps it (PostOfficeFolder), one path for every command.
    std::function<std::string(const std::string&)> systemPath;
};

// Opens the post office in FOLDER under the engine lock, logs in as NAME and
// runs `body` on the session, logging out after it. kRefusedEarly when the
// folder does not exist (nothing was asked of the engine), kExitRefused when
// the login fails, else what `body` gives.
int WithSession(const std::string& folder, const std::string& name, const Front& front,
                const std::function<int(CSession&)>& body);

}  // namespace orvo::postoffice::poctl
