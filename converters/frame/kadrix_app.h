// Kadrix's application object: binds the install aide at start (the
// program imports it by ordinal, so without the library it cannot start),
// runs the main dialog modally and ends the program: with kActionsFailed
// when an action did not succeed (its message box shown, the file and the
// reason on the error output).
//
// One per program. Interface thread only.
#pragma once

#include <string>

#include "converters/common/install_aide.h"
#include "platform/base/cmdline/exit_codes.h"
#include "platform/desktop/mfc/app.h"

namespace orvo::converters {

class CKadrixApp : public mfc::CWinApp {
public:
    // What a person sees when the install aide cannot be bound; the program
    // then ends with kStartFailed.
    static constexpr const char* kNoPlacer = "Placer.dll could not be loaded; Kadrix cannot start.";
    static constexpr int kStartFailed = cmdline::kExitStartFailed;
    static constexpr int kActionsFailed = cmdline::kExitRefused;

    CKadrixApp();
    bool InitInstance() override;
    std::string ExitCodesHelp() const override;

private:
    InstallAide aide_;
};

}  // namespace orvo::converters
