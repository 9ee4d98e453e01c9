// The two currency dialogs. CConversionRateDlg asks the rate between two
// currencies as "1 <one currency> = <rate> <the other>", the direction
// chosen in a list; its rate text carries the direction as a leading "-"
// (entry 1: one unit of the first currency is worth the rate in the
// second). CTotalCurrencyDlg chooses the total's currency and whether the
// card shows converted amounts, and asks the rate of every currency of
// the listed expenses at once. The table and the rates are not owned.
// Interface thread only.
#pragma once

#include <string>
#include <vector>

#include "modules/expense/amount_edit.h"
#include "modules/expense/currency.h"
#include "platform/standins/orvocore/orvo_controls.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

class CConversionRateDlg : public orvocore::CBaseDialog {
public:
    // The rate between `first` and `second` (currency numbers of `table`).
    CConversionRateDlg(const rectables::CExpenseTable* table, int first, int second);

    // The rate offered: a leading "-" chooses entry 1. Shown whole, even
    // beyond the field's MaxLength.
    void SetRateText(const std::string& text) { m_rateText = text; }
    // After OK: "-" and the rate for entry 1, the rate alone for entry 0.
    std::string GetRateText() const { return m_direction == 1 ? "-" + m_rateText : m_rateText; }

    bool OnInitDialog() override;
    // Refuses (with a message, the dialog stays) a rate that is empty or
    // reads as 0: stored, it would count every amount of the currency as 0.
    void OnOK() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    void OnDirectionClosed();

    CAmountEdit& RateField() { return *rate_; }
    orvocore::COrvoComboBox& DirectionList() { return *direction_; }

    std::string m_rateText, m_prompt, m_symbolLabel;
    int m_direction = 0;

private:
    void SetSymbolLabel() { m_symbolLabel = m_direction == 1 ? secondSymbol_ : firstSymbol_; }

    const rectables::CExpenseTable* table_;
    int first_, second_;
    std::string firstSymbol_, secondSymbol_;
    CAmountEdit* rate_;
    orvocore::COrvoComboBox* direction_;
};

class CTotalCurrencyDlg : public orvocore::CBaseDialog {
public:
    // `rows` are the records the view lists, in row order; `rates` asks and
    // stores the rates of Adjust.
    CTotalCurrencyDlg(const rectables::CExpenseTable* table, int totalCurrency, int includeAll, int showConversion,
                      ExpenseRates* rates, std::vector<rectables::CExpenseRecord> rows, mfc::CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    void FillCurrencies();
    void OnCurrencyChosen();
    // Asks each listed currency's rate into the total currency once, in
    // row order, the distance unit for mileage rows; stops at a Cancel.
    // Says so when every row is in the total currency.
    void OnAdjustRates();

    int m_totalCurrency, m_includeAll, m_showConversion;

private:
    const rectables::CExpenseTable* table_;
    ExpenseRates* rates_;
    std::vector<rectables::CExpenseRecord> rows_;
};

// "symbol (country)" of a currency.
std::string CurrencyLabel(const rectables::CCurInfo& info);

}  // namespace orvo::expense
