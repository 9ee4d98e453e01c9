// Tonalix's application object: runs the main dialog modally and ends the
// program. The dialog binds the install aide itself; when it cannot, the
// dialog never shows and the program ends with kStartFailed.
//
// One per program. Interface thread only.
#pragma once

#include "platform/base/cmdline/exit_codes.h"
#include "platform/desktop/mfc/app.h"

namespace orvo::converters::sound {

class CTonalixApp : public mfc::CWinApp {
public:
    static constexpr int kStartFailed = cmdline::kExitStartFailed;

    CTonalixApp();
    bool InitInstance() override;
};

}  // namespace orvo::converters::sound
