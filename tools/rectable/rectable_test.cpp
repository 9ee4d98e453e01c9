#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/suite/rectables/address_table.h"
#include "platform/suite/rectables/expense_table.h"
#include "platform/suite/rectables/rectables.h"
#include "platform/testing/testing.h"
#include "platform/text/text.h"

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

namespace orvo::rectables {
namespace {

int Add(const std::string& args, std::string* out) {
    return testing::RunCommand(std::string("TZ=UTC '") + RECTABLE_PROGRAM + "' --add " + args + " 2>&1", out);
}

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

TEST(Rectable, AddRefusesBadInputAndWritesNothing) {
    testing::ScratchDir dir("rectable-bad");
    const std::string path = (dir.path() / "trip.dat").string();
    std::string out;
    ASSERT_EQ(Add("'" + path + "' vendor=first", &out), 0) << out;
    const std::vector<std::uint8_t> before = testing::ReadAll(path);
    for (const char* bad : {"date=2024-02-30", "date=2024-3-4", "type=256", "type=x", "private=2", "colour=red",
                            "vendor", "category=", "city=\xE2\x82\xAC\xE4\xB8\xAD", "amount=abc",
                            "amount=1.2.3", "amount=", "amount=."}) {
        EXPECT_EQ(Add("'" + path + "' amount=1 " + std::string(bad), &out), 1) << bad;
        EXPECT_NE(out.find("nothing written"), std::string::npos) << bad << ": " << out;
        EXPECT_EQ(testing::ReadAll(path), before) << bad;
    }
    // A file of another kind, or damaged, is not touched; a missing one not made.
    testing::WriteAll(dir / "junk.dat", std::string("not a table"));
    EXPECT_EQ(Add("'" + (dir.path() / "junk.dat").string() + "' vendor=x", &out), 1);
    EXPECT_EQ(testing::ReadAll(dir / "junk.dat"),
              std::vector<std::uint8_t>({'n', 'o', 't', ' ', 'a', ' ', 't', 'a', 'b', 'l', 'e'}));
    EXPECT_EQ(Add("'" + (dir.path() / "new.dat").string() + "' type=-1", &out), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.dat"));
}

}  // namespace
}  // namespace orvo::rectables
