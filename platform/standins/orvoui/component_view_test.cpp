// The component view's print framework on a small view whose rows are
// boxes of given heights: the standard dialog's range caption, the copies
// chosen reaching the job, and a row taller than a whole page.
#include "platform/standins/orvoui/component_view.h"

#include <gtest/gtest.h>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/printer/pdf_test_support.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/form.h"

namespace orvo::orvoui {
namespace {

// A row: its name drawn in a box `height` device units tall, only when
// the whole box fits.
class BoxItem : public COrvoPrintItem {
public:
    BoxItem(std::string name, int height) : name_(std::move(name)), height_(height) {}
    int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) override {
        if (remaining.top + height_ > remaining.bottom) {
            remaining.top = remaining.bottom;
            return 2;
        }
        if (!measure) dc.TextOut(remaining.left, remaining.top, name_);
        consumed = {remaining.left, remaining.top, remaining.right, remaining.top + height_};
        remaining.top += height_;
        return 0;
    }
    void SetRestart(bool) override {}

private:
    std::string name_;
    int height_;
};

class BoxView : public COrvoUIComponentView {
public:
    std::vector<std::pair<std::string, int>> rows;
    std::string rangeLabel;  // empty: the base's
    std::vector<unsigned> hookSaw;

    void SetUpPrintDialog(mfc::PrintDlgSettings& dialog) override {
        dialog.flags |= mfc::PD_ENABLEPRINTHOOK;
        dialog.hook = [this](mfc::CPrintDialogWnd&, unsigned m, std::intptr_t, std::intptr_t) {
            hookSaw.push_back(m);
            return false;
        };
    }
    int PrepareReport(CPrintInfo&) override {
        for (unsigned i = 0; i < rows.size(); ++i) m_printRows.push_back(i);
        return 1;
    }
    std::unique_ptr<COrvoPrintItem> CreatePrintItem(int row) override {
        const auto& r = rows.at(static_cast<std::size_t>(row));
        return std::make_unique<BoxItem>(r.first, r.second);
    }
    std::string GetPrintRangeLabelForRec() override {
        return rangeLabel.empty() ? COrvoUIComponentView::GetPrintRangeLabelForRec() : rangeLabel;
    }
    std::string PrintTitle() override { return "Boxes"; }
};

class PrintFramework : public ::testing::Test {
protected:
    // Answers the print dialog: notes the "All" button's caption, types
    // `copies` into the copies field and prints.
    void Answer(const std::string& copies) {
        answers_.modalAnswers.push_back([this, copies](ui::Form& f) {
            auto& d = dynamic_cast<mfc::CPrintDialogWnd&>(f);
            allCaption_ = d.GetDlgItemText(mfc::kRangeAll);
            d.SetDlgItemText(mfc::kCopiesEdit, copies);
            return ui::Result::Ok;
        });
    }
    std::string LastLogLine() {
        std::string log;
        EXPECT_TRUE(files::ReadWholeFile(text::JoinPath(printer::JobFolder(), "jobs.log"), &log));
        const auto end = log.rfind('\n');
        const auto start = log.rfind('\n', end - 1);
        return log.substr(start == std::string::npos ? 0 : start + 1,
                          end - (start == std::string::npos ? 0 : start + 1));
    }
    ui::Application app_;
    ui::ScriptedAnswerer answers_;
    std::string allCaption_;
};

TEST_F(PrintFramework, TheStandardDialogNamesRecordsAndTheCopiesReachTheJob) {
    BoxView v;
    v.rows = {{"first", 100}, {"second", 100}};
    Answer("3");
    ASSERT_TRUE(v.PrintRecords());
    EXPECT_EQ(allCaption_, "&All records");
    ASSERT_FALSE(v.hookSaw.empty()) << "the view's own hook still runs";
    EXPECT_EQ(v.hookSaw.front(), mfc::WM_INITDIALOG);
    const std::string job = text::FileNamePart(v.JobFile());
    EXPECT_EQ(LastLogLine(), job + " title=Boxes pages=1 copies=3");

    // A view's own caption; copies the field cannot read count as one.
    v.rangeLabel = "&Every box";
    Answer("none");
    ASSERT_TRUE(v.PrintRecords());
    EXPECT_EQ(allCaption_, "&Every box");
    EXPECT_EQ(LastLogLine(), text::FileNamePart(v.JobFile()) + " title=Boxes pages=1 copies=1");
}

TEST_F(PrintFramework, ARowTallerThanAPageIsLeftOutAndTheOthersPrint) {
    printer::ScopedCallRecordingForTesting recording;
    BoxView v;
    // Letter at 300 dots per inch: 3300 units of page, less the margins.
    v.rows = {{"before", 100}, {"giant", 4000}, {"after", 100}};
    Answer("1");
    ASSERT_TRUE(v.PrintRecords());
    const std::string text = printer::testutil::PdfText(v.JobFile());
    EXPECT_NE(text.find("before"), std::string::npos) << text;
    EXPECT_NE(text.find("after"), std::string::npos) << text;
    EXPECT_EQ(text.find("giant"), std::string::npos) << text;
    // "giant" could not fit below "before": it was tried on a fresh page
    // before it was left out, and "after" follows on that page.
    EXPECT_EQ(printer::testutil::PdfPageCount(v.JobFile()), 2);
    for (const printer::Call& c : printer::LastDocCallsForTesting())
        if (c.kind == printer::Call::Kind::Text) {
            EXPECT_LE(c.rect.bottom, 3300 - COrvoUIComponentView::kMargin) << c.text;
        }
}

}  // namespace
}  // namespace orvo::orvoui
