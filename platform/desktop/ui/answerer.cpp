/*
 * Routes message boxes, file dialogs, modal dialogs and beeps to the answerer stored in uistate,
 * or to a built-in default when none is installed. The default picks the first button, returns no
 * files and cancels modal dialogs. The scripted answerer records each request first, then answers
 * from the front of the matching queue; an empty queue gives the default's answer.
 */
#include "platform/desktop/ui/answerer.h"

#include "platform/desktop/ui/form.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::ui {
namespace {

class DefaultAnswerer : public Answerer {
public:
    // The first button of each set: Yes for the yes/no sets, Retry, Abort, and Ok for the Ok and
    // OkCancel sets.
    Result messageBox(const MessageBoxRequest& req) override {
        switch (req.buttons) {
            case Buttons::YesNo:
            case Buttons::YesNoCancel: return Result::Yes;
            case Buttons::RetryCancel: return Result::Retry;
            case Buttons::AbortRetryIgnore: return Result::Abort;
            default: return Result::Ok;
        }
    }
    std::vector<std::string> openFiles(const FileDialogRequest&) override { return {}; }
    // beep is not overridden, so the default only ignores it.
    Result runModal(Form&) override { return Result::Cancel; }
};

DefaultAnswerer g_default;

}  // namespace

// The installed answerer is process-wide (a module's dialogs are answered
// like its host's); the default stays each toolkit copy's own.
Answerer& CurrentAnswerer() {
    // uistate keeps the pointer untyped; it is cast back here.
    auto* a = static_cast<Answerer*>(uistate::InstalledAnswerer());
    return a ? *a : g_default;
}
void InstallAnswerer(Answerer* a) { uistate::SetInstalledAnswerer(a); }

const std::string& ApplicationTitle() { return uistate::ApplicationTitle(); }
void SetApplicationTitle(std::string title) { uistate::SetApplicationTitle(std::move(title)); }

Result ShowMessage(const std::string& text, const std::string& caption, Icon icon, Buttons buttons) {
    return CurrentAnswerer().messageBox(MessageBoxRequest{text, caption, icon, buttons});
}

void MessageBeep(unsigned type) { CurrentAnswerer().beep(type); }

Result ScriptedAnswerer::messageBox(const MessageBoxRequest& req) {
    boxes.push_back(req);
    // The box is recorded even when the default answers it.
    if (boxAnswers.empty()) return g_default.messageBox(req);
    Result r = boxAnswers.front();
    boxAnswers.pop_front();
    return r;
}

std::vector<std::string> ScriptedAnswerer::openFiles(const FileDialogRequest& req) {
    fileDialogs.push_back(req);
    if (fileAnswers.empty()) return {};
    auto r = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    return r;
}

std::vector<std::string> ScriptedAnswerer::boxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes) out.push_back(b.text);
    return out;
}

Result ScriptedAnswerer::runModal(Form& dialog) {
    // The name is recorded before answering; the queued function may change the dialog's fields
    // before its result is returned.
    modalDialogs.push_back(dialog.name());
    if (modalAnswers.empty()) return Result::Cancel;
    auto f = std::move(modalAnswers.front());
    modalAnswers.pop_front();
    return f(dialog);
}

}  // namespace orvo::ui
