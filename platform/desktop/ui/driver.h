// The action driver: lets a person (or a test) drive a program from its
// command line and see the result as a text dump. It reads a small action
// language, answers message boxes and dialogs in the program's place, and
// performs clicks, selections, timer ticks and file drops on the running
// program's windows.
//
// Actions fall into two kinds. Answers (--answer, --fill, --press, --mouse,
// --pick, --pick-folder) wait in a queue for the next message box or dialog.
// Triggers (everything else) act on the windows, in order. Answers written
// after a trigger are queued just before that trigger runs, so they answer
// what it opens; answers before the first trigger answer the program's start.
//
// A program may add triggers of its own (addTrigger: a host's "--command
// ID"), which read their values from the command line and run in order with
// the house actions, so an answer written after one answers what it opens.
//
// Every trigger travels through the application's queue as a command
// message, so the application's message hook sees it like any other input.
// A trigger that cannot be done (no such window, item or row; a disabled or
// hidden target) stops the run with an error on the log and exit code 2; so
// does an answer that cannot be given, at any depth of nested dialogs. From
// then on nothing more is pressed: every open dialog ends with Cancel, a
// box takes Cancel (else No, else its default) and a file dialog is
// cancelled, so the program unwinds without doing what the failed step led to.
//
// Texts on the command line are UTF-8; the driver converts them to the
// system code page (Windows-1252 unless the program chose another before
// parsing) before matching captions, and paths to Windows-1252.
// Interface thread only; one driver is the process's answerer while it lives.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/cmdline/exit_codes.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/file_choice.h"

namespace orvo::ui {

class Application;
class Component;

struct Action {
    enum class Kind {
        Answer,
        Fill,
        Pick,
        PickFolder,
        Press,
        Filter,
        Range,
        Mouse,  // answers
        Click,
        Select,
        Check,
        Set,
        Key,
        DblClick,
        Fire,
        Wait,
        Drop,
        Size,
        Column,
        Dump,
        Send,     // triggers
        Program,  // a trigger the program added (target: its option; values: its words, UTF-8)
    };
    Kind kind = Kind::Dump;
    std::string target;               // a path, a control name or a key (1252)
    std::string value;                // after "=" (1252)
    std::vector<std::string> values;  // files of --pick and --drop (1252, absolute)
    Result answer = Result::None;     // --answer given as a result word
    // --send: the message and its parameters (values holds them as written).
    std::uint32_t message = 0;
    std::intptr_t wParam = 0, lParam = 0;
    bool isAnswer() const { return kind <= Kind::Mouse; }
    // The action as written on a command line (UTF-8), for the log.
    std::string text() const;
};

// The language, as --help prints it.
const char* ActionLanguageHelp();

// The voice of a program whose command line is the action language alone:
// --help prints "usage: NAME [ACTIONS]", the language and `more`; a wrong
// line is named on the error output with that usage line after it, exit 2,
// as every tool answers.
cmdline::Program ActionProgram(const std::string& name, const std::string& more = {});

// A trigger of the program's own: an option followed by its values (the
// words up to the next word starting with "--").
struct ProgramTrigger {
    std::string option;  // "--command"
    int minValues = 0;
    int maxValues = 0;  // -1: any number
    // Checks the values when the line is read: "" when they are good, else
    // what is wrong (the line is refused and nothing runs).
    std::function<std::string(const std::vector<std::string>& values)> check;
    // Runs it: 0 goes on; any other value stops the run with that exit code.
    std::function<int(const std::vector<std::string>& values)> run;
};

class ActionDriver : public Answerer, public FileChoices {
public:
    static constexpr int kActionFailed = cmdline::kExitActionFailed;
    static constexpr int kStepFailed = cmdline::kExitStepFailed;

    // `out` receives the dumps, `log` the boxes and dialogs answered, warnings
    // and errors. Installs itself as the answerer.
    ActionDriver(std::ostream& out, std::ostream& log);
    ~ActionDriver() override;
    ActionDriver(const ActionDriver&) = delete;
    ActionDriver& operator=(const ActionDriver&) = delete;

    // Reads the actions (the arguments after the program name; "--actions
    // FILE" splices in the actions of a file, one or more a line, "#" starts a
    // comment line). False with error() set on bad input; nothing runs then.
    // Answers before the first trigger are queued at once.
    bool parse(const std::vector<std::string>& args);
    bool parse(int argc, char** argv);
    // Adds a program trigger (before parse); its option must not be one of
    // the house's.
    void addTrigger(ProgramTrigger trigger);
    // Runs before every trigger (the house's and the program's): 0 goes on,
    // any other value stops the run with that exit code.
    std::function<int(const Action& next)> beforeTrigger;
    const std::string& error() const { return error_; }
    bool helpAsked() const { return help_; }
    // Whether an action could not be done (an answer too, given outside run):
    // the run has stopped and only unwinds. A program that lets its dialogs
    // take the answers without calling run exits kActionFailed then.
    bool failed() const { return failed_; }
    const std::vector<Action>& actions() const { return actions_; }
    // Whether the program reported a step it did not do: an error or
    // warning box that asks nothing (OK alone), or a line it counted as a
    // loss on the error output (report::ReportLoss). Confirmations,
    // information boxes and questions do not count, whatever the answer.
    bool stepFailed() const;

    // Shows the main form when hidden, performs the triggers in order, then
    // closes the main form. Gives the application's exit code, kActionFailed
    // when an action could not be done, the code a program trigger (or
    // beforeTrigger) stopped the run with, or kStepFailed when the run
    // would otherwise end as done though a box reported a failed step. Ctrl-C or SIGTERM
    // (platform/base/cmdline/interrupt.h) lets the action under way end at
    // its safe point, unwinds what it opens as after a failure, runs no later
    // action, names the first one not run and gives 130 or 143.
    int run(Application& app);

    // Answerer.
    Result messageBox(const MessageBoxRequest& req) override;
    std::vector<std::string> openFiles(const FileDialogRequest& req) override;
    Result runModal(Form& dialog) override;
    // FileChoices: the --filter and --range given before the last --pick.
    int lastFilter() const override { return lastFilter_; }
    int lastRange() const override { return lastRange_; }
    // Logged as "MessageBeep <type>".
    void beep(unsigned type) override;

private:
    bool parseList(const std::vector<std::string>& args, int depth);
    bool perform(Application& app, const Action& a);
    bool doClick(Application& app, const Action& a);
    bool fail(const std::string& message);
    void queueAnswersAfter(std::size_t trigger);
    Component* findComponent(Application& app, const std::string& name);

    std::ostream& out_;
    std::ostream& log_;
    std::vector<Action> actions_;
    std::deque<Action> answers_;
    std::string error_;
    int lastFilter_ = 0, lastRange_ = 0;
    bool help_ = false;
    bool failed_ = false;
    bool stepFailed_ = false;
    // After a failure or Ctrl-C the run only unwinds.
    bool stopped() const;
    int stopCode_ = 0;  // a program trigger's code that stopped the run
    std::vector<ProgramTrigger> triggers_;
};

// Splits one line of an action file into words: blanks separate, double
// quotes group (also inside a word, as a shell does), a backslash in quotes
// escapes '"' and '\'. False on an unclosed quote.
bool SplitActionLine(const std::string& line, std::vector<std::string>& words);

}  // namespace orvo::ui
