// Import, export and Send To of the expense module over a real table, the
// module's language library and the desktop host's main window: the
// document's import and export commands with their file dialogs, the
// view's hints that add and copy records, and the transfers to the word
// processor, the spreadsheet and the clipboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "modules/expense/currency.h"
#include "modules/expense/expense_clip.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_list.h"
#include "modules/expense/expense_test_support.h"
#include "modules/expense/expense_view.h"
#include "modules/expense/expense_view_test_support.h"
#include "modules/expense/transfer.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/file_choice.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/hostapps/hostapps.h"
#include "platform/standins/install/install.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/expense_text.h"
#include "platform/standins/transito/templates.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Category numbers the tests give records. Showing category 16 lists all categories, as the hint
// and import tests use it.
constexpr int kXferParis = 2, kXferNewYork = 1;

// Defaults for Add and AppendExpense: a dinner of 1 on 4 March in Paris, currency 23 and payment
// 7. Tests name only the fields that differ, with designated initializers.
struct XferFields {
    const char* date = "2024-03-04";
    int type = 5;  // Dinner
    const char* amount = "1";
    const char* vendor = "";
    int category = kXferParis;
    bool isPrivate = false;
    const char* city = "";
    const char* attendees = "";
    const char* note = "";
    int currency = 23;
    int payment = 7;
};

// Copies each record the iterator finds with flag 1, in iteration order, stopping at the first
// status other than kOk.
std::vector<CExpenseRecord> XferRecords(CExpenseTable& table) {
    std::vector<CExpenseRecord> out;
    rectables::CExpenseIterator it(table);
    CExpenseRecord r(table, 1);
    for (int s = it.FindFirst(r, 1); s == rectables::kOk; s = it.FindNext(r, 1)) out.push_back(r);
    return out;
}

std::vector<std::string> XferVendors(CExpenseTable& table) {
    std::vector<std::string> v;
    for (const CExpenseRecord& r : XferRecords(table)) v.push_back(r.GetVendor());
    return v;
}

// The scripted file answerer feeds the queued file, filter, range and modal answers to the
// document's dialogs and records the dialogs and boxes shown, which the tests read back.
class ExpenseTransfer : public testutil::ViewFixture<XferFields, ui::ScriptedFileAnswerer> {
protected:
    ExpenseTransfer() : ViewFixture("xfer", "XferForm") {}
    // The host-app call log is cleared before the base setup, so each test's log holds only its
    // own calls.
    void SetUp() override {
        install::Ensure();
        clipboard::ResetForTesting();
        hostapps::ClearCallLogForTesting();
        ViewFixture::SetUp();
    }
    // The view is dropped before any word-processor object the test kept is released. The
    // clipboard is reset on the way out as well as on the way in.
    void TearDown() override {
        view_.reset();
        ReleaseHeldWordBasic();
        ViewFixture::TearDown();
        clipboard::ResetForTesting();
    }
    // Deselects everything first, so an empty list leaves no selection.
    void SelectRows(std::initializer_list<int> rows) {
        view_->List().DeselectAll();
        for (int r : rows) view_->List().SetItemSelected(r, true);
    }
    // The next file dialog: this file, filter and range.
    void Pick(const std::string& name, int filter = 0, int range = 0) {
        // In these tests filter 1 is comma text, 2 tab text and 3 the archive; range 1 is all
        // records and 2 the selection.
        answers_.fileAnswers.push_back({Path(name)});
        answers_.filterAnswers.push_back(filter);
        answers_.rangeAnswers.push_back(range);
    }
    // The ASSERTs end the calling test if the store or the user "Orvo User" cannot be set up.
    void SetPassword() {
        ASSERT_EQ(userstore::InitialiseStore(), userstore::kOk);
        userstore::User u;
        ASSERT_EQ(userstore::FindUserByName("Orvo User", u), userstore::kOk);
        ASSERT_EQ(userstore::SetPassword(u.id, "pw"), userstore::kOk);
    }
    bool Exists(const std::string& name) const { return files::Exists((dir_.path() / name).string()); }
    // Opens the exported file as a table. A failed open is reported and the vendors list comes
    // back as the table gives it.
    std::vector<std::string> ArchiveVendors(const std::string& name) {
        CExpenseTable t;
        EXPECT_EQ(t.OpenFrom(Path(name), 0), rectables::kOk) << name;
        return XferVendors(t);
    }
};

// Modal answers: accept or cancel whatever form is shown.
auto XferOk = [](ui::Form&) { return ui::Result::Ok; };
auto XferCancel = [](ui::Form&) { return ui::Result::Cancel; };

// ---- export ------------------------------------------------------------------------------------

TEST_F(ExpenseTransfer, ArchiveExportOfAllForcesExaAndOfTheSelectionKeepsTheName) {
    Add({.vendor = "a"});
    Add({.vendor = "b"});
    Open();
    SelectRows({1});
    // All records (range 1), archive filter 3, a name ending in ".txt" in a
    // folder with a dot.
    ASSERT_TRUE(files::CreateDirectory((dir_.path() / "my.files").string()));
    // Exporting all records as an archive replaces ".txt" with ".exa". The dot in "my.files" is
    // left alone.
    Pick("my.files/all.txt", 3, 1);
    document_.OnExport();
    EXPECT_FALSE(Exists("my.files/all.txt"));
    EXPECT_EQ(ArchiveVendors("my.files/all.exa"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(answers_.boxTexts().back(), "The items were exported.");
    EXPECT_EQ(answers_.boxes.back().icon, ui::Icon::Information);
    // A name without an extension gets one; the folder's dot is no extension.
    Pick("my.files/plain", 3, 1);
    document_.OnExport();
    EXPECT_EQ(ArchiveVendors("my.files/plain.exa"), (std::vector<std::string>{"a", "b"}));
    // The selection (range 2) goes to the name as chosen.
    const std::string selected = view_->List().RecordAt(1)->GetVendor();
    Pick("sel.txt", 3, 2);
    document_.OnExport();
    EXPECT_EQ(ArchiveVendors("sel.txt"), std::vector<std::string>{selected});
    // The selection keeps "sel.txt" as chosen; no ".exa" file appears.
    EXPECT_FALSE(Exists("sel.exa"));
    EXPECT_EQ(answers_.fileDialogs.back().title, "Export");
}

TEST_F(ExpenseTransfer, ExportWithPrivateRecordsHiddenShowsTheNoticeAndLeavesThemOut) {
    Add({.vendor = "open"});
    Add({.vendor = "secret", .isPrivate = true});
    // Setting 0 hides private records from the view.
    ASSERT_TRUE(host_->SetSetting("showprivate", 0));
    Open();
    // The notice refused: no file dialog.
    answers_.modalAnswers = {XferCancel};
    document_.OnExport();
    EXPECT_EQ(answers_.modalDialogs, std::vector<std::string>{"PrivateExportNotice"});
    EXPECT_TRUE(answers_.fileDialogs.empty());
    // Accepted: the archive and a text file of all records leave the
    // private record out, and no password is asked.
    answers_.modalAnswers = {XferOk};
    Pick("all.exa", 3, 1);
    document_.OnExport();
    EXPECT_EQ(ArchiveVendors("all.exa"), std::vector<std::string>{"open"});
    answers_.modalAnswers = {XferOk, XferOk};
    Pick("all.csv", 1, 1);
    document_.OnExport();
    std::string csv;
    ASSERT_TRUE(files::ReadWholeFile((dir_.path() / "all.csv").string(), &csv));
    EXPECT_NE(csv.find("open"), std::string::npos);
    EXPECT_EQ(csv.find("secret"), std::string::npos);
    // The list runs over three exports: the refused notice, the notice before the archive, then
    // the notice and the field dialog CExpFlds before the comma text.
    EXPECT_EQ(answers_.modalDialogs, (std::vector<std::string>{"PrivateExportNotice", "PrivateExportNotice",
                                                               "PrivateExportNotice", "CExpFlds"}));
}

TEST_F(ExpenseTransfer, ConfirmPrivateExportAsksThePasswordOnlyWhenAMaskedPrivateRecordGoes) {
    SetPassword();
    Add({.vendor = "open"});
    CExpenseRecord secret = Add({.vendor = "secret", .isPrivate = true});
    Open();
    // Accepts the password form after typing the password set by SetPassword.
    auto right = [](ui::Form& f) {
        dynamic_cast<ui::Edit*>(f.findComponent("Password"))->setText("pw");
        return ui::Result::Ok;
    };
    struct Case {
        const char* what;
        bool mask, privateLive, selection;
        std::function<ui::Result(ui::Form&)> answer;
        bool result;
        bool asked;
    };
    // Asked only when masking is on and a live private record is in the range. A deleted private
    // record (status 4) or a selection without it needs no password.
    const std::vector<Case> cases = {
        {"shown, not masked", false, true, false, nullptr, true, false},
        {"masked, all with a private one, granted", true, true, false, right, true, true},
        {"masked, all with a private one, refused", true, true, false, XferCancel, false, true},
        {"masked, selection without one", true, true, true, nullptr, true, false},
        {"masked, all, the private one deleted", true, false, false, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(host_->SetSetting("maskprivate", c.mask ? 1 : 0));
        (void)secret.SetStatus(c.privateLive ? 1 : 4);
        SelectRows({0});
        answers_.modalDialogs.clear();
        answers_.modalAnswers.clear();
        if (c.answer) answers_.modalAnswers.push_back(c.answer);
        EXPECT_EQ(document_.ConfirmPrivateExport(c.selection), c.result);
        EXPECT_EQ(answers_.modalDialogs.size(), c.asked ? 1u : 0u);
    }
    // A refused password ends the export: no file is written, no dialog
    // comes back.
    ASSERT_TRUE(host_->SetSetting("maskprivate", 1));
    (void)secret.SetStatus(1);
    answers_.modalAnswers = {XferCancel};
    Pick("refused.exa", 3, 1);
    document_.OnExport();
    EXPECT_FALSE(Exists("refused.exa"));
    // One file dialog in all: after the refused password it does not come back and nothing is
    // written.
    EXPECT_EQ(answers_.fileDialogs.size(), 1u);
}

TEST_F(ExpenseTransfer, CopyForArchiveTakesLiveRecordsAndPrivateOnesOnlyWhenAsked) {
    Add({.vendor = "live"});
    Add({.vendor = "private", .isPrivate = true});
    (void)Add({.vendor = "deleted"}).SetStatus(4);
    Add({.vendor = "archived"}).SetArchiveBit(1);
    struct Case {
        bool includePrivate;
        std::vector<std::string> vendors;
    } cases[] = {{true, {"live", "private"}}, {false, {"live"}}};
    for (const Case& c : cases) {
        CExpenseTable target;
        // Deleted records and records with the archive bit are never copied; the private one only
        // when includePrivate is true.
        EXPECT_TRUE(CExpenseDoc::CopyForArchive(target, Table(), c.includePrivate));
        EXPECT_EQ(XferVendors(target), c.vendors);
    }
    // A refused append stops the copy and fails it.
    CExpenseTable target;
    // The first append into the target is refused, so nothing reaches it and the copy reports
    // failure.
    rectables::FailNextCallForTesting(rectables::FaultOp::AppendBlankRecord, rectables::kErrTooLarge);
    EXPECT_FALSE(CExpenseDoc::CopyForArchive(target, Table(), true));
    EXPECT_EQ(target.GetRecordCount(), 0);
}

TEST_F(ExpenseTransfer, ExportFailuresBringTheDialogBack) {
    Add({.vendor = "a"});
    Open();
    // An empty path, then a text file in a missing folder, then cancel.
    answers_.fileAnswers.push_back({""});
    answers_.filterAnswers.push_back(1);
    answers_.rangeAnswers.push_back(1);
    Pick("nofolder/x.csv", 1, 1);
    document_.OnExport();
    ASSERT_EQ(answers_.boxes.size(), 2u);
    EXPECT_EQ(answers_.boxes[0].text, "Filename is invalid.");
    EXPECT_EQ(answers_.boxes[0].icon, ui::Icon::Warning);
    EXPECT_NE(answers_.boxes[1].text.find("does not exist"), std::string::npos);
    EXPECT_EQ(answers_.fileDialogs.size(), 3u);
    // Without a selection only all records are offered: range 2 is not taken.
    SelectRows({});
    answers_.modalAnswers = {XferOk};
    Pick("only.csv", 1, 2);
    document_.OnExport();
    std::string csv;
    ASSERT_TRUE(files::ReadWholeFile((dir_.path() / "only.csv").string(), &csv));
    EXPECT_NE(csv.find(",a,"), std::string::npos);
}

// ---- import ------------------------------------------------------------------------------------

TEST_F(ExpenseTransfer, ImportOfTextUsesTheExtensionWithTheFirstFilterAndCancelBringsTheDialogBack) {
    Open();
    // Records imported while New York is shown take that category.
    ShowCategory(kXferNewYork);
    testing::WriteAll(dir_.path() / "in.csv", std::string("Vendor,Category\r\nInn,Paris\r\nBar,Nowhere\r\n"));
    testing::WriteAll(dir_.path() / "in.dat", std::string("Vendor,Amount\r\nOdd,2\r\n"));
    testing::WriteAll(dir_.path() / "in.txt", std::string("Vendor\tAmount\r\nTabbed\t3\r\n"));
    // The mapping dialog cancelled: the file dialog again, then cancelled.
    answers_.modalAnswers = {XferCancel};
    Pick("in.csv", 1);
    document_.OnImport();
    EXPECT_EQ(answers_.fileDialogs.size(), 2u);
    EXPECT_EQ(Table().GetRecordCount(), 0);
    // The first filter: ".txt" reads as tab-separated; an unknown extension
    // as the first type (comma-separated).
    for (const char* name : {"in.txt", "in.dat", "in.csv"}) {
        answers_.modalAnswers = {XferOk};
        Pick(name, 1);
        document_.OnImport();
    }
    // .txt reads as tabs (Tabbed), .dat as commas (Odd), .csv as commas (Inn, Bar). "Bar" is
    // imported although its category "Nowhere" names none.
    EXPECT_EQ(XferVendors(Table()), (std::vector<std::string>{"Tabbed", "Odd", "Inn", "Bar"}));
    EXPECT_EQ(answers_.boxTexts().back(), "2 item(s) imported.");
    // Shown in New York: every record added goes there.
    for (const CExpenseRecord& r : XferRecords(Table())) EXPECT_EQ(r.GetCategoryId(), kXferNewYork);
    // The records of the last import are selected: 2.
    EXPECT_EQ(view_->List().GetSelectedCount(), 2);
    // Another filter decides over the extension: in.csv read as tab text
    // has no known field, and that is string 344 with the reason.
    Pick("in.csv", 2);
    document_.OnImport();
    EXPECT_EQ(answers_.boxTexts().back(),
              "The file " + Path("in.csv") + " could not be imported. Its first line names no field an expense has.");
    EXPECT_EQ(Table().GetRecordCount(), 4);
}

TEST_F(ExpenseTransfer, ArchiveImportReportsTheGrowthAndMapsCategories) {
    // An archive with a category the document lacks and one it has by name.
    CExpenseTable archive;
    rectables::CCategory paris("Paris"), rome("Rome");
    // In the archive Rome gets index 1 and Paris index 2.
    ASSERT_EQ(archive.GetCategoryManager()->Add(rome), rectables::kOk);   // index 1
    ASSERT_EQ(archive.GetCategoryManager()->Add(paris), rectables::kOk);  // index 2
    testutil::AppendExpense(archive, XferFields{.vendor = "r", .category = rome.GetIndex()});
    testutil::AppendExpense(archive, XferFields{.vendor = "p", .category = paris.GetIndex()});
    testutil::AppendExpense(archive, XferFields{.vendor = "d", .category = 0});
    std::string error;
    ASSERT_EQ(archive.ExportTo(Path("in.exa"), error), rectables::kOk) << error;
    Add({.vendor = "mine"});
    Open();
    // Showing all categories keeps the archive's categories instead of replacing them.
    ShowCategory(16);
    Pick("in.exa", 3);
    document_.OnImport();
    EXPECT_EQ(answers_.boxTexts().back(), "3 item(s) imported.");
    const std::vector<CExpenseRecord> r = XferRecords(Table());
    ASSERT_EQ(r.size(), 4u);
    const rectables::CCategory* added = Table().GetCategoryManager()->FindName("Rome");
    ASSERT_NE(added, nullptr);
    // The document holds 1 (New York) and 2 (Paris), so Rome takes 3.
    EXPECT_EQ(added->GetIndex(), 3);  // the lowest free index
    // Rows: "mine", then "r" moved to 3, "p" mapped to Paris by name, and "d" keeping 0.
    EXPECT_EQ(r[1].GetCategoryId(), 3);
    EXPECT_EQ(r[2].GetCategoryId(), kXferParis);
    EXPECT_EQ(r[3].GetCategoryId(), 0);
    // A file that is no archive: string 366 and the dialog again.
    testing::WriteAll(dir_.path() / "bad.exa", std::string("not an archive"));
    Pick("bad.exa", 3);
    document_.OnImport();
    EXPECT_NE(answers_.boxTexts().back().find("is not a valid Expense archive"), std::string::npos);
    // The failed archive adds nothing: still 4 records.
    EXPECT_EQ(Table().GetRecordCount(), 4);
}

// ---- hints ---------------------------------------------------------------------------------------

TEST_F(ExpenseTransfer, AddedRecordsKeepTheirCategoryUnderAllAndTakeTheShownOneOtherwise) {
    CExpenseTable source;
    testutil::AppendExpense(source, XferFields{.vendor = "p", .category = kXferParis});
    testutil::AppendExpense(source, XferFields{.vendor = "n", .category = kXferNewYork});
    testutil::AppendExpense(source, XferFields{.vendor = "s", .category = kXferParis, .isPrivate = true});
    (void)testutil::AppendExpense(source, XferFields{.vendor = "gone"}).SetStatus(4);
    Open();
    struct Case {
        int shown;
        std::vector<int> categories;
    } cases[] = {{16, {kXferParis, kXferNewYork, kXferParis}},
                 {kXferNewYork, {kXferNewYork, kXferNewYork, kXferNewYork}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        (void)Table().PurgeAllRecords();
        view_->RefillList();
        ShowCategory(c.shown);
        view_->Transfer().AddRecordsFrom(source);
        std::vector<int> categories;
        for (const CExpenseRecord& r : XferRecords(Table())) {
            categories.push_back(r.GetCategoryId());
            EXPECT_EQ(r.GetStatus(), 1);
            // Added records come in live (status 1) with record id 0.
            EXPECT_EQ(r.GetRecordId(), 0u);
        }
        EXPECT_EQ(categories, c.categories);
        EXPECT_EQ(view_->List().GetSelectedCount(), 3);
    }
    // Hidden private records join the table, not the list.
    view_->ApplyPrivateDisplay(0, 0);
    (void)Table().PurgeAllRecords();
    view_->RefillList();
    view_->Transfer().AddRecordsFrom(source);
    EXPECT_EQ(Table().GetRecordCount(), 3);
    EXPECT_EQ(view_->List().GetItemCount(), 2);
    // An append that fails stops there and shows 4010.
    rectables::FailNextCallForTesting(rectables::FaultOp::AppendBlankRecord, rectables::kErrTooLarge);
    view_->Transfer().AddRecordsFrom(source);
    EXPECT_EQ(answers_.boxTexts().back(), orvoshare::LoadShareString(orvoshare::IDS_APPEND_FAILED));
    EXPECT_EQ(Table().GetRecordCount(), 3);
}

TEST_F(ExpenseTransfer, CopySelectionGivesTheFirstSelectedRow) {
    Add({.vendor = "a"});
    Add({.vendor = "b"});
    Add({.vendor = "c"});
    Open();
    CExpenseTable none;
    SelectRows({});
    // With no selection the copy answers -1 and copies nothing.
    EXPECT_EQ(view_->Transfer().CopySelectionTo(none), -1);
    EXPECT_EQ(none.GetRecordCount(), 0);
    SelectRows({2, 1});
    CExpenseTable target;
    // With rows 2 and 1 selected it answers 1, the first selected row, and copies both in row
    // order: b, c.
    EXPECT_EQ(view_->Transfer().CopySelectionTo(target), 1);
    EXPECT_EQ(XferVendors(target), (std::vector<std::string>{"b", "c"}));
    // Hint 105 answers the shown category.
    ShowCategory(kXferParis);
    ShownCategoryHint hint;
    // The hint is filled in by the views and comes back with the shown category.
    document_.UpdateAllViews(HINT_SHOWN_CATEGORY, &hint);
    EXPECT_EQ(hint.category, kXferParis);
}

// ---- Send To -------------------------------------------------------------------------------------

class ExpenseSendTo : public ExpenseTransfer {
protected:
    // Three records, the second with 300 characters of attendees, the
    // third with a note and a two-line category.
    void AddThree() {
        // Dates 1–3 March, so the rows are in this order. The second record has long attendees;
        // the third has no category and a two-line note.
        Add({.date = "2024-03-01", .vendor = "Inn", .city = "Rome"});
        Add({.date = "2024-03-02", .vendor = "Cab", .attendees = long_.c_str()});
        Add({.date = "2024-03-03", .vendor = "Bar", .category = 0, .note = "first\r\nsecond"});
        Open();
        SelectRows({0, 1, 2});
    }
    // Receptacle i of the list's drag manager. Index 0 is the one whose transfer gives the fields
    // below.
    const orvocore::CDragReceptacle& Target(int i) {
        const orvocore::CDragReceptacle* t = view_->ListDragManager()->GetReceptacle(i);
        EXPECT_NE(t, nullptr);
        return *t;
    }
    std::vector<std::string> Fields(const CExpenseRecord& r) {
        CExpenseDataTransfer t(Target(0), {}, Table());
        return t.Fields(r);
    }
    // 250 'a' then 50 'b', so a cut at 256 ends in six 'b's.
    std::string long_ = std::string(250, 'a') + std::string(50, 'b');
};

TEST_F(ExpenseSendTo, TheWordProcessorGetsTheStepsAndTheDocument) {
    AddThree();
    Execute(ID_SEND_TO_FIRST);
    const std::vector<CExpenseRecord> recs = XferRecords(Table());
    // A document row is each field with CR, LF and tab turned into spaces, each field preceded by
    // a tab.
    auto row = [&](const CExpenseRecord& r) {
        std::string text;
        for (std::string f : Fields(r)) {
            for (char& c : f)
                if (c == '\r' || c == '\n' || c == '\t') c = ' ';
            text += "\t" + f;
        }
        return text;
    };
    std::vector<std::string> f2 = Fields(recs[2]);
    // The fields keep the note whole; only the document cuts it, at its first line end.
    EXPECT_EQ(f2[8], "first\r\nsecond");
    const std::string heading = "Date\tExpense Type\tAmount\tPayment Type\tVendor\tCity\tCategory\tAttendees\tNote";
    const std::string m = "missing";
    // Formats a call's count arguments: ": " before the first and ", " between the rest, with
    // "missing" at every position not given.
    auto many = [&](int count, std::map<int, std::string> at) {
        std::string s;
        for (int i = 1; i <= count; ++i) s += (i > 1 ? ", " : ": ") + (at.count(i) ? at[i] : m);
        return s;
    };
    std::string row3 = row(recs[2]);
    row3 = row3.substr(0, row3.rfind("\tfirst")) + "\tfirst";  // the note cut at its line end
    // In the second number of the 33137 call, each line adds its length plus 2 for CR LF: the
    // heading, then the running sum over the three rows.
    const std::vector<std::string> expected = {
        "Word 301(0)",
        "Word 306(0)",
        "Word 178(27)" + many(27, {{3, "54"}, {4, "54"}, {5, "18"}, {6, "18"}}),
        "Word 49169(1): 0",
        "Word 32786(1): \"" + heading + "\"",
        "Word 237(0)",
        "Word 174(18)" + many(18, {{17, "1"}}),
        "Word 49169(1): 0",
        "Word 33135(0)",
        "Word 49169(1): 0",
        "Word 32786(1): \"" + row(recs[0]) + "\"",
        "Word 49169(1): 0",
        "Word 32786(1): \"" + row(recs[1]) + "\"",
        "Word 49169(1): 0",
        "Word 32786(1): \"" + row3 + "\"",
        "Word 49169(1): 0",
        "Word 33135(0)",
        "Word 33137(2): " + std::to_string(heading.size() + 2) + ", " +
            std::to_string(heading.size() + 2 + row(recs[0]).size() + 2 + row(recs[1]).size() + 2 + row3.size() + 2),
        "Word 174(18)" + many(18, {{17, "0"}}),
        "Word 237(0)",
        "Word 32893(1): 8",
        "Word 127(6): 1, 9, 3, missing, missing, missing",
        "Word 117(12)" + many(12, {{1, "\"\x01\""}, {2, "\"\r\""}, {10, "1"}}),
        "Word 32835(1): \"\"",
        "Word 33166(1): \"OrvoAppExpense\"",
        "Word 32949(1): 2s",
    };
    EXPECT_EQ(hostapps::CallLogForTesting(), expected);
    // The attendees arrive as their first 256 characters; rows start with
    // the separator, the heading does not.
    EXPECT_NE(row(recs[1]).find("\t" + long_.substr(0, 256) + "\t"), std::string::npos);
    EXPECT_EQ(row(recs[1]).find(long_.substr(0, 257)), std::string::npos);
    std::string document;
    ASSERT_TRUE(files::ReadWholeFile(hostapps::WordDocumentPath(), &document));
    // Heading and rows, each ended by CR LF, with one more CR LF at the end.
    EXPECT_EQ(document, heading + "\r\n" + row(recs[0]) + "\r\n" + row(recs[1]) + "\r\n" + row3 + "\r\n\r\n");
    // Version "8": no second object.
    EXPECT_FALSE(HoldsWordBasic());
    EXPECT_EQ(hostapps::LiveObjectsForTesting(), 0);
}

TEST_F(ExpenseSendTo, AnOldWordProcessorGetsASecondObjectAndAMacroAnswerRunsIt) {
    AddThree();
    // An older version string in the word processor's settings, with the macro answer "yes", makes
    // the send run the macro call exactly once.
    ASSERT_TRUE(registry::SetString(registry::Hive::CurrentUser, hostapps::kWordSettingsKey, "Version", "7.0a"));
    hostapps::SetMacroAnswerForTesting("yes");
    Execute(ID_SEND_TO_FIRST);
    hostapps::SetMacroAnswerForTesting("");
    const std::vector<std::string> log = hostapps::CallLogForTesting();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Word 215(9): \"OrvoAppExpense\", 1, 0, 0, 0, 0, \"\", \"\", 0"), 1);
    EXPECT_TRUE(HoldsWordBasic());
    EXPECT_EQ(hostapps::LiveObjectsForTesting(), 1);
    // Only one, however often.
    Execute(ID_SEND_TO_FIRST);
    EXPECT_EQ(hostapps::LiveObjectsForTesting(), 1);
    ReleaseHeldWordBasic();
    EXPECT_EQ(hostapps::LiveObjectsForTesting(), 0);
}

// A sheet the spreadsheet cannot save as it closes is said so, with the
// reason; nothing else hears of it.
TEST_F(ExpenseSendTo, ASheetThatCannotBeSavedIsNamedWithTheReason) {
    AddThree();
    const std::string sheet = hostapps::SheetPath();
    std::filesystem::create_directories(std::filesystem::path(sheet).parent_path());
    const struct {
        const char* what;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {"read-only file",
         [&] {
             testing::WriteAll(sheet, std::string("old"));
             std::filesystem::permissions(sheet, std::filesystem::perms::owner_read);
         },
         "Access is denied."},
        {"dangling link", [&] { std::filesystem::create_symlink("/nonexistent/Book1.csv", sheet); },
         "a symbolic link to /nonexistent/Book1.csv: The system cannot find the path specified."},
        {"loop", [&] { std::filesystem::create_symlink("Book1.csv", sheet); }, "a symbolic link that loops"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        std::vector<std::string> lines;
        {
            // The sink only collects report lines inside this block, so the comparison sees just
            // the send's lines.
            report::ScopedSink sink([&](std::string_view line) { lines.emplace_back(line); });
            Execute(ID_SEND_TO_FIRST + 1);
        }
        EXPECT_EQ(lines, std::vector<std::string>{"spreadsheet: cannot save " + sheet + ": " + c.reason});
        // Removed so the next case's file or link can be created; create_symlink fails if the path
        // exists.
        std::filesystem::remove(sheet);
    }
}

TEST_F(ExpenseSendTo, TheSpreadsheetGetsTitlesInRowTwoAndRecordsBelow) {
    AddThree();
    Execute(ID_SEND_TO_FIRST + 1);
    const std::vector<std::string> log = hostapps::CallLogForTesting();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"Sheet get 382(0)", "Sheet put 382(1): true", "Sheet put 382(1): false"}));
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"Sheet 1002(2): 1, 9", "Sheet 1003(3): 2, 4, -4108", "Sheet put 382(1): true",
                                        "Sheet get 396(0)", "Sheet put 396(1): -4143"}));
    std::string sheet;
    ASSERT_TRUE(files::ReadWholeFile(hostapps::SheetPath(), &sheet));
    const std::string out = (dir_.path() / "sheet.txt").string();
    std::string rows;
    // For each CSV row read as cp1252, prints the field count, the first and fifth fields and the
    // length of the eighth. Row 1 is nine empty fields, row 2 the titles, and the attendees arrive
    // as 256 characters.
    ASSERT_EQ(testing::RunCommand("python3 -c \"import csv,sys\n"
                                  "for r in csv.reader(open(sys.argv[1],newline='',encoding='cp1252')): print(len(r), "
                                  "r[0] if r else '', r[4] if r else '', len(r[7]) if r else 0)\" '" +
                                      hostapps::SheetPath() + "'",
                                  &rows),
              0);
    EXPECT_EQ(rows, "9   0\n9 Date Vendor 9\n9 " + Fields(XferRecords(Table())[0])[0] + " Inn 0\n9 " +
                        Fields(XferRecords(Table())[1])[0] + " Cab 256\n9 " + Fields(XferRecords(Table())[2])[0] +
                        " Bar 0\n");
    EXPECT_NE(sheet.find(",first\r\n"), std::string::npos);  // the note cut at its line end
}

TEST_F(ExpenseSendTo, AFailingCellOrCallEndsWithABoxAndKeepsWhatWasWritten) {
    AddThree();
    // The first cell write fails: one box, and the log ends at that single call.
    hostapps::FailNextCallForTesting(hostapps::kSheetSetCell);
    Execute(ID_SEND_TO_FIRST + 1);
    EXPECT_EQ(answers_.boxTexts().back(), "The spreadsheet could not carry out the command.");
    std::vector<std::string> log = hostapps::CallLogForTesting();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Sheet 1001", 0) == 0; }),
              1);
    EXPECT_EQ(log.back().rfind("Sheet 1001(3): 2, 1", 0), 0u);
    // A word-processor call failing half-way: the box, the rows inserted
    // so far in the document, nothing thrown.
    hostapps::ClearCallLogForTesting();
    // A late word-processor call fails after the rows were inserted. The document still holds the
    // last row and no object stays alive.
    hostapps::FailNextCallForTesting(33137);
    EXPECT_NO_THROW(Execute(ID_SEND_TO_FIRST));
    EXPECT_EQ(answers_.boxTexts().back(), "The word processor could not carry out the command.");
    log = hostapps::CallLogForTesting();
    EXPECT_EQ(log.back().rfind("Word 33137", 0), 0u);
    std::string document;
    ASSERT_TRUE(files::ReadWholeFile(hostapps::WordDocumentPath(), &document));
    EXPECT_NE(document.find("\tBar\t"), std::string::npos);
    EXPECT_EQ(hostapps::LiveObjectsForTesting(), 0);
}

TEST_F(ExpenseSendTo, TheClipboardGetsTheRecordsAndTheirTextOrStaysAsItWas) {
    Add({.vendor = "plain", .category = kXferParis});
    Add({.vendor = "noted", .category = kXferNewYork, .note = "call back"});
    Open();
    SelectRows({0, 1});
    Execute(ID_SEND_TO_FIRST + 2);
    // Two selected records give this text together with the records' own clipboard format.
    EXPECT_EQ(clipboard::TextForTesting(), "Paris\r\nNote: call back\tNew York");
    ASSERT_TRUE(clipboard::IsClipboardFormatAvailable(RegisterExpenseClipFormat()));
    // A clipboard that cannot be opened keeps what it held.
    SelectRows({0});
    // The open fails, so the one-row send does not replace the earlier text.
    clipboard::FailNextOpenForTesting();
    Execute(ID_SEND_TO_FIRST + 2);
    EXPECT_EQ(clipboard::TextForTesting(), "Paris\r\nNote: call back\tNew York");
    // Masked private records need the password first.
    SetPassword();
    // Masks private records, so the selection including "secret" needs the password; refusing it
    // leaves the clipboard unchanged.
    view_->ApplyPrivateDisplay(2, 0);
    Add({.vendor = "secret", .category = kXferParis, .isPrivate = true});
    view_->RefillList();
    SelectRows({0, 1, 2});
    answers_.modalAnswers = {XferCancel};
    Execute(ID_SEND_TO_FIRST + 2);
    EXPECT_EQ(answers_.modalDialogs.back(), "PasswordDialog");
    EXPECT_EQ(clipboard::TextForTesting(), "Paris\r\nNote: call back\tNew York");
}

}  // namespace
}  // namespace orvo::expense
