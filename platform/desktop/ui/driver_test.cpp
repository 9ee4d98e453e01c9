// The action driver end to end on a small test form: clicks, answers, picks,
// selections, timers, drops and the dump text.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "platform/base/cmdline/interrupt.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/driver.h"
#include "platform/desktop/ui/driver_test_support.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/radio_button.h"

namespace orvo::ui {
namespace {

// A modal rename dialog whose OK button is the default: the OK handler refuses an empty name with
// an information box and keeps the dialog open, so a driven run must answer that box and then
// press OK again.
class TRename : public Form {
public:
    TRename() : Form("TRename") {
        caption = "Rename";
        // Typed text past 16 characters is cut off: the rename test fills a long name and expects
        // the row to read "A name longer th", which is exactly its first 16 characters.
        Edit1.maxLength = 16;
        Button1.isDefault = true;
        Button1.onClick = [this] {
            if (Edit1.text().empty()) {
                ShowMessage("The Name can not be null!", ApplicationTitle(), Icon::Information);
                // Resetting modalResult to None after the refusal is what keeps the dialog up; the
                // driver logs that as "(the dialog stays open)" and dumps the dialog's controls
                // again before the next press.
                modalResult = Result::None;
            }
        };
    }
    Label Label3{this, "Label3", "New name :"};
    Edit Edit1{this, "Edit1"};
    Button Button1{this, "Button1", "&OK", Result::Ok};
    Button Button2{this, "Button2", "&Cancel", Result::Cancel};
};

// The main window every RunProgramWith test drives. Each handler leaves a trace in Label1, a
// status panel or a list row, so one final --dump shows what the clicks, picks and answers did.
// The member order below is the order the dump lists the controls in.
class TTestFrame : public Form {
public:
    TTestFrame() : Form("TTestFrame") {
        caption = "Vistello(1.0)";
        // The window size sets the layout the dump reports; with Panel2 aligned left at width 100,
        // the dump shows "Panel Panel2 100x461".
        setBounds(0, 0, 640, 480);
        // Only panel 0 gets a width here; the dump shows panel 1 at width 50, which the status bar
        // sets by itself.
        StatusBar1.panel(0).width = 244;
        ListView2.columns = {{"File Name", 100}, {"Title", 100}};
        ListView2.checkboxes = true;
        ListView2.acceptFiles = true;
        ListView2.popupMenu = &PopupMenu2;
        ListView2.setAlign(Align::Client);
        // Only a selection writes panel 1, never a deselection. After the row it names is deleted,
        // the text stays: the click test ends with "Selected a.jpg" even though that row is gone.
        ListView2.onSelectItem = [this](ListItem* it, bool sel) {
            if (sel) StatusBar1.panel(1).text = "Selected " + it->caption;
        };
        // A drop adds one row per path, captioned with just the file-name part. The path need not
        // exist: the drop test drops a file it never wrote.
        ListView2.onDropFiles = [this](const std::vector<std::string>& files) {
            for (const auto& f : files) ListView2.add(text::FileNamePart(f), {"Dropped"});
        };
        UserList.items = {"Ann", "Bob", "Edit User ..."};
        // Index 0 makes the dump open with text="Ann" index=0 and mark "Ann" as selected.
        UserList.setItemIndex(0);
        UserList.onChange = [this] { Label1.caption = "User " + UserList.text(); };
        // The file list comes from whoever answers dialogs. Under the driver that is the next
        // --pick, so each picked path becomes a row with "No Title", in the order it was picked.
        AddPicture1.onClick = [this] {
            FileDialogRequest req;
            req.title = "Add Picture";
            req.multiSelect = true;
            for (const auto& f : CurrentAnswerer().openFiles(req)) ListView2.add(text::FileNamePart(f), {"No Title"});
        };
        // Does nothing without a selected row. With one, it asks Yes/No and removes the row only
        // on Yes. A --answer OK for this box fails the run, because the box has no OK button.
        DeletePicture1.onClick = [this] {
            ListItem* it = ListView2.selected();
            if (!it) return;
            if (ShowMessage("Delete " + it->caption + "?", ApplicationTitle(), Icon::Confirmation, Buttons::YesNo) ==
                Result::Yes)
                ListView2.remove(it->index());
        };
        // Loads the selected caption into the dialog and writes the edited text back only when the
        // dialog ends with Ok. A Cancel, including one pressed by a sent message, leaves the row
        // as it was.
        Rename1.onClick = [this] {
            ListItem* it = ListView2.selected();
            if (!it) return;
            rename_->Edit1.setText(it->caption);
            if (rename_->showModal() == Result::Ok) it->caption = rename_->Edit1.text();
        };
        Exit1.onClick = [this] { close(); };
        // A folder request. An empty result (no --pick-folder given, or a file pick that does not
        // fit a folder dialog) writes "cancelled"; otherwise panel 0 shows "to " plus the first
        // path.
        Export1.onClick = [this] {
            FileDialogRequest req;
            req.title = "Export to";
            req.folder = true;
            auto picked = CurrentAnswerer().openFiles(req);
            StatusBar1.panel(0).text = picked.empty() ? "cancelled" : "to " + picked[0];
        };
        // Checked items are marked "checked" in the dump.
        ShowList1.checked = true;
        // An invisible item is left out of the dump, and clicking it fails with "no menu item"
        // rather than with a "disabled" error.
        Hidden1.visible = false;
        Hidden1.checked = true;
        SelectAll1.onClick = [this] { ListView2.checkAll(true); };
        // Each tick adds one to the counter. Firing once and then waiting 4000 ms at the 2000 ms
        // interval gives 1 + 2 ticks, hence "Tick 3" in the timer test.
        Timer1.onTimer = [this] { Label1.caption = "Tick " + std::to_string(++ticks_); };
        // The toolbar button reuses the menu handler, so it asks for picks exactly as the menu
        // item does.
        NewButton.onClick = [this] { AddPicture1.click(); };
        IconList1.onClick = [this] {
            IconList1.checked = true;
            DetailList1.checked = false;
        };
        // Attaching ViewMenu as the dropdown is what lets the path "ToolBar1/View/Icon List" reach
        // IconList1 through the toolbar.
        ViewButton.dropdownMenu = &ViewMenu;
        Filter.onChange = [this] { Label1.caption = "Filter " + Filter.text(); };
        Panel2.setWidth(100);
        Panel2.setAlign(Align::Left);
        // Widths of 40 and below are refused. "--size Splitter1=30" is logged as "refused the size
        // 30", and 150 is accepted.
        Splitter1.onCanResize = [](int& n, bool& accept) { accept = n > 40; };
        // Panel 0 follows the panel width plus 4: after sizing to 150 the dump shows width=154.
        Splitter1.onMoved = [this] { StatusBar1.panel(0).width = Panel2.width() + 4; };
        // A double click without a selected row leaves the status bar unchanged.
        ListView2.onDblClick = [this] {
            if (ListView2.selected()) StatusBar1.panel(0).text = "Open " + ListView2.selected()->caption;
        };
    }
    // The third argument is the panel count; the dump lists panels [0] and [1].
    StatusBar StatusBar1{this, "StatusBar1", 2};
    ToolBar ToolBar1{this, "ToolBar1"};
    ToolButton NewButton{&ToolBar1, "ToolButton1", "&New"};
    // A separator button is dumped as "-" with no caption.
    ToolButton Sep1{&ToolBar1, "ToolButton2", "", ToolButtonStyle::Separator};
    ToolButton ViewButton{&ToolBar1, "ToolButton3", "&View ", ToolButtonStyle::DropDown};
    ComboBox UserList{this, "UserList"};
    Label Label1{this, "Label1", "Albums"};
    Edit Filter{this, "Filter"};
    Panel Panel2{this, "Panel2"};
    // A left-aligned splitter resizes the control before it; the dump names it as resizes=Panel2,
    // and --size Splitter1=N sets that panel's width.
    Splitter Splitter1{this, "Splitter1", Align::Left};
    ListView ListView2{this, "ListView2"};
    // Shares Ctrl+A with the pop-up's SelectAll1; the shortcut test shows --key Ctrl+A reaching
    // this main-menu item.
    MenuItem AddPicture1{menu("&File"), "&Add Picture...", Shortcut::Ctrl('A')};
    // The fourth argument gives the item a name, so "--click DeletePicture1" can reach it by name
    // as well as by its menu path.
    MenuItem DeletePicture1{menu("&File"), "&Delete Picture...", Shortcut::Of(VK_DELETE), "DeletePicture1"};
    MenuItem Rename1{menu("&File"), "&Rename..."};
    MenuItem Export1{menu("&File"), "Export Picture...."};
    // A "-" caption makes a separator, dumped as a bare "-".
    MenuItem N1{menu("&File"), "-"};
    MenuItem Exit1{menu("&File"), "&Exit"};
    MenuItem ShowList1{menu("&View"), "Show &List"};
    MenuItem Hidden1{menu("&View"), "Show the Other Image Resource"};
    PopupMenu PopupMenu2{this, "PopupMenu2"};
    MenuItem SelectAll1{&PopupMenu2, "Select &All", Shortcut::Ctrl('A')};
    PopupMenu ViewMenu{this, "ViewMenu"};
    MenuItem IconList1{&ViewMenu, "&Icon List"};
    MenuItem DetailList1{&ViewMenu, "&Detail List"};
    // Created with a 2000 ms interval and switched off, so "--fire Timer1" fails unless a set-up
    // enables it first.
    Timer Timer1{this, "Timer1", 2000, false};

    // Filled in by RunProgramWith. Rename1 dereferences it without a check, so it must be set
    // before any rename click.
    TRename* rename_ = nullptr;

private:
    // Counts the ticks across both fired and elapsed ones, so the label shows the running total.
    int ticks_ = 0;
};

// Runs the test program with these arguments; gives the exit code.
struct Outcome {
    // Stays -1 unless RunProgram returns a code; out holds what --dump printed and log holds the
    // driver's record of actions, boxes and dialogs.
    int code = -1;
    std::string out, log;
};

// Runs a program whose forms `makeForms` creates under the action driver.
Outcome RunDriver(const std::vector<std::string>& args, const std::function<void(Application&)>& makeForms) {
    // Both streams outlive the driver and are copied into the result only after RunProgram has
    // returned, so the text written at the end of the run is included.
    std::ostringstream out, log;
    Outcome r;
    r.code = RunProgram([&] {
        ActionDriver driver(out, log);
        // A parse failure returns 99 before any Application exists, so no form is built and no
        // action runs. The log then holds exactly "parse: " and the message, which the column test
        // compares word for word.
        if (!driver.parse(args)) {
            log << "parse: " << driver.error() << "\n";
            return 99;
        }
        Application app;
        makeForms(app);
        // The forms are made only after the arguments have parsed, and the run happens on the same
        // driver that parsed them.
        return driver.run(app);
    });
    r.out = out.str();
    r.log = log.str();
    return r;
}

// Builds the standard program: title "Test", the main frame with its rename dialog, and two rows.
// The optional set-up runs last, after the rows exist and before the driver runs its first action,
// so it can change handlers or show a box that answers given ahead of the first action will take.
Outcome RunProgramWith(const std::vector<std::string>& args,
                       const std::function<void(Application&, TTestFrame&)>& setUp = {}) {
    return RunDriver(args, [&](Application& app) {
        // This title is what ApplicationTitle gives the message boxes; the log lines read
        // MessageBox "Test".
        app.setTitle("Test");
        auto* main = app.createForm<TTestFrame>();
        main->rename_ = app.createForm<TRename>();
        // Only shown windows appear in the dump; the rename dialog is created but not shown, so it
        // stays out.
        main->showForm();
        main->ListView2.add("Holiday", {"My trip"});
        main->ListView2.add("Caf\xE9", {"Paris"});
        if (setUp) setUp(app, *main);
    });
}

// Constructing the driver is enough to have beeps logged: no program runs, and each call is
// written as "MessageBeep <n>".
TEST(ActionDriver, BeepsAreLogged) {
    std::ostringstream out, log;
    ActionDriver driver(out, log);
    MessageBeep(0);
    MessageBeep(16);
    EXPECT_EQ(log.str(), "MessageBeep 0\nMessageBeep 16\n");
}

// The dump lists only what is visible: the hidden "View" item, the pop-up menus, the timer and the
// unshown rename dialog are all absent. Controls come in declaration order, one indent level per
// level of nesting, with the state of each control after its name.
TEST(ActionDriver, DumpShowsTheVisibleWindowsAsAStableTree) {
    Outcome r = RunProgramWith({"--dump"});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(r.out,
              "Form TTestFrame \"Vistello(1.0)\"\n"
              "  Menu\n"
              "    \"&File\"\n"
              "      \"&Add Picture...\" Ctrl+A\n"
              "      \"&Delete Picture...\" Del\n"
              "      \"&Rename...\"\n"
              "      \"Export Picture....\"\n"
              "      -\n"
              "      \"&Exit\"\n"
              "    \"&View\"\n"
              "      \"Show &List\" checked\n"
              "  StatusBar StatusBar1\n"
              "    [0] \"\" width=244\n"
              "    [1] \"\" width=50\n"
              "  ToolBar ToolBar1\n"
              "    ToolButton ToolButton1 \"&New\"\n"
              "    ToolButton ToolButton2 -\n"
              "    ToolButton ToolButton3 \"&View \" dropdown\n"
              "  ComboBox UserList text=\"Ann\" index=0\n"
              "    \"Ann\" selected\n"
              "    \"Bob\"\n"
              "    \"Edit User ...\"\n"
              "  Label Label1 \"Albums\"\n"
              "  Edit Filter text=\"\"\n"
              "  Panel Panel2 100x461\n"
              "  Splitter Splitter1 resizes=Panel2\n"
              "  ListView ListView2 columns=\"File Name\",\"Title\" count=2\n"
              "    [ ] \"Holiday\" \"My trip\"\n"
              "    [ ] \"Café\" \"Paris\"\n");
}

// Traced: the picks add a.jpg and b.jpg, giving four rows. Deleting Holiday is answered No. "#2"
// counts from zero, so it picks a.jpg, which Del (the Delete shortcut) removes on "yes". Bob
// changes Label1, and Café gets checked. Menu paths match with or without the ampersands, and
// answers match regardless of case.
TEST(ActionDriver, ClicksPicksAndAnswersDriveTheHandlers) {
    testing::ScratchDir dir;
    // The picked files are written to disk here, though a later test shows that missing paths are
    // passed on as well.
    testing::WriteAll(dir / "a.jpg", std::string("x"));
    testing::WriteAll(dir / "b.jpg", std::string("y"));
    Outcome r = RunProgramWith({"--click",
                                "File/Add Picture...",
                                "--pick",
                                (dir / "a.jpg").string(),
                                (dir / "b.jpg").string(),
                                "--select",
                                "ListView2=Holiday",
                                "--click",
                                "&File/&Delete Picture...",
                                "--answer",
                                "No",
                                "--select",
                                "ListView2=#2",
                                "--key",
                                "Del",
                                "--answer",
                                "yes",
                                "--select",
                                "UserList=Bob",
                                "--check",
                                "ListView2=Café",
                                "--click",
                                "ToolBar1/View/Icon List",
                                "--dump"});
    EXPECT_EQ(r.code, 0) << r.log;
    // Panel 1 still names a.jpg after that row was deleted, because only a selection writes this
    // panel.
    std::string want =
        "  StatusBar StatusBar1\n"
        "    [0] \"\" width=244\n"
        "    [1] \"Selected a.jpg\" width=50\n";
    EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    // Three rows remain: Holiday (kept after the No), Café (now checked) and b.jpg. a.jpg was
    // deleted on the Yes.
    want =
        "  Label Label1 \"User Bob\"\n"
        "  Edit Filter text=\"\"\n"
        "  Panel Panel2 100x461\n"
        "  Splitter Splitter1 resizes=Panel2\n"
        "  ListView ListView2 columns=\"File Name\",\"Title\" count=3\n"
        "    [ ] \"Holiday\" \"My trip\"\n"
        "    [x] \"Café\" \"Paris\"\n"
        "    [ ] \"b.jpg\" \"No Title\"\n";
    EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    // The log gives every picked path, in order, for each file dialog.
    EXPECT_NE(r.log.find("OpenDialog \"Add Picture\" -> \"" + (dir / "a.jpg").string() + "\" \"" +
                         (dir / "b.jpg").string() + "\"\n"),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("MessageBox \"Test\" (confirmation): \"Delete Holiday?\" -> No\n"), std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("MessageBox \"Test\" (confirmation): \"Delete a.jpg?\" -> Yes\n"), std::string::npos) << r.log;
}

// Traced: the rename dialog opens with "Holiday"; filling it empty and pressing OK brings up the
// refusal box, which the second OK answers; the dialog stays open. The long name is cut to 16
// characters, and the last OK closes the dialog and renames the row.
TEST(ActionDriver, DialogsAreFilledAndStayOpenWhileTheirHandlerRefuses) {
    TTestFrame* frame = nullptr;
    Outcome r = RunProgramWith(
        {"--select", "ListView2=Holiday", "--click", "File/Rename...", "--fill", "Edit1=", "--answer", "OK", "--answer",
         "OK", "--fill", "Edit1=A name longer than sixteen", "--answer", "OK", "--dump"},
        [&](Application&, TTestFrame& f) { frame = &f; });
    EXPECT_EQ(r.code, 0) << r.log;
    // The row is still selected after the rename, and its caption is the truncated text.
    EXPECT_NE(r.out.find("    [ ] \"A name longer th\" \"My trip\" selected\n"), std::string::npos) << r.out;
    // Before each press, the log shows the dialog's controls with "|" in front, then the button
    // that the answer pressed; after a refusal the controls appear again with their current text.
    EXPECT_NE(r.log.find("Dialog TRename \"Rename\"\n"
                         "  |   Label Label3 \"New name :\"\n"
                         "  |   Edit Edit1 text=\"Holiday\" maxLength=16\n"
                         "  |   Button Button1 \"&OK\" default\n"
                         "  |   Button Button2 \"&Cancel\"\n"
                         "  -> presses Button1 \"&OK\"\n"
                         "MessageBox \"Test\" (information): \"The Name can not be null!\" -> OK\n"
                         "  (the dialog stays open)\n"
                         "  |   Label Label3 \"New name :\"\n"
                         "  |   Edit Edit1 text=\"\" maxLength=16\n"
                         "  |   Button Button1 \"&OK\" default\n"
                         "  |   Button Button2 \"&Cancel\"\n"
                         "  -> presses Button1 \"&OK\"\n"),
              std::string::npos)
        << r.log;
    // The dialog was answered and closed: it is not in the dump.
    EXPECT_EQ(r.out.find("TRename"), std::string::npos);
}

// A switched-off timer cannot be fired and stops the run. Once enabled, --fire runs one tick at
// once and --wait lets ticks fall due as time passes.
TEST(ActionDriver, TimersFireOnDemandOrAsTimePasses) {
    Outcome r = RunProgramWith({"--fire", "Timer1"});
    EXPECT_EQ(r.code, ActionDriver::kActionFailed);
    EXPECT_NE(r.log.find("error: timer \"Timer1\" is off"), std::string::npos) << r.log;
    r = RunProgramWith({"--fire", "Timer1", "--wait", "4000", "--dump"},
                       [](Application&, TTestFrame& f) { f.Timer1.setEnabled(true); });
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.out.find("Label Label1 \"Tick 3\""), std::string::npos) << r.out;
}

// A drop is delivered as a WM_DROPFILES message, so the application's hook sees it once before the
// list gets the files.
TEST(ActionDriver, DropsGoThroughTheMessageHook) {
    testing::ScratchDir dir;
    int hooked = 0;
    Outcome r =
        RunProgramWith({"--drop", "ListView2", (dir / "x.gif").string(), "--select", "ListView2=x.gif", "--dump"},
                       [&](Application& app, TTestFrame&) {
                           // The hook only counts and leaves handled false, so the list still adds
                           // the row.
                           app.onMessage = [&](Message& m, bool&) { hooked += m.msg == WM_DROPFILES; };
                       });
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(hooked, 1);
    EXPECT_NE(r.out.find("    [ ] \"x.gif\" \"Dropped\" selected\n"), std::string::npos) << r.out;
    // A hook that takes dropped files keeps them from the control.
    r = RunProgramWith({"--drop", "ListView2", "y.gif", "--dump"}, [](Application& app, TTestFrame&) {
        // Setting handled for the drop message keeps the files from reaching the list: no y.gif
        // row appears.
        app.onMessage = [](Message& m, bool& handled) { handled = m.msg == WM_DROPFILES; };
    });
    EXPECT_EQ(r.out.find("y.gif"), std::string::npos) << r.out;
    // The combo box does not accept files, so the drop is an action failure rather than being
    // ignored.
    r = RunProgramWith({"--drop", "UserList", "y.gif"});
    EXPECT_EQ(r.code, ActionDriver::kActionFailed);
    EXPECT_NE(r.log.find("error: \"UserList\" takes no dropped files"), std::string::npos) << r.log;
}

// An open dialog gives the program whatever was picked, as a person's typed
// names: a folder, a missing file and a name the system's characters cannot
// hold ("?" in their place) are the program's to refuse; the run goes on.
TEST(ActionDriver, PickedPathsGoToTheProgramWhateverTheyName) {
    testing::ScratchDir dir;
    // A directory whose name looks like a picture; the program still gets it as an ordinary pick.
    std::filesystem::create_directories(dir / "sub.jpg");
    testing::WriteAll(dir / "\xE7\x85\xA7\xE7\x89\x87.jpg", std::string("x"));
    Outcome r =
        RunProgramWith({"--click", "File/Add Picture...", "--pick", (dir / "sub.jpg").string(),
                        (dir / "gone.jpg").string(), (dir / "\xE7\x85\xA7\xE7\x89\x87.jpg").string(), "--dump"});
    EXPECT_EQ(r.code, 0) << r.log;
    // Two starting rows plus three picks make count=5; none of the three paths is refused by the
    // driver.
    EXPECT_NE(r.out.find("count=5\n"), std::string::npos) << r.out;
    for (const char* row : {"\"sub.jpg\"", "\"gone.jpg\"", "\"??.jpg\""})
        EXPECT_NE(r.out.find(std::string("    [ ] ") + row + " \"No Title\"\n"), std::string::npos) << row << r.out;
    EXPECT_NE(r.log.find("OpenDialog \"Add Picture\" -> \"" + (dir / "sub.jpg").string() + "\" \"" +
                         (dir / "gone.jpg").string() + "\" \"" + dir.str() + "/??.jpg\"\n"),
              std::string::npos)
        << r.log;
}

// A filter and a range go with the files of the file dialog they precede
// and are told to the program; a dialog without them tells none.
TEST(ActionDriver, FilterAndRangeComeWithTheNextPickedFiles) {
    // The driver is used here without running a program: openFiles is called directly, as a dialog
    // would call it.
    std::ostringstream out, log;
    ActionDriver d(out, log);
    // Each --range and --filter belongs to the --pick that follows it, so only the first pick
    // carries 2 and 3.
    ASSERT_TRUE(d.parse({"--range", "2", "--filter", "3", "--pick", "/tmp/a.exa", "--pick", "/tmp/b.csv"}));
    FileDialogRequest save;
    save.title = "Export";
    save.save = true;
    // A save request answered from the first pick logs as a SaveDialog and lists the range and the
    // filter it carried.
    EXPECT_EQ(d.openFiles(save), std::vector<std::string>{"/tmp/a.exa"});
    // The driver is the installed answerer: a dialog asking it hears them.
    EXPECT_EQ(LastChosenFilter(), 3);
    EXPECT_EQ(LastChosenRange(), 2);
    EXPECT_EQ(d.openFiles(save), std::vector<std::string>{"/tmp/b.csv"});
    // The second pick came with neither option, so both read 0: nothing is held over from the
    // earlier dialog.
    EXPECT_EQ(d.lastFilter(), 0);
    EXPECT_EQ(d.lastRange(), 0);
    EXPECT_NE(log.str().find("SaveDialog \"Export\" --range 2 --filter 3 -> \"/tmp/a.exa\"\n"), std::string::npos)
        << log.str();
}

// The help fits 80 columns and each description wraps at word boundaries:
// a line that is not its entry's last is filled, so no phrase is torn over
// an almost empty line.
TEST(ActionDriver, HelpWrapsItsDescriptionsAtWordBoundaries) {
    // The help text is split into lines so that width and wrapping can be checked one line at a
    // time.
    std::istringstream help(ActionLanguageHelp());
    std::vector<std::string> lines;
    for (std::string l; std::getline(help, l);) lines.push_back(l);
    // A line starting with 24 spaces continues the description of the entry above it.
    const std::string indent(24, ' ');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 80u) << lines[i];
        const bool continued = i + 1 < lines.size() && lines[i + 1].rfind(indent, 0) == 0;
        // Option lines starting with "  --" are exempt. Any other line followed by a continuation
        // must reach 60 columns; a 45-character description line with more text after it would
        // fail here.
        if (continued && lines[i].rfind("  --", 0) != 0) {
            EXPECT_GE(lines[i].size(), 60u) << lines[i];
        }
    }
    EXPECT_NE(std::string(ActionLanguageHelp()).find("ROW is the row's text"), std::string::npos);
}

// Each case is an action the program cannot do. It must end the run with kActionFailed and log the
// given message.
TEST(ActionDriver, ActionsThatCannotBeDoneStopTheRunWithAnError) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // "#4294967296" is past 32 bits and must be reported as a missing row rather than wrapping to
    // row 0. "#2" is out of range because rows count 0 and 1. The Yes/No delete box has no OK
    // button, and a menu name alone picks no item.
    const Case cases[] = {
        {{"--click", "File/Open..."}, "error: no menu item \"Open...\" in \"File/Open...\""},
        {{"--click", "View/Show the Other Image Resource"}, "error: no menu item \"Show the Other Image Resource\""},
        {{"--select", "ListView2=Nowhere"}, "error: \"ListView2\" has no row \"Nowhere\""},
        {{"--select", "ListView9=#0"}, "error: no visible control \"ListView9\""},
        {{"--select", "Label1=x"}, "error: \"Label1\" has no rows to select"},
        {{"--select", "ListView2=#4294967296"}, "error: \"ListView2\" has no row \"#4294967296\""},
        {{"--select", "ListView2=#2"}, "error: \"ListView2\" has no row \"#2\""},
        {{"--select", "ListView2=Holiday", "--click", "File/Delete Picture...", "--answer", "OK"},
         "error: the message box has no button OK"},
        {{"--click", "PopupMenu2"}, "error: \"PopupMenu2\" names no item of the pop-up menu"},
    };
    for (const auto& c : cases) {
        Outcome r = RunProgramWith(c.args);
        EXPECT_EQ(r.code, ActionDriver::kActionFailed) << c.error;
        EXPECT_NE(r.log.find(c.error), std::string::npos) << r.log;
    }
    // A disabled item is named as such, and later actions do not run.
    Outcome r = RunProgramWith({"--click", "File/Exit", "--dump"},
                               [](Application&, TTestFrame& f) { f.Exit1.enabled = false; });
    EXPECT_NE(r.log.find("error: menu item \"File/Exit\" is disabled"), std::string::npos) << r.log;
    EXPECT_EQ(r.out, "");
}

TEST(ActionDriver, ExitEndsTheProgramAndLaterActionsAreReported) {
    bool destroyed = false;
    // Exit closes the main window and the program ends with code 0. The driver then reports the
    // --dump that came too late as a warning, not as an error.
    Outcome r = RunProgramWith({"--click", "File/Exit", "--dump", "--answer", "Yes"},
                               [&](Application&, TTestFrame& f) { f.onDestroy = [&] { destroyed = true; }; });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.log.find("warning: the program ended before --dump"), std::string::npos) << r.log;
    // onDestroy ran, so closing through the menu tore the window down as a normal close would.
    EXPECT_TRUE(destroyed);
}

// Ctrl-C during an action: the action goes on to its end, a box it shows
// takes the answer that goes on with nothing, no later action runs (the
// first one is named), the main window closes as its close would and the
// run ends with 130.
TEST(ActionDriver, AnInterruptEndsTheRunAfterTheActionUnderWay) {
    // The interrupt state is cleared before and after, so a SIGINT noted here cannot stop another
    // test's run.
    cmdline::ForgetInterruptForTesting();
    Result answered = Result::None;
    bool closed = false;
    Outcome r =
        RunProgramWith({"--click", "File/Rename...", "--answer", "Yes", "--dump"}, [&](Application&, TTestFrame& f) {
            f.Rename1.onClick = [&] {
                // The interrupt is noted in the middle of the click handler. The handler still
                // runs to its end, and the box it shows afterwards is answered by the driver.
                cmdline::NoteInterruptForTesting(SIGINT);
                answered = ShowMessage("Go on?", "Test", Icon::Confirmation, Buttons::YesNo);
            };
            f.onClose = [&](CloseAction&) { closed = true; };
        });
    cmdline::ForgetInterruptForTesting();
    EXPECT_EQ(r.code, 130);
    // The Yes/No box gets No, the answer that goes on with nothing; the given --answer Yes is not
    // used and is reported as unused.
    EXPECT_EQ(answered, Result::No);
    EXPECT_EQ(r.out, "") << "the --dump after it did not run";
    EXPECT_NE(r.log.find("\"Go on?\" -> No (the run has stopped)\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("warning: unused answer --answer Yes\ninterrupted by SIGINT: not run from --dump on\n"),
              std::string::npos)
        << r.log;
    // The main window's onClose ran even though no action asked for a close.
    EXPECT_TRUE(closed);
}

// The set-up shows its box before the driver's first action, and the leading --answer No answers
// it, so the caption changes before the dump.
TEST(ActionDriver, AnswersBeforeTheFirstActionAnswerTheStart) {
    Outcome r = RunProgramWith({"--answer", "No", "--dump"}, [](Application&, TTestFrame& f) {
        if (ShowMessage("Start?", "Test", Icon::Confirmation, Buttons::YesNo) == Result::No) f.caption = "Declined";
    });
    EXPECT_EQ(r.out.rfind("Form TTestFrame \"Declined\"", 0), 0u) << r.out;
    // A box without an answer takes its first button; unused answers are reported.
    r = RunProgramWith({"--dump", "--answer", "Cancel"});
    EXPECT_NE(r.log.find("warning: unused answer --answer Cancel"), std::string::npos) << r.log;
}

// Traced: Filter becomes "jpg" and Label1 follows. Size 30 is refused (not over 40) and 150 is
// accepted, which puts 154 in panel 0. "#1" is Café, and the double click writes "Open Café". The
// delete is reached by the item's name and answered No, so Café stays.
TEST(ActionDriver, TypingDraggingAndDoubleClicking) {
    Outcome r = RunProgramWith({"--set", "Filter=jpg", "--size", "Splitter1=30", "--size", "Splitter1=150", "--select",
                                "ListView2=#1", "--dblclick", "ListView2", "--click", "DeletePicture1", "--answer",
                                "No", "--dump"});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.out.find("  StatusBar StatusBar1\n    [0] \"Open Café\" width=154\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Label Label1 \"Filter jpg\"\n  Edit Filter text=\"jpg\"\n  Panel Panel2 150x461\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.log.find("note: Splitter1 refused the size 30\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("\"Delete Café?\" -> No"), std::string::npos) << r.log;
}

// Both sides must be over 320: 600x400 passes and the resize handler writes it; 320x600 is
// refused, so the label keeps "600x400".
TEST(ActionDriver, SizingAWindowAsksItsCanResizeHandler) {
    auto setUp = [](Application&, TTestFrame& f) {
        f.onCanResize = [](int& w, int& h, bool& resize) { resize = w > 320 && h > 320; };
        f.onResize = [&f] { f.Label1.caption = std::to_string(f.width()) + "x" + std::to_string(f.height()); };
    };
    Outcome r = RunProgramWith({"--size", "TTestFrame=600x400", "--size", "TTestFrame=320x600", "--dump"}, setUp);
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.out.find("  Label Label1 \"600x400\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.log.find("note: TTestFrame refused the size 320x600\n"), std::string::npos) << r.log;
    // The WxH form is checked when the action runs, not at parse time: a parse failure would
    // return 99 from RunDriver, so the 2 here comes from the run.
    r = RunProgramWith({"--size", "TTestFrame=600", "--dump"}, setUp);
    EXPECT_EQ(r.code, 2) << r.log;
    EXPECT_NE(r.log.find("a window's size is WxH, not \"600\""), std::string::npos) << r.log;
}

// --fill and --set type as a person does: the change, then the key-up; a
// number-only edit refuses other characters and the run stops there.
TEST(ActionDriver, TypingFiresKeyUpAfterTheChangeAndNumberOnlyEditsRefuseLetters) {
    std::string seen;
    auto setUp = [&](Application&, TTestFrame& f) {
        f.rename_->Edit1.onKeyUp = [&seen, &f](std::uint16_t&, ShiftState) {
            seen += "keyup " + f.rename_->Edit1.text() + ";";
        };
        // A number-only edit keeps the leading zero of "042" as text, but refuses "4x" whole: no
        // change and no key-up.
        f.Filter.numbersOnly = true;
        f.Filter.onKeyUp = [&seen, &f](std::uint16_t&, ShiftState) { seen += "filter " + f.Filter.text() + ";"; };
    };
    Outcome r = RunProgramWith({"--select", "ListView2=Holiday", "--click", "File/Rename...", "--fill", "Edit1=Trip",
                                "--answer", "OK", "--set", "Filter=042", "--dump"},
                               setUp);
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(seen, "keyup Trip;filter 042;");
    EXPECT_NE(r.out.find("Label Label1 \"Filter 042\""), std::string::npos) << r.out;
    seen.clear();
    // After the refusal the run stops with kActionFailed, and neither the key-up nor the label
    // change happens.
    r = RunProgramWith({"--set", "Filter=4x", "--dump"}, setUp);
    EXPECT_EQ(r.code, ActionDriver::kActionFailed);
    EXPECT_NE(r.log.find("error: \"Filter\" refused \"4x\""), std::string::npos) << r.log;
    EXPECT_EQ(seen, "");
}

// Traced: the first export takes the folder pick; the second gets only a file pick, which does not
// answer a folder dialog, so it is cancelled and the pick stays unused. Panel 0 ends with
// "cancelled".
TEST(ActionDriver, FolderPicksAnswerOnlyFolderDialogs) {
    testing::ScratchDir dir;
    Outcome r = RunProgramWith({"--click", "File/Export Picture....", "--pick-folder", dir.str(), "--click",
                                "File/Export Picture....", "--pick", "a.jpg", "--dump"},
                               [](Application& app, TTestFrame&) { app.cursor = Cursor::HourGlass; });
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.log.find("FolderDialog \"Export to\" -> \"" + dir.str() + "\"\n"), std::string::npos) << r.log;
    // A file pick does not answer a folder dialog: it is cancelled and the
    // pick stays unused.
    EXPECT_NE(r.log.find("FolderDialog \"Export to\" -> cancelled (no answer given)\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("warning: unused answer --pick"), std::string::npos) << r.log;
    EXPECT_EQ(r.out.rfind("Cursor HourGlass\nForm TTestFrame", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("[0] \"cancelled\""), std::string::npos) << r.out;
    // The folder given to --pick-folder must exist, or the action fails.
    r = RunProgramWith({"--click", "File/Export Picture....", "--pick-folder", (dir / "missing").string()});
    EXPECT_EQ(r.code, ActionDriver::kActionFailed);
    EXPECT_NE(r.log.find("error: no folder"), std::string::npos) << r.log;
}

TEST(ActionDriver, PopupAndShortcutReachTheirItems) {
    // The pop-up is reached by its name as the first path part; its item checks every row.
    Outcome r = RunProgramWith({"--click", "PopupMenu2/Select All", "--dump"});
    EXPECT_NE(r.out.find("    [x] \"Holiday\" \"My trip\"\n    [x] \"Café\" \"Paris\"\n"), std::string::npos) << r.out;
    testing::ScratchDir dir;
    testing::WriteAll(dir / "c.jpg", std::string("z"));
    // The shortcut goes to the main menu's Ctrl+A item: the picked c.jpg becomes a row, so
    // SelectAll1 did not take it.
    r = RunProgramWith({"--key", "Ctrl+A", "--pick", (dir / "c.jpg").string(), "--dump"});
    EXPECT_NE(r.out.find("\"c.jpg\" \"No Title\""), std::string::npos) << r.out << r.log;
}

// A column is named by its caption or by "#" and its zero-based number, and the ampersand in a
// caption is ignored: Title gives 1, "#0" gives 0 and "&File Name" gives 0.
TEST(ActionDriver, ColumnClicksAListHeaderByCaptionOrNumber) {
    std::vector<int> clicked;
    auto setUp = [&](Application&, TTestFrame& f) { f.ListView2.onColumnClick = [&](int c) { clicked.push_back(c); }; };
    Outcome r = RunProgramWith(
        {"--column", "ListView2=Title", "--column", "ListView2=#0", "--column", "ListView2=&File Name"}, setUp);
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(clicked, (std::vector<int>{1, 0, 0}));
    // Each action is echoed in the log after "> " with its values, before it runs.
    EXPECT_NE(r.log.find("> --column ListView2=Title"), std::string::npos) << r.log;
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--column", "ListView2=Size"}, "\"ListView2\" has no column \"Size\""},
        {{"--column", "ListView2=#2"}, "\"ListView2\" has no column \"#2\""},
        {{"--column", "UserList=Title"}, "\"UserList\" has no columns"},
    };
    for (const Case& c : cases) {
        clicked.clear();
        Outcome bad = RunProgramWith(c.args, setUp);
        EXPECT_EQ(bad.code, ActionDriver::kActionFailed);
        EXPECT_NE(bad.log.find("error: " + c.error), std::string::npos) << bad.log;
        EXPECT_TRUE(clicked.empty());
    }
    // A value without "=" fails at parse time, so the log holds only RunDriver's "parse: " line
    // and nothing runs.
    EXPECT_EQ(RunProgramWith({"--column", "ListView2"}).log, "parse: --column needs NAME=VALUE, got \"ListView2\"\n");
}

TEST(ActionDriver, ParseRefusesBadInputWithAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // "--select --dump" counts as a missing value, because a word starting with "--" is read as
    // the next action. The --press and --mouse messages quote the whole NAME=... value. Filter and
    // range numbers start at 1.
    const Case cases[] = {
        {{"--select", "ListView2"}, "--select needs NAME=VALUE, got \"ListView2\""},
        {{"--select"}, "--select needs a value"},
        {{"--select", "--dump"}, "--select needs a value"},
        {{"--wait", "soon"}, "--wait needs milliseconds, got \"soon\""},
        {{"--key", "Hyper+Q"}, "--key names no key: \"Hyper+Q\""},
        {{"--drop", "ListView2"}, "--drop needs at least one file"},
        {{"--frobnicate"}, "unknown action \"--frobnicate\" (try --help)"},
        {{"--press", "Edit1=Hyper+Q"}, "--press names no key: \"Edit1=Hyper+Q\""},
        {{"--mouse", "Image1=click,1,2"}, "--mouse needs NAME=down|move|up,X,Y, got \"Image1=click,1,2\""},
        {{"--mouse", "Image1=down,1"}, "--mouse needs NAME=down|move|up,X,Y, got \"Image1=down,1\""},
        {{"--actions", "/nonexistent/actions.txt"}, "cannot read the action file \"/nonexistent/actions.txt\""},
        {{"--filter", "0"}, "--filter needs a number from 1, got \"0\""},
        {{"--range", "all"}, "--range needs a number from 1, got \"all\""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, log;
        ActionDriver d(out, log);
        EXPECT_FALSE(d.parse(c.args));
        EXPECT_EQ(d.error(), c.error);
        // A refused parse keeps no actions, not even those that parsed before the bad one.
        EXPECT_TRUE(d.actions().empty());
    }
}

// An action file holds actions as shell-like words: "#" lines are comments, leading spaces are
// skipped, one line may hold several actions, and double quotes with backslash escapes keep spaces
// and quotes inside a value.
TEST(ActionDriver, ActionFilesSpliceInWithShellQuoting) {
    testing::ScratchDir dir;
    // The filled value is Say "hi" with real quotes; the dump then escapes them, hence the
    // backslashes in the expected row.
    testing::WriteAll(
        dir / "more.txt",
        std::string(
            "# a comment\n--select \"ListView2=Holiday\"\n  --click File/Rename... --fill Edit1=\"Say \\\"hi\\\"\" --answer OK\n"));
    Outcome r = RunProgramWith({"--actions", (dir / "more.txt").string(), "--dump"});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.out.find("[ ] \"Say \\\"hi\\\"\" \"My trip\" selected"), std::string::npos) << r.out;
    testing::WriteAll(dir / "bad.txt", std::string("--click \"File\n"));
    std::ostringstream out, log;
    ActionDriver d(out, log);
    EXPECT_FALSE(d.parse({"--actions", (dir / "bad.txt").string()}));
    // The error names the file and the line of the unclosed quote.
    EXPECT_EQ(d.error(), "unclosed quote in \"" + (dir / "bad.txt").string() + "\" line 1");
    // The file lists itself, so reading it would recurse; the driver stops with "nested too
    // deeply".
    testing::WriteAll(dir / "loop.txt", "--actions " + (dir / "loop.txt").string() + "\n");
    EXPECT_FALSE(d.parse({"--actions", (dir / "loop.txt").string()}));
    EXPECT_NE(d.error().find("nested too deeply"), std::string::npos);
}

// A control the toolkit does not know: it plugs into the driver through its
// hooks alone.
class Dial : public Control {
public:
    using Control::Control;
    // The kind is the first word of this control's dump line.
    const char* kind() const override { return "Dial"; }
    int value = 0;
    // The text after the name in the dump.
    std::string dumpState() const override { return "value=" + std::to_string(value); }
    // Text that is not a whole number is NotTaken, which the driver reports as "takes no typing".
    // Numbers outside 0 to 9 are Refused, reported as "refused"; only a digit from 0 to 9 is
    // stored.
    Drive typeText(const std::string& t) override {
        int n = 0;
        if (!ParseWholeInt(t, n)) return Drive::NotTaken;
        if (n < 0 || n > 9) return Drive::Refused;
        value = n;
        return Drive::Done;
    }
    // A row given as "#n" carries its index and is typed as that number, so "#6" sets 6. A row
    // given by text is refused here and reported as "has no row".
    Drive selectRow(const RowRef& row) override {
        return row.index >= 0 ? typeText(std::to_string(row.index)) : Drive::Refused;
    }
    // This caption lets "--click Spin" find the control as it would a button.
    std::string pressCaption() const override { return "Spin"; }
    // Steps the value only when the base click reports success; from 6 the click gives 7, and 9
    // would wrap to 0.
    bool click() override { return Control::click() && (value = (value + 1) % 10, true); }
};

// A small dialog holding the custom control, so --fill can reach Dial1 inside a modal.
class TAsk : public Form {
public:
    TAsk() : Form("TAsk") { caption = "Ask"; }
    Dial Dial1{this, "Dial1"};
    Button Yes{this, "Yes", "&Yes", Result::Yes};
};

// A window for the plug-in tests: a multi-select list and a single-select one, a Dial, and buttons
// that are clicked by caption. Its top-level "&Go" menu shares a caption with GoButton.
class THookFrame : public Form {
public:
    THookFrame() : Form("THookFrame") {
        caption = "Hooks";
        // Only this list accepts "+" to add a row to its selection; Single refuses it.
        Pictures.multiSelect = true;
        for (const char* c : {"a", "b", "c"}) Pictures.add(c);
        Single.add("x");
        Browse.onClick = [this] { Label1.caption = "browsed"; };
        GoButton.onClick = [this] { Label1.caption = "button"; };
        // The top-level menu's handler; a click by caption "Go" reaches this before the button of
        // the same caption.
        menu("&Go")->onClick = [this] { Label1.caption = "menu"; };
        AskButton.onClick = [this] {
            // Reports the dialog's result and, on Yes, the Dial value filled while the dialog was
            // open.
            Label1.caption = Ask.showModal() == Result::Yes ? "yes " + std::to_string(Ask.Dial1.value) : "no";
        };
    }
    ListView Pictures{this, "Pictures"};
    ListView Single{this, "Single"};
    Dial Dial2{this, "Dial2"};
    Label Label1{this, "Label1"};
    Button Browse{this, "Browse", "&Browse..."};
    Button GoButton{this, "GoButton", "&Go"};
    Button AskButton{this, "AskButton", "Ask"};
    // A member dialog, not made through the application; it is shown modally only by AskButton.
    TAsk Ask;
};

Outcome RunHooks(const std::vector<std::string>& args) {
    // Only the hook frame is created and shown, so the dump holds just that window.
    return RunDriver(args, [](Application& app) { app.createForm<THookFrame>()->showForm(); });
}

// Traced: typing 4 sets 4, selecting "#6" types 6, clicking by caption Spin steps to 7, and the
// Ask dialog gets 3 and is answered Yes, so Label1 reads "yes 3".
TEST(ActionDriver, ControlsPlugInThroughTheirHooks) {
    Outcome r = RunHooks({"--set", "Dial2=4", "--dump", "--select", "Dial2=#6", "--dump", "--click", "Spin", "--dump",
                          "--click", "Ask", "--fill", "Dial1=3", "--answer", "Yes", "--dump"});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.out.find("  Dial Dial2 value=4\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Dial Dial2 value=6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Dial Dial2 value=7\n"), std::string::npos) << r.out;  // clicked by its caption
    EXPECT_NE(r.out.find("  Label Label1 \"yes 3\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.log.find("  -> presses Yes \"&Yes\"\n"), std::string::npos) << r.log;
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // 12 is a number out of range, so it is refused. "high" is not a number, so it is taken as no
    // typing when set and as no row when selected. A Dial has no check boxes. A failed fill inside
    // a dialog names the dialog's class.
    const Case cases[] = {
        {{"--set", "Dial2=12"}, "error: \"Dial2\" refused \"12\""},
        {{"--set", "Dial2=high"}, "error: \"Dial2\" takes no typing"},
        {{"--select", "Dial2=high"}, "error: \"Dial2\" has no row \"high\""},
        {{"--check", "Dial2=#1"}, "error: \"Dial2\" has no check boxes"},
        {{"--click", "Ask", "--fill", "Dial1=x", "--answer", "Yes"}, "error: cannot fill \"Dial1\" of TAsk with \"x\""},
    };
    for (const auto& c : cases) {
        Outcome bad = RunHooks(c.args);
        EXPECT_EQ(bad.code, ActionDriver::kActionFailed) << c.error;
        EXPECT_NE(bad.log.find(c.error), std::string::npos) << bad.log;
    }
}

// Traced: b is selected, then "+#2" adds c while keeping b; a plain "a" replaces the whole
// selection. "Browse..." matches the caption without its ampersand, and "Go" is taken by the menu.
TEST(ActionDriver, RowsAddToAMultiRowSelectionAndButtonsAreClickedByCaption) {
    Outcome r = RunHooks({"--select", "Pictures=b", "--select", "Pictures=+#2", "--dump", "--select", "Pictures=a",
                          "--dump", "--click", "Browse...", "--dump", "--click", "Go", "--dump"});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.out.find("  ListView Pictures count=3\n    \"a\"\n    \"b\" selected\n    \"c\" selected\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  ListView Pictures count=3\n    \"a\" selected\n    \"b\"\n    \"c\"\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  Label Label1 \"browsed\"\n"), std::string::npos) << r.out;
    // A menu of the window with the same caption comes before the button.
    EXPECT_NE(r.out.find("  Label Label1 \"menu\"\n"), std::string::npos) << r.out;
    // "+" on a list without multi-row selection is an action failure.
    r = RunHooks({"--select", "Single=+x"});
    EXPECT_EQ(r.code, ActionDriver::kActionFailed);
    EXPECT_NE(r.log.find("error: \"Single\" has no multi-row selection"), std::string::npos) << r.log;
    // A caption that matches nothing is reported as a missing menu item.
    r = RunHooks({"--click", "Nothing here"});
    EXPECT_EQ(r.code, ActionDriver::kActionFailed);
    EXPECT_NE(r.log.find("error: no menu item \"Nothing here\""), std::string::npos) << r.log;
}

TEST(Dump, QuotesEscapeAndConvertToUtf8) {
    // The quote, the backslash, CR, LF and tab get backslash escapes, and another control byte
    // becomes \x and two hex digits.
    EXPECT_EQ(Quote("a\"b\\c\r\n\t\x01"), "\"a\\\"b\\\\c\\r\\n\\t\\x01\"");
    // Bytes that are not UTF-8 come out converted to UTF-8 sequences.
    EXPECT_EQ(Quote("\x80 \xE9"), "\"\xE2\x82\xAC \xC3\xA9\"");
}

// --send takes the message and two parameters in decimal or 0x hex and delivers the message to the
// main window's handler directly. The application's hook never sees it. The second send gives the
// same message number in decimal, so the same handler runs.
TEST(ActionDriver, SentMessagesReachTheMainWindowPastTheHook) {
    int hookSaw = 0;
    Outcome r = RunProgramWith({"--send", "0xBEC4", "2", "-1", "--dump", "--send", "48836", "0x10", "0", "--dump"},
                               [&](Application& app, TTestFrame& f) {
                                   app.onMessage = [&](Message& m, bool&) { hookSaw += m.msg == 0xBEC4; };
                                   f.messageHandlers[0xBEC4] = [&app, &f](Message& m) {
                                       f.Label1.caption =
                                           "got " + std::to_string(m.wParam) + " " + std::to_string(m.lParam);
                                       // What the handler posts runs once it returned.
                                       Message later;
                                       later.msg = WM_COMMAND;
                                       later.action = [&f] { f.Label1.caption += " then posted"; };
                                       // A posted message is queued, and the driver lets it run
                                       // before the next action; both dumps show " then posted"
                                       // after the handler's text.
                                       app.postMessage(later);
                                   };
                               });
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.out.find("Label Label1 \"got 2 -1 then posted\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Label Label1 \"got 16 0 then posted\""), std::string::npos) << r.out;
    EXPECT_NE(r.log.find("> --send 0xBEC4 2 -1\n"), std::string::npos) << r.log;
    // hookSaw counts only the sent message number, so 0 proves that both sends went past
    // onMessage.
    EXPECT_EQ(hookSaw, 0) << "a sent message bypasses the application's hook";

    // Refused cases: too few numbers, a word that is no number, a message past 32 bits, a negative
    // message, and "0x" with no digits; all get the same message.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--send", "0xBEC4", "1"},
                                                {"--send", "x", "1", "2"},
                                                {"--send", "0x1FFFFFFFF", "0", "0"},
                                                {"--send", "-1", "0", "0"},
                                                {"--send", "1", "0x", "0"}}) {
        std::ostringstream out, log;
        ActionDriver d(out, log);
        EXPECT_FALSE(d.parse(bad));
        EXPECT_EQ(d.error(), "--send needs MSG WPARAM LPARAM as numbers (decimal or 0x hex)");
    }
}

// The --fill sets off Edit1's onChange, which sends a message to the main frame; that handler
// clicks Cancel while the dialog is waiting for its answer.
TEST(ActionDriver, ADialogCancelledByASentMessageEndsWithCancel) {
    // Typing into the dialog makes another program's message arrive; its
    // handler presses the dialog's Cancel, so the OK answer is never used.
    Outcome r = RunProgramWith({"--select", "ListView2=Holiday", "--click", "File/Rename...", "--fill", "Edit1=Beach",
                                "--answer", "OK", "--dump"},
                               [](Application& app, TTestFrame& f) {
                                   f.messageHandlers[WM_USER + 1] = [&f](Message&) { f.rename_->Button2.click(); };
                                   f.rename_->Edit1.onChange = [&app, &f] {
                                       Message m;
                                       m.msg = WM_USER + 1;
                                       // The target routes the message to the frame's handler
                                       // table rather than to the dialog.
                                       m.target = &f;
                                       app.sendMessage(m);
                                   };
                               });
    EXPECT_EQ(r.code, 0) << r.log;
    // The row keeps "Holiday" because the dialog ended with Cancel.
    EXPECT_NE(r.out.find("[ ] \"Holiday\" \"My trip\" selected"), std::string::npos) << "not renamed\n" << r.out;
    EXPECT_NE(r.log.find("  -> Cancel (set while the dialog waited)\n"), std::string::npos) << r.log;
    // The OK answer was never needed, so it is reported as unused.
    EXPECT_NE(r.log.find("warning: unused answer --answer OK"), std::string::npos) << r.log;
}

// A dialog with the controls a picture editor drives: an image under the
// mouse, a field that takes no typing, radio buttons and a field that acts
// on Enter.
class TPaint : public Form {
public:
    // The dialog for the mouse, spin and key test. Every handler appends to events, and the test
    // copies that list out after the modal returns.
    TPaint() : Form("TPaint") {
        caption = "Paint";
        Image1.setBounds(0, 0, 50, 40);
        // With its editor off, Zoom cannot take typed text, so --fill reaches a value by arrow
        // steps of the increment; each step fires onChange. From 10, filling 30 gives "zoom 20"
        // then "zoom 30", and 35 is not reachable, so it fails.
        Zoom.editorEnabled = false;
        Zoom.increment = 10;
        Image1.onMouseDown = [this](const MouseInfo& m) { events.push_back("down " + At(m)); };
        Image1.onMouseMove = [this](const MouseInfo& m) { events.push_back("move " + At(m)); };
        Image1.onMouseUp = [this](const MouseInfo& m) { events.push_back("up " + At(m)); };
        Zoom.onChange = [this] { events.push_back("zoom " + std::to_string(Zoom.value())); };
        Wide.onClick = [this] { events.push_back("wide"); };
        // Only Enter records the text, so filling Gamma alone logs nothing; the --press
        // Gamma=Enter adds "gamma 2.5".
        Gamma.onKeyDown = [this](std::uint16_t& key, ShiftState) {
            if (key == VK_RETURN) events.push_back("gamma " + Gamma.text());
        };
        // Apply carries Result::Ok, yet its handler sets None, so the dialog stays open and is
        // dumped again.
        Apply.onClick = [this] { modalResult = Result::None; };
    }
    // Formats a mouse position as "x,y" for the events list.
    static std::string At(const MouseInfo& m) { return std::to_string(m.x) + "," + std::to_string(m.y); }
    Image Image1{this, "Image1"};
    SpinEdit Zoom{this, "Zoom", 10, 50, 10};
    RadioButton Narrow{this, "Narrow", "Narrow", true};
    RadioButton Wide{this, "Wide", "Wide"};
    Edit Gamma{this, "Gamma", "1"};
    // The answer names the button by its caption, "Apply".
    Button Apply{this, "Apply", "Apply", Result::Ok};
    Button Close{this, "Close", "Close", Result::Cancel};
    std::vector<std::string> events;
};

// The run fails at the second Zoom fill. Every event before it is kept in order, and Close is
// never pressed.
TEST(ActionDriver, DialogAnswersPressKeysMoveTheMouseStepArrowsAndDumpAgain) {
    std::vector<std::string> events;
    std::string log;
    // RunGoProgram runs the given body under the driver with these actions, puts the driver's log
    // into the string, and returns the run's code.
    const int code = testutil::RunGoProgram(
        {"--click",  "Go",
         "--fill",   "Zoom=30",
         "--fill",   "Wide=1",
         "--mouse",  "Image1=down,5,6",
         "--mouse",  "Image1=move,7,8",
         "--mouse",  "Image1=up,7,8",
         "--fill",   "Gamma=2.5",
         "--press",  "Gamma=Enter",
         "--answer", "Apply",
         "--fill",   "Zoom=35",
         "--answer", "Close"},
        [&] {
            TPaint dlg;
            dlg.showModal();
            events = dlg.events;
        },
        &log);
    // 35 cannot be reached from 30 by steps of 10, so this fill is an action failure.
    EXPECT_EQ(code, ActionDriver::kActionFailed) << "35 is not a step of 10 from 30";
    EXPECT_EQ(events,
              (std::vector<std::string>{"zoom 20", "zoom 30", "wide", "down 5,6", "move 7,8", "up 7,8", "gamma 2.5"}));
    // The dialog stayed open after Apply: its state is dumped again.
    EXPECT_NE(log.find("  (the dialog stays open)\n  |   Image Image1 empty\n  |   SpinEdit Zoom value=30\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("cannot fill \"Zoom\" of TPaint with \"35\""), std::string::npos) << log;
}

// A failure inside a dialog another dialog opened ends the run there: the
// outer dialog is not pressed again, later boxes and file dialogs take the
// answer that does nothing (Cancel, else No), and the code is 2.
TEST(ActionDriver, AFailureInANestedDialogUnwindsWithoutPressingAnything) {
    // The inner dialog has a Value edit and an OK button; it has no control called Missing and no
    // button called Sideways, which is what makes each failure below happen.
    struct TInner : Form {
        TInner() : Form("TInner") {}
        Edit Value{this, "Value"};
        Button Ok{this, "Ok", "OK", Result::Ok};
    };
    struct TOuter : Form {
        TOuter() : Form("TOuter") {}
        Button More{this, "More", "More..."};
        Button Ok{this, "Ok", "OK", Result::Ok};
        Button Cancel{this, "Cancel", "Cancel", Result::Cancel};
    };
    // Each variant fails inside the inner dialog: a fill of a missing control or an answer naming
    // no button. Everything after the failure must then unwind with the answers that do nothing.
    for (const char* failing : {"--fill", "--answer"}) {
        SCOPED_TRACE(failing);
        std::vector<std::string> after;  // what the handlers did once the inner dialog ended
        std::vector<std::string> args = {"--click", "Go", "--answer", "More..."};
        if (std::string(failing) == "--fill")
            args.insert(args.end(), {"--fill", "Missing=1", "--answer", "OK"});
        else
            args.insert(args.end(), {"--answer", "Sideways"});
        // These answers follow the failure and must stay unused without being reported, since the
        // run has stopped.
        args.insert(args.end(), {"--answer", "OK", "--answer", "Yes", "--dump"});
        std::string log;
        int code = testutil::RunGoProgram(
            args,
            [&] {
                TOuter outer;
                outer.create();
                outer.More.onClick = [&] {
                    TInner inner;
                    inner.create();
                    // Records each result as its enum number, so the expectations below compare
                    // numbers built the same way.
                    after.push_back("inner " + std::to_string(static_cast<int>(inner.showModal())));
                    after.push_back("box " + std::to_string(static_cast<int>(
                                                 ShowMessage("Keep it?", "Test", Icon::Confirmation, Buttons::YesNo))));
                    after.push_back("box " + std::to_string(static_cast<int>(ShowMessage(
                                                 "Save?", "Test", Icon::Confirmation, Buttons::YesNoCancel))));
                };
                after.push_back("outer " + std::to_string(static_cast<int>(outer.showModal())));
            },
            &log);
        EXPECT_EQ(code, ActionDriver::kActionFailed) << log;
        // Inner and outer end with Cancel, the Yes/No box gets No, and the Yes/No/Cancel box gets
        // Cancel.
        EXPECT_EQ(after, (std::vector<std::string>{"inner " + std::to_string(static_cast<int>(Result::Cancel)),
                                                   "box " + std::to_string(static_cast<int>(Result::No)),
                                                   "box " + std::to_string(static_cast<int>(Result::Cancel)),
                                                   "outer " + std::to_string(static_cast<int>(Result::Cancel))}))
            << log;
        // Everything in the log from the first error on, where no button may be pressed and --dump
        // may not run.
        const std::string tail = log.substr(log.find("error: "));
        EXPECT_EQ(tail.find("presses"), std::string::npos) << tail;
        EXPECT_EQ(tail.find("> --dump"), std::string::npos) << tail;
        EXPECT_NE(tail.find("\"Keep it?\" -> No (the run has stopped)"), std::string::npos) << tail;
        EXPECT_NE(tail.find("\"Save?\" -> Cancel (the run has stopped)"), std::string::npos) << tail;
        EXPECT_NE(tail.find("  -> Cancel (the run has stopped)"), std::string::npos) << tail;
        // Answers left over after a failure are not reported as unused.
        EXPECT_EQ(log.find("unused answer"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace orvo::ui

namespace orvo::ui {
namespace {

// A program's own triggers read their values, are checked when the line is
// read, run in order with the house's, take the answers written after them,
// and stop the run with their code.
TEST(ActionDriver, ProgramTriggersRunInOrderWithTheHousesAndTakeTheAnswersAfterThem) {
    // Results of one run: the code, the dump, the log, and the trigger calls in the order they
    // happened.
    struct Run {
        int code = 0;
        std::string out, log;
        std::vector<std::string> seen;
    };
    // Builds a program with three triggers of its own and a hook that runs before every action,
    // then parses and runs. A parse failure returns 99 and writes only the error.
    auto run = [](const std::vector<std::string>& args) {
        Run r;
        std::ostringstream out, log;
        r.code = RunProgram([&] {
            ActionDriver driver(out, log);
            // --ask takes exactly one value. Its box is answered by the --answer that follows the
            // trigger, and the result is recorded.
            driver.addTrigger({"--ask", 1, 1, {}, [&](const std::vector<std::string>& v) {
                                   Result a = ShowMessage("Ask " + v[0] + "?", "Q", Icon::None, Buttons::YesNo);
                                   r.seen.push_back("ask " + v[0] + (a == Result::Yes ? " yes" : " no"));
                                   return 0;
                               }});
            // A maximum of -1 lets --list take any number of values, including none.
            driver.addTrigger({"--list", 0, -1, {}, [&](const std::vector<std::string>& v) {
                                   std::string s = "list";
                                   for (const auto& w : v) s += " " + w;
                                   r.seen.push_back(s);
                                   return 0;
                               }});
            // The third field checks the values at parse time; an empty string accepts them, and
            // any other string becomes the parse error. The run function's result becomes the
            // run's code when it is not 0.
            driver.addTrigger({"--stop", 1, 1,
                               [](const std::vector<std::string>& v) {
                                   int n = 0;
                                   return ParseWholeInt(v[0], n) ? std::string() : "--stop needs a number";
                               },
                               [&](const std::vector<std::string>& v) {
                                   r.seen.push_back("stop " + v[0]);
                                   return std::stoi(v[0]);
                               }});
            // Runs before every action, the driver's own ones such as --dump included. The
            // action's text re-quotes a value that holds a space, as in "b c".
            driver.beforeTrigger = [&](const Action& a) {
                r.seen.push_back("before " + a.text());
                return 0;
            };
            if (!driver.parse(args)) {
                log << driver.error();
                return 99;
            }
            Application app;
            auto* main = app.createForm<Form>("Main");
            main->caption = "Main";
            main->showForm();
            return driver.run(app);
        });
        r.out = out.str(), r.log = log.str();
        return r;
    };

    // Traced: each trigger and each house action gets its "before" line; the first ask takes the
    // No and the second takes the Yes; the final --list has no values and records just "list".
    Run r = run({"--ask", "one", "--answer", "No", "--dump", "--list", "a", "b c", "--ask", "two", "--answer", "Yes",
                 "--list"});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(r.seen,
              (std::vector<std::string>{"before --ask one", "ask one no", "before --dump", "before --list a \"b c\"",
                                        "list a b c", "before --ask two", "ask two yes", "before --list", "list"}));
    EXPECT_NE(r.out.find("Form Main \"Main\""), std::string::npos) << r.out;
    EXPECT_NE(r.log.find("> --ask one"), std::string::npos) << r.log;

    // A trigger's code stops the run; later actions do not run.
    r = run({"--list", "x", "--stop", "3", "--list", "y", "--dump"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"before --list x", "list x", "before --stop 3", "stop 3"}));
    EXPECT_EQ(r.out, "");

    // Wrong counts and values are refused when the line is read; nothing runs.
    for (auto [args, why] :
         {std::pair<std::vector<std::string>, const char*>{{"--list", "x", "--ask"}, "--ask takes 1 value"},
          {{"--ask", "a", "b"}, "--ask takes 1 value"},
          {{"--stop", "many"}, "--stop needs a number"}}) {
        r = run(args);
        EXPECT_EQ(r.code, 99);
        EXPECT_NE(r.log.find(why), std::string::npos) << r.log;
        EXPECT_TRUE(r.seen.empty());
    }
}

}  // namespace
}  // namespace orvo::ui

namespace orvo::ui {
namespace {

// The one exit rule of every window program: a box that reports a step not
// done (an error or warning that asks nothing) ends the run with the "a step
// failed" code, whatever came after it; a question, a confirmation or an
// information box does not, whatever it was answered.
TEST(ActionDriver, ABoxThatReportsAFailedStepEndsTheRunAsFailed) {
    // Each case shows one box and gives the code the run must end with: only an error or warning
    // with a single OK fails the step, and a box offering a choice does not, whatever it was
    // answered.
    const struct {
        const char* what;
        Icon icon;
        Buttons buttons;
        std::vector<std::string> answers;
        int code;
    } cases[] = {
        {"an error", Icon::Error, Buttons::Ok, {}, ActionDriver::kStepFailed},
        {"a warning", Icon::Warning, Buttons::Ok, {"--answer", "OK"}, ActionDriver::kStepFailed},
        {"an information", Icon::Information, Buttons::Ok, {}, 0},
        {"a box without an icon", Icon::None, Buttons::Ok, {}, 0},
        {"a confirmation answered No", Icon::Confirmation, Buttons::YesNo, {"--answer", "No"}, 0},
        {"a warning that asks, answered No", Icon::Warning, Buttons::YesNo, {"--answer", "No"}, 0},
        {"an error that asks, answered Cancel", Icon::Error, Buttons::RetryCancel, {"--answer", "Cancel"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The box is shown during the Go click; the case's answers come after it and a --dump
        // closes the run.
        std::vector<std::string> args = {"--click", "Go"};
        args.insert(args.end(), c.answers.begin(), c.answers.end());
        args.push_back("--dump");
        std::string log;
        const int code = testutil::RunGoProgram(
            args,
            [&] { (void)ShowMessage("The file x could not be written: Access is denied.", "T", c.icon, c.buttons); },
            &log);
        // The code is set by the box, but the run carries on; the --dump still appears in the log.
        EXPECT_EQ(code, c.code) << log;
        // The box is in the log with its text; later actions still ran.
        EXPECT_NE(log.find("Access is denied."), std::string::npos) << log;
        EXPECT_NE(log.find("> --dump"), std::string::npos) << log;
    }
    // An action that cannot be done still gives its own code.
    std::string log;
    // An error box followed by an action that cannot be done ends with kActionFailed, not
    // kStepFailed.
    EXPECT_EQ(testutil::RunGoProgram(
                  {"--click", "Go", "--click", "Nothing"}, [] { (void)ShowMessage("failed", "T", Icon::Error); }, &log),
              ActionDriver::kActionFailed)
        << log;
}

}  // namespace
}  // namespace orvo::ui
