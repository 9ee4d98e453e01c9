// The expense file's safety as a person meets it through orvo-desktop and
// Spendix: exports aimed at the open file, two hosts on one file, damaged
// and foreign files, text imports the module refuses row by row, and the
// texts' encodings. Each case runs the real programs on a fresh data root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::expense {
namespace {

using testing::RunCommand;

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

std::size_t Count(const std::string& out, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

class SpendixData : public ::testing::Test {
protected:
    // orvo-desktop with Spendix, which the host then tells to open `data`
    // (its OpenUserFile), then `steps`, as the README runs it (TZ pinned);
    // the output with standard error.
    std::string Host(const std::string& data, const std::string& steps, int* status) const {
        std::string out;
        *status = RunCommand(HostCommand(data, steps) + " 2>&1", &out);
        return out;
    }
    static std::string HostCommand(const std::string& data, const std::string& steps) {
        return "TZ=UTC " + std::string(ORVO_DESKTOP_PROGRAM) + " --install " + SPENDIX_MODULE +
               " --module SPENDIX.SpendixCtrl.1 --user \"Orvo User\" --data '" + data + "' " + steps;
    }
    std::string Rectable(const std::string& args, int* status = nullptr) const {
        std::string out;
        const int rc = RunCommand("TZ=UTC " + std::string(RECTABLE_PROGRAM) + " " + args + " 2>&1", &out);
        if (status) *status = rc;
        return out;
    }
    // A data file with two records in Paris.
    std::string TwoRecords(const std::string& name = "trip.dat") const {
        std::string path = Path(name);
        int rc = -1;
        std::string out =
            Rectable("--add '" + path + "' date=2024-03-04 type=23 amount=32 vendor=\"Cab Co\" category=Paris", &rc);
        EXPECT_EQ(rc, 0) << out;
        out = Rectable("--add '" + path + "' date=2024-03-10 type=5 amount=18 vendor=Deli category=Paris", &rc);
        EXPECT_EQ(rc, 0) << out;
        return path;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::uint8_t> Bytes(const std::string& path) const { return testing::ReadAll(path); }

    testing::ScratchDir dir_{"spendix-data"};
};

// An export or archive aimed at the open data file, by its own name, by a
// name differing in case or through a link, is refused with a box; the file
// dialog comes back (cancelled here) and the file keeps its bytes and reads
// back with both records after a reload.
TEST_F(SpendixData, ExportOverTheOpenFileIsRefused) {
    const std::string trip = TwoRecords();
    std::filesystem::create_symlink(trip, Path("link.dat"));
    const std::vector<std::uint8_t> before = Bytes(trip);
    struct Case {
        const char* what;
        std::string steps;
    } cases[] = {
        {"selection to an archive", "--select 18300=#0 --command 18327 --range 2 --filter 3 --pick '" + trip + "'"},
        {"all as text", "--command 18327 --range 1 --pick '" + trip + "'"},
        {"another case", "--command 18327 --range 1 --filter 2 --pick '" + Path("TRIP.DAT") + "'"},
        {"through a link", "--select 18300=#0 --command 18327 --range 2 --filter 3 --pick '" + Path("link.dat") + "'"},
    };
    for (const Case& c : cases) {
        int rc = -1;
        const std::string out = Host(trip, c.steps + " --pick --event ExecuteCommand 32902 --answer OK --dump", &rc);
        // A refusal or a row left out is a step not done: the run ends with 1.
        EXPECT_EQ(rc, 1) << c.what << "\n" << out;
        EXPECT_TRUE(Has(out, "is the Expense file that is open. Choose another file to export to.")) << c.what << "\n"
                                                                                                     << out;
        EXPECT_FALSE(Has(out, "The items were exported.")) << c.what << "\n" << out;
        EXPECT_TRUE(Has(out, "count=2 mode=report")) << c.what << "\n" << out;
        EXPECT_EQ(Bytes(trip), before) << c.what;
    }
    int rc = -1;
    const std::string out = Rectable("'" + trip + "'", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(Has(out, "records (2):")) << out;
}

// Two hosts import into one file at once, eight times, each with its own
// temporary folder, the second reaching the file through a link: the second
// waits for the first to let the file go, so both imports are in the file
// and each host said so and ended well (or, should its wait run out, the
// second shows the file read-only and fails, and the first's import is
// kept). The link stays a link, and no file of the hold is left anywhere.
TEST_F(SpendixData, TwoHostsImportingAtOnceLoseNothing) {
    const char* const hosts[] = {"First", "Second"};
    for (const char* who : hosts) {
        testing::WriteAll(dir_ / (std::string(who) + ".csv"),
                          "Date,Type,Amount,Vendor\r\n3/4/2024,Taxi,5," + std::string(who) + "\r\n");
        std::filesystem::create_directories(dir_ / (std::string("tmp") + who));
    }
    std::filesystem::create_directories(dir_ / "links");
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        const std::string data = Path("shared" + std::to_string(trial) + ".dat");
        const std::filesystem::path link = dir_ / "links" / ("via" + std::to_string(trial) + ".dat");
        std::filesystem::create_symlink(data, link);
        std::string both;
        for (const char* who : hosts) {
            const std::string name = who;
            both +=
                "(TMPDIR='" + Path("tmp" + name) + "' " +
                HostCommand(name == "First" ? data : link.string(),
                            "--command 18329 --pick '" + Path(name + ".csv") + "' --answer OK --event CloseUserFile") +
                " > '" + Path(name) + ".out' 2>&1; echo $? > '" + Path(name) + ".rc') & ";
        }
        ASSERT_EQ(RunCommand(both + "wait"), 0);
        int refusals = 0;
        std::vector<std::string> kept;
        for (const char* who : hosts) {
            const std::vector<std::uint8_t> raw = testing::ReadAll(Path(who) + ".out");
            const std::string out(raw.begin(), raw.end());
            const std::vector<std::uint8_t> rc = testing::ReadAll(Path(who) + ".rc");
            if (Has(out, "is in use by another program.")) {
                ++refusals;
                EXPECT_EQ(std::string(rc.begin(), rc.end()), "1\n") << who << "\n" << out;
                EXPECT_FALSE(Has(out, "item(s) imported")) << who << "\n" << out;
                continue;
            }
            kept.push_back(who);
            EXPECT_EQ(std::string(rc.begin(), rc.end()), "0\n") << who << "\n" << out;
            EXPECT_TRUE(Has(out, "\"1 item(s) imported.\"")) << who << "\n" << out;
        }
        EXPECT_LE(refusals, 1);
        int rc = -1;
        const std::string table = Rectable("'" + data + "'", &rc);
        EXPECT_EQ(rc, 0) << table;
        EXPECT_TRUE(Has(table, "records (" + std::to_string(kept.size()) + "):")) << table;
        for (const std::string& who : kept) EXPECT_TRUE(Has(table, "vendor \"" + who + "\"")) << table;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        // Nothing of the hold stays: beside the file, beside the link, in
        // either temporary folder.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
            EXPECT_EQ(e.path().filename().string().find("hold"), std::string::npos) << e.path();
    }
}

// A data file that cannot be read as an expense file, cut or with a byte
// changed near its start, an empty file, a picture or a folder, gets the
// module's box with the table library's reason, the host's open fails (exit
// status 1) and the file is left as it was.
TEST_F(SpendixData, AFileThatIsNoExpenseFileIsRefusedAndKept) {
    const std::string good = TwoRecords("good.dat");
    const std::vector<std::uint8_t> bytes = Bytes(good);
    ASSERT_GT(bytes.size(), 300u);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> content;  // none: a folder
        const char* reason;
    };
    std::vector<Case> cases = {
        {"cut in half", {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)}, "error 16641"},
        {"cut to its head", {bytes.begin(), bytes.begin() + 12}, "error 16641"},
        {"empty", {}, "error 16641"},
        {"a picture", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0xFF, 0xD9}, "error 16641"},
        {"a folder", {}, "error 16643"},
    };
    for (std::size_t at : {0u, 5u, 40u, 120u, 299u}) {
        Case c{"a byte changed", bytes, "error 1664"};
        c.content[at] ^= 0x5A;
        cases.push_back(c);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(i));
        const std::string data = Path("bad" + std::to_string(i) + ".dat");
        if (std::string(c.what) == "a folder")
            std::filesystem::create_directory(data);
        else
            testing::WriteAll(data, c.content);
        int rc = -1;
        const std::string out = Host(data, "--event CloseUserFile --dump", &rc);
        EXPECT_EQ(rc, 1) << out;
        EXPECT_TRUE(Has(out, "The expense file " + data + " cannot be read (" + c.reason)) << out;
        EXPECT_TRUE(Has(out, "It is left as it is and shown read-only")) << out;
        EXPECT_TRUE(Has(out, "event=OpenUserFile\nresult=0x80020009")) << out;
        if (std::string(c.what) == "a folder")
            EXPECT_TRUE(std::filesystem::is_directory(data));
        else
            EXPECT_EQ(Bytes(data), c.content);
    }
}

// A path whose folder does not exist is refused with the system's reason:
// the folder is not made and no file appears; through a link, the folder
// named is the one at the link's end, and the link stays. A missing file in
// a folder that exists is made new (the two first categories) when the host
// closes it. The module's creation with such a file fails the same way.
TEST_F(SpendixData, AMissingFolderIsNeverMade) {
    const std::string lost = Path("no/such/folder/Expense.dat");
    const std::string missing = " does not exist (error 3: The system cannot find the path specified.)";
    int rc = -1;
    std::string out = Host(lost, "--event CloseUserFile", &rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_TRUE(Has(out, "The folder of the expense file " + lost + missing)) << out;
    EXPECT_FALSE(files::Exists(Path("no"))) << out;
    const std::string link = Path("link.dat");
    std::filesystem::create_symlink("no/such/folder/Expense.dat", link);
    out = Host(link, "--event CloseUserFile", &rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_TRUE(Has(out, "The folder of the expense file " + lost + missing)) << out;
    EXPECT_FALSE(files::Exists(Path("no"))) << out;
    EXPECT_EQ(std::filesystem::read_symlink(link), "no/such/folder/Expense.dat");
    out.clear();
    rc = RunCommand("TZ=UTC " + std::string(ORVO_DESKTOP_PROGRAM) + " --install " + SPENDIX_MODULE +
                        " --user \"Orvo User\" --data '" + lost + "' --module SPENDIX.SpendixCtrl.1 2>&1",
                    &out);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_TRUE(Has(out, missing)) << out;
    EXPECT_TRUE(Has(out, "create=0x80004005")) << out;
    EXPECT_FALSE(files::Exists(Path("no"))) << out;

    const std::string fresh = Path("fresh.dat");
    out = Host(fresh, "--event CloseUserFile", &rc);
    EXPECT_EQ(rc, 0) << out;
    out = Rectable("'" + fresh + "'", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_TRUE(Has(out, "\"Paris\"")) << out;
}

// A text import leaves out every row the expense dialog could not have
// made, and every row it cannot read whole, and takes the others: the
// message counts those left out and names the first one's line and
// reason. A stray quote costs its own row alone.
TEST_F(SpendixData, AnImportLeavesOutTheRowsTheDialogWouldRefuse) {
    const std::string trip = TwoRecords();
    std::string csv =
        "Date,Type,Amount,Currency,Vendor,City\r\n"    // line 1
        "3/4/2024,Taxi,5,$,Good One,Lyon\r\n"          // 2
        "3/4/2024,Taxi,-5,$,Minus,Lyon\r\n"            // 3
        "3/4/2024,Taxi,abc,$,Letters,Lyon\r\n"         // 4
        "3/4/2024,Taxi,-1e400,$,Huge,Lyon\r\n"         // 5
        "3/4/2024,Taxi,123456789.123,$,Long,Lyon\r\n"  // 6
        "13/45/2024,Taxi,5,$,No Date,Lyon\r\n"         // 7
        "3/4/2024,Taxi,5,$,Zero";                      // 8
    csv += std::string(1, '\0') + "Byte,Lyon\r\n";
    csv +=
        "3/4/2024,Taxi,5,$,\"Open,Lyon\r\n"                      // 9
        "3/4/2024,Taxi,5,$,Abcdefghijklmnopqrstuvwxyz,Lyon\r\n"  // 10
        "3/4/2024,Taxi,,$,,\r\n"                                 // 11
        "3/5/2024,Lunch,12.50,$,Good Two,Paris\r\n";             // 12
    testing::WriteAll(dir_ / "rows.csv", csv);
    int rc = -1;
    const std::string out =
        Host(trip, "--command 18329 --pick '" + Path("rows.csv") + "' --answer OK --event CloseUserFile", &rc);
    // A refusal or a row left out is a step not done: the run ends with 1.
    EXPECT_EQ(rc, 1) << out;
    EXPECT_TRUE(Has(out,
                    "\"2 item(s) imported. 9 row(s) were left out. The first, on line 3: the amount is not a "
                    "number of at most 7 characters (digits and one decimal separator).\""))
        << out;
    const std::string table = Rectable("'" + trip + "'", &rc);
    EXPECT_EQ(rc, 0) << table;
    EXPECT_TRUE(Has(table, "records (4):")) << table;
    EXPECT_TRUE(Has(table, "vendor \"Good One\"")) << table;
    EXPECT_TRUE(Has(table, "amount \"12.50\" vendor \"Good Two\"")) << table;
}

// Texts are Windows-1252 both ways. An import file is read as UTF-8 when it
// starts with the UTF-8 byte-order mark or, without it, when it is
// well-formed UTF-8 holding a multi-byte character; its texts are
// converted, a character Windows-1252 lacks leaving its row out. Any other
// file is Windows-1252. An export reads back in Python with the code page
// the README names.
TEST_F(SpendixData, TextsAreWindows1252OrUtf8ByTheMarkOrTheirSequences) {
    const std::string trip = Path("texts.dat");
    testing::WriteAll(dir_ / "marked.csv", std::string("\xEF\xBB\xBF"
                                                       "Date,Amount,Vendor\r\n"
                                                       "3/4/2024,5,Caf\xC3\xA9\r\n"
                                                       "3/4/2024,6,\xE6\x97\xA5\xE6\x9C\xAC\r\n"));
    testing::WriteAll(dir_ / "unmarked.csv", std::string("Date,Amount,Vendor,City\r\n"
                                                         "3/4/2024,8,Caf\xC3\xA9 M\xC3\xBCller,Z\xC3\xBCrich\r\n"
                                                         "3/4/2024,9,Deli,\xE6\x97\xA5\xE6\x9C\xAC\r\n"
                                                         "3/4/2024,10,Fu\xC3\x9F,\r\n"));
    testing::WriteAll(dir_ / "plain.csv", std::string("Date,Amount,Vendor,City\r\n3/4/2024,7,Cr\xEApe,Z\xFCrich\r\n"));
    int rc = -1;
    std::string out = Host(trip,
                           "--command 18329 --pick '" + Path("marked.csv") + "' --answer OK --command 18329 --pick '" +
                               Path("unmarked.csv") + "' --answer OK --command 18329 --pick '" + Path("plain.csv") +
                               "' --answer OK --command 18327 --range 1 --pick '" + Path("out.csv") +
                               "' --answer OK --event CloseUserFile",
                           &rc);
    // A refusal or a row left out is a step not done: the run ends with 1.
    EXPECT_EQ(rc, 1) << out;
    EXPECT_TRUE(Has(out,
                    "\"1 item(s) imported. 1 row(s) were left out. The first, on line 3: it holds a character "
                    "that Windows-1252 cannot hold.\""))
        << out;
    EXPECT_TRUE(Has(out,
                    "\"2 item(s) imported. 1 row(s) were left out. The first, on line 3: it holds a character "
                    "that Windows-1252 cannot hold.\""))
        << out;
    EXPECT_TRUE(Has(out, "\"1 item(s) imported.\"")) << out;
    const std::string table = Rectable("'" + trip + "'", &rc);
    EXPECT_TRUE(Has(table, "records (4):")) << table;
    EXPECT_TRUE(Has(table, "vendor \"Caf\xC3\xA9\" city")) << table;
    EXPECT_TRUE(Has(table, "vendor \"Caf\xC3\xA9 M\xC3\xBCller\" city \"Z\xC3\xBCrich\"")) << table;
    EXPECT_TRUE(Has(table, "vendor \"Fu\xC3\x9F\"")) << table;
    EXPECT_TRUE(Has(table, "vendor \"Cr\xC3\xAApe\" city \"Z\xC3\xBCrich\"")) << table;
    EXPECT_FALSE(Has(table, "\xC3\x83")) << "no text read twice over\n" << table;
    out.clear();
    ASSERT_EQ(RunCommand("python3 -c \"import csv,sys\n"
                         "for r in csv.reader(open(sys.argv[1],newline='',encoding='cp1252')): print(r[5])\" '" +
                             Path("out.csv") + "'",
                         &out),
              0);
    EXPECT_EQ(out, "Vendor\nCaf\xC3\xA9\nCaf\xC3\xA9 M\xC3\xBCller\nFu\xC3\x9F\nCr\xC3\xAApe\n");
}

// An import file that starts with a UTF-16 byte-order mark, in either
// order, is read as UTF-16: its texts converted, a row holding a character
// Windows-1252 lacks left out. A file marked UTF-8 whose bytes are no UTF-8
// leaves those rows out for that reason.
TEST_F(SpendixData, ImportFilesInUtf16OfEitherOrderAreRead) {
    const std::string trip = Path("wide.dat");
    const std::string rows = "Date,Amount,Vendor\r\n3/4/2024,11,Cr\xC3\xAApe\r\n3/4/2024,12,\xE6\x97\xA5\r\n";
    testing::WriteAll(dir_ / "little.csv", testing::Utf16Text(text::Utf8ToUtf16(rows), false));
    testing::WriteAll(dir_ / "big.csv", testing::Utf16Text(text::Utf8ToUtf16(rows), true));
    testing::WriteAll(dir_ / "broken.csv", std::string("\xEF\xBB\xBF"
                                                       "Date,Amount,Vendor\r\n"
                                                       "3/4/2024,13,Z\xC3\xBCrich\r\n"
                                                       "3/4/2024,14,Caf\xE9\r\n"));
    int rc = -1;
    const std::string out = Host(
        trip,
        "--command 18329 --pick '" + Path("little.csv") + "' --answer OK --command 18329 --pick '" + Path("big.csv") +
            "' --answer OK --command 18329 --pick '" + Path("broken.csv") + "' --answer OK --event CloseUserFile",
        &rc);
    // A refusal or a row left out is a step not done: the run ends with 1.
    EXPECT_EQ(rc, 1) << out;
    const std::string lacking =
        "\"1 item(s) imported. 1 row(s) were left out. The first, on line 3: it holds a character that Windows-1252 "
        "cannot hold.\"";
    EXPECT_EQ(Count(out, lacking), 2u) << out;
    EXPECT_TRUE(Has(out,
                    "\"1 item(s) imported. 1 row(s) were left out. The first, on line 3: it holds bytes that are not "
                    "UTF-8.\""))
        << out;
    const std::string table = Rectable("'" + trip + "'", &rc);
    EXPECT_TRUE(Has(table, "records (3):")) << table;
    EXPECT_EQ(Count(table, "amount \"11\" vendor \"Cr\xC3\xAApe\""), 2u) << table;
    EXPECT_TRUE(Has(table, "amount \"13\" vendor \"Z\xC3\xBCrich\"")) << table;
}

// An archive whose head reads but whose body does not is refused with the
// archive message, not silently; a template that does not read is named
// when the import fails.
TEST_F(SpendixData, DamagedArchivesAndTemplatesAreNamed) {
    const std::string trip = TwoRecords();
    int rc = -1;
    std::string out = Host(trip, "--command 18327 --range 1 --filter 3 --pick '" + Path("all.exa") + "'", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::vector<std::uint8_t> archive = Bytes(Path("all.exa"));
    archive.resize(archive.size() - 9);
    testing::WriteAll(dir_ / "cut.exa", archive);
    const std::vector<std::uint8_t> before = Bytes(trip);
    out = Host(trip, "--command 18329 --filter 3 --pick '" + Path("cut.exa") + "' --pick", &rc);
    // A refusal or a row left out is a step not done: the run ends with 1.
    EXPECT_EQ(rc, 1) << out;
    EXPECT_TRUE(Has(out, Path("cut.exa") + " is not a valid Expense archive, or it cannot be opened for reading and "
                                           "writing."))
        << out;
    EXPECT_EQ(Bytes(trip), before);

    // The comma type's template damaged: the import stops before its file
    // dialog (the types after it would take its place), naming it and why.
    out.clear();
    ASSERT_EQ(RunCommand("ls \"$ORVO_ROOT/suite/Orvo Desktop/Templates/01Comma.TPE\"", &out), 0) << out;
    ASSERT_EQ(RunCommand("printf 'Type=abc\\n' > \"$ORVO_ROOT/suite/Orvo Desktop/Templates/01Comma.TPE\""), 0);
    testing::WriteAll(dir_ / "good.csv", std::string("Date,Amount,Vendor\r\n3/4/2024,5,Deli\r\n"));
    const std::vector<std::uint8_t> kept = Bytes(trip);
    out = Host(trip, "--command 18329 --pick '" + Path("good.csv") + "' --pick", &rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_TRUE(Has(out, "01Comma.TPE cannot be read: it is not a template.")) << out;
    EXPECT_FALSE(Has(out, "OpenDialog")) << out;
    EXPECT_EQ(Bytes(trip), kept);
}

// The expense dialog's fields hold what a person types to their lengths (7
// for the amount, 24 for vendor and city), and a paste into the vendor, a
// one-line field, takes the clipboard's text up to its first line break
// (the two records sent to the clipboard give a line each, "Paris"); the
// file keeps what they show.
TEST_F(SpendixData, TheDialogsFieldsHoldTheirLengthsAndOneLine) {
    const struct {
        std::string data, before, fields, shown;
    } cases[] = {
        {Path("typed.dat"), "",
         "--fill 18338=123456789012345 --fill 18344=Abcdefghijklmnopqrstuvwxyz0123 "
         "--fill 18346=Zyxwvutsrqponmlkjihgfedcba9876",
         "amount \"1234567\" vendor \"Abcdefghijklmnopqrstuvwx\" city \"Zyxwvutsrqponmlkjihgfedc\""},
        {TwoRecords(), "--select 18300=#0 --select 18300=+#1 --command 5826 ", "--fill 18338=5 --fill '18344=\x16'",
         "amount \"5\" vendor \"Paris\" city \"\""},
    };
    for (const auto& c : cases) {
        int rc = -1;
        const std::string out = Host(c.data,
                                     c.before + "--event Activate 1 --click 'Edit/New Expense...' " + c.fields +
                                         " --fill 18301=2024-03-04 --answer OK --event CloseUserFile",
                                     &rc);
        EXPECT_EQ(rc, 0) << out;
        const std::string table = Rectable("'" + c.data + "'", &rc);
        EXPECT_EQ(rc, 0) << table;
        EXPECT_TRUE(Has(table, c.shown)) << table;
    }
}

// An expense of 1,200 attendees, taller than a page, is printed whole over
// the pages in the details, as the summary counts it.
TEST_F(SpendixData, ATallExpenseIsPrintedWhole) {
    const std::string trip = Path("tall.dat");
    std::string attendees;
    for (int i = 1; i <= 1200; ++i) attendees += (i > 1 ? ", " : "") + std::string("Guest") + std::to_string(i);
    int rc = -1;
    std::string out = Rectable("--add '" + trip + "' date=2024-03-04 type=15 amount=12 vendor=Deli", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Rectable(
        "--add '" + trip + "' date=2024-03-05 type=15 amount=900 vendor=Banquet attendees='" + attendees + "'", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Rectable("--add '" + trip + "' date=2024-03-06 type=15 amount=7 vendor=Cafe", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Host(trip, "--command 57607 --fill 18439=1 --answer OK", &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::string job = std::string(std::getenv("ORVO_ROOT")) + "/printers/Orvo Printer/job-0001.pdf";
    out.clear();
    ASSERT_EQ(RunCommand("pdftotext -layout '" + job + "' -", &out), 0);
    std::size_t at = out.find("919.00");  // the summary's total counts all three
    ASSERT_NE(at, std::string::npos) << out;
    for (const char* next : {"Deli", "Banquet", "Guest1,", "Guest600,", "Guest1200", "Cafe"}) {
        at = out.find(next, at);
        ASSERT_NE(at, std::string::npos) << next << "\n" << out;
    }
}

}  // namespace
}  // namespace orvo::expense
