#include "album/ui/user_name_dialog.h"

#include <memory>

#include "album/model/messages.h"
#include "platform/desktop/ui/application.h"

namespace orvo::album {

TfCreateNew::TfCreateNew() : Form("TfCreateNew") {
    caption = "New User";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::ScreenCenter;
    setBounds(0, 0, 300, 120);
    Button1.isDefault = true;
    Button2.isCancel = true;
    hide();
}

namespace {

// The form the program created at start, or a new one for this question.
std::unique_ptr<TfCreateNew> ownedForm;

TfCreateNew* CreateNewForm() {
    if (auto* app = ui::Application::current())
        for (ui::Form* f : app->forms())
            if (auto* c = dynamic_cast<TfCreateNew*>(f)) return c;
    if (!ownedForm) {
        ownedForm = std::make_unique<TfCreateNew>();
        ownedForm->create();
    }
    return ownedForm.get();
}

}  // namespace

bool AskUserName(const std::string& caption, const std::string& initial, std::string* name) {
    TfCreateNew* form = CreateNewForm();
    form->caption = caption;
    form->Edit1.setText(initial);
    if (form->showModal() != ui::Result::Ok) return false;
    // Characters the system's code page cannot hold reach the edit as "?",
    // which no name or folder of a user can keep: refused, never changed.
    if (form->Edit1.text().find('?') != std::string::npos) {
        ErrorBox("The user name " + form->Edit1.text() + " holds characters this program can not use !");
        return false;
    }
    *name = form->Edit1.text();
    return true;
}

bool AskFirstUserName(std::string* name) { return AskUserName("New User", "", name); }

}  // namespace orvo::album
