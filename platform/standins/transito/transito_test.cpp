// The import library's field list, file loading, field-order text and the
// field-mapping dialog, called as the address conduit calls them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/install/install.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/transito/transito.h"

namespace orvo::transito {
namespace {

// Copies the descriptors of a fresh address list, so each case starts from column i and no skip.
std::vector<CImportField> DefaultFields() { return CGetImportFields(kAddressApplication, DeviceABMap).Fields(); }

TEST(ImportFields, AddressListReadsColumnIByDefaultWithItsLongestTexts) {
    CGetImportFields list(kAddressApplication, DeviceABMap);
    ASSERT_EQ(list.GetFieldCount(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(list.GetField(i)->column, i);
        EXPECT_EQ(list.GetField(i)->skip, 0);
        // Only the note (18) and private (19) differ from the 255-byte default.
        EXPECT_EQ(list.GetField(i)->maxLength, i == 18 ? 4095 : i == 19 ? 1 : 255) << i;
    }
    EXPECT_EQ(list.GetField(0)->name, "Last Name");
    EXPECT_EQ(list.GetField(2)->name, "Title");
    // Index 20 is one past the last descriptor, so the valid range is 0 to 19.
    EXPECT_EQ(list.GetField(20), nullptr);
    EXPECT_EQ(list.GetField(-1), nullptr);
    // Another application, or a making that fails, gives no list.
    EXPECT_EQ(CGetImportFields(2, DeviceABMap).GetFieldCount(), 0);
    // The failure is used up by the very next construction only.
    FailNextCallForTesting("CGetImportFields");
    EXPECT_EQ(CGetImportFields(kAddressApplication, DeviceABMap).GetFieldCount(), 0);
}

TEST(FieldOrder, ReadsPiecesAsPercentDCommaPercentD) {
    struct Case {
        std::string text;
        std::vector<std::pair<int, int>> firstThree;  // column, skip of descriptors 0-2
    };
    const std::vector<Case> cases = {
        {"", {{0, 0}, {1, 0}, {2, 0}}},
        {"5,1", {{5, 1}, {1, 0}, {2, 0}}},
        {"5,1|3,0|0,1", {{5, 1}, {3, 0}, {0, 1}}},
        {"|7,0", {{0, 0}, {7, 0}, {2, 0}}},                    // an empty piece leaves its descriptor
        {"x,1|4", {{0, 0}, {4, 0}, {2, 0}}},                   // no column read: nothing; a column alone: the column
        {"-1,0| 8 , 1|9;1", {{-1, 0}, {8, 0}, {9, 0}}},        // "%d," needs the comma right after the number
        {"2,1,7|3x|99999999999,1", {{2, 1}, {3, 0}, {2, 0}}},  // trailing text ignored; too large unread
    };
    for (const Case& c : cases) {
        std::vector<CImportField> fields = DefaultFields();
        ReadFieldOrder(c.text, fields);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(fields[i].column, c.firstThree[i].first) << c.text << " #" << i;
            EXPECT_EQ(fields[i].skip, c.firstThree[i].second) << c.text << " #" << i;
        }
    }
    // Pieces past the last descriptor are ignored; the text reads back.
    std::vector<CImportField> fields = DefaultFields();
    std::string many;
    // Piece i is "24-i,i%2", so descriptor 19 gets 5,1 and pieces 20 to 24 have no descriptor.
    for (int i = 0; i < 25; ++i) many += (i ? "|" : "") + std::to_string(24 - i) + "," + std::to_string(i % 2);
    ReadFieldOrder(many, fields);
    EXPECT_EQ(fields[19].column, 5);
    EXPECT_EQ(fields[19].skip, 1);
    std::vector<CImportField> again = DefaultFields();
    ReadFieldOrder(FormatFieldOrder(fields), again);
    EXPECT_EQ(again, fields);
    EXPECT_EQ(FormatFieldOrder(DefaultFields()).substr(0, 12), "0,0|1,0|2,0|");
}

TEST(ImportFields, LoadImportDataReadsTheFileIntoRowsAndRefusesWhatItCannot) {
    testing::ScratchDir dir("imp");
    // The quoted field keeps its comma, so row 1 has two fields, not three.
    testing::WriteAll(dir / "a.csv", std::string("Lee,Ann\r\n\"Moss, Jr\",Bob\r\n"));
    // The path is passed as an ANSI text because LoadImportData converts it from ANSI before
    // opening the file.
    const std::string path = text::Utf8ToAnsi((dir / "a.csv").string());
    CGetImportFields list(kAddressApplication, DeviceABMap);
    ClearCallLogForTesting();
    ASSERT_EQ(list.LoadImportData(0, path.c_str()), kOk);
    ASSERT_EQ(list.GetRowCount(), 2u);
    EXPECT_EQ(*list.GetRow(1), (ImportRow{"Moss, Jr", "Bob"}));
    EXPECT_EQ(list.GetRow(2), nullptr);
    // The log line is the op followed by the flags and the path, joined by spaces.
    EXPECT_EQ(CallLogForTesting(), (std::vector<std::string>{"LoadImportData 0 " + path}));

    const std::string missing = text::Utf8ToAnsi((dir / "none.csv").string());
    EXPECT_EQ(list.LoadImportData(0, missing.c_str()), kErrNoSuchFile);
    // A failed load still clears the rows of the last good one.
    EXPECT_EQ(list.GetRowCount(), 0u);
    EXPECT_EQ(list.LoadImportData(1, path.c_str()), kErrBadArgument);
    EXPECT_EQ(list.LoadImportData(0, nullptr), kErrBadArgument);
    FailNextCallForTesting("LoadImportData");
    EXPECT_EQ(list.LoadImportData(0, path.c_str()), kErrReadFailure);
    // A list with no descriptors is refused before the file is opened.
    EXPECT_EQ(CGetImportFields(2, DeviceABMap).LoadImportData(0, path.c_str()), kErrNoFields);

    // One byte past the limit is refused; the limit itself reads.
    std::string big(kMaxImportBytes, 'x');
    testing::WriteAll(dir / "big.csv", big);
    const std::string bigPath = text::Utf8ToAnsi((dir / "big.csv").string());
    EXPECT_EQ(list.LoadImportData(0, bigPath.c_str()), kOk);
    big += 'x';
    testing::WriteAll(dir / "big.csv", big);
    EXPECT_EQ(list.LoadImportData(0, bigPath.c_str()), kErrTooLarge);
}

// A file in UTF-16 (by its mark, either order) or UTF-8 (by its mark or its
// sequences) has its texts converted to Windows-1252, a row holding a
// character Windows-1252 lacks, or bytes that are no character of the
// file's form, left out by its line with that reason; any other file keeps
// its bytes.
TEST(ImportFields, UnicodeFilesAreConvertedAndRowsWithoutAWindows1252FormLeftOut) {
    testing::ScratchDir dir("imp");
    // Writes the byte-order mark, then each unit's two bytes in the chosen order.
    auto utf16 = [](const std::u16string& units, bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : units) {
            const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
            out += big ? std::string{high, low} : std::string{low, high};
        }
        return out;
    };
    const std::u16string wide = u"M\u00FCller,Zo\u00EB\r\n\u65E5,Taro\r\n" + std::u16string(1, u'\xDC00') + u",Al\r\n";
    const std::string lacks = kNoAnsiForm, notUtf8 = text::kNotUtf8, notUtf16 = text::kNotUtf16;
    struct Case {
        const char* what;
        std::string data;
        std::vector<ImportRow> rows;
        std::vector<std::pair<int, std::string>> refused;  // line, reason
    };
    const Case cases[] = {
        {"marked",
         "\xEF\xBB\xBFM\xC3\xBCller,Zo\xC3\xAB\r\n\xE6\x97\xA5,Taro\r\nCaf\xE9,Al\r\n",
         {{"M\xFCller", "Zo\xEB"}},
         {{2, lacks}, {3, notUtf8}}},
        {"unmarked, a quoted line break before the refused row",
         "\"Caf\xC3\xA9\r\nBar\",Lyon\r\nKing,Al\r\n\xE6\x97\xA5,Taro\r\n\xE6\x97\xA5\r\n",
         {{"Caf\xE9\r\nBar", "Lyon"}, {"King", "Al"}},
         {{4, lacks}, {5, lacks}}},
        {"Windows-1252", "M\xFCller,Zo\xEB\r\n", {{"M\xFCller", "Zo\xEB"}}, {}},
        {"UTF-8 cut at the end", "M\xC3\xBCller,Z\xC3", {{"M\xC3\xBCller", "Z\xC3"}}, {}},
        {"UTF-16 little-endian", utf16(wide, false), {{"M\xFCller", "Zo\xEB"}}, {{2, lacks}, {3, notUtf16}}},
        {"UTF-16 big-endian", utf16(wide, true), {{"M\xFCller", "Zo\xEB"}}, {{2, lacks}, {3, notUtf16}}},
    };
    const std::string path = text::Utf8ToAnsi((dir / "u.csv").string());
    // One list is loaded again for each case, so each load's rows and refusals replace the
    // previous ones.
    CGetImportFields list(kAddressApplication, DeviceABMap);
    for (const Case& c : cases) {
        testing::WriteAll(dir / "u.csv", c.data);
        ASSERT_EQ(list.LoadImportData(0, path.c_str()), kOk) << c.what;
        std::vector<ImportRow> rows;
        // Rows are read until GetRow answers null past the last.
        for (std::size_t i = 0; const ImportRow* row = list.GetRow(i); ++i) rows.push_back(*row);
        EXPECT_EQ(rows, c.rows) << c.what;
        std::vector<std::pair<int, std::string>> refused;
        for (const RefusedRow& r : list.RefusedRows()) refused.emplace_back(r.line, r.reason);
        EXPECT_EQ(refused, c.refused) << c.what;
    }
}

TEST(FieldDialog, ShowsTheOrderAndGivesTheChosenOneAfterOk) {
    install::Ensure();
    ui::ScriptedAnswerer answers;
    std::string caption, file, customName;
    std::string column2;
    int skip19 = -1;
    // The scripted answer reads what OnInitDialog filled in, then types a new column for
    // descriptor 0 and ticks the skip of descriptor 1 before answering OK.
    answers.modalAnswers.push_back([&](ui::Form& f) {
        auto& d = dynamic_cast<mfc::CDialog&>(f);
        caption = d.caption;
        file = d.GetDlgItemText(CSubImpFlds::kFileText);
        column2 = d.GetDlgItemText(CSubImpFlds::kFirstColumn + 2);
        skip19 = d.Item<mfc::CCheckBox>(CSubImpFlds::kFirstSkip + 19).GetCheck();
        d.SetDlgItemText(CSubImpFlds::kFirstColumn + 0, "3");
        EXPECT_TRUE(d.Item<mfc::CCheckBox>(CSubImpFlds::kFirstSkip + 1).click());
        return ui::Result::Ok;
    });
    rectables::CAddressTable table;
    ASSERT_EQ(table.SetCustomLabel(1, "Birthday"), 0);
    // Starts at a value DoModal never gives, so the check shows it was written.
    int error = -5;
    ClearCallLogForTesting();
    // Piece 19 is "19,1", so descriptor 19's skip box starts ticked, and piece 2 puts column 7
    // into descriptor 2's edit.
    CSubImpFlds dialog(nullptr, 0, "C:\\club.csv", "Club", &table, 0, &error,
                       "0,0|1,0|7,0|3,0|4,0|5,0|6,0|7,0|8,0|9,0|"
                       "10,0|11,0|12,0|13,0|14,0|15,0|16,0|"
                       "17,0|18,0|19,1");
    ASSERT_EQ(dialog.DoModal(), mfc::IDOK);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(caption, "Club");
    EXPECT_EQ(file, "C:\\club.csv");
    EXPECT_EQ(column2, "7");
    EXPECT_EQ(skip19, 1);
    // Column 3 for descriptor 0 and the tick on descriptor 1 give "3,0|1,1|", and descriptor 2
    // keeps 7.
    EXPECT_EQ(dialog.GetFieldOrder().substr(0, 12), "3,0|1,1|7,0|");
    // The result is logged as IDOK's value, 1.
    EXPECT_EQ(CallLogForTesting(), (std::vector<std::string>{"CSubImpFlds Club", "= 1"}));

    // A column that is not a number is the dialog's error: the text stays.
    answers.modalAnswers.push_back([](ui::Form& f) {
        dynamic_cast<mfc::CDialog&>(f).SetDlgItemText(CSubImpFlds::kFirstColumn + 4, "four");
        return ui::Result::Ok;
    });
    // With an empty order text, every descriptor starts from its default; "four" does not read as
    // a column.
    CSubImpFlds bad(nullptr, 0, "", "", nullptr, 0, &error, "");
    EXPECT_EQ(bad.DoModal(), mfc::IDOK);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(bad.GetFieldOrder(), "");
    // Cancel keeps the text; a failure asked for shows nothing.
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    CSubImpFlds cancelled(nullptr, 0, "", "", nullptr, 0, &error, "2,0");
    EXPECT_EQ(cancelled.DoModal(), mfc::IDCANCEL);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(cancelled.GetFieldOrder(), "2,0");
    FailNextCallForTesting("CSubImpFlds");
    EXPECT_EQ(cancelled.DoModal(), -1);
    EXPECT_EQ(error, -1);
    // The made-to-fail call shows no dialog, so three dialogs were shown in all.
    EXPECT_EQ(answers.modalDialogs.size(), 3u);
}

}  // namespace
}  // namespace orvo::transito
