/*
 * Binds the class library's program start to the toolkit. A file-scope pointer tracks the live
 * application object, and a file-scope code holds the exit code AfxPostQuitMessage last set.
 * AfxWinMain first parses the command line and answers usage errors and help. It then runs the
 * optional start routine, makes the toolkit application and installs the main loop that
 * InitInstance's dialog runs. Finally it folds the driver's failures into the exit code.
 */
#include "platform/desktop/mfc/app.h"

#include <iostream>

#include "platform/base/cmdline/cmdline.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"

namespace orvo::mfc {
namespace {
CWinApp* g_app = nullptr;
int g_quitCode = 0;
}  // namespace

CWinApp::CWinApp(std::string appName) : m_pszAppName(std::move(appName)) { g_app = this; }

CWinApp::~CWinApp() {
    // Only the live object clears the pointer, so destroying an older object never unsets a newer
    // one.
    if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() { return g_quitCode; }

CWinApp* AfxGetApp() { return g_app; }

void AfxEnableControlContainer() {}

void AfxPostQuitMessage(int exitCode) {
    g_quitCode = exitCode;
    if (ui::Application* app = ui::Application::current()) app->terminate(exitCode);
}

int AfxWinMain(CWinApp& app, int argc, char** argv, const std::function<void()>& start) {
    return ui::RunProgram([&] {
        ui::ActionDriver driver(std::cout, std::cerr);
        const cmdline::Program program = ui::ActionProgram(app.m_pszAppName, app.ExitCodesHelp());
        if (!driver.parse(argc, argv)) return program.UsageFailure(driver.error());
        if (driver.helpAsked()) return program.Help();
        if (start) start();
        ui::Application uiApp;
        if (!app.m_pszAppName.empty()) uiApp.setTitle(app.m_pszAppName);
        // With no arguments the loop waits for a person; otherwise the driver performs the
        // actions.
        const bool person = argc <= 1;
        g_quitCode = 0;
        SetMainLoop([&](ui::Application& a) { return person ? a.run() : driver.run(a); });
        struct Unset {
            // Clears the loop on every way out of the runner, an exception from InitInstance
            // included.
            ~Unset() { SetMainLoop(nullptr); }
        } unset;
        app.InitInstance();
        int code = app.ExitInstance();
        if (LastMainLoopResult() == ui::ActionDriver::kActionFailed) return ui::ActionDriver::kActionFailed;
        return code == 0 && driver.stepFailed() ? ui::ActionDriver::kStepFailed : code;
    });
}

}  // namespace orvo::mfc
