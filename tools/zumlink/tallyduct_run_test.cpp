// Tallyduct through the real zumlink, as a person runs it: each command its
// own process on a fresh data root, local time UTC; after every run both
// sides are dumped and compared field by field by the record reader written
// from the layout (conduits/expense/expense_record.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"

namespace orvo::expense_run {
namespace {

std::string Hex(const std::string& bytes) { return text::Hex(bytes); }

// The category block ("Unfiled", "Business", "Travel"), four bytes, then
// the four custom currencies ("Fiji" "FJ$" first, the rest empty).
std::string AppInfoHex() {
    auto field = [](const std::string& s, std::size_t width) { return s + std::string(width - s.size(), '\0'); };
    std::string b = std::string(2, '\0') + field("Unfiled", 16) + field("Business", 16) + field("Travel", 16) +
                    std::string(16 * 13, '\0') + std::string("\0\1\2", 3) + std::string(13, '\0') +
                    std::string(2, '\0');
    b += std::string(4, '\0');
    b += field("Fiji", 16) + field("FJ$", 12) + std::string(3 * 28, '\0');
    return Hex(b);
}

std::string RecordHex(int year, int month, int day, int type, int payment, int currency,
                      const std::vector<std::string>& texts) {
    const unsigned word = year ? ((year - 1904) << 9) | (month << 5) | day : 0xFFFF;
    std::string b = {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF), static_cast<char>(type),
                     static_cast<char>(payment),   static_cast<char>(currency),    0};
    for (const std::string& t : texts) b += t + '\0';
    return Hex(b);
}

class TallyductRun : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        desktop_ = text::JoinPath(root::Sub("users"), "OrvoUser", "Expense", "Expense.dat");
    }
    int Run(const std::string& command, std::string* out = nullptr) {
        std::string o;
        const int rc = testing::RunCommand("cd '" + dir_.str() + "' && export TZ=UTC && { " + command + "\n} 2>&1", &o);
        if (out) *out = o;
        return rc;
    }
    std::string Zumlink(const std::string& args) { return std::string("'") + ZUMLINK_PROGRAM + "' " + args; }
    std::string Rectable(const std::string& args) { return std::string("'") + RECTABLE_PROGRAM + "' " + args; }
    std::string Sync(int type, const std::string& more = "") {
        std::string out;
        EXPECT_EQ(
            Run(Zumlink("sync --module '" + std::string(TALLYDUCT_MODULE) + "' --type " + std::to_string(type) + more),
                &out),
            0)
            << out;
        return out;
    }
    void Load(const std::string& script) {
        testing::WriteAll(dir_.str() + "/hh.txt", script);
        std::string out;
        ASSERT_EQ(Run(Zumlink("handheld load hh.txt"), &out), 0) << out;
    }
    // Both sides dumped and compared by the reader.
    void Compare(const std::string& when) {
        std::string out;
        ASSERT_EQ(Run(Zumlink("handheld dump > hh.dump") + " && " + Rectable("'" + desktop_ + "' > desk.txt") +
                          " && python3 '" + EXPENSE_RECORD_READER + "' compare hh.dump desk.txt",
                      &out),
                  0)
            << when << "\n"
            << out;
        EXPECT_EQ(out.find("differs"), std::string::npos) << when << "\n" << out;
        last_ = out;
    }
    std::string Dump() {
        std::string out;
        EXPECT_EQ(Run(Zumlink("handheld dump"), &out), 0);
        return out;
    }
    std::string Desktop() {
        std::string out;
        EXPECT_EQ(Run(Rectable("'" + desktop_ + "'"), &out), 0) << out;
        return out;
    }

    static std::string Script(bool records) {
        std::string s =
            "device os=0x03000000\ndatabase \"ExpenseDB\" creator=xpns type=DATA\nappinfo " + AppInfoHex() + "\n";
        if (records)
            s += "record id=0x000101 category=2 data=" +
                 RecordHex(1969, 7, 20, 0, 3, 23, {"310.00", "Skyway", "Oslo", "", ""}) +
                 "\nrecord id=0x000102 category=1 data=" +
                 RecordHex(2023, 5, 4, 15, 1, 38, {"12.50", "Deli", "", "Ann", "two\nlines"}) +
                 "\nrecord id=0x000103 data=" + RecordHex(0, 0, 0, 17, 7, 23, {"5", "Kiosk", "", "", ""}) + "\n";
        return s;
    }

    testing::ScratchDir dir_{"tallyduct"};
    std::string desktop_;
    std::string last_;
};

TEST_F(TallyductRun, EveryTypeLeavesBothSidesAlike) {
    Load(Script(true));

    // No desktop file yet: the handheld overwrites it.
    std::string out = Sync(0);
    EXPECT_NE(out.find("xpns: OpenConduit = 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("log: 5 \""), std::string::npos) << out;
    EXPECT_NE(out.find("       Airfare, Skyway, 310.00"), std::string::npos) << out;
    EXPECT_NE(out.find("log: 20 \"Expense\"\n"), std::string::npos) << out;
    Compare("type 0, no file");
    EXPECT_NE(last_.find("id 257: same Skyway\n"), std::string::npos) << last_;
    EXPECT_NE(last_.find("id 258: same Deli\n"), std::string::npos) << last_;
    EXPECT_NE(last_.find("id 259: same Kiosk\n"), std::string::npos) << last_;
    std::string desk = Desktop();
    EXPECT_NE(desk.find("date 1970-07-20 00:00:00 UTC, type 0 \"Airfare\""), std::string::npos) << desk;
    EXPECT_NE(desk.find("custom 0: 38 (\"Fiji\" \"FJ$\" locale 1033)"), std::string::npos) << desk;
    EXPECT_NE(desk.find("date none, type 17 \"Other\""), std::string::npos) << desk;
    EXPECT_NE(desk.find("note \"two\\r\\nlines\""), std::string::npos) << desk;
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(files::ReadWholeFile(desktop_, &file));
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 4), (std::vector<std::uint8_t>{0, 1, 0x58, 0x45}));

    // A desktop edit reaches the handheld on a fast run.
    ASSERT_EQ(Run("sed -e 's/#1 id 258 status 0/#1 id 258 status 2/' -e 's/vendor \"Deli\"/vendor \"Deli Two\"/' "
                  "desk.txt > edit.txt && " +
                      Rectable("load edit.txt '" + desktop_ + "'"),
                  &out),
              0)
        << out;
    ASSERT_NE(Desktop().find("vendor \"Deli Two\""), std::string::npos);
    out = Sync(0);
    EXPECT_NE(out.find("log: 20 \"Expense\"\n"), std::string::npos) << out;
    Compare("type 0 after a desktop edit");
    EXPECT_NE(last_.find("id 258: same Deli Two\n"), std::string::npos) << last_;

    // A slow run changes nothing.
    out = Sync(1);
    EXPECT_NE(out.find("log: 20 \"Expense\"\n"), std::string::npos) << out;
    Compare("type 1");

    // Desktop overwrites an emptied ExpenseDB: the 1969 record is 1970 now.
    Load(Script(false));
    out = Sync(3);
    EXPECT_NE(out.find("log: 20 \"Expense\"\n"), std::string::npos) << out;
    Compare("type 3 onto an emptied database");
    EXPECT_NE(last_.find(": same Skyway\n"), std::string::npos) << last_;
    EXPECT_NE(last_.find(": same Deli Two\n"), std::string::npos) << last_;
    EXPECT_NE(last_.find(": same Kiosk\n"), std::string::npos) << last_;
    const std::string dump = Dump();
    EXPECT_NE(dump.find("data=" + RecordHex(1970, 7, 20, 0, 3, 23, {"310.00", "Skyway", "Oslo", "", ""})),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("appinfo " + AppInfoHex().substr(0, 2 * 276)), std::string::npos) << dump;

    // The handheld overwrites the desktop without an "ExpenseDB": nothing is
    // made, the run ends well, the desktop file stays as it was.
    Load("device os=0x03000000\ndatabase \"MemoDB\" creator=memo type=DATA\n");
    std::vector<std::uint8_t> before;
    ASSERT_TRUE(files::ReadWholeFile(desktop_, &before));
    out = Sync(2);
    EXPECT_NE(out.find("xpns: OpenConduit = 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("log: 20 \"Expense\"\n"), std::string::npos) << out;
    EXPECT_EQ(Dump().find("ExpenseDB"), std::string::npos);
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(files::ReadWholeFile(desktop_, &after));
    EXPECT_EQ(after, before);
}

// A file the expense module made has categories that are not marked
// renamed: the first run of the creator passes 2, so they reach the
// handheld; with 0 the handheld's list would delete them.
TEST_F(TallyductRun, AFirstRunKeepsTheCategoriesOfAFileTheExpenseModuleMade) {
    for (const char* first : {"", " --first-sync 0"}) {
        SCOPED_TRACE(first);
        std::string out;
        (void)files::DeleteFile(desktop_);
        (void)files::DeleteFile(text::JoinPath(root::Sub("zumlink"), "runs.txt"));
        ASSERT_TRUE(files::CreateDirectories(text::FolderPart(desktop_)));
        ASSERT_EQ(Run(Rectable("--add '" + desktop_ +
                               "' date=2024-03-04 type=23 amount=32 vendor=\"Cab Co\" "
                               "\"category=New York\" && " +
                               Rectable("--add '" + desktop_ +
                                        "' date=2024-03-10 type=5 amount=18 vendor=Deli "
                                        "category=Paris")),
                      &out),
                  0)
            << out;
        Load("device os=0x03000000\ndatabase \"ExpenseDB\" creator=xpns type=DATA\n");
        out = Sync(0, first);
        const std::string desk = Desktop();
        const bool kept = *first == '\0';
        EXPECT_EQ(desk.find("\"New York\"") != std::string::npos, kept) << desk;
        EXPECT_EQ(desk.find("\"Paris\"") != std::string::npos, kept) << desk;
        Compare(first);
        // The next run passes 0: a 2 would send every desktop record again
        // as a new one, and the handheld would hold each twice.
        out = Sync(0);
        Compare(std::string(first) + ", the second run");
    }
}

}  // namespace
}  // namespace orvo::expense_run
