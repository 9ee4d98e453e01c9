// Forms of the headless toolkit: top-level windows that own their controls as
// members, a main menu, a caption, a modal result, and the create, show,
// close and destroy events. A form class reads like its design:
//
//   class TRename : public ui::Form {
//   public:
//       TRename() : Form("TRename") { caption = "Rename"; Button1.onClick = [this] { Button1Click(); }; }
//       ui::Edit Edit1{this, "Edit1"};
//       ui::Button Button1{this, "Button1", "&OK", ui::Result::Ok};
//   };
//
// Application::createForm fires onCreate after the constructor; a form made
// elsewhere calls create() itself. onDestroy must run while the derived
// object still lives, so the owner calls destroy() before deleting it (the
// application does so for its forms). Interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/control.h"
#include "platform/desktop/ui/menu.h"

namespace orvo::ui {

enum class CloseAction { None, Hide, Free, Minimize };
enum class WindowState { Normal, Minimized, Maximized };
enum class Position { Designed, ScreenCenter, DesktopCenter, MainFormCenter, OwnerFormCenter };
enum class BorderStyle { Sizeable, Dialog, None, Single, ToolWindow };

class Form : public Control {
public:
    explicit Form(std::string name);
    ~Form() override;
    const char* kind() const override { return "Form"; }

    std::string caption;
    WindowState windowState = WindowState::Normal;
    Position position = Position::Designed;
    BorderStyle borderStyle = BorderStyle::Sizeable;

    // The form's menu bar; its items are built with menu().
    MainMenu& mainMenu() { return mainMenu_; }
    // The top-level menu item with this caption, made (owned by the form)
    // when missing.
    MenuItem* menu(const std::string& caption);

    std::function<void()> onCreate;
    std::function<void()> onShow;
    std::function<void()> onHide;
    // The form became the active one: shown on top (after onShow), brought
    // to the front, or uncovered when the form above it hid.
    std::function<void()> onActivate;
    std::function<void(bool& canClose)> onCloseQuery;
    std::function<void(CloseAction& action)> onClose;
    std::function<void()> onDestroy;
    // A new size for the window (a person dragging its border): the handler
    // may change it or refuse it (resize false).
    std::function<void(int& newWidth, int& newHeight, bool& resize)> onCanResize;

    // Fires onCreate once.
    void create();
    // Fires onDestroy once (and never after for this form).
    void destroy();
    bool created() const { return created_; }
    bool destroyed() const { return destroyed_; }

    // A person sizes the window to width x height: onCanResize decides, then
    // the size is set. False when it was refused.
    bool resizeTo(int width, int height);

    // Shows the form (onShow when it was hidden).
    void showForm();
    void hideForm();
    // Puts a showing form on top of the others (it becomes the active one).
    void bringToFront();
    // Asks onCloseQuery, fires onClose, hides the form; a modal form gets
    // the result Cancel; the main form's close ends the message loop.
    // onClose may choose None (refused: false) or Minimize (the form only
    // minimises). A form of another class library may put its own closing
    // rules in place.
    virtual bool close();

    // Runs the form as a modal dialog: shows it, lets the current answerer
    // set its controls and press a button, hides it and gives the result
    // (Cancel when nothing was chosen). A modal result set while it waits
    // (by a button pressed, a close, or a handler of a message sent
    // meanwhile) is the result, whatever the answerer answers. Ending fires
    // onClose (once, also when close() ended it).
    Result showModal();
    bool modal() const { return modal_; }
    Result modalResult = Result::None;

    // The control with the focus; nullptr none.
    Control* activeControl() const { return active_; }

    // Shows this form inside `host` (a property sheet's page area) as one of
    // its children instead of as a window of its own: it then shows while
    // its host shows, never among the application's showing forms, and is
    // dumped inside the host. nullptr makes it a window of its own again
    // (hidden).
    void embedIn(Control* host);
    bool embedded() const { return parent() != nullptr; }
    // The showing forms embedded below this one, depth first.
    std::vector<Form*> innerForms() const;
    // findComponent here, then in each showing inner form.
    Component* findComponentWithin(const std::string& name) const;

    // Every component of the form by name (controls, menu items, timers...);
    // nullptr when none has it.
    Component* findComponent(const std::string& name) const;
    const std::vector<Component*>& components() const { return components_; }

    // A person's shortcut key: the available menu item with it is clicked.
    bool pressShortcut(const Shortcut& s);

    void setVisible(bool v) override;
    std::string dumpState() const override;
    void dump(DumpWriter& w) const override;

private:
    friend class Component;
    friend class Control;
    void addComponent(Component* c) { components_.push_back(c); }
    void removeComponent(Component* c);

    MainMenu mainMenu_{this, ""};
    std::vector<std::unique_ptr<MenuItem>> ownedMenus_;
    std::vector<Component*> components_;
    Control* active_ = nullptr;
    bool created_ = false, destroyed_ = false, modal_ = false;
    bool modalClosed_ = false;  // close() ended the modal run (onClose fired)
};

}  // namespace orvo::ui
