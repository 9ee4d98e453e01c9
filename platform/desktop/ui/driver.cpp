/*
 * Runs a desktop UI application from a list of command-line actions and answers the dialogs it
 * opens on the way. parse turns the arguments, and any nested action files, into one ordered list.
 * In that list an answer (--answer, --fill, --press, --mouse, --pick, --pick-folder, --filter,
 * --range) belongs to the action just before it. run shows the main window and performs each
 * action as a posted message. Before each action it queues the answers written after it, and
 * messageBox, openFiles and runModal take them from that queue whenever the program asks. A failed
 * action or Ctrl-C empties the queue, so every later box or dialog takes its Cancel-like button
 * while the run winds down. At the end run closes the main window and picks the exit status.
 */
#include "platform/desktop/ui/driver.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/base/cmdline/interrupt.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/text/codepage.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/listview.h"

namespace orvo::ui {
namespace {

// Limits nested --actions files. parseList checks this before reading a file at a given depth, so
// files can nest eight deep. A ninth file, or a file that names itself, ends parsing with an error
// instead of recursing without end.
constexpr int kMaxFileDepth = 8;

// Pairs the word used after --answer and in the log with the dialog result it stands for.
struct ResultWord {
    const char* word;
    Result result;
};
// ResultWordOf and ParseResultWord share this one table, so a word printed in the log can be read
// back as an answer. Each Result appears here only once.
constexpr ResultWord kResultWords[] = {
    {"OK", Result::Ok},         {"Cancel", Result::Cancel}, {"Abort", Result::Abort}, {"Retry", Result::Retry},
    {"Ignore", Result::Ignore}, {"Yes", Result::Yes},       {"No", Result::No},
};

// A result that is no button word (a property sheet's ID_WIZFINISH) shows
// as its number.
std::string ResultWordOf(Result r) {
    // A plain scan: the table is small and each result has exactly one entry.
    for (const auto& w : kResultWords)
        if (w.result == r) return w.word;
    // Result::None has no table entry and prints as "None". Any other result missing from the
    // table prints as its integer value.
    return r == Result::None ? "None" : std::to_string(static_cast<int>(r));
}

// Matching ignores case, so "yes" and "YES" both give Result::Yes. A caption such as "Next >"
// gives None, and runModal then looks the button up by its caption instead.
Result ParseResultWord(const std::string& s) {
    for (const auto& w : kResultWords)
        if (text::EqualsNoCase(s, w.word)) return w.result;
    return Result::None;
}

// Lists a box's buttons in order. messageBox takes the first one as the default when no answer is
// given, for example Yes for YesNoCancel.
std::vector<Result> ButtonsOf(Buttons b) {
    switch (b) {
        case Buttons::Ok: return {Result::Ok};
        case Buttons::OkCancel: return {Result::Ok, Result::Cancel};
        case Buttons::YesNo: return {Result::Yes, Result::No};
        case Buttons::YesNoCancel: return {Result::Yes, Result::No, Result::Cancel};
        case Buttons::RetryCancel: return {Result::Retry, Result::Cancel};
        case Buttons::AbortRetryIgnore: return {Result::Abort, Result::Retry, Result::Ignore};
    }
    // A value that matches none of the cases above falls back to a single OK button.
    return {Result::Ok};
}

// Gives the suffix that messageBox writes after the box's caption in the log; an empty string
// means no icon.
const char* IconWord(Icon i) {
    switch (i) {
        case Icon::None: return "";
        case Icon::Error: return " (error)";
        case Icon::Warning: return " (warning)";
        case Icon::Information: return " (information)";
        case Icon::Confirmation: return " (confirmation)";
    }
    return "";
}

// rfind starting at position 0 can only match at the very start, so this tests for a prefix
// without searching the rest of the string.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Splits "NAME=VALUE" at the first "=".
bool SplitPair(const std::string& s, std::string& name, std::string& value) {
    // An empty name ("=x") or a missing "=" is refused. An empty value ("A=") is accepted, and
    // "A=b=c" gives the name "A" and the value "b=c".
    auto eq = s.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    name = s.substr(0, eq);
    value = s.substr(eq + 1);
    return true;
}

// The whole string must be a number: "12a" fails, and so does the empty string. from_chars also
// rejects a leading "+" and any value too large for long long, but it accepts "-5".
bool ParseInt(const std::string& s, long long& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// "WxH" with both sides 0..100000.
bool ParseSize(const std::string& s, long long* w, long long* h) {
    // Splits at the first lowercase 'x' only. "800x600" gives 800 and 600, while "800X600" and
    // "-1x5" are refused.
    const std::size_t x = s.find('x');
    if (x == std::string::npos) return false;
    return ParseInt(s.substr(0, x), *w) && ParseInt(s.substr(x + 1), *h) && *w >= 0 && *h >= 0 && *w <= 100000 &&
           *h <= 100000;
}

// A message number or parameter of --send: decimal (a sign allowed) or
// "0x" hexadecimal, within `min`..`max`.
bool ParseMessageNumber(const std::string& s, long long min, long long max, long long& v) {
    // Hex needs at least one digit after "0x", so a bare "0x" falls through to ParseInt and fails.
    // A hex number cannot carry a sign.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) {
        const auto u = text::ParseHexNumber(std::string_view(s).substr(2));
        // The hex value is compared with `max` as an unsigned number before the cast, so a value
        // too large for long long is refused rather than turning negative.
        if (!u || *u > static_cast<unsigned long long>(max)) return false;
        v = static_cast<long long>(*u);
    } else if (!ParseInt(s, v)) {
        return false;
    }
    // Both forms get the range check here. For example, "0x10" becomes 16 and is then tested
    // against `min`..`max`.
    return v >= min && v <= max;
}

// Splits a click path at "/" ("\/" keeps a slash in a caption).
std::vector<std::string> SplitPath(const std::string& path) {
    // Starts with one empty part, so "" gives {""} and "File/" gives {"File", ""}. "A\/B/C" gives
    // {"A/B", "C"}. A backslash that is not followed by "/" is kept as it is.
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '/') {
            parts.back() += '/';
            ++i;
        } else if (path[i] == '/') {
            parts.emplace_back();
        } else {
            parts.back() += path[i];
        }
    }
    return parts;
}

// The components of a window and of the forms showing inside it (a
// property sheet's active page), the window's own first.
std::vector<Component*> ComponentsWithin(const Form& f) {
    // Copies the form's own list and then appends each inner form's components, so callers that
    // stop at the first match prefer the outer window.
    std::vector<Component*> all = f.components();
    for (const Form* inner : f.innerForms())
        all.insert(all.end(), inner->components().begin(), inner->components().end());
    return all;
}

// The showing control of the form a click presses with this caption ("&"
// and surrounding blanks ignored), in creation order; nullptr none.
Control* FindByPressCaption(const Form& f, const std::string& caption) {
    // Both sides go through StripAccelerator, so "&OK" written on the command line matches the
    // caption "OK". Controls with an empty press caption are skipped, so an empty request never
    // matches them.
    const std::string want = StripAccelerator(caption);
    for (Component* comp : ComponentsWithin(f)) {
        auto* c = dynamic_cast<Control*>(comp);
        if (!c || !c->showing()) continue;
        std::string shown = c->pressCaption();
        if (!shown.empty() && StripAccelerator(shown) == want) return c;
    }
    return nullptr;
}

// A dialog field a person fills: types into it, else sets its two states
// ("1", "true" or "checked" is on), else picks the entry with that text.
bool FillControl(Control& c, const std::string& value) {
    // Typing is tried first, so a control that takes typing gets the text itself. The next way is
    // tried only on NotTaken; a control that took the value but refused it stops here and the fill
    // fails.
    Drive d = c.typeText(value);
    if (d == Drive::NotTaken) {
        // Any other value, such as "0" or "off", turns the control off.
        bool on = value == "1" || text::EqualsNoCase(value, "true") || text::EqualsNoCase(value, "checked");
        d = c.toggleTo(on);
    }
    if (d == Drive::NotTaken) d = c.selectRow(RowRef::ByText(value));
    return d == Drive::Done;
}

// "down,X,Y", "move,X,Y" or "up,X,Y" of --mouse.
bool ParseMouseValue(const std::string& v, MouseAction& action, int& x, int& y) {
    // Both commas are required: "down,3" fails. "move,10,20" gives Move with x 10 and y 20, and
    // the third field is everything after the second comma.
    const auto c1 = v.find(',');
    const auto c2 = c1 == std::string::npos ? c1 : v.find(',', c1 + 1);
    if (c2 == std::string::npos) return false;
    const std::string word = v.substr(0, c1);
    if (word == "down")
        action = MouseAction::Down;
    else if (word == "move")
        action = MouseAction::Move;
    else if (word == "up")
        action = MouseAction::Up;
    else
        return false;
    return ParseWholeInt(v.substr(c1 + 1, c2 - c1 - 1), x) && ParseWholeInt(v.substr(c2 + 1), y);
}

// Performs a --fill, --press or --mouse answer on a control of `dialog`;
// false when the control is missing or refuses.
bool PerformDialogAnswer(Form& dialog, const Action& a) {
    // The target is looked up by name inside the dialog. A name that resolves to something other
    // than a Control counts as missing.
    auto* c = dynamic_cast<Control*>(dialog.findComponentWithin(a.target));
    if (!c) return false;
    switch (a.kind) {
        case Action::Kind::Fill: return FillControl(*c, a.value);
        case Action::Kind::Press: {
            Shortcut sc;
            // The Parse result is ignored because parseList already refused a --press whose key
            // does not parse. The key-up is skipped when the control refuses the key-down.
            Shortcut::Parse(a.value, sc);
            return c->keyDown(sc.key, sc.shift) && c->keyUp(sc.key, sc.shift);
        }
        case Action::Kind::Mouse: {
            MouseAction ma;
            int x = 0, y = 0;
            // The action keeps only the text, so the mouse value is parsed again here. parseList
            // already checked it, so the parse is expected to succeed.
            return ParseMouseValue(a.value, ma, x, y) && c->mouseAt(ma, x, y) == Drive::Done;
        }
        // Other kinds never reach this point, because runModal only passes actions for which
        // IsDialogAnswer is true.
        default: return false;
    }
}

// These three kinds are applied to a dialog before a button is pressed. --answer is handled on its
// own because it ends the round.
bool IsDialogAnswer(const Action& a) {
    return a.kind == Action::Kind::Fill || a.kind == Action::Kind::Press || a.kind == Action::Kind::Mouse;
}

// File arguments are made full paths and converted from UTF-8 when they are parsed. A dialog
// answer then hands the program the path in that form.
std::string AbsoluteAnsi(const std::string& utf8) { return text::Utf8ToAnsi(files::FullPath(utf8)); }

// "1 value", "at least 1 value", "0 to 2 values" (max -1: no most).
std::string ValueCountText(int min, int max) {
    // Worked cases: (1,1) gives "1 value", (2,2) gives "2 values", (2,-1) gives "at least 2
    // values" and (0,2) gives "0 to 2 values".
    const std::string count = min == max ? std::to_string(max)
                              : max < 0  ? "at least " + std::to_string(min)
                                         : std::to_string(min) + " to " + std::to_string(max);
    // The singular is used only for exactly one value or "at least 1". A range such as "1 to 3"
    // stays plural.
    const bool one = (min == max || max < 0) && min == 1;
    return count + (one ? " value" : " values");
}

}  // namespace

// The reference that --help and ActionProgram print. It has to describe the options parseList
// accepts and the exit codes run returns.
const char* ActionLanguageHelp() {
    return R"(Actions (run in order; answers wait for the next box or dialog):
  --click PATH          click a menu item by its captions, "&" ignored:
                        "File/Add Picture..."; a pop-up menu or tool bar by
                        name first: "PopupMenu2/Select All",
                        "ToolBar1/View/Icon List"; a control or menu item by
                        its name: "Button1", "CheckBox1", "AddPicture1"; or a
                        button of the active window by its caption: "Browse..."
  --select NAME=ROW     a person picks a row: list view, list box, combo box,
                        tab of a page or tab control, radio button, thumbnail;
                        ROW is the row's text or #N (N-th row from 0); +ROW
                        adds the row to the selection of a multi-row list
  --check NAME=ROW      click a list view row's check box
  --set NAME=VALUE      type into an edit, memo, spin edit, track bar or combo
  --key [NAME=]KEY      press a key on a control, or a shortcut on the active
                        window: Enter, Del, Space, Up, Home, "Num +", Ctrl+A...
  --dblclick NAME       double-click a control (its selected row)
  --fire TIMER          the timer falls due once
  --wait MS             MS milliseconds of program time pass (timers fire)
  --drop NAME FILE...   drop files on a control
  --size SPLITTER=N     drag a splitter so the control it sizes gets N pixels
  --size FORM=WxH       size a window to W x H pixels (it may refuse)
  --column LIST=COLUMN  click a list view's column header by its caption or
                        #N (N-th column from 0)
  --dump                print the visible windows
  --send MSG WPARAM LPARAM
                        send a window message to the main window as another
                        program does; numbers decimal or 0x hex:
                        "--send 0xBEC4 2 0"
Answers:
  --answer WORD         the next message box or dialog: OK, Cancel, Yes, No,
                        Abort, Retry, Ignore, or a dialog button's caption
  --fill NAME=VALUE     set a control of the next dialog before its answer
                        (a radio button: 1 checks it; a spin edit that takes
                        no typing: its arrows step to the value)
  --press NAME=KEY      press a key on a control of the next dialog
  --mouse NAME=down|move|up,X,Y
                        the left mouse button on a control of the next
                        dialog: pressed, moved or released at (X, Y)
  --pick FILE...        the files chosen in the next open or save dialog
                        (none: the dialog is cancelled)
  --pick-folder DIR     the folder chosen in the next folder dialog
  --filter N            the filter (from 1) chosen in the next file dialog
  --range N             the range (from 1) chosen in the next export dialog
Other:
  --actions FILE        more actions from a file (one or more a line, quoted
                        as in a shell, "#" starts a comment line)
  --help                this text
Answers written after an action answer what that action opens; answers
before the first action answer the program's start. A box without an answer
takes its default button (the first); a file dialog without one is cancelled.
A wizard is answered page by page: --fill sets a control of the page it
shows, --answer presses a button of the wizard or of that page by its caption
("Next >", "< Back", "Finish", "Browse..."), and a box a page shows takes the
next answer.
Exit status: 2 when the command line is wrong (the word is named) or an
action cannot be done; 130 after Ctrl-C (SIGINT) and 143 after SIGTERM, as
the shell shows a program the signal ended (the action under way ends at its
safe point, no later one runs, and the program closes as its window's close
would, then ends by the signal); 1 when a step failed: the program said so
in an error or warning box (with the system's reason where there is one),
a confirmation or an information box does not count, nor a question
answered No; otherwise the program's own (0 when it ends normally).
)";
}

// Builds the usage text: the usage line with the program's name, then the action help, then the
// caller's extra text.
cmdline::Program ActionProgram(const std::string& name, const std::string& more) {
    return cmdline::Program(name, "usage: " + name + " [ACTIONS]\n\n" + ActionLanguageHelp() + more);
}

// Turns an action back into command-line words for the log and for warnings. Targets and values
// are stored in the system encoding and are shown as UTF-8.
std::string Action::text() const {
    auto q = [](const std::string& s) {
        std::string u = text::SystemToUtf8(s);
        // A word that is empty or holds a blank or a double quote is wrapped in quotes, so the
        // logged line reads like a shell line.
        return u.find_first_of(" \"") == std::string::npos && !u.empty() ? u : "\"" + u + "\"";
    };
    auto pair = [&](const char* opt) { return std::string(opt) + " " + q(target + "=" + value); };
    switch (kind) {
        case Kind::Answer: return "--answer " + q(value);
        case Kind::Fill: return pair("--fill");
        case Kind::Pick: {
            std::string s = "--pick";
            for (const auto& v : values) s += " " + q(v);
            return s;
        }
        case Kind::PickFolder: return "--pick-folder " + q(value);
        case Kind::Press: return pair("--press");
        case Kind::Mouse: return pair("--mouse");
        // Filter, range and wait values were checked as numbers when parsed, so they are printed
        // without quotes.
        case Kind::Filter: return "--filter " + value;
        case Kind::Range: return "--range " + value;
        case Kind::Click: return "--click " + q(target);
        case Kind::Select: return pair("--select");
        case Kind::Check: return pair("--check");
        case Kind::Set: return pair("--set");
        // A key with no target prints only the key, such as "--key Ctrl+A", just as it was given.
        case Kind::Key: return "--key " + q(target.empty() ? value : target + "=" + value);
        case Kind::DblClick: return "--dblclick " + q(target);
        case Kind::Fire: return "--fire " + q(target);
        case Kind::Wait: return "--wait " + value;
        case Kind::Drop: {
            std::string s = "--drop " + q(target);
            for (const auto& v : values) s += " " + q(v);
            return s;
        }
        case Kind::Size: return pair("--size");
        case Kind::Column: return pair("--column");
        case Kind::Dump: return "--dump";
        case Kind::Send: {
            std::string s = "--send";
            // The three words are printed as they were typed, so hexadecimal stays hexadecimal in
            // the log.
            for (const auto& v : values) s += " " + v;
            return s;
        }
        // Trigger values were stored as they came in, without conversion, so they are quoted here
        // without SystemToUtf8.
        case Kind::Program: {
            std::string s = target;
            for (const auto& v : values)
                s += " " + (v.find_first_of(" \"") == std::string::npos && !v.empty() ? v : "\"" + v + "\"");
            return s;
        }
    }
    return "";
}

// Appends to `words` without clearing it, which lets parseList gather every line of a file into
// one list. Quoted and unquoted text join into a single word: ab"c d" gives "abc d", and "" gives
// an empty word.
bool SplitActionLine(const std::string& line, std::vector<std::string>& words) {
    std::string cur;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                cur += line[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) words.push_back(cur);
            cur.clear();
            inWord = false;
        } else {
            cur += c;
            inWord = true;
        }
    }
    // An unclosed quote fails the line. The words taken from earlier lines stay in `words`, but
    // parseList stops on this failure.
    if (quoted) return false;
    if (inWord) words.push_back(cur);
    return true;
}

// --- parsing ---------------------------------------------------------------------------

ActionDriver::ActionDriver(std::ostream& out, std::ostream& log) : out_(out), log_(log) { InstallAnswerer(this); }

// Removes itself only while it is still the installed answerer, so an answerer installed later is
// left in place.
ActionDriver::~ActionDriver() {
    if (&CurrentAnswerer() == this) InstallAnswerer(nullptr);
}

// Triggers must be added before parse, which matches options against them, and they must still be
// there in run, because perform looks them up again by option.
void ActionDriver::addTrigger(ProgramTrigger trigger) { triggers_.push_back(std::move(trigger)); }

// argv[0] is the program's own name and is skipped.
bool ActionDriver::parse(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse(args);
}

// Clears all earlier state first, so the driver can be parsed again. On failure no actions remain
// and error_ holds the message.
bool ActionDriver::parse(const std::vector<std::string>& args) {
    actions_.clear();
    answers_.clear();
    error_.clear();
    help_ = false;
    if (!parseList(args, 0)) {
        actions_.clear();
        return false;
    }
    // The answers written before the first action are queued now for the boxes the program shows
    // at startup. Every later run of answers is queued by run, one action at a time.
    for (const Action& a : actions_) {
        if (!a.isAnswer()) break;
        answers_.push_back(a);
    }
    return true;
}

// Parses one list of words and appends to actions_. For an --actions file it calls itself with
// depth + 1, so the file's actions land at the place of the option.
bool ActionDriver::parseList(const std::vector<std::string>& args, int depth) {
    auto bad = [this](const std::string& msg) {
        error_ = msg;
        return false;
    };
    std::size_t i = 0;
    // The next argument as the value of `opt`.
    auto take = [&](const std::string& opt, std::string& v) {
        // A value may not begin with "--"; such a word is taken as the next option, and this
        // option is reported as missing its value.
        if (i + 1 >= args.size() || StartsWith(args[i + 1], "--")) return bad(opt + " needs a value");
        v = args[++i];
        return true;
    };
    // Arguments up to the next option.
    auto takeList = [&](std::vector<std::string>& vs) {
        while (i + 1 < args.size() && !StartsWith(args[i + 1], "--")) vs.push_back(args[++i]);
    };
    // `i` is shared with take and takeList, which move it past the values they consume, so the
    // loop resumes at the next option.
    for (; i < args.size(); ++i) {
        const std::string& opt = args[i];
        Action a;
        std::string v;
        // Used by NAME=VALUE options. Both halves are converted from UTF-8 to the system encoding;
        // for example "--select List1=#2" gives the target List1 and the value "#2".
        auto pairAction = [&](Action::Kind k) {
            if (!take(opt, v)) return false;
            std::string n, val;
            if (!SplitPair(v, n, val)) return bad(opt + " needs NAME=VALUE, got \"" + v + "\"");
            a.kind = k;
            a.target = text::Utf8ToSystem(n);
            a.value = text::Utf8ToSystem(val);
            return true;
        };
        auto nameAction = [&](Action::Kind k) {
            if (!take(opt, v)) return false;
            a.kind = k;
            a.target = text::Utf8ToSystem(v);
            return true;
        };
        // Triggers are checked before the built-in options, so a trigger with the same option word
        // takes precedence over the built-in one.
        auto program =
            std::find_if(triggers_.begin(), triggers_.end(), [&](const ProgramTrigger& t) { return t.option == opt; });
        if (program != triggers_.end()) {
            a.kind = Action::Kind::Program;
            a.target = opt;
            takeList(a.values);
            const int n = static_cast<int>(a.values.size());
            // A negative maxValues means there is no upper limit. With min 1, max 2 and three
            // words, the message reads "takes 1 to 2 values".
            if (n < program->minValues || (program->maxValues >= 0 && n > program->maxValues))
                return bad(opt + " takes " + ValueCountText(program->minValues, program->maxValues));
            if (program->check) {
                // The trigger's check returns an empty string to accept, or the message to report.
                if (std::string why = program->check(a.values); !why.empty()) return bad(why);
            }
            actions_.push_back(std::move(a));
            continue;
        }
        // --help only sets a flag and parsing goes on, so mistakes later on the line are still
        // reported.
        if (opt == "--help" || opt == "-h") {
            help_ = true;
            continue;
        } else if (opt == "--actions") {
            if (!take(opt, v)) return false;
            // The depth is checked before the file is read, so a file that includes itself stops
            // here.
            if (depth >= kMaxFileDepth) return bad("--actions nested too deeply at \"" + v + "\"");
            std::string data;
            if (!files::ReadWholeFile(v, &data)) return bad("cannot read the action file \"" + v + "\"");
            std::vector<std::string> words;
            int lineNo = 0;
            for (std::size_t at = 0; at < data.size();) {
                // When there is no more "\n", find returns npos and min clamps it to the size;
                // `at` then goes past the end and the loop stops. A trailing "\r" is treated as a
                // blank by SplitActionLine.
                std::size_t end = std::min(data.find('\n', at), data.size());
                std::string line = data.substr(at, end - at);
                at = end + 1;
                ++lineNo;
                auto first = line.find_first_not_of(" \t\r");
                // Only a line whose first non-blank character is "#" is a comment; a "#" later on
                // the line is part of a word.
                if (first == std::string::npos || line[first] == '#') continue;
                if (!SplitActionLine(line, words))
                    return bad("unclosed quote in \"" + v + "\" line " + std::to_string(lineNo));
            }
            // The whole file is parsed as one list after all its lines are split, so an option's
            // values may continue onto the next line.
            if (!parseList(words, depth + 1)) return false;
            continue;
        } else if (opt == "--answer") {
            if (!take(opt, v)) return false;
            a.kind = Action::Kind::Answer;
            a.value = text::Utf8ToSystem(v);
            // The word is matched in its UTF-8 form. A caption that is no result word keeps
            // Result::None and the text in `value`.
            a.answer = ParseResultWord(v);
        } else if (opt == "--fill") {
            if (!pairAction(Action::Kind::Fill)) return false;
        } else if (opt == "--press") {
            if (!pairAction(Action::Kind::Press)) return false;
            Shortcut sc;
            // The key is checked now, so a bad key is reported before anything runs.
            if (!Shortcut::Parse(a.value, sc)) return bad("--press names no key: \"" + v + "\"");
        } else if (opt == "--mouse") {
            if (!pairAction(Action::Kind::Mouse)) return false;
            MouseAction ma;
            int x = 0, y = 0;
            if (!ParseMouseValue(a.value, ma, x, y))
                return bad("--mouse needs NAME=down|move|up,X,Y, got \"" + v + "\"");
        } else if (opt == "--pick") {
            // --pick with no files is allowed. openFiles then returns an empty list, which the
            // program sees as a cancelled dialog.
            a.kind = Action::Kind::Pick;
            std::vector<std::string> files;
            takeList(files);
            for (const auto& f : files) a.values.push_back(AbsoluteAnsi(f));
        } else if (opt == "--filter" || opt == "--range") {
            if (!take(opt, v)) return false;
            int n = 0;
            // The number is stored again with to_string, so openFiles can read it back with stoi.
            if (!ParseWholeInt(v, n) || n < 1) return bad(opt + " needs a number from 1, got \"" + v + "\"");
            a.kind = opt == "--filter" ? Action::Kind::Filter : Action::Kind::Range;
            a.value = std::to_string(n);
        } else if (opt == "--pick-folder") {
            if (!take(opt, v)) return false;
            a.kind = Action::Kind::PickFolder;
            a.value = AbsoluteAnsi(v);
        } else if (opt == "--click") {
            if (!nameAction(Action::Kind::Click)) return false;
        } else if (opt == "--select") {
            if (!pairAction(Action::Kind::Select)) return false;
        } else if (opt == "--check") {
            if (!pairAction(Action::Kind::Check)) return false;
        } else if (opt == "--column") {
            if (!pairAction(Action::Kind::Column)) return false;
        } else if (opt == "--set") {
            if (!pairAction(Action::Kind::Set)) return false;
        } else if (opt == "--size") {
            if (!pairAction(Action::Kind::Size)) return false;
            long long n, w, h;
            // Either form is accepted here. perform decides which one applies from the control's
            // type: WxH for a window, a pixel count for a splitter.
            if (!(ParseInt(a.value, n) && n >= 0 && n <= 100000) && !ParseSize(a.value, &w, &h))
                return bad("--size needs a pixel count or WxH, got \"" + a.value + "\"");
        } else if (opt == "--key") {
            if (!take(opt, v)) return false;
            a.kind = Action::Kind::Key;
            std::string n, k;
            Shortcut sc;
            // "Num +" holds no "="; "NAME=KEY" names the control.
            if (SplitPair(v, n, k) && Shortcut::Parse(k, sc)) {
                a.target = text::Utf8ToSystem(n);
                // Only the target is converted to the system encoding; the key name stays as it
                // was given, to be parsed again by Shortcut::Parse.
                a.value = k;
            } else if (Shortcut::Parse(v, sc)) {
                a.value = v;
            } else {
                return bad("--key names no key: \"" + v + "\"");
            }
        } else if (opt == "--dblclick") {
            if (!nameAction(Action::Kind::DblClick)) return false;
        } else if (opt == "--fire") {
            if (!nameAction(Action::Kind::Fire)) return false;
        } else if (opt == "--wait") {
            if (!take(opt, v)) return false;
            long long n;
            // The upper bound of 86,400,000 ms is 24 hours of program time.
            if (!ParseInt(v, n) || n < 0 || n > 86400000) return bad("--wait needs milliseconds, got \"" + v + "\"");
            a.kind = Action::Kind::Wait;
            a.value = v;
        } else if (opt == "--drop") {
            if (!nameAction(Action::Kind::Drop)) return false;
            std::vector<std::string> files;
            takeList(files);
            // Unlike --pick, a drop needs at least one file.
            if (files.empty()) return bad("--drop needs at least one file");
            for (const auto& f : files) a.values.push_back(AbsoluteAnsi(f));
        } else if (opt == "--dump") {
            a.kind = Action::Kind::Dump;
        } else if (opt == "--send") {
            a.kind = Action::Kind::Send;
            std::vector<std::string> words;
            takeList(words);
            long long msg = 0, w = 0, l = 0;
            // The message number must fit in 32 unsigned bits, and both parameters must fit in
            // intptr_t, the type the Action stores them in.
            constexpr long long kMin = INTPTR_MIN, kMax = INTPTR_MAX;
            if (words.size() != 3 || !ParseMessageNumber(words[0], 0, 0xFFFFFFFFLL, msg) ||
                !ParseMessageNumber(words[1], kMin, kMax, w) || !ParseMessageNumber(words[2], kMin, kMax, l))
                return bad("--send needs MSG WPARAM LPARAM as numbers (decimal or 0x hex)");
            a.message = static_cast<std::uint32_t>(msg);
            a.wParam = static_cast<std::intptr_t>(w);
            a.lParam = static_cast<std::intptr_t>(l);
            // The original words are kept so that text() can print them as they were written.
            a.values = words;
        } else {
            // This also catches a stray value, such as an extra file name after an option that
            // takes only one value.
            return bad("unknown action \"" + opt + "\" (try --help)");
        }
        // Actions keep their written order, which run and queueAnswersAfter rely on to match
        // answers with the action before them.
        actions_.push_back(std::move(a));
    }
    return true;
}

// --- running ---------------------------------------------------------------------------------

bool ActionDriver::fail(const std::string& message) {
    // Always returns false, so callers can write "return fail(...)". Once failed_ is set,
    // stopped() is true and later boxes and dialogs only wind down.
    log_ << "error: " << message << "\n";
    failed_ = true;
    // Nothing written after the failing action is used: a dialog still
    // open below it must not take the answers meant for the one that failed.
    answers_.clear();
    return false;
}

// Appends the answers written directly after action `trigger`, stopping at the next action.
// Answers left over from earlier stay at the front of the queue and are used first.
void ActionDriver::queueAnswersAfter(std::size_t trigger) {
    for (std::size_t j = trigger + 1; j < actions_.size() && actions_[j].isAnswer(); ++j)
        answers_.push_back(actions_[j]);
}

// Resets the run's state but not the answers queued by parse, which belong to the program's start.
int ActionDriver::run(Application& app) {
    failed_ = false;
    stopCode_ = 0;
    // Ctrl-C is noted: the action under way ends at its safe point and no
    // later one runs.
    cmdline::DeferInterrupts deferred;
    // A hidden main window is shown and its messages handled before the first action, so actions
    // find it showing. Boxes shown during startup take the leading answers.
    Form* main = app.mainForm();
    if (main && !main->visible() && !app.terminated()) {
        main->showForm();
        app.processMessages();
    }
    // Remembers the first action skipped because of Ctrl-C, so the log can say where the run
    // stopped.
    const Action* notRun = nullptr;
    // A failure ends the loop; the actions after it are not performed.
    for (std::size_t i = 0; i < actions_.size() && !failed_; ++i) {
        const Action& a = actions_[i];
        // Answers were already queued by the action before them and are not performed on their
        // own.
        if (a.isAnswer()) continue;
        if (app.terminated()) {
            log_ << "warning: the program ended before " << a.text() << "\n";
            break;
        }
        if (cmdline::Interrupted()) {
            notRun = &a;
            break;
        }
        // The answers are queued before the hook and before perform, so a box the action opens
        // finds them waiting.
        queueAnswersAfter(i);
        if (beforeTrigger) {
            // A nonzero result from the beforeTrigger hook stops the run before this action, and
            // run returns that code.
            if (int code = beforeTrigger(a); code != 0) {
                stopCode_ = code;
                break;
            }
        }
        if (!perform(app, a)) failed_ = true;
    }
    // Answers nothing asked for are reported as warnings and then dropped.
    for (const Action& a : answers_) log_ << "warning: unused answer " << a.text() << "\n";
    answers_.clear();
    if (cmdline::Interrupted()) {
        log_ << "interrupted by " << cmdline::InterruptName();
        if (notRun) log_ << ": not run from " << notRun->text() << " on";
        log_ << "\n";
    }
    // The main form is read again because the actions may have closed or replaced it. A window
    // that refuses to close is only warned about.
    main = app.mainForm();
    if (main && main->visible() && !app.terminated() && !main->close()) {
        log_ << "warning: the main window refused to close\n";
    }
    app.processMessages();
    // The application ends with its own exit code, which the checks below can still override.
    app.terminate(app.exitCode());
    if (cmdline::Interrupted()) return cmdline::ExitCodeAfterInterrupt(0);
    if (stopCode_ != 0) return stopCode_;
    if (failed_) return kActionFailed;
    // Precedence: an interrupt, then a stop code, then a failed action, then a failed step. A
    // failed step only changes a zero exit code: after an error box a program that exits 0 gives
    // kStepFailed, while one that exits 3 still gives 3.
    return app.exitCode() == 0 && stepFailed() ? kStepFailed : app.exitCode();
}

// True after a failed action or after Ctrl-C; the answering methods check this to wind down
// instead of using answers.
bool ActionDriver::stopped() const { return failed_ || cmdline::Interrupted(); }

// Besides error and warning boxes, losses counted by report also mark a step as failed.
bool ActionDriver::stepFailed() const { return stepFailed_ || report::LossesReported() > 0; }

// Showing forms are searched from last to first, so a name in a later form wins. Components are
// searched in every form before any window is matched by its own name.
Component* ActionDriver::findComponent(Application& app, const std::string& name) {
    auto forms = app.showingForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        if (Component* c = (*it)->findComponentWithin(name)) return c;
    }
    // A window itself, by its name.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if ((*it)->name() == name) return *it;
    return nullptr;
}

bool ActionDriver::perform(Application& app, const Action& a) {
    // Every action is logged before it runs, so the boxes and dialogs it opens appear under it in
    // the log.
    log_ << "> " << a.text() << "\n";
    if (a.kind == Action::Kind::Dump) {
        Dump(app, out_);
        return true;
    }
    if (a.kind == Action::Kind::Wait) {
        long long ms = 0;
        // The value was checked when parsed. The wait lets program time pass, and timers that fall
        // due fire during advance.
        ParseInt(a.value, ms);
        app.advance(static_cast<std::uint64_t>(ms));
        // Reports failed_ because a box or dialog opened while time passed may have failed an
        // answer.
        return !failed_;
    }
    if (a.kind == Action::Kind::Fire) {
        // Showing forms come first, so a timer is found by the same rule as any other component.
        auto* t = dynamic_cast<Timer*>(findComponent(app, a.target));
        // Timers run whether their form shows or not.
        for (auto it = app.forms().rbegin(); !t && it != app.forms().rend(); ++it)
            t = dynamic_cast<Timer*>((*it)->findComponent(a.target));
        if (!t) return fail("no timer \"" + text::SystemToUtf8(a.target) + "\"");
        if (!t->enabled()) return fail("timer \"" + text::SystemToUtf8(a.target) + "\" is off");
        // The timer message is posted with the timer's id and handled at once by processMessages,
        // as if the timer had fallen due.
        Message m;
        m.msg = WM_TIMER;
        m.wParam = t->id();
        app.postMessage(std::move(m));
        app.processMessages();
        return !failed_;
    }
    if (a.kind == Action::Kind::Send) {
        // Another program's message runs at once, past the queue and the
        // application's hook; what its handler posts runs afterwards.
        Form* main = app.mainForm();
        if (!main) return fail("no main window to send " + a.text() + " to");
        Message m;
        m.msg = a.message;
        m.target = main;
        m.wParam = a.wParam;
        m.lParam = a.lParam;
        // The message is sent rather than posted, so it runs before anything already queued.
        // processMessages then handles what its handler posted.
        app.sendMessage(m);
        app.processMessages();
        return !failed_;
    }
    if (a.kind == Action::Kind::Program) {
        auto program = std::find_if(triggers_.begin(), triggers_.end(),
                                    [&](const ProgramTrigger& t) { return t.option == a.target; });
        if (program == triggers_.end()) return fail("no trigger " + a.target);
        int code = 0;
        Message m;
        m.msg = WM_COMMAND;
        // `code` is captured by reference. This is valid because processMessages runs the action
        // before perform returns. A trigger with no run function does nothing and gives 0.
        m.action = [&] { code = program->run ? program->run(a.values) : 0; };
        app.postMessage(std::move(m));
        app.processMessages();
        // A nonzero code from a trigger ends the run with that code, as beforeTrigger's does.
        if (code != 0) {
            stopCode_ = code;
            failed_ = true;
            return false;
        }
        return !failed_;
    }
    if (a.kind == Action::Kind::Drop) {
        auto* c = dynamic_cast<Control*>(findComponent(app, a.target));
        // The control must be showing and must accept dropped files. The file list was made of
        // full paths at parse time.
        if (!c || !c->showing()) return fail("no visible control \"" + text::SystemToUtf8(a.target) + "\" to drop on");
        if (!c->acceptFiles) return fail("\"" + text::SystemToUtf8(a.target) + "\" takes no dropped files");
        Message m;
        m.msg = WM_DROPFILES;
        m.target = c;
        m.files = a.values;
        app.postMessage(std::move(m));
        app.processMessages();
        return !failed_;
    }
    // The rest runs as a command message, as input from a person would.
    bool ok = false;
    std::string why;
    Message m;
    m.msg = WM_COMMAND;
    // The action runs inside processMessages and reports through `ok` and `why`, both captured by
    // reference. If the message is never handled, `ok` stays false and the generic message is
    // used.
    m.action = [&] {
        auto name = text::SystemToUtf8(a.target);
        auto noControl = [&] { why = "no visible control \"" + name + "\""; };
        if (a.kind == Action::Kind::Click) {
            ok = doClick(app, a);
            return;
        }
        // A key with no target goes first to the active window's shortcuts, then to its active
        // control, and otherwise to the window itself.
        if (a.kind == Action::Kind::Key && a.target.empty()) {
            Shortcut sc;
            Shortcut::Parse(a.value, sc);
            Form* f = app.activeForm();
            if (!f) {
                why = "no window to press " + a.value + " in";
                return;
            }
            if (f->pressShortcut(sc)) {
                ok = true;
                return;
            }
            Control* c = f->activeControl();
            if (!c) c = f;
            ok = c->keyDown(sc.key, sc.shift) && c->keyUp(sc.key, sc.shift);
            if (!ok) why = "the key " + a.value + " reached nothing";
            return;
        }
        // Every action below needs a showing, enabled control found by name.
        auto* c = dynamic_cast<Control*>(findComponent(app, a.target));
        if (!c || !c->showing()) {
            noControl();
            return;
        }
        if (!c->effectivelyEnabled()) {
            why = "\"" + name + "\" is disabled";
            return;
        }
        // The value is parsed as a row for every kind, though only select, check and column use
        // it.
        RowRef row = RowRef::Parse(a.value);
        auto rowMissing = [&] { why = "\"" + name + "\" has no row \"" + text::SystemToUtf8(a.value) + "\""; };
        switch (a.kind) {
            case Action::Kind::Select: {
                // "+ROW" adds to a selection, which only a control that allows several selected
                // rows can do.
                if (row.add && !c->selectsManyRows()) {
                    why = "\"" + name + "\" has no multi-row selection";
                    return;
                }
                Drive d = c->selectRow(row);
                ok = d == Drive::Done;
                // NotTaken means the control has no rows at all; any other refusal means the named
                // row was not found.
                if (d == Drive::NotTaken)
                    why = "\"" + name + "\" has no rows to select";
                else if (!ok)
                    rowMissing();
                return;
            }
            case Action::Kind::Check: {
                Drive d = c->checkRow(row);
                ok = d == Drive::Done;
                if (d == Drive::NotTaken)
                    why = "\"" + name + "\" has no check boxes";
                else if (!ok)
                    rowMissing();
                return;
            }
            case Action::Kind::Set: {
                Drive d = c->typeText(a.value);
                ok = d == Drive::Done;
                if (d == Drive::NotTaken)
                    why = "\"" + name + "\" takes no typing";
                else if (!ok)
                    why = "\"" + name + "\" refused \"" + text::SystemToUtf8(a.value) + "\"";
                return;
            }
            case Action::Kind::Key: {
                Shortcut sc;
                Shortcut::Parse(a.value, sc);
                // No reason is set, so a refused key is reported as "could not do" followed by the
                // action.
                ok = c->keyDown(sc.key, sc.shift) && c->keyUp(sc.key, sc.shift);
                return;
            }
            case Action::Kind::DblClick: ok = c->dblClick(); return;
            case Action::Kind::Column: {
                // A caption may begin with "+": no rows are added here.
                RowRef column = row.add ? RowRef::ByText(a.value) : row;
                Drive d = c->pressColumn(column);
                ok = d == Drive::Done;
                if (d == Drive::NotTaken)
                    why = "\"" + name + "\" has no columns";
                else if (!ok)
                    why = "\"" + name + "\" has no column \"" + text::SystemToUtf8(a.value) + "\"";
                return;
            }
            case Action::Kind::Size: {
                // A window is sized with WxH. If it refuses the size, the refusal is only noted
                // and the action still succeeds.
                if (auto* f = dynamic_cast<Form*>(c)) {
                    long long w = 0, h = 0;
                    if (!ParseSize(a.value, &w, &h)) {
                        why = "a window's size is WxH, not \"" + a.value + "\"";
                        return;
                    }
                    if (!f->resizeTo(static_cast<int>(w), static_cast<int>(h)))
                        log_ << "note: " << name << " refused the size " << a.value << "\n";
                    ok = true;
                    return;
                }
                // A splitter is sized only when it sits beside a control it resizes. The pixel
                // count was checked when parsed.
                auto* sp = dynamic_cast<Splitter*>(c);
                if (!sp || !sp->resized()) {
                    why = "\"" + name + "\" is no splitter beside a control";
                    return;
                }
                long long n = 0;
                ParseInt(a.value, n);
                if (!sp->drag(static_cast<int>(n))) log_ << "note: " << name << " refused the size " << n << "\n";
                ok = true;
                return;
            }
            default: return;
        }
    };
    app.postMessage(std::move(m));
    app.processMessages();
    // A failure already reported by a box or dialog during the action is not reported a second
    // time.
    if (!ok && !failed_) return fail(why.empty() ? "could not do " + a.text() : why);
    return ok && !failed_;
}

// The first part of the path is tried in this order: a component by name (a pop-up menu, a menu
// item, a tool bar or a control). If that does not apply, the path is tried as a button caption or
// the main menu of the active window.
bool ActionDriver::doClick(Application& app, const Action& a) {
    std::vector<std::string> parts = SplitPath(a.target);
    std::string shown = text::SystemToUtf8(a.target);
    // Walks menu captions below `m` from parts[from], then clicks.
    auto walk = [&](MenuItem* m, std::size_t from) -> bool {
        for (std::size_t k = from; k < parts.size(); ++k) {
            MenuItem* next = m->find(parts[k]);
            if (!next || !next->visible) {
                fail("no menu item \"" + text::SystemToUtf8(parts[k]) + "\" in \"" + shown + "\"");
                return false;
            }
            m = next;
        }
        if (!m->click()) {
            fail("menu item \"" + shown + "\" is disabled");
            return false;
        }
        return true;
    };
    if (Component* c = findComponent(app, parts[0])) {
        if (auto* pm = dynamic_cast<PopupMenu*>(c)) {
            // A pop-up menu needs at least one item in the path. It is popped up first, as a
            // person opens it, and the walk starts at parts[1].
            if (parts.size() < 2) return fail("\"" + shown + "\" names no item of the pop-up menu");
            pm->popup();
            return walk(pm, 1);
        }
        // A menu item found by its name is the starting point of the walk. With a one-part path it
        // is simply clicked.
        if (auto* m = dynamic_cast<MenuItem*>(c)) return walk(m, 1);
        auto* ctl = dynamic_cast<Control*>(c);
        if (ctl && !ctl->showing()) return fail("\"" + text::SystemToUtf8(parts[0]) + "\" is not visible");
        // "ToolBar1/View" clicks the button View. "ToolBar1/View/Icon List" opens View's drop-down
        // menu and walks from parts[2].
        if (auto* bar = dynamic_cast<ToolBar*>(c); bar && parts.size() >= 2) {
            ToolButton* b = bar->find(parts[1]);
            if (!b || !b->visible())
                return fail("no tool button \"" + text::SystemToUtf8(parts[1]) + "\" in \"" + shown + "\"");
            if (parts.size() == 2) return b->click() || fail("tool button \"" + shown + "\" is disabled");
            if (!b->dropdownMenu)
                return fail("tool button \"" + text::SystemToUtf8(parts[1]) + "\" has no drop-down menu");
            if (!b->effectivelyEnabled()) return fail("tool button \"" + shown + "\" is disabled");
            b->dropdownMenu->popup();
            return walk(b->dropdownMenu, 2);
        }
        // A control with a one-part path is clicked. A longer path falls through to the active
        // window's menu.
        if (ctl && parts.size() == 1) return ctl->click() || fail("\"" + shown + "\" is disabled");
    }
    // Names that matched nothing are tried in the active window.
    Form* f = app.activeForm();
    if (!f) return fail("no window to click \"" + shown + "\" in");
    if (!f->enabled()) return fail("the window \"" + text::SystemToUtf8(f->caption) + "\" is disabled");
    // A button of the active window by its caption, unless a menu of the
    // window has that caption.
    if (parts.size() == 1 && !f->mainMenu().find(parts[0])) {
        // The first showing control with that caption is used, in the order of ComponentsWithin.
        if (Control* b = FindByPressCaption(*f, parts[0])) return b->click() || fail("\"" + shown + "\" is disabled");
    }
    // A path such as "File/Add Picture..." walks the main menu from its first caption.
    return walk(&f->mainMenu(), 0);
}

// --- answering -------------------------------------------------------------------------------

void ActionDriver::beep(unsigned type) { log_ << "MessageBeep " << type << "\n"; }

// Logs the box and returns the button chosen: the first button by default, an answer, or a
// winding-down choice.
Result ActionDriver::messageBox(const MessageBoxRequest& req) {
    auto buttons = ButtonsOf(req.buttons);
    log_ << "MessageBox " << Quote(req.caption) << IconWord(req.icon) << ": " << Quote(req.text);
    Result r = buttons.front();
    // A box that tells of an error or warning and asks nothing reports a
    // step the program did not do: the run does not end as done.
    if ((req.icon == Icon::Error || req.icon == Icon::Warning) && req.buttons == Buttons::Ok) stepFailed_ = true;
    // With AbortRetryIgnore neither Cancel nor No is present, so the box keeps its first button,
    // Abort.
    if (stopped()) {
        // After a failed action or Ctrl-C the run only unwinds: the box
        // takes the button that goes on with nothing (Cancel, else No).
        for (Result keep : {Result::Cancel, Result::No})
            if (std::find(buttons.begin(), buttons.end(), keep) != buttons.end()) {
                r = keep;
                break;
            }
        log_ << " -> " << ResultWordOf(r) << " (the run has stopped)\n";
        return r;
    }
    // Only an --answer at the front is used. A --fill or --pick there stays queued for the dialog
    // it belongs to, and the box takes its default.
    if (!answers_.empty() && answers_.front().kind == Action::Kind::Answer) {
        Action a = answers_.front();
        answers_.pop_front();
        // A caption answer has Result::None, which is never among a box's buttons, so it fails
        // here as well.
        if (std::find(buttons.begin(), buttons.end(), a.answer) == buttons.end()) {
            log_ << "\n";
            fail("the message box has no button " + text::SystemToUtf8(a.value));
            return r;
        }
        r = a.answer;
        log_ << " -> " << ResultWordOf(r) << "\n";
    } else {
        log_ << " -> " << ResultWordOf(r) << " (no answer given)\n";
    }
    return r;
}

// Returns the chosen paths. An empty list means the dialog was cancelled.
std::vector<std::string> ActionDriver::openFiles(const FileDialogRequest& req) {
    const char* what = req.folder ? "FolderDialog" : req.save ? "SaveDialog" : "OpenDialog";
    log_ << what << " " << Quote(req.title);
    if (stopped()) {
        log_ << " -> cancelled (the run has stopped)\n";
        return {};
    }
    auto want = req.folder ? Action::Kind::PickFolder : Action::Kind::Pick;
    // The filter and range come with the files they were chosen with.
    lastFilter_ = lastRange_ = 0;
    while (!answers_.empty() &&
           (answers_.front().kind == Action::Kind::Filter || answers_.front().kind == Action::Kind::Range)) {
        int& choice = answers_.front().kind == Action::Kind::Filter ? lastFilter_ : lastRange_;
        // stoi cannot fail here, because parseList stored these values as numbers of at least 1.
        choice = std::stoi(answers_.front().value);
        log_ << " " << answers_.front().text();
        answers_.pop_front();
    }
    // An answer of the wrong kind, such as --pick-folder for an open dialog, is not consumed. It
    // stays queued, and the dialog is cancelled.
    if (answers_.empty() || answers_.front().kind != want) {
        log_ << " -> cancelled (no answer given)\n";
        return {};
    }
    Action a = answers_.front();
    answers_.pop_front();
    // A folder answer carries one path in `value`; a file answer carries its list in `values`.
    std::vector<std::string> files = req.folder ? std::vector<std::string>{a.value} : a.values;
    // Picking two or more files in a single-file dialog fails the run rather than passing only the
    // first file.
    if (!req.folder && !req.multiSelect && files.size() > 1) {
        log_ << "\n";
        fail("the dialog takes one file, " + std::to_string(files.size()) + " were picked");
        return {};
    }
    // Picked files go to the program as the open dialog gives what a person
    // typed: a folder or a missing file is the program's to refuse with its
    // own box, and the run goes on. A folder dialog only ever gives a folder.
    if (req.folder) {
        // The stored path was converted for the dialog, so it is converted back to UTF-8 for the
        // existence check. A missing folder fails the run.
        if (!files::DirectoryExists(text::AnsiToUtf8(a.value))) {
            log_ << "\n";
            fail("no folder " + Quote(a.value));
            return {};
        }
    }
    log_ << " ->";
    for (const auto& f : files) log_ << " " << Quote(f);
    // An empty --pick is logged as cancelled and returned as an empty list, the same as no answer.
    if (files.empty()) log_ << " cancelled";
    log_ << "\n";
    return files;
}

// Answers a modal dialog round by round: dialog answers first, then one button press. The loop
// repeats while the press leaves the dialog open, as a wizard does from page to page.
Result ActionDriver::runModal(Form& dialog) {
    // The person cannot see the dialog: its state goes to the log.
    log_ << "Dialog " << dialog.name() << " " << Quote(dialog.caption) << "\n";
    // After a failed action (in this dialog's own answers or in a dialog
    // it opened) or Ctrl-C nothing more is pressed: the dialog ends with
    // Cancel.
    auto unwinding = [&] {
        if (!stopped()) return false;
        log_ << "  -> Cancel (the run has stopped)\n";
        return true;
    };
    // When the run has stopped, the dialog is cancelled before anything is logged of its contents.
    if (unwinding()) return Result::Cancel;
    {
        std::istringstream lines(DumpText(dialog));
        std::string line;
        std::getline(lines, line);  // the form's own line is above
        while (std::getline(lines, line)) log_ << "  | " << line << "\n";
    }
    // A result set while the dialog waits (a sent message pressed a button
    // or closed it) ends the dialog; the answers stay for what comes next.
    auto endedMeanwhile = [&] {
        if (dialog.modalResult == Result::None) return false;
        log_ << "  -> " << ResultWordOf(dialog.modalResult) << " (set while the dialog waited)\n";
        return true;
    };
    for (;;) {
        // Messages sent while the dialog waits are handled first, since one of them may set the
        // modal result.
        if (Application* app = Application::current()) app->processSentMessages();
        if (endedMeanwhile()) return dialog.modalResult;
        // Fills, presses and mouse moves are applied in their written order, up to the first
        // answer of another kind. Each of them may end the dialog.
        while (!answers_.empty() && IsDialogAnswer(answers_.front())) {
            Action a = answers_.front();
            answers_.pop_front();
            if (!PerformDialogAnswer(dialog, a)) {
                const char* verb = a.kind == Action::Kind::Fill    ? "fill"
                                   : a.kind == Action::Kind::Press ? "press"
                                                                   : "move the mouse on";
                fail(std::string("cannot ") + verb + " \"" + text::SystemToUtf8(a.target) + "\" of " + dialog.name() +
                     " with " + Quote(a.value));
                return Result::Cancel;
            }
            if (endedMeanwhile()) return dialog.modalResult;
        }
        // Without an --answer the dialog is cancelled. The answers still queued stay for what
        // comes next and are reported at the end if nothing uses them.
        if (answers_.empty() || answers_.front().kind != Action::Kind::Answer) {
            log_ << "  -> Cancel (no answer given)\n";
            return Result::Cancel;
        }
        Action a = answers_.front();
        answers_.pop_front();
        // The button to press: by its modal result, else by caption.
        Control* press = nullptr;
        // A result word such as "OK" finds the showing button that gives that result, whatever its
        // caption says.
        if (a.answer != Result::None) {
            for (Component* c : ComponentsWithin(dialog)) {
                auto* b = dynamic_cast<Control*>(c);
                if (b && b->showing() && b->pressResult() == a.answer) {
                    press = b;
                    break;
                }
            }
        }
        // The caption is tried next, for words such as "Next >" and for a result word with no
        // button giving that result.
        if (!press) press = FindByPressCaption(dialog, a.value);
        if (!press) {
            // A result word with no button ends the dialog with that result and presses nothing. A
            // caption that matches no button fails the run.
            if (a.answer == Result::None) {
                fail(dialog.name() + " has no button " + text::SystemToUtf8(a.value));
                return Result::Cancel;
            }
            log_ << "  -> " << ResultWordOf(a.answer) << "\n";
            return a.answer;
        }
        log_ << "  -> presses " << press->name() << " " << Quote(press->pressCaption()) << "\n";
        // click returns false for a disabled button, and that fails the run.
        if (!press->click()) {
            fail(dialog.name() + "'s button " + press->name() + " is disabled");
            return Result::Cancel;
        }
        // The press may have opened a box or dialog whose answer failed; the dialog then ends with
        // Cancel.
        if (unwinding()) return Result::Cancel;
        // A press that leaves the modal result at None keeps the dialog open. The next round uses
        // the answers that follow, for example those for the next wizard page.
        if (dialog.modalResult != Result::None) return dialog.modalResult;
        log_ << "  (the dialog stays open)\n";
        // What the press changed, for the person who cannot see it.
        std::istringstream again(DumpText(dialog));
        std::string line;
        std::getline(again, line);
        while (std::getline(again, line)) log_ << "  | " << line << "\n";
    }
}

}  // namespace orvo::ui
