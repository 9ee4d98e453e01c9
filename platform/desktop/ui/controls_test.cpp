// Event rules of the controls: which events fire for code changes and for a
// person's actions, and which stay silent.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <filesystem>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/listview.h"

namespace orvo::ui {
namespace {

// Form wired so every handler appends "Name.event;" to log, letting a test read which events
// fired, and in what order, from one string; the handlers are set in the constructor body, which
// runs after all the member controls below are built.
class RulesForm : public Form {
public:
    RulesForm() : Form("RulesForm") {
        // note returns a fresh closure per call that holds its own copy of the label, so each
        // control's handler logs its own name.
        auto note = [this](const std::string& s) { return [this, s] { log += s + ";"; }; };
        CheckBox1.onClick = note("CheckBox1.click");
        RadioGroup1.onClick = note("RadioGroup1.click");
        ListBox1.items = {"a", "b", "c"};
        ListBox1.onClick = note("ListBox1.click");
        ComboBox1.items = {"x", "y"};
        ComboBox1.onChange = note("ComboBox1.change");
        Edit1.onChange = note("Edit1.change");
        Memo1.onChange = note("Memo1.change");
        // The changing handler gets a bool it may clear to veto the switch; this one leaves it
        // alone, so tab switches on PageControl1 go through.
        PageControl1.onChanging = [this](bool&) { log += "PageControl1.changing;"; };
        PageControl1.onChange = note("PageControl1.change");
        TrackBar1.onChange = note("TrackBar1.change");
        SpinEdit1.onChange = note("SpinEdit1.change");
        Button1.onClick = note("Button1.click");
        ListView1.checkboxes = true;
        ListView1.add("r0");
        ListView1.add("r1");
        // Logs the row caption with 1 for gaining and 0 for losing the selection, so a case can
        // check both which rows changed and in what order.
        ListView1.onSelectItem = [this](ListItem* it, bool sel) {
            log += "ListView1.select(" + it->caption + "," + (sel ? "1" : "0") + ");";
        };
        ListView1.onChange = [this](ListItem* it) { log += "ListView1.change(" + it->caption + ");"; };
        // Logs the row index, plus ",box" when the press landed on the row's check box, which
        // tells a row click apart from a check box click.
        ListView1.onMouseDown = [this](const MouseInfo& m) {
            log += "ListView1.mouse(" + std::to_string(m.item) + (m.onCheckBox ? ",box" : "") + ");";
        };
        ListView1.onClick = note("ListView1.click");
        File1.onClick = note("File1.click");
        Open1.onClick = note("Open1.click");
        Tool1.onClick = note("Tool1.click");
        Check1.onClick = note("Check1.click");
        // Vetoes the switch whenever refuseTab is set; the refused-tab case uses this to show the
        // index staying put.
        TabControl1.onChanging = [this](bool& allow) {
            log += "TabControl1.changing;";
            allow = !refuseTab;
        };
        TabControl1.onChange = note("TabControl1.change");
    }
    // Read by the TabControl1 changing handler; false keeps tab changes allowed.
    bool refuseTab = false;
    // Collects every event label in firing order; each case compares it whole against its expected
    // string.
    std::string log;
    CheckBox CheckBox1{this, "CheckBox1", "&Check"};
    RadioGroup RadioGroup1{this, "RadioGroup1", "Group", {"&One", "&Two"}};
    ListBox ListBox1{this, "ListBox1"};
    ComboBox ComboBox1{this, "ComboBox1"};
    Edit Edit1{this, "Edit1"};
    Memo Memo1{this, "Memo1"};
    PageControl PageControl1{this, "PageControl1"};
    // The page control both sheets join is declared above them, and members are built in
    // declaration order.
    TabSheet TabA{&PageControl1, "TabA", "A"};
    TabSheet TabB{&PageControl1, "TabB", "B"};
    // Range 0..10, which the track bar case relies on when 99 is clamped to 10 and -3 to 0.
    TrackBar TrackBar1{this, "TrackBar1", 0, 10};
    // The spin case implies a top limit of 5: setValue(9) changes it, up() then fires nothing, and
    // down() changes it again.
    SpinEdit SpinEdit1{this, "SpinEdit1", 1, 5, 1};
    Button Button1{this, "Button1", "&Go"};
    ListView ListView1{this, "ListView1"};
    // File1 sits under the form's "&File" menu and Open1 under File1, so disabling File1 cuts
    // Open1 off from clicks.
    MenuItem File1{menu("&File"), "&Open"};
    MenuItem Open1{&File1, "&Recent"};
    ToolBar ToolBar1{this, "ToolBar1"};
    ToolButton Tool1{&ToolBar1, "Tool1", "&New"};
    // A Check-style tool button, which the tests expect to toggle its down state on each click.
    ToolButton Check1{&ToolBar1, "Check1", "&Pin", ToolButtonStyle::Check};
    // The tab index starts at 0, which the refused case reads back after a vetoed switch.
    TabControl TabControl1{this, "TabControl1", {"Album", "Backup Album"}};
};

// One row of the event-rule table: a label for the failure message, an action on a fresh form, and
// the exact log it must leave.
struct RuleCase {
    const char* what;
    std::function<void(RulesForm&)> act;
    const char* expected;
};

TEST(ControlEventRules, CodeChangesAndPersonActionsFireByTheHouseRules) {
    const RuleCase cases[] = {
        {"check box from code fires its click", [](RulesForm& f) { f.CheckBox1.setChecked(true); }, "CheckBox1.click;"},
        {"check box set to its own state fires nothing", [](RulesForm& f) { f.CheckBox1.setChecked(false); }, ""},
        {"check box clicked toggles and fires",
         [](RulesForm& f) {
             // Each click toggles and fires, so two clicks give two events, unlike setChecked to
             // the state already held.
             f.CheckBox1.click();
             f.CheckBox1.click();
         },
         "CheckBox1.click;CheckBox1.click;"},
        {"radio group index from code fires its click",
         [](RulesForm& f) {
             // The second call sets the index it already has, so only the first one fires a click.
             f.RadioGroup1.setItemIndex(1);
             f.RadioGroup1.setItemIndex(1);
         },
         "RadioGroup1.click;"},
        {"radio group chosen by caption", [](RulesForm& f) { f.RadioGroup1.select("One"); }, "RadioGroup1.click;"},
        {"list box index from code fires nothing", [](RulesForm& f) { f.ListBox1.setItemIndex(2); }, ""},
        {"list box clicked by a person fires click every time",
         [](RulesForm& f) {
             // "b" is index 1, so the second call picks the same row again; a person's click still
             // fires each time, unlike the combo box below.
             f.ListBox1.select("b");
             f.ListBox1.select(1);
         },
         "ListBox1.click;ListBox1.click;"},
        {"combo index from code fires nothing", [](RulesForm& f) { f.ComboBox1.setItemIndex(1); }, ""},
        {"combo picked fires change only when the index changes",
         [](RulesForm& f) {
             // select(1) repeats "y", which sits at index 1, so it is silent; select(0) moves and
             // fires, giving two changes in all.
             f.ComboBox1.select("y");
             f.ComboBox1.select(1);
             f.ComboBox1.select(0);
         },
         "ComboBox1.change;ComboBox1.change;"},
        {"edit text fires change only when it differs",
         [](RulesForm& f) {
             // "a" fires, the repeated "a" is silent, and "" differs again and fires; an empty
             // string is an ordinary value here.
             f.Edit1.setText("a");
             f.Edit1.setText("a");
             f.Edit1.setText("");
         },
         "Edit1.change;Edit1.change;"},
        {"memo lines fire one change",
         [](RulesForm& f) {
             // setText with the two lines joined by "\r\n" is expected to equal the lines already
             // set, so it fires no second change.
             f.Memo1.setLines({"a", "b"});
             f.Memo1.setText("a\r\nb");
         },
         "Memo1.change;"},
        {"active page from code fires nothing", [](RulesForm& f) { f.PageControl1.setActivePageIndex(1); }, ""},
        {"tab clicked fires changing and change", [](RulesForm& f) { f.PageControl1.selectTab("B"); },
         "PageControl1.changing;PageControl1.change;"},
        {"clicking the active tab fires nothing", [](RulesForm& f) { f.PageControl1.selectTab(0); }, ""},
        {"tab index from code fires nothing", [](RulesForm& f) { f.TabControl1.setTabIndex(1); }, ""},
        {"a refused tab change stays",
         [](RulesForm& f) {
             // The changing handler still runs and logs, but the veto keeps the index at 0 and no
             // change fires; the index is appended to the log so it can be checked.
             f.refuseTab = true;
             f.TabControl1.selectTab("Backup Album");
             f.log += std::to_string(f.TabControl1.tabIndex());
         },
         "TabControl1.changing;0"},
        {"tab control clicked", [](RulesForm& f) { f.TabControl1.selectTab(1); },
         "TabControl1.changing;TabControl1.change;"},
        {"track bar position fires change when it moves, clamped",
         [](RulesForm& f) {
             // 99 is clamped to 10 and fires; 10 is then the current position and stays silent; -3
             // is clamped to 0 and fires.
             f.TrackBar1.setPosition(99);
             f.TrackBar1.setPosition(10);
             f.TrackBar1.setPosition(-3);
         },
         "TrackBar1.change;TrackBar1.change;"},
        {"spin edit value clamped to its limits",
         [](RulesForm& f) {
             // 9 is clamped to the top limit and fires; up() at the limit cannot move and fires
             // nothing; down() moves and fires.
             f.SpinEdit1.setValue(9);
             f.SpinEdit1.up();
             f.SpinEdit1.down();
         },
         "SpinEdit1.change;SpinEdit1.change;"},
        {"list view selection from code fires for the old and the new row",
         [](RulesForm& f) {
             // Selecting r1 while r0 is selected reports r0 losing the selection before r1 gaining
             // it; selecting r1 again adds nothing.
             f.ListView1.setSelected(f.ListView1.item(0));
             f.ListView1.setSelected(f.ListView1.item(1));
             f.ListView1.setSelected(f.ListView1.item(1));
         },
         "ListView1.select(r0,1);ListView1.select(r0,0);ListView1.select(r1,1);"},
        {"list view row clicked", [](RulesForm& f) { f.ListView1.select("r1"); },
         "ListView1.select(r1,1);ListView1.mouse(1);ListView1.click;"},
        {"list view check from code fires change once",
         [](RulesForm& f) {
             // The second call repeats the same state and so stays silent.
             f.ListView1.item(0)->setChecked(true);
             f.ListView1.item(0)->setChecked(true);
         },
         "ListView1.change(r0);"},
        {"list view check box clicked", [](RulesForm& f) { f.ListView1.toggleCheck(1); },
         "ListView1.change(r1);ListView1.mouse(1,box);ListView1.click;"},
        {"disabled button ignores a click",
         [](RulesForm& f) {
             // A disabled control drops a person's click without firing onClick.
             f.Button1.setEnabled(false);
             f.Button1.click();
         },
         ""},
        {"control in a hidden parent ignores a click",
         [](RulesForm& f) {
             // Hiding the tool bar makes its buttons unusable, even though Tool1 itself was never
             // hidden.
             f.ToolBar1.hide();
             f.Tool1.click();
         },
         ""},
        {"tool buttons click, a check button toggles",
         [](RulesForm& f) {
             f.Tool1.click();
             f.Check1.click();
         },
         "Tool1.click;Check1.click;"},
        {"menu item under a disabled parent ignores a click",
         [](RulesForm& f) {
             // Disabling the parent item is enough; Open1's own enabled flag is left as it was.
             f.File1.enabled = false;
             f.Open1.click();
         },
         ""},
        {"hidden menu item ignores a click",
         [](RulesForm& f) {
             f.Open1.visible = false;
             f.Open1.click();
         },
         ""},
        {"menu item clicks", [](RulesForm& f) { f.Open1.click(); }, "Open1.click;"},
    };
    // Each case gets its own form, so state and log never carry over; showForm is needed because a
    // hidden form ignores a person's clicks, as the next test checks.
    for (const auto& c : cases) {
        RulesForm f;
        f.showForm();
        c.act(f);
        EXPECT_EQ(f.log, c.expected) << c.what;
    }
}

TEST(ControlEventRules, StateFollowsCodeChangesWithoutEvents) {
    RulesForm f;
    // Index 7 is past the three items, so the list box ends with no selection (-1) rather than
    // holding 7.
    f.ListBox1.setItemIndex(7);
    EXPECT_EQ(f.ListBox1.itemIndex(), -1);
    // A code change of index still updates the shown text, here to the second item "y", without
    // firing change.
    f.ComboBox1.setItemIndex(1);
    EXPECT_EQ(f.ComboBox1.text(), "y");
    f.PageControl1.setActivePageIndex(1);
    EXPECT_EQ(f.PageControl1.activePage(), &f.TabB);
    f.Check1.click();  // hidden form: nothing happens
    EXPECT_FALSE(f.Check1.down);
    // Showing the form makes its controls usable: the same click now toggles down and fires, and
    // since every earlier change came from code, the log holds only this click.
    f.showForm();
    f.Check1.click();
    EXPECT_TRUE(f.Check1.down);
    EXPECT_EQ(f.log, "Check1.click;");
}

TEST(Keys, ListsMoveTheirSelectionAfterTheHandlerHadTheKey) {
    Form f("F");
    f.showForm();
    ListView lv{&f, "ListView1"};
    lv.checkboxes = true;
    for (const char* c : {"a", "b", "c"}) lv.add(c);
    // The handler turns Space into Down and wraps Down on the last row to Home.
    lv.onKeyDown = [&](std::uint16_t& key, ShiftState) {
        if (key == VK_SPACE) key = VK_DOWN;
        // The check reads the selection before the list moves, so the handler sees the row the key
        // starts from.
        if (key == VK_DOWN && lv.selectedIndex() == lv.count() - 1) key = VK_HOME;
    };
    struct Step {
        std::uint16_t key;
        int selected;
    };
    // Down first selects row 0; Space becomes Down, to row 1; End goes to 2; Down on the last row
    // becomes Home, back to 0; Up on row 0 stays; Next, the page-down key, reaches the last row,
    // 2.
    for (const Step& s :
         {Step{VK_DOWN, 0}, Step{VK_SPACE, 1}, Step{VK_END, 2}, Step{VK_DOWN, 0}, Step{VK_UP, 0}, Step{VK_NEXT, 2}}) {
        // keyDown returns true for every step, including Up on the first row, where the selection
        // does not move.
        EXPECT_TRUE(lv.keyDown(s.key));
        EXPECT_EQ(lv.selectedIndex(), s.selected) << s.key;
    }
    // With the handler cleared, Space reaches the list itself; row 2 is still selected from the
    // last step, so that row's box gets checked.
    lv.onKeyDown = nullptr;
    lv.keyDown(VK_SPACE);  // the list's own Space toggles the check box
    EXPECT_TRUE(lv.item(2)->checked());

    ListBox lb{&f, "ListBox1"};
    lb.items = {"x", "y"};
    int clicks = 0;
    lb.onClick = [&] { ++clicks; };
    // The first Down selects row 0 and the second row 1, each firing a click; the third finds no
    // row below and fires nothing.
    lb.keyDown(VK_DOWN);
    lb.keyDown(VK_DOWN);
    lb.keyDown(VK_DOWN);  // already on the last: nothing
    EXPECT_EQ(lb.itemIndex(), 1);
    EXPECT_EQ(clicks, 2);

    Button b{&f, "Button1", "&OK"};
    int pressed = 0;
    b.onClick = [&] { ++pressed; };
    // Return presses the button and fires onClick once; a letter key does not.
    b.keyDown(VK_RETURN);
    b.keyDown('A');
    EXPECT_EQ(pressed, 1);
}

TEST(ProgressDialog, ShowsInTheDumpOnlyWhileOpenWithItsPositionClamped) {
    Form f("F");
    f.caption = "Main";
    // The owner form is never shown, yet the dialog still opens through its own show().
    ProgressDialog p{&f, "JvProgressDlg1"};
    p.caption = "Progress";
    p.text = "Loading Pictures...";
    p.min = 1;
    p.max = 4;
    // Positions are clamped into min..max: 9 becomes 4 and -1 becomes 1.
    p.setPosition(9);
    EXPECT_EQ(p.position(), 4);
    p.setPosition(-1);
    EXPECT_EQ(p.position(), 1);
    // Before show() the dump lists only the form, so a closed dialog leaves no line.
    EXPECT_EQ(DumpText(f), "Form F \"Main\"\n");
    p.show();
    // From position 1 one step gives 2, which the dump prints as position/max, "2/4".
    p.stepIt();
    EXPECT_EQ(
        DumpText(f),
        "Form F \"Main\"\n  ProgressDialog JvProgressDlg1 \"Progress\" text=\"Loading Pictures...\" position=2/4\n");
    // close() ends showing, while the count of times shown keeps the one opening.
    p.close();
    EXPECT_FALSE(p.showing());
    EXPECT_EQ(p.timesShown(), 1);
}

TEST(ProgressBar, KeepsItsPositionInsideTheRangeAndDumpsBoth) {
    Form f("F");
    f.caption = "Main";
    ProgressBar bar{&f, "Bar"};
    bar.setBounds(5, 36, 190, 10);
    // 140 is clamped to 100, so the bar's default range tops out at 100.
    bar.setPosition(140);
    EXPECT_EQ(bar.position(), 100);
    bar.setRange(10, 5);  // a maximum below the minimum is raised to it
    EXPECT_EQ(bar.max(), 10);
    // The position, 100 before, is pulled into the new range 10..10 and becomes 10.
    EXPECT_EQ(bar.position(), 10);
    bar.setRange(0, 100);
    bar.setPosition(-4);
    EXPECT_EQ(bar.position(), 0);
    bar.setPosition(37);
    // The dump shows position and range, but not the bounds set above.
    EXPECT_EQ(DumpText(f), "Form F \"Main\"\n  ProgressBar Bar position=37 range=0..100\n");
}

TEST(ThumbView, ListsThePictureFilesOfAFolderByNameLeavingHiddenOnesOut) {
    testing::ScratchDir dir;
    // Two of the five names carry upper-case letters, one has another extension, and one is hidden
    // below; the folder sub.jpg has a picture extension but is a directory.
    for (const char* n : {"b.JPG", "A.gif", "c.jpg", "notes.txt", "secret.jpg"})
        testing::WriteAll(dir / n, std::string("x"));
    std::filesystem::create_directory(dir / "sub.jpg");
    ASSERT_TRUE(files::SetAttributes((dir / "secret.jpg").string(), files::kAttrHidden));
    Form f("F");
    f.showForm();
    ThumbView tv{&f, "ImgThumbView"};
    tv.extensions = {".jpg", ".gif"};
    tv.setDirectory(dir.str());
    std::vector<std::string> names;
    for (const auto& p : tv.files()) names.push_back(text::FileNamePart(p));
    // Only files are kept: A.gif sorts before b.JPG, so the name order ignores case, and .JPG
    // matches ".jpg" despite its case; the .txt, the hidden file and the directory are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"A.gif", "b.JPG", "c.jpg"}));
    EXPECT_EQ(tv.directory(), dir.str());
    int downs = 0;
    tv.onMouseDown = [&](const MouseInfo& m) { downs += m.item == 1; };
    // "B.jpg" finds b.JPG though the case differs, and the selected path keeps the file's own
    // spelling; the selection counts as a press on row 1.
    EXPECT_TRUE(tv.select("B.jpg"));
    EXPECT_EQ(tv.selectedFile(), text::JoinPath(dir.str(), "b.JPG"));
    EXPECT_EQ(downs, 1);
    // A folder that does not exist gives an empty list and no selection.
    tv.setDirectory((dir / "missing").string());
    EXPECT_TRUE(tv.files().empty());
    EXPECT_EQ(tv.selectedIndex(), -1);
}

TEST(ThumbView, ReadingAFolderIsAScanWithItsEvents) {
    testing::ScratchDir dir;
    // No extensions are set on this view, yet all four .jpg files are counted when the scan
    // starts.
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) testing::WriteAll(dir / n, std::string("x"));
    Form f("F");
    f.showForm();
    ThumbView tv{&f, "ImgThumbView"};
    std::string log;
    tv.onStartScanning = [&](int count) { log += "start " + std::to_string(count) + ";"; };
    // pos counts the files read so far; setting stop on the third ends the scan early, and files()
    // is read here to show that the list stays empty while the scan runs.
    tv.onScanProgress = [&](int pos, bool& stop) {
        log += std::to_string(pos) + "(" + std::to_string(tv.files().size()) + ");";
        stop = pos == 3;
    };
    tv.onStopScanning = [&] { log += "stop;"; };
    tv.setDirectory(dir.str());
    // onStopScanning still fires after onScanProgress asked the scan to stop.
    EXPECT_EQ(log, "start 4;1(0);2(0);3(0);stop;") << "the files show once the scan ends";
    EXPECT_EQ(tv.files().size(), 3u) << "a stopped scan lists what it read";
    log.clear();
    // The list is emptied first; a missing folder then still runs a scan of zero files, with start
    // and stop but no progress.
    tv.setFiles({});
    tv.setDirectory((dir / "missing").string());
    EXPECT_EQ(log, "start 0;stop;");
}

TEST(Edit, TypingKeepsToMaxLengthWithoutSplittingACharacter) {
    Form f("F");
    f.showForm();
    Edit e{&f, "Edit1"};
    e.maxLength = 4;
    // type() keeps only the first four characters of the input and still returns true.
    EXPECT_TRUE(e.type("abcdef"));
    EXPECT_EQ(e.text(), "abcd");
    e.setText("abcdefgh");  // code is not limited
    EXPECT_EQ(e.text(), "abcdefgh");
    // The system code page is switched for this check and set back right after it; with "abc"
    // using three of the four places, the two trailing bytes are expected to be dropped together
    // rather than one of them kept.
    text::SetSystemCodePage(932);
    EXPECT_TRUE(e.type("abc\x82\xA0"));
    EXPECT_EQ(e.text(), "abc");
    text::SetSystemCodePage(1252);
    // A read-only edit refuses typing, and type returns false.
    e.readOnly = true;
    EXPECT_FALSE(e.type("x"));
}

// A person's typing: the change first, then the release of the last key;
// a number-only edit refuses anything but digits and keeps its text.
TEST(Edit, TypingFiresChangeThenKeyUpAndNumberOnlyEditsRefuseOtherCharacters) {
    Form f("F");
    f.showForm();
    Edit e{&f, "Edit1"};
    std::string log;
    e.onChange = [&] { log += "change(" + e.text() + ");"; };
    e.onKeyUp = [&](std::uint16_t& key, ShiftState) { log += "keyup(" + std::to_string(key) + ");"; };
    struct Case {
        std::string typed;
        bool numbersOnly;
        bool accepted;
        const char* log;
    };
    // keyup carries the code of the last key: '0' gives 48 and 'c' gives 67, the upper-case
    // letter's code. Refused typing logs nothing, neither change nor key.
    const Case cases[] = {
        {"320", false, true, "change(320);keyup(48);"},
        {"320", false, true, "keyup(48);"},  // the same text: no change, still a key released
        {"abc", false, true, "change(abc);keyup(67);"},
        {"", false, true, "change();keyup(8);"},
        {"1.5", false, true, "change(1.5);keyup(53);"},
        {"x.", false, true, "change(x.);keyup(0);"},
        {"040", true, true, "change(040);keyup(48);"},
        {"4a0", true, false, ""},
        {"-1", true, false, ""},
        {"1.5", true, false, ""},
        {"", true, true, "change();keyup(8);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        log.clear();
        // One Edit runs every case, so each row depends on the text the one before left: the
        // second "320" repeats the first and fires no change.
        e.numbersOnly = c.numbersOnly;
        // Kept to check that refused typing leaves the earlier text in place.
        const std::string before = e.text();
        // Accepted typing replaces the whole text with the typed string rather than appending to
        // it.
        EXPECT_EQ(e.type(c.typed), c.accepted);
        EXPECT_EQ(e.text(), c.accepted ? c.typed : before);
        EXPECT_EQ(log, c.log);
    }
    // Code is not limited, and fires no key.
    log.clear();
    // The loop left the text empty, so "abc" differs and fires change, but no keyup, since no key
    // was pressed.
    e.setText("abc");
    EXPECT_EQ(log, "change(abc);");
    // numbersOnly is still true from the last case, and the dump names the flag after the text.
    EXPECT_NE(DumpText(f).find("Edit Edit1 text=\"abc\" numbersOnly"), std::string::npos) << DumpText(f);
}

TEST(ColorDialog, AnswersThroughTheAnswererAndKeepsItsColourOnCancel) {
    Form owner("Owner");
    ColorDialog dlg{&owner, "ColorDialog1"};
    // A new dialog starts black.
    EXPECT_EQ(dlg.color, graphics::kBlack);
    ScriptedAnswerer answers;
    std::string shown;
    // The answer stands in for a person on the modal form: it keeps the dump, types into the Red
    // and Blue spin edits found by name, and confirms.
    answers.modalAnswers.push_back([&](Form& d) {
        shown = DumpText(d);
        static_cast<SpinEdit*>(d.findComponent("Red"))->type(255);
        static_cast<SpinEdit*>(d.findComponent("Blue"))->type(300);
        return Result::Ok;
    });
    EXPECT_TRUE(dlg.execute());
    // Blue, typed as 300, comes back as 255; green, never typed, stays 0.
    EXPECT_EQ(dlg.color, (graphics::Color{255, 0, 255}));
    EXPECT_NE(shown.find("Form ColorDialog \"Color\" modal"), std::string::npos) << shown;
    // The answerer records each modal dialog it answered, by form name.
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"ColorDialog"});
    // This answer changes green and cancels; execute returns false and the colour stays at the
    // earlier pick.
    answers.modalAnswers.push_back([](Form& d) {
        static_cast<SpinEdit*>(d.findComponent("Green"))->type(9);
        return Result::Cancel;
    });
    EXPECT_FALSE(dlg.execute());
    EXPECT_EQ(dlg.color, (graphics::Color{255, 0, 255}));
    // The owner's dump shows the dialog as a component with the colour it kept.
    EXPECT_NE(DumpText(owner).find("ColorDialog ColorDialog1 color=255,0,255"), std::string::npos) << DumpText(owner);
}

TEST(Image, HoldsABitmapMadeInMemory) {
    // An image can be made with no owner form.
    Image img{nullptr, "Image1"};
    EXPECT_TRUE(img.empty());
    graphics::Bitmap b(7, 5);
    img.setBitmap(b);
    EXPECT_FALSE(img.empty());
    EXPECT_EQ(img.picture, b);
    // The state dump prints width then height, in the order given to the Bitmap constructor.
    EXPECT_EQ(img.dumpState(), "bitmap 7x5");
    // clear() empties both the control and its picture.
    img.clear();
    EXPECT_TRUE(img.empty());
    EXPECT_TRUE(img.picture.empty());
}

TEST(ListView, CustomSortIsStableAndKeepsItemsAndSelection) {
    ListView lv{nullptr, "LV"};
    // Sizes are text, "3", "10", "3" and "" for d, and the sort below reads the second column as a
    // number.
    for (auto [name, size] : {std::pair{"a", "3"}, {"b", "10"}, {"c", "3"}, {"d", ""}}) lv.add(name, {size});
    ListItem* b = lv.item(1);
    lv.setSelected(b);
    // The comparator returns the difference of the parsed sizes, negative when x is smaller; atoi
    // of "" gives 0, so d sorts first.
    lv.customSort([](const ListItem& x, const ListItem& y) {
        return std::atoi(x.column(1).c_str()) - std::atoi(y.column(1).c_str());
    });
    std::string order;
    for (int i = 0; i < lv.count(); ++i) order += lv.item(i)->caption;
    // d (0), then a and c, both 3, in their original order, then b (10): equal keys keep their
    // order.
    EXPECT_EQ(order, "dacb");
    // The selection follows the item object, which now sits in the last row.
    EXPECT_EQ(lv.selected(), b);
    EXPECT_EQ(b->index(), 3);
    // Asking for a column the row lacks yields an empty string.
    EXPECT_EQ(lv.item(0)->column(5), "");
    // Removing the selected row clears the selection; an index past the rows gives nullptr.
    lv.remove(3);
    EXPECT_EQ(lv.selected(), nullptr);
    EXPECT_EQ(lv.item(7), nullptr);
}

TEST(ListView, MultiRowSelectionKeepsRowsInOrderAndReportsEachChange) {
    Form f("F");
    ListView lv{&f, "LV"};
    f.showForm();
    for (const char* c : {"a", "b", "c", "d"}) lv.add(c);
    std::string events;
    lv.onSelectItem = [&](ListItem* it, bool sel) { events += (sel ? "+" : "-") + it->caption; };
    auto names = [&] {
        std::string s;
        for (ListItem* it : lv.selectedItems()) s += it->caption;
        return s;
    };
    // A single-row list refuses a ctrl-click and keeps one row.
    EXPECT_FALSE(lv.selectAlso(1));
    // In a single-row list, selecting row 2 and then row 0 leaves only a, since row 0 first drops
    // c: "+c-c+a".
    lv.item(2)->setSelected(true);
    lv.item(0)->setSelected(true);
    EXPECT_EQ(names(), "a");
    lv.multiSelect = true;
    // With multiSelect on, ctrl-clicks add d and then c without dropping any row, logging "+d+c".
    EXPECT_TRUE(lv.selectAlso(3));
    EXPECT_TRUE(lv.selectAlso(2));
    lv.item(3)->setSelected(true);  // already selected: no event
    EXPECT_EQ(names(), "acd");
    EXPECT_EQ(lv.selectedCount(), 3);
    // selected() returns the first selected row by position, a, not the row picked last.
    EXPECT_EQ(lv.selected(), lv.item(0));  // the first in row order
    EXPECT_EQ(events, "+c-c+a+d+c");
    events.clear();
    // Removing the selected row a fires no deselect event, and c and d stay selected.
    lv.remove(0);
    EXPECT_EQ(lv.selected()->caption, "c");
    EXPECT_EQ(lv.selectedCount(), 2);
    lv.item(1)->setSelected(false);  // "c" leaves
    // With c gone, only d is selected, and it now sits at index 2.
    EXPECT_EQ(lv.selectedIndex(), 2);
    // Adds b beside d, logging "+b" before select(1) below.
    lv.item(0)->setSelected(true);
    // Code or a plain click makes one row the only one: every other row
    // reports losing the selection first.
    EXPECT_TRUE(lv.select(1));
    EXPECT_EQ(names(), "c");
    // "-c" and "+b" come from the two steps above; select(1) then drops b and d before adding c.
    EXPECT_EQ(events, "-c+b-b-d+c");
    // The dump lists every row and marks only the selected one.
    EXPECT_EQ(DumpText(f), "Form F \"\"\n  ListView LV count=3\n    \"b\"\n    \"c\" selected\n    \"d\"\n");
    // clear removes all rows and leaves no selection.
    lv.clear();
    EXPECT_EQ(lv.selectedCount(), 0);
    EXPECT_EQ(lv.selected(), nullptr);
}

TEST(ListView, RowsArePaintedWithTheBrushTheCustomDrawQueryLeaves) {
    Form f("F");
    f.showForm();
    ListView lv{&f, "LV"};
    for (const char* n : {"a", "b", "c"}) lv.add(n);
    EXPECT_EQ(lv.color, graphics::kWhite);
    // With no handler, the row background is the list's own colour.
    EXPECT_EQ(lv.rowBackground(1), graphics::kWhite) << "no handler: the list's colour";
    lv.color = graphics::Color{201, 247, 254};
    std::vector<std::string> asked;
    lv.onCustomDrawItem = [&](ListItem* it, ListView::ItemDraw& draw) {
        asked.push_back(it->caption);
        // The brush arrives preset to the list colour, so a handler only has to change the rows it
        // cares about.
        EXPECT_EQ(draw.brush, (graphics::Color{201, 247, 254})) << "the brush starts as the list's colour";
        // Even rows get the other colour; odd rows keep the list colour.
        if (it->index() % 2 == 0) draw.brush = graphics::Color{185, 220, 255};
    };
    EXPECT_EQ(lv.rowBackground(0), (graphics::Color{185, 220, 255}));
    EXPECT_EQ(lv.rowBackground(1), (graphics::Color{201, 247, 254}));
    // Row 7 does not exist, so the handler is not asked and the list colour comes back.
    EXPECT_EQ(lv.rowBackground(7), (graphics::Color{201, 247, 254})) << "no row, no query";
    // Only rows 0 and 1 were queried, so c never reached the handler; the query runs per call, not
    // over every row.
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(DumpText(f).find("color"), std::string::npos) << "the dump does not change";
}

TEST(Layout, AlignedChildrenShareTheClientAreaInCreationOrder) {
    Form f("F");
    // Five panels made in this order; alignment hands out space in creation order, each panel
    // taking its edge from what the earlier ones left.
    Panel top{&f, "Top"}, bottom{&f, "Bottom"}, left{&f, "Left"}, right{&f, "Right"}, rest{&f, "Rest"};
    top.setHeight(30);
    top.setAlign(Align::Top);
    bottom.setHeight(20);
    bottom.setAlign(Align::Bottom);
    left.setWidth(100);
    left.setAlign(Align::Left);
    right.setWidth(50);
    right.setAlign(Align::Right);
    rest.setAlign(Align::Client);
    // Setting the form's size lays out the aligned panels.
    f.setBounds(0, 0, 400, 300);
    struct Want {
        Control* c;
        Bounds b;
    };
    // In 400x300, top takes 30 across the full width and bottom the last 20 from y 280; left and
    // right share the 250 between, at widths 100 and 50, right starting at 400-50; rest fills
    // 400-100-50 = 250.
    for (const Want& w : {Want{&top, {0, 0, 400, 30}}, Want{&bottom, {0, 280, 400, 20}}, Want{&left, {0, 30, 100, 250}},
                          Want{&right, {350, 30, 50, 250}}, Want{&rest, {100, 30, 250, 250}}}) {
        EXPECT_EQ(w.c->bounds(), w.b) << w.c->name();
    }
    // A hidden aligned panel gives its space back, so rest spreads from x 0, 350 wide.
    left.hide();
    EXPECT_EQ(rest.bounds(), (Bounds{0, 30, 350, 250}));
    left.show();
    left.setWidth(150);  // an aligned control's size change realigns its parent
    // Left now takes 150, so rest starts at 150 and narrows to 400-150-50 = 200.
    EXPECT_EQ(rest.bounds(), (Bounds{150, 30, 200, 250}));
}

TEST(Layout, SplitterAsksCanResizeThenResizesAndReportsTheMove) {
    Form f("F");
    Panel left{&f, "Panel2"};
    left.setWidth(240);
    left.setAlign(Align::Left);
    // Made right after the left panel and aligned Left, the splitter is expected to resize that
    // panel, as resized() confirms once the form is shown.
    Splitter split{&f, "Splitter1", Align::Left};
    Panel rest{&f, "Panel3"};
    rest.setAlign(Align::Client);
    f.setBounds(0, 0, 800, 600);
    f.showForm();
    ASSERT_EQ(split.resized(), &left);
    int moved = 0;
    split.onMoved = [&] { ++moved; };
    // Accepts only sizes strictly between 40 and the form's width less 40, which in an 800-wide
    // form is 41..759.
    split.onCanResize = [&](int& n, bool& accept) { accept = n > 40 && n < f.width() - 40; };
    struct Step {
        int size;
        bool accepted;
        int width;
    };
    for (const Step& s :
         {Step{300, true, 300}, Step{40, false, 300}, Step{41, true, 41}, Step{760, false, 41}, Step{759, true, 759}}) {
        EXPECT_EQ(split.drag(s.size), s.accepted) << s.size;
        EXPECT_EQ(left.width(), s.width) << s.size;
    }
    // onMoved fires only for the three accepted drags.
    EXPECT_EQ(moved, 3);
    // With left at 759, rest starts at 762, leaving 3 pixels between them for the splitter, and
    // keeps the 38 that remain of 800.
    EXPECT_EQ(rest.bounds(), (Bounds{762, 0, 38, 600}));
}

TEST(CaptionPanel, CloseButtonHidesThePanelAndTellsTheOwner) {
    Form f("F");
    f.showForm();
    CaptionPanel p{&f, "JvCaptionPanel1", "Show me"};
    int pressed = 0;
    p.onButtonClick = [&](CaptionPanel::CaptionButton b) {
        EXPECT_EQ(b, CaptionPanel::CaptionButton::Close);
        ++pressed;
    };
    // click() presses the close button: the panel hides and the owner's handler gets Close.
    EXPECT_TRUE(p.click());
    EXPECT_FALSE(p.visible());
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(p.click());  // a hidden panel has no button to press
}

TEST(Shortcut, TextAndParseRoundTrip) {
    struct Case {
        Shortcut s;
        const char* text;
    };
    // The flags given to Of set the modifiers; going by the expected texts, the first is Ctrl and
    // the second Shift.
    for (const Case& c :
         {Case{Shortcut::Ctrl('a'), "Ctrl+A"}, Case{Shortcut::Of(VK_DELETE), "Del"},
          Case{Shortcut::Of(VK_ADD), "Num +"}, Case{Shortcut::Of(VK_F1, {false, true, false}), "Shift+F1"},
          Case{Shortcut::Of(VK_RETURN, {true, false, false}), "Ctrl+Enter"}}) {
        EXPECT_EQ(c.s.text(), c.text);
        Shortcut back;
        // Parsing each produced text must give back an equal shortcut.
        ASSERT_TRUE(Shortcut::Parse(c.text, back)) << c.text;
        EXPECT_EQ(back, c.s) << c.text;
    }
    Shortcut x;
    // Refused: a modifier with no key, an unknown modifier name, and a function key the parser
    // does not know.
    EXPECT_FALSE(Shortcut::Parse("Ctrl+", x));
    EXPECT_FALSE(Shortcut::Parse("Hyper+A", x));
    EXPECT_FALSE(Shortcut::Parse("F13", x));
    // Parsing ignores case and accepts the long name "delete" for Del.
    EXPECT_TRUE(Shortcut::Parse("ctrl+delete", x));
    EXPECT_EQ(x, Shortcut::Of(VK_DELETE, {true, false, false}));
}

TEST(Menu, ShortcutsClickTheAvailableItemAndCaptionsMatchWithoutAccelerators) {
    Form f("F");
    f.showForm();
    int adds = 0;
    // Both items join the same menu, found again by the same caption.
    MenuItem add{f.menu("&File"), "&Add Picture...", Shortcut::Ctrl('A')};
    MenuItem sep{f.menu("&File"), "-"};
    add.onClick = [&] { ++adds; };
    // find matches the caption with its "&" removed; a separator "-" is never returned.
    EXPECT_EQ(f.menu("&File")->find("Add Picture..."), &add);
    EXPECT_EQ(f.menu("&File")->find("-"), nullptr);
    // The shortcut clicks the enabled item; once it is disabled, the same shortcut is refused and
    // no click is counted.
    EXPECT_TRUE(f.pressShortcut(Shortcut::Ctrl('A')));
    add.enabled = false;
    EXPECT_FALSE(f.pressShortcut(Shortcut::Ctrl('A')));
    EXPECT_EQ(adds, 1);
    // Surrounding spaces are trimmed and the accelerator marker is removed.
    EXPECT_EQ(StripAccelerator(" &View "), "View");
    // "&&" stands for a literal "&", while "&C" only loses its marker.
    EXPECT_EQ(StripAccelerator("Save && &Close"), "Save & Close");
}

TEST(TrackBar, ASlideIsAPressAChangeAndARelease) {
    Form f("F");
    f.showForm();
    // Range -10..10; the first press reporting -10 shows the position starts at the minimum.
    TrackBar t(&f, "T", -10, 10);
    std::vector<std::string> seen;
    t.onPress = [&](int p) { seen.push_back("press " + std::to_string(p)); };
    t.onChange = [&] { seen.push_back("change " + std::to_string(t.position())); };
    t.onRelease = [&](int p) { seen.push_back("release " + std::to_string(p)); };
    // Each slide reports a press at the start position, a change if the position moved, and a
    // release at the end one; 99 clamps to 10, and sliding to 10 when already there gives press
    // and release only.
    ASSERT_TRUE(t.slide(4));
    ASSERT_TRUE(t.slide(99));
    ASSERT_TRUE(t.slide(10));
    EXPECT_EQ(seen, (std::vector<std::string>{"press -10", "change 4", "release 4", "press 4", "change 10",
                                              "release 10", "press 10", "release 10"}));
    seen.clear();
    t.setPosition(0);
    EXPECT_EQ(seen, std::vector<std::string>{"change 0"}) << "from code: no press or release";
}

TEST(SpinEdit, WithTypingOffOnlyTheArrowsChangeIt) {
    Form f("F");
    f.showForm();
    // Limits 10..100, starting at 30; increment 10 makes each arrow step move by 10.
    SpinEdit s(&f, "S", 10, 100, 30);
    s.increment = 10;
    s.editorEnabled = false;
    std::vector<int> seen;
    s.onChange = [&] { seen.push_back(s.value()); };
    // Typing a number directly is refused while the editor is off.
    EXPECT_FALSE(s.type(50));
    // typeText reaches 60 by arrow steps from 30, so each step fires change: 40, 50, 60.
    EXPECT_TRUE(s.typeText("60") == Drive::Done);
    EXPECT_EQ(seen, (std::vector<int>{40, 50, 60}));
    EXPECT_TRUE(s.typeText("65") == Drive::Refused) << "no step lands on it";
    EXPECT_EQ(s.value(), 60) << "refused before any step";
    EXPECT_TRUE(s.typeText("200") == Drive::Refused) << "beyond the limit";
    EXPECT_TRUE(s.typeText("x") == Drive::Refused);
    s.editorEnabled = true;
    // With the editor on, 65 is typed directly and needs no step to land on it.
    EXPECT_TRUE(s.typeText("65") == Drive::Done);
    EXPECT_EQ(s.value(), 65);
}

TEST(Image, ReportsMouseMovesAndReleasesWhileUsable) {
    Form f("F");
    f.showForm();
    Image i(&f, "I");
    std::vector<std::string> seen;
    i.onMouseMove = [&](const MouseInfo& m) {
        seen.push_back("move " + std::to_string(m.x) + "," + std::to_string(m.y));
    };
    i.onMouseUp = [&](const MouseInfo& m) { seen.push_back("up " + std::to_string(m.x) + "," + std::to_string(m.y)); };
    // An enabled image reports each move and release with its coordinates.
    EXPECT_TRUE(i.mouseAt(MouseAction::Move, 3, 4) == Drive::Done);
    EXPECT_TRUE(i.mouseAt(MouseAction::Up, 5, 6) == Drive::Done);
    // Once disabled, mouse input is refused and no handler runs.
    i.setEnabled(false);
    EXPECT_TRUE(i.mouseAt(MouseAction::Move, 1, 1) == Drive::Refused);
    EXPECT_EQ(seen, (std::vector<std::string>{"move 3,4", "up 5,6"}));
    Label l(&f, "L");
    // A label is expected to report NotTaken for a press, not Refused.
    EXPECT_TRUE(l.mouseAt(MouseAction::Down, 0, 0) == Drive::NotTaken);
}

TEST(Application, CursorShowCountGoesDownAndUp) {
    Application app;
    // The count starts at 0; each hide lowers it and each show raises it, returning the new count,
    // so two hides need two shows to get back to 0.
    EXPECT_EQ(app.showCursor(false), -1);
    EXPECT_EQ(app.showCursor(false), -2);
    EXPECT_EQ(app.showCursor(true), -1);
    EXPECT_EQ(app.showCursor(true), 0);
    EXPECT_EQ(app.cursorShowCount(), 0);
}

}  // namespace
}  // namespace orvo::ui
