#include "modules/expense/expense_view.h"

#include <algorithm>

#include "modules/expense/expense_clip.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/host_settings.h"
#include "platform/clipboard/clipboard.h"
#include "platform/ui/application.h"

namespace orvo::expense {

namespace {

constexpr unsigned kChild = 0x40000000u, kVisible = 0x10000000u, kClipSiblings = 0x04000000u,
                   kClipChildren = 0x02000000u;
constexpr int kCardWidth = 240;  // the card keeps its width; the list takes the rest
constexpr int kSplitter = 6;
constexpr int kMinListWidth = 80;
constexpr int kTotalHeight = 20;

}  // namespace

CExpenseView::CExpenseView(ui::Control* parent, CExpenseDoc* document)
    : document_(document), panel_(parent, "ExpenseView"), list_(&panel_, this, IDC_LIST), total_(&panel_, "Total") {
    panel_.bevelOuter = ui::BevelKind::None;
    panel_.setBounds(0, 0, 0, 0);
    panel_.setVisible(false);
    const HostSettings host = ReadHostSettings();
    maskPrivate_ = host.maskPrivate != 0 ? 1 : 0;
    (void)list_.SetHidePrivate(host.showPrivate == 0 ? 1 : 0);
    list_.onSelectItem = [this](ui::ListItem*, bool selected) {
        if (selected) UpdateCardPane(0);
    };
    panel_.messageHandlers[ui::WM_COMMAND] = [this](ui::Message& m) {
        OnCmdMsg(static_cast<unsigned>(m.wParam & 0xFFFF), mfc::CN_COMMAND, nullptr, nullptr);
    };
    panel_.messageHandlers[WM_ROWS_DELETED] = [this](ui::Message& m) { OnRowsDeleted(static_cast<int>(m.wParam)); };
    RouteCommands();
    if (document_) document_->AddView(this);
}

CExpenseView::~CExpenseView() {
    if (settingsRead_) WriteTotalSettings();
    if (document_) document_->RemoveView(this);
    list_.FreeRows();
}

void CExpenseView::RouteCommands() {
    auto toList = [this](int id) { list_.OnCmdMsg(static_cast<unsigned>(id), mfc::CN_COMMAND, nullptr, nullptr); };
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
    OnUpdateCommand(ID_EDIT_PASTE, [this](mfc::CCmdUI* ui) {
        ui->Enable(!card_.HasFocus() && clipboard::IsClipboardFormatAvailable(RegisterExpenseClipFormat()));
    });
    OnCommand(ID_DELETE_ITEMS, [this] { list_.DeleteSelected(1, 1); });
    OnUpdateCommand(ID_DELETE_ITEMS, [selectedInList](mfc::CCmdUI* ui) { ui->Enable(selectedInList()); });
    OnCommand(ID_DELETE_QUIETLY, [this] { list_.DeleteSelected(0, 0); });
    OnCommand(ID_SELECT_ALL, [this, toList] {
        if (card_.HasFocus())
            card_.SetSel(0, -1);
        else
            toList(ID_LIST_SELECT_ALL);
    });
    OnUpdateCommand(ID_SELECT_ALL, [this](mfc::CCmdUI* ui) { ui->Enable(list_.GetItemCount() > 0); });
    OnCommand(ID_ENSURE_SELECTION, [this] { OnEnsureSelection(); });
    OnCommand(ID_UPDATE_CARD, [this] { UpdateCardPane(1); });
}

void CExpenseView::NotifyView(unsigned message, std::intptr_t wParam, bool post) {
    ui::Message m;
    m.target = &panel_;
    if (message == WM_ROWS_DELETED) {
        m.msg = message;
        m.wParam = wParam;
    } else {
        m.msg = ui::WM_COMMAND;
        m.wParam = message;
    }
    ui::Application* app = ui::Application::current();
    if (!app)
        panel_.handleMessage(m);
    else if (post)
        app->postMessage(std::move(m));
    else
        app->sendMessage(m);
}

void CExpenseView::MoveWindow(int left, int top, int width, int height) {
    panel_.setBounds(left, top, width, height);
    Layout();
}

void CExpenseView::Layout() {
    const int width = panel_.width(), height = panel_.height();
    const int body = std::max(height - kTotalHeight, 0);
    const int listWidth = std::max(width - kCardWidth - kSplitter, std::min(kMinListWidth, width));
    list_.setBounds(0, 0, listWidth, body);
    if (ui::Control* card = card_.window())
        card->setBounds(listWidth + kSplitter, 0, std::max(width - listWidth - kSplitter, 0), body);
    total_.setBounds(0, body, width, height - body);
}

void CExpenseView::ShowWindow(bool show) { panel_.setVisible(show); }

rectables::CExpenseTable* CExpenseView::CurrencyTable() const {
    return document_ ? document_->GetTable() : nullptr;
}

void CExpenseView::InvalidateTotal() { total_.caption = m_totalText; }

void CExpenseView::OnUpdate(int hint, void*) {
    rectables::CExpenseTable* table = CurrencyTable();
    if (hint != HINT_STORE_DISPLAY_STATE || !table) return;
    table->SetDefaultCategory(category_);
    table->SetListBy(listBy_);
    table->SetConvert(convert_);
    if (list_.GetViewMode() == orvoui::kReport) list_.SaveHeadings();
}

void CExpenseView::ReleaseRows() {
    list_.FillList(nullptr);
    (void)card_.ShowRecord(nullptr, nullptr, -1, 0, maskPrivate_);
    shownRow_ = -1;
}

void CExpenseView::SetUpOnce() {
    if (setUp_) return;
    setUp_ = true;
    (void)drag_.LoadAllReceptacles("Expense", "Drag");
    (void)card_.Create(kChild | kClipSiblings | kClipChildren | kVisible, {}, &panel_, this, IDC_CARD);
    list_.InitColumns();
    list_.LoadHeadings();
    list_.SetMasking(maskPrivate_ != 0);
    // Without the pictures (no language library) the icon modes show none.
    const bool large = CExpenseListCtrl::MakeTypeImageList(largeImages_, true);
    const bool small = CExpenseListCtrl::MakeTypeImageList(smallImages_, false);
    const bool header = CExpenseListCtrl::MakeHeaderImageList(headerImages_);
    list_.SetImageLists(large ? &largeImages_ : nullptr, small ? &smallImages_ : nullptr,
                        header ? &headerImages_ : nullptr);
    Layout();
}

std::vector<rectables::CExpenseRecord> CExpenseView::ShownRecords() const {
    std::vector<rectables::CExpenseRecord> rows;
    for (int row = 0; row < list_.GetItemCount(); ++row)
        if (const rectables::CExpenseRecord* r = list_.RecordAt(row)) rows.push_back(*r);
    return rows;
}

void CExpenseView::OnInitialUpdate() {
    rectables::CExpenseTable* table = CurrencyTable();
    if (!settingsRead_) {
        ReadTotalSettings(table ? table->GetDefaultCurrency() : rectables::kDefaultCurrencyOfNewTable);
        settingsRead_ = true;
    }
    SetUpOnce();
    if (table) {
        category_ = table->GetDefaultCategory();
        listBy_ = table->GetListBy();
        convert_ = table->GetConvert();
        if (listBy_ == CExpenseListCtrl::kByDate || listBy_ == CExpenseListCtrl::kByType) list_.SetSortMode(listBy_);
    }
    // Every rate is unknown until the files are read again.
    ResetRates();
    RecomputeRates();
    list_.SetCategoryFilter(CExpenseListCtrl::kAllCategories);
    list_.FillList(table);
    shownRow_ = -1;
    if (list_.GetItemCount() > 0 && list_.GetSelectedCount() == 0) list_.SetItemSelected(0, true);
    UpdateCardPane(1);
}

void CExpenseView::UpdateCardPane(int force) {
    rectables::CExpenseTable* table = CurrencyTable();
    const int row = list_.GetNextSelected(-1);
    if (list_.GetItemCount() == 0 || row < 0) {
        (void)card_.ShowRecord(nullptr, table, -1, 0, maskPrivate_);
        shownRow_ = -1;
    } else {
        if (row == shownRow_ && !force) return;
        (void)card_.ShowRecord(list_.RecordAt(row), table, row, list_.GetItemCount(), maskPrivate_);
        shownRow_ = row;
    }
    UpdateTotal(ShownRecords());
}

void CExpenseView::OnRowsDeleted(int row) {
    list_.DeselectAll();
    list_.setFocus();
    if (list_.GetItemCount() > 0) list_.SetItemSelected(std::clamp(row, 0, list_.GetItemCount() - 1), true);
    UpdateCardPane(1);
}

void CExpenseView::OnEnsureSelection() {
    if (list_.GetSelectedCount() == 0 && list_.GetItemCount() > 0) list_.SetItemSelected(0, true);
    UpdateCardPane(1);
}

}  // namespace orvo::expense
