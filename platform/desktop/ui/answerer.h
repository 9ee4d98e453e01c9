// What a person would answer: message boxes, file and folder dialogs and
// modal dialogs all go through one Answerer. Tests install a scripted one and
// read back what was shown; a program run by a person installs the one its
// command line fills (ActionDriver, driver.h). Nothing else in the code asks
// a person anything.
//
// The installed answerer and the application title are process-wide and
// belong to the interface thread.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace orvo::ui {

class Form;

enum class Icon { None, Error, Warning, Information, Confirmation };
// Button sets of a message box.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
// Windows' answer numbers.
enum class Result { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

struct FileDialogRequest {
    std::string title;
    std::string initialFolder;
    std::string filter;  // "JPEG|*.jpg;*.jpeg|All|*.*"
    bool multiSelect = false;
    bool save = false;
    bool folder = false;  // a directory chooser
};

class Answerer {
public:
    virtual ~Answerer() = default;
    virtual Result messageBox(const MessageBoxRequest& req) = 0;
    // Chosen paths; empty means cancelled.
    virtual std::vector<std::string> openFiles(const FileDialogRequest& req) = 0;
    // May set the dialog's controls, then gives its modal result.
    virtual Result runModal(Form& dialog) = 0;
    // The program beeped (MessageBeep): nothing to answer, only noted.
    virtual void beep(unsigned type) { (void)type; }
};

Answerer& CurrentAnswerer();
// Installs an answerer (not owned); nullptr installs the default, which
// answers every box with its first button (OK or Yes), cancels file dialogs
// and modal dialogs.
void InstallAnswerer(Answerer* a);

// The application's title (message box captions use it).
const std::string& ApplicationTitle();
void SetApplicationTitle(std::string title);

// Shows a message box through the current answerer.
Result ShowMessage(const std::string& text, const std::string& caption, Icon icon, Buttons buttons = Buttons::Ok);

// The system's warning sound (MessageBeep, `type` 0 the default sound):
// the current answerer notes it.
void MessageBeep(unsigned type);

// A scripted answerer for tests: answers from queues (the default answer
// when a queue is empty) and records every request.
class ScriptedAnswerer : public Answerer {
public:
    ScriptedAnswerer() { InstallAnswerer(this); }
    ~ScriptedAnswerer() override { InstallAnswerer(nullptr); }
    ScriptedAnswerer(const ScriptedAnswerer&) = delete;
    ScriptedAnswerer& operator=(const ScriptedAnswerer&) = delete;

    Result messageBox(const MessageBoxRequest& req) override;
    std::vector<std::string> openFiles(const FileDialogRequest& req) override;
    Result runModal(Form& dialog) override;
    void beep(unsigned type) override { beeps.push_back(type); }

    std::deque<Result> boxAnswers;
    std::deque<std::vector<std::string>> fileAnswers;
    std::deque<std::function<Result(Form&)>> modalAnswers;

    std::vector<MessageBoxRequest> boxes;
    // The texts of `boxes`, in order.
    std::vector<std::string> boxTexts() const;
    std::vector<FileDialogRequest> fileDialogs;
    std::vector<std::string> modalDialogs;  // names of the dialogs run
    std::vector<unsigned> beeps;            // the types of MessageBeep, in order
};

}  // namespace orvo::ui
