// Property sheets of the class-library facade in wizard mode: a modal
// window that shows one page (a CPropertyPage, a dialog made from its own
// template) at a time above the buttons "< &Back", "&Next >", "Finish" and
// "Cancel", and walks the pages as the class library's wizard does:
//
// - activation: a page's window is made (OnInitDialog) the first time it is
//   shown; each time it becomes the current page it shows and OnSetActive
//   runs; a page that refuses (false) is passed over in the direction of
//   travel;
// - Next: OnWizardNext gives 0 (the next page), -1 (stay) or the template
//   id of the page to go to; then the page's OnKillActive may still keep it;
//   Back the same with OnWizardBack toward the previous page (nothing
//   happens on the first page unless the page ends the sheet itself);
// - Finish: OnWizardFinish true ends the sheet with ID_WIZFINISH;
// - Cancel (the button, a close, or an answerer giving up): OnQueryCancel
//   true resets every page that was made and ends the sheet with IDCANCEL.
//
// The buttons follow PSM_SETWIZBUTTONS (Back enabled by PSWIZB_BACK; Finish
// replaces Next with PSWIZB_FINISH or PSWIZB_DISABLEDFINISH; Next enabled by
// PSWIZB_NEXT). PSM_SETFINISHTEXT gives the Finish button a text, shows it
// and hides Next and Back, as the system's sheet does; a page shows Back
// again itself when it wants it. PSM_PRESSBUTTON and PressButton post the
// press: it runs when the handler that asked has returned.
//
// Posted requests (PostMessage to the sheet or to a page) run in order once
// the handler that posted them returns, before the sheet takes the next
// input, as they would from the message loop of the modal sheet.
//
// The sheet runs modally through the answerer (CDialog::DoModal): the
// action driver fills the current page's controls (--fill 2102=name) and
// presses the sheet's buttons by caption (--answer "Next >"); the dump shows
// the current page inside the sheet. The results: ID_WIZFINISH,
// ID_WIZBACK when a page ended the sheet with it, IDCANCEL; -1 when the
// sheet has no page, is not in wizard mode, or no page takes the first
// activation.
//
// A sheet made tabbed (SheetKind::Tabbed) is the class library's ordinary
// sheet instead: a tab per page (its template's caption) above the pages
// and the buttons "OK", "Cancel", "&Apply" (which can be hidden) and
// "Help". Changing tabs asks the current page's OnKillActive first. OK and
// Apply ask the same, then let every page that was made apply its values
// (OnApply, whose default runs the page's OnOK); a page that refuses
// becomes the current page and the sheet stays. OK then ends the sheet
// with IDOK; Cancel works as in a wizard. Help hands ID_HELP to the
// current page. Pages are not owned. Interface thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/mfc/dialog.h"

namespace orvo::mfc {

inline constexpr int ID_WIZBACK = 12323, ID_WIZNEXT = 12324, ID_WIZFINISH = 12325, ID_APPLY_NOW = 12321;
// The tab strip of a tabbed sheet (the system's control id).
inline constexpr int AFX_IDC_TAB_CONTROL = 12320;

enum class SheetKind { Wizard, Tabbed };

inline constexpr unsigned PSWIZB_BACK = 0x1, PSWIZB_NEXT = 0x2, PSWIZB_FINISH = 0x4, PSWIZB_DISABLEDFINISH = 0x8;
inline constexpr int PSBTN_BACK = 0, PSBTN_NEXT = 1, PSBTN_FINISH = 2, PSBTN_CANCEL = 5;

// Sheet messages (wParam, lParam as the system's): PSM_SETCURSEL (index,
// -), PSM_SETWIZBUTTONS (-, flags), PSM_PRESSBUTTON (PSBTN_, -),
// PSM_SETFINISHTEXT (-, const std::string* text).
inline constexpr unsigned PSM_SETCURSEL = 0x0400 + 101, PSM_SETWIZBUTTONS = 0x0400 + 112,
                          PSM_PRESSBUTTON = 0x0400 + 113, PSM_SETFINISHTEXT = 0x0400 + 121;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    CPropertyPage(std::string className, const DialogTemplate& tpl);
    ~CPropertyPage() override;

    // The sheet the page was added to; nullptr none.
    CPropertySheet* GetParentSheet() const { return sheet_; }

    // The first activation leaves the fields as OnInitDialog filled them;
    // later ones fill them from the members again (UpdateData(false)).
    // True takes the activation.
    virtual bool OnSetActive();
    // The controls into the members (UpdateData(true)); false keeps the page.
    virtual bool OnKillActive();
    // 0 the next (previous) page, -1 stay, or a page's template id.
    virtual LRESULT OnWizardNext() { return 0; }
    virtual LRESULT OnWizardBack() { return 0; }
    // True ends the sheet with ID_WIZFINISH.
    virtual bool OnWizardFinish() { return true; }
    // True lets the sheet be cancelled.
    virtual bool OnQueryCancel() { return true; }
    // The sheet was cancelled: every page that was made hears it.
    virtual void OnReset() {}
    // A tabbed sheet's OK or Apply: true when the page took its values
    // (the default runs OnOK, the page's place for them).
    virtual bool OnApply() {
        OnOK();
        return true;
    }

    // A page ends nothing itself: Enter and Escape belong to the sheet.
    void OnOK() override {}
    void OnCancel() override {}

    // The page's handler of a window message (its message map).
    void OnMessage(unsigned msg, std::function<LRESULT(WPARAM, LPARAM)> handler);
    // Runs the handler now; 0 when there is none.
    LRESULT SendMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message on the sheet's queue; false outside a sheet.
    bool PostMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // A command from one of the page's controls; posted requests run after.
    bool OnCommand(int id, int code) override;

private:
    friend class CPropertySheet;
    CPropertySheet* sheet_ = nullptr;
    bool made_ = false;
    bool firstActive_ = true;
    std::map<unsigned, std::function<LRESULT(WPARAM, LPARAM)>> messages_;
};

class CPropertySheet : public CDialog {
public:
    // `className` names the sheet in dumps and the driver's log.
    explicit CPropertySheet(const std::string& caption, CWnd* parent = nullptr, unsigned selectPage = 0,
                            std::string className = "CPropertySheet");
    // Of the kind given: a wizard still needs SetWizardMode.
    CPropertySheet(SheetKind kind, const std::string& caption, CWnd* parent = nullptr, unsigned selectPage = 0,
                   std::string className = "CPropertySheet");
    ~CPropertySheet() override;

    // Pages in order; the sheet does not own them.
    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const { return GetPage(active_); }
    int GetActiveIndex() const { return active_; }
    // Before the run: the page to start on. While it runs: leaves the
    // current page (OnKillActive) and activates that one.
    bool SetActivePage(int index);

    void SetWizardMode() { wizard_ = !tabbed_; }
    bool IsTabbed() const { return tabbed_; }
    // A tabbed sheet's Apply button shown or hidden (shown at first).
    void ShowApplyButton(bool shown);
    bool IsWizard() const { return wizard_; }
    void SetWizardButtons(unsigned flags);
    void SetFinishText(const std::string& text);
    // Posts the press of a button (PSBTN_).
    void PressButton(int button);

    LRESULT SendMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostMessage(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

    std::intptr_t DoModal() override;
    // The sheet's window was made and laid out, before its first page is
    // shown (WM_CREATE): a deriving sheet adds controls here. -1 ends the
    // run with -1.
    virtual int OnCreate() { return 0; }
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    // Enter presses Next (or Finish); Escape and a close ask to cancel.
    void OnOK() override;
    void OnCancel() override;

private:
    friend class CPropertyPage;
    struct Posted {
        CPropertyPage* page;  // nullptr: the sheet
        unsigned msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    static DialogTemplate Template(const std::string& caption, SheetKind kind);
    // OnKillActive of the current page, then OnApply of every page made;
    // false (on the page that refused) when one refuses.
    bool ApplyPages();
    void LayOutTabbed(int cx, int cy);
    void Post(Posted p) { posted_.push_back(p); }
    // Runs the posted requests (not while they already run).
    void RunPosted();
    void Pushed(int button);
    void Move(LRESULT choice, int step);
    bool Activate(int index, int step);
    bool MakePage(CPropertyPage* page);
    void EndPages();
    int IndexOfTemplate(int templateId) const;

    std::vector<CPropertyPage*> pages_;
    std::deque<Posted> posted_;
    int start_ = 0;
    int active_ = -1;
    bool wizard_ = false;
    bool tabbed_ = false;
    bool applyShown_ = true;
    std::unique_ptr<ui::TabControl> tabs_;
    bool running_ = false;
    bool runningPosted_ = false;
};

}  // namespace orvo::mfc
