/*
 * Implements the expense view: a hidden panel holding the category and sort combos, buttons, the
 * record list, the card pane and the icon tabs, which the host then moves and shows. Window
 * messages and command ids are routed to handlers here and to the parts (categories, rates,
 * editing, transfer, printing, finder, panes), which route their own groups. The first
 * OnInitialUpdate runs SetUpOnce, then posts WM_LOAD_VIEW_STATE so the list is filled from the
 * document's table and shown. SaveViewState writes selection, category and sort back to the table,
 * and the destructor saves profile settings. Most list changes end in UpdateCardPane, which keeps
 * the card and the total in step with the first selected row.
 */
#include "modules/expense/expense_view.h"

#include <algorithm>
#include <cstdio>

#include "modules/expense/automation.h"
#include "modules/expense/expense_clip.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/host_settings.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/mfc/format.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/dump.h"
#include "platform/standins/orvoui/fonts.h"
#include "platform/standins/orvoui/orvoui.h"

namespace orvo::expense {

namespace {

// Window style bits: the card is created with child, clip-siblings and clip-children; the tab
// control with child, visible and tab-stop.
constexpr unsigned kChild = 0x40000000u, kVisible = 0x10000000u, kClipSiblings = 0x04000000u,
                   kClipChildren = 0x02000000u, kTabStop = 0x00010000u;
// Used both as the key of the colour handler in RouteMessages and as the message OnSysColorChange
// sends to every control.
constexpr unsigned WM_SYSCOLORCHANGE = 0x0015;
constexpr const char* kSection = "Expense";
// LoadViewState passes it for both the horizontal and vertical icon spacing.
constexpr int kIconSpacing = 75;

// The controls of template 18131 (366 x 207 dialog units in 8-point
// "MS Sans Serif": 1.5 pixels a unit across, 1.625 down), in pixels.
struct TemplateControl {
    // Only the size is kept; the constructor places each control at 0,0 with it.
    int width, height;
};
// At the scale above, 105 pixels across is 70 units at 1.5, and 21 down is about 13 units at
// 1.625.
constexpr TemplateControl kCategoryCombo{105, 21}, kSortCombo{75, 21}, kDetailsButton{90, 23}, kNewButton{105, 23},
    kEditButton{105, 23}, kTotalButton{30, 23};

}  // namespace

// The view's window: it draws the view's own texts (the dump lists them
// before the children) and hands the mouse to the splitter.
class CExpenseView::Window : public ui::Panel {
public:
    // The view owns this window through panel_, so view_ stays valid for the window's whole life.
    Window(ui::Control* parent, CExpenseView* view) : ui::Panel(parent, "ExpenseView"), view_(view) {}
    // While hidden the mouse is refused; otherwise each action goes to the splitter at the same
    // coordinates and is reported as Done.
    ui::Drive mouseAt(ui::MouseAction action, int x, int y) override {
        if (!showing()) return ui::Drive::Refused;
        switch (action) {
            case ui::MouseAction::Down: view_->Panes().OnLButtonDown(x, y); break;
            case ui::MouseAction::Move: view_->Panes().OnMouseMove(x, y); break;
            case ui::MouseAction::Up: view_->Panes().OnLButtonUp(x, y); break;
        }
        return ui::Drive::Done;
    }

protected:
    // Draws the splitter into a recording context and writes one line per drawing op, e.g. an op
    // at left 10, top 4, 80 wide, 16 high gives "draws <quoted text> at 10,4 80x16", before the
    // panel's own children.
    void dumpChildren(ui::DumpWriter& w) const override {
        orvoui::COrvoDC dc;
        view_->Panes().OnDraw(dc);
        for (const orvoui::DrawOp& op : dc.ops())
            w.line("draws " + ui::Quote(op.text) + " at " + std::to_string(op.rect.left) + "," +
                   std::to_string(op.rect.top) + " " + std::to_string(op.rect.width()) + "x" +
                   std::to_string(op.rect.height()));
        ui::Panel::dumpChildren(w);
    }

private:
    CExpenseView* view_;
};

// Each control takes panel_.get() as its parent, so panel_ is built before any of them.
CExpenseView::CExpenseView(ui::Control* parent, CExpenseDoc* document)
    : document_(document),
      panel_(std::make_unique<Window>(parent, this)),
      categoryCombo_(panel_.get(), IDC_CATEGORY_COMBO),
      sortCombo_(panel_.get(), IDC_SORT_COMBO, true, false),
      detailsButton_(panel_.get(), IDC_SHOW_DETAILS, "Show Details"),
      list_(panel_.get(), this, IDC_LIST),
      newButton_(panel_.get(), IDC_NEW, "&New Expense..."),
      editButton_(panel_.get(), IDC_EDIT, "Ed&it Expense..."),
      totalButton_(panel_.get(), IDC_TOTAL_BUTTON, "") {
    panel_->bevelOuter = ui::BevelKind::None;
    // The panel stays empty and hidden until the host calls MoveWindow and ShowWindow.
    panel_->setBounds(0, 0, 0, 0);
    panel_->setVisible(false);
    auto size = [](ui::Control& c, TemplateControl t) { c.setBounds(0, 0, t.width, t.height); };
    size(categoryCombo_, kCategoryCombo);
    size(sortCombo_, kSortCombo);
    size(detailsButton_, kDetailsButton);
    size(newButton_, kNewButton);
    size(editButton_, kEditButton);
    size(totalButton_, kTotalButton);
    // The sort combo's entries are the template's.
    sortCombo_.AddString(String(IDS_DATE).empty() ? "Date" : String(IDS_DATE));
    sortCombo_.AddString(String(IDS_TYPE).empty() ? "Type" : String(IDS_TYPE));
    // A nonzero maskPrivate masks private records; a zero showPrivate hides them from the list.
    const HostSettings host = ReadHostSettings();
    maskPrivate_ = host.maskPrivate != 0 ? 1 : 0;
    (void)list_.SetHidePrivate(host.showPrivate == 0 ? 1 : 0);
    // Selection refreshes the card without forcing, so selecting the row already shown redraws
    // nothing.
    list_.onSelectItem = [this](ui::ListItem*, bool selected) {
        if (selected) UpdateCardPane(0);
    };
    RouteMessages();
    RouteCommands();
    // Registration lets the document's OnUpdate calls reach this view; the destructor removes it.
    if (document_) document_->AddView(this);
}

CExpenseView::~CExpenseView() {
    // The items are the module's code: they leave the host's bar with it.
    menus_.InstallMenus(0);
    // firstUpdate_ is cleared only after SetUpOnce has read the profile, so settings are written
    // back only when they were read.
    if (!firstUpdate_) {
        rates_.WriteTotalSettings();
        (void)orvoui::OUIWriteProfileInt(kSection, "Card Width", panes_.CardWidth());
        (void)orvoui::OUIWriteProfileInt(kSection, "Tab", currentTab_);
        (void)orvoui::OUIWriteProfileInt(kSection, "ShowCardPane", panes_.CardPaneShown());
    }
    if (document_) document_->RemoveView(this);
    list_.FreeRows();
    tabs_.reset();
}

ui::Panel& CExpenseView::window() { return *panel_; }

std::string CExpenseView::String(int id) const { return mfc::LoadString(id); }

// ---- messages and commands ----------------------------------------------------------------------

void CExpenseView::RouteMessages() {
    auto& on = panel_->messageHandlers;
    on[ui::WM_COMMAND] = [this](ui::Message& m) {
        // The low word of wParam is the control or command id and the high word the notification
        // code: wParam 0x00010412 gives id 0x412 and code 1.
        const int id = static_cast<int>(m.wParam & 0xFFFF), code = static_cast<int>((m.wParam >> 16) & 0xFFFF);
        // A nonzero lParam marks a message from a control; button clicks and plain commands go
        // through command routing instead.
        if (m.lParam != 0 && code != mfc::BN_CLICKED)
            OnControlNotice(id, code);
        else
            OnCmdMsg(static_cast<unsigned>(id), mfc::CN_COMMAND, nullptr, nullptr);
    };
    on[WM_ROWS_DELETED] = [this](ui::Message& m) { OnRowsDeleted(static_cast<int>(m.wParam)); };
    // Posted by the first OnInitialUpdate; the list hidden in SetUpOnce is shown only once its
    // state is loaded.
    on[WM_LOAD_VIEW_STATE] = [this](ui::Message&) {
        LoadViewState();
        list_.setVisible(true);
    };
    on[WM_PRIVATE_DISPLAY] = [this](ui::Message& m) {
        ApplyPrivateDisplay(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
    };
    on[WM_SET_DATA_PATH] = [this](ui::Message& m) {
        // lParam carries a character string; zero is ignored, as is a view without a document.
        if (document_ && m.lParam != 0) document_->SetDataPath(reinterpret_cast<const char*>(m.lParam));
    };
    on[WM_REFILL_LIST] = [this](ui::Message&) {
        RefillList();
        UpdateCardPane(1);
    };
    on[WM_OPEN_CATEGORY_LIST] = [this](ui::Message& m) {
        if (m.wParam == IDC_CATEGORY_COMBO) categories_.OnDropDown();
    };
    on[orvoui::kTabSelected] = [this](ui::Message& m) { OnTabChanged(static_cast<int>(m.wParam)); };
    on[WM_SYSCOLORCHANGE] = [this](ui::Message&) { OnColorsChanged(); };
    on[WM_HELPHITTEST] = [](ui::Message& m) { m.result = 0; };
}

// Only these three category combo codes and the sort combo's end of selection are acted on; other
// notices are dropped.
void CExpenseView::OnControlNotice(int id, int code) {
    if (id == IDC_CATEGORY_COMBO) {
        if (code == mfc::CBN_SELENDOK) categories_.OnCategorySelected();
        if (code == mfc::CBN_CLOSEUP) categories_.OnCloseUp();
        if (code == mfc::CBN_DROPDOWN) categories_.OnDropDown();
    } else if (id == IDC_SORT_COMBO && code == mfc::CBN_SELENDOK) {
        OnSortChanged();
    }
}

void CExpenseView::RouteCommands() {
    RouteEditCommands();
    RouteViewCommands();
    // The other groups belong to the parts.
    categories_.RouteCommands(*this);
    rates_.RouteCommands(*this);
    editing_.RouteCommands(*this);
    transfer_.RouteCommands(*this);
    printing_.RouteCommands(*this);
    finder_.RouteCommands(*this);
    panes_.RouteCommands(*this);
}

void CExpenseView::RouteEditCommands() {
    // Sends the command to the list's own handler, as if it had been routed there.
    auto toList = [this](int id) { list_.OnCmdMsg(static_cast<unsigned>(id), mfc::CN_COMMAND, nullptr, nullptr); };
    // With the card focused, list operations are disabled even when rows are selected.
    auto selectedInList = [this] { return !card_.HasFocus() && list_.GetSelectedCount() > 0; };
    OnCommand(ID_EDIT_COPY, [this, toList] {
        if (card_.HasFocus())
            (void)card_.CopySelection();
        else
            toList(ID_EDIT_COPY);
    });
    OnUpdateCommand(ID_EDIT_COPY, [this](mfc::CCmdUI* ui) {
        if (card_.HasFocus())
            card_.OnUpdateCopy(ui);
        else
            ui->Enable(list_.GetSelectedCount() > 0);
    });
    OnCommand(ID_EDIT_CUT, [toList] { toList(ID_EDIT_CUT); });
    OnUpdateCommand(ID_EDIT_CUT, [selectedInList](mfc::CCmdUI* ui) { ui->Enable(selectedInList()); });
    OnCommand(ID_EDIT_PASTE, [toList] { toList(ID_EDIT_PASTE); });
    // Paste needs the registered expense format on the clipboard and the focus off the card.
    OnUpdateCommand(ID_EDIT_PASTE, [this](mfc::CCmdUI* ui) {
        ui->Enable(!card_.HasFocus() && clipboard::IsClipboardFormatAvailable(RegisterExpenseClipFormat()));
    });
    OnCommand(ID_DELETE_ITEMS, [this] { list_.DeleteSelected(1, 1); });
    OnUpdateCommand(ID_DELETE_ITEMS, [selectedInList](mfc::CCmdUI* ui) { ui->Enable(selectedInList()); });
    OnCommand(ID_DELETE_QUIETLY, [this] { list_.DeleteSelected(0, 0); });
    // In the card the whole text is selected (0 to -1); the list gets its own select-all id.
    OnCommand(ID_SELECT_ALL, [this, toList] {
        if (card_.HasFocus())
            card_.SetSel(0, -1);
        else
            toList(ID_LIST_SELECT_ALL);
    });
    // Enabled by row count alone, even while the card has the focus.
    OnUpdateCommand(ID_SELECT_ALL, [this](mfc::CCmdUI* ui) { ui->Enable(list_.GetItemCount() > 0); });
    OnCommand(ID_ENSURE_SELECTION, [this] { OnEnsureSelection(); });
    OnCommand(ID_UPDATE_CARD, [this] { UpdateCardPane(1); });
}

void CExpenseView::RouteViewCommands() {
    for (int id : {ID_SORT_BY_DATE, ID_SORT_BY_TYPE}) {
        // Date maps to entry 0 and Type to 1, matching both the sort combo's entries and the
        // list's sort modes.
        const int entry = id == ID_SORT_BY_DATE ? 0 : 1;
        OnCommand(static_cast<unsigned>(id), [this, entry] {
            sortCombo_.SetCurSel(entry);
            OnSortChanged();
        });
        OnUpdateCommand(static_cast<unsigned>(id),
                        [this, entry](mfc::CCmdUI* ui) { ui->SetCheck(list_.GetSortMode() == entry ? 1 : 0); });
    }
    OnCommand(ID_SHOW_COLUMNS, [this] { (void)list_.SelectColumns(); });
    // Tab indices follow the AddTab order in SetUpOnce: list 0, large 1, small 2. Before SetUpOnce
    // creates tabs_ these commands do nothing.
    for (auto [id, tab] : {std::pair{ID_VIEW_LIST, 0}, std::pair{ID_VIEW_SMALL, 2}, std::pair{ID_VIEW_LARGE, 1}})
        OnCommand(static_cast<unsigned>(id), [this, tab = tab] {
            if (tabs_) (void)tabs_->SetCurSel(tab);
        });
    OnUpdateCommand(ID_STATUS_COUNT, [this](mfc::CCmdUI* ui) {
        std::string text;
        // The text is empty without rows; with the focus on row 4 of 12 the format receives 5 and
        // 12.
        if (const int rows = list_.GetItemCount(); rows > 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, String(IDS_RECORD_OF).c_str(), static_cast<long>(list_.GetFocusedRow() + 1),
                          static_cast<long>(rows));
            text = buf;
        }
        // Pane 1 of the host's status bar gets the text, if the host supplied a setter.
        if (setHostStatusText) setHostStatusText(1, text);
        ui->Enable(true);
    });
}

// WM_ROWS_DELETED travels with its row in wParam; any other id is wrapped as a WM_COMMAND with
// that id in wParam and handled by the WM_COMMAND route.
void CExpenseView::NotifyView(unsigned message, std::intptr_t wParam, bool post) {
    ui::Message m;
    m.target = panel_.get();
    if (message == WM_ROWS_DELETED) {
        m.msg = message;
        m.wParam = wParam;
    } else {
        m.msg = ui::WM_COMMAND;
        m.wParam = message;
    }
    ui::Application* app = ui::Application::current();
    // Without an application the message is handled at once, whatever post asks for.
    if (!app)
        panel_->handleMessage(m);
    else if (post)
        app->postMessage(std::move(m));
    else
        app->sendMessage(m);
}

// ---- window, layout, drawing --------------------------------------------------------------------

void CExpenseView::MoveWindow(int left, int top, int width, int height) {
    panel_->setBounds(left, top, width, height);
    // The panes lay out their children for the panel's new size.
    panes_.OnSize(width, height);
}

void CExpenseView::ShowWindow(bool show) { panel_->setVisible(show); }

// ---- document ---------------------------------------------------------------------------------------

rectables::CExpenseTable* CExpenseView::Table() const { return document_ ? document_->GetTable() : nullptr; }

// Each hint is tested on its own; the object-carrying hints are skipped when object is null.
void CExpenseView::OnUpdate(int hint, void* object) {
    if (hint == HINT_STORE_DISPLAY_STATE) SaveViewState();
    if (hint == HINT_ADD_RECORDS && object) transfer_.AddRecordsFrom(*static_cast<rectables::CExpenseTable*>(object));
    if (hint == HINT_COPY_SELECTION && object)
        (void)transfer_.CopySelectionTo(*static_cast<rectables::CExpenseTable*>(object));
    if (hint == HINT_SHOWN_CATEGORY && object)
        static_cast<ShownCategoryHint*>(object)->category = categoryCombo_.GetSelID();
    if (hint == HINT_SELECTED_RECORDS && object) {
        auto* records = static_cast<std::vector<rectables::CExpenseRecord>*>(object);
        // Appends copies of the selected rows in list order, starting from GetNextSelected(-1).
        for (int row = list_.GetNextSelected(-1); row >= 0; row = list_.GetNextSelected(row))
            if (const rectables::CExpenseRecord* r = list_.RecordAt(row)) records->push_back(*r);
    }
}

// Bit 2 refills the list and bit 1 repaints and reselects the first row; flags 3 does both, in
// that order.
void CExpenseView::ApplyAutomationChanges(int flags) {
    if (flags & 2) {
        RefillList();
        UpdateCardPane(1);
    }
    if (flags & 1) {
        list_.Repaint();
        list_.DeselectAll();
        if (list_.GetItemCount() > 0) list_.SelectAndScroll(0);
        UpdateCardPane(1);
    }
}

void CExpenseView::ReleaseRows() { ClearList(); }

// Empties the list and the card and forgets the shown row, so the next UpdateCardPane redraws.
void CExpenseView::ClearList() {
    list_.FillList(nullptr);
    (void)card_.ShowRecord(nullptr, nullptr, -1, 0, maskPrivate_);
    shownRow_ = -1;
}

void CExpenseView::SetUpOnce() {
    rectables::CExpenseTable* table = Table();
    // The profile: the total's settings and the card's width and pane.
    rates_.ReadTotalSettings(table ? table->GetDefaultCurrency() : rectables::kDefaultCurrencyOfNewTable);
    panes_.SetUp();
    (void)card_.Create(kChild | kClipSiblings | kClipChildren, {}, panel_.get(), &rates_, IDC_CARD);
    panes_.ShowCardAsSaved();
    list_.SetFont(orvoui::OUIGetStandardFont());
    (void)drag_.LoadAllReceptacles(kSection, "Drag");
    tabs_ =
        std::make_unique<orvoui::COrvoUITabCtrl>(panel_.get(), kChild | kVisible | kTabStop, orvoui::kTabStyleIcons, 0);
    tabs_->AddTab(String(IDS_TAB_LIST), IDI_TAB_LIST);
    tabs_->AddTab(String(IDS_TAB_LARGE), IDI_TAB_LARGE);
    tabs_->AddTab(String(IDS_TAB_SMALL), IDI_TAB_SMALL);
    panes_.MeasureCategoryLabel();
    list_.InitColumns();
    list_.LoadHeadings();
    list_.SetMasking(maskPrivate_ != 0);
    // Without the pictures (no language library) the icon modes show none.
    const bool large = CExpenseListCtrl::MakeTypeImageList(largeImages_, true);
    const bool small = CExpenseListCtrl::MakeTypeImageList(smallImages_, false);
    const bool header = CExpenseListCtrl::MakeHeaderImageList(headerImages_);
    list_.SetImageLists(large ? &largeImages_ : nullptr, small ? &smallImages_ : nullptr,
                        header ? &headerImages_ : nullptr);
    int tab = orvoui::OUIGetProfileInt(kSection, "Tab", 0);
    // A stored tab outside 0..2, e.g. 5, falls back to the list tab.
    if (tab < 0 || tab > 2) tab = 0;
    (void)tabs_->SetCurSel(tab);
    // Shown once the view state is loaded.
    list_.setVisible(false);
}

void CExpenseView::OnInitialUpdate() {
    orvocore::UsePlainTypeface(*panel_);
    panes_.Start();
    if (firstUpdate_) SetUpOnce();
    categories_.BindCategoryCombo();
    // The first time, loading is posted so it runs after the current message; without an
    // application it runs at once. Later calls load directly.
    if (firstUpdate_) {
        firstUpdate_ = 0;
        ui::Application* app = ui::Application::current();
        ui::Message m;
        m.msg = WM_LOAD_VIEW_STATE;
        m.target = panel_.get();
        if (app)
            app->postMessage(std::move(m));
        else
            panel_->handleMessage(m);
    } else {
        LoadViewState();
    }
    if (list_.visible()) (void)list_.setFocus();
    (void)totalButton_.SetBitmap(mfc::LoadBitmap(IDB_TOTAL_BUTTON));
    // Every rate is unknown until the files are read again.
    rates_.ResetRates();
    rates_.RecomputeRates();
    panes_.Layout();
}

void CExpenseView::LoadViewState() {
    rectables::CExpenseTable* table = Table();
    // Without a table the list and card are emptied.
    if (!table) {
        ClearList();
        return;
    }
    ExpensePrintOptions& print = printing_.PrintOptions();
    print.reportCurrency = table->GetConvert();
    print.convertCurrencies = 1;
    std::string selection, topRow;
    table->GetDefaultSelection(selection, topRow);
    int category = table->GetDefaultCategory();
    rectables::CCategoryMgr* categories = table->GetCategoryManager();
    // A category of -1, or one the manager cannot find (other than all categories), falls back to
    // all categories and drops the saved selection and top row.
    if (category == -1 ||
        (category != CExpenseListCtrl::kAllCategories && !(categories && categories->FindIndex(category)))) {
        selection.clear();
        topRow.clear();
        category = CExpenseListCtrl::kAllCategories;
    }
    (void)categoryCombo_.SelCatID(category);
    list_.SetCategoryFilter(category);
    const int listBy = table->GetListBy();
    // Other stored values leave the list's current sort mode.
    if (listBy == CExpenseListCtrl::kByDate || listBy == CExpenseListCtrl::kByType) list_.SetSortMode(listBy);
    list_.FillList(table);
    shownRow_ = -1;
    const int rows = list_.GetItemCount();
    // Byte by byte: only "1" selects its row.
    if (static_cast<std::size_t>(rows) == selection.size())
        for (int row = 0; row < rows; ++row)
            if (selection[static_cast<std::size_t>(row)] == '1') list_.SetItemSelected(row, true);
    if (list_.GetSelectedCount() == 0 && rows > 0) list_.SelectAndScroll(0);
    UpdateCardPane(1);
    sortCombo_.SetCurSel(listBy == 1 ? 1 : 0);
    list_.SetIconSpacing(kIconSpacing, kIconSpacing);
}

// Mirrors LoadViewState: the selection is one '0' or '1' per row and the top row is written as
// decimal text.
void CExpenseView::SaveViewState() {
    rectables::CExpenseTable* table = Table();
    if (!table) return;
    std::string selection;
    for (int row = 0; row < list_.GetItemCount(); ++row) selection += list_.IsSelected(row) ? '1' : '0';
    char top[16];
    std::snprintf(top, sizeof top, "%d", list_.GetTopIndex());
    table->SetDefaultCategory(categoryCombo_.GetSelID());
    table->SetDefaultSelection(selection, top);
    table->SetShowCurrency(1);
    // Any nonzero sort mode is stored as 1.
    table->SetListBy(list_.GetSortMode() != 0 ? 1 : 0);
    table->SetConvert(printing_.PrintOptions().reportCurrency);
    // Column headings are saved only while the list is in report mode.
    if (list_.GetViewMode() == orvoui::kReport) list_.SaveHeadings();
}

// ---- categories, sort, tabs, colours ------------------------------------------------------------------

void CExpenseView::OnSortChanged() {
    const int index = sortCombo_.GetCurSel();
    // No selection (-1) or the mode already in use changes nothing.
    if (index < 0 || index == list_.GetSortMode()) return;
    list_.SetSortMode(index);
    sortCombo_.SetCurSel(index);
    RefillList();
    UpdateCardPane(1);
}

void CExpenseView::OnTabChanged(int tab) {
    if (tab == currentTab_) return;
    // Headings are saved when leaving report mode, except on the first change while currentTab_ is
    // still -1.
    if (list_.GetViewMode() == orvoui::kReport && currentTab_ != -1) list_.SaveHeadings();
    // Tab 1 gives large icons, 2 small icons, any other value the report.
    if (tab == 1)
        list_.SetViewMode(orvoui::kLargeIcons);
    else if (tab == 2)
        list_.SetViewMode(orvoui::kSmallIcons);
    else
        list_.SetViewMode(orvoui::kReport);
    currentTab_ = tab;
}

void CExpenseView::OnColorsChanged() {
    // The type pictures follow the new colours.
    mfc::CImageList large, small;
    // New lists are built before being moved into place; the header list is kept as it is.
    const bool haveLarge = CExpenseListCtrl::MakeTypeImageList(large, true);
    const bool haveSmall = CExpenseListCtrl::MakeTypeImageList(small, false);
    largeImages_ = std::move(large);
    smallImages_ = std::move(small);
    list_.SetImageLists(haveLarge ? &largeImages_ : nullptr, haveSmall ? &smallImages_ : nullptr, list_.HeaderImages());
    panes_.MeasureCategoryLabel();
    (void)totalButton_.SetBitmap(mfc::LoadBitmap(IDB_TOTAL_BUTTON));
}

void CExpenseView::OnSysColorChange() {
    // std::function lets the lambda call itself; it visits the panel, then each descendant depth
    // first, and the panel's own handler runs OnColorsChanged.
    std::function<void(ui::Control&)> send = [&send](ui::Control& c) {
        ui::Message m;
        m.msg = WM_SYSCOLORCHANGE;
        m.target = &c;
        c.handleMessage(m);
        for (ui::Control* child : c.children()) send(*child);
    };
    send(*panel_);
}

// ---- refreshes -----------------------------------------------------------------------------------------

void CExpenseView::RefillList() {
    mfc::CWaitCursor wait;
    list_.FillList(Table());
    shownRow_ = -1;
    list_.DeselectAll();
    if (list_.GetItemCount() > 0) list_.SelectAndScroll(0);
}

// Copies the record of each row in list order, skipping rows without one.
std::vector<rectables::CExpenseRecord> CExpenseView::ShownRecords() const {
    std::vector<rectables::CExpenseRecord> rows;
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (const rectables::CExpenseRecord* r = list_.RecordAt(row)) rows.push_back(*r);
    return rows;
}

// With force 0 nothing happens when the first selected row is already on the card, and the total
// is then not recomputed either.
void CExpenseView::UpdateCardPane(int force) {
    rectables::CExpenseTable* table = Table();
    const int row = list_.GetNextSelected(-1);
    // No rows or no selection empties the card and disables Edit.
    if (list_.GetItemCount() == 0 || row < 0) {
        (void)card_.ShowRecord(nullptr, table, -1, 0, maskPrivate_);
        shownRow_ = -1;
        (void)editButton_.EnableWindow(false);
    } else {
        if (row == shownRow_ && !force) return;
        (void)card_.ShowRecord(list_.RecordAt(row), table, row, list_.GetItemCount(), maskPrivate_);
        shownRow_ = row;
        (void)editButton_.EnableWindow(true);
    }
    rates_.UpdateTotal(ShownRecords());
}

void CExpenseView::OnRowsDeleted(int row) {
    list_.DeselectAll();
    (void)list_.setFocus();
    // The deleted row is clamped into range: row 7 with 5 rows left selects row 4, and -1 selects
    // row 0.
    if (list_.GetItemCount() > 0) list_.SetItemSelected(std::clamp(row, 0, list_.GetItemCount() - 1), true);
    UpdateCardPane(1);
}

void CExpenseView::OnEnsureSelection() {
    if (list_.GetSelectedCount() == 0 && list_.GetItemCount() > 0) list_.SetItemSelected(0, true);
    UpdateCardPane(1);
}

// ---- activation and private records ------------------------------------------------------------

void CExpenseView::Activate(int active) {
    // On deactivation an open find dialog is cancelled and the card's text selection collapsed.
    if (!active && finder_.FindDialog()) finder_.FindDialog()->SendCommand(mfc::IDCANCEL);
    menus_.InstallMenus(active);
    if (!active) {
        card_.SetSel(0, 0);
        return;
    }
    // On activation the list gets the focus unless the finder has a record to go to.
    if (finder_.GotoItem() == -1)
        (void)list_.setFocus();
    else
        (void)finder_.GotoRecord();
}

// Mode 0 hides private records, 1 shows them plainly, 2 shows them masked. With noRefresh the
// modes are stored, but the list's masking and rows stay as they were.
void CExpenseView::ApplyPrivateDisplay(int mode, int noRefresh) {
    (void)list_.SetHidePrivate(mode == 0 ? 1 : 0);
    maskPrivate_ = mode == 2 ? 1 : 0;
    if (noRefresh) return;
    list_.SetMasking(maskPrivate_ != 0);
    RefillList();
    UpdateCardPane(1);
}

}  // namespace orvo::expense
