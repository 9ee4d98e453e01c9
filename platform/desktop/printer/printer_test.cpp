/*
 * Exercises the printer device context end to end. Each test opens a DeviceContext and drives it
 * through StartDoc, StartPage, drawing calls, EndPage and EndDoc. It then checks the job by
 * reading the PDF back with the pdf_test_support helpers, by rendering pages to pixels, or by
 * scanning the job folder and its jobs.log. Some tests inject failures through the ForTesting
 * hooks and files::fault. Others turn on call recording and compare LastDocCallsForTesting with
 * the calls they made. Job numbers come from the files already in the job folder, so expectations
 * such as JobPath(1) assume the folder starts without earlier jobs.
 */
#include "platform/desktop/printer/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/printer/pdf_test_support.h"

namespace orvo::printer {
namespace {

using testutil::PdfPageCount;
using testutil::PdfPagePixels;
using testutil::PdfPageSize;
using testutil::PdfText;

// Calls ResetFaultsForTesting when built and again when destroyed, so a fault a test injects but
// does not use cannot reach the next test.
struct FaultReset {
    FaultReset() { ResetFaultsForTesting(); }
    ~FaultReset() { ResetFaultsForTesting(); }
};

// Path of job file n in the job folder, with the number zero-padded to four digits: 1 gives
// job-0001.pdf.
std::string JobPath(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "job-%04d.pdf", n);
    return text::JoinPath(JobFolder(), name);
}

TEST(Printer, PaperAndOrientationGivePageSizesInDotsAndPoints) {
    // The expected sizes are at 300 dots per inch, with the PDF size in points at 72 per inch.
    // Letter is 8.5 x 11 inches, so 2550 x 3300 dots and 612 x 792 points, and landscape swaps the
    // two.
    struct Case {
        const char* paper;
        Orientation orientation;
        int width, height;
        const char* pdfSize;
    } cases[] = {
        {"Letter", Orientation::Portrait, 2550, 3300, "612 x 792 pts (letter)"},
        {"Letter", Orientation::Landscape, 3300, 2550, "792 x 612 pts (letter)"},
        {"A4", Orientation::Portrait, 2480, 3508, "595.276 x 841.89 pts (A4)"},
        {"a4", Orientation::Landscape, 3508, 2480, "841.89 x 595.276 pts (A4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        // The lower-case a4 case shows that paper names match regardless of case.
        DeviceContext dc(Settings{kPrinterName, c.paper, c.orientation});
        EXPECT_EQ(dc.PageWidth(), c.width);
        EXPECT_EQ(dc.PageHeight(), c.height);
        // Each case finishes a document with one page, because a document without pages writes no
        // file to measure.
        ASSERT_TRUE(dc.StartDoc("sizes"));
        ASSERT_TRUE(dc.StartPage());
        ASSERT_TRUE(dc.EndPage());
        ASSERT_TRUE(dc.EndDoc());
        EXPECT_EQ(PdfPageSize(dc.JobFile()), c.pdfSize);
    }
    // Only papers in the table are known, and the device offers exactly one printer name.
    EXPECT_EQ(FindPaper("Legal"), nullptr);
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Orvo Printer"});
}

TEST(Printer, JobsAreNumberedPdfFilesWithTextPicturesAndALogLine) {
    FaultReset reset;
    DeviceContext dc(Settings{kPrinterName, "Letter", Orientation::Landscape});
    // The log writes this title's space as %20 and keeps its other bytes as given, as the jobs.log
    // check at the end expects.
    ASSERT_TRUE(dc.StartDoc("Holiday \xE9t\xE9"));
    ASSERT_TRUE(dc.StartPage());
    dc.SetFont(Font{"Arial", graphics::kBlack, 76});
    dc.TextOut(100, 100, "Caf\xE9 page one");
    // A 2 x 1 bitmap, red then blue, stretched over 600 x 300 dots: at 100
    // dots per inch the left half is red, the right half blue, unblended.
    graphics::Bitmap two(2, 1);
    // Pixels are three bytes each in blue, green, red order, which is how the at helper below
    // reads them back; bytes 0 to 2 are the first pixel and 3 to 5 the second.
    two.row(0)[2] = 255, two.row(0)[1] = 0, two.row(0)[0] = 0;
    two.row(0)[5] = 0, two.row(0)[4] = 0, two.row(0)[3] = 255;
    // The rectangle is left, top, right, bottom in 300-dpi dots. At 100 dpi it spans x 100 to 300
    // and y 200 to 300, so red covers x 100 to 200 and blue x 200 to 300.
    dc.StretchBitmap({300, 600, 900, 900}, two);
    ASSERT_TRUE(dc.EndPage());
    ASSERT_TRUE(dc.StartPage());
    dc.TextOut(100, 100, "Second");
    ASSERT_TRUE(dc.EndPage());
    EXPECT_EQ(dc.PagesDone(), 2);
    ASSERT_TRUE(dc.EndDoc());
    EXPECT_FALSE(dc.Printing());
    EXPECT_EQ(dc.JobFile(), JobPath(1));

    EXPECT_EQ(PdfPageCount(JobPath(1)), 2);
    const std::string text = PdfText(JobPath(1));
    EXPECT_NE(text.find("Caf\xC3\xA9 page one"), std::string::npos) << text;
    EXPECT_NE(text.find("Second"), std::string::npos) << text;
    // Page 1 is rendered at 100 dpi: landscape Letter is 11 x 8.5 inches, hence 1100 x 850 pixels.
    const graphics::Bitmap page = PdfPagePixels(JobPath(1), 1, 100);
    ASSERT_EQ(page.width(), 1100);
    ASSERT_EQ(page.height(), 850);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = page.row(y) + 3 * x;
        return graphics::Color{p[2], p[1], p[0]};
    };
    // Each sample stays a couple of pixels inside its half so none lies on a boundary; x 302 and x
    // 98 lie just outside the image.
    EXPECT_EQ(at(101, 201), (graphics::Color{255, 0, 0}));
    EXPECT_EQ(at(198, 298), (graphics::Color{255, 0, 0}));
    EXPECT_EQ(at(201, 201), (graphics::Color{0, 0, 255}));
    EXPECT_EQ(at(298, 298), (graphics::Color{0, 0, 255}));
    EXPECT_EQ(at(302, 250), graphics::kWhite);
    EXPECT_EQ(at(98, 250), graphics::kWhite);

    // The next job takes the next number, also after an older file went.
    ASSERT_TRUE(files::DeleteFile(JobPath(1)));
    // Settings{} is the default printer, which the DrawText test shows is Letter portrait at 300
    // dpi.
    DeviceContext again(Settings{});
    // The third argument is the copy count; the second, empty here, is an output file path, which
    // the output-file test fills in.
    ASSERT_TRUE(again.StartDoc("Again", "", 3));
    ASSERT_TRUE(again.StartPage());
    ASSERT_TRUE(again.EndPage());
    ASSERT_TRUE(again.EndDoc());
    EXPECT_EQ(again.JobFile(), JobPath(1)) << "the highest number left decides";
    EXPECT_EQ(PdfPageCount(JobPath(1)), 1) << "the file holds the pages once, whatever the copies";
    // A document without a page prints nothing: no file, no log line.
    ASSERT_TRUE(again.StartDoc("Empty"));
    ASSERT_TRUE(again.EndDoc());
    EXPECT_EQ(again.JobFile(), "");
    EXPECT_FALSE(files::Exists(JobPath(2)));
    // Copies below one count as one.
    ASSERT_TRUE(again.StartDoc("None", "", 0));
    ASSERT_TRUE(again.StartPage());
    ASSERT_TRUE(again.EndPage());
    ASSERT_TRUE(again.EndDoc());
    std::string log;
    // The log holds one line per written job (file name, title, pages, copies); the pageless
    // document adds none, and number 1 appears twice because it was reused.
    ASSERT_TRUE(files::ReadWholeFile(text::JoinPath(JobFolder(), "jobs.log"), &log));
    EXPECT_EQ(log,
              "job-0001.pdf title=Holiday%20\xE9t\xE9 pages=2 copies=1\n"
              "job-0001.pdf title=Again pages=1 copies=3\n"
              "job-0002.pdf title=None pages=1 copies=1\n");
}

TEST(Printer, AFailedOrAbortedDocumentLeavesNoFileAndNoLogLine) {
    FaultReset reset;
    {
        // The injected failure makes StartDoc return false; afterwards the context is not printing
        // and refuses StartPage.
        FailNextStartDocForTesting();
        DeviceContext dc(Settings{});
        EXPECT_FALSE(dc.StartDoc("refused"));
        EXPECT_FALSE(dc.Printing());
        EXPECT_FALSE(dc.StartPage());
    }
    {
        // Only the second EndPage fails, but the failure ends the whole document, so EndDoc fails
        // too and no job file is named.
        FailNthEndPageForTesting(2);
        DeviceContext dc(Settings{});
        ASSERT_TRUE(dc.StartDoc("second page fails"));
        ASSERT_TRUE(dc.StartPage());
        EXPECT_TRUE(dc.EndPage());
        ASSERT_TRUE(dc.StartPage());
        EXPECT_FALSE(dc.EndPage());
        EXPECT_FALSE(dc.Printing()) << "the document is over";
        EXPECT_FALSE(dc.EndDoc());
        EXPECT_EQ(dc.JobFile(), "");
    }
    {
        DeviceContext dc(Settings{});
        ASSERT_TRUE(dc.StartDoc("aborted"));
        ASSERT_TRUE(dc.StartPage());
        // AbortDoc with a page still open discards the document, leaving EndDoc nothing to finish.
        dc.AbortDoc();
        EXPECT_FALSE(dc.EndDoc());
    }
    {
        DeviceContext dc(Settings{});
        // The context is destroyed while its document is open, and the folder scan below checks
        // that this also leaves nothing.
        ASSERT_TRUE(dc.StartDoc("dropped while open"));
    }
    // After all four cases the job folder may hold only . and .., meaning no PDF, no jobs.log and
    // no partly written file.
    for (const files::FindData& e : files::FindAll(text::JoinPath(JobFolder(), "*"), 0xFF))
        EXPECT_TRUE(e.name == "." || e.name == "..") << e.name << " was left behind";
}

TEST(Printer, AJobThatCannotBeWrittenFailsAndLeavesNothing) {
    // Scope holds this test's file fault settings; files::fault::Reset below clears the simulated
    // full disk before the checks read the folder.
    files::fault::Scope faults;
    DeviceContext dc(Settings{});
    ASSERT_TRUE(dc.StartDoc("disk full"));
    ASSERT_TRUE(dc.StartPage());
    dc.TextOut(10, 10, "lost");
    ASSERT_TRUE(dc.EndPage());
    // The disk fills only after the page is done, so the failure comes when EndDoc writes the job.
    files::fault::DiskFull(100);
    EXPECT_FALSE(dc.EndDoc());
    files::fault::Reset();
    EXPECT_EQ(dc.JobFile(), "");
    EXPECT_FALSE(files::Exists(JobPath(1)));
    EXPECT_FALSE(files::Exists(text::JoinPath(JobFolder(), "jobs.log")));
    // A .lock entry may remain; any other name, such as a partial PDF, fails the test.
    for (const files::FindData& e : files::FindAll(text::JoinPath(JobFolder(), "*"), 0xFF))
        EXPECT_TRUE(e.name == "." || e.name == ".." || e.name == ".lock") << e.name << " was left behind";
}

TEST(Printer, AnOutputFileTakesTheJobInsteadOfTheFolder) {
    // The output path lies in the job folder's parent, outside the folder itself.
    const std::string out = text::JoinPath(JobFolder(), "..", "mine.pdf");
    DeviceContext dc(Settings{});
    ASSERT_TRUE(dc.StartDoc("to a file", out));
    ASSERT_TRUE(dc.StartPage());
    ASSERT_TRUE(dc.EndPage());
    ASSERT_TRUE(dc.EndDoc());
    EXPECT_EQ(dc.JobFile(), out);
    EXPECT_EQ(PdfPageCount(out), 1);
    // A job sent to an explicit output file takes no number in the job folder.
    EXPECT_FALSE(files::Exists(JobPath(1)));
}

TEST(Printer, TextIsMeasuredInDeviceUnitsByItsCellOrCharacterHeight) {
    DeviceContext dc(Settings{});
    dc.SetFont(Font{"Arial", graphics::kBlack, 38});
    EXPECT_EQ(dc.TextHeight("X"), 38) << "a positive height is the cell";
    // Only a range is asserted at height 38; the height-76 check then requires the width to
    // double, within one dot of rounding.
    const int w38 = dc.TextWidth("Page XXXXXX");
    EXPECT_GT(w38, 150);
    EXPECT_LT(w38, 300);
    dc.SetFont(Font{"Arial", graphics::kBlack, 76});
    EXPECT_NEAR(dc.TextWidth("Page XXXXXX"), 2 * w38, 1) << "unhinted widths scale with the size";
    EXPECT_EQ(dc.TextWidth(""), 0);
    // A negative height is the em: DejaVu Sans' cell is 2384/2048 of it.
    dc.SetFont(Font{"Arial", graphics::kBlack, -2048});
    EXPECT_EQ(dc.TextHeight("X"), 2384);
    dc.SetFont(Font{"Arial", graphics::kBlack, 2384});
    EXPECT_EQ(dc.TextWidth("M"), [&] {
        dc.SetFont(Font{"Arial", graphics::kBlack, -2048});
        return dc.TextWidth("M");
    }());
}

TEST(Printer, TheLastDocumentsCallsAreRecordedWhileATestAsks) {
    // One context serves both documents, and recording stays off until the
    // ScopedCallRecordingForTesting object below exists.
    DeviceContext dc(Settings{});
    {
        // Not asked: a document leaves no calls, and its job its text.
        ASSERT_TRUE(dc.StartDoc("unrecorded"));
        ASSERT_TRUE(dc.StartPage());
        dc.TextOut(10, 20, "Quiet");
        ASSERT_TRUE(dc.EndPage());
        ASSERT_TRUE(dc.EndDoc());
        EXPECT_NE(PdfText(dc.JobFile()).find("Quiet"), std::string::npos);
        // Without recording, no recorded call carries this document's title.
        for (const Call& c : LastDocCallsForTesting()) EXPECT_NE(c.text, "unrecorded");
    }
    // Recording stays on until this object leaves scope at the end of the test.
    ScopedCallRecordingForTesting recording;
    ASSERT_TRUE(dc.StartDoc("recorded"));
    ASSERT_TRUE(dc.StartPage());
    dc.SetFont(Font{"Arial", graphics::kBlack, 40});
    dc.TextOut(10, 20, "Hi");
    dc.StretchBitmap({1, 2, 31, 42}, graphics::Bitmap(3, 4));
    dc.StretchBitmap({5, 5, 5, 9}, graphics::Bitmap(3, 4));  // empty: recorded, not drawn
    ASSERT_TRUE(dc.EndPage());
    ASSERT_TRUE(dc.EndDoc());
    const std::vector<Call> calls = LastDocCallsForTesting();
    // The eight calls are StartDoc, StartPage, Font, Text, two Images, EndPage and EndDoc; the
    // empty image sits at index 5.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].kind, Call::Kind::StartDoc);
    EXPECT_EQ(calls[0].text, "recorded");
    EXPECT_EQ(calls[2].kind, Call::Kind::Font);
    EXPECT_EQ(calls[2].fontHeight, 40);
    EXPECT_EQ(calls[3].kind, Call::Kind::Text);
    EXPECT_EQ(calls[3].text, "Hi");
    EXPECT_EQ(calls[3].rect.left, 10);
    EXPECT_EQ(calls[3].rect.top, 20);
    // A text call's rectangle runs from its origin across the measured width and down the font
    // height, so 20 + 40 gives bottom 60.
    EXPECT_EQ(calls[3].rect.bottom, 60);
    EXPECT_EQ(calls[3].rect.right, 10 + dc.TextWidth("Hi"));
    EXPECT_EQ(calls[4].kind, Call::Kind::Image);
    EXPECT_EQ(calls[4].rect.right, 31);
    EXPECT_EQ(calls[4].imageWidth, 3);
    EXPECT_EQ(calls[7].kind, Call::Kind::EndDoc);
}

TEST(Printer, RectanglesAndLinesUseThePenAndBrush) {
    FaultReset reset;
    ScopedCallRecordingForTesting recording;
    DeviceContext dc(Settings{});
    ASSERT_TRUE(dc.StartDoc("Boxes"));
    ASSERT_TRUE(dc.StartPage());
    // A pen 6 dots wide is 2 pixels in the 100-dpi rendering below.
    dc.SetPen(Pen{6, graphics::kBlack});
    dc.SetBrush(Brush{false, graphics::Color{192, 192, 192}});
    // At 100 dpi the first box covers x 100 to 300 and y 100 to 200; the second covers x 400 to
    // 600 at the same height.
    dc.Rectangle({300, 300, 900, 600});  // grey, framed in black
    dc.SetBrush(Brush{true});
    dc.Rectangle({1200, 300, 1800, 600});  // a frame only
    // The line at y 1200 dots becomes pixel row 400, and the width-0 line at y 1500 becomes row
    // 500.
    dc.Line(300, 1200, 1800, 1200);
    dc.SetPen(Pen{0});
    // A line drawn with a width-0 pen is still recorded, as the kinds list shows, but an empty
    // rectangle is not.
    dc.Line(300, 1500, 1800, 1500);        // no pen: nothing
    dc.Rectangle({2000, 300, 2000, 600});  // empty: nothing, not recorded
    ASSERT_TRUE(dc.EndPage());
    ASSERT_TRUE(dc.EndDoc());
    std::vector<Call::Kind> kinds;
    for (const Call& c : LastDocCallsForTesting()) kinds.push_back(c.kind);
    using K = Call::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::StartDoc, K::StartPage, K::Rectangle, K::Rectangle, K::Line, K::Line,
                                     K::EndPage, K::EndDoc}));
    // The filled flags show that Brush{false, colour} fills the rectangle and Brush{true} leaves
    // its inside open.
    EXPECT_TRUE(LastDocCallsForTesting()[2].filled);
    EXPECT_FALSE(LastDocCallsForTesting()[3].filled);

    const graphics::Bitmap page = PdfPagePixels(dc.JobFile(), 1, 100);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = page.row(y) + 3 * x;
        return graphics::Color{p[2], p[1], p[0]};
    };
    EXPECT_EQ(at(200, 150), (graphics::Color{192, 192, 192}));  // inside the filled box
    // The frame is black at x 100 and white at x 99, so it is drawn inside the rectangle's edge.
    EXPECT_EQ(at(100, 150), graphics::kBlack);                  // its frame, inside its left edge
    EXPECT_EQ(at(99, 150), graphics::kWhite);                   // nothing outside it
    EXPECT_EQ(at(500, 150), graphics::kWhite);                  // the hollow box is empty
    EXPECT_EQ(at(400, 100), graphics::kBlack);                  // its frame
    EXPECT_EQ(at(300, 400), graphics::kBlack);                  // the line
    EXPECT_EQ(at(300, 500), graphics::kWhite);                  // the pen of width 0
}

TEST(Printer, DrawTextAlignsBreaksAndMeasures) {
    ScopedCallRecordingForTesting recording;
    FaultReset reset;
    DeviceContext dc(Settings{});
    dc.SetFont(Font{"Arial", graphics::kBlack, 50});
    const int w = dc.TextWidth("word");
    // space is the width the blank adds: the width of word word minus two single words.
    const int space = dc.TextWidth("word word") - 2 * w;
    // width is the rectangle's width, and lines is the text of each Text call DrawText makes, in
    // order. The first case fits two words and a space but not three, so the third word starts a
    // new line. An empty text still counts as one line.
    struct Case {
        const char* text;
        unsigned flags;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"word word word", DT_WORDBREAK, 2 * w + space, {"word word", "word"}},
        {"word word word", DT_WORDBREAK, 3 * w + 2 * space, {"word word word"}},
        {"word word word", 0, w, {"word word word"}},  // no breaking without the flag
        {"one\ntwo", DT_WORDBREAK, 1000, {"one", "two"}},
        {"one\ntwo", DT_SINGLELINE, 1000, {"one two"}},
        {"wordword", DT_WORDBREAK, w, {"word", "word"}},  // a long word broken between characters
        {"", DT_WORDBREAK, 100, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The bottom is far below any text height, so only the width limits the lines.
        graphics::Rect r{100, 100, 100 + c.width, 100000};
        graphics::Rect calc = r;
        // With DT_CALCRECT, DrawText returns the height (50 per line at this font) and sets
        // calc.bottom to top plus that height.
        const int h = dc.DrawText(c.text, calc, c.flags | DT_CALCRECT);
        EXPECT_EQ(h, 50 * static_cast<int>(c.lines.size()));
        EXPECT_EQ(calc.bottom, 100 + h);
        ASSERT_TRUE(dc.StartDoc("Texts"));
        ASSERT_TRUE(dc.StartPage());
        dc.DrawText(c.text, r, c.flags);
        std::vector<std::string> drawn;
        // The calls are read while the document is open, so only this case's calls are listed;
        // AbortDoc then drops the document before the next case.
        for (const Call& call : LastDocCallsForTesting())
            if (call.kind == Call::Kind::Text) drawn.push_back(call.text);
        EXPECT_EQ(drawn, c.lines);
        dc.AbortDoc();
    }
    // Alignment: right, centred, vertically centred on one line.
    ASSERT_TRUE(dc.StartDoc("Aligned"));
    ASSERT_TRUE(dc.StartPage());
    graphics::Rect box{0, 0, 1000, 250};
    // The box is 1000 x 250 and the text 50 high. Right alignment gives left 1000 - w, and
    // vertical centring gives top (250 - 50) / 2 = 100.
    dc.DrawText("word", box, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    // Without DT_VCENTER the centred line stays at the top: left (1000 - w) / 2, top 0.
    dc.DrawText("word", box, DT_CENTER | DT_SINGLELINE);
    const auto calls = LastDocCallsForTesting();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].rect.left, 1000 - w);
    EXPECT_EQ(calls[2].rect.top, 100);
    EXPECT_EQ(calls[3].rect.left, (1000 - w) / 2);
    EXPECT_EQ(calls[3].rect.top, 0);
    dc.AbortDoc();
    // The default settings report 300 dots per inch and Letter portrait in dots; an index the
    // device does not know gives 0.
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 300);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 2550);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 3300);
    EXPECT_EQ(dc.GetDeviceCaps(12), 0);
}

}  // namespace
}  // namespace orvo::printer
