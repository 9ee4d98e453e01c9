// The expense dialog: the modal sheet in which a person enters a new
// expense or changes one. Three pages (General, Attendees, Note), a column
// of buttons (OK, Cancel, New, Help) and, below them, the record's category
// and a Private box. OK and New write the record into the table and bring
// the view's list up to date themselves; the caller then selects the row
// the dialog reports (ResultRow).
//
// CExpenseGenPage shows the money side of a record (amount and currency,
// type, payment, vendor, city and date with a calendar); type 16 (mileage)
// asks for a distance instead. It reads the record when first shown and
// writes it only when the dialog says so. The text pages hold the
// attendees and the note.
//
// The dialog owns its pages; the table, the category manager and the list
// are the caller's. A record the dialog creates belongs to the table.
// Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "modules/expense/amount_edit.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_list.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/property_sheet.h"
#include "platform/standins/orvocore/category_combo.h"
#include "platform/standins/orvocore/orvo_controls.h"
#include "platform/standins/orvoui/date_picker.h"
#include "platform/standins/orvoui/draw.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

// The band every page paints along the top of its frame: from the frame's
// left edge to 3 pixels short of its right, 8 to 28 pixels below its top.
graphics::Rect TitleBand(const graphics::Rect& frame);
// Paints the band and the page's caption in it.
void PaintTitleBand(orvoui::COrvoDC& dc, const graphics::Rect& frame, const std::string& caption);

class CExpenseGenPage : public mfc::CPropertyPage {
public:
    // `currency` -1: the table's default currency. `date`: seconds since
    // 1970 (UTC).
    CExpenseGenPage(rectables::CExpenseRecord* record, rectables::CExpenseTable* table, int currency,
                    std::int64_t date);

    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    bool DestroyWindow() override;

    void FillExpenseTypes();
    void FillPaymentTypes();
    void FillCurrencies(bool withCountry);
    void LoadFromRecord();
    void OnTypeChanged();
    void OnCurrencyChanged();
    void OnToday();
    mfc::LRESULT OnCalendarPick(mfc::WPARAM wParam, mfc::LPARAM lParam);
    void OnDateChanged();

    // For the dialog.
    void SaveToRecord();
    bool IsEmpty();
    void Reset();
    void FocusAmount();
    int GetCurrency() const { return m_currency; }
    std::int64_t GetDate() const { return m_date; }
    void SetRecord(rectables::CExpenseRecord* record) { record_ = record; }
    // The page's window was made (it was brought forward once).
    bool Exists() const { return exists_; }

    // What the page paints: the title band and the etched line under the
    // city field.
    using mfc::CPropertyPage::OnPaint;
    void OnPaint(orvoui::COrvoDC& dc);
    orvoui::COrvoUIDatePicker* Calendar() { return calendar_.get(); }

    int m_typeIndex = -1, m_paymentIndex = -1;
    std::string m_amount, m_vendor, m_city, m_distanceLabel;
    std::int64_t m_date;
    int m_currency;

private:
    orvocore::COrvoComboBox& Combo(int id) { return Item<orvocore::COrvoComboBox>(id); }
    int IndexOfData(int comboId, int data);
    int SelectedData(int comboId);
    void MileageLayout(bool mileage);
    void SelectCalendarDay();
    // The amount as the locale of `currency` shows it, when it fits the
    // field; else the text unchanged.
    std::string FormatAmount(int currency, const std::string& amount) const;

    rectables::CExpenseRecord* record_;
    rectables::CExpenseTable* table_;
    std::unique_ptr<orvoui::COrvoUIDatePicker> calendar_;
    bool exists_ = false;
};

// The Attendees page (Note when `note`): its text and one edit.
class CExpenseTextPage : public mfc::CPropertyPage {
public:
    CExpenseTextPage(rectables::CExpenseRecord* record, bool note);

    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    bool DestroyWindow() override;

    void SaveToRecord();
    bool IsEmpty();
    void Reset();
    void FocusEnd();
    void SetRecord(rectables::CExpenseRecord* record) { record_ = record; }
    bool Exists() const { return exists_; }
    using mfc::CPropertyPage::OnPaint;
    void OnPaint(orvoui::COrvoDC& dc);
    int EditId() const { return note_ ? IDC_NOTE_TEXT : IDC_ATTENDEES_TEXT; }

    std::string m_text;

private:
    rectables::CExpenseRecord* record_;
    bool note_;
    bool exists_ = false;
};

class CExpenseDialog : public orvocore::COrvoPropertySheet {
public:
    // `record` null: a new expense. `viewCategory` 16: all categories.
    // `editedRow` the list row of the record edited, -1 for a new one.
    // `date`: seconds since 1970 (UTC).
    CExpenseDialog(const std::string& caption, rectables::CCategoryMgr* categories, rectables::CExpenseTable* table,
                   rectables::CExpenseRecord* record, int page, int viewCategory, CExpenseListCtrl* list, int editedRow,
                   int hidePrivate, int lastCurrency, std::int64_t lastDate, mfc::CWnd* parent = nullptr);
    ~CExpenseDialog() override;

    int OnCreate() override;
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    void OnOK() override;
    void OnNew();
    // Writes the record; false when it stopped before writing (a blank
    // expense, a date out of range, a table that refused the record).
    bool Save(bool close);

    void OnCategoryDropDown();
    void OnCategoryChosen();
    void OnCategoryCloseUp();

    CExpenseGenPage& General() { return general_; }
    CExpenseTextPage& Attendees() { return attendees_; }
    CExpenseTextPage& Note() { return note_; }
    orvocore::CCategoryCombo& CategoryList() { return Item<orvocore::CCategoryCombo>(IDC_DIALOG_CATEGORY); }

    // Out.
    int m_resultRow = -1;
    int m_categoriesEdited = 0;
    int m_lastCurrency;
    std::int64_t m_lastDate;
    // Kept with the check box.
    int m_private = 0;
    int m_category = 0;

private:
    void Notify(int open);
    int ButtonWidth();

    rectables::CCategoryMgr* categories_;
    rectables::CExpenseTable* table_;
    rectables::CExpenseRecord* record_;
    CExpenseListCtrl* list_;
    int viewCategory_;
    int editedRow_;
    int hidePrivate_;
    int choiceConfirmed_ = 1;
    int categoryAtDropDown_ = 0;
    CExpenseGenPage general_;
    CExpenseTextPage attendees_, note_;
    // A record object made for a new expense, until the list took its row.
    std::unique_ptr<rectables::CExpenseRecord> made_;
};

}  // namespace orvo::expense
