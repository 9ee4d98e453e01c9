// The conversion-rate and total-currency dialogs, the asking path of the
// rate lookup and the preferences page, driven as a person drives them
// (the action driver fills fields, picks entries and presses buttons).
#include "modules/expense/currency_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "modules/expense/expense_config_page.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_test_support.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/format.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"

namespace orvo::expense::currency_dialogs_test {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Currency numbers as the expense table numbers them. kMiles is the distance unit, which the rate
// lookup asks about like any other currency.
constexpr int kUS = 23, kFrance = 7, kGermany = 8, kEuro = 37, kMiles = rectables::kDistanceCurrency;
// Custom currency i has number S + i: custom 1 comes back as S + 1 when it is chosen in the
// total-currency list.
constexpr int S = rectables::kStandardCurrencyCount;

// What one driven modal run leaves behind: the value the modal returned and the driver's log of
// what it saw and did, which assertions search as text.
struct Drive {
    std::intptr_t result = 0;
    std::string log;
};
// Runs `modal` with the action driver answering from `answers`.
template <typename F>
Drive Driven(const std::vector<std::string>& answers, F modal) {
    std::ostringstream out, log;
    ui::ActionDriver driver(out, log);
    EXPECT_TRUE(driver.parse(answers)) << driver.error();
    Drive d;
    d.result = modal();
    d.log = log.str();
    return d;
}

// Copies the current locale settings and changes only the monetary decimal separator. Tests pass
// the result to locale::Scoped so the change ends with the scope.
locale::Settings MoneySeparator(const std::string& sep) {
    locale::Settings s = locale::Get();
    s.monetaryDecimalSeparator = sep;
    return s;
}

// Rates whose questions go to a script instead of the dialog: each answer
// is the text given back, nullopt a Cancel.
class ScriptedRates : public ExpenseRates {
public:
    explicit ScriptedRates(CExpenseTable* t) : table(t) {}
    // One question put to AskRate. The defaulted == lets a test compare a whole question, offered
    // text included, in one expectation.
    struct Ask {
        int first, second;
        std::string offered;
        bool operator==(const Ask&) const = default;
    };
    CExpenseTable* table;
    std::vector<Ask> asked;
    std::vector<std::optional<std::string>> script;  // empty: the offer is confirmed as it is

protected:
    CExpenseTable* CurrencyTable() const override { return table; }
    // Every question is recorded before it is answered. Answers are taken from the front of the
    // script in order, so the nth question gets the nth entry. Once the script runs out, the offer
    // comes back unchanged, as a confirm would.
    std::optional<std::string> AskRate(int first, int second, const std::string& offered) override {
        asked.push_back({first, second, offered});
        if (script.empty()) return offered;
        auto a = script.front();
        script.erase(script.begin());
        return a;
    }
};

class CurrencyDialogs : public ::testing::Test {
protected:
    // Each test starts with no user rate file and a default file giving United States 1.0, France
    // 0.5 and Germany 0.25. A default lookup from dollars therefore yields 0.5 for France and 0.25
    // for Germany.
    void SetUp() override {
        (void)files::DeleteFile(UserFile());
        testing::WriteAll(text::JoinPath(root::DesktopFolder(), "Currency.ini"),
                          "[Exchange Rates]\nUnited States=1.0\nFrance=0.5\nGermany=0.25\n");
    }
    // The user file is deleted again, so no stored rate leaks into the next test.
    void TearDown() override { (void)files::DeleteFile(UserFile()); }
    static std::string UserFile() { return text::JoinPath(root::DesktopFolder(), "Currency_User.ini"); }
    // Appends a blank record to the fixture's table and sets currency, amount text and expense
    // type. Type 0 is a plain expense; kMileageType makes it a distance record.
    CExpenseRecord Record(int currency, const char* amount, int type = 0) {
        CExpenseRecord r(table_, 1);
        EXPECT_EQ(table_.AppendBlankRecord(r), rectables::kOk);
        r.SetCurrency(currency);
        r.SetAmount(amount);
        r.SetExpenseType(type);
        return r;
    }
    // Reads one key from the user file's [Exchange Rates] section. It is nullopt when the key was
    // never written.
    std::optional<std::string> Stored(const std::string& key) {
        return registry::Profile(UserFile()).Get("Exchange Rates", key);
    }

    // Members are built in this order, so the application and language library exist before the
    // table and are destroyed after it.
    ui::Application app_;
    testutil::ScopedLanguageLibrary lang_;
    CExpenseTable table_;
};

// ---- the conversion-rate dialog -------------------------------------------------------------

TEST_F(CurrencyDialogs, ARateWithASignOpensTheSecondDirectionAndTheAnswerCarriesTheChoice) {
    // The offer's decimal text depends on the monetary separator, so it is pinned for the expected
    // "0.5".
    locale::Scoped pinned(MoneySeparator("."));
    CConversionRateDlg dlg(&table_, kFrance, kUS);
    // A leading minus in the rate text selects the second direction: the log shows entry 1
    // selected and the edit holding "0.5". After the driver picks entry 0 and presses OK, the text
    // comes back unsigned, m_direction is 0 and the label next to the edit shows F.
    dlg.SetRateText("-0.5");
    Drive d = Driven({"--fill", "18468=#0", "--answer", "OK"}, [&] { return dlg.DoModal(); });
    EXPECT_EQ(d.result, mfc::IDOK) << d.log;
    // First sight: entry 1 with the rate without its sign, and the second
    // currency's symbol after it; entry 0 then shows the first's.
    for (const char* line :
         {"Dialog CConversionRateDlg \"Conversion Rate\"",
          "Label 18470 \"Please enter the conversion rate for,\\n\\rF (France) and $ (United States):\"",
          "ComboBox 18468 text=\"F1 (France)\" index=1 dropwidth=120", "Edit 18469 text=\"0.5\"", "Label 18471 \"$\""})
        EXPECT_NE(d.log.find(line), std::string::npos) << line << "\n" << d.log;
    EXPECT_EQ(dlg.GetRateText(), "0.5");
    EXPECT_EQ(dlg.m_direction, 0);
    EXPECT_EQ(dlg.m_symbolLabel, "F");
    // The entries name the constructor's second currency first ($ before F here). Each entry's
    // item data is its index.
    EXPECT_EQ(dlg.DirectionList().items, (std::vector<std::string>{"$1 (United States)", "F1 (France)"}));
    EXPECT_EQ(dlg.DirectionList().GetItemData(1), 1);
    EXPECT_EQ(dlg.RateField().MaxLength, 10);

    // Entry 1 kept gives the sign back; the whole offer shows even beyond
    // the field's MaxLength.
    CConversionRateDlg again(&table_, kUS, kFrance);
    again.SetRateText("-0.500000000000000");
    d = Driven({"--answer", "OK"}, [&] { return again.DoModal(); });
    EXPECT_EQ(d.result, mfc::IDOK) << d.log;
    EXPECT_EQ(again.GetRateText(), "-0.500000000000000");
    // The label names the currencies in constructor order, so swapping the arguments swaps them in
    // the prompt.
    EXPECT_NE(d.log.find("rate for,\\n\\r$ (United States) and F (France):"), std::string::npos) << d.log;
}

TEST_F(CurrencyDialogs, AnEmptyOrZeroRateIsRefusedAndTheDialogStays) {
    // With "," as separator, "0,000" must parse as zero and "0,5" as one half.
    locale::Scoped pinned(MoneySeparator(","));
    CConversionRateDlg dlg(&table_, kFrance, kUS);
    dlg.SetRateText("1");
    // Sequence: empty the field and press OK, answer the warning with OK; fill "0,000" and press
    // OK, answer the warning again; fill "0,5" and press OK, which closes the dialog. Both
    // refusals keep the dialog open.
    Drive d = Driven({"--fill", "18469=", "--answer", "OK", "--answer", "OK", "--fill", "18469=0,000", "--answer", "OK",
                      "--answer", "OK", "--fill", "18469=0,5", "--answer", "OK"},
                     [&] { return dlg.DoModal(); });
    EXPECT_EQ(d.result, mfc::IDOK) << d.log;
    EXPECT_EQ(dlg.GetRateText(), "0,5");
    // The expected box text comes from the string resource, so the check does not depend on its
    // wording.
    const std::string box = "(warning): \"" + mfc::LoadString(IDS_RATE_NOT_ZERO) + "\" -> OK";
    const auto first = d.log.find(box);
    ASSERT_NE(first, std::string::npos) << d.log;
    // The second search starts past the first hit, so the empty text and the zero text must each
    // have raised their own warning.
    EXPECT_NE(d.log.find(box, first + 1), std::string::npos) << d.log;

    CConversionRateDlg cancelled(&table_, kFrance, kUS);
    // Cancel returns IDCANCEL even after a valid rate was typed.
    d = Driven({"--fill", "18469=2", "--answer", "Cancel"}, [&] { return cancelled.DoModal(); });
    EXPECT_EQ(d.result, mfc::IDCANCEL);
}

// ---- the total-currency dialog --------------------------------------------------------------

TEST_F(CurrencyDialogs, AdjustAsksEachOtherCurrencyOnceInRowOrder) {
    // With dollars as the total, only the euro rows and the mileage row need a rate. The mileage
    // row is asked about as kMiles, not by its stored dollar currency. Euro appears twice but is
    // asked once, in the order of first appearance.
    const std::vector<CExpenseRecord> rows = {Record(kUS, "1"),   Record(kEuro, "2"),
                                              Record(kUS, "3"),   Record(kUS, "4", rectables::kMileageType),
                                              Record(kEuro, "5"), Record(kUS, "6")};
    ScriptedRates rates(&table_);
    CTotalCurrencyDlg dlg(&table_, kUS, 1, 0, &rates, rows);
    Drive d = Driven({"--answer", "Adjust Currency Rates...", "--fill", "18485=1", "--answer", "OK"},
                     [&] { return dlg.DoModal(); });
    EXPECT_EQ(d.result, mfc::IDOK) << d.log;
    ASSERT_EQ(rates.asked.size(), 2u);
    EXPECT_EQ(rates.asked[0].first, kEuro);
    EXPECT_EQ(rates.asked[0].second, kUS);
    EXPECT_EQ(rates.asked[1].first, kMiles);
    EXPECT_EQ(rates.asked[1].second, kUS);
    // The empty script confirms every offer, so no message box of any kind is shown during the
    // adjust.
    EXPECT_EQ(d.log.find("MessageBox"), std::string::npos) << d.log;
    EXPECT_EQ(dlg.m_totalCurrency, kUS);
    EXPECT_EQ(dlg.m_showConversion, 1);
    EXPECT_EQ(dlg.m_includeAll, 1);
}

TEST_F(CurrencyDialogs, AdjustWithEveryRowInTheTotalCurrencyOnlySaysSo) {
    ScriptedRates rates(&table_);
    // Two cases share one ScriptedRates: every row already in francs, and no rows at all. In both,
    // Adjust only shows the notice, and the final empty check covers both runs.
    for (const std::vector<CExpenseRecord>& rows :
         {std::vector<CExpenseRecord>{Record(kFrance, "1"), Record(kFrance, "2")}, std::vector<CExpenseRecord>{}}) {
        CTotalCurrencyDlg dlg(&table_, kFrance, 1, 1, &rates, rows);
        // OK dismisses the notice; Cancel then closes the dialog itself, hence IDCANCEL.
        Drive d = Driven({"--answer", "Adjust Currency Rates...", "--answer", "OK", "--answer", "Cancel"},
                         [&] { return dlg.DoModal(); });
        EXPECT_EQ(d.result, mfc::IDCANCEL) << d.log;
        EXPECT_NE(d.log.find("\": \"There are no currency rates to adjust.  All the expense "
                             "items have the same currency as the total.\" -> OK"),
                  std::string::npos)
            << d.log;
    }
    EXPECT_TRUE(rates.asked.empty());
}

TEST_F(CurrencyDialogs, TheListHoldsEveryCurrencyWithACountryAndAChoiceChangesTheTotalCurrency) {
    // Custom 0 gets a symbol but no country; custom 1 gets both. Only the second may appear in the
    // list.
    ASSERT_EQ(table_.SetCustomCurrency(0, "", "X", 1033), rectables::kOk);
    ASSERT_EQ(table_.SetCustomCurrency(1, "Euroland", "EU$", 1033), rectables::kOk);
    ScriptedRates rates(&table_);
    CTotalCurrencyDlg dlg(&table_, kUS, 0, 0, &rates, {});
    Drive d = Driven({"--fill", "18441=EU$ (Euroland)", "--answer", "OK"}, [&] { return dlg.DoModal(); });
    EXPECT_EQ(d.result, mfc::IDOK) << d.log;
    // The chosen entry's item data is its currency number: custom 1 is S + 1.
    EXPECT_EQ(dlg.m_totalCurrency, S + 1);
    EXPECT_EQ(dlg.m_includeAll, 0);  // handed back as it came
    auto& list = dlg.Item<mfc::CComboBox>(IDC_CURRENCY_LIST);
    int withCountry = 0;
    // Counts every standard currency and the four custom slots (S to S + 3) that have a country,
    // which must equal the list's length. A currency without a country is left out, as the "X ()"
    // check confirms.
    for (int i = 0; i <= S + 3; ++i) {
        rectables::CCurInfo info;
        (void)table_.GetCurrencyInfo(i, info);
        withCountry += info.GetCountryString().empty() ? 0 : 1;
    }
    EXPECT_EQ(list.GetCount(), withCountry);
    for (int i = 0; i < list.GetCount(); ++i) {
        EXPECT_NE(list.items[static_cast<std::size_t>(i)], "X ()");
        if (list.items[static_cast<std::size_t>(i)] == "F (France)") {
            EXPECT_EQ(list.GetItemData(i), kFrance);
        }
    }
    // The list opens showing the total currency passed to the constructor.
    EXPECT_NE(d.log.find("ComboBox 18441 text=\"$ (United States)\""), std::string::npos) << d.log;
}

// ---- the asking path of the lookup ----------------------------------------------------------

TEST_F(CurrencyDialogs, TheOfferFollowsTheDialogsConventionAndAConfirmedRateIsStored) {
    locale::Scoped pinned(MoneySeparator(","));
    ScriptedRates rates(&table_);
    // -1.0 marks an entry as not yet known, so the test can tell which entries a lookup wrote.
    RateTable t;
    t.fill(-1.0);
    // "$(United States)" sorts first: the default file's 0.5 / 1.0 is
    // offered as "1 dollar is worth ... francs" reversed, with the user's
    // separator; confirmed unchanged it is written and gives 0.5.
    ASSERT_EQ(rates.GetExchangeRate(t, kUS, kFrance, 1), 1);
    ASSERT_EQ(rates.asked.size(), 1u);
    EXPECT_EQ(rates.asked[0], (ScriptedRates::Ask{kFrance, kUS, "-0,500000000000000"}));
    EXPECT_DOUBLE_EQ(t[kFrance], 0.5);
    // The file gets "." as separator and no sign, whatever the user's separator and the offer's
    // sign.
    EXPECT_EQ(Stored("$(United States)_F(France)"), "0.500000000000000");
    t.fill(-1.0);
    ASSERT_EQ(rates.GetExchangeRate(t, kUS, kFrance, 0), 1);
    EXPECT_DOUBLE_EQ(t[kFrance], 0.5);
    // The other way round the same key; an answer in the first direction.
    rates.script = {std::string("4")};
    ASSERT_EQ(rates.GetExchangeRate(t, kFrance, kUS, 1), 1);
    EXPECT_EQ(rates.asked[1], (ScriptedRates::Ask{kUS, kFrance, "0,500000000000000"}));
    EXPECT_EQ(Stored("$(United States)_F(France)"), "4");
    EXPECT_DOUBLE_EQ(t[kUS], 0.25);
    ASSERT_EQ(rates.GetExchangeRate(t, kUS, kFrance, 0), 1);
    EXPECT_DOUBLE_EQ(t[kFrance], 4.0);
    // What configparser reads is what was written.
    const std::string script = text::JoinPath(root::DesktopFolder(), "read.py");
    testing::WriteAll(script,
                      "import configparser, sys\n"
                      "p = configparser.ConfigParser(interpolation=None)\n"
                      "p.optionxform = str\n"
                      "p.read(sys.argv[1], encoding='cp1252')\n"
                      "print(p['Exchange Rates']['$(United States)_F(France)'])\n");
    std::string out;
    ASSERT_EQ(testing::RunCommand("python3 '" + script + "' '" + UserFile() + "'", &out), 0) << out;
    EXPECT_EQ(out, "4\n");
}

TEST_F(CurrencyDialogs, ACancelChangesNothingAndAFileThatCannotBeWrittenKeepsTheRateForTheRun) {
    // "." is pinned so the "-3" answer below parses as minus three.
    locale::Scoped pinned(MoneySeparator("."));
    ScriptedRates rates(&table_);
    RateTable t;
    t.fill(-1.0);
    // A single Cancel: the lookup returns 0, the entry keeps its -1.0, and nothing is written, not
    // even an empty user file.
    rates.script = {std::nullopt};
    EXPECT_EQ(rates.GetExchangeRate(t, kUS, kGermany, 1), 0);
    EXPECT_EQ(t[kGermany], -1.0);
    EXPECT_FALSE(files::Exists(UserFile()));
    // A folder where the file should be: the write fails.
    ASSERT_TRUE(files::CreateDirectories(UserFile()));
    // Catches message boxes shown while it lives, so the failed write's notice can be checked.
    ui::ScriptedAnswerer boxes;
    // Asked with Germany first, a signed answer is the plain direction: "-3" gives the German
    // entry 3.0 in a dollar total.
    rates.script = {std::string("-3")};
    ASSERT_EQ(rates.GetExchangeRate(t, kUS, kGermany, 1), 1);
    EXPECT_DOUBLE_EQ(t[kGermany], 3.0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, mfc::AfxFormatStrings(mfc::LoadString(IDS_RATE_NOT_STORED),
                                                         {CurrencyRateFile::FromProfile().UserFile()}));
    EXPECT_NE(boxes.boxes[0].text.find("Currency_User.ini"), std::string::npos);
    t.fill(-1.0);
    // Without asking, the lookup still returns 3.0, so the rate that could not be written is kept
    // in memory by this object.
    ASSERT_EQ(rates.GetExchangeRate(t, kUS, kGermany, 0), 1);
    EXPECT_DOUBLE_EQ(t[kGermany], 3.0);
    // Another view starts from the files again.
    ScriptedRates other(&table_);
    // A new object has no such memory and falls back to the default file: Germany 0.25 over United
    // States 1.0 gives 0.25.
    ASSERT_EQ(other.GetExchangeRate(t, kUS, kGermany, 0), 1);
    EXPECT_DOUBLE_EQ(t[kGermany], 0.25);
    // The folder is removed so TearDown's delete and later tests find the path free.
    ASSERT_TRUE(files::RemoveDirectory(UserFile()));
}

TEST_F(CurrencyDialogs, ACancelInAdjustStopsAndKeepsTheRatesConfirmedBefore) {
    ScriptedRates rates(&table_);
    // France is answered "2", Germany is cancelled, and "9" is never used: the cancel ends the
    // adjust before the euro row is reached.
    rates.script = {std::string("2"), std::nullopt, std::string("9")};
    const std::vector<CExpenseRecord> rows = {Record(kFrance, "1"), Record(kGermany, "2"), Record(kEuro, "3")};
    CTotalCurrencyDlg dlg(&table_, kUS, 1, 0, &rates, rows);
    Drive d = Driven({"--answer", "Adjust Currency Rates...", "--answer", "Cancel"}, [&] { return dlg.DoModal(); });
    EXPECT_EQ(d.result, mfc::IDCANCEL) << d.log;
    EXPECT_EQ(rates.asked.size(), 2u);
    // Asked with France first, the answer's sign is flipped on the way into the file: "2" is
    // stored as "-2". A later Cancel of the whole dialog does not undo it.
    EXPECT_EQ(Stored("$(United States)_F(France)"), "-2");
    EXPECT_FALSE(Stored("$(United States)_DM(Germany)"));
}

// ---- the preferences page -------------------------------------------------------------------

class Preferences : public CurrencyDialogs {
protected:
    // Custom 0 (Nordland) is the default and custom 1 has no country. Dirty flags are cleared
    // after the setup writes, so Flags() later shows only what the page stored.
    void SetUp() override {
        CurrencyDialogs::SetUp();
        ASSERT_EQ(table_.SetCustomCurrency(0, "Nordland", "N$", 1033), rectables::kOk);
        ASSERT_EQ(table_.SetCustomCurrency(1, "", "X", 1033), rectables::kOk);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(table_.SetCustomDirtyFlag(i, 0), rectables::kOk);
        table_.SetDefaultCurrency(S);  // Nordland
        ASSERT_TRUE(page_.Create());
    }
    void Fill(int id, const std::string& text) {
        // Types into the control as a user would, so edit length limits and list updates apply.
        // The ASSERT ends only this helper, not the test.
        ASSERT_EQ(page_.Item<mfc::CWnd>(id).window().typeText(text), ui::Drive::Done) << id;
    }
    // Kill-active then apply is the order the sheet uses on OK. The table is written only here,
    // not while typing.
    void Ok() {
        ASSERT_TRUE(page_.OnKillActive());
        ASSERT_TRUE(page_.OnApply());
    }
    // The entries of the default-currency list, in display order.
    std::vector<std::string> Entries() { return page_.Item<mfc::CComboBox>(IDC_DEFAULT_CURRENCY).items; }
    bool Listed(const std::string& entry) {
        const auto e = Entries();
        return std::find(e.begin(), e.end(), entry) != e.end();
    }
    // Dirty flags of the four custom slots, 0 to 3.
    std::vector<int> Flags() {
        std::vector<int> f;
        for (int i = 0; i < 4; ++i) f.push_back(table_.GetCustomDirtyFlag(i));
        return f;
    }
    // Custom slot i is currency number S + i.
    rectables::CCurInfo Custom(int i) {
        rectables::CCurInfo info;
        (void)table_.GetCurrencyInfo(S + i, info);
        return info;
    }
    CExpenseConfigPage page_{&table_};
};

TEST_F(Preferences, TheListsShowTheCurrenciesWithACountryAndTheUnitsInTheirOrder) {
    EXPECT_FALSE(Listed("X ()"));
    EXPECT_TRUE(Listed("N$ (Nordland)"));
    auto& list = page_.Item<mfc::CComboBox>(IDC_DEFAULT_CURRENCY);
    ASSERT_GE(list.GetCurSel(), 0);
    EXPECT_EQ(list.text(), "N$ (Nordland)");
    // The selected entry's item data is the default currency's number, so custom 0 gives S.
    EXPECT_EQ(list.GetItemData(list.GetCurSel()), S);
    EXPECT_EQ(page_.Item<mfc::CComboBox>(IDC_MILEAGE_UNIT).items, (std::vector<std::string>{"Miles", "Kilometers"}));
    EXPECT_EQ(page_.Item<orvocore::COrvoEdit>(IDC_CUSTOM_COUNTRY_FIRST).MaxLength, 15);
    // IDs run consecutively per slot, so FIRST + 3 is the fourth slot's symbol edit.
    EXPECT_EQ(page_.Item<orvocore::COrvoEdit>(IDC_CUSTOM_SYMBOL_FIRST + 3).MaxLength, 3);
    EXPECT_EQ(page_.GetDlgItemText(IDC_CUSTOM_SYMBOL_FIRST + 1), "X");
    // Re-typing the same texts changes nothing.
    Fill(IDC_CUSTOM_COUNTRY_FIRST, "Nordland");
    Fill(IDC_CUSTOM_SYMBOL_FIRST, "N$");
    Ok();
    // Text equal to what is stored is not a change: no flag is set, and the default and distance
    // unit stay.
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(table_.GetDefaultCurrency(), S);
    EXPECT_EQ(table_.GetDistanceUnit(), 0);
}

TEST_F(Preferences, ACountryTypedJoinsTheDefaultListAtOnceAndOkStoresOnlyWhatChanged) {
    Fill(IDC_CUSTOM_COUNTRY_FIRST + 1, "Euroland");
    // The list follows the country edit at once. The entry uses the slot's current symbol and is
    // renamed when the symbol changes.
    EXPECT_TRUE(Listed("X (Euroland)"));
    Fill(IDC_CUSTOM_SYMBOL_FIRST + 1, "EU$");
    EXPECT_TRUE(Listed("EU$ (Euroland)"));
    EXPECT_FALSE(Listed("X (Euroland)"));
    Fill(IDC_DEFAULT_CURRENCY, "EU$ (Euroland)");
    EXPECT_EQ(page_.m_defaultCurrency, S + 1);
    Fill(IDC_MILEAGE_UNIT, "Kilometers");
    // Typing stops at the edit's limit.
    Fill(IDC_CUSTOM_SYMBOL_FIRST + 2, "ABCD");
    EXPECT_EQ(page_.GetDlgItemText(IDC_CUSTOM_SYMBOL_FIRST + 2), "ABC");
    EXPECT_EQ(table_.GetDefaultCurrency(), S);  // nothing before OK
    Ok();
    // Only slots 1 and 2 changed, so only they are flagged. Slot 2 is stored with its new symbol
    // though it has no country.
    EXPECT_EQ(Flags(), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(Custom(1), rectables::CCurInfo("Euroland", "EU$", 1033));
    EXPECT_EQ(Custom(2), rectables::CCurInfo("", "ABC", 1033));
    EXPECT_EQ(table_.GetDefaultCurrency(), S + 1);
    // Distance unit 1 is the list's second entry, Kilometers.
    EXPECT_EQ(table_.GetDistanceUnit(), 1);
}

TEST_F(Preferences, EmptyingTheDefaultsCountryKeepsTheDefault) {
    Fill(IDC_CUSTOM_COUNTRY_FIRST, "");
    EXPECT_FALSE(Listed("N$ (Nordland)"));
    // Emptying the country removes the default's own entry, so the list has no selection.
    EXPECT_EQ(page_.Item<mfc::CComboBox>(IDC_DEFAULT_CURRENCY).GetCurSel(), -1);
    Ok();
    // With nothing selected, OK keeps the old default while still storing the emptied country.
    EXPECT_EQ(table_.GetDefaultCurrency(), S);
    EXPECT_EQ(Custom(0), rectables::CCurInfo("", "N$", 1033));
    EXPECT_EQ(Flags(), (std::vector<int>{1, 0, 0, 0}));
}

TEST_F(Preferences, CancelInTheSheetLeavesTheTableUntouched) {
    // A page of its own in a sheet, not page_, so the sheet drives its whole lifecycle.
    CExpenseConfigPage page(&table_);
    orvocore::COrvoPropertySheet sheet(mfc::LoadString(IDS_PREFERENCES));
    sheet.ShowApplyButton(false);
    sheet.AddPage(&page);
    Drive d = Driven(
        {"--fill", "18452=Sudland", "--fill", "18333=Kilometers", "--fill", "18441=F (France)", "--answer", "Cancel"},
        [&] { return sheet.DoModal(); });
    EXPECT_EQ(d.result, mfc::IDCANCEL) << d.log;
    EXPECT_NE(d.log.find("Dialog COrvoPropertySheet \"Preferences\""), std::string::npos) << d.log;
    // With the Apply button hidden, nothing but OK could store the edits, and Cancel discards them
    // all.
    EXPECT_EQ(d.log.find("&Apply"), std::string::npos) << d.log;
    EXPECT_EQ(Custom(0), rectables::CCurInfo("Nordland", "N$", 1033));
    EXPECT_EQ(table_.GetDefaultCurrency(), S);
    EXPECT_EQ(table_.GetDistanceUnit(), 0);
    EXPECT_EQ(Flags(), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace orvo::expense::currency_dialogs_test
