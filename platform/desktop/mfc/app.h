// The application object of a dialog program and the runner its main
// function calls. AfxWinMain reads the action language from the command line
// (see platform/desktop/ui/driver.h), makes the toolkit's application, and calls
// InitInstance, which runs the main dialog with DoModal: under actions the
// action driver performs them and prints what --dump asks for; without
// arguments the dialog waits for a person in real time. The exit code is the
// action driver's failure code when an action could not be done, else what
// ExitInstance gives (by default the code AfxPostQuitMessage set, 0 when
// none).
//
// One application object per program. Interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/desktop/mfc/window.h"

namespace orvo::mfc {

class CWinApp {
public:
    explicit CWinApp(std::string appName = {});
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Dialog programs run their dialog here and give false (no message loop
    // of their own follows).
    virtual bool InitInstance() { return false; }
    virtual int ExitInstance();
    // The program's own exit codes, as --help states them after the action
    // language ("Exit codes:" and a line a code); empty when it has none.
    virtual std::string ExitCodesHelp() const { return {}; }

    HICON LoadIcon(int id) const { return mfc::LoadIcon(id); }
    // Kept for the programs' start routines; the toolkit needs neither.
    void Enable3dControls() { threeD_ = true; }
    bool threeDControls() const { return threeD_; }

    std::string m_pszAppName;
    CWnd* m_pMainWnd = nullptr;

private:
    bool threeD_ = false;
};

CWinApp* AfxGetApp();
void AfxEnableControlContainer();
// Ends the program's loop with this exit code.
void AfxPostQuitMessage(int exitCode);

// Runs the program (see the header); the application's name prefixes
// errors in the actions. `start`, when given, runs once the command line is
// read and is neither wrong nor a request for help, before InitInstance
// (where a program makes its data root).
int AfxWinMain(CWinApp& app, int argc, char** argv, const std::function<void()>& start = {});

}  // namespace orvo::mfc
