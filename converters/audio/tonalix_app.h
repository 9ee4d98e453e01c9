// Tonalix's application object: runs the main dialog modally and ends the
// program. The dialog binds the install aide itself; when it cannot, the
// dialog never shows and the program ends with kStartFailed. A run in which
// an action did not succeed (a picked file not listed, a conversion that
// failed) ends with kActionsFailed.
//
// One per program. Interface thread only.
#pragma once

#include <string>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/desktop/mfc/app.h"

namespace orvo::converters::sound {

class CTonalixApp : public mfc::CWinApp {
public:
    static constexpr int kStartFailed = cmdline::kExitStartFailed;
    static constexpr int kActionsFailed = cmdline::kExitRefused;

    CTonalixApp();
    bool InitInstance() override;
    std::string ExitCodesHelp() const override;
};

}  // namespace orvo::converters::sound
