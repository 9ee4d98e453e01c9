// The expense view's rate table: the factors that turn the currencies of
// the document's open table into the total currency, the total of the rows
// the view lists, and the two currency commands (the total-currency button,
// the preferences sheet). A rate that needs asking is asked with the
// conversion-rate dialog. Owned by its view; interface thread only.
#pragma once

#include <optional>
#include <string>

#include "modules/expense/currency.h"
#include "platform/desktop/mfc/module_state.h"

namespace orvo::expense {

class CExpenseView;

class ExpenseViewRates : public ExpenseRates {
public:
    explicit ExpenseViewRates(CExpenseView& view) : view_(view) {}

    // Registers the total-currency button's command on the view.
    void RouteCommands(mfc::CCmdTarget& target);
    // The total-currency dialog (command 18479): its currency and flags on
    // OK; the rates recomputed and the card and total refreshed either way.
    void OnTotalCurrency();
    // The preferences sheet (the host's options): on OK the last currency
    // is forgotten, the rates recomputed, the card refreshed and the list
    // repainted.
    void OnPreferences();

protected:
    rectables::CExpenseTable* CurrencyTable() const override;
    void InvalidateTotal() override;
    std::optional<std::string> AskRate(int first, int second, const std::string& offered) override;

private:
    CExpenseView& view_;
};

}  // namespace orvo::expense
