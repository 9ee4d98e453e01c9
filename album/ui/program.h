// The album program's entry: one instance per desktop session (a second
// start brings the first one's main window forward and ends), the splash
// picture while the main window is built, the forms created at start, the
// main window served to later starts, and the message loop.
#pragma once

#include <functional>
#include <string>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

inline constexpr const char* kInstanceMutex = "AWomanWithHighHeelIsDangous";
inline constexpr const char* kMainWindowClass = "TMainConvFrame";
inline constexpr const char* kSplashFile = "AlbumSplash.bmp";

// The start-up splash: borderless, 420 x 320, centred, the bitmap filling it.
class TSplashScreen : public ui::Form {
public:
    explicit TSplashScreen(const std::string& bitmap);
    ui::Image Image1{this, "Image1"};
};

// The progress form created at start beside the main window; the parts that
// show progress in it fill it.
class TFormProg : public ui::Form {
public:
    TFormProg();
};

// "AlbumSplash.bmp" in the program's folder, else in its
// "Components/Resources" subfolder; "" when neither holds it.
std::string FindSplashBitmap();

// The second start's part: finds the first instance's main window, restores
// it when minimised and brings it to the front by the rules of the running
// system's version.
void BringFirstInstanceForward();

// Exit codes (cmdline's): 0 done, 1 the program could not start, 2 an
// action failed (the action driver's), 3 the actions given were not run
// (another instance was running, or the start opened no user).
using cmdline::kExitActionsNotRun;
// The exit codes as --help lists them below the action language.
const char* ExitCodesHelp();

// The whole program: gives the exit code. `loop` runs the message loop (the
// application's own, or the action driver's) once the forms exist. A start
// that finds another instance hands over to it; a bare start then gives 0,
// one with actions (`actionsGiven`) says on standard error that they were
// not run and gives kExitActionsNotRun, so a script can tell it from
// success. So does a start with actions whose main window closed at its
// user gate (ClosedAtStart). A start whose single-instance lock cannot be
// made while no instance answers says why on standard error and gives 1.
int RunPictorin(const std::function<int(ui::Application&)>& loop, bool actionsGiven = false);

}  // namespace orvo::album
