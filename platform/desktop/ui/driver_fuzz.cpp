// Arbitrary bytes as actions, run on a small form: with an even first byte
// the rest is split into words here; with an odd one it is written to a file
// the driver reads through "--actions FILE" (comment lines, quotes, nested
// files). Nothing may crash, hang or touch memory it should not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/driver.h"
#include "platform/desktop/ui/listview.h"

namespace {

using namespace orvo::ui;

class Dialog : public Form {
public:
    Dialog() : Form("TDialog") {
        Button1.onClick = [this] {
            if (Edit1.text().empty()) modalResult = Result::None;
        };
    }
    Edit Edit1{this, "Edit1"};
    Button Button1{this, "Button1", "&OK", Result::Ok};
    Button Button2{this, "Button2", "&Cancel", Result::Cancel};
};

class Main : public Form {
public:
    Main() : Form("TMain") {
        caption = "Fuzz";
        ListView1.checkboxes = true;
        ListView1.acceptFiles = true;
        ListView1.add("a", {"1"});
        ListView1.add("b", {"2"});
        ListView1.onDropFiles = [this](const std::vector<std::string>& f) {
            if (ListView1.count() < 50) ListView1.add(f.empty() ? "" : f[0]);
        };
        Open1.onClick = [this] {
            FileDialogRequest r;
            r.multiSelect = true;
            CurrentAnswerer().openFiles(r);
            if (dialog) dialog->showModal();
            ShowMessage("Done?", "Fuzz", Icon::Confirmation, Buttons::YesNoCancel);
        };
        Timer1.onTimer = [this] { Label1.caption += "."; };
        Exit1.onClick = [this] { close(); };
        ListView1.popupMenu = &Popup1;
    }
    Dialog* dialog = nullptr;
    ListView ListView1{this, "ListView1"};
    Label Label1{this, "Label1"};
    ComboBox Combo1{this, "Combo1"};
    Splitter Splitter1{this, "Splitter1", Align::Left};
    MenuItem Open1{menu("&File"), "&Open...", Shortcut::Ctrl('O')};
    MenuItem Exit1{menu("&File"), "E&xit"};
    PopupMenu Popup1{this, "Popup1"};
    MenuItem All1{&Popup1, "Select &All"};
    Timer Timer1{this, "Timer1", 100};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScratchDir dir("driver");  // the action files of the run
    if (size == 0) return 0;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> words;
    // --actions reads files and --wait may ask for a day of timer ticks.
    if (input.find("--wait") != std::string::npos) return 0;
    if (data[0] & 1) {
        const std::string file = dir.str() + "/actions.txt";
        if (!orvo::files::WriteWholeFile(file, input)) std::abort();
        words = {"--actions", file};
    } else {
        std::istringstream lines(input);
        std::string line;
        while (std::getline(lines, line)) {
            if (!SplitActionLine(line, words)) return 0;
        }
        for (const auto& w : words)
            if (w == "--actions") return 0;
    }
    std::ostringstream out, log;
    RunProgram([&] {
        ActionDriver driver(out, log);
        if (!driver.parse(words)) return 0;
        Application app;
        auto* main = app.createForm<Main>();
        main->dialog = app.createForm<Dialog>();
        return driver.run(app);
    });
    return 0;
}
