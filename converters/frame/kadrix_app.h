// Kadrix's application object: binds the install aide at start (the
// program imports it by ordinal, so without the library it cannot start),
// runs the main dialog modally and ends the program.
//
// One per program. Interface thread only.
#pragma once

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

    CKadrixApp();
    bool InitInstance() override;

private:
    InstallAide aide_;
};

}  // namespace orvo::converters
