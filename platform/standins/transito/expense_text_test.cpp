// Expense text files and the file-type templates: reading and writing
// through the import and export dialogs, the bounds and the defaults for
// texts the table does not know, and the templates a new data root gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/install/install.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/expense_fields.h"
#include "platform/standins/transito/expense_text.h"
#include "platform/standins/transito/templates.h"
#include "platform/standins/transito/transito.h"

namespace orvo::transito {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Collects the table's records in the iterator's order by copying the one reused record each time
// FindFirst or FindNext returns kOk; any other status ends the walk, so an empty table gives an
// empty vector.
std::vector<CExpenseRecord> RecordsOf(CExpenseTable& table) {
    std::vector<CExpenseRecord> out;
    rectables::CExpenseIterator it(table);
    CExpenseRecord r(table, 1);
    for (int s = it.FindFirst(r, 1); s == rectables::kOk; s = it.FindNext(r, 1)) out.push_back(r);
    return out;
}

// Appends a blank record and sets only type, amount and vendor; a failed append is reported
// through EXPECT_EQ, but the record is still returned and the test goes on.
CExpenseRecord AddRecord(CExpenseTable& table, int type, const std::string& amount, const std::string& vendor) {
    CExpenseRecord r(table, 1);
    EXPECT_EQ(table.AppendBlankRecord(r), rectables::kOk);
    r.SetExpenseType(type);
    r.SetAmount(amount);
    r.SetVendor(vendor);
    return r;
}

TEST(ExpenseText, WritesAndReadsBackEveryFieldInBothSeparators) {
    // The date is checked as an exact value and dates read back as local midnights, so the zone is
    // fixed to UTC, where the given UTC midnight is also the local one.
    testing::ScopedTimeZone tz("UTC");
    CExpenseTable source;
    rectables::CCategory paris("Paris");
    ASSERT_EQ(source.GetCategoryManager()->Add(paris), rectables::kOk);
    // The vendor holds both a quote and a comma, so the comma file must quote it and double its
    // quotes.
    CExpenseRecord a = AddRecord(source, 3, "12.50", "Cafe \"Le, Coin\"");
    a.SetDate(1767225600);  // 2026-01-01
    a.SetCity("Paris");
    // A line break inside attendees and a tab in the note test quoting under both separators.
    a.SetAttendees("Ann\r\nBob");
    a.SetNote("tab\there");
    a.SetCategoryId(paris.GetIndex());
    a.SetPrivate(true);
    a.SetPaymentType(2);
    // The record's currency is the custom one defined here; the target defines the same one before
    // filling, so the written symbol can be found again.
    ASSERT_EQ(source.SetCustomCurrency(0, "Narnia", "NRN", 1033), rectables::kOk);
    a.SetCurrency(rectables::kStandardCurrencyCount);
    CExpenseRecord b = AddRecord(source, 16, "40", "\xE9t\xE9");
    b.SetDate(rectables::maxDate);
    b.SetCurrency(source.GetDefaultCurrency());
    // A deleted and an archived record are not written.
    (void)AddRecord(source, 1, "1", "gone").SetStatus(4);
    AddRecord(source, 1, "2", "archived").SetArchiveBit(1);
    for (std::uint32_t type : {kTypeCommaSeparated, kTypeTabSeparated}) {
        const std::string text = FormatExpenseText(source, type);
        const char sep = type == kTypeCommaSeparated ? ',' : '\t';
        // The first line, up to its CRLF, is the header: all eleven field names in the enum's
        // order, joined by the separator under test.
        EXPECT_EQ(text.substr(0, text.find("\r\n")),
                  std::string("Date") + sep + "Type" + sep + "Amount" + sep + "Currency" + sep + "Payment" + sep +
                      "Vendor" + sep + "City" + sep + "Attendees" + sep + "Note" + sep + "Category" + sep + "Private");
        ExpenseText parsed;
        ASSERT_EQ(ParseExpenseText(text, type, parsed), kOk);
        ASSERT_EQ(parsed.rows.size(), 2u);
        CExpenseTable target;
        *target.GetCategoryManager() = *source.GetCategoryManager();
        ASSERT_EQ(target.SetCustomCurrency(0, "Narnia", "NRN", 1033), rectables::kOk);
        ASSERT_EQ(FillExpenseTable(parsed, target, 0), 2);
        const std::vector<CExpenseRecord> back = RecordsOf(target);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_TRUE(back[0] == a) << type;
        EXPECT_TRUE(back[1] == b) << type;
        EXPECT_EQ(back[1].GetDate(), rectables::maxDate);
    }
}

// A record line the expense dialog could not have made is left out with
// its line (counted over quoted line breaks) and the reason; a quote that
// never closes costs its own line alone; the lines around go in.
TEST(ExpenseText, RowsTheDialogWouldRefuseAreLeftOutWithTheirLines) {
    const std::string head = "Date,Amount,Vendor,City,Note\r\n";
    const std::string good = "3/4/2024,5,Deli,Lyon,\r\n";
    struct Case {
        std::string row;
        const char* reason;  // null: it goes in
    } cases[] = {
        {"3/4/2024,12.50,Deli,Lyon,ok\r\n", nullptr},
        {"3/4/2024,1234567,Deli,Lyon,\r\n", nullptr},
        {",5,Deli,,\r\n", nullptr},  // no date: no date
        {"3/4/2024,,Deli,,\r\n", nullptr},
        {"3/4/2024,,,Lyon,\r\n", nullptr},
        {"3/4/2024,5,Deli,Lyon,\"two\r\nlines\"\r\n", nullptr},
        {"3/4/2024,-5,Deli,Lyon,\r\n", "the amount is not a number"},
        {"3/4/2024,abc,Deli,Lyon,\r\n", "the amount is not a number"},
        {"3/4/2024,-1e400,Deli,Lyon,\r\n", "the amount is not a number"},
        {"3/4/2024,123456789.123,Deli,Lyon,\r\n", "the amount is not a number"},
        {"3/4/2024,1.2.3,Deli,Lyon,\r\n", "the amount is not a number"},
        {"3/4/2024,.,Deli,Lyon,\r\n", "the amount is not a number"},
        {"13/45/2024,5,Deli,Lyon,\r\n", "the date is not a date"},
        {"2/30/2024,5,Deli,Lyon,\r\n", "the date is not a date"},
        {"soon,5,Deli,Lyon,\r\n", "the date is not a date"},
        {"3/4/1969,5,Deli,Lyon,\r\n", "the date is not between 1970 and 2031"},
        {"3/4/2032,5,Deli,Lyon,\r\n", "the date is not between 1970 and 2031"},
        {"3/4/2024,5,Abcdefghijklmnopqrstuvwxy,Lyon,\r\n", "the vendor is longer than 24 characters"},
        {"3/4/2024,5,Deli,Abcdefghijklmnopqrstuvwxy,\r\n", "the city is longer than 24 characters"},
        {"3/4/2024,5,Deli,Lyon," + std::string(4097, 'n') + "\r\n", "the note is longer than 4096 characters"},
        {"3/4/2024,,,,note\r\n", "the expense is blank"},
        {"3/4/2024,5,De" + std::string(1, '\0') + "li,Lyon,\r\n", "it holds a zero byte"},
        {"3/4/2024,5,Deli,Lyon,,extra\r\n", "it has more fields than the header names"},
        {"3/4/2024,5,\"Deli,Lyon,\r\n", "a quote in it is not closed"},
    };
    // Amounts of up to 7 characters pass, so "1234567" goes in while "123456789.123" does not; the
    // 25-letter vendor and city and the 4097-byte note are each one over their bound;
    // "3/4/2024,,,,note" has no amount, vendor or city and is blank, while an empty date alone is
    // accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ExpenseText parsed;
        // Two good lines (one over two lines) before, one after.
        const std::string data = head + "3/4/2024,1,A,,\"x\r\ny\"\r\n" + good + c.row + good;
        ASSERT_EQ(ParseExpenseText(data, kTypeCommaSeparated, parsed), kOk);
        if (!c.reason) {
            EXPECT_EQ(parsed.rows.size(), 4u);
            EXPECT_TRUE(parsed.refused.empty()) << parsed.refused[0].reason;
            continue;
        }
        EXPECT_EQ(parsed.rows.size(), 3u);
        ASSERT_EQ(parsed.refused.size(), 1u);
        EXPECT_EQ(parsed.refused[0].line, 5);
        // rfind at position 0 tests that the reason starts with the expected text, so the parser
        // may add more after it.
        EXPECT_EQ(parsed.refused[0].reason.rfind(c.reason, 0), 0u) << parsed.refused[0].reason;
        CExpenseTable table;
        EXPECT_EQ(FillExpenseTable(parsed, table, 0), 3);
    }
}

// Every day of a year, in zones whose clocks change (one of them at
// midnight), reads as that day's local midnight, as the system's own
// conversion gives it.
TEST(ExpenseText, DatesAreLocalMidnightsThroughClockChanges) {
    for (const char* zone : {"UTC", "Europe/Paris", "America/Santiago", "America/Sao_Paulo"}) {
        SCOPED_TRACE(zone);
        testing::ScopedTimeZone tz(zone);
        std::string csv = "Date,Vendor\r\n";
        std::vector<std::int64_t> expected;
        for (int day = 0; day < 366; ++day) {
            // Steps whole days from the UTC midnight of 1 January and reads the UTC calendar back,
            // so the 366 dates of the leap year come out in order, day 59 being 2/29; the text is
            // month/day/year without leading zeros.
            const clock::LocalTime t = clock::ToUtcCalendar(clock::FromUtcCalendar({2024, 1, 1}) + day * 86400);
            csv += std::to_string(t.month) + "/" + std::to_string(t.day) + "/2024,v\r\n";
            clock::LocalTime midnight;
            midnight.year = t.year, midnight.month = t.month, midnight.day = t.day;
            // The expected value comes from clock::FromLocal in the zone under test, so the parser
            // must agree with it even on days that are not 86400 seconds long.
            expected.push_back(clock::FromLocal(midnight));
        }
        ExpenseText parsed;
        ASSERT_EQ(ParseExpenseText(csv, kTypeCommaSeparated, parsed), kOk);
        ASSERT_TRUE(parsed.refused.empty());
        CExpenseTable table;
        ASSERT_EQ(FillExpenseTable(parsed, table, 0), 366);
        const std::vector<CExpenseRecord> records = RecordsOf(table);
        for (std::size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(static_cast<std::int64_t>(records[i].GetDate()), expected[i]) << i;
    }
}

// A file that starts with a UTF-16 mark (either order) is read as UTF-16;
// one that starts with the UTF-8 mark, or that without it is well-formed
// UTF-8 holding a multi-byte character, is read as UTF-8; both are
// converted to Windows-1252. A character Windows-1252 lacks, or bytes that
// are no character of the file's form, leave their row out, each reason
// named. Any other file is Windows-1252 as it stands.
TEST(ExpenseText, UnicodeFilesAreConvertedByTheirMarkOrTheirSequences) {
    // Its mark, then its units in the order asked.
    auto utf16 = [](const std::u16string& units, bool big) {
        // The mark is written in the chosen byte order, FE FF for big-endian and FF FE for
        // little-endian, followed by each unit's two bytes in that same order.
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : units) {
            const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
            out += big ? std::string{high, low} : std::string{low, high};
        }
        return out;
    };
    // A lone surrogate on line 4.
    const std::u16string wide =
        u"Vendor,Amount\r\nCr\u00EApe,1\r\n\u65E5,2\r\n" + std::u16string(1, u'\xD800') + u",3\r\n";
    const std::string lacks = text::kNoAnsiForm, notUtf8 = text::kNotUtf8, notUtf16 = text::kNotUtf16;
    struct Case {
        const char* what;
        std::string data;
        std::vector<std::string> vendors;
        std::vector<std::pair<int, std::string>> refused;  // line, reason
    };
    // Each refused row is named by its line and its reason constant while the other rows still go
    // in; the unmarked UTF-8 file counts as UTF-8 by its multi-byte sequences, and the file cut
    // inside a sequence at its end keeps its bytes as they are.
    const Case cases[] = {
        {"marked",
         "\xEF\xBB\xBFVendor,Amount\r\nCaf\xC3\xA9,1\r\n\xE6\x97\xA5,2\r\n\xC3,3\r\n",
         {"Caf\xE9"},
         {{3, lacks}, {4, notUtf8}}},
        {"unmarked UTF-8",
         "Vendor,City,Amount\r\nCaf\xC3\xA9 M\xC3\xBCller,Z\xC3\xBCrich,1\r\n\xE6\x97\xA5,Kyoto,2\r\nDeli,Lyon,3\r\n",
         {"Caf\xE9 M\xFCller", "Deli"},
         {{3, lacks}}},
        {"Windows-1252", "Vendor,Amount\r\nCaf\xE9 M\xFCller,1\r\n", {"Caf\xE9 M\xFCller"}, {}},
        {"UTF-8 cut at the end", "Vendor,Amount\r\nCaf\xC3\xA9,1\r\nZ\xC3", {"Caf\xC3\xA9", "Z\xC3"}, {}},
        {"UTF-16 little-endian", utf16(wide, false), {"Cr\xEApe"}, {{3, lacks}, {4, notUtf16}}},
        {"UTF-16 big-endian", utf16(wide, true), {"Cr\xEApe"}, {{3, lacks}, {4, notUtf16}}},
    };
    for (const Case& c : cases) {
        ExpenseText parsed;
        ASSERT_EQ(ParseExpenseText(c.data, kTypeCommaSeparated, parsed), kOk) << c.what;
        std::vector<std::string> vendors;
        for (const ImportRow& row : parsed.rows) vendors.push_back(row[0]);
        EXPECT_EQ(vendors, c.vendors) << c.what;
        std::vector<std::pair<int, std::string>> refused;
        for (const RefusedRow& r : parsed.refused) refused.emplace_back(r.line, r.reason);
        EXPECT_EQ(refused, c.refused) << c.what;
    }
}

TEST(ExpenseText, UnknownTextsTakeANewRecordsDefaultsAndBadHeadersReadNothing) {
    CExpenseTable table;
    // A currency symbol the table does not know must take this default.
    table.SetDefaultCurrency(7);
    ExpenseText parsed;
    // Columns in another order, one column nobody knows, a short line.
    ASSERT_EQ(ParseExpenseText("Vendor,Colour,Type,Payment,Currency,Amount,Category\r\n"
                               "Inn,red,No Such Type,Barter,XYZ,,Nowhere\r\n"
                               "\r\n"
                               "Hotel\r\n",
                               kTypeCommaSeparated, parsed),
              kOk);
    // The empty line is neither a row nor refused, and the one-field Hotel line is taken with the
    // other columns left empty.
    ASSERT_EQ(parsed.rows.size(), 2u);
    EXPECT_TRUE(parsed.refused.empty());
    // Category 4 is the caller's fallback for the unknown name Nowhere; the empty amount is
    // allowed because the row has a vendor.
    ASSERT_EQ(FillExpenseTable(parsed, table, 4), 2);
    const std::vector<CExpenseRecord> r = RecordsOf(table);
    EXPECT_EQ(r[0].GetVendor(), "Inn");
    EXPECT_EQ(r[0].GetExpenseType(), rectables::kNewRecordType);
    EXPECT_EQ(r[0].GetPaymentType(), rectables::kNewRecordPayment);
    EXPECT_EQ(r[0].GetCurrency(), 7);
    EXPECT_EQ(r[0].GetAmount(), "");
    EXPECT_EQ(r[0].GetCategoryId(), 4);  // the caller's category for an unknown name
    EXPECT_EQ(r[1].GetVendor(), "Hotel");

    struct Case {
        const char* data;
        std::uint32_t type;
        int code;
    } cases[] = {
        {"Colour,Size\r\n1,2\r\n", kTypeCommaSeparated, kErrNoFields},
        {"", kTypeCommaSeparated, kErrNoFields},
        {"Vendor\r\nx\r\n", kTypeExpenseArchive, kErrBadArgument},
        {"Vendor\r\nx\r\n", 99, kErrBadArgument},
    };
    // Every error leaves rows empty: a header with no known field, an empty file, the archive type
    // and the unknown type 99, which are not text types.
    for (const Case& c : cases) {
        ExpenseText t;
        EXPECT_EQ(ParseExpenseText(c.data, c.type, t), c.code) << c.data;
        EXPECT_TRUE(t.rows.empty());
    }
    // Past the record bound the file is refused, not cut.
    std::string many = "Vendor\n";
    // The loop runs kMaxImportRecords + 1 times, one record past the bound, and the whole file is
    // refused with kErrTooLarge.
    for (std::size_t i = 0; i <= kMaxImportRecords; ++i) many += "v\n";
    ExpenseText t;
    EXPECT_EQ(ParseExpenseText(many, kTypeCommaSeparated, t), kErrTooLarge);
    // Attendees, which the dialog does not bound, are cut at the record's
    // bound (longer vendors, cities and notes are left out, above).
    ASSERT_EQ(ParseExpenseText("Vendor,Attendees\nv," + std::string(5000, 'a') + "\n", kTypeCommaSeparated, t), kOk);
    CExpenseTable cut;
    ASSERT_EQ(FillExpenseTable(t, cut, 0), 1);
    // The 5000-character attendees text is kept to 4095 characters instead of the row being
    // refused.
    EXPECT_EQ(RecordsOf(cut)[0].GetAttendees().size(), 4095u);
}

TEST(ExpenseText, PythonsCsvModuleReadsTheWrittenFile) {
    testing::ScratchDir dir;
    CExpenseTable table;
    // The first record holds quotes, a comma and a CRLF inside fields, and the second has bytes
    // above 127, all of which the standard csv reader must read back.
    AddRecord(table, 3, "1.25", "A \"quoted\", vendor").SetNote("two\r\nlines");
    AddRecord(table, 5, "-3", "\xE9l\xE8ve");
    const std::string path = (dir / "x.csv").string();
    ASSERT_TRUE(files::WriteWholeFile(path, FormatExpenseText(table, kTypeCommaSeparated)));
    std::string out;
    // Python reads the file as cp1252 with newline='' so quoted CRLFs stay inside the field, then
    // prints the row count (header plus two), the vendor at column 5, the note at column 8 and the
    // second vendor as UTF-8 hex.
    ASSERT_EQ(
        testing::RunCommand("python3 -c \"import csv,sys\n"
                            "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline='')))\n"
                            "print(len(rows), rows[1][5], repr(rows[1][8]), rows[2][5].encode('utf-8').hex())\" '" +
                                path + "'",
                            &out),
        0);
    EXPECT_EQ(out, "3 A \"quoted\", vendor 'two\\r\\nlines' c3a96cc3a87665\n");
}

TEST(Templates, AFreshRootHasTheThreeTypesInOrderAndExtensionsFindThem) {
    // After install::Ensure, the default folder is expected to hold exactly the three stock
    // templates, which are read with the default folder and extension.
    install::Ensure();
    CAllTemplates all;
    ASSERT_EQ(all.ReadTemplates("", "", 0), 3);
    EXPECT_EQ(all.GetFilter(),
              "Comma Separated Values (*.csv)|*.csv|Tab Separated Text (*.txt)|*.txt|Expense Archive (*.exa)|*.exa||");
    std::uint32_t type = 0;
    ASSERT_NE(all.GetFileType(2, &type), nullptr);
    EXPECT_EQ(type, kTypeExpenseArchive);
    EXPECT_EQ(all.GetFileType(3), nullptr);
    EXPECT_EQ(all.GetFileType(-1), nullptr);
    // Extension lookup ignores case and one leading dot: "TXT" finds index 1 and ".csv" finds
    // index 0.
    EXPECT_EQ(all.GetExtType("TXT", &type), 1);
    EXPECT_EQ(type, kTypeTabSeparated);
    EXPECT_EQ(all.GetExtType(".csv"), 0);
    EXPECT_EQ(all.GetExtType("doc"), -1);
    EXPECT_EQ(all.GetExtType(""), -1);
    EXPECT_EQ(all.GetFileType(0)->m_fields, ExpenseFieldNames());
    // At most the count the set was made with; a broken template is skipped.
    CAllTemplates two(2);
    // The third argument does not limit the count; the set made for two stops after two templates.
    EXPECT_EQ(two.ReadTemplates("", "TPE", 1), 2);
    testing::ScratchDir dir;
    // Of these three files only c.TPE reads: a.TPE has no Type line and b.TPE's description holds
    // a bar; c's comment line is skipped, and it takes its base name as the template name.
    testing::WriteAll(dir / "a.TPE", std::string("Description=no type\nPattern=*.x\n"));
    testing::WriteAll(dir / "b.TPE", std::string("Type=7\nDescription=Bar|Bar\nPattern=*.y\n"));
    testing::WriteAll(dir / "c.TPE", std::string("; mine\nType=2\nDescription=Mine\nPattern=*.mine\n"));
    CAllTemplates mine;
    EXPECT_EQ(mine.ReadTemplates(text::Utf8ToAnsi(dir.str()), "tpe", 0), 1);
    EXPECT_EQ(mine.GetFileType(0)->m_templateName, "c");
}

TEST(ExpenseFields, ImportDialogReadsFirstAndFillsOnlyOnOk) {
    testing::ScratchDir dir;
    const std::string path = text::Utf8ToAnsi((dir / "in.csv").string());
    testing::WriteAll(dir / "in.csv", std::string("Vendor,Amount\r\nInn,3\r\nBar,4\r\n"));
    // The scripted answers are used in order: the first dialog is cancelled and the second
    // accepted.
    ui::ScriptedAnswerer answers;
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    CExpenseTable table;
    int error = -1;
    // The file is read when the dialog object is made, which reports success through error before
    // any dialog shows.
    CImpFlds cancelled(nullptr, kTypeCommaSeparated, "01Comma", path, &table, 0, &error);
    EXPECT_EQ(error, 0);
    // Cancel returns 2 and leaves the table empty; Ok returns 1 and adds both records.
    EXPECT_EQ(cancelled.DoModal(), 2);
    EXPECT_EQ(table.GetRecordCount(), 0);
    CImpFlds taken(nullptr, kTypeCommaSeparated, "01Comma", path, &table, 0, &error);
    EXPECT_EQ(taken.DoModal(), 1);
    EXPECT_EQ(table.GetRecordCount(), 2);
    EXPECT_EQ(answers.modalDialogs, (std::vector<std::string>{"CImpFlds", "CImpFlds"}));
    // Errors come before any dialog.
    testing::WriteAll(dir / "bad.csv", std::string("Colour\r\nred\r\n"));
    for (const std::string& p :
         {text::Utf8ToAnsi((dir / "missing.csv").string()), text::Utf8ToAnsi((dir / "bad.csv").string())}) {
        // A missing file and a header with no known field set a non-zero error, and DoModal then
        // returns 2 without a dialog, so only the two earlier dialogs are recorded.
        CImpFlds failing(nullptr, kTypeCommaSeparated, "01Comma", p, &table, 0, &error);
        EXPECT_NE(error, 0) << p;
        EXPECT_EQ(failing.DoModal(), 2);
    }
    EXPECT_EQ(answers.modalDialogs.size(), 2u);
}

TEST(ExpenseFields, ExportDialogWritesOnOkAndCanOpenExportFileSaysWhy) {
    testing::ScratchDir dir;
    CExpenseTable table;
    AddRecord(table, 3, "1", "Inn");
    ui::ScriptedAnswerer answers;
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    const std::string path = text::Utf8ToAnsi((dir / "out.txt").string());
    // Cancel creates no file; Ok writes exactly what FormatExpenseText gives for the table.
    EXPECT_EQ(CExpFlds(nullptr, kTypeTabSeparated, path, &table).DoModal(), 2);
    EXPECT_FALSE(files::Exists((dir / "out.txt").string()));
    EXPECT_EQ(CExpFlds(nullptr, kTypeTabSeparated, path, &table).DoModal(), 1);
    std::string written;
    ASSERT_TRUE(files::ReadWholeFile((dir / "out.txt").string(), &written));
    EXPECT_EQ(written, FormatExpenseText(table, kTypeTabSeparated));

    testing::WriteAll(dir / "locked.csv", std::string("x"));
    ASSERT_TRUE(files::SetAttributes((dir / "locked.csv").string(), files::kAttrReadOnly));
    struct Case {
        std::uint32_t type;
        std::string path;
        bool ok;
    } cases[] = {
        {kTypeCommaSeparated, text::Utf8ToAnsi((dir / "new.csv").string()), true},
        {kTypeExpenseArchive, text::Utf8ToAnsi((dir / "new.exa").string()), false},
        {kTypeCommaSeparated, "", false},
        {kTypeCommaSeparated, text::Utf8ToAnsi((dir / "nofolder" / "x.csv").string()), false},
        {kTypeCommaSeparated, text::Utf8ToAnsi(dir.str()), false},
        {kTypeCommaSeparated, text::Utf8ToAnsi((dir / "locked.csv").string()), false},
    };
    for (const Case& c : cases) {
        // why starts non-empty, so the check sees it cleared on success and filled on each
        // failure: the archive type, an empty path, a missing folder, a folder itself and the
        // read-only file.
        std::string why = "stale";
        EXPECT_EQ(CanOpenExportFile(c.type, c.path, why), c.ok) << c.path;
        EXPECT_EQ(why.empty(), c.ok) << why;
    }
}

}  // namespace
}  // namespace orvo::transito
