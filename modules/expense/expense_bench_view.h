// What the expense module's benchmarks of whole commands share: the view
// as the control shows it, in a form of its own, over the document of a
// data file in a scratch folder, with the module's language library, a
// desktop host whose main window is the module's main window, local time
// in UTC, the default regional settings and an answerer the benchmark
// scripts. Header-only; interface thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_view.h"
#include "platform/base/clock/locale.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense::benchutil {

// Appends `count` expenses of every type and payment in two currencies,
// dated `secondsApart` apart from Sunday 3 March 2024 (noon UTC), starting
// again after `repeatAfter`; some with attendees, notes, quotes and commas.
inline void AppendExpenses(rectables::CExpenseTable& table, int count, std::uint32_t secondsApart, int repeatAfter) {
    const std::uint32_t sunday = 1709467200;
    for (int i = 0; i < count; ++i) {
        rectables::CExpenseRecord r(table, 1);
        if (table.AppendBlankRecord(r) != rectables::kOk) std::abort();
        r.SetDate(sunday + static_cast<std::uint32_t>(i % repeatAfter) * secondsApart);
        r.SetExpenseType(i % 28);
        r.SetPaymentType(i % 8);
        r.SetCurrency(i % 3 == 0 ? 7 : 23);
        r.SetAmount(std::to_string(1 + i % 97) + ".25");
        r.SetVendor("Vendor " + std::to_string(i));
        r.SetCity(i % 2 ? "Paris" : "City, with a comma");
        if (i % 3 == 0) r.SetAttendees("Two \"quoted\" people");
        if (i % 5 == 0) r.SetNote("A note\r\nof two lines");
    }
}

class BenchView {
public:
    // `name` names the form and the scratch folder.
    explicit BenchView(const std::string& name) : dir_(name), form_(name) {
        mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
        s->resourceFile = loader::ModuleFileName(language_);
        s->appName = "Orvo Desktop";
        host_.SetUser("Orvo User", "");
        (void)frame_.Attach(host_.MainWindow());
        s->mainWnd = &frame_;
        form_.create();
        form_.showForm();
    }
    ~BenchView() {
        view_.reset();
        mfc::AfxGetModuleState()->mainWnd = nullptr;
        frame_.Detach();
    }
    BenchView(const BenchView&) = delete;
    BenchView& operator=(const BenchView&) = delete;

    // The document on a new, empty data file.
    CExpenseDoc& Document() {
        view_.reset();
        (void)document_.OpenTable(text::Utf8ToAnsi((dir_ / "Expense.dat").string()));
        return document_;
    }
    // A new view on the document, sized, after its first update.
    CExpenseView& View() {
        view_ = std::make_unique<CExpenseView>(&form_, &document_);
        view_->ShowWindow(true);
        view_->MoveWindow(0, 0, 640, 480);
        view_->OnInitialUpdate();
        app_.processMessages();
        return *view_;
    }
    ui::ScriptedAnswerer& Answers() { return answers_; }
    const testing::ScratchDir& Folder() const { return dir_; }
    const testing::ScopedRoot& Root() const { return root_; }

private:
    testing::ScopedRoot root_;
    testing::ScopedTimeZone zone_{"UTC"};
    locale::Scoped locale_{locale::Settings{}};
    testing::ScratchDir dir_;
    loader::Module language_ = loader::LoadLibrary(SPENDIX_LANG);
    ui::Application app_;
    ui::ScriptedAnswerer answers_;
    desktophost::DesktopHost host_;
    mfc::CFrameWnd frame_;
    ui::Form form_;
    CExpenseDoc document_;
    std::unique_ptr<CExpenseView> view_;
};

}  // namespace orvo::expense::benchutil
