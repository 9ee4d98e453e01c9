/*
 * Shows an expense table's records as list rows that it owns, with filtering, ordering, drawing
 * and clipboard, delete and category commands, for a view reached through CExpenseListOwner.
 * FillList walks the table, keeps the records that pass the category filter and the private mode,
 * and gives each row a heap record object whose address is the row's item data; RecordAt and Rec
 * read it back, and FreeRows, DeleteRow and the destructor free it. Sorting builds a SortKey per
 * record and compares keys in an order set by sortMode_. Cut sets cutting_ so that CopySelection
 * and DeleteSelected skip their password prompts, messages and confirmations, and DeleteSelected
 * clears it again.
 */
#include "modules/expense/expense_list.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "modules/expense/currency.h"
#include "modules/expense/expense_clip.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/headings.h"
#include "modules/expense/host_settings.h"
#include "modules/expense/transfer.h"
#include "platform/base/clock/clock.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/mfc/window.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/orvoui/draw.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/orvoui/password.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense {

namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Item data is the address of a record object made by AppendRow, or 0 when a row has none.
CExpenseRecord* Rec(std::intptr_t data) { return reinterpret_cast<CExpenseRecord*>(data); }

constexpr const char* kProfileSection = "Expense";
constexpr const char* kHeadingKey = "Heading";
// Its value is also the Category entry's index in kColumns, which DrawCell, CursorAt and
// OnClickCell test against.
constexpr int kCategoryColumn = 9;
constexpr int kCategoryCursor = 18142;
// The icon modes give at most this many bytes of a row's text, zero
// included.
constexpr int kIconTextRoom = 30;
// Used for the out-of-memory box in PasteBlock.
constexpr unsigned kStopIcon = mfc::MB_ICONERROR;

// The columns: id, heading string (0: none), chooser string (0: the
// heading's), width, icon heading, hideable, right-aligned, heading icon.
struct ColumnDef {
    // Each field is read as a number or a 0/1 flag; headingIcon -1 means the heading has no icon.
    // LoadHeadings indexes kColumns by column id, which works because each entry's id equals its
    // index.
    int id, heading, chooser, width, iconHeading, hideable, alignRight, headingIcon;
};
// clang-format off
constexpr ColumnDef kColumns[CExpenseListCtrl::kColumnCount] = {
    {0, IDS_DATE, 0, 65, 0, 1, 0, -1},
    {1, IDS_TYPE, 0, 80, 0, 0, 0, -1},
    {2, IDS_AMOUNT, 0, 65, 0, 1, 1, -1},
    {3, IDS_PAYMENT, 0, 65, 0, 1, 0, -1},
    {4, IDS_VENDOR, 0, 80, 0, 1, 0, -1},
    {5, IDS_CITY, 0, 80, 0, 1, 0, -1},
    {6, 0, IDS_PRIVATE_COLUMN, 29, 1, 1, 1, 0},
    {7, 0, IDS_ATTENDEES_COLUMN, 29, 1, 1, 1, 1},
    {8, 0, IDS_NOTE_COLUMN, 29, 1, 1, 1, 2},
    {9, IDS_CATEGORY, 0, 110, 0, 1, 0, -1},
    {10, IDS_COUNTRY, 0, 80, 0, 1, 0, -1},
};
// clang-format on
constexpr int kDefaultShown[] = {0, 1, 2, 6, 7, 8, 9};

// A picture's blue (0xFF0000 as Windows writes colours) takes the
// library's accent; magenta is transparent in the type pictures, red in the
// cell pictures.
constexpr graphics::Color kPictureBlue{0, 0, 255};
// Masks the type pictures and the header icons when they are added to an image list.
constexpr graphics::Color kMagenta{255, 0, 255};
// Passed as the transparent colour when DrawCell draws a cell picture.
constexpr graphics::Color kCellTransparent{255, 0, 0};

// Shows a box titled with the module's application name and returns the button the user pressed.
int ModuleMessage(const std::string& text, unsigned type) {
    return mfc::ShowMessageBox(text, mfc::AfxGetModuleState()->appName, type);
}

// A date's sort key: its local calendar day as a number, no date first.
int DayKey(std::uint32_t date) {
    // INT_MIN puts records without a date before every dated record.
    if (date == rectables::maxDate) return INT_MIN;
    const clock::LocalTime t = clock::ToLocal(date);
    // Because month * 100 + day stays at or below 1231, the numbers grow with the calendar: a
    // later year always gives a larger key, whatever the month and day.
    return t.year * 10000 + t.month * 100 + t.day;
}

// Copies at most size - 1 bytes and always ends with a 0. With size 30 and a 40-byte text, 29
// bytes are kept; nothing is written for a null buffer or size 0.
void CopyCut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    text.copy(buffer, n);
    buffer[n] = 0;
}

// Posts a WM_COMMAND carrying the id in wParam, so the command runs later from the message loop
// and not inside the caller.
void PostCommand(ui::Control* target, unsigned id) {
    ui::Application* app = ui::Application::current();
    if (!app || !target) return;
    ui::Message m;
    m.msg = ui::WM_COMMAND;
    m.target = target;
    m.wParam = id;
    app->postMessage(std::move(m));
}

}  // namespace

// ---- dates ----------------------------------------------------------------------------------

void FormatExpenseDate(std::uint32_t date, std::string& text, int shortForm) {
    // The text is cleared first, so a record without a date leaves it empty.
    text.clear();
    if (date == rectables::maxDate) return;
    const orvocore::CIntlTime time(date);
    if (shortForm) {
        text = time.FormatDate(2);
        return;
    }
    // Builds the month-and-day picture: only D, M, d and m characters survive, and a separator
    // goes in wherever the field letter changes case-insensitively. A picture "MM/dd/yyyy" would
    // give "MM", separator, "dd".
    const std::string picture = orvocore::CIntlTime::GetDateFormatA(2, 1);
    const char separator = orvocore::CIntlTime::GetDateSeperator();
    std::string kept;
    char field = 0;
    for (char c : picture) {
        if (c != 'D' && c != 'M' && c != 'd' && c != 'm') continue;
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!kept.empty() && upper != field) kept += separator;
        kept += c;
        field = upper;
    }
    text = time.FormatDate(kept);
}

// ---- the list -------------------------------------------------------------------------------

CExpenseListCtrl::CExpenseListCtrl(ui::Control* parent, CExpenseListOwner* owner, int id)
    : COrvoUIListViewCtrl(parent, id),
      owner_(owner),
      contextMenu_(this, std::to_string(id) + "Menu", [this](unsigned command) { PostCommandToList(command); }),
      categoryMenu_(this, std::to_string(id) + "Categories", [this](unsigned command) { PostCommandToList(command); }) {
    // Each menu or key command id is bound to its action here. The WM_COMMAND handler below passes
    // the low 16 bits of wParam to OnCmdMsg, which finds these bindings.
    OnCommand(ID_EDIT_COPY, [this] { (void)CopySelection(); });
    OnCommand(ID_EDIT_CUT, [this] { CutSelection(); });
    OnCommand(ID_EDIT_PASTE, [this] { Paste(); });
    OnCommand(ID_LIST_DELETE, [this] { DeleteSelected(1, 1); });
    OnCommand(ID_LIST_SELECT_ALL, [this] { SelectAllItems(true); });
    // Each category command's id encodes its category; ChangeCategory subtracts ID_CATEGORY_FIRST
    // back out.
    for (int c = ID_CATEGORY_FIRST; c <= ID_CATEGORY_LAST; ++c)
        OnCommand(static_cast<unsigned>(c), [this, c] { ChangeCategory(static_cast<unsigned>(c)); });
    // Send To commands are not handled here. They are posted to the control behind the module's
    // main window, and nothing happens without a main window.
    for (int c = ID_SEND_TO_FIRST; c <= ID_SEND_TO_LAST; ++c)
        OnCommand(static_cast<unsigned>(c), [c] {
            mfc::CFrameWnd* main = mfc::AfxGetModuleState()->mainWnd;
            if (main)
                PostCommand(static_cast<ui::Control*>(uistate::WindowOfHandle(main->m_hWnd)), static_cast<unsigned>(c));
        });
    // Edit and New are left to the owner's view and posted to it; without an owner they are
    // dropped.
    for (int c : {ID_EDIT_EXPENSE, ID_NEW_EXPENSE})
        OnCommand(static_cast<unsigned>(c), [this, c] {
            if (owner_) owner_->NotifyView(static_cast<unsigned>(c), 0, true);
        });
    messageHandlers[ui::WM_COMMAND] = [this](ui::Message& m) {
        OnCmdMsg(static_cast<unsigned>(m.wParam & 0xFFFF), mfc::CN_COMMAND, nullptr, nullptr);
    };
    // Setting the key to VK_NONE consumes Enter so that the base control does not act on it as
    // well.
    onKeyDown = [this](std::uint16_t& key, ui::ShiftState) {
        if (PreTranslateMessage(key)) key = ui::VK_NONE;
    };
    onMouseDown = [this](const ui::MouseInfo& m) {
        // Only left clicks are passed on; OnClickCell itself decides whether a category menu
        // opens.
        if (m.button == ui::MouseButton::Left) (void)OnClickCell(m.item, ColumnAt(m.x), m.x);
    };
    popupMenu = &contextMenu_.menu();
    // When the library opens the context menu, the menu is rebuilt for the focused row at (0, 0).
    contextMenu_.menu().onPopup = [this] { (void)OnContextMenu(GetFocusedRow(), 0, 0); };
    // Row cells are sized to the private-mark picture so that the column pictures fit; without
    // that bitmap the default height stays.
    if (const graphics::Bitmap* mark = mfc::FindBitmapResource(IDB_PRIVATE)) SetCellImageHeight(mark->height());
}

// Freeing the rows here releases every record object, since the base list does not own them.
CExpenseListCtrl::~CExpenseListCtrl() { OnDestroy(); }

void CExpenseListCtrl::OnDestroy() { FreeRows(); }

// ---- columns ----------------------------------------------------------------------------------

void CExpenseListCtrl::InitColumns() {
    // Columns with no heading string (the three icon columns) show an empty heading, and their
    // chooser name comes from their own string. The rest reuse the heading string in the chooser.
    for (const ColumnDef& d : kColumns)
        InitializeColumn({d.id, d.width, d.iconHeading, d.hideable, d.alignRight, d.headingIcon,
                          d.heading ? mfc::LoadString(d.heading) : std::string(),
                          mfc::LoadString(d.chooser ? d.chooser : d.heading)});
    SetControlColors();
}

// Every column is hidden and set back to its default width first, so a column the profile leaves
// out keeps its default width.
void CExpenseListCtrl::LoadHeadings() {
    HideAllColumns();
    for (const ColumnDef& d : kColumns)
        if (orvoui::COrvoLVColumn* c = FindColumn(d.id)) c->width = d.width;
    const Headings h = ParseHeadings(orvoui::OUIGetProfileString(kProfileSection, kHeadingKey), kColumnCount);
    // When nothing could be read from the profile, the default set of seven columns is shown.
    if (!h.countRead) {
        for (int id : kDefaultShown) ShowColumn(id, kColumns[id].width);
        return;
    }
    // A negative stored width means none was kept, so the column's default from kColumns is used.
    for (const HeadingEntry& e : h.shown) ShowColumn(e.id, e.width >= 0 ? e.width : kColumns[e.id].width);
    for (const HeadingEntry& e : h.hidden)
        if (orvoui::COrvoLVColumn* c = FindColumn(e.id); c && e.width >= 0) c->width = e.width;
}

void CExpenseListCtrl::SaveHeadings() {
    // The shown columns are written in their on-screen order with their current widths.
    const std::vector<int> order = GetColumnOrderArray();
    if (order.empty()) return;
    std::vector<HeadingEntry> shown, hidden;
    for (int id : order) shown.push_back({id, GetColumnWidth(id)});
    for (const orvoui::COrvoLVColumn& c : Columns())
        if (!IsColumnShown(c.id)) hidden.push_back({c.id, c.width});
    // Hidden columns are written in id order, so the text does not depend on how Columns() lists
    // them.
    std::sort(hidden.begin(), hidden.end(), [](const HeadingEntry& a, const HeadingEntry& b) { return a.id < b.id; });
    (void)orvoui::OUIWriteProfileString(kProfileSection, kHeadingKey, FormatHeadings(shown, hidden));
}

// Any missing picture or failed Add returns false, and the list can then hold only some of the
// pictures.
bool CExpenseListCtrl::MakeTypeImageList(mfc::CImageList& list, bool large) {
    const int size = large ? 32 : 16;
    if (!list.Create(size, size, mfc::ILC_COLOR24 | mfc::ILC_MASK)) return false;
    const graphics::Color accent = orvoui::OUIGetColor(orvoui::kColorAccent);
    for (int i = 0; i < kTypeImageCount; ++i) {
        const graphics::Bitmap* picture = mfc::FindBitmapResource(large ? kLargeTypeImages[i] : kSmallTypeImages[i]);
        if (!picture) return false;
        // A copy is recoloured, so the resource bitmap keeps its blue for later calls.
        graphics::Bitmap copy = *picture;
        orvoui::OUIMapPictureColor(copy, kPictureBlue, accent);
        if (list.Add(copy, kMagenta) < 0) return false;
    }
    return true;
}

bool CExpenseListCtrl::MakeHeaderImageList(mfc::CImageList& list) {
    // The icons are added in the order of the headingIcon indexes in kColumns: private 0,
    // attendees 1, note 2.
    if (!list.Create(16, 16, mfc::ILC_COLOR24 | mfc::ILC_MASK)) return false;
    for (int id : {IDI_HEADER_PRIVATE, IDI_HEADER_ATTENDEES, IDI_HEADER_NOTE}) {
        const graphics::Bitmap* picture = mfc::FindBitmapResource(id);
        if (!picture || list.Add(*picture, kMagenta) < 0) return false;
    }
    return true;
}

// ---- filling and order ------------------------------------------------------------------------

void CExpenseListCtrl::FillList(CExpenseTable* table) {
    // Redraw is off while the old rows are freed and the new ones added, so the list paints once
    // at the end.
    SetRedraw(false);
    FreeRows();
    table_ = table;
    if (table_) {
        rectables::CExpenseIterator it(*table_);
        // The table's iterator is ordered to match the sort mode, so the rows already come out in
        // order; the unsorted mode uses the iterator's own order.
        if (sortMode_ == kByDate)
            (void)it.SubSortByDate();
        else if (sortMode_ == kByType)
            (void)it.SubSortByType();
        auto record = std::make_unique<CExpenseRecord>(*table_, 1);
        for (int s = it.FindFirst(*record, 1); s == rectables::kOk; s = it.FindNext(*record, 1)) {
            // A skipped record object is not moved away, so the next FindNext reuses it. Archived
            // records never get a row.
            if (!IsRecordInFilter(*record, filter_, hidePrivate_) || record->IsArchived()) continue;
            // On failure AppendRow has already freed the record, and filling stops with the rows
            // made so far.
            if (AppendRow(std::move(record), GetItemCount()) < 0) break;
            record = std::make_unique<CExpenseRecord>(*table_, 1);
        }
    }
    SetRedraw(true);
}

int CExpenseListCtrl::AppendRow(std::unique_ptr<CExpenseRecord> record, int row) {
    // The record's address becomes the row's item data, and ownership moves to the row only when
    // the insert succeeds. Otherwise the unique_ptr frees the record as the function returns.
    const int made = COrvoUIListViewCtrl::InsertRecord(row, reinterpret_cast<std::intptr_t>(record.get()));
    if (made >= 0) (void)record.release();  // the row owns it now
    return made;
}

int CExpenseListCtrl::InsertRecord(int row, const CExpenseRecord* record, bool sorted) {
    if (!record) return -1;
    // The list always keeps its own copy, so the caller's record stays the caller's.
    auto copy = std::make_unique<CExpenseRecord>(*record);
    if (!sorted) return AppendRow(std::move(copy), row);
    const CExpenseRecord* key = copy.get();
    // The insert index is found by comparing the new record with rows through CompareRecords, so
    // it follows the current sort mode.
    const int at =
        orvoshare::GetSortedIndexToInsert(GetItemCount(), [&](int r) { return CompareRecords(key, RecordAt(r)); });
    const int made = AppendRow(std::move(copy), at);
    // In the icon modes the new item is placed one pixel right of and below the item before it.
    // The first row, or a failed position read, is given (-1, -1).
    if (made >= 0 && GetViewMode() != orvoui::kReport) {
        int x = -1, y = -1;
        if (made > 0 && GetItemPosition(made - 1, x, y))
            ++x, ++y;
        else
            x = -1, y = -1;
        SetItemPosition(made, x, y);
    }
    return made;
}

void CExpenseListCtrl::SetSortMode(int mode) {
    // The header's sort column is column 0 for date order and column 1 for type order; the
    // unsorted mode shows none.
    SetSortOrder(mode == kByDate ? 0 : mode == kByType ? 1 : orvoui::kSortNone, 1);
    sortMode_ = mode;
}

void CExpenseListCtrl::SortRows() {
    // Each row's key is read once, not at each of the sort's n log n
    // comparisons: a local day asks the zone's rules, and each field read
    // finds the record's row in its table.
    std::unordered_map<const CExpenseRecord*, SortKey> keys;
    // Rows are keyed by record address, and each record belongs to only one row.
    keys.reserve(static_cast<std::size_t>(GetItemCount()));
    for (int row = 0; row < GetItemCount(); ++row)
        if (const CExpenseRecord* record = RecordAt(row)) keys.emplace(record, SortKeyOf(*record));
    SortItems([&](std::intptr_t a, std::intptr_t b) {
        // A row without a record sorts last: a null a gives 1 - 0 = 1, so a goes after b.
        if (!a || !b) return (a ? 0 : 1) - (b ? 0 : 1);
        return CompareKeys(keys.at(Rec(a)), keys.at(Rec(b)));
    });
}

int CExpenseListCtrl::CompareRecords(const CExpenseRecord* a, const CExpenseRecord* b) const {
    // A null record sorts after a real one, and two nulls compare equal.
    if (!a || !b) return (a ? 0 : 1) - (b ? 0 : 1);
    return CompareKeys(SortKeyOf(*a), SortKeyOf(*b));
}

CExpenseListCtrl::SortKey CExpenseListCtrl::SortKeyOf(const CExpenseRecord& record) const {
    SortKey key;
    // The day is read only when a sort mode uses it, because working out a local day costs a
    // time-zone lookup.
    if (sortMode_ != kUnsorted) key.day = DayKey(record.GetDate());
    if (table_) {
        // A type beyond the table's ranks sorts after every known one.
        const int type = record.GetExpenseType();
        // A known type ranks by the low 16 bits of its table entry read as a signed 16-bit value,
        // so at most INT16_MAX. INT16_MAX + 1 therefore puts unknown types after all of them.
        // Without a table every rank is 0.
        key.rank =
            type < 0 || type >= rectables::kExpenseTypeCount
                ? INT16_MAX + 1
                : static_cast<std::int16_t>(table_->m_expenseTypeSortTable[static_cast<std::size_t>(type)] & 0xFFFF);
    }
    key.placement = record.GetPlacementPos();
    return key;
}

// Date order compares day, then type rank, then placement. Type order compares rank, then day,
// then placement. The unsorted mode compares rank, then placement.
int CExpenseListCtrl::CompareKeys(const SortKey& a, const SortKey& b) const {
    // Returns -1, 0 or 1.
    const auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
    if (sortMode_ == kByDate)
        if (int d = order(a.day, b.day)) return d;
    if (int r = order(a.rank, b.rank)) return r;
    if (sortMode_ == kByType)
        if (int d = order(a.day, b.day)) return d;
    return order(a.placement, b.placement);
}

int CExpenseListCtrl::SetHidePrivate(int hide) {
    const int before = hidePrivate_;
    // Any non-zero value counts as hiding, so hidePrivate_ is only ever 0 or 1.
    hidePrivate_ = hide ? 1 : 0;
    return before != hidePrivate_ ? 1 : 0;
}

int CExpenseListCtrl::IsRecordInFilter(const CExpenseRecord& record, int category, int hidePrivate) const {
    // The filter value kAllCategories (16) accepts every category.
    const bool inCategory = category == kAllCategories || category == record.GetCategoryId();
    return inCategory && !(hidePrivate && record.IsPrivate()) ? 1 : 0;
}

int CExpenseListCtrl::IsRowInFilter(int row, int category, int hidePrivate) const {
    const CExpenseRecord* record = RecordAt(row);
    // A row without a record never passes the filter.
    return record ? IsRecordInFilter(*record, category, hidePrivate) : 0;
}

CExpenseRecord* CExpenseListCtrl::RecordAt(int row) const { return Rec(GetItemData(row)); }

bool CExpenseListCtrl::SelectionHasPrivate() const {
    for (int row : GetSelectedRows())
        if (const CExpenseRecord* r = RecordAt(row); r && r->IsPrivate()) return true;
    return false;
}

void CExpenseListCtrl::FreeRows() {
    // Records are freed before DeleteAllItems, while the item data still leads to them.
    for (int row = 0; row < GetItemCount(); ++row) delete RecordAt(row);
    DeleteAllItems();
}

void CExpenseListCtrl::DeleteRow(int row, bool freeRecord) {
    // The record is read before the item goes, because after DeleteItem the row index points to
    // another row or none.
    CExpenseRecord* record = RecordAt(row);
    DeleteItem(row);
    if (freeRecord) delete record;
}

// A private record is hidden only while the library is masking private records.
bool CExpenseListCtrl::Masked(const CExpenseRecord& record) const { return IsMasking() && record.IsPrivate(); }

std::string CExpenseListCtrl::CategoryName(const CExpenseRecord& record) const {
    if (!table_) return {};
    // The empty name covers both a missing table and a category id the manager does not find.
    const rectables::CCategory* c = table_->GetCategoryManager()->FindIndex(record.GetCategoryId());
    return c ? c->GetName() : std::string();
}

bool CExpenseListCtrl::AskPasswordForSelection() {
    // A password is asked for only when masking is on and the selection holds a private record;
    // otherwise this passes without a prompt.
    return !(IsMasking() && SelectionHasPrivate()) || orvoui::PromptForPasswordWhileMasking();
}

void CExpenseListCtrl::PostCommandToList(unsigned id) { PostCommand(this, id); }

// ---- cells ----------------------------------------------------------------------------------

void CExpenseListCtrl::DrawCell(orvoui::COrvoDC& dc, int columnId, std::intptr_t data, const graphics::Rect& cell,
                                int textInset, bool selected) {
    const CExpenseRecord* record = Rec(data);
    // Nothing is drawn for a row without a record or for an empty cell.
    if (!record || cell.width() <= 0 || cell.height() <= 0) return;
    const int format = selected ? orvoui::kCellTextSelected : orvoui::kCellText;
    // Mileage rows leave the Payment and Country cells blank.
    const bool mileage = record->GetExpenseType() == rectables::kMileageType;
    auto text = [&](const std::string& t, bool right = false) {
        orvoui::OUIDrawCellText(dc, t, cell, format, textInset, right);
    };
    auto picture = [&](int id) {
        orvoui::OUIDrawCellPicture(dc, mfc::FindBitmapResource(id), id, cell.left,
                                   cell.top + (cell.height() - CellImageHeight()) / 2, kCellTransparent);
    };
    switch (columnId) {
        case 0: {
            std::string date;
            FormatExpenseDate(record->GetDate(), date, 1);
            text(date);
            break;
        }
        case 1: text(CExpenseTable::GetExpenseTypeString(record->GetExpenseType())); break;
        case 2: {
            std::string amount;
            if (table_) FormatExpenseAmount(*record, *table_, amount);
            text(amount, true);
            break;
        }
        case 3:
            if (!mileage) text(CExpenseTable::GetPaymentTypeString(record->GetPaymentType()));
            break;
        case 4: text(record->GetVendor()); break;
        case 5: text(record->GetCity()); break;
        case 6:
            if (record->IsPrivate()) picture(IDB_PRIVATE);
            break;
        case 7:
            if (!record->GetAttendees().empty()) picture(IDB_ATTENDEES);
            break;
        case 8:
            if (record->IsNote()) picture(IDB_NOTE);
            break;
        case kCategoryColumn: {
            const rectables::CCategory* c =
                table_ ? table_->GetCategoryManager()->FindIndex(record->GetCategoryId()) : nullptr;
            // A record whose category is not found, or a list without a table, shows the shared
            // "unfiled" text.
            orvoui::OUIDrawCategoryCellText(dc, c ? c->GetName() : orvoshare::LoadShareString(orvoshare::IDS_UNFILED),
                                            cell, format, textInset);
            break;
        }
        case 10:
            if (!mileage && table_) {
                rectables::CCurInfo info;
                (void)table_->GetCurrencyInfo(record->GetCurrency(), info);
                text(info.GetCountryString());
            }
            break;
        default: break;
    }
}

int CExpenseListCtrl::IsItemPrivate(std::intptr_t data) const {
    const CExpenseRecord* record = Rec(data);
    return record && record->IsPrivate() ? 1 : 0;
}

int CExpenseListCtrl::GetDispImage(std::intptr_t data) const {
    const CExpenseRecord* record = Rec(data);
    if (!record) return -1;
    // A masked private record shows the masked image, which gives away nothing of its type.
    if (Masked(*record)) return kMaskedTypeImage;
    const int type = record->GetExpenseType();
    // An unknown type takes the new-record picture, so the index always stays inside the type
    // image list.
    return type >= 0 && type < rectables::kExpenseTypeCount ? type : rectables::kNewRecordType;
}

void CExpenseListCtrl::GetDispText(std::intptr_t data, char* buffer, int size) const {
    const CExpenseRecord* record = Rec(data);
    std::string text;
    // A masked record shows only the masked-private text. The icon-mode text is the type name,
    // followed by the amount when there is one.
    if (record && Masked(*record)) {
        text = mfc::LoadString(IDS_PRIVATE_MASKED);
    } else if (record) {
        text = CExpenseTable::GetExpenseTypeString(record->GetExpenseType());
        std::string amount;
        if (table_) FormatExpenseAmount(*record, *table_, amount);
        if (!amount.empty()) text += " " + amount;
    }
    // The text is cut to at most 29 bytes plus its 0, even when the caller's buffer is larger.
    CopyCut(text, buffer, std::min(size, kIconTextRoom));
}

void CExpenseListCtrl::GetInfoTip(std::intptr_t data, char* buffer, int size) const {
    const CExpenseRecord* record = Rec(data);
    std::string tip;
    // A masked record gets an empty tip. Otherwise the lines are date, type with amount, vendor
    // and city, and empty vendor or city lines are left out.
    if (record && !Masked(*record)) {
        FormatExpenseDate(record->GetDate(), tip, 1);
        if (!tip.empty()) tip += "\r\n";
        tip += CExpenseTable::GetExpenseTypeString(record->GetExpenseType());
        std::string amount;
        if (table_) FormatExpenseAmount(*record, *table_, amount);
        if (!amount.empty()) tip += " " + amount;
        if (!record->GetVendor().empty()) tip += "\r\n" + record->GetVendor();
        if (!record->GetCity().empty()) tip += "\r\n" + record->GetCity();
    }
    CopyCut(tip, buffer, size);
}

int CExpenseListCtrl::CursorAt(int x) const {
    // Only the report mode has cells, so the other modes always keep the list's own cursor.
    return GetViewMode() == orvoui::kReport && ColumnAt(x) == kCategoryColumn ? kCategoryCursor : 0;
}

// ---- clipboard ------------------------------------------------------------------------------

std::string CExpenseListCtrl::CopyLine(const CExpenseRecord& record) const {
    // The amount is taken as stored and formatted only with a table and a non-empty amount.
    std::string date, amount = record.GetAmount();
    FormatExpenseDate(record.GetDate(), date, 1);
    if (table_ && !amount.empty()) {
        rectables::CCurInfo info;
        // Mileage is a distance, so its amount gets the distance unit's symbol. Other amounts are
        // formatted in the locale of their currency.
        if (record.GetExpenseType() == rectables::kMileageType) {
            (void)table_->GetCurrencyInfo(rectables::kDistanceCurrency, info);
            amount += " " + info.GetSymbolString();
        } else {
            (void)table_->GetCurrencyInfo(record.GetCurrency(), info);
            amount = orvocore::csGetLocaleCurrencyFormat(info.GetLocale(), info.GetSymbolString(), amount, -1, 0);
        }
    }
    // The fields are tab-separated, and the payment type is written even for mileage. Attendees
    // and note are added, each labelled and followed by a tab, only when non-empty, and the
    // category name comes last.
    std::string line = date + "\t" + CExpenseTable::GetExpenseTypeString(record.GetExpenseType()) + "\t" + amount +
                       "\t" + CExpenseTable::GetPaymentTypeString(record.GetPaymentType()) + "\t" + record.GetVendor() +
                       "\t" + record.GetCity() + "\t";
    if (!record.GetAttendees().empty()) line += mfc::LoadString(IDS_ATTENDEES) + ": " + record.GetAttendees() + "\t";
    if (!record.GetNote().empty()) line += mfc::LoadString(IDS_NOTE) + ": " + record.GetNote() + "\t";
    return line + CategoryName(record);
}

bool CExpenseListCtrl::CopySelection() {
    if (GetSelectedCount() == 0) return false;
    // During Cut the password was already asked for by CutSelection, so it is not asked again.
    if (!cutting_ && !AskPasswordForSelection()) return false;
    orvocore::CWaitCursor wait;
    std::string text;
    std::vector<CExpenseRecord> records;
    for (int row : GetSelectedRows()) {
        const CExpenseRecord* record = RecordAt(row);
        if (!record) continue;
        // Each line starts with "\r\n", so the text begins with a line break.
        text += "\r\n" + CopyLine(*record);
        records.push_back(*record);
    }
    const bool ok = CopyExpenseRecords(this, records, text);
    // During Cut no warning is shown here, because CutSelection shows its own.
    if (!ok && !cutting_) ModuleMessage(mfc::LoadString(IDS_COPY_NOT_ON_CLIPBOARD), mfc::MB_OK | mfc::MB_ICONWARNING);
    return ok;
}

bool CExpenseListCtrl::RefusedHere() {
    CExpenseDoc* document = owner_ ? owner_->ListDocument() : nullptr;
    // Without an owner or a document nothing is refused.
    return document && document->RefuseChange();
}

void CExpenseListCtrl::CutSelection() {
    if (GetSelectedCount() == 0 || RefusedHere() || !AskPasswordForSelection()) return;
    // cutting_ makes CopySelection skip its password prompt and warning, and makes DeleteSelected
    // skip the document's refusal check and the purge dialog.
    cutting_ = true;
    if (!CopySelection()) {
        // Nothing reached the clipboard: deleting now would lose the rows.
        cutting_ = false;
        ModuleMessage(mfc::LoadString(IDS_CUT_NOT_ON_CLIPBOARD), mfc::MB_OK | mfc::MB_ICONWARNING);
        return;
    }
    // The rows go without a confirmation (cutting_ is still set) and without undo, so each record
    // is archived or has its status set to 4.
    DeleteSelected(1, 0);
}

void CExpenseListCtrl::Paste() {
    if (!table_ || RefusedHere()) return;
    // With every category shown, pasted records go to category 0; otherwise they go to the
    // category being shown.
    const int category = filter_ == kAllCategories ? 0 : filter_;
    if (!clipboard::OpenClipboard(this)) {
        ModuleMessage(orvoshare::LoadShareString(orvoshare::IDS_CLIPBOARD_UNREADABLE),
                      mfc::MB_OK | mfc::MB_ICONWARNING);
        return;
    }
    if (clipboard::EnumClipboardFormats(0) != 0) {
        orvocore::CWaitCursor wait;
        const unsigned ours = RegisterExpenseClipFormat();
        // Every format on the clipboard is listed, and only the module's registered format is
        // pasted.
        for (unsigned f = clipboard::EnumClipboardFormats(0); f != 0; f = clipboard::EnumClipboardFormats(f)) {
            if (f != ours) continue;
            bool appendFailed = false;
            // Each pasted block reports a failed table append separately, so its warning follows
            // that block.
            PasteBlock(f, category, appendFailed);
            if (appendFailed)
                ModuleMessage(orvoshare::LoadShareString(orvoshare::IDS_PASTE_APPEND_FAILED),
                              mfc::MB_OK | mfc::MB_ICONWARNING);
        }
    }
    (void)clipboard::CloseClipboard();  // ours, open: closing cannot fail
}

void CExpenseListCtrl::PasteBlock(unsigned format, int category, bool& appendFailed) {
    clipboard::HGLOBAL block = clipboard::GetClipboardData(format);
    // Without a locked block nothing is read, and the list keeps its selection and redraw state.
    auto* start = static_cast<std::uint8_t*>(clipboard::GlobalLock(block));
    if (!start) {
        ModuleMessage(orvoshare::LoadShareString(orvoshare::IDS_CLIPBOARD_UNREADABLE),
                      mfc::MB_OK | mfc::MB_ICONWARNING);
        return;
    }
    // The earlier selection is cleared, so only the pasted rows end up selected.
    DeselectAll();
    SetRedraw(false);
    CExpenseClipBlock cursor;
    cursor.Init(start, clipboard::GlobalSize(block));
    // A record is appended only when a whole one lies in the block, so a
    // short block leaves no blank record behind.
    for (int i = 0, n = cursor.GetCount(); i < n && cursor.HasNextRecord(); ++i) {
        auto record = std::make_unique<CExpenseRecord>(*table_, 1);
        // The record gets a new blank row in the table before the clipboard data is read into it.
        if (table_->AppendBlankRecord(*record) != rectables::kOk) {
            appendFailed = true;
            break;
        }
        (void)cursor.ReadRecord(*record);
        record->SetCategoryId(category);
        // A private record pasted while private records are hidden stays in the table, and its
        // record object is freed here because it never got a row.
        if (hidePrivate_ && record->IsPrivate()) continue;  // in the table, not shown
        // A copy is kept as a handle to the table row, because the record itself moves into
        // AppendRow and is freed there if the row cannot be made.
        CExpenseRecord handle = *record;
        const int row = AppendRow(std::move(record), 0);
        // When no row can be made, the table row just appended is given status 4 through the copy,
        // and pasting stops.
        if (row < 0) {
            (void)handle.SetStatus(4);
            ModuleMessage(mfc::LoadString(IDS_NO_MEMORY_FOR_EXPENSE), mfc::MB_OK | kStopIcon);
            break;
        }
        // Each row goes in at the top and is selected; SortRows below puts all the rows in order.
        SetItemSelected(row, true);
    }
    SortRows();
    SetRedraw(true);
    (void)clipboard::GlobalUnlock(block);
    // The owner is told at once (not posted) to make sure a row is selected.
    if (owner_) owner_->NotifyView(static_cast<unsigned>(ID_ENSURE_SELECTION), 0, false);
}

// ---- delete and category ------------------------------------------------------------------------

void CExpenseListCtrl::DeleteSelected(int confirm, int undoable) {
    CExpenseDoc* document = owner_ ? owner_->ListDocument() : nullptr;
    // Nothing happens without a selection or a document, or when the document refuses the change;
    // during Cut the refusal was already checked in CutSelection.
    if (GetSelectedCount() == 0 || !document || (!cutting_ && document->RefuseChange())) return;
    const HostSettings host = ReadHostSettings();
    // Records of an archive on show are never archived again.
    const bool archiveShown = !document->GetArchivePath().empty();
    bool archive = host.archive != 0 && !archiveShown;
    // The dialog opens only for a confirmed delete when the host settings ask for confirmation,
    // and never during Cut. Cancelling also clears cutting_.
    if (confirm && host.confirm && !cutting_) {
        orvocore::CPurgeDlg dialog(mfc::LoadString(IDS_PURGE_TITLE), mfc::LoadString(IDS_PURGE_TEXT),
                                   mfc::LoadString(IDS_PURGE_ARCHIVE));
        dialog.m_archive = archive;
        dialog.m_archiveEnabled = !archiveShown;
        if (dialog.DoModal() != mfc::IDOK) {
            cutting_ = false;
            return;
        }
        // With an archive on show the archive choice is greyed, and the dialog's value is not
        // used.
        if (!archiveShown) archive = dialog.m_archive;
    }
    cutting_ = false;
    orvocore::CWaitCursor wait;
    orvocore::CUndoDeleteInfo& undo = document->UndoInfo();
    // An undoable delete starts a new undo set for the category being shown. The undo info then
    // takes each record with the archive choice, and the records themselves are not marked here.
    if (undoable) {
        undo.Clear();
        undo.SetCategoryID(filter_);
    }
    SetRedraw(false);
    // The first selected row is kept for the owner's notice.
    const int first = GetNextSelected(-1);
    // The selected count is read once. Each pass then deletes the first row still selected,
    // because deleting a row moves the later indices up.
    for (int n = GetSelectedCount(); n > 0; --n) {
        const int row = GetNextSelected(-1);
        if (CExpenseRecord* record = RecordAt(row)) {
            if (undoable)
                undo.Add(*record, archive);
            else if (archive)
                record->SetArchiveBit(1);
            else
                (void)record->SetStatus(4);
        }
        DeleteRow(row);
    }
    SetRedraw(true);
    // owner_ cannot be null here, because document was read from it.
    owner_->NotifyView(WM_ROWS_DELETED, first, false);
    Repaint();
}

void CExpenseListCtrl::ChangeCategory(unsigned commandId) {
    // A command outside the category range is ignored.
    const int category = static_cast<int>(commandId) - ID_CATEGORY_FIRST;
    if (category < 0 || category >= rectables::kCategoryCount) return;
    if (RefusedHere() || !AskPasswordForSelection()) return;
    CExpenseDoc* document = owner_ ? owner_->ListDocument() : nullptr;
    if (!document || !document->GetCategoryManager()) return;
    orvocore::CWaitCursor wait;
    SetRedraw(false);
    const int firstSelected = GetNextSelected(-1);
    std::vector<int> leaving;
    for (int row : GetSelectedRows()) {
        CExpenseRecord* record = RecordAt(row);
        // Records already in the chosen category are skipped and never leave the view.
        if (!record || record->GetCategoryId() == category) continue;
        record->SetCategoryId(category);
        // Under a category filter a changed record no longer matches, so its row must go.
        if (filter_ != kAllCategories) leaving.push_back(row);
    }
    // Rows are deleted from the last to the first, so the indices still to be deleted do not move.
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) DeleteRow(*it);
    // When no row stays selected, the row at the old first selected index is selected, or the last
    // row when that index is now past the end.
    if (GetItemCount() > 0 && GetSelectedCount() == 0)
        SetItemSelected(firstSelected >= 0 && firstSelected < GetItemCount() ? firstSelected : GetItemCount() - 1,
                        true);
    if (sortMode_ == kUnsorted)
        SortRows();
    else
        Repaint();
    // The owner is always set here, because document came from it.
    owner_->NotifyView(static_cast<unsigned>(ID_UPDATE_CARD), 0, true);
    SetRedraw(true);
}

bool CExpenseListCtrl::PreTranslateMessage(std::uint16_t key) {
    // Only Enter is handled. Returning true makes the key handler consume it, even when there is
    // no owner to tell.
    if (key != ui::VK_RETURN) return false;
    if (owner_)
        owner_->NotifyView(static_cast<unsigned>(GetSelectedCount() > 0 ? ID_EDIT_EXPENSE : ID_NEW_EXPENSE), 0, true);
    return true;
}

// ---- menus ----------------------------------------------------------------------------------

mfc::CMenu* CExpenseListCtrl::OnContextMenu(int row, int x, int y) {
    // The menu is rebuilt on every call, so the greyed items follow the current clipboard and
    // selection.
    contextMenu_.DestroyMenu();
    if (!owner_) return nullptr;
    const bool onRow = row >= 0 && row < GetItemCount();
    if (!contextMenu_.LoadMenu(onRow ? IDR_ROW_MENU : IDR_LIST_MENU)) return nullptr;
    auto grey = [&](int id, bool off) {
        contextMenu_.EnableMenuItem(static_cast<unsigned>(id), off ? mfc::MF_GRAYED : mfc::MF_ENABLED);
    };
    const bool selection = GetSelectedCount() > 0;
    // Paste is greyed unless the clipboard holds the module's expense format.
    grey(ID_EDIT_PASTE, !clipboard::IsClipboardFormatAvailable(RegisterExpenseClipFormat()));
    grey(ID_LIST_SELECT_ALL, GetItemCount() == 0);
    if (onRow) {
        grey(ID_EDIT_COPY, !selection);
        grey(ID_LIST_DELETE, !selection);
        grey(ID_EDIT_CUT, !selection);
        // The Send To submenu is added only when there are drop targets. Its commands take ids
        // from ID_SEND_TO_FIRST, with at most as many entries as that range holds.
        if (orvocore::CDragManager* targets = owner_->ListDragManager(); targets && targets->GetReceptacleCount() > 0) {
            contextMenu_.AppendMenu(mfc::MF_SEPARATOR);
            orvoshare::FillSendToMenu(*contextMenu_.AppendPopup(mfc::LoadString(IDS_SEND_TO)), *targets,
                                      ID_SEND_TO_FIRST, ID_SEND_TO_LAST - ID_SEND_TO_FIRST + 1);
        }
        CExpenseDoc* document = owner_->ListDocument();
        // The category submenu goes in at menu position 9, and its command ids start at
        // ID_CATEGORY_FIRST, which is the numbering ChangeCategory expects.
        if (rectables::CCategoryMgr* categories = document ? document->GetCategoryManager() : nullptr)
            orvoshare::FillCategoryMenu(*contextMenu_.InsertPopup(9, mfc::LoadString(IDS_CHANGE_CATEGORY)), *categories,
                                        ID_CATEGORY_FIRST);
    }
    // The menu opens 3 pixels below the point, aligned left and answering the right button.
    contextMenu_.TrackPopupMenu(mfc::TPM_LEFTALIGN | mfc::TPM_RIGHTBUTTON, x, y + 3);
    return &contextMenu_;
}

mfc::CMenu* CExpenseListCtrl::OnClickCell(int row, int columnId, int x) {
    // The menu opens only in report mode, on a Category cell, when exactly one row is selected and
    // that row is the one clicked.
    if (GetViewMode() != orvoui::kReport || columnId != kCategoryColumn || GetSelectedCount() != 1 || !IsSelected(row))
        return nullptr;
    const CExpenseRecord* record = RecordAt(row);
    CExpenseDoc* document = owner_ ? owner_->ListDocument() : nullptr;
    rectables::CCategoryMgr* categories = document ? document->GetCategoryManager() : nullptr;
    // A masked private record opens no menu, so its category cannot be changed while it is hidden.
    if (!record || Masked(*record) || !categories) return nullptr;
    categoryMenu_.DestroyMenu();
    orvoshare::FillCategoryMenu(categoryMenu_, *categories, ID_CATEGORY_FIRST);
    // The pop-up is centred on the click's x and opens at the bottom edge of the cell.
    categoryMenu_.TrackPopupMenu(mfc::TPM_CENTERALIGN, x, CellRect(row, kCategoryColumn).bottom);
    return &categoryMenu_;
}

}  // namespace orvo::expense

namespace orvo::expense {

bool CExpenseListCtrl::SendSelection(const orvocore::CDragReceptacle& target) {
    std::vector<CExpenseRecord> records;
    // Records are copied in row order, and rows without a record are skipped.
    for (int row : GetSelectedRows())
        if (const CExpenseRecord* record = RecordAt(row)) records.push_back(*record);
    // Without a table nothing is sent, even when rows are selected.
    if (records.empty() || !table_) return false;
    orvocore::CWaitCursor wait;
    CExpenseDataTransfer transfer(target, std::move(records), *table_);
    return transfer.InitiateDataTransfer();
}

}  // namespace orvo::expense
