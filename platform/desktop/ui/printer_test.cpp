/*
 * Exercises the program's single printer object: page sizes in both orientations, a two-page
 * document that becomes one PDF job with the font sent once, injected device failures that must
 * leave no job behind, and the set-up dialog driven by a scripted answerer. Printer() is shared by
 * every test, so the fixture resets it before and after each one.
 */
#include "platform/desktop/ui/printer.h"

#include <gtest/gtest.h>

#include "platform/base/files/files.h"
#include "platform/desktop/printer/pdf_test_support.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::ui {
namespace {

using printer::Call;
using printer::Orientation;

class PrinterObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends any document a failed test left open, restores the default settings and clears
        // injected faults, so one test's failure cannot hit the next.
        Printer().abort();
        Printer().setSettings({});
        printer::ResetFaultsForTesting();
    }
    void TearDown() override { SetUp(); }
    // Records the device calls that LastDocCallsForTesting reads back.
    printer::ScopedCallRecordingForTesting recording_;
};

TEST_F(PrinterObjectTest, ADocumentOfPagesBecomesOneJobInTheChosenOrientation) {
    PrinterObject& p = Printer();
    // Letter at 300 dots per inch: 8.5 in × 300 = 2550 wide; landscape swaps this to 11 × 300 =
    // 3300 by 2550.
    EXPECT_EQ(p.pageWidth(), 2550);
    p.setOrientation(Orientation::Landscape);
    EXPECT_EQ(p.pageWidth(), 3300);
    EXPECT_EQ(p.pageHeight(), 2550);
    p.title = "Two pages";
    p.beginDoc();
    EXPECT_TRUE(p.printing());
    EXPECT_EQ(p.pageNumber(), 1);
    EXPECT_THROW(p.setOrientation(Orientation::Portrait), EPrinter);
    // A positive height is the cell height, so textHeight returns it unchanged.
    p.canvas().font.height = 76;
    EXPECT_EQ(p.canvas().textHeight("X"), 76);
    p.canvas().textOut(10, 10, "one");
    p.canvas().textOut(10, 200, "still one");
    p.newPage();
    EXPECT_EQ(p.pageNumber(), 2);
    p.canvas().textOut(10, 10, "two");
    p.endDoc();
    EXPECT_FALSE(p.printing());
    EXPECT_EQ(p.pageNumber(), 0);
    EXPECT_EQ(printer::testutil::PdfPageCount(p.lastJobFile()), 2);
    // Landscape Letter in points: 11 × 72 = 792 by 8.5 × 72 = 612.
    EXPECT_EQ(printer::testutil::PdfPageSize(p.lastJobFile()), "792 x 612 pts (letter)");
    int fonts = 0;
    for (const Call& c : printer::LastDocCallsForTesting()) fonts += c.kind == Call::Kind::Font;
    EXPECT_EQ(fonts, 1) << "the font goes to the device when it changes";
}

TEST_F(PrinterObjectTest, APrinterFailureEndsTheDocumentWithoutAJob) {
    PrinterObject& p = Printer();
    // The document cannot start, so beginDoc raises with the printer's name and nothing stays
    // open.
    printer::FailNextStartDocForTesting();
    try {
        p.beginDoc();
        FAIL() << "no failure";
    } catch (const EPrinter& e) {
        EXPECT_STREQ(e.what(), "Printing failed on Orvo Printer.");
    }
    EXPECT_FALSE(p.printing());

    // The first page end fails inside newPage, which ends the whole document; endDoc then still
    // raises, and neither a job file nor a job log appears.
    printer::FailNthEndPageForTesting(1);
    p.beginDoc();
    EXPECT_THROW(p.newPage(), EPrinter);
    EXPECT_FALSE(p.printing());
    EXPECT_EQ(p.pageNumber(), 0);
    EXPECT_THROW(p.endDoc(), EPrinter);
    EXPECT_FALSE(files::Exists(printer::JobFolder() + "/job-0001.pdf"));
    EXPECT_FALSE(files::Exists(printer::JobFolder() + "/jobs.log"));
}

TEST_F(PrinterObjectTest, TheSetUpDialogsChoiceHoldsFromThenOn) {
    ScriptedAnswerer answers;
    PrinterSetupDialog dialog(nullptr, "PrinterSetupDialog1");
    std::vector<std::string> shown;
    // Each queued answer handles one modal form in turn; this one records the starting printer and
    // paper, then picks A4 landscape and presses OK.
    answers.modalAnswers.push_back([&](Form& f) {
        shown.push_back(dynamic_cast<ComboBox*>(f.findComponent("Printer"))->text());
        shown.push_back(dynamic_cast<ComboBox*>(f.findComponent("Paper"))->text());
        EXPECT_TRUE(dynamic_cast<ComboBox*>(f.findComponent("Paper"))->select("A4"));
        EXPECT_TRUE(dynamic_cast<RadioGroup*>(f.findComponent("Orientation"))->select("Landscape"));
        return Result::Ok;
    });
    EXPECT_TRUE(dialog.execute());
    EXPECT_EQ(shown, (std::vector<std::string>{"Orvo Printer", "Letter"}));
    EXPECT_EQ(Printer().settings(), (printer::Settings{"Orvo Printer", "A4", Orientation::Landscape}));
    // A4's long side at 300 dots per inch: 297 mm / 25.4 × 300 ≈ 3508.
    EXPECT_EQ(Printer().pageWidth(), 3508);

    answers.modalAnswers.push_back([&](Form& f) {
        EXPECT_EQ(dynamic_cast<ComboBox*>(f.findComponent("Paper"))->text(), "A4") << "it starts at the choice";
        EXPECT_EQ(dynamic_cast<RadioGroup*>(f.findComponent("Orientation"))->itemIndex(), 1);
        dynamic_cast<ComboBox*>(f.findComponent("Paper"))->select("Letter");
        return Result::Cancel;
    });
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(Printer().settings().paper, "A4") << "Cancel changes nothing";
    EXPECT_EQ(answers.modalDialogs, (std::vector<std::string>{"PrinterSetupDialog", "PrinterSetupDialog"}));
}

}  // namespace
}  // namespace orvo::ui
