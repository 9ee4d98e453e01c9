/*
 * Runs each form's life against the current application, when there is one: construction and
 * destruction register and unregister the form, showing, hiding and bringing to front report to it
 * and fire onShow, onHide and onActivate. close() asks onCloseQuery and onClose, then minimises,
 * ends a modal run, or hides the form, ending the program for the main form. showModal() leaves
 * the waiting to the current answerer and settles the result afterwards, doing the hiding that
 * close() skips for modal forms. Embedded forms skip the application entirely.
 */
#include "platform/desktop/ui/form.h"

#include <algorithm>

#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::ui {

Form::Form(std::string name) : Control(nullptr, std::move(name)) {
    setForm(this);
    isForm_ = true;
    mainMenu_.setForm(this);
    // Forms start hidden; showForm() is what makes them visible and reports them.
    visible_ = false;
    if (Application* app = Application::current()) app->formCreated(this);
}

Form::~Form() {
    ownedMenus_.clear();
    if (Application* app = Application::current()) app->formGone(this);
}

void Form::removeComponent(Component* c) {
    components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
}

MenuItem* Form::menu(const std::string& caption) {
    for (MenuItem* m : mainMenu_.items()) {
        if (m->caption() == caption) return m;
    }
    // With several items of one caption the first wins; a missing one is made under mainMenu_ and
    // owned by the form.
    ownedMenus_.push_back(std::make_unique<MenuItem>(&mainMenu_, caption));
    return ownedMenus_.back().get();
}

void Form::create() {
    if (created_) return;
    created_ = true;
    if (onCreate) onCreate();
}

void Form::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (onDestroy) onDestroy();
}

void Form::setVisible(bool v) {
    if (v)
        showForm();
    else
        hideForm();
}

void Form::showForm() {
    if (visible_) return;
    visible_ = true;
    // An embedded form never joins the application's showing forms, so it never becomes the active
    // one and gets no onActivate.
    if (embedded()) {
        if (onShow) onShow();
        return;
    }
    Application* app = Application::current();
    if (app) app->formShown(this);
    if (onShow) onShow();
    // After formShown the application decides which form is active; onActivate fires only if that
    // is this form, or when there is no application.
    if (onActivate && (!app || app->activeForm() == this)) onActivate();
}

void Form::hideForm() {
    if (!visible_) return;
    visible_ = false;
    if (embedded()) {
        if (onHide) onHide();
        return;
    }
    Application* app = Application::current();
    // Kept so onActivate fires only when hiding really changed the active form.
    Form* before = app ? app->activeForm() : nullptr;
    if (app) app->formHidden(this);
    if (onHide) onHide();
    // The form below becomes the active one again.
    Form* now = app ? app->activeForm() : nullptr;
    if (now && now != before && now->onActivate) now->onActivate();
}

void Form::bringToFront() {
    if (!visible_) return;
    Application* app = Application::current();
    if (!app) return;
    Form* before = app->activeForm();
    app->formShown(this);
    if (before != this && onActivate) onActivate();
}

bool Form::close() {
    bool canClose = true;
    if (onCloseQuery) onCloseQuery(canClose);
    if (!canClose) return false;
    Application* app = Application::current();
    bool isMain = app && app->mainForm() == this;
    // The main form (when not modal) defaults to Free, any other to Hide; both end up hidden
    // below.
    CloseAction action = (isMain && !modal_) ? CloseAction::Free : CloseAction::Hide;
    if (onClose) onClose(action);
    if (action == CloseAction::None) return false;
    if (action == CloseAction::Minimize) {
        windowState = WindowState::Minimized;
        return true;
    }
    if (modal_) {
        // A modal close only records the result and that onClose already fired; showModal() does
        // the hiding.
        if (modalResult == Result::None) modalResult = Result::Cancel;
        modalClosed_ = true;
        return true;  // showModal hides it
    }
    hideForm();
    if (isMain) app->terminate(app->exitCode());
    return true;
}

Result Form::showModal() {
    Application* app = Application::current();
    modal_ = true;
    modalClosed_ = false;
    modalResult = Result::None;
    showForm();
    // Messages sent meanwhile run first, so their handlers may already set modalResult.
    if (app) app->processSentMessages();
    Result r = Result::None;
    try {
        r = CurrentAnswerer().runModal(*this);
    } catch (...) {
        // The form is left neither modal nor showing when the answerer throws.
        modal_ = false;
        hideForm();
        throw;
    }
    // A result set while the dialog waited (a message sent to the program
    // pressed one of its buttons or closed it) ends the run with it.
    if (modalResult != Result::None) r = modalResult;
    // For example the answerer returns None and nothing set modalResult: the dialog ends with
    // Cancel.
    if (r == Result::None) r = Result::Cancel;
    modalResult = r;
    // A dialog that ends with a result closes as close() would (which
    // already fired onClose); the action it chooses cannot keep it open.
    if (!modalClosed_ && onClose) {
        // Whatever action the handler picks is ignored; the form hides anyway.
        CloseAction action = CloseAction::Hide;
        onClose(action);
    }
    modal_ = false;
    hideForm();
    return r;
}

void Form::embedIn(Control* host) {
    if (parent_ == host) return;
    hideForm();
    if (parent_) {
        auto& v = parent_->children_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    parent_ = host;
    // Above the host's own controls (a page above the sheet's buttons).
    if (host) host->children_.insert(host->children_.begin(), this);
}

std::vector<Form*> Form::innerForms() const {
    std::vector<Form*> out;
    // Reversed so the first child is popped first: depth first in creation order, skipping hidden
    // controls and all below them.
    std::vector<const Control*> todo(children().rbegin(), children().rend());
    while (!todo.empty()) {
        const Control* c = todo.back();
        todo.pop_back();
        if (!c->visible()) continue;
        if (auto* f = dynamic_cast<const Form*>(c)) out.push_back(const_cast<Form*>(f));
        todo.insert(todo.end(), c->children().rbegin(), c->children().rend());
    }
    return out;
}

bool Form::resizeTo(int width, int height) {
    bool resize = true;
    if (onCanResize) onCanResize(width, height, resize);
    if (!resize) return false;
    setBounds(left(), top(), width, height);
    return true;
}

Component* Form::findComponentWithin(const std::string& name) const {
    if (Component* c = findComponent(name)) return c;
    for (Form* f : innerForms())
        if (Component* c = f->findComponent(name)) return c;
    return nullptr;
}

Component* Form::findComponent(const std::string& name) const {
    // An unnamed component never matches.
    if (name.empty()) return nullptr;
    for (Component* c : components_) {
        if (c->name() == name) return c;
    }
    return nullptr;
}

bool Form::pressShortcut(const Shortcut& s) {
    // A hidden or disabled form takes no shortcuts; true only when a menu item has it and its
    // click succeeds.
    if (!visible_ || !enabled()) return false;
    MenuItem* m = mainMenu_.findShortcut(s);
    return m && m->click();
}

std::string Form::dumpState() const {
    std::string s = Quote(caption);
    if (modal_) s += " modal";
    if (windowState == WindowState::Maximized) s += " maximized";
    if (windowState == WindowState::Minimized) s += " minimized";
    return s;
}

void Form::dump(DumpWriter& w) const {
    // A hidden window of its own is still dumped (DumpText(form)); a hidden embedded one is not.
    if (embedded() && !visible_) return;
    std::string line = std::string(kind()) + " " + name() + " " + dumpState();
    if (!enabled()) line += " disabled";
    w.line(line);
    w.indent();
    mainMenu_.dump(w);
    dumpChildren(w);
    // Controls and menu items come out through the children and the menu, so only the other
    // components are written here.
    for (const Component* c : components_) {
        if (!dynamic_cast<const Control*>(c) && !dynamic_cast<const MenuItem*>(c)) c->dump(w);
    }
    w.outdent();
}

}  // namespace orvo::ui
