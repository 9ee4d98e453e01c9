#include <gtest/gtest.h>

#include <string>

#include "platform/suite/rectables/address_table.h"
#include "platform/suite/rectables/expense_table.h"
#include "platform/suite/rectables/rectables.h"
#include "platform/testing/testing.h"

namespace orvo::rectables {
namespace {

int RunTool(const std::string& file, std::string* out) {
    out->clear();
    return testing::RunCommand(std::string("'") + RECTABLE_PROGRAM + "' '" + file + "' 2>&1", out);
}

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
    for (const char* line : {"head: kind 0x41420100 \"CAddressTable\"", "  custom 2: \"Birthday\" dirty 0\n",
                             "  default phone labels 0 1 2 3 4\n", "     phone labels 0 1 2 3 4, shown phone 1\n",
                             "     name \"Smith\"\n", "     phone 2 \"555\"\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// Each refusal names the file with the reason on standard error: the
// library's code for what it refuses, damage with exit 2.
TEST(Rectable, BadFilesAreNamedWithTheReason) {
    testing::ScratchDir dir("rectable");
    testing::WriteAll(dir / "junk.dat", std::string("not a table"));
    std::string out;
    EXPECT_EQ(RunTool((dir.path() / "junk.dat").string(), &out), 2);
    EXPECT_EQ(out, "rectable: " + (dir.path() / "junk.dat").string() + ": error 16641: " + ErrorText(kErrDamaged) + "\n");
    EXPECT_EQ(RunTool((dir.path() / "none.dat").string(), &out), 1);
    EXPECT_EQ(out, "rectable: " + (dir.path() / "none.dat").string() + ": error 24582: The file does not exist.\n");
    // A name the library cannot be given is refused as such, not as missing.
    const std::string foreign = (dir.path() / "\xE4\xB8\xAD.dat").string();
    testing::WriteAll(foreign, std::string("not a table"));
    EXPECT_EQ(RunTool(foreign, &out), 1);
    EXPECT_EQ(out, "rectable: " + foreign + ": the name holds characters Windows-1252 cannot keep\n");
}

}  // namespace
}  // namespace orvo::rectables
