// Test fixture: the expense view as the control shows it, in a form of its
// own, over a fresh expense table in a scratch folder, with the module's
// language library, a desktop host whose main window is the module's main
// window, local time in UTC and the default regional settings. `Fields` is
// the test's own record field set (testutil::AppendExpense); `Answers` the
// answerer the test scripts (NoAnswers: none, the toolkit's default).
// Header-only; interface thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_test_support.h"
#include "modules/expense/expense_view.h"
#include "platform/base/clock/locale.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense::testutil {

struct NoAnswers {};

template <class Fields, class Answers>
class ViewFixture : public ::testing::Test {
protected:
    // `tag` names the scratch folder, `formName` the view's form.
    ViewFixture(const char* tag, const char* formName) : dir_{tag}, form_{formName} {}

    void SetUp() override {
        ASSERT_TRUE(language_.loaded());
        rectables::ResetForTesting();
        host_ = std::make_unique<desktophost::DesktopHost>();
        host_->SetUser("Orvo User", "");
        ASSERT_TRUE(frame_.Attach(host_->MainWindow()));
        mfc::AfxGetModuleState()->mainWnd = &frame_;
        form_.create();
        form_.showForm();
        ASSERT_TRUE(document_.OpenTable(Path("Expense.dat")));
    }
    void TearDown() override {
        view_.reset();
        mfc::AfxGetModuleState()->mainWnd = nullptr;
        frame_.Detach();
        host_.reset();
        rectables::ResetForTesting();
    }

    // A file of the scratch folder as a Windows-1252 path.
    std::string Path(const std::string& name) const { return text::Utf8ToAnsi((dir_.path() / name).string()); }
    rectables::CExpenseTable& Table() { return *document_.GetTable(); }
    rectables::CExpenseRecord Add(const Fields& f) { return AppendExpense(Table(), f); }
    // The view as the control makes it: sized, then its first update and
    // the posted view state.
    CExpenseView& Open(int cx = 640, int cy = 480) {
        view_ = std::make_unique<CExpenseView>(&form_, &document_);
        view_->ShowWindow(true);
        view_->MoveWindow(0, 0, cx, cy);
        view_->OnInitialUpdate();
        app_.processMessages();
        return *view_;
    }
    void ShowCategory(int category) {
        ASSERT_TRUE(view_->CategoryCombo().SelCatID(category));
        view_->Categories().OnCategorySelected();
    }
    // The list's vendors, row by row.
    std::vector<std::string> Vendors() const {
        std::vector<std::string> v;
        for (int row = 0; row < view_->List().GetItemCount(); ++row)
            v.push_back(view_->List().RecordAt(row)->GetVendor());
        return v;
    }
    bool Execute(int id) { return view_->OnCmdMsg(static_cast<unsigned>(id), mfc::CN_COMMAND, nullptr, nullptr); }

    ::orvo::testing::ScopedTimeZone zone_{"UTC"};
    locale::Scoped locale_{locale::Settings{}};
    ::orvo::testing::ScratchDir dir_;
    ScopedLanguageLibrary language_;
    ui::Application app_;
    Answers answers_;
    std::unique_ptr<desktophost::DesktopHost> host_;
    mfc::CFrameWnd frame_;
    ui::Form form_;
    CExpenseDoc document_;
    std::unique_ptr<CExpenseView> view_;
};

}  // namespace orvo::expense::testutil
