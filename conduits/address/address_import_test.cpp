// The address engine's import of a linked file into a category: the
// mapping of text rows under field-order texts, archives written by an
// earlier run, and files it refuses.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "conduits/address/address_engine.h"
#include "conduits/framework/run_test_support.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/transito.h"

namespace orvo::conduits::address {
namespace {

using rectables::CAddressRecord;
using rectables::CAddressTable;

class ImportEngine : public CAddressSyncEngine {
public:
    explicit ImportEngine(const syncmgr::SyncProperties& p) : CAddressSyncEngine(1, &p, 0) {}
    void UseTable(CAddressTable* table) { localTable_.reset(table); }
    CAddressTable& Table() { return static_cast<CAddressTable&>(*localTable_); }
};

// Every field of a record in import order, "|" between them, then
// " p<private> s<shown phone> l<labels>".
std::string Fields(const CAddressRecord& r) {
    std::string out = r.GetName() + "|" + r.GetFirst() + "|" + r.GetTitle() + "|" + r.GetCompany();
    for (int n = 1; n <= 5; ++n) out += "|" + r.GetPhone(n);
    out += "|" + r.GetAddress() + "|" + r.GetCity() + "|" + r.GetState() + "|" + r.GetZipCode() + "|" + r.GetCountry();
    for (int n = 1; n <= 4; ++n) out += "|" + r.GetCustom(n);
    out += "|" + r.GetNote() + " p" + (r.IsPrivate() ? "1" : "0") + " s" + std::to_string(r.GetShownPhone()) + " l";
    for (int n = 1; n <= 5; ++n) out += std::to_string(r.GetPhoneLabelId(n));
    return out;
}

class Import : public runtest::RunTest {
protected:
    // Imports `csv` as a file named `name` under `order` into category 3 of
    // a fresh table; the records it made (status, id and category checked
    // on the way).
    std::vector<std::string> Run(const std::string& csv, const std::string& order, const std::string& name = "f.csv",
                                 int* opened = nullptr) {
        testing::WriteAll(Folder() + name, csv);
        ImportEngine e(props_.p);
        auto* table = new CAddressTable;
        for (int n = 1; n <= 5; ++n) EXPECT_EQ(table->SetDefaultPhoneLabelId(n, 7 - n), 0);
        e.UseTable(table);
        const int st = e.OpenImportFile((Folder() + name).c_str(), order.c_str());
        if (opened) *opened = st;
        if (st != 0) return {};
        e.ImportRecords(3);
        std::vector<std::string> out;
        CAddressRecord r(e.Table());
        rectables::CBaseIterator it(e.Table());
        for (int s = it.FindFirst(r, 0); s == 0; s = it.FindNext(r, 0)) {
            EXPECT_EQ(r.GetStatus(), 1);
            EXPECT_EQ(r.GetRecordId(), 0u);
            EXPECT_EQ(r.GetCategoryId(), 3);
            out.push_back(Fields(r));
        }
        return out;
    }
    runtest::Properties props_{0, Folder(), "Addresses.dat", {"AddressDB"}};
};

TEST_F(Import, RowsMapInImportOrderUnderTheFieldOrderText) {
    // Twenty columns a..t: column i holds the i-th letter.
    std::string row;
    for (char c = 'a'; c <= 't'; ++c) row += std::string(c == 'a' ? "" : ",") + c;
    const std::string all = "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s p0 s1 l65432";
    struct Case {
        std::string order, want;
    };
    const std::vector<Case> cases = {
        {"", all},                                                               // the default map
        {"3,0|0,0", "d|a|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s p0 s1 l65432"},       // a short text changes its pieces
        {"0,0|1,1|x|-1,0", "a||c||e|f|g|h|i|j|k|l|m|n|o|p|q|r|s p0 s1 l65432"},  // skip, bad piece, negative column
        {"0,0|1,0|2,0|3,0|40,0", "a|b|c|d||f|g|h|i|j|k|l|m|n|o|p|q|r|s p0 s2 l65432"},  // a column past the row
    };
    for (const Case& c : cases) {
        const std::vector<std::string> got = Run(row + "\r\n", c.order);
        ASSERT_EQ(got.size(), 1u) << c.order;
        EXPECT_EQ(got[0], c.want) << c.order;
    }
}

// A row of `columns` columns with the given texts.
std::string CsvRow(const std::map<int, std::string>& texts, int columns) {
    std::string out;
    for (int i = 0; i < columns; ++i) {
        if (i) out += ",";
        if (auto it = texts.find(i); it != texts.end()) out += it->second;
    }
    return out;
}

// What Fields prints for a record with the given import places.
std::string Want(const std::map<int, std::string>& texts, bool isPrivate, int shown) {
    std::string out;
    for (int i = 0; i <= 18; ++i) {
        if (i) out += "|";
        if (auto it = texts.find(i); it != texts.end()) out += it->second;
    }
    return out + " p" + (isPrivate ? "1" : "0") + " s" + std::to_string(shown) + " l65432";
}

TEST_F(Import, ShortRowsPrivateMarksPhonesAndBlankLines) {
    // Private is column 19: "1" is private, "yes" is not. A blank line adds
    // nothing and the rows after it still come in; a row of empty fields is
    // a record.
    const std::string csv = "Lee\r\n\r\n" + CsvRow({{0, "Moss"}, {7, "555-7"}, {8, "555-8"}, {19, "1"}}, 20) + "\n" +
                            CsvRow({{0, "King"}, {19, "yes"}}, 20) + "\n" + CsvRow({{2, "Dr"}, {3, "Acme"}}, 4) +
                            "\n,\n";
    const std::vector<std::string> got = Run(csv, "");
    EXPECT_EQ(got, (std::vector<std::string>{
                       Want({{0, "Lee"}}, false, 1),
                       Want({{0, "Moss"}, {7, "555-7"}, {8, "555-8"}}, true, 4),
                       Want({{0, "King"}}, false, 1),
                       Want({{2, "Dr"}, {3, "Acme"}}, false, 1),
                       Want({}, false, 1),
                   }));
}

TEST_F(Import, TextsAreCutToTheirDescriptorsLongest) {
    // Cut first, then compared: "11" in the private column reads as "1".
    const std::string longName(300, 'n'), longNote(5000, 'x');
    const std::vector<std::string> got = Run(CsvRow({{0, longName}, {18, longNote}, {19, "11"}}, 20) + "\n", "");
    EXPECT_EQ(got,
              (std::vector<std::string>{Want({{0, std::string(255, 'n')}, {18, std::string(4095, 'x')}}, true, 1)}));
}

TEST_F(Import, ArchivesOfAnEarlierRunComeInWholeAndOtherFilesAreRefused) {
    // An archive as the archive step writes it: address records, deleted
    // ones left out of the import.
    CAddressTable archive;
    for (const char* name : {"Ann", "Gone", "Bob"}) {
        CAddressRecord r(archive);
        ASSERT_EQ(archive.AppendBlankRecord(r), 0);
        r.SetName(name);
        r.SetNote("kept");
        r.SetRecordId(0x301);
        r.SetCategoryId(5);
        ASSERT_EQ(r.SetStatus(std::string(name) == "Gone" ? 4 : 0), 0);
    }
    ASSERT_EQ(archive.SaveTo(Folder() + "Club.ABA"), 0);
    ImportEngine e(props_.p);
    e.UseTable(new CAddressTable);
    ASSERT_EQ(e.OpenImportFile((Folder() + "Club.ABA").c_str(), "junk"), 0);
    e.ImportRecords(2);
    CAddressRecord r(e.Table());
    rectables::CBaseIterator it(e.Table());
    std::vector<std::string> names;
    for (int st = it.FindFirst(r, 0); st == 0; st = it.FindNext(r, 0)) {
        names.push_back(r.GetName() + " " + r.GetNote() + " " + std::to_string(r.GetCategoryId()) + " " +
                        std::to_string(r.GetStatus()) + " " + std::to_string(r.GetRecordId()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ann kept 2 1 0", "Bob kept 2 1 0"}));
    std::vector<std::string> row;
    EXPECT_EQ(e.ImportFirstRecord(row), 2);  // the state was released

    int opened = -1;
    EXPECT_TRUE(Run("Lee\n", "", "f.txt", &opened).empty());
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(Run("Lee\n", "", "noext", &opened).empty());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Run("Lee\n", "", "UPPER.CSV", &opened).size(), 1u);
    EXPECT_EQ(opened, 0);
    testing::WriteAll(Folder() + "bad.aba", std::string("not a table"));
    EXPECT_EQ(e.OpenImportFile((Folder() + "bad.aba").c_str(), ""), 1);
    EXPECT_EQ(e.OpenImportFile((Folder() + "none.csv").c_str(), ""), 1);
    EXPECT_EQ(e.OpenImportFile(nullptr, ""), 1);
    transito::FailNextCallForTesting("LoadImportData");
    EXPECT_EQ(Run("Lee\n", "", "f.csv", &opened).size(), 0u);
    EXPECT_EQ(opened, 1);
}

TEST_F(Import, RowsComeOutOneByOneUntilTheEnd) {
    testing::WriteAll(Folder() + "r.csv", std::string("a,b\nc\n"));
    ImportEngine e(props_.p);
    e.UseTable(new CAddressTable);
    ASSERT_EQ(e.OpenImportFile((Folder() + "r.csv").c_str(), ""), 0);
    std::vector<std::string> row;
    ASSERT_EQ(e.ImportFirstRecord(row), 0);
    EXPECT_EQ(row, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(e.ImportNextRecord(row), 0);
    EXPECT_EQ(row, (std::vector<std::string>{"c"}));
    EXPECT_EQ(e.ImportNextRecord(row), 2);
    EXPECT_EQ(e.ImportNextRecord(row), 2);
}

TEST_F(Import, AFailedAppendEndsTheImportAndKeepsWhatCameIn) {
    testing::WriteAll(Folder() + "r.csv", std::string("a\nb\nc\n"));
    ImportEngine e(props_.p);
    e.UseTable(new CAddressTable);
    ASSERT_EQ(e.OpenImportFile((Folder() + "r.csv").c_str(), ""), 0);
    // The first append fails: nothing of the file comes in after it.
    rectables::FailNextCallForTesting(rectables::FaultOp::AppendBlankRecord, rectables::kErrBadRecord);
    e.ImportRecords(1);
    EXPECT_EQ(e.Table().GetRecordCount(), 0);
}

}  // namespace
}  // namespace orvo::conduits::address
