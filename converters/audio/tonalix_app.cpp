#include "converters/audio/tonalix_app.h"

#include "converters/audio/tonalix_dlg.h"
#include "converters/common/action_folder.h"

namespace orvo::converters::sound {

CTonalixApp::CTonalixApp() : mfc::CWinApp("Tonalix") {}

std::string CTonalixApp::ExitCodesHelp() const {
    return R"(Exit codes:
  0                     done
  1                     Tonalix could not start (no install aide), or an
                        action did not succeed: a picked file not listed, a
                        conversion that stopped at a file (the error output
                        names the file and the reason)
)";
}

bool CTonalixApp::InitInstance() {
    mfc::AfxEnableControlContainer();
    Enable3dControls();
    // What runs of this program that were killed left in the private
    // temporary folder goes now.
    (void)ActionFolder::RemoveLeftovers(kRunFolderPrefix);
    CTonalixDlg dlg;
    m_pMainWnd = &dlg;
    // -1: the dialog destroyed itself at start (no install aide).
    if (dlg.DoModal() == -1)
        mfc::AfxPostQuitMessage(kStartFailed);
    else if (dlg.SomeActionFailed())
        mfc::AfxPostQuitMessage(kActionsFailed);
    m_pMainWnd = nullptr;
    // The dialog has closed: the program ends, no message loop follows.
    return false;
}

}  // namespace orvo::converters::sound
