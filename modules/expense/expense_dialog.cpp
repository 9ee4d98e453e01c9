/*
 * Runs the expense editor: a property sheet with a general page, an attendees page and a note
 * page, plus a New button, a category list and a Private box added to its right. Each page copies
 * the record's fields into its members and pushes them back only in SaveToRecord, and only while
 * its window exists, so a page that was never opened leaves those fields of the record as they
 * are. Save refuses a blank expense or a year outside 1970-2031, appends a new record when none
 * was given, writes the category and private flag and then each page, updates the list's row, and
 * then detaches the record from every page, which lets New start the next expense. The main window
 * is told of the dialog's opening and closing through WM_EXPENSEDIALOGOPEN.
 */
#include "modules/expense/expense_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "modules/expense/expense_ids.h"
#include "modules/expense/spendix/expense_dialog_templates.h"
#include "platform/base/clock/clock.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/orvocore/date_text.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoui/category_dialog.h"
#include "platform/standins/orvoui/fonts.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseRecord;

// Edit limits: 7 characters of amount, 24 of city or vendor, 4096 of note.
constexpr int kAmountLength = 7, kTextLength = 24, kNoteLength = 4096;
constexpr int kScrollBarWidth = 17;
// Save refuses dates outside these years, and SaveToRecord moves them inside.
constexpr int kFirstYear = 1970, kLastYear = 2031;
constexpr int kAllCategories = orvocore::CCategoryCombo::kAllCategories;
constexpr int kEditCategories = orvocore::CCategoryCombo::kEditCategories;
// The band's colour numbers and the etched line's (the library's).
constexpr int kBandColour = 40, kEtchColour = 41;

// Edges from a control's left, top, width and height.
graphics::Rect RectOf(const ui::Control& c) { return {c.left(), c.top(), c.left() + c.width(), c.top() + c.height()}; }

// A string of the resources, or the English text when none is loaded.
std::string Text(int id, const char* fallback) {
    // An empty result, meaning no string was loaded, gives the English fallback.
    std::string s = mfc::LoadString(id);
    return s.empty() ? fallback : s;
}

// The same day at 00:00:00 local time in `year` (month and day kept; 29
// February of a year without one becomes 28).
std::int64_t DayInYear(std::int64_t date, int year) {
    // Only month and day are kept, so the time becomes midnight; for example 29 February 2024
    // moved to 2023 gives 28 February 2023, while 2000 (divisible by 400) keeps the 29th.
    clock::LocalTime t = clock::ToLocal(date);
    clock::LocalTime out{};
    out.year = year;
    out.month = t.month;
    out.day = t.day;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (out.month == 2 && out.day == 29 && !leap) out.day = 28;
    return clock::FromLocal(out);
}

// Points of a window's font (the dialog's 8 when it has none of its own).
orvoui::COrvoFont FontOf(const mfc::CWnd& w) {
    orvoui::COrvoFont f;
    mfc::LOGFONT lf;
    // Pixels to points at 96 per inch, rounded to nearest: a height of -11 gives (11*72+48)/96 =
    // 8. A window without a font of its own, or a zero height, keeps the font's default points.
    if (const mfc::CFont* font = w.GetFont(); font && font->GetLogFont(&lf) && lf.lfHeight != 0)
        f.points = std::max(1, (std::abs(lf.lfHeight) * 72 + 48) / 96);
    f.bold = lf.lfWeight >= mfc::FW_BOLD;
    return f;
}

}  // namespace

graphics::Rect TitleBand(const graphics::Rect& frame) {
    // A band 20 pixels high, 8 below the frame's top and 3 short of its right edge.
    return {frame.left, frame.top + 8, frame.right - 3, frame.top + 28};
}

void PaintTitleBand(orvoui::COrvoDC& dc, const graphics::Rect& frame, const std::string& caption) {
    const graphics::Rect band = TitleBand(frame);
    orvoui::FillUiColourRect(dc, band, kBandColour);
    const orvoui::UiFont font = orvoui::GetUiFont();
    // Centred both ways.
    const int w = orvoui::UiTextWidth(font, caption), h = orvoui::UiTextHeight(font);
    // Half the free space goes on each side: text 80 wide in a band 200 wide starts 60 in.
    const int x = band.left + (band.width() - w) / 2, y = band.top + (band.height() - h) / 2;
    orvoui::DrawUiText(dc, caption, {x, y, x + w, y + h}, kBandColour, font);
}

// ---- CExpenseGenPage ----------------------------------------------------------------------------------

CExpenseGenPage::CExpenseGenPage(CExpenseRecord* record, rectables::CExpenseTable* table, int currency,
                                 std::int64_t date)
    : CPropertyPage("CExpenseGenPage", orvocore::LoadDialogTemplate(IDD_EXPENSE_GENERAL, ExpenseGeneralTemplate())),
      m_date(date),
      m_currency(currency == -1 && table ? table->GetDefaultCurrency() : currency),
      record_(record),
      table_(table) {
    // A record's texts count before the page is first shown: an expense
    // edited on another page is not blank.
    if (record_) {
        // Only amount, vendor and city, the texts IsEmpty checks.
        m_amount = record_->GetAmount();
        m_vendor = record_->GetVendor();
        m_city = record_->GetCity();
    }
    rectables::CCurInfo unit;
    if (table_) (void)table_->GetCurrencyInfo(rectables::kDistanceCurrency, unit);
    std::string symbol = unit.GetSymbolString();
    // Lowercased, so "MI" or "Mi" also picks miles; any other symbol, an empty one included, gives
    // kilometers.
    for (char& c : symbol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    m_distanceLabel = (symbol == "mi" ? Text(IDS_MILES, "Miles") : Text(IDS_KILOMETERS, "Kilometers")) + ":";
    (void)SubclassDlgItem<orvocore::COrvoComboBox>(IDC_EXPENSE_CURRENCY, true, true);
    (void)SubclassDlgItem<orvocore::COrvoComboBox>(IDC_EXPENSE_PAYMENT, true, true);
    (void)SubclassDlgItem<orvocore::COrvoComboBox>(IDC_EXPENSE_TYPE, true, true);
    (void)SubclassDlgItem<CAmountEdit>(IDC_EXPENSE_AMOUNT);
    (void)SubclassDlgItem<orvocore::COrvoEdit>(IDC_EXPENSE_CITY);
    (void)SubclassDlgItem<orvocore::COrvoEdit>(IDC_EXPENSE_VENDOR);
    (void)SubclassDlgItem<mfc::CDateTimeCtrl>(IDC_EXPENSE_DATE);
    // Shown only for mileage, by MileageLayout.
    Item<mfc::CWnd>(IDC_DISTANCE_LABEL).ShowWindow(mfc::SW_HIDE);
    // Only a placeholder: OnInitDialog puts the calendar at its place.
    Item<mfc::CWnd>(IDC_CALENDAR_PLACE).ShowWindow(mfc::SW_HIDE);
    OnCommandNotify(IDC_TODAY, mfc::BN_CLICKED, [this] { OnToday(); });
    OnCommandNotify(IDC_EXPENSE_DATE, mfc::DTN_DATETIMECHANGE, [this] { OnDateChanged(); });
    OnCommandNotify(IDC_EXPENSE_TYPE, mfc::CBN_SELENDOK, [this] { OnTypeChanged(); });
    OnCommandNotify(IDC_EXPENSE_CURRENCY, mfc::CBN_SELENDOK, [this] { OnCurrencyChanged(); });
    // Dropped, the list shows "symbol (country)" for the currencies that have a country; closed,
    // it shows every symbol; each refill reselects m_currency by its index.
    OnCommandNotify(IDC_EXPENSE_CURRENCY, mfc::CBN_DROPDOWN, [this] { FillCurrencies(true); });
    OnCommandNotify(IDC_EXPENSE_CURRENCY, mfc::CBN_CLOSEUP, [this] { FillCurrencies(false); });
    // The calendar reports a picked day with this message, sent through the page by notifyOwner.
    OnMessage(orvoui::kDatePicked, [this](mfc::WPARAM w, mfc::LPARAM l) { return OnCalendarPick(w, l); });
}

void CExpenseGenPage::DoDataExchange(mfc::CDataExchange* pDX) {
    auto& type = Combo(IDC_EXPENSE_TYPE);
    auto& date = Item<mfc::CDateTimeCtrl>(IDC_EXPENSE_DATE);
    // The type list is exchanged by list index, not by item data.
    if (pDX->m_bSaveAndValidate)
        m_typeIndex = type.GetCurSel();
    else
        (void)type.SetCurSel(m_typeIndex);
    mfc::DDX_Text(pDX, IDC_EXPENSE_AMOUNT, m_amount);
    mfc::DDX_Text(pDX, IDC_EXPENSE_VENDOR, m_vendor);
    mfc::DDX_Text(pDX, IDC_EXPENSE_CITY, m_city);
    if (pDX->m_bSaveAndValidate)
        m_date = date.GetTime();
    else
        date.SetTime(m_date);
    mfc::DDX_Text(pDX, IDC_DISTANCE_LABEL, m_distanceLabel);
}

bool CExpenseGenPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Marks the controls as live for SaveToRecord, IsEmpty, Reset and FocusAmount, which skip them
    // otherwise.
    exists_ = true;
    const ui::Control& place = Item<mfc::CWnd>(IDC_CALENDAR_PLACE).window();
    calendar_ = std::make_unique<orvoui::COrvoUIDatePicker>(this, IDC_CALENDAR, place.left(), place.top(),
                                                            place.width(), place.height());
    // The calendar's notifications come back to this page as messages, so OnCalendarPick runs
    // through the page's own message handlers.
    calendar_->notifyOwner = [this](unsigned m, std::uintptr_t w, std::intptr_t l) { (void)SendMessage(m, w, l); };
    // In the tab order right after the Today button.
    const auto& kids = children();
    const auto today = std::find(kids.begin(), kids.end(), &Item<mfc::CWnd>(IDC_TODAY).window());
    // Placing the calendar before the control that follows Today puts it right after Today; when
    // Today is the last child nothing moves.
    if (today != kids.end() && today + 1 != kids.end()) calendar_->placeBefore(*(today + 1));
    SelectCalendarDay();
    LoadFromRecord();
    Item<CAmountEdit>(IDC_EXPENSE_AMOUNT).MaxLength = kAmountLength;
    Item<orvocore::COrvoEdit>(IDC_EXPENSE_CITY).MaxLength = kTextLength;
    Item<orvocore::COrvoEdit>(IDC_EXPENSE_VENDOR).MaxLength = kTextLength;
    FocusAmount();
    // False because FocusAmount has set the focus itself.
    return false;
}

bool CExpenseGenPage::DestroyWindow() {
    // Cleared before the calendar and the window go, so later saves keep away from the controls.
    exists_ = false;
    calendar_.reset();
    return CPropertyPage::DestroyWindow();
}

// The list index whose item data is `data`, found by linear search, or -1, which as a selection
// leaves nothing selected.
int CExpenseGenPage::IndexOfData(int comboId, int data) {
    auto& c = Combo(comboId);
    for (int i = 0; i < c.GetCount(); ++i)
        if (c.GetItemData(i) == data) return i;
    return -1;
}

int CExpenseGenPage::SelectedData(int comboId) {
    auto& c = Combo(comboId);
    const int sel = c.GetCurSel();
    return sel < 0 ? -1 : static_cast<int>(c.GetItemData(sel));
}

void CExpenseGenPage::FillExpenseTypes() {
    auto& c = Combo(IDC_EXPENSE_TYPE);
    c.ResetContent();
    for (int i = 0; i < rectables::CExpenseTable::GetExpenseTypeCount(); ++i)
        (void)c.SetItemData(c.AddString(rectables::CExpenseTable::GetExpenseTypeString(i)), i);
}

void CExpenseGenPage::FillPaymentTypes() {
    auto& c = Combo(IDC_EXPENSE_PAYMENT);
    c.ResetContent();
    const int count = rectables::CExpenseTable::GetPaymentTypeCount();
    // All but the last type go in by AddString; the last goes in by InsertString at the current
    // count, which places it at the end even in a sorted list.
    for (int i = 0; i < count - 1; ++i)
        (void)c.SetItemData(c.AddString(rectables::CExpenseTable::GetPaymentTypeString(i)), i);
    // The last one ("Other" and the like) stays at the end.
    if (count > 0)
        (void)c.SetItemData(c.InsertString(c.GetCount(), rectables::CExpenseTable::GetPaymentTypeString(count - 1)),
                            count - 1);
}

void CExpenseGenPage::FillCurrencies(bool withCountry) {
    auto& c = Combo(IDC_EXPENSE_CURRENCY);
    c.ResetContent();
    const orvoui::COrvoFont font = FontOf(*this);
    // The standard currencies and the four custom ones after them.
    const int last = rectables::CExpenseTable::GetStandardCurrencyCount() + 3;
    for (int i = 0; i <= last; ++i) {
        rectables::CCurInfo info;
        if (table_) (void)table_->GetCurrencyInfo(i, info);
        if (withCountry && info.GetCountryString().empty()) continue;
        std::string text = info.GetSymbolString();
        if (withCountry) text += " (" + info.GetCountryString() + ")";
        const int at = c.AddString(text);
        (void)c.SetItemData(at, i);
        // The drop-down is widened to the widest text plus a scroll bar and 10 pixels; it is only
        // ever raised here.
        const int wanted = orvoui::OUITextWidth(font, text) + kScrollBarWidth + 10;
        if (wanted > c.GetDroppedWidth()) (void)c.SetDroppedWidth(wanted);
    }
    (void)c.SetCurSel(IndexOfData(IDC_EXPENSE_CURRENCY, m_currency));
}

void CExpenseGenPage::MileageLayout(bool mileage) {
    // Mileage hides the currency, disables payment and swaps the amount label for the distance
    // label.
    Item<mfc::CWnd>(IDC_EXPENSE_CURRENCY).ShowWindow(mileage ? mfc::SW_HIDE : mfc::SW_SHOW);
    (void)Item<mfc::CWnd>(IDC_EXPENSE_PAYMENT).EnableWindow(!mileage);
    Item<mfc::CWnd>(IDC_AMOUNT_LABEL).ShowWindow(mileage ? mfc::SW_HIDE : mfc::SW_SHOW);
    Item<mfc::CWnd>(IDC_DISTANCE_LABEL).ShowWindow(mileage ? mfc::SW_SHOW : mfc::SW_HIDE);
}

std::string CExpenseGenPage::FormatAmount(int currency, const std::string& amount) const {
    rectables::CCurInfo info;
    if (table_) (void)table_->GetCurrencyInfo(currency, info);
    // The amount as the currency's locale writes it.
    const std::string shown = orvocore::csGetLocaleCurrencyFormat(info.GetLocale(), "", amount, -1, 0);
    // Cut, the text would read as another amount when saved.
    return !shown.empty() && shown.size() <= static_cast<std::size_t>(kAmountLength) ? shown : amount;
}

void CExpenseGenPage::SelectCalendarDay() {
    if (!calendar_) return;
    const clock::LocalTime t = clock::ToLocal(m_date);
    (void)calendar_->SetSelection(t.year, t.month, t.day, 0);
}

// Fills the three lists before selecting in them; the record's values then overwrite the members,
// and UpdateData(false) at the end shows them, the type selection included.
void CExpenseGenPage::LoadFromRecord() {
    FillExpenseTypes();
    FillCurrencies(false);
    FillPaymentTypes();
    if (record_) {
        m_currency = record_->GetCurrency();
        m_amount = record_->GetAmount();
        const int type = record_->GetExpenseType();
        m_typeIndex = IndexOfData(IDC_EXPENSE_TYPE, type);
        (void)Combo(IDC_EXPENSE_TYPE).SetCurSel(m_typeIndex);
        const bool mileage = type == rectables::kMileageType;
        MileageLayout(mileage);
        if (!mileage) (void)Combo(IDC_EXPENSE_CURRENCY).SetCurSel(IndexOfData(IDC_EXPENSE_CURRENCY, m_currency));
        // Mileage amounts and empty ones are left unformatted.
        if (!m_amount.empty() && !mileage) m_amount = FormatAmount(m_currency, m_amount);
        m_date = record_->GetDate();
        SelectCalendarDay();
        (void)Combo(IDC_EXPENSE_PAYMENT).SetCurSel(IndexOfData(IDC_EXPENSE_PAYMENT, record_->GetPaymentType()));
        m_vendor = record_->GetVendor();
        m_city = record_->GetCity();
    } else {
        (void)Combo(IDC_EXPENSE_PAYMENT).SetCurSel(IndexOfData(IDC_EXPENSE_PAYMENT, kNewExpensePayment));
        // A new expense starts with kNewExpensePayment, kNewExpenseType and the normal layout.
        m_typeIndex = IndexOfData(IDC_EXPENSE_TYPE, kNewExpenseType);
        MileageLayout(false);
    }
    UpdateData(false);
}

void CExpenseGenPage::OnTypeChanged() {
    const int index = Combo(IDC_EXPENSE_TYPE).GetCurSel();
    if (index != m_typeIndex) m_typeIndex = index;
    // The layout follows the type's item data, so it holds even when the list is sorted.
    MileageLayout(SelectedData(IDC_EXPENSE_TYPE) == rectables::kMileageType);
}

// The typed amount's first non-digit becomes '.', so "7,80" is formatted as 7.80; when formatting
// gives the text back unchanged, the typed text stays, comma included.
void CExpenseGenPage::OnCurrencyChanged() {
    if (!table_) return;
    if (const int data = SelectedData(IDC_EXPENSE_CURRENCY); data != -1) m_currency = data;
    // With no selection and no currency yet, the table's default is used.
    if (m_currency == -1) m_currency = table_->GetDefaultCurrency();
    auto& amount = Item<CAmountEdit>(IDC_EXPENSE_AMOUNT);
    const std::string typed = amount.GetWindowText();
    if (typed.empty()) return;
    std::string plain = typed;
    const auto other = std::find_if(plain.begin(), plain.end(), [](char c) { return c < '0' || c > '9'; });
    if (other != plain.end()) *other = '.';
    const std::string shown = FormatAmount(m_currency, plain);
    amount.SetWindowText(shown == plain ? typed : shown);
}

void CExpenseGenPage::OnToday() {
    // Typed fields are read in first, so the UpdateData(false) that shows the new date does not
    // wipe them.
    UpdateData(true);
    m_date = clock::UtcNow();
    SelectCalendarDay();
    UpdateData(false);
}

mfc::LRESULT CExpenseGenPage::OnCalendarPick(mfc::WPARAM wParam, mfc::LPARAM lParam) {
    UpdateData(true);
    clock::LocalTime t{};
    // The year is in wParam's low 16 bits, the month in lParam's high 16 and the day in its low
    // 16: lParam 0x0003001F is 31 March.
    t.year = static_cast<int>(wParam & 0xFFFF);
    t.month = static_cast<int>((lParam >> 16) & 0xFFFF);
    t.day = static_cast<int>(lParam & 0xFFFF);
    m_date = clock::FromLocal(t);
    UpdateData(false);
    return 0;
}

void CExpenseGenPage::OnDateChanged() {
    auto& picker = Item<mfc::CDateTimeCtrl>(IDC_EXPENSE_DATE);
    int year = 0;
    // A whole date of 1970-2031 is taken from the picker.
    if (orvocore::GetYearFromDateString(picker.GetWindowText(), year) != 0) {
        m_date = picker.GetTime();
    } else {
        // Otherwise the last good date is shown again; a refused text that still yields a year
        // moves that day and month into the year.
        picker.SetTime(m_date);
        if (year != 0) {
            m_date = DayInYear(m_date, year);
            picker.SetTime(m_date);
        }
    }
    // The calendar follows whichever date stands.
    SelectCalendarDay();
}

void CExpenseGenPage::SaveToRecord() {
    // Nothing is written without a live page or a record.
    if (!exists_ || !record_) return;
    UpdateData(true);
    record_->SetCurrency(m_currency);
    // The amount comes from the edit as typed, not from m_amount.
    record_->SetAmount(Item<CAmountEdit>(IDC_EXPENSE_AMOUNT).GetWindowText());
    int type = SelectedData(IDC_EXPENSE_TYPE);
    // With no type selected, kNewExpenseType is saved and shown.
    if (type == -1) {
        m_typeIndex = IndexOfData(IDC_EXPENSE_TYPE, kNewExpenseType);
        (void)Combo(IDC_EXPENSE_TYPE).SetCurSel(m_typeIndex);
        type = kNewExpenseType;
    }
    record_->SetExpenseType(type);
    // For mileage, m_currency becomes the default only after the record's currency was written, so
    // it shows in later saves, not in this one.
    if (type == rectables::kMileageType && table_) m_currency = table_->GetDefaultCurrency();
    const int payment = SelectedData(IDC_EXPENSE_PAYMENT);
    record_->SetPaymentType(payment == -1 ? kNewExpensePayment : payment);
    const int year = clock::ToLocal(m_date).year;
    // A year outside the range keeps month and day: 15 March 1965 becomes 15 March 1970.
    if (year < kFirstYear) m_date = DayInYear(m_date, kFirstYear);
    if (year > kLastYear) m_date = DayInYear(m_date, kLastYear);
    // Cast to the record's 32-bit date.
    record_->SetDate(static_cast<std::uint32_t>(m_date));
    record_->SetCity(m_city);
    record_->SetVendor(m_vendor);
}

bool CExpenseGenPage::IsEmpty() {
    if (exists_) UpdateData(true);
    // Only amount, vendor and city count; with no window they are the constructor's copies of the
    // record's texts.
    return m_amount.empty() && m_vendor.empty() && m_city.empty();
}

void CExpenseGenPage::Reset() {
    m_amount.clear();
    m_vendor.clear();
    m_city.clear();
    // The type and the layout are reset only with a table and a live page.
    if (table_ && exists_) {
        m_typeIndex = IndexOfData(IDC_EXPENSE_TYPE, kNewExpenseType);
        MileageLayout(false);
    }
    if (exists_) UpdateData(false);
}

void CExpenseGenPage::FocusAmount() {
    if (!exists_) return;
    auto& amount = Item<CAmountEdit>(IDC_EXPENSE_AMOUNT);
    (void)amount.window().setFocus();
    // SetSel(-1, -1) drops any selection; the caret then goes to the text's end.
    amount.SetSel(-1, -1);
    amount.SetSel(amount.GetWindowTextLength(), amount.GetWindowTextLength());
}

void CExpenseGenPage::OnPaint(orvoui::COrvoDC& dc) {
    const graphics::Rect frame = RectOf(Item<mfc::CWnd>(IDC_EXPENSE_FRAME).window());
    PaintTitleBand(dc, frame, Text(IDS_GENERAL_TITLE, "Expense"));
    // The etched line: a dark line with a light one under it.
    const int y = RectOf(Item<mfc::CWnd>(IDC_EXPENSE_CITY).window()).bottom + 14;
    const orvoui::UiColours colours = orvoui::GetUiColours(kEtchColour);
    orvoui::FillColourRect(dc, {frame.left + 20, y, frame.right - 20, y + 1}, colours.shade);
    orvoui::FillColourRect(dc, {frame.left + 20, y + 1, frame.right - 20, y + 2}, colours.background);
}

// ---- CExpenseTextPage ---------------------------------------------------------------------------------

CExpenseTextPage::CExpenseTextPage(CExpenseRecord* record, bool note)
    : CPropertyPage(note ? "CExpenseNotePage" : "CExpenseAttendPage",
                    note ? orvocore::LoadDialogTemplate(IDD_EXPENSE_NOTE,
                                                        ExpenseTextTemplate(IDD_EXPENSE_NOTE, "Note", IDC_NOTE_TEXT))
                         : orvocore::LoadDialogTemplate(
                               IDD_EXPENSE_ATTENDEES,
                               ExpenseTextTemplate(IDD_EXPENSE_ATTENDEES, "Attendees", IDC_ATTENDEES_TEXT))),
      record_(record),
      note_(note) {
    if (record_) m_text = note_ ? record_->GetNote() : record_->GetAttendees();
    (void)SubclassDlgItem<orvocore::COrvoEdit>(EditId(), true);
}

void CExpenseTextPage::DoDataExchange(mfc::CDataExchange* pDX) { mfc::DDX_Text(pDX, EditId(), m_text); }

bool CExpenseTextPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    exists_ = true;
    // The attendees keep the edit's own limit.
    if (note_) Item<orvocore::COrvoEdit>(EditId()).MaxLength = kNoteLength;
    return true;
}

bool CExpenseTextPage::DestroyWindow() {
    exists_ = false;
    return CPropertyPage::DestroyWindow();
}

void CExpenseTextPage::SaveToRecord() {
    if (!exists_ || !record_) return;
    UpdateData(true);
    if (note_)
        record_->SetNote(m_text);
    else
        record_->SetAttendees(m_text);
}

bool CExpenseTextPage::IsEmpty() {
    if (exists_) UpdateData(true);
    return m_text.empty();
}

void CExpenseTextPage::Reset() {
    m_text.clear();
    if (exists_) UpdateData(false);
}

void CExpenseTextPage::FocusEnd() {
    if (!exists_) return;
    auto& edit = Item<orvocore::COrvoEdit>(EditId());
    (void)edit.window().setFocus();
    // Caret at the text's end, with nothing selected.
    edit.SetSel(edit.GetWindowTextLength(), edit.GetWindowTextLength());
}

void CExpenseTextPage::OnPaint(orvoui::COrvoDC& dc) {
    PaintTitleBand(dc, RectOf(Item<mfc::CWnd>(IDC_EXPENSE_FRAME).window()),
                   note_ ? Text(IDS_NOTE, "Note") : Text(IDS_ATTENDEES, "Attendees"));
}

// ---- CExpenseDialog -----------------------------------------------------------------------------------

CExpenseDialog::CExpenseDialog(const std::string& caption, rectables::CCategoryMgr* categories,
                               rectables::CExpenseTable* table, CExpenseRecord* record, int page, int viewCategory,
                               CExpenseListCtrl* list, int editedRow, int hidePrivate, int lastCurrency,
                               std::int64_t lastDate, mfc::CWnd* parent)
    : COrvoPropertySheet(caption, parent, 0),
      m_lastCurrency(lastCurrency),
      m_lastDate(lastDate),
      m_category(viewCategory == kAllCategories ? 0 : viewCategory),
      categories_(categories),
      table_(table),
      record_(record),
      list_(list),
      viewCategory_(viewCategory),
      editedRow_(editedRow),
      hidePrivate_(hidePrivate),
      general_(record, table, lastCurrency, lastDate),
      attendees_(record, false),
      note_(record, true) {
    // The page order gives the indexes 0 general, 1 attendees and 2 note, to which the requested
    // page is clamped and by which OnInitDialog sets the focus.
    AddPage(&general_);
    AddPage(&attendees_);
    AddPage(&note_);
    (void)SetActivePage(std::clamp(page, 0, 2));
    (void)SetIcon(mfc::LoadIcon(IDI_EXPENSE_DIALOG), true);
    OnCommandNotify(IDC_DIALOG_NEW, mfc::BN_CLICKED, [this] { OnNew(); });
    OnCommandNotify(IDC_DIALOG_CATEGORY, mfc::CBN_SELENDOK, [this] { OnCategoryChosen(); });
    OnCommandNotify(IDC_DIALOG_CATEGORY, mfc::CBN_CLOSEUP, [this] { OnCategoryCloseUp(); });
    OnCommandNotify(IDC_DIALOG_CATEGORY, mfc::CBN_DROPDOWN, [this] { OnCategoryDropDown(); });
    // Tells the main window the dialog is open; the destructor sends 0.
    Notify(1);
}

CExpenseDialog::~CExpenseDialog() { Notify(0); }

void CExpenseDialog::Notify(int open) {
    mfc::CFrameWnd* main = mfc::AfxGetModuleState()->mainWnd;
    ui::Application* app = ui::Application::current();
    // Without a main window, an application or a control for it, no message is sent.
    auto* host = main && app ? static_cast<ui::Control*>(uistate::WindowOfHandle(main->m_hWnd)) : nullptr;
    if (!host) return;
    ui::Message m;
    m.msg = WM_EXPENSEDIALOGOPEN;
    m.target = host;
    // wParam carries 1 for open and 0 for closed.
    m.wParam = static_cast<std::uintptr_t>(open);
    app->sendMessage(m);
}

int CExpenseDialog::OnCreate() {
    // 115 pixels wider for the right column and 30 shorter; OnInitDialog lays these controls out
    // again.
    setBounds(left(), top(), width() + 115, height() - 30);
    const int x = width() - 105;
    using mfc::ControlKind;
    (void)CreateDlgItem({IDC_DIALOG_NEW, ControlKind::Button, Text(IDS_NEW_BUTTON, "&New"), x, 90, 100, 24});
    (void)CreateDlgItem(
        {IDC_DIALOG_CATEGORY_LABEL, ControlKind::Label, Text(IDS_CATEGORY_PROMPT, "&Category:"), x, 290, 105, 20});
    (void)CreateDlgItem({IDC_DIALOG_CATEGORY, ControlKind::ComboBox, "", x, 290, 105, 20,
                         mfc::CBS_DROPDOWNLIST | mfc::CBS_SORT | mfc::WS_VSCROLL | mfc::WS_TABSTOP});
    (void)CreateDlgItem({IDC_DIALOG_PRIVATE, ControlKind::CheckBox, Text(IDS_PRIVATE_BOX, "&Private"), x, 350, 90, 15});
    return 0;
}

int CExpenseDialog::ButtonWidth() {
    const orvoui::COrvoFont font = FontOf(*this);
    int widest = 0;
    for (int id : {mfc::IDOK, mfc::IDCANCEL, mfc::ID_HELP, IDC_DIALOG_PRIVATE})
        widest = std::max(widest, orvoui::OUITextWidth(font, GetDlgItemText(id)));
    // The widest caption of OK, Cancel, Help and Private plus 16, and never under 105.
    return std::max(widest + 16, 105);
}

bool CExpenseDialog::OnInitDialog() {
    // The category list is the suite's category combo.
    (void)SubclassDlgItem<orvocore::CCategoryCombo>(IDC_DIALOG_CATEGORY);
    if (!COrvoPropertySheet::OnInitDialog()) return false;
    // Tab strip, sheet and page 55 pixels narrower.
    auto narrower = [](ui::Control& c) { c.setBounds(c.left(), c.top(), std::max(c.width() - 55, 0), c.height()); };
    for (ui::Control* c : children())
        if (std::string(c->kind()) == "TabControl") narrower(*c);
    narrower(*this);
    if (mfc::CPropertyPage* page = GetActivePage()) narrower(*page);
    const int w = ButtonWidth();
    // The sheet grows by whatever the buttons need beyond 105.
    setBounds(left(), top(), width() + w - 105, height());
    const int x = width() - w - 13;
    // The buttons are stacked from y 26, 30 apart, each 24 high.
    int y = 26;
    for (int id : {mfc::IDOK, mfc::IDCANCEL, IDC_DIALOG_NEW, mfc::ID_HELP}) {
        Item<mfc::CWnd>(id).window().setBounds(x, y, w, 24);
        y += 30;
    }
    // Private's bottom on the page frame's bottom; the list above it, the
    // label above the list.
    ui::Control& box = Item<mfc::CWnd>(IDC_DIALOG_PRIVATE).window();
    // Without an active page, Private stays where it is vertically.
    int frameBottom = box.top() + box.height();
    if (mfc::CPropertyPage* page = GetActivePage()) {
        const ui::Control& frame = page->Item<mfc::CWnd>(IDC_EXPENSE_FRAME).window();
        // The frame's bottom in the sheet's coordinates: the page's top plus the frame's bottom
        // within the page.
        frameBottom = page->top() + frame.top() + frame.height();
    }
    box.setBounds(x, frameBottom - box.height(), box.width(), box.height());
    ui::Control& list = Item<mfc::CWnd>(IDC_DIALOG_CATEGORY).window();
    // The list sits 15 above Private and is 20 high.
    list.setBounds(x, box.top() - 15 - list.height(), w, 20);
    ui::Control& label = Item<mfc::CWnd>(IDC_DIALOG_CATEGORY_LABEL).window();
    label.setBounds(x, list.top() - 20, label.width(), label.height());
    ShowApplyButton(false);
    // Tab order: OK, Cancel, New, Help, label, list, Private.
    const int order[] = {
        mfc::IDOK,           mfc::IDCANCEL,     IDC_DIALOG_NEW, mfc::ID_HELP, IDC_DIALOG_CATEGORY_LABEL,
        IDC_DIALOG_CATEGORY, IDC_DIALOG_PRIVATE};
    // Each control is placed before the next one in the list, working from the back, which chains
    // all seven in order.
    for (int i = 5; i >= 0; --i)
        Item<mfc::CWnd>(order[i]).window().placeBefore(&Item<mfc::CWnd>(order[i + 1]).window());
    // Adds an access key marker to OK's caption.
    SetDlgItemText(mfc::IDOK, "&" + GetDlgItemText(mfc::IDOK));
    auto& combo = CategoryList();
    combo.SetCategoryManager(categories_, 2);
    if (record_) {
        // A given record decides the category and the Private box; otherwise the view's category
        // (0 for all) and an unchecked box.
        m_category = record_->GetCategoryId();
        m_private = record_->IsPrivate() ? 1 : 0;
    }
    (void)combo.SelCatID(m_category);
    // Focus goes to the active page's first field: the amount, or the end of the attendees or note
    // text.
    switch (GetActiveIndex()) {
        case 0: general_.FocusAmount(); break;
        case 1: attendees_.FocusEnd(); break;
        default: note_.FocusEnd(); break;
    }
    UpdateData(false);
    // False because the focus has been set above.
    return false;
}

void CExpenseDialog::DoDataExchange(mfc::CDataExchange* pDX) {
    COrvoPropertySheet::DoDataExchange(pDX);
    auto& box = Item<mfc::CCheckBox>(IDC_DIALOG_PRIVATE);
    if (pDX->m_bSaveAndValidate)
        m_private = box.GetCheck();
    else
        box.SetCheck(m_private);
}

void CExpenseDialog::OnCategoryDropDown() {
    // The selection at drop-down, restored at close-up unless a choice is confirmed in the
    // meantime.
    choiceConfirmed_ = 0;
    categoryAtDropDown_ = CategoryList().GetSelID();
}

void CExpenseDialog::OnCategoryChosen() {
    choiceConfirmed_ = 1;
    auto& combo = CategoryList();
    const int chosen = combo.GetSelID();
    // The "edit categories" entry opens the category editor instead of being chosen.
    if (chosen == kEditCategories && table_ && table_->GetCategoryManager()) {
        m_categoriesEdited = 1;
        orvoui::COrvoUICatMgmtDlg editor(table_->GetCategoryManager(), Text(IDS_EXPENSE_TITLE, "Expense"), "",
                                         m_category);
        // A cancelled editor changes nothing but m_categoriesEdited, which was set before it
        // opened.
        if (editor.DoModal() == mfc::IDOK) {
            combo.SetCategoryManager(table_->GetCategoryManager(), 2);
            // The editor's choice is in its low 16 bits; 0xFFFF becomes 0.
            const unsigned id = editor.m_chosen & 0xFFFF;
            m_category = id == 0xFFFF ? 0 : static_cast<int>(id);
            // A removal that leaves kAllCategories chosen falls back to 0.
            if (editor.m_removed && m_category == kAllCategories) m_category = 0;
        }
    } else if (chosen >= 0) {
        // Only a real category id is taken; a cancelled editor or a negative selection keeps
        // m_category, which the next line shows again.
        m_category = chosen;
    }
    (void)combo.SelCatID(m_category);
}

void CExpenseDialog::OnCategoryCloseUp() {
    // After a confirmed choice nothing changes; otherwise the list goes back to its selection at
    // drop-down.
    if (choiceConfirmed_) return;
    choiceConfirmed_ = 1;
    if (CategoryList().GetSelID() != categoryAtDropDown_) (void)CategoryList().SelCatID(categoryAtDropDown_);
}

bool CExpenseDialog::Save(bool close) {
    UpdateData(true);
    // Blank means no amount, vendor, city, attendees or note.
    if (general_.IsEmpty() && attendees_.IsEmpty() && note_.IsEmpty()) {
        (void)MessageBox(Text(IDS_EXPENSE_BLANK, "The Expense cannot be blank."), nullptr, mfc::MB_OK);
        (void)SetActivePage(0);
        general_.FocusAmount();
        return false;
    }
    // The general page's members are refreshed from its controls before the date is read.
    if (general_.Exists()) general_.UpdateData(true);
    const int year = clock::ToLocal(general_.GetDate()).year;
    if (year < kFirstYear || year > kLastYear) {
        (void)MessageBox(Text(IDS_DATE_RANGE, "The Expense date must be between 1970 and 2031."), nullptr, mfc::MB_OK);
        (void)SetActivePage(0);
        (void)general_.Item<mfc::CWnd>(IDC_EXPENSE_DATE).window().setFocus();
        return false;
    }
    const bool isNew = record_ == nullptr;
    if (isNew) {
        if (!table_) return false;
        // made_ holds the new record's object only until the end of Save.
        made_ = std::make_unique<CExpenseRecord>(*table_, 1);
        if (table_->AppendBlankRecord(*made_) != rectables::kOk) {
            made_.reset();
            return false;
        }
        record_ = made_.get();
        general_.SetRecord(record_);
        attendees_.SetRecord(record_);
        note_.SetRecord(record_);
        // This new expense's currency and date are remembered in m_lastCurrency and m_lastDate.
        m_lastCurrency = general_.GetCurrency();
        m_lastDate = general_.GetDate();
    }
    // No selection is stored as category 0.
    record_->SetCategoryId(CategoryList().GetSelID() < 0 ? 0 : CategoryList().GetSelID());
    record_->SetPrivate(m_private != 0);
    general_.SaveToRecord();
    attendees_.SaveToRecord();
    note_.SaveToRecord();
    if (!isNew && list_ && editedRow_ >= 0) {
        // The row's record object goes with its row: keep a handle.
        const CExpenseRecord kept(*record_);
        // Checked before the row goes, as the filter test takes the row's index.
        const bool passes = list_->IsRowInFilter(editedRow_, viewCategory_, hidePrivate_) != 0;
        list_->SetRedraw(false);
        list_->RemoveRow(editedRow_);
        // A row that leaves the view hands the selection to its neighbour: removing row 5 of 6
        // leaves 5 rows and gives row 4.
        if (passes)
            m_resultRow = list_->InsertRecord(0, &kept, true);
        else
            m_resultRow = std::min(editedRow_, list_->GetItemCount() - 1);
        list_->SetRedraw(true);
    } else if (isNew && list_) {
        // A new record is inserted at row 0 only when it passes the view's category and private
        // filter.
        if (list_->IsRecordInFilter(*record_, viewCategory_, hidePrivate_)) {
            const int row = list_->InsertRecord(0, record_, true);
            // A record the list cannot take gets status 4 and a message; Save still succeeds.
            if (row == -1) {
                (void)record_->SetStatus(4);
                (void)MessageBox(Text(IDS_NO_MEMORY_FOR_EXPENSE, "There is not enough memory to add a new expense."),
                                 nullptr, mfc::MB_OK | mfc::MB_ICONHAND);
            } else {
                m_resultRow = row;
            }
        } else {
            // A new record outside the view gives no row.
            m_resultRow = -1;
        }
    }
    // Detaching the record makes the next Save append a new one.
    made_.reset();
    record_ = nullptr;
    general_.SetRecord(nullptr);
    attendees_.SetRecord(nullptr);
    note_.SetRecord(nullptr);
    // Save(false), as called from New, keeps the dialog open.
    if (close) EndDialog(mfc::IDOK);
    return true;
}

void CExpenseDialog::OnOK() { (void)Save(true); }

void CExpenseDialog::OnNew() {
    // A refused save keeps what was typed.
    if (!Save(false)) return;
    // The category is kept for the next expense; the private flag and the edited flag are cleared.
    m_private = 0;
    m_categoriesEdited = 0;
    UpdateData(false);
    (void)SetActivePage(0);
    general_.Reset();
    attendees_.Reset();
    note_.Reset();
    general_.FocusAmount();
    SetWindowText(Text(IDS_NEW_EXPENSE, "New Expense"));
}

}  // namespace orvo::expense
