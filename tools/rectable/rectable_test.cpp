/*
 * Tests build address and expense tables with the library, save them into scratch folders and run
 * the built program through the shell at RECTABLE_PROGRAM, checking its output text, exit status
 * and the bytes left on disk; the description cases call ReadDescription directly. MakeExpense and
 * MakeAddress fill every part the print shows, so a print, load and print round trip exercises
 * each printed line against the reader. Body drops the "file:" line so prints of two different
 * paths can be compared. Add runs under TZ=UTC so dates given on the command line become fixed
 * second counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "tools/rectable/description.h"

namespace orvo::rectables {
namespace {

// The file name is pasted between single quotes into a shell command, so a path must hold no
// single quote; stderr is merged into out so refusals can be compared as text.
int RunTool(const std::string& file, std::string* out) {
    out->clear();
    return testing::RunCommand(std::string("'") + RECTABLE_PROGRAM + "' '" + file + "' 2>&1", out);
}
// Same quoting rule as RunTool; DESC and FILE go to the load command in that order.
int LoadTool(const std::string& description, const std::string& file, std::string* out) {
    return testing::RunCommand(std::string("'") + RECTABLE_PROGRAM + "' load '" + description + "' '" + file + "' 2>&1",
                               out);
}
// The print without its "file:" line, which names the file.
std::string Body(const std::string& print) { return print.substr(print.find('\n') + 1); }

// An expense table with something in every part the print shows.
void MakeExpense(const std::string& path) {
    // The values reach each escape the print knows: a tab, CR LF, the control byte 0x01 (shown as
    // \xNN) and a quote in the top row. The second record's maxDate prints as "none". The first
    // date is 86400*400+3723 = 34563723 seconds, day 400 plus 1:02:03, so the time part is not
    // midnight.
    CExpenseTable t;
    // Index 1, id 130 and true come back in the print as "1 id 130 ... name dirty", as
    // PrintsAnExpenseFile checks.
    ASSERT_EQ(t.GetCategoryManager()->Add(1, 130, "Caf\xE9", true), kOk);
    ASSERT_EQ(t.GetCategoryManager()->Add(3, 12, "Travel", false), kOk);
    t.SetDistanceUnit(1);
    ASSERT_EQ(t.SetCustomCurrency(2, "Narnia", "N$", 1033), kOk);
    ASSERT_EQ(t.SetCustomDirtyFlag(2, 1), kOk);
    ASSERT_EQ(t.SetViewerCustomCurrency(1, "Oz", "OZ"), kOk);
    t.SetDefaultCategory(3);
    t.SetDefaultSelection("sel", "top \"row\"");
    t.SetShowCurrency(1);
    t.SetListBy(2);
    t.SetConvert(5);
    CExpenseRecord r(t);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    r.SetRecordId(77);
    r.SetDate(86400 * 400 + 3723);
    r.SetAmount("9.99");
    r.SetVendor("Bar\tX");
    r.SetNote("a\r\nb\x01");
    r.SetCategoryId(3);
    r.SetPrivate(true);
    ASSERT_EQ(r.SetStatus(2), kOk);
    r.SetArchiveBit(1);
    CExpenseRecord s(t);
    ASSERT_EQ(t.AppendBlankRecord(s), kOk);
    s.SetDate(maxDate);
    ASSERT_EQ(s.SetStatus(8), kOk);
    ASSERT_EQ(t.SaveTo(path), kOk);
}

// Covers a note with a newline, a set phone label and shown phone, an id of 0x101 that a later
// load must keep, a record with status 0 and the archive bit, and a name stored in Windows-1252.
void MakeAddress(const std::string& path) {
    CAddressTable t;
    ASSERT_EQ(t.GetCategoryManager()->Add(2, 5, "Business", false), kOk);
    ASSERT_EQ(t.SetCustomLabel(2, "Birthday"), kOk);
    ASSERT_EQ(t.SetCustomLabelDirty(2, true), kOk);
    ASSERT_EQ(t.SetDefaultPhoneLabelId(3, 6), kOk);
    CAddressRecord r(t);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    r.SetName("Smith");
    r.SetPhone(2, "555");
    r.SetField(kFieldNote, "line 1\nline 2");
    r.SetPhoneLabelId(4, 7);
    r.SetShownPhone(2);
    r.SetRecordId(0x101);
    r.SetCategoryId(2);
    ASSERT_EQ(r.SetStatus(3), kOk);
    CAddressRecord s(t);
    ASSERT_EQ(t.AppendBlankRecord(s), kOk);
    s.SetName("J\xF6rg");
    ASSERT_EQ(s.SetStatus(0), kOk);
    s.SetArchiveBit(1);
    ASSERT_EQ(t.SaveTo(path), kOk);
}

// 86400 seconds after 1970-01-01 is one day, so the record's date must print as 1970-01-02
// 00:00:00 UTC. The category name, stored in Windows-1252, must come out in UTF-8.
TEST(Rectable, PrintsAnExpenseFile) {
    testing::ScratchDir dir("rectable");
    const std::string path = (dir.path() / "Expense.dat").string();
    CExpenseTable t;
    ASSERT_EQ(t.GetCategoryManager()->Add(1, 130, "Caf\xE9", true), kOk);
    t.SetDistanceUnit(1);
    CExpenseRecord r(t);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    r.SetRecordId(77);
    r.SetDate(86400);
    r.SetAmount("9.99");
    r.SetNote("a\r\nb");
    r.SetArchiveBit(1);
    ASSERT_EQ(t.SaveTo(path), kOk);
    std::string out;
    ASSERT_EQ(RunTool(path, &out), 0) << out;
    // Each expected line is looked up with find, so neither the order nor any other lines of the
    // print are checked here.
    for (const char* line : {
             "head: kind 0x45580100 \"CExpenseTable\", version \"1\"\n",
             "  1 id 130 \"Caf\xC3\xA9\" name dirty file name \"Caf\xC3\xA9\"\n",
             "  default 23 (\"United States\" \"$\" locale 1033)\n",
             "  distance unit 1: 254 (\"Kilometers\" \"km\" locale 1033)\n",
             "  #0 id 77 status 1 archived 1 private 0 category 0\n",
             "     date 1970-01-02 00:00:00 UTC, type 17 \"Other\", payment 7 \"Unfiled\", currency 23\n",
             "note \"a\\r\\nb\"\n",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(Rectable, PrintsAnAddressFile) {
    testing::ScratchDir dir("rectable");
    const std::string path = (dir.path() / "Address.dat").string();
    CAddressTable t;
    ASSERT_EQ(t.SetCustomLabel(2, "Birthday"), kOk);
    CAddressRecord r(t);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    r.SetName("Smith");
    r.SetPhone(2, "555");
    ASSERT_EQ(t.SaveTo(path), kOk);
    std::string out;
    ASSERT_EQ(RunTool(path, &out), 0) << out;
    // Phone labels never set print as 0 1 2 3 4, and custom label 2 shows dirty 0 because only its
    // text was set.
    for (const char* line : {"head: kind 0x41420100 \"CAddressTable\"", "  custom 2: \"Birthday\" dirty 0\n",
                             "  default phone labels 0 1 2 3 4\n", "     phone labels 0 1 2 3 4, shown phone 1\n",
                             "     name \"Smith\"\n", "     phone 2 \"555\"\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// Each refusal names the file with the reason on standard error: the
// library's code for what it refuses, damage with exit 2.
TEST(Rectable, BadFilesAreNamedWithTheReason) {
    // "not a table" must be refused as damage with exit 2; a path never made gives exit 1 and the
    // library's missing-file text.
    testing::ScratchDir dir("rectable");
    testing::WriteAll(dir / "junk.dat", std::string("not a table"));
    std::string out;
    EXPECT_EQ(RunTool((dir.path() / "junk.dat").string(), &out), 2);
    EXPECT_EQ(out,
              "rectable: " + (dir.path() / "junk.dat").string() + ": error 16641: " + ErrorText(kErrDamaged) + "\n");
    EXPECT_EQ(RunTool((dir.path() / "none.dat").string(), &out), 1);
    EXPECT_EQ(out, "rectable: " + (dir.path() / "none.dat").string() + ": error 24582: The file does not exist.\n");
    // A name the library cannot be given is refused as such, not as missing.
    const std::string foreign = (dir.path() / "\xE4\xB8\xAD.dat").string();
    // The file is written first, so the refusal cannot come from the file being missing.
    testing::WriteAll(foreign, std::string("not a table"));
    EXPECT_EQ(RunTool(foreign, &out), 1);
    EXPECT_EQ(out, "rectable: " + foreign + ": the name holds characters Windows-1252 cannot keep\n");
}

}  // namespace
}  // namespace orvo::rectables

namespace orvo::rectables {
namespace {

// TZ=UTC makes local midnight equal UTC midnight, so dates are exact numbers; args are pasted raw,
// so callers quote them.
int Add(const std::string& args, std::string* out) {
    return testing::RunCommand(std::string("TZ=UTC '") + RECTABLE_PROGRAM + "' --add " + args + " 2>&1", out);
}

// The first add makes the file and the category; the second names Paris again and must reuse it,
// so the count stays 1. The second record has no date and reads back as maxDate. Its vendor, given
// in UTF-8, must be stored in Windows-1252.
TEST(Rectable, AddAppendsARecordMakingTheFileAndItsCategory) {
    testing::ScratchDir dir("rectable-add");
    const std::string path = (dir.path() / "trip.dat").string();
    std::string out;
    ASSERT_EQ(Add("'" + path + "' date=2024-03-04 type=23 amount=32 'vendor=Cab Co' category=Paris", &out), 0) << out;
    ASSERT_EQ(Add("'" + path +
                      "' private=1 currency=7 payment=2 city=Lyon attendees=Ann note=x 'category=Paris' "
                      "'vendor=Caf\xC3\xA9'",
                  &out),
              0)
        << out;
    CExpenseTable t;
    ASSERT_EQ(t.OpenFrom(text::Utf8ToAnsi(path), 0), kOk);
    ASSERT_EQ(t.GetRecordCount(), 2);
    ASSERT_EQ(t.GetCategoryManager()->GetCount(), 1);
    const CCategory* paris = t.GetCategoryManager()->FindName("Paris");
    ASSERT_NE(paris, nullptr);
    CExpenseIterator it(t);
    CExpenseRecord r(t);
    ASSERT_EQ(it.FindFirst(r, 0), kOk);
    EXPECT_EQ(r.GetStatus(), 1);
    EXPECT_EQ(r.GetDate(), 1709510400u);  // 2024-03-04 00:00 in UTC
    EXPECT_EQ(r.GetExpenseType(), 23);
    EXPECT_EQ(r.GetAmount(), "32");
    EXPECT_EQ(r.GetVendor(), "Cab Co");
    EXPECT_EQ(r.GetCategoryId(), paris->GetIndex());
    ASSERT_EQ(it.FindNext(r, 0), kOk);
    EXPECT_TRUE(r.IsPrivate());
    EXPECT_EQ(r.GetCurrency(), 7);
    EXPECT_EQ(r.GetPaymentType(), 2);
    EXPECT_EQ(r.GetVendor(), "Caf\xE9");
    EXPECT_EQ(r.GetDate(), maxDate);
    EXPECT_EQ(r.GetCategoryId(), paris->GetIndex());
}

// The first add makes a valid file whose bytes every later refusal must leave as they are. Each
// bad field follows a good amount=1, so only that field can cause the refusal: a day past
// February's end, a date of the wrong length, a number out of 0..255, a word without "=", an empty
// category, a city with characters Windows-1252 lacks, and amounts that are not digits with at
// most one separator.
TEST(Rectable, AddRefusesBadInputAndWritesNothing) {
    testing::ScratchDir dir("rectable-bad");
    const std::string path = (dir.path() / "trip.dat").string();
    std::string out;
    ASSERT_EQ(Add("'" + path + "' vendor=first", &out), 0) << out;
    const std::vector<std::uint8_t> before = testing::ReadAll(path);
    for (const char* bad :
         {"date=2024-02-30", "date=2024-3-4", "type=256", "type=x", "private=2", "colour=red", "vendor",
          "category=", "city=\xE2\x82\xAC\xE4\xB8\xAD", "amount=abc", "amount=1.2.3", "amount=", "amount=."}) {
        // Every refusal exits 1 and says "nothing written", which AddFail appends.
        EXPECT_EQ(Add("'" + path + "' amount=1 " + std::string(bad), &out), 1) << bad;
        EXPECT_NE(out.find("nothing written"), std::string::npos) << bad << ": " << out;
        EXPECT_EQ(testing::ReadAll(path), before) << bad;
    }
    // A file of another kind, or damaged, is not touched; a missing one not made.
    testing::WriteAll(dir / "junk.dat", std::string("not a table"));
    // A file of another kind fails to open with a code other than kErrNoSuchFile, so AddRecord
    // refuses before saving and the bytes stay.
    EXPECT_EQ(Add("'" + (dir.path() / "junk.dat").string() + "' vendor=x", &out), 1);
    EXPECT_EQ(testing::ReadAll(dir / "junk.dat"),
              std::vector<std::uint8_t>({'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'b', 'l', 'e'}));
    // A missing file passes the open, but type=-1 is refused before SaveTo, so new.dat is never
    // made.
    EXPECT_EQ(Add("'" + (dir.path() / "new.dat").string() + "' type=-1", &out), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.dat"));
}

// Print, load and add through links that loop or end in a missing folder:
// each refusal gives the library's text, then the system's reason, and the
// links stay as they were.
TEST(Rectable, LinksThatCannotBeFollowedAreRefusedWithTheSystemsReason) {
    // Reading through the loop fails for print and add. Load never reads FILE and add takes a
    // missing target as new, so through the dangling link the failure comes at saving, as a write
    // failure. Every message must carry the library's text, then the system's reason, and no link
    // or missing folder may change.
    testing::ScratchDir dir("rectable-links");
    std::filesystem::create_symlink("loop2.dat", dir.path() / "loop1.dat");
    std::filesystem::create_symlink("loop1.dat", dir.path() / "loop2.dat");
    std::filesystem::create_symlink("gone/trip.dat", dir.path() / "dangling.dat");
    std::string description;
    MakeExpense((dir.path() / "made.dat").string());
    // A real print of a full expense table gives the description that load reads.
    ASSERT_EQ(RunTool((dir.path() / "made.dat").string(), &description), 0) << description;
    testing::WriteAll(dir / "desc.txt", Body(description));
    const std::string loop = files::ErrorText(files::kErrorCantResolveFilename);
    const std::string missing = files::ErrorText(files::kErrorPathNotFound);
    struct Case {
        const char* what;
        std::string command;
        std::string says;
    } cases[] = {
        {"print a loop", "'" + (dir.path() / "loop1.dat").string() + "'",
         "error 16643: " + ErrorText(kErrReadFailure) + " " + loop + "\n"},
        {"load into a loop", "load desc.txt loop1.dat", "error 16644: " + ErrorText(kErrWriteFailure) + " " + loop},
        {"load through a dangling link", "load desc.txt dangling.dat",
         "error 16644: " + ErrorText(kErrWriteFailure) + " " + missing},
        {"add to a loop", "--add loop1.dat vendor=x",
         "error 16643: " + ErrorText(kErrReadFailure) + " " + loop + "; nothing written"},
        {"add through a dangling link", "--add dangling.dat vendor=x",
         "error 16644: " + ErrorText(kErrWriteFailure) + " " + missing + "; nothing written"},
    };
    // Each command runs from the scratch folder, so the relative names in the cases resolve there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_EQ(
            testing::RunCommand("cd '" + dir.str() + "' && '" + RECTABLE_PROGRAM + "' " + c.command + " 2>&1", &out),
            1);
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        for (const char* link : {"loop1.dat", "loop2.dat", "dangling.dat"})
            EXPECT_TRUE(files::IsSymbolicLink((dir.path() / link).string())) << link;
        // Saving through the dangling link must not create the folder it points into.
        EXPECT_FALSE(files::Exists((dir.path() / "gone").string()));
    }
}

// Prints are compared without their "file:" line because the copy has another path; a load that
// succeeds prints nothing.
TEST(Rectable, PrintLoadPrintGivesTheSameText) {
    testing::ScratchDir dir("rectable");
    for (const char* name : {"Expense.dat", "Address.dat"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir.path() / name).string();
        if (std::string(name) == "Expense.dat") {
            ASSERT_NO_FATAL_FAILURE(MakeExpense(path));
        } else {
            ASSERT_NO_FATAL_FAILURE(MakeAddress(path));
        }
        std::string first;
        ASSERT_EQ(RunTool(path, &first), 0) << first;
        const std::string desc = (dir.path() / "d.txt").string();
        ASSERT_TRUE(files::WriteWholeFile(desc, first));
        const std::string copy = (dir.path() / (std::string("copy-") + name)).string();
        std::string out;
        ASSERT_EQ(LoadTool(desc, copy, &out), 0) << out;
        EXPECT_EQ(out, "");
        std::string second;
        ASSERT_EQ(RunTool(copy, &second), 0) << second;
        EXPECT_EQ(Body(second), Body(first));
    }
}

// The replace lengths match the text replaced: `name "Smith"` is 12 characters and "status 3" is
// 8. The appended record #2 has id 0, is private and is in category 2, the index MakeAddress gave
// its category. Load writes over the file the print came from.
TEST(Rectable, AnEditedPrintLoads) {
    testing::ScratchDir dir("rectable");
    const std::string path = (dir.path() / "Address.dat").string();
    ASSERT_NO_FATAL_FAILURE(MakeAddress(path));
    std::string print;
    ASSERT_EQ(RunTool(path, &print), 0);
    // A new name and status 2 for the first record, a record added by hand.
    print.replace(print.find("name \"Smith\""), 12, "name \"Smythe\"");
    print.replace(print.find("status 3"), 8, "status 2");
    print += "  #2 id 0 status 1 archived 0 private 1 category 2\n     name \"New\"\n";
    const std::string desc = (dir.path() / "d.txt").string();
    ASSERT_TRUE(files::WriteWholeFile(desc, print));
    std::string out;
    ASSERT_EQ(LoadTool(desc, path, &out), 0) << out;
    CAddressTable t;
    ASSERT_EQ(t.OpenFrom(path, 0), kOk);
    ASSERT_EQ(t.GetRecordCount(), 3);
    CAddressRecord r(t);
    // A CBaseIterator suffices here: only the base accessors and GetName are read.
    CBaseIterator it(t);
    ASSERT_EQ(it.FindFirst(r, 0), kOk);
    EXPECT_EQ(r.GetName(), "Smythe");
    EXPECT_EQ(r.GetStatus(), 2);
    EXPECT_EQ(r.GetRecordId(), 0x101u);
    ASSERT_EQ(it.FindNext(r, 0), kOk);
    EXPECT_EQ(r.GetName(), "J\xF6rg");
    EXPECT_TRUE(r.IsArchived());
    ASSERT_EQ(it.FindNext(r, 0), kOk);
    EXPECT_EQ(r.GetName(), "New");
    EXPECT_TRUE(r.IsPrivate());
    EXPECT_EQ(r.GetStatus(), 1);
}

TEST(Rectable, BadDescriptionsAreRefusedWithTheirLine) {
    const std::string head = "file: x\nhead: kind 0x41420100 \"CAddressTable\", version \"1\"\n";
    const std::string expenseHead = "head: kind 0x45580100 \"CExpenseTable\", version \"1\"\n";
    const std::string record = "records (1):\n  #0 id 5 status 0 archived 0 private 0 category 0\n";
    struct Case {
        std::string text;
        int line;
        const char* reason;  // a part of the reason
    } cases[] = {
        {"", 0, "no head line"},
        {"categories (0):\n", 1, "head line comes first"},
        {"head: kind 0x12345678 \"X\"\n", 1, "unknown table kind"},
        {head + head, 4, "second head"},
        {head + "categories (1):\n  16 id 3 \"Sixteen\" file name \"x\"\n", 4, "category 16"},
        {head + "categories (2):\n  1 id 3 \"One\"\n  1 id 4 \"Again\"\n", 5, "category 1"},
        {head + "categories (1):\n  1 id 3 \"open\n", 4, "unterminated"},
        {head + "labels:\n  custom 9: \"x\" dirty 0\n", 4, "custom label 9"},
        {head + "currencies:\n", 3, "currencies in an address table"},
        {expenseHead + "labels:\n", 2, "labels in an expense table"},
        {head + record + "     name \"ok\"\n     nickname \"x\"\n", 6, "unknown field"},
        {head + record + "     name \"a\\qb\"\n", 5, "unknown escape"},
        {head + record + "     name \"a\\x41\"\n", 5, "control bytes"},
        {head + "records (1):\n  #0 id 5 status 7 archived 0 private 0 category 0\n     name \"x\"\n", 4, "status 7"},
        {head + "records (1):\n  #0 id 5 status 0 archived 2 private 0 category 0\n", 4, "archived"},
        {head + "records (1):\n  #0 id 99999999999 status 0 archived 0 private 0 category 0\n", 4, "too long"},
        {head + "     name \"x\"\n", 3, "not understood"},
        {expenseHead + record + "     date 2001-13-01 00:00:00 UTC, type 1 \"\", payment 1 \"\", currency 1\n", 4,
         "not a date"},
        {expenseHead + "view state: default category 1, selection \"s\"\n", 2, "top row"},
    };
    testing::ScratchDir dir("rectable");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<CBaseTable> table;
        rectable::DescriptionError error;
        EXPECT_FALSE(rectable::ReadDescription(c.text, &table, &error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
    }
    // Through the program: exit 1, the line and reason, the file untouched.
    const std::string path = (dir.path() / "Address.dat").string();
    ASSERT_NO_FATAL_FAILURE(MakeAddress(path));
    std::string before;
    ASSERT_TRUE(files::ReadWholeFile(path, &before));
    const std::string desc = (dir.path() / "bad.txt").string();
    ASSERT_TRUE(files::WriteWholeFile(desc, head + record + "     nickname \"x\"\n"));
    std::string out;
    EXPECT_EQ(LoadTool(desc, path, &out), 1);
    EXPECT_EQ(out, "rectable: " + desc + ":5: unknown field\n");
    std::string after;
    ASSERT_TRUE(files::ReadWholeFile(path, &after));
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace orvo::rectables
