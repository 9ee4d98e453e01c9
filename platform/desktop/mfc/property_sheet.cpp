/*
 * Implements property pages and the sheet that hosts them, either as a wizard (Back, Next, Finish,
 * Cancel) or tabbed (OK, Cancel, Apply, Help). A page belongs to at most one sheet through sheet_.
 * The sheet keeps the page list, the active index and a queue of posted messages, which RunPosted
 * empties after commands, tab changes and dialog start. DoModal lays out buttons and pages from
 * the largest page template, then CDialog::DoModal leads to OnInitDialog, which activates the
 * start page. Page windows are created lazily by MakePage and destroyed by EndPages. Callers ask
 * the current page's OnKillActive before a move, and Activate asks the new page's OnSetActive.
 */
#include "platform/desktop/mfc/property_sheet.h"

#include <algorithm>

namespace orvo::mfc {

// --- CPropertyPage --------------------------------------------------------------------------

CPropertyPage::CPropertyPage(std::string className, const DialogTemplate& tpl) : CDialog(std::move(className), tpl) {}

// A page destroyed while still in a sheet removes itself, so the sheet holds no dangling pointer.
CPropertyPage::~CPropertyPage() {
    if (sheet_) sheet_->RemovePage(this);
}

bool CPropertyPage::OnSetActive() {
    // The first activation after AddPage or MakePage skips UpdateData(false). Later activations
    // push member data into the controls.
    if (firstActive_)
        firstActive_ = false;
    else
        UpdateData(false);
    return true;
}

// A false answer, such as failed validation, makes callers abandon the move, so the page stays
// active.
bool CPropertyPage::OnKillActive() { return UpdateData(true); }

void CPropertyPage::OnMessage(unsigned msg, std::function<LRESULT(WPARAM, LPARAM)> handler) {
    // Each message has one handler, and a later registration replaces an earlier one.
    messages_[msg] = std::move(handler);
}

LRESULT CPropertyPage::SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    auto it = messages_.find(msg);
    // Messages with no handler answer 0.
    return it == messages_.end() ? 0 : it->second(wParam, lParam);
}

bool CPropertyPage::PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    // Outside a sheet there is no queue, so the post is dropped and false is returned.
    if (!sheet_) return false;
    sheet_->Post({this, msg, wParam, lParam});
    return true;
}

bool CPropertyPage::OnCommand(int id, int code) {
    const bool handled = CDialog::OnCommand(id, code);
    // Messages posted while the command ran are delivered after it.
    if (sheet_) sheet_->RunPosted();
    return handled;
}

// --- CPropertySheet -------------------------------------------------------------------------

namespace {

// The button row under the page; placed again when the pages are known.
constexpr int kButtonWidth = 50, kButtonHeight = 14, kMargin = 7;

}  // namespace

// All buttons start at 0,0 and are placed by DoModal or LayOutTabbed once the page sizes are
// known.
DialogTemplate CPropertySheet::Template(const std::string& caption, SheetKind kind) {
    if (kind == SheetKind::Tabbed)
        return {0,
                caption,
                0,
                0,
                "MS Sans Serif",
                8,
                {{IDOK, ControlKind::Button, "OK", 0, 0, kButtonWidth, kButtonHeight, BS_DEFPUSHBUTTON},
                 {IDCANCEL, ControlKind::Button, "Cancel", 0, 0, kButtonWidth, kButtonHeight},
                 {ID_APPLY_NOW, ControlKind::Button, "&Apply", 0, 0, kButtonWidth, kButtonHeight},
                 {ID_HELP, ControlKind::Button, "Help", 0, 0, kButtonWidth, kButtonHeight}}};
    return {0,
            caption,
            0,
            0,
            "MS Sans Serif",
            8,
            {{ID_WIZBACK, ControlKind::Button, "< &Back", 0, 0, kButtonWidth, kButtonHeight},
             {ID_WIZNEXT, ControlKind::Button, "&Next >", 0, 0, kButtonWidth, kButtonHeight, BS_DEFPUSHBUTTON},
             {ID_WIZFINISH, ControlKind::Button, "Finish", 0, 0, kButtonWidth, kButtonHeight},
             {IDCANCEL, ControlKind::Button, "Cancel", 0, 0, kButtonWidth, kButtonHeight}}};
}

CPropertySheet::CPropertySheet(const std::string& caption, CWnd* parent, unsigned selectPage, std::string className)
    : CPropertySheet(SheetKind::Wizard, caption, parent, selectPage, std::move(className)) {}

CPropertySheet::CPropertySheet(SheetKind kind, const std::string& caption, CWnd* parent, unsigned selectPage,
                               std::string className)
    : CDialog(std::move(className), Template(caption, kind), parent),
      start_(static_cast<int>(selectPage)),
      tabbed_(kind == SheetKind::Tabbed) {
    // A wizard starts with Back and Next enabled and Finish hidden.
    if (!tabbed_) {
        SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return;
    }
    tabs_ = std::make_unique<ui::TabControl>(this, std::to_string(AFX_IDC_TAB_CONTROL));
    tabs_->onChanging = [this](bool& allow) {
        CPropertyPage* current = GetActivePage();
        // The tab switch is vetoed when the current page refuses to give up focus.
        allow = !current || current->OnKillActive();
    };
    tabs_->onChange = [this] {
        // Activate also tries the pages after the clicked one. For example, if page 1 refuses and
        // page 2 accepts, page 2 is shown. If none accepts, the tab strip goes back to the active
        // page.
        if (!Activate(tabs_->tabIndex(), 1)) tabs_->setTabIndex(active_);
        RunPosted();
    };
}

void CPropertySheet::ShowApplyButton(bool shown) {
    applyShown_ = shown;
    // The flag is stored in wizard mode too, but only the tabbed template has an Apply button.
    if (tabbed_) Item<CButton>(ID_APPLY_NOW).ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

CPropertySheet::~CPropertySheet() {
    // Pages may outlive the sheet. Clearing sheet_ keeps their destructors from calling RemovePage
    // on it.
    for (CPropertyPage* p : pages_) {
        p->sheet_ = nullptr;
        p->embedIn(nullptr);
    }
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    // Null and duplicate pages are ignored. A page held by another sheet is moved here.
    if (!page || GetPageIndex(page) >= 0) return;
    if (page->sheet_) page->sheet_->RemovePage(page);
    page->sheet_ = this;
    page->firstActive_ = true;
    pages_.push_back(page);
}

void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
    CPropertyPage* page = GetPage(index);
    if (!page) return;
    if (page->made_) (void)page->DestroyWindow();
    page->made_ = false;
    page->embedIn(nullptr);
    page->sheet_ = nullptr;
    pages_.erase(pages_.begin() + index);
    // Queued messages for the page are dropped, so RunPosted never reaches a removed page.
    std::erase_if(posted_, [page](const Posted& p) { return p.page == page; });
    // The active index follows the shift. For example, with active 3, removing index 1 gives 2,
    // and removing the active page gives -1.
    if (active_ == index)
        active_ = -1;
    else if (active_ > index)
        --active_;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    // Out-of-range indices, including GetPageIndex's -1, give nullptr. So removing a page not in
    // the sheet does nothing.
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

// Returns the first page with that template id. Move uses it to turn a wizard handler's answer
// into an index.
int CPropertySheet::IndexOfTemplate(int templateId) const {
    for (int i = 0; i < GetPageCount(); ++i)
        if (pages_[static_cast<std::size_t>(i)]->templateId() == templateId) return i;
    return -1;
}

bool CPropertySheet::SetActivePage(int index) {
    if (!GetPage(index)) return false;
    // Before the sheet runs, only the start page is recorded, and OnInitDialog activates it.
    if (!running_) {
        start_ = index;
        return true;
    }
    if (CPropertyPage* current = GetActivePage(); current && current != GetPage(index) && !current->OnKillActive())
        return false;
    return Activate(index, 1);
}

void CPropertySheet::SetWizardButtons(unsigned flags) {
    auto& back = Item<CButton>(ID_WIZBACK);
    auto& next = Item<CButton>(ID_WIZNEXT);
    auto& finish = Item<CButton>(ID_WIZFINISH);
    back.EnableWindow((flags & PSWIZB_BACK) != 0);
    // Either finish flag swaps Next for Finish. PSWIZB_DISABLEDFINISH alone shows Finish disabled.
    const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    next.ShowWindow(finishing ? SW_HIDE : SW_SHOW);
    next.EnableWindow((flags & PSWIZB_NEXT) != 0);
    finish.ShowWindow(finishing ? SW_SHOW : SW_HIDE);
    finish.EnableWindow((flags & PSWIZB_FINISH) != 0);
}

void CPropertySheet::SetFinishText(const std::string& text) {
    auto& finish = Item<CButton>(ID_WIZFINISH);
    finish.SetWindowText(text);
    finish.ShowWindow(SW_SHOW);
    finish.EnableWindow(true);
    Item<CButton>(ID_WIZNEXT).ShowWindow(SW_HIDE);
    Item<CButton>(ID_WIZBACK).ShowWindow(SW_HIDE);
}

// A button press is always queued and never run immediately. It runs from RunPosted after the
// current handler.
void CPropertySheet::PressButton(int button) { Post({nullptr, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0}); }

LRESULT CPropertySheet::SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case PSM_SETCURSEL: return SetActivePage(static_cast<int>(wParam)) ? 1 : 0;
        case PSM_SETWIZBUTTONS: SetWizardButtons(static_cast<unsigned>(lParam)); return 0;
        case PSM_SETFINISHTEXT:
            // lParam is read as a pointer to a std::string, and 0 is ignored.
            if (lParam) SetFinishText(*reinterpret_cast<const std::string*>(lParam));
            return 0;
        case PSM_PRESSBUTTON: PressButton(static_cast<int>(wParam)); return 0;
        default: return 0;
    }
}

bool CPropertySheet::PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    Post({nullptr, msg, wParam, lParam});
    return true;
}

void CPropertySheet::RunPosted() {
    // The same re-entrancy guard as the print dialog. The loop stops once the window is destroyed,
    // leaving the rest for EndPages to clear.
    if (runningPosted_) return;
    runningPosted_ = true;
    while (!posted_.empty() && !IsWindowDestroyed()) {
        Posted p = posted_.front();
        posted_.pop_front();
        // A posting page gets its own message. A sheet post (null page) that presses a button goes
        // straight to Pushed, because SendMessage would re-post it and never finish.
        if (p.page)
            (void)p.page->SendMessage(p.msg, p.wParam, p.lParam);
        else if (p.msg == PSM_PRESSBUTTON)
            Pushed(static_cast<int>(p.wParam));
        else
            (void)SendMessage(p.msg, p.wParam, p.lParam);
    }
    runningPosted_ = false;
}

bool CPropertySheet::MakePage(CPropertyPage* page) {
    // Repeat calls do nothing. A fresh window resets firstActive_, so its first OnSetActive skips
    // UpdateData.
    if (page->made_) return true;
    page->embedIn(this);
    page->firstActive_ = true;
    // A page whose Create fails stays unmade, and Activate skips it.
    if (!page->Create(this)) return false;
    page->hideForm();
    page->made_ = true;
    return true;
}

bool CPropertySheet::Activate(int index, int step) {
    const int from = active_;
    // Tries pages from index in the direction of step until one accepts. For example, index 2 with
    // step -1 tries 2, 1, 0.
    for (int i = index; i >= 0 && i < GetPageCount(); i += step) {
        CPropertyPage* page = pages_[static_cast<std::size_t>(i)];
        if (!MakePage(page)) continue;
        if (CPropertyPage* old = GetPage(active_); old && old != page) old->hideForm();
        active_ = i;
        page->showForm();
        if (tabs_) tabs_->setTabIndex(i);
        if (page->OnSetActive()) return true;
        page->hideForm();
        // If OnSetActive ended or destroyed the dialog, the search stops.
        if (IsWindowDestroyed() || ModalResultCode() != 0) return false;
    }
    // No page took it: the one the sheet came from stays.
    active_ = from;
    if (tabs_) tabs_->setTabIndex(from);
    if (CPropertyPage* back = GetPage(from)) back->showForm();
    return false;
}

void CPropertySheet::Move(LRESULT choice, int step) {
    // A handler's -1 means stay, 0 means the neighbour in the step direction, and any other value
    // is a template id. For example, 0 from OnWizardNext with active 1 targets 2.
    if (choice == -1) return;
    const int target = choice == 0 ? active_ + step : IndexOfTemplate(static_cast<int>(choice));
    if (!GetPage(target)) return;
    // Pushed has already checked that an active page exists.
    if (!GetActivePage()->OnKillActive()) return;
    (void)Activate(target, step);
}

void CPropertySheet::Pushed(int button) {
    CPropertyPage* page = GetActivePage();
    // Buttons do nothing before OnInitDialog or after EndPages.
    if (!page || !running_) return;
    switch (button) {
        case PSBTN_BACK: Move(page->OnWizardBack(), -1); break;
        case PSBTN_NEXT: Move(page->OnWizardNext(), 1); break;
        case PSBTN_FINISH:
            if (page->OnWizardFinish()) EndDialog(ID_WIZFINISH);
            break;
        case PSBTN_CANCEL:
            // On cancel, each created page gets OnReset before the dialog ends with IDCANCEL.
            if (page->OnQueryCancel()) {
                for (CPropertyPage* p : pages_)
                    if (p->made_) p->OnReset();
                EndDialog(IDCANCEL);
            }
            break;
        default: break;
    }
}

bool CPropertySheet::ApplyPages() {
    CPropertyPage* current = GetActivePage();
    // The current page is validated first. Then each created page's OnApply runs in order. The
    // first refusal activates that page and stops, leaving later pages unapplied.
    if (current && !current->OnKillActive()) return false;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = pages_[static_cast<std::size_t>(i)];
        if (!p->made_ || p->OnApply()) continue;
        if (i != active_) (void)Activate(i, 1);
        return false;
    }
    return true;
}

bool CPropertySheet::OnCommand(int id, int code) {
    bool handled = true;
    // Apply and Help act only in tabbed mode, and Help is passed to the active page. Back, Next
    // and Finish exist only in the wizard template.
    if (tabbed_ && code == BN_CLICKED && id == ID_APPLY_NOW) {
        if (running_) (void)ApplyPages();
    } else if (tabbed_ && code == BN_CLICKED && id == ID_HELP) {
        if (CPropertyPage* page = GetActivePage()) (void)page->OnCommand(ID_HELP, BN_CLICKED);
    } else if (code == BN_CLICKED && id == ID_WIZBACK)
        Pushed(PSBTN_BACK);
    else if (code == BN_CLICKED && id == ID_WIZNEXT)
        Pushed(PSBTN_NEXT);
    else if (code == BN_CLICKED && id == ID_WIZFINISH)
        Pushed(PSBTN_FINISH);
    else
        handled = CDialog::OnCommand(id, code);
    RunPosted();
    return handled;
}

void CPropertySheet::OnOK() {
    if (tabbed_) {
        if (running_ && ApplyPages()) EndDialog(IDOK);
        return;
    }
    // Enter presses whichever of Next and Finish is visible and enabled, checking Next first.
    auto usable = [this](int id) { return Item<CButton>(id).IsWindowVisible() && Item<CButton>(id).IsWindowEnabled(); };
    if (usable(ID_WIZNEXT))
        Pushed(PSBTN_NEXT);
    else if (usable(ID_WIZFINISH))
        Pushed(PSBTN_FINISH);
}

void CPropertySheet::OnCancel() { Pushed(PSBTN_CANCEL); }

bool CPropertySheet::OnInitDialog() {
    running_ = true;
    // Shows the start page, or the first page after it that accepts.
    if (!Activate(start_, 1)) {
        // Nothing to show: the window cannot be made.
        if (ModalResultCode() == 0) (void)DestroyWindow();
        return false;
    }
    RunPosted();
    return true;
}

void CPropertySheet::EndPages() {
    for (CPropertyPage* p : pages_) {
        if (p->made_) (void)p->DestroyWindow();
        p->made_ = false;
    }
    active_ = -1;
    // Clearing the queue and running_ returns Pushed and SetActivePage to their behaviour before
    // the sheet ran.
    posted_.clear();
    running_ = false;
}

void CPropertySheet::LayOutTabbed(int cx, int cy) {
    constexpr int kTabHeight = 14;
    tabs_->tabs.clear();
    for (const CPropertyPage* p : pages_) tabs_->tabs.push_back(p->dialogTemplate().caption);
    tabs_->setBounds(kMargin, kMargin, cx, kTabHeight);
    const int top = kMargin + kTabHeight;
    const int row = top + cy + kMargin;
    // Four buttons and three 4-unit gaps end at cx + kMargin. For example, cx 250 starts at 45 and
    // ends at 257.
    int x = cx + kMargin - 4 * kButtonWidth - 3 * 4;
    for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, ID_HELP}) {
        Item<CButton>(id).setBounds(x, row, kButtonWidth, kButtonHeight);
        x += kButtonWidth + 4;
    }
    // The window spans the pages plus margins and ends below the button row.
    setBounds(0, 0, cx + 2 * kMargin, row + kButtonHeight + kMargin);
    for (CPropertyPage* p : pages_) p->setBounds(kMargin, top, p->dialogTemplate().cx, p->dialogTemplate().cy);
}

std::intptr_t CPropertySheet::DoModal() {
    // Returns -1 when there are no pages, or when neither wizard nor tabbed mode is set.
    if ((!wizard_ && !tabbed_) || pages_.empty()) return -1;
    int cx = 0, cy = 0;
    for (const CPropertyPage* p : pages_) {
        cx = std::max(cx, p->dialogTemplate().cx);
        cy = std::max(cy, p->dialogTemplate().cy);
    }
    if (tabbed_) {
        LayOutTabbed(cx, cy);
    } else {
        const int row = cy + 2 * kMargin;
        int x = cx + kMargin - 4 * kButtonWidth - 3 * 4;
        for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL}) {
            // Next and Finish share one place.
            Item<CButton>(id).setBounds(x, row, kButtonWidth, kButtonHeight);
            // Back, Next or Finish, and Cancel each get a slot. With cx 250 they land at 45, 99
            // and 153, so this row ends at 203.
            if (id != ID_WIZNEXT) x += kButtonWidth + 4;
        }
        setBounds(0, 0, cx + 2 * kMargin, row + kButtonHeight + kMargin);
        for (CPropertyPage* p : pages_) p->setBounds(kMargin, kMargin, p->dialogTemplate().cx, p->dialogTemplate().cy);
    }
    // If OnCreate answers -1, the modal loop never starts.
    if (OnCreate() == -1) return -1;
    std::intptr_t result = -1;
    try {
        result = CDialog::DoModal();
    } catch (...) {
        // EndPages runs on both normal and exceptional exit, so page windows and the queue are
        // always cleared.
        EndPages();
        throw;
    }
    EndPages();
    return result;
}

}  // namespace orvo::mfc
