// Printing pictures from the main window: the options dialog, the layout of
// the album grid and of the single picture over a recording of the
// printer's calls, the refusals, the password, printer failures, and whole
// jobs read back with poppler's tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "album/ui/main_frame_test_support.h"
#include "album/ui/password_dialog.h"
#include "album/ui/print_dialog.h"
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/text/text.h"
#include "platform/desktop/printer/pdf_test_support.h"
#include "platform/desktop/printer/printer.h"
#include "platform/desktop/ui/printer.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {
namespace {

using fixture::Record;
using graphics::Rect;
using printer::Call;
using ui::Result;

// The only box text a printer failure should produce; the failure test compares the whole box list
// against it.
constexpr char kPrintFailed[] = "Printing failed on Orvo Printer.";

// 09:05 on 3 February 2004 and on 2 March 2004, UTC.
const std::int64_t kFeb3 = clock::FromUtcCalendar({2004, 2, 3, 9, 5, 0});
const std::int64_t kMar2 = clock::FromUtcCalendar({2004, 3, 2, 9, 5, 0});

graphics::Bitmap Solid(int w, int h, graphics::Color c) {
    graphics::Bitmap b(w, h);
    graphics::Canvas(b).FillRect({0, 0, w, h}, c);
    return b;
}

std::vector<std::uint8_t> Jpeg(int w, int h, graphics::Color c = {90, 140, 200}) {
    return graphics::EncodeJpeg(Solid(w, h, c));
}

// n pictures "p01", "p02", ... of w x h.
std::vector<Record> Pictures(int n, int w, int h) {
    std::vector<Record> out;
    for (int i = 1; i <= n; ++i) {
        char name[8];
        // Zero padding gives the p01 form that the expected texts (p01, p06, p19) use.
        std::snprintf(name, sizeof name, "p%02d", i);
        out.emplace_back(name, kTypeJpeg, kFlagNew, Jpeg(w, h));
    }
    return out;
}

// What a job drew: each picture's rectangle with its page (from 1), and
// each text with its page and cell height.
struct Drawn {
    int page;
    Rect rect;
    // Exact equality is intended: the expected rectangles match the layout to the printer unit.
    bool operator==(const Drawn& o) const {
        return page == o.page && rect.left == o.rect.left && rect.top == o.rect.top && rect.right == o.rect.right &&
               rect.bottom == o.rect.bottom;
    }
};
// Lets gtest print a mismatched Drawn as its page and corners instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
    return os << "page " << d.page << " (" << d.rect.left << "," << d.rect.top << ")-(" << d.rect.right << ","
              << d.rect.bottom << ")";
}
struct Text {
    int page;
    int x, y, height;
    std::string text;
};

struct Recording {
    std::vector<Drawn> images;
    std::vector<Text> texts;
    int pages = 0;
};

// Walks the last document's calls in order, numbering pages by StartPage, so each image or text
// takes the page of the StartPage before it; anything drawn before the first StartPage would get
// page 0.
Recording Recorded() {
    Recording r;
    int page = 0;
    for (const Call& c : printer::LastDocCallsForTesting()) {
        if (c.kind == Call::Kind::StartPage) r.pages = ++page;
        if (c.kind == Call::Kind::Image) r.images.push_back({page, c.rect});
        // Only a text's left-top corner and font height are kept; its right and bottom are
        // dropped.
        if (c.kind == Call::Kind::Text) r.texts.push_back({page, c.rect.left, c.rect.top, c.fontHeight, c.text});
    }
    return r;
}

// Sets the dialog as a person would, then presses OK.
struct Choice {
    bool album = true;
    int columns = 6;
    int gap = 50;
    bool annotations = true;
};
// The answer drives the controls through select, setValue and click, so the dialog's own handlers
// run. Columns, gap and checkbox are set only for an album. The result is the modal result that OK
// sets, or Cancel when the click fails.
std::function<Result(ui::Form&)> Choose(Choice c) {
    return [c](ui::Form& f) {
        auto& d = dynamic_cast<TFormPrint&>(f);
        EXPECT_TRUE(d.RadioGroup1.select(c.album ? "Print Current Album" : "Print Current Image"));
        if (c.album) {
            d.SpinEditMaxColumns.setValue(c.columns);
            d.SpinEditRowGapPercentage.setValue(c.gap);
            // click toggles, so it is pressed only when the box differs from the wanted state.
            if (d.CheckBoxAnnotations.checked() != c.annotations) d.CheckBoxAnnotations.click();
        }
        return d.BitBtnOK.click() ? d.modalResult : Result::Cancel;
    };
}

class Printing : public fixture::MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        // Aborting and clearing the settings drop any job or paper choice left by an earlier test;
        // the clock is pinned to kFeb3 so footers carry a fixed time.
        ui::Printer().abort();
        ui::Printer().setSettings({});
        printer::ResetFaultsForTesting();
        clock.SetUtc(kFeb3);
    }
    void TearDown() override {
        ui::Printer().abort();
        ui::Printer().setSettings({});
        printer::ResetFaultsForTesting();
        // Sync is reset here too because the refusal cases switch it on.
        zlapi::SetSyncRunningForTesting(false);
    }
    // Lives as long as the fixture, so each print's calls are recorded for Recorded to read.
    printer::ScopedCallRecordingForTesting recording_;
    // Opens the album and selects its first picture.
    void OpenAndSelect(const std::vector<Record>& records) {
        Open(records);
        ASSERT_TRUE(frame->pictureList.select(records.front().name));
        // Printing refuses without a selected file, so an empty path here would turn every print
        // into a refusal.
        ASSERT_FALSE(frame->session.store.SelectedFile.empty());
    }
    // Prints with these choices; gives the job's file ("" when none).
    std::string Print(Choice c) {
        answers.modalAnswers.push_back(Choose(c));
        // Comparing the last job file before and after the click is how a new job is detected; a
        // refused or failed print leaves it unchanged and gives "".
        const std::string before = ui::Printer().lastJobFile();
        frame->printing.PrintImageClick();
        const std::string after = ui::Printer().lastJobFile();
        return after != before ? after : "";
    }
    std::vector<std::string> JobFiles() const {
        std::vector<std::string> out;
        // Tests use the size of this list to show that no job file was written.
        for (const auto& e : files::FindAll(printer::JobFolder() + "/*.pdf", 0)) out.push_back(e.name);
        return out;
    }

    // The time zone, fake clock and default locale fix the footer's date and time text, which the
    // annotation tests compare exactly.
    testing::ScopedTimeZone utc{"UTC"};
    clock::FakeSource clock;
    clock::ScopedSource clockInstalled{clock};
    locale::Scoped usual{locale::Settings{}};
};

// Each case prints and checks chosen pictures' rectangles in printer units, plus the page count.
// At six columns the left edges step by 538 (33, 571, 1109 ...), each picture is 521 wide, the
// first row's top is 204 and a 32 x 24 picture is 391 high. The second row starts at 595 plus the
// gap: 196 at 50 % (half of 391, rounded up), 0 at 0 % and 391 at 100 %, giving 791, 595 and 986.
TEST_F(Printing, TheAlbumGridFollowsColumnsGapAndPageHeight) {
    struct Case {
        const char* what;
        int pictures, w, h;
        Choice choice;
        std::vector<std::pair<int, Drawn>> expected;  // picture index, where it went
        int pages;
    };
    const Case cases[] = {
        {"six columns: seven pictures, the seventh starts row two at column 0",
         7,
         32,
         24,
         {true, 6, 50, true},
         {{0, {1, {33, 204, 554, 595}}},
          {1, {1, {571, 204, 1092, 595}}},
          {2, {1, {1109, 204, 1630, 595}}},
          {3, {1, {1647, 204, 2168, 595}}},
          {4, {1, {2185, 204, 2706, 595}}},
          {5, {1, {2723, 204, 3244, 595}}},
          {6, {1, {33, 791, 554, 1182}}}},
         1},
        {"three rows fit a page, the fourth goes to page two",
         19,
         32,
         24,
         {true, 6, 50, true},
         {{12, {1, {33, 1378, 554, 1769}}}, {17, {1, {2723, 1378, 3244, 1769}}}, {18, {2, {33, 204, 554, 595}}}},
         2},
        {"gap 0: the rows touch",
         7,
         32,
         24,
         {true, 6, 0, true},
         {{5, {1, {2723, 204, 3244, 595}}}, {6, {1, {33, 595, 554, 986}}}},
         1},
        {"gap 100: the gap is as high as the row",
         7,
         32,
         24,
         {true, 6, 100, true},
         {{5, {1, {2723, 204, 3244, 595}}}, {6, {1, {33, 986, 554, 1377}}}},
         1},
        {"one column: 97.5 % wide, a 4:3 picture capped to H - 2y and centred, one a page",
         2,
         32,
         24,
         {true, 1, 50, true},
         {{0, {1, {222, 204, 3078, 2346}}}, {1, {2, {222, 204, 3078, 2346}}}},
         2},
        {"one column: a row top past the middle starts a new page first",
         4,
         320,
         40,
         {true, 1, 0, true},
         {{0, {1, {33, 204, 3251, 606}}},
          {1, {1, {33, 606, 3251, 1008}}},
          {2, {1, {33, 1008, 3251, 1410}}},
          {3, {2, {33, 204, 3251, 606}}}},
         2},
        {"fifty columns",
         51,
         32,
         24,
         {true, 50, 50, true},
         {{0, {1, {33, 204, 79, 239}}},
          {1, {1, {96, 204, 142, 239}}},
          {49, {1, {3105, 204, 3151, 239}}},
          {50, {1, {33, 257, 79, 292}}}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenAndSelect(Pictures(c.pictures, c.w, c.h));
        const std::string job = Print(c.choice);
        ASSERT_NE(job, "");
        const Recording r = Recorded();
        // The count check keeps the index lookups below from reading past the recording.
        ASSERT_EQ(r.images.size(), static_cast<std::size_t>(c.pictures));
        for (const auto& [index, drawn] : c.expected)
            EXPECT_EQ(r.images[static_cast<std::size_t>(index)], drawn) << "picture " << index;
        EXPECT_EQ(r.pages, c.pages);
    }
}

// Nineteen pictures at six columns fill two pages. On each page the texts come in drawing order:
// header, footer and page number first, then the name under each picture. Page 1 holds 18 names,
// so page 2's texts start at index 3 + 18 = 21.
TEST_F(Printing, AnnotationsPutHeaderFooterPageNumbersAndNamesOnEveryPage) {
    OpenAndSelect(Pictures(19, 32, 24));
    ASSERT_NE(Print({true, 6, 50, true}), "");
    const Recording r = Recorded();
    ui::PrinterCanvas& canvas = ui::Printer().canvas();
    canvas.font.height = 77;  // MulDiv(2550, 3, 100)
    // Recomputed with the printer's own canvas at the header height, so the album name is centred
    // on the 3300-wide page.
    const int headerX = (3300 - canvas.textWidth("MyPhotos")) / 2;
    canvas.font.height = 38;
    // The page number is right-aligned against a fixed placeholder width, so it sits at the same x
    // for Page 1 and Page 2.
    const int pageX = 3300 - canvas.textWidth("Page XXXXXX");
    std::vector<std::string> page1, page2;
    for (const Text& t : r.texts) (t.page == 1 ? page1 : page2).push_back(t.text);
    ASSERT_GE(r.texts.size(), 3u);
    const std::string footer = "2/3/04 9:05  No Title";
    struct Expected {
        std::size_t index;
        int page, x, y, height;
        const char* text;
    } expected[] = {
        {0, 1, headerX, 102, 77, "MyPhotos"},  {1, 1, 66, 2474, 38, footer.c_str()},
        {2, 1, pageX, 2474, 38, "Page 1"},     {3, 1, 33, 595, 26, "p01"},
        {8, 1, 2723, 595, 26, "p06"},          {9, 1, 33, 1182, 26, "p07"},
        {21, 2, headerX, 102, 77, "MyPhotos"}, {22, 2, 66, 2474, 38, footer.c_str()},
        {23, 2, pageX, 2474, 38, "Page 2"},    {24, 2, 33, 595, 26, "p19"},
    };
    // 25 = 3 page annotations on each of 2 pages plus 19 names.
    ASSERT_EQ(r.texts.size(), 25u);
    // Each name's x is its picture's left edge and its y is the picture's bottom: 595 for row one,
    // 1182 for row two.
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        const Text& t = r.texts[e.index];
        EXPECT_EQ(t.page, e.page);
        EXPECT_EQ(t.x, e.x);
        EXPECT_EQ(t.y, e.y);
        EXPECT_EQ(t.height, e.height);
        EXPECT_EQ(t.text, e.text);
    }

    // Without annotations: pictures only.
    ASSERT_NE(Print({true, 6, 50, false}), "");
    // The recording holds only the last document, so this is the unannotated job alone.
    const Recording bare = Recorded();
    EXPECT_EQ(bare.images.size(), 19u);
    // The message is built only when the check fails, so front() is never read from an empty list.
    EXPECT_TRUE(bare.texts.empty()) << bare.texts.front().text;
}

// The footer follows the locale's separators and the clock. Moving from kFeb3 to kMar2 shows the
// month before the day, and adding five hours shows a 24-hour clock.
TEST_F(Printing, TheFooterDateUsesTheUsersSeparators) {
    struct Case {
        std::int64_t utc;
        char dateSeparator, timeSeparator;
        const char* footer;
    } cases[] = {
        {kFeb3, '/', ':', "2/3/04 9:05  No Title"},
        {kFeb3, '.', '.', "2.3.04 9.05  No Title"},
        {kMar2, '.', '.', "3.2.04 9.05  No Title"},
        {kMar2 + 5 * 3600, '-', ':', "3-2-04 14:05  No Title"},
    };
    OpenAndSelect(Pictures(1, 32, 24));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.footer);
        clock.SetUtc(c.utc);
        locale::Settings s;
        s.dateSeparator = c.dateSeparator;
        s.timeSeparator = c.timeSeparator;
        // The scoped locale lasts only for this iteration and overrides the fixture's default.
        locale::Scoped pinned(s);
        ASSERT_NE(Print({true, 6, 50, true}), "");
        ASSERT_GE(Recorded().texts.size(), 2u);
        // Index 1 is the footer, since the header is drawn first on the page.
        EXPECT_EQ(Recorded().texts[1].text, c.footer);
    }
}

// Values set while the album was chosen still apply after switching back to the image. The picture
// is sized as one of 3 columns, and the checkbox decides whether the three page annotations join
// its name.
TEST_F(Printing, TheSelectedPictureIsCentredWithItsNameEitherWay) {
    OpenAndSelect(Pictures(3, 32, 24));
    ASSERT_TRUE(frame->pictureList.select("p02"));
    for (bool annotations : {true, false}) {
        SCOPED_TRACE(annotations);
        // The album-only controls keep their values while the image prints.
        answers.modalAnswers.push_back([annotations](ui::Form& f) {
            auto& d = dynamic_cast<TFormPrint&>(f);
            d.RadioGroup1.select("Print Current Album");
            if (d.CheckBoxAnnotations.checked() != annotations) d.CheckBoxAnnotations.click();
            d.SpinEditMaxColumns.setValue(3);
            d.RadioGroup1.select("Print Current Image");
            return Result::Ok;
        });
        frame->printing.PrintImageClick();
        const Recording r = Recorded();
        ASSERT_EQ(r.images.size(), 1u);
        // Three columns: w = MulDiv(3300, 321, 1000), h = MulDiv(1059, 24, 32).
        EXPECT_EQ(r.images[0], (Drawn{1, {1120, 878, 2179, 1672}}));
        // Centring: left (3300 - 1059) / 2 = 1120 and top (2550 - 794) / 2 = 878, with 2550 as the
        // page height.
        ASSERT_FALSE(r.texts.empty());
        const Text& name = r.texts.back();
        EXPECT_EQ(name.text, "p02");
        // The name sits at the picture's bottom-left corner.
        EXPECT_EQ(name.x, 1120);
        EXPECT_EQ(name.y, 1672);
        EXPECT_EQ(r.texts.size(), annotations ? 4u : 1u) << "header, footer and page number only with annotations";
        EXPECT_EQ(r.pages, 1);
    }
}

TEST_F(Printing, TheDialogStartsOnTheImageAndEnablesTheAlbumControlsForTheAlbum) {
    OpenAndSelect(Pictures(1, 32, 24));
    frame->session.SelectedAlbumIndex = -1;  // none chosen: the first album's entry
    // The header and footer edits are filled from this entry's sub-items, as the seen values show.
    frame->albumList.item(0)->subItems = {"Holiday", "Summer 2004"};
    std::vector<std::string> seen;
    answers.modalAnswers.push_back([&](ui::Form& f) {
        auto& d = dynamic_cast<TFormPrint&>(f);
        EXPECT_EQ(d.caption, "Print Setup");
        EXPECT_EQ(d.borderStyle, ui::BorderStyle::Dialog);
        EXPECT_EQ(d.position, ui::Position::MainFormCenter);
        EXPECT_EQ(d.RadioGroup1.itemIndex(), 0);
        EXPECT_EQ(d.RadioGroup1.columns, 2);
        EXPECT_EQ(d.SpinEditMaxColumns.value(), 6);
        EXPECT_EQ(d.SpinEditMaxColumns.minValue, 1);
        EXPECT_EQ(d.SpinEditMaxColumns.maxValue, 50);
        EXPECT_EQ(d.SpinEditRowGapPercentage.value(), 50);
        EXPECT_EQ(d.SpinEditRowGapPercentage.maxValue, 100);
        EXPECT_TRUE(d.CheckBoxAnnotations.checked());
        seen = {d.EditHeaderLabel.text(), d.EditFooterLabel.text()};
        ui::Control* albumOnly[] = {&d.SpinEditMaxColumns, &d.SpinEditRowGapPercentage, &d.CheckBoxAnnotations,
                                    &d.EditHeaderLabel, &d.EditFooterLabel};
        // effectivelyEnabled counts a control disabled through its parent as well as one disabled
        // itself.
        for (ui::Control* c : albumOnly) EXPECT_FALSE(c->effectivelyEnabled()) << c->name();
        EXPECT_TRUE(d.RadioGroup1.select("Print Current Album"));
        for (ui::Control* c : albumOnly) EXPECT_TRUE(c->effectivelyEnabled()) << c->name();
        d.SpinEditMaxColumns.setValue(9);
        d.CheckBoxAnnotations.click();
        EXPECT_TRUE(d.RadioGroup1.select("Print Current Image"));
        for (ui::Control* c : albumOnly) EXPECT_FALSE(c->effectivelyEnabled()) << c->name();
        EXPECT_EQ(d.SpinEditMaxColumns.value(), 9) << "values are kept while disabled";
        EXPECT_FALSE(d.CheckBoxAnnotations.checked());
        return Result::Cancel;
    });
    // The call count is compared rather than the contents, since an earlier document's calls can
    // still be in the recording.
    const std::size_t callsBefore = printer::LastDocCallsForTesting().size();
    frame->printing.PrintImageClick();
    EXPECT_EQ(seen, (std::vector<std::string>{"Holiday", "Summer 2004"}));
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TFormPrint"});
    EXPECT_TRUE(JobFiles().empty()) << "Cancel prints nothing";
    EXPECT_EQ(printer::LastDocCallsForTesting().size(), callsBefore) << "no document was started";
}

// Each case breaks one precondition on a fresh two-picture album and expects its boxes and no
// dialog. The empty album refuses silently, and a running sync gives two boxes.
TEST_F(Printing, RefusalsShowTheirMessageAndPrintNothing) {
    const std::string syncWarning = "Can not execute this action for the Zumlink is running!";
    struct Case {
        const char* what;
        std::function<void(TMainConvFrame&)> arrange;
        std::vector<std::string> boxes;
    } cases[] = {
        {"an empty album", [](TMainConvFrame& f) { f.session.store.PictureCount = 0; }, {}},
        {"Zumlink runs",
         [](TMainConvFrame&) { zlapi::SetSyncRunningForTesting(true); },
         {syncWarning, "Can not print picture in the Zumlink is running!"}},
        {"no picture selected",
         [](TMainConvFrame& f) { f.session.store.SelectedFile.clear(); },
         {"Image not exists or not selected !"}},
        {"the selected file is gone",
         [](TMainConvFrame& f) { f.session.store.SelectedFile += ".gone"; },
         {"Image not exists or not selected !"}},
        {"the selected file is no picture",
         [](TMainConvFrame& f) {
             // The file exists but holds no picture, which gives a different message from a
             // missing file.
             orvo::testing::WriteAll(f.session.store.SelectedFile + ".bad", std::string("not a picture"));
             f.session.store.SelectedFile += ".bad";
         },
         {"Load Image Failed !"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenAndSelect(Pictures(2, 32, 24));
        c.arrange(*frame);
        // Cleared per case so each case compares only its own boxes and dialogs.
        answers.boxes.clear();
        answers.modalDialogs.clear();
        frame->printing.PrintImageClick();
        // Switched off right after the click so a failing case cannot leave sync running for the
        // next one.
        zlapi::SetSyncRunningForTesting(false);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_TRUE(answers.modalDialogs.empty()) << "no dialog";
    }
    EXPECT_TRUE(JobFiles().empty());
}

// The posted WM_COMMAND is handled while the album print lets messages through, so its action sees
// a job in progress. Printing again, printer set-up and closing must all be refused there.
// Afterwards the progress dialog has reached its max of 2 (the two pictures) and is hidden, the
// cursor is back to default, and closing works.
TEST_F(Printing, WhileAJobRunsPrintSetupAndClosingAreRefused) {
    OpenAndSelect(Pictures(2, 32, 24));
    bool closed = true;
    int dialogsDuring = -1;
    // Handled while the album print lets messages through.
    ui::Message m;
    m.msg = ui::WM_COMMAND;
    m.action = [&] {
        EXPECT_TRUE(ui::Printer().printing());
        frame->printing.PrintImageClick();
        frame->printing.PrinterSetup1Click();
        closed = frame->close();
        dialogsDuring = static_cast<int>(answers.modalDialogs.size());
    };
    app->postMessage(std::move(m));
    ASSERT_NE(Print({true, 6, 50, true}), "");
    EXPECT_FALSE(closed);
    // The count includes the outer print dialog, so 1 means none of the three refused calls opened
    // another.
    EXPECT_EQ(dialogsDuring, 1) << "only the print dialog ran";
    EXPECT_TRUE(frame->visible());
    EXPECT_EQ(JobFiles().size(), 1u);
    EXPECT_EQ(frame->progressDialog.text, "Print the Album ...");
    EXPECT_EQ(frame->progressDialog.max, 2);
    EXPECT_EQ(frame->progressDialog.position(), 2);
    EXPECT_FALSE(frame->progressDialog.showing());
    EXPECT_EQ(app->cursor, ui::Cursor::Default);
    EXPECT_TRUE(frame->close()) << "closing works again after the job";
}

// Pictures two and four are private and hidden, so an album print asks for the password once.
// Cancel leaves both out (2 drawn), and the right password prints all 4. A lone private picture
// that is refused prints nothing, and with private pictures shown no password is asked.
TEST_F(Printing, PrivatePicturesAskThePasswordOncePerJob) {
    std::vector<Record> records = Pictures(4, 32, 24);
    records[1].flags |= kFlagPrivate;
    records[3].flags |= kFlagPrivate;
    OpenAndSelect(records);
    ASSERT_EQ(userstore::SetPassword(userstore::kDefaultUserId, "secret"), 0);
    frame->session.ShowRecord = 1;  // private pictures marked, not shown
    auto password = [](const char* typed) {
        return [typed](ui::Form& f) {
            // A null typed answer cancels the password dialog.
            if (!typed) return Result::Cancel;
            dynamic_cast<TfPwform&>(f).Edit1.setText(typed);
            return Result::Ok;
        };
    };
    struct Case {
        const char* what;
        const char* typed;
        std::size_t printed;
    } cases[] = {{"refused: left out", nullptr, 2}, {"granted: all", "secret", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.modalDialogs.clear();
        answers.modalAnswers.push_back(Choose({true, 6, 50, true}));
        answers.modalAnswers.push_back(password(c.typed));
        frame->printing.PrintImageClick();
        // The password dialog comes once, after the print dialog, not once for each private
        // picture.
        EXPECT_EQ(answers.modalDialogs, (std::vector<std::string>{"TFormPrint", "TfPwform"}));
        EXPECT_EQ(Recorded().images.size(), c.printed);
    }
    // The selected private picture alone, refused: nothing prints.
    ASSERT_TRUE(frame->pictureList.select("p02"));
    const std::size_t jobs = JobFiles().size();
    answers.modalAnswers.push_back(Choose({false}));
    answers.modalAnswers.push_back(password(nullptr));
    frame->printing.PrintImageClick();
    EXPECT_EQ(JobFiles().size(), jobs);
    // Shown private pictures ask nothing.
    frame->session.ShowRecord = 0;
    answers.modalDialogs.clear();
    // p02 is private but now shown, so only the print dialog runs.
    ASSERT_NE(Print({false}), "");
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TFormPrint"});
}

// An EndPage failure ends the 19-picture job with one box and no PDF, and resets the printer,
// progress dialog and cursor. A StartDoc failure on a single-picture print ends the same way.
TEST_F(Printing, APrinterFailureEndsTheJobWithABoxAndNoFile) {
    OpenAndSelect(Pictures(19, 32, 24));
    printer::FailNthEndPageForTesting(1);
    EXPECT_EQ(Print({true, 6, 50, true}), "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kPrintFailed});
    EXPECT_TRUE(JobFiles().empty());
    EXPECT_FALSE(ui::Printer().printing());
    EXPECT_FALSE(frame->progressDialog.showing());
    EXPECT_EQ(app->cursor, ui::Cursor::Default);

    answers.boxes.clear();
    printer::FailNextStartDocForTesting();
    EXPECT_EQ(Print({false}), "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kPrintFailed});
    EXPECT_TRUE(JobFiles().empty());
}

// Damaging the eighth picture's file stops the album print there: the seven before it are drawn,
// the one page done becomes the job, and the box names the file.
TEST_F(Printing, APictureThatCannotBeReadEndsTheAlbumPrintWithItsName) {
    OpenAndSelect(Pictures(9, 32, 24));
    orvo::testing::WriteAll(Temp("p08.jpg"), std::string("damaged"));
    const std::string job = Print({true, 6, 50, true});
    ASSERT_NE(job, "") << "the pages done are the job";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Load Image Failed !\np08.jpg"});
    EXPECT_EQ(Recorded().images.size(), 7u);
    EXPECT_EQ(printer::testutil::PdfPageCount(job), 1);
    EXPECT_FALSE(frame->progressDialog.showing());
    EXPECT_EQ(app->cursor, ui::Cursor::Default);
}

// The Paper choice made in the printer set-up dialog carries into the next job, which comes out on
// A4 landscape.
TEST_F(Printing, ThePrinterSetUpsPaperHoldsForTheNextJobs) {
    OpenAndSelect(Pictures(2, 32, 24));
    answers.modalAnswers.push_back([](ui::Form& f) {
        EXPECT_EQ(f.name(), "PrinterSetupDialog");
        EXPECT_TRUE(dynamic_cast<ui::ComboBox*>(f.findComponent("Paper"))->select("A4"));
        return Result::Ok;
    });
    frame->printing.PrinterSetup1Click();
    const std::string job = Print({true, 6, 50, true});
    ASSERT_NE(job, "");
    EXPECT_EQ(printer::testutil::PdfPageSize(job), "841.89 x 595.276 pts (A4)");
    // A4 landscape: 3508 x 2480 units, the first row at MulDiv(2480, 8, 100).
    EXPECT_EQ(Recorded().images[0], (Drawn{1, {35, 198, 589, 614}}));
}

// Prints four solid colours in three columns and renders the real PDF at 100 dots per inch. Each
// colour's bounding box must land within 2 pixels of its grid place, with the fourth on page 2.
// The page text must carry the header, names, page numbers and footer.
TEST_F(Printing, AFourColourAlbumInThreeColumnsAsPopplerSeesIt) {
    const graphics::Color colours[] = {{220, 30, 30}, {30, 160, 40}, {40, 60, 210}, {230, 200, 20}};
    const char* names[] = {"red", "green", "blue", "yellow"};
    std::vector<Record> records;
    for (int i = 0; i < 4; ++i) records.emplace_back(names[i], kTypeJpeg, kFlagNew, Jpeg(320, 240, colours[i]));
    OpenAndSelect(records);
    const std::string job = Print({true, 3, 50, true});
    ASSERT_NE(job, "");
    EXPECT_EQ(printer::testutil::PdfPageCount(job), 2);
    EXPECT_EQ(printer::testutil::PdfPageSize(job), "792 x 612 pts (letter)");
    // The box of pixels near a colour on a page at 100 dots per inch.
    auto box = [&](int page, graphics::Color c) {
        const graphics::Bitmap b = printer::testutil::PdfPagePixels(job, page, 100);
        // Starts inverted, with left and top at the far edge and right and bottom at -1, so the
        // first matching pixel sets all four; a colour never found stays inverted and fails the
        // checks.
        Rect r{b.width(), b.height(), -1, -1};
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const std::uint8_t* p = b.row(y) + 3 * x;
                // Pixels are stored blue, green, red, so p[2] is red; a pixel matches when its
                // summed channel distance is at most 60, which tolerates small colour shifts.
                if (std::abs(p[2] - c.r) + std::abs(p[1] - c.g) + std::abs(p[0] - c.b) > 60) continue;
                r.left = std::min(r.left, x), r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1), r.bottom = std::max(r.bottom, y + 1);
            }
        return r;
    };
    struct Expected {
        int page;
        graphics::Color colour;
        Rect rect;
    } expected[] = {
        {1, colours[0], {11, 68, 364, 333}},
        {1, colours[1], {370, 68, 723, 333}},
        {1, colours[2], {728, 68, 1081, 333}},
        {2, colours[3], {11, 68, 364, 333}},
    };
    // The 1100-pixel page is a third of the 3300 printer units, so the first box's left 11 and top
    // 68 are the grid's 33 and 204, and its 353-pixel width is the 1059-unit three-column picture.
    for (const Expected& e : expected) {
        const Rect r = box(e.page, e.colour);
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
                     std::to_string(r.bottom));
        EXPECT_NEAR(r.left, e.rect.left, 2);
        EXPECT_NEAR(r.top, e.rect.top, 2);
        EXPECT_NEAR(r.right, e.rect.right, 2);
        EXPECT_NEAR(r.bottom, e.rect.bottom, 2);
    }
    const std::string text = printer::testutil::PdfText(job);
    for (const char* want :
         {"MyPhotos", "red", "green", "blue", "yellow", "Page 1", "Page 2", "2/3/04 9:05", "No Title"})
        EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
}

}  // namespace
}  // namespace orvo::album
