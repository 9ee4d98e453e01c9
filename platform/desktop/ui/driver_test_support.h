// Test helper: runs a small program under the action driver whose main
// window has one button "Go"; its click runs `go` (which opens the dialog a
// test drives with --fill and --answer). Header-only; interface thread.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/driver.h"

namespace orvo::ui::testutil {

// The exit code of the run (99 when the actions do not parse); `log`
// receives the driver's log.
inline int RunGoProgram(const std::vector<std::string>& args, const std::function<void()>& go, std::string* log) {
    std::ostringstream out, logStream;
    const int code = RunProgram([&] {
        ActionDriver driver(out, logStream);
        if (!driver.parse(args)) return 99;
        Application app;
        struct TMain : Form {
            TMain() : Form("TMain") {}
            Button Go{this, "Go", "Go"};
        };
        auto* main = app.createForm<TMain>();
        main->Go.onClick = go;
        main->showForm();
        return driver.run(app);
    });
    if (log) *log = logStream.str();
    return code;
}

}  // namespace orvo::ui::testutil
