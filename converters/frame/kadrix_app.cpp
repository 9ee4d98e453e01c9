#include "converters/frame/kadrix_app.h"

#include "converters/common/action_folder.h"
#include "converters/frame/kadrix_dlg.h"

namespace orvo::converters {

CKadrixApp::CKadrixApp() : mfc::CWinApp("Kadrix") {}

std::string CKadrixApp::ExitCodesHelp() const {
    return R"(Exit codes:
  0                     done
  1                     Kadrix could not start (no install aide), or an
                        action did not succeed: its message box was shown
                        and the error output names the file and the reason
)";
}

bool CKadrixApp::InitInstance() {
    mfc::AfxEnableControlContainer();
    Enable3dControls();
    // What runs of this program that were killed left in the private
    // temporary folder goes now.
    (void)ActionFolder::RemoveLeftovers(kRunFolderPrefix);
    if (!aide_.BindPlacerByOrdinal()) {
        mfc::AfxMessageBox(kNoPlacer, mfc::MB_OK | mfc::MB_ICONERROR);
        mfc::AfxPostQuitMessage(kStartFailed);
        return false;
    }
    {
        CKadrixDlg dlg(aide_);
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
        if (dlg.SomeActionFailed()) mfc::AfxPostQuitMessage(kActionsFailed);
    }
    aide_.ReleasePlacer();
    // The dialog has closed: the program ends, no message loop follows.
    return false;
}

}  // namespace orvo::converters
