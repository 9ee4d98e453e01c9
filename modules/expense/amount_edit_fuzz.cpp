// Any bytes through the amount edit's paste and the rate text's round trip.
// First byte even: the second byte picks the separator and MaxLength, the
// rest is the clipboard's text, pasted into a field holding "12" with its
// last character selected (the question answered Yes or No by turns): the
// field keeps its text outside the selection, takes only a leading run of
// digits and separators, and the clipboard stays as it was. Odd: the rest
// is a rate text, offered to the conversion-rate dialog and confirmed as
// it is (given back whole), then stored through the lookup and read back
// to the same factor.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/expense/amount_edit.h"
#include "modules/expense/currency.h"
#include "modules/expense/currency_dialogs.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"

using namespace orvo;
using namespace orvo::expense;

namespace {

// Asks through the dialog, confirmed at once.
class DialogRates : public ExpenseRates {
public:
    explicit DialogRates(rectables::CExpenseTable* t) : table_(t) {}
    std::string answered;

protected:
    rectables::CExpenseTable* CurrencyTable() const override { return table_; }
    std::optional<std::string> AskRate(int first, int second, const std::string& offered) override {
        CConversionRateDlg dlg(table_, first, second);
        dlg.SetRateText(offered);
        (void)dlg.DoModal();
        answered = dlg.GetRateText();
        return answered;
    }

private:
    rectables::CExpenseTable* table_;
};

struct Fixture {
    testing::ScopedRoot root;
    ui::Application app;
    ui::ScriptedAnswerer answers;
    std::string folder = [] {
        std::string f = root::DesktopFolder();
        if (!files::CreateDirectories(f)) std::abort();
        return f;
    }();
    rectables::CExpenseTable table;
    int turn = 0;
};

Fixture& TheFixture() {
    static Fixture f;
    return f;
}

void Paste(Fixture& f, std::uint8_t choice, const std::string& clip) {
    static const char* const kSeparators[] = {".", ",", "\xB7", ""};
    locale::Settings s = locale::Get();
    s.monetaryDecimalSeparator = kSeparators[choice % 4];
    locale::Scoped pinned(s);
    const std::string sep = CAmountEdit::Separator();

    clipboard::ResetForTesting();
    if (!clipboard::OpenClipboard(nullptr) || !clipboard::EmptyClipboard()) std::abort();
    clipboard::HGLOBAL b = clipboard::GlobalAlloc(clipboard::GHND, clip.size() + 1);
    std::memcpy(clipboard::GlobalLock(b), clip.data(), clip.size());
    (void)clipboard::GlobalUnlock(b);
    if (!clipboard::SetClipboardData(clipboard::CF_TEXT, b) || !clipboard::CloseClipboard()) std::abort();
    const std::string held = clipboard::TextForTesting();

    ui::Panel panel(nullptr, "P");
    CAmountEdit edit(&panel, 18469);
    edit.MaxLength = (choice >> 2) % 12;
    edit.setText("12");
    edit.SetSel(1, 2);
    f.answers.boxAnswers = {++f.turn % 2 ? ui::Result::Yes : ui::Result::No};
    edit.OnPaste();
    const std::string& t = edit.text();
    if (t.size() < 1 || t[0] != '1') std::abort();
    const std::string pasted = t.substr(1);
    if (pasted != "2") {
        if (pasted != PasteFilter(held, sep).substr(0, pasted.size()) || pasted.empty()) std::abort();
        if (static_cast<int>(t.size()) > std::max(edit.MaxLength, 2)) std::abort();
        if (edit.CanUndo()) std::abort();
    }
    if (clipboard::TextForTesting() != held) std::abort();
    f.answers.boxes.clear();
    f.answers.beeps.clear();
}

void RoundTrip(Fixture& f, const std::string& rate) {
    // The dialog gives back what it was offered.
    CConversionRateDlg dlg(&f.table, 7, 23);
    dlg.SetRateText(rate);
    f.answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    (void)dlg.DoModal();
    if (dlg.GetRateText() != rate) std::abort();

    // Stored through the lookup and read again: the same factor.
    (void)files::DeleteFile(text::JoinPath(f.folder, kUserRateFile));
    if (!files::WriteWholeFile(
            text::JoinPath(f.folder, kUserRateFile),
            "[Exchange Rates]\n$(United States)_F(France)=" + rate.substr(0, rate.find_first_of("\r\n")) + "\n"))
        std::abort();
    DialogRates rates(&f.table);
    RateTable asked, read;
    asked.fill(-1.0);
    read.fill(-1.0);
    f.answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    if (rates.GetExchangeRate(asked, 23, 7, 1) != 1) std::abort();
    if (rates.GetExchangeRate(read, 23, 7, 0) != 1) std::abort();
    if (!(asked[7] == read[7]) && !(asked[7] != asked[7] && read[7] != read[7])) std::abort();
    f.answers.modalAnswers.clear();
    f.answers.boxes.clear();
}

}  // namespace

// Each rate write replaces a file: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "amount_edit_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = TheFixture();
    if (size < 2) return 0;
    if (data[0] % 2 == 0) Paste(f, data[1], std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    // At most 126 bytes: with a sign put in front the stored text still fits
    // the 127 a lookup reads.
    else
        RoundTrip(f, std::string(reinterpret_cast<const char*>(data) + 1, std::min<std::size_t>(size - 1, 126)));
    return 0;
}
