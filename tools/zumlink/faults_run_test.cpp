// Runs that meet a fault, through the real zumlink with the real conduits:
// each case sets up a fresh data root as a person would (a handheld
// script, earlier runs, files), then one run whose exit status, log and
// record counts on both sides before and after are checked. The table of
// counts is printed, so a person reads what each fault did.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/syncmgr/handheld.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::faults_run {
namespace {

using syncmgr::HandheldDatabase;
using syncmgr::HandheldRecord;

constexpr std::uint32_t Code(const char (&c)[5]) {
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint8_t(c[3]);
}

// A category block of these names at indexes 0, 1, ..., ids the same.
std::string Categories(const std::vector<std::string>& names) {
    std::string b(2, '\0');
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string n = i < names.size() ? names[i] : "";
        b += n + std::string(16 - n.size(), '\0');
    }
    for (std::size_t i = 0; i < 16; ++i) b += static_cast<char>(i < names.size() ? i : 0);
    return b + std::string(2, '\0');
}

// An address record of a last and a first name.
std::string AddressData(const std::string& last, const std::string& first) {
    return std::string("\0\0\0\0\0\0\0\3\0", 9) + last + '\0' + first + '\0';
}

// An expense record of 4 May 2023, its amount and vendor.
std::string ExpenseData(const std::string& amount, const std::string& vendor) {
    const unsigned word = ((2023 - 1904) << 9) | (5 << 5) | 4;
    return std::string{static_cast<char>(word >> 8), static_cast<char>(word & 0xFF), 15, 1, 23, 0} + amount + '\0' +
           vendor + '\0' + std::string(3, '\0');
}

HandheldRecord Rec(std::uint32_t id, int category, const std::string& data, bool dirty = false) {
    return {id, static_cast<std::uint8_t>(dirty ? syncmgr::kRecDirty : 0), static_cast<std::uint8_t>(category), data};
}

// A record the handheld's user marked to be archived.
HandheldRecord Archived(std::uint32_t id, int category, const std::string& data) {
    return {id, syncmgr::kRecArchived | syncmgr::kRecDirty, static_cast<std::uint8_t>(category), data};
}

// The script of a handheld with "AddressDB" (these categories and records)
// and an empty "AddrSyncDB".
std::string Address(const std::vector<std::string>& categories, const std::vector<HandheldRecord>& records) {
    syncmgr::Handheld h;
    HandheldDatabase db;
    db.name = "AddressDB";
    db.creator = Code("addr");
    db.type = Code("DATA");
    db.appInfo = Categories(categories);
    db.records = records;
    h.databases.push_back(db);
    HandheldDatabase journal;
    journal.name = "AddrSyncDB";
    journal.creator = Code("addr");
    journal.type = Code("SYDB");
    h.databases.push_back(journal);
    return syncmgr::FormatScript(h);
}

// The records of a run's two sides: the desktop file's (-1 when there is
// none, -2 when it does not read) and the handheld database's.
struct Counts {
    int desktop = -1;
    int handheld = 0;
    bool operator==(const Counts&) const = default;
};
std::string Show(int n) { return n == -1 ? "none" : n == -2 ? "unreadable" : std::to_string(n); }

struct Case {
    const char* name;
    const char* conduit;  // "Address" or "Expense": whose desktop file and database are counted
    std::string setup;    // shell lines; $ZL, $RT, $ROLO_SO and $TALLY_SO are the programs and modules
    std::string run;
    int rc;
    Counts before, after;
    std::vector<std::string> says;       // in the run's standard output
    std::vector<std::string> never;      // nowhere in it
    std::vector<std::string> complains;  // in its standard error
    bool filesKept = false;              // the desktop file and its backup byte for byte as before
    std::string then = "";               // shell lines run after, and what they print
    std::string thenSays = "";
};

class FaultRuns : public ::testing::Test {
protected:
    // Runs shell lines in the case's folder on the case's own data root.
    int Sh(const std::string& root, const std::string& lines, std::string* out = nullptr) {
        const std::string env = "export ORVO_ROOT='" + root + "' ZL='" + ZUMLINK_PROGRAM + "' RT='" + RECTABLE_PROGRAM +
                                "' ROLO_SO='" + ROLODYNE_MODULE + "' TALLY_SO='" + TALLYDUCT_MODULE + "'";
        std::string o;
        const int rc = testing::RunCommand("cd '" + root + "' && " + env + " && { " + lines + "\n}", &o);
        if (out) *out = o;
        return rc;
    }
    std::string DesktopFile(const std::string& root, const std::string& conduit) {
        return text::JoinPath(root, "users", "OrvoUser", conduit, conduit + ".dat");
    }
    Counts Count(const std::string& root, const std::string& conduit) {
        Counts c;
        std::string out;
        if (files::Exists(DesktopFile(root, conduit))) {
            c.desktop = -2;
            if (Sh(root, "\"$RT\" '" + DesktopFile(root, conduit) + "' 2>/dev/null", &out) == 0) {
                const std::size_t at = out.find("\nrecords (");
                if (at != std::string::npos) c.desktop = std::stoi(out.substr(at + 10));
            }
        }
        EXPECT_EQ(Sh(root, "\"$ZL\" handheld dump", &out), 0) << out;
        const std::string database = conduit == "Address" ? "\"AddressDB\"" : "\"ExpenseDB\"";
        bool in = false;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("database ", 0) == 0) in = line.find(database) != std::string::npos;
            if (in && line.rfind("record ", 0) == 0) ++c.handheld;
        }
        return c;
    }
    std::optional<std::string> Bytes(const std::string& path) {
        std::string data;
        if (!files::ReadWholeFile(path, &data)) return std::nullopt;
        return data;
    }

    testing::ScratchDir dir_{"faults"};
};

TEST_F(FaultRuns, EachFaultLosesNothingAndSaysSo) {
    const std::string two = Address({"Unfiled", "Business", "Personal"}, {Rec(0x101, 1, AddressData("Lee", "Ann")),
                                                                          Rec(0x102, 2, AddressData("Moss", "Bob"))});
    const std::string three = Address(
        {"Unfiled", "Club"}, {Rec(0x101, 1, AddressData("Lee", "Ann")), Rec(0x102, 1, AddressData("Moss", "Bob")),
                              Rec(0x103, 1, AddressData("Ng", "Al"))});
    // The two again, Moss changed on the handheld, and two records only the
    // handheld holds, one in a category only it holds.
    const std::string grown =
        Address({"Unfiled", "Business", "Personal", "Golf"},
                {Rec(0x101, 1, AddressData("Lee", "Ann")), Rec(0x102, 2, AddressData("Moss", "Bobby"), true),
                 Rec(0x103, 2, AddressData("Ng", "Al"), true), Rec(0x104, 3, AddressData("Par", "Tee"), true)});
    const std::string damaged(1, '\0');
    syncmgr::Handheld expense;
    HandheldDatabase db;
    db.name = "ExpenseDB";
    db.creator = Code("xpns");
    db.type = Code("DATA");
    db.appInfo = Categories({"Unfiled"}) + std::string(4, '\0');
    db.records = {Rec(0x101, 0, ExpenseData("12.50", "Deli")), Rec(0x102, 0, damaged),
                  Rec(0x103, 0, ExpenseData("5", "Kiosk"))};
    expense.databases.push_back(db);
    const std::string expenses = syncmgr::FormatScript(expense);
    auto expenseScript = [&](const std::vector<HandheldRecord>& records) {
        syncmgr::Handheld h = expense;
        h.databases[0].records = records;
        return syncmgr::FormatScript(h);
    };
    auto load = [](const std::string& file, const std::string& script) {
        return "printf '%s' '" + script + "' > " + file + " && \"$ZL\" handheld load " + file + " >/dev/null\n";
    };
    const std::string sync = "\"$ZL\" sync --module \"$ROLO_SO\"";

    const std::vector<Case> cases = {
        {"a linked archive overwritten by a text file",
         "Address",
         load("hh.txt", three) + sync + " --type 1 >/dev/null\n" +
             "cp users/OrvoUser/Address/Address.dat club.aba && touch -d '2 minutes ago' club.aba\n"
             "\"$ZL\" link add --module \"$ROLO_SO\" --category Club --file club.aba >/dev/null && \"$ZL\" link update "
             "--module \"$ROLO_SO\" >/dev/null\n" +
             sync + " --type 0 >/dev/null\n" + "printf 'Lee,Ann\\n' > club.aba && touch -d '1 minute' club.aba\n",
         sync + " --type 0",
         1,
         {3, 3},
         {3, 3},
         {"log: 24 \"   - Failed to update the file link category\"",
          "log: -1 \"   The file may be inaccessible or invalid.\"", "log: 21 \"Rolodyne\""},
         {"Successfully"},
         {}},
        {"a failed read in a handheld-overwrites run",
         "Address",
         load("hh.txt", three) + sync + " --type 1 >/dev/null\n",
         sync + " --type 2 --fail 'SyncReadRecordAt#2=5'",
         1,
         {3, 3},
         {3, 3},
         {"log: 8 \"   - Could not read the next handheld record.\"", "log: 21 \"Rolodyne\""},
         {"Some handheld records were not copied"},
         {},
         true},
        {"no database list, records only on the handheld",
         "Address",
         load("hh.txt", two) + sync + " --type 1 >/dev/null\n" + load("grown.txt", grown),
         sync + " --type 0 --no-list",
         0,
         {2, 4},
         {4, 4},
         {"log: 14 \"   - The handheld's address databases were made anew. First 3 records and 1 categories that "
          "only the handheld held were copied to the Desktop.\"",
          "log: 20 \"Rolodyne\""},
         {},
         {}},
        // The linked category comes back with its records, and the link stays.
        {"no database list, a file link",
         "Address",
         load("hh.txt", two) + sync + " --type 1 >/dev/null\nprintf 'Ray,Al\\nSue,Bo\\n' > club.csv\n" +
             "touch -d '2 minutes ago' club.csv\n\"$ZL\" link add --module \"$ROLO_SO\" --category Club --file "
             "club.csv "
             ">/dev/null\n\"$ZL\" link update --module \"$ROLO_SO\" >/dev/null\n" +
             sync + " --type 0 >/dev/null\n",
         sync + " --type 1 --no-list",
         0,
         {4, 4},
         {4, 4},
         {"First 0 records and 0 categories", "log: 20 \"Rolodyne\""},
         {"terminated"},
         {},
         false,
         "\"$ZL\" link list && \"$ZL\" handheld dump > hh.dump && python3 '" ADDRESS_RECORD_READER
         "' imported hh.dump club.csv 3 && echo same",
         "due 0 removal -1\nsame Ray\nsame Sue\nsame\n"},
        {"a one-byte address record",
         "Address",
         load("hh.txt", Address({"Unfiled"}, {Rec(0x101, 0, AddressData("Lee", "Ann")), Rec(0x102, 0, damaged),
                                              Rec(0x103, 0, AddressData("Ng", "Al"))})),
         sync + " --type 1",
         1,
         {-1, 3},
         {2, 3},
         {"log: 13 \"   - The following handheld record is damaged (shorter than its fixed fields) and was left "
          "out:\\n       record id 0x000102, 1 bytes\"",
          "log: 21 \"Rolodyne\""},
         {},
         {}},
        {"a one-byte expense record",
         "Expense",
         load("hh.txt", expenses),
         "\"$ZL\" sync --module \"$TALLY_SO\" --type 1",
         1,
         {-1, 3},
         {2, 3},
         {"log: 13 \"   - The following handheld record is damaged (shorter than its fixed fields) and was left "
          "out:\\n       record id 0x000102, 1 bytes\"",
          "log: 21 \"Expense\""},
         {"Airfare"},
         {}},
        {"a module that cannot be loaded",
         "Address",
         load("hh.txt", two) + "printf 'JFIF' > pic.jpg\n",
         "\"$ZL\" sync --module \"$PWD/pic.jpg\"",
         1,
         {-1, 2},
         {-1, 2},
         {},
         {"cannot be loaded", "OpenConduit"},
         {"pic.jpg cannot be loaded: ", "file too short (error 126)"}},
        {"writes the handheld accepts and loses",
         "Address",
         load("hh.txt", two) + sync + " --type 1 >/dev/null\n",
         sync + " --type 3 --fail SyncWriteRecord=drop",
         1,
         {2, 2},
         {2, 0},
         {"log: 14 \"   - Some PC records were not copied to the handheld.", "log: 21 \"Rolodyne\""},
         {},
         {}},
        // The desktop file is never read in this run: no count of it to log.
        {"a failed application-info read in a handheld-overwrites run",
         "Address",
         load("hh.txt", three) + sync + " --type 1 >/dev/null\n",
         sync + " --type 2 --fail 'SyncReadAppInfo#1=5'",
         1,
         {3, 3},
         {3, 3},
         {"log: 21 \"Rolodyne\""},
         {"Some handheld records were not copied", "Desktop ="},
         {},
         true},
        {"a read-only desktop file",
         "Address",
         load("hh.txt", two) + sync + " --type 1 >/dev/null\nchmod 444 users/OrvoUser/Address/Address.dat\n",
         sync + " --type 1",
         1,
         {2, 2},
         {2, 2},
         {"log: 17 \"   - Could not save the Desktop file.\"",
          "log: -1 \"     Your disk on your PC may be full.  Check the disk space and perform a Zumlink operation "
          "again.\"\nlog: -1 \"     Access is denied.\"",
          "log: 21 \"Rolodyne\""},
         {},
         {},
         true},
        {"a link added to a read-only link list",
         "Address",
         load("hh.txt", two) + sync + " --type 1 >/dev/null\nprintf 'Ray,Al\\n' > club.csv\n" +
             "\"$ZL\" link add --module \"$ROLO_SO\" --category Club --file club.csv >/dev/null\n" +
             "chmod 444 users/OrvoUser/Address/Subsc.dat && cp users/OrvoUser/Address/Subsc.dat list.before\n",
         "\"$ZL\" link add --module \"$ROLO_SO\" --category Golf --file club.csv",
         1,
         {2, 2},
         {2, 2},
         {},
         {},
         {"the link list cannot be written: The file cannot be written. Access is denied."},
         true,
         "cmp list.before users/OrvoUser/Address/Subsc.dat && echo same",
         "same"},
        // A category's archive file that cannot be written: the record the
        // handheld marked stays on both sides, marked, and the next run
        // after the file is writable again archives it.
        {"a read-only archive file",
         "Address",
         load("hh.txt", Address({"Unfiled", "Business"},
                                {Rec(0x101, 1, AddressData("Lee", "Ann")), Rec(0x102, 1, AddressData("Moss", "Bob")),
                                 Archived(0x103, 1, AddressData("Ng", "Al"))})) +
             sync + " --type 1 >/dev/null\nchmod 444 users/OrvoUser/Address/Business.ABA\n" +
             load("hh2.txt", Address({"Unfiled", "Business"}, {Rec(0x101, 1, AddressData("Lee", "Ann")),
                                                               Archived(0x102, 1, AddressData("Moss", "Bob"))})),
         sync + " --type 0",
         1,
         {2, 2},
         {2, 2},
         {"log: 16 \"   - Some or all of your deleted records were not archived.\"\nlog: -1 \"     Your disk on your PC "
          "may be full.  Check the disk space and perform a Zumlink operation again.\"\nlog: -1 \"     Access is "
          "denied.\"",
          "log: 21 \"Rolodyne\""},
         {},
         {},
         false,
         "A=users/OrvoUser/Address && echo \"kept: desktop $(\"$RT\" $A/Address.dat | grep -c 'archived 1') handheld "
         "$(\"$ZL\" handheld dump | grep -c 'flags=archived data=.*4d6f7373')\" && chmod 644 $A/Business.ABA && " +
             sync +
             " --type 0 | tail -n 1 && echo \"archive $(\"$RT\" $A/Business.ABA | grep -c '\"Moss\"') desktop $(\"$RT\" "
             "$A/Address.dat | grep -c '\"Moss\"') handheld $(\"$ZL\" handheld dump | grep -c 4d6f7373)\"",
         "kept: desktop 1 handheld 1\nlog: 20 \"Rolodyne\"\narchive 1 desktop 0 handheld 0\n"},
        {"a read-only expense archive file",
         "Expense",
         load("hh.txt",
              expenseScript({Rec(0x101, 0, ExpenseData("12.50", "Deli")), Rec(0x103, 0, ExpenseData("5", "Kiosk")),
                             Archived(0x104, 0, ExpenseData("7", "Cab"))})) +
             "\"$ZL\" sync --module \"$TALLY_SO\" --type 1 >/dev/null\nchmod 444 users/OrvoUser/Expense/Unfiled.EXA\n" +
             load("hh2.txt", expenseScript({Rec(0x101, 0, ExpenseData("12.50", "Deli")),
                                            Archived(0x103, 0, ExpenseData("5", "Kiosk"))})),
         "\"$ZL\" sync --module \"$TALLY_SO\" --type 0",
         1,
         {2, 2},
         {2, 2},
         {"log: 16 \"   - Some or all of your deleted records were not archived.\"",
          "log: -1 \"     Access is denied.\"", "log: 21 \"Expense\""},
         {},
         {},
         false,
         "E=users/OrvoUser/Expense && echo \"kept: desktop $(\"$RT\" $E/Expense.dat | grep -c 'archived 1') handheld "
         "$(\"$ZL\" handheld dump | grep -c 'flags=archived data=.*4b696f736b')\" && chmod 644 $E/Unfiled.EXA && "
         "\"$ZL\" sync --module \"$TALLY_SO\" --type 0 | tail -n 1 && echo \"archive $(\"$RT\" $E/Unfiled.EXA | grep -c "
         "'\"Kiosk\"') desktop $(\"$RT\" $E/Expense.dat | grep -c '\"Kiosk\"') handheld $(\"$ZL\" handheld dump | grep "
         "-c 4b696f736b)\"",
         "kept: desktop 1 handheld 1\nlog: 20 \"Expense\"\narchive 1 desktop 0 handheld 0\n"},
        {"a damaged desktop file",
         "Address",
         load("hh.txt", two) + sync + " --type 1 >/dev/null\nprintf 'damaged' > users/OrvoUser/Address/Address.dat\n",
         sync + " --type 0",
         1,
         {-2, 2},
         {-2, 2},
         {"addr: OpenConduit = 4101", "log: 21 \"Rolodyne\""},
         {"Some handheld records were not copied", "Desktop ="},
         {},
         true},
    };
    std::ostringstream table;
    table << "run | exit | desktop before -> after | handheld before -> after\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string root = dir_.str() + "/case" + std::to_string(i);
        ASSERT_TRUE(files::CreateDirectories(root));
        std::string out;
        ASSERT_EQ(Sh(root, c.setup, &out), 0) << out;
        const Counts before = Count(root, c.conduit);
        const std::string desktop = DesktopFile(root, c.conduit);
        const std::string backup = text::ChangeExtension(desktop, ".bak");
        const auto desktopBytes = Bytes(desktop), backupBytes = Bytes(backup);
        const int rc = Sh(root, c.run + " 2>err.txt", &out);
        std::string err;
        EXPECT_EQ(Sh(root, "cat err.txt", &err), 0);
        const Counts after = Count(root, c.conduit);
        table << c.name << " | " << rc << " | " << Show(before.desktop) << " -> " << Show(after.desktop) << " | "
              << before.handheld << " -> " << after.handheld << "\n";
        EXPECT_EQ(rc, c.rc) << out << err;
        EXPECT_EQ(before, c.before) << Show(before.desktop) << " " << before.handheld;
        EXPECT_EQ(after, c.after) << Show(after.desktop) << " " << after.handheld << "\n" << out;
        for (const std::string& s : c.says) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
        for (const std::string& s : c.never) EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << out;
        for (const std::string& s : c.complains) EXPECT_NE(err.find(s), std::string::npos) << s << "\n" << err;
        if (c.filesKept) {
            EXPECT_EQ(Bytes(desktop), desktopBytes);
            EXPECT_EQ(Bytes(backup), backupBytes);
        }
        if (!c.then.empty()) {
            EXPECT_EQ(Sh(root, c.then, &out), 0) << out;
            EXPECT_NE(out.find(c.thenSays), std::string::npos) << out;
        }
    }
    std::cout << table.str();
}

// A sync importing a due link, killed at each call it makes to the manager
// (as a crash or a pulled cable there would end it): the link is marked
// imported only when the desktop file holds its rows, so each kill leaves
// the old state (the link still due) or the new one, and the next run ends
// with the file's rows on both sides, each once. For a comma-separated file
// and for an address archive, each a suite of its own: every kill point
// sets up a data root and runs a dozen programs, which takes a while on a
// loaded machine.
class KilledRuns : public FaultRuns {
protected:
    void SetUp() override {
        FaultRuns::SetUp();
        std::string rows;
        for (int i = 0; i < 20; ++i) rows += "Row" + std::to_string(i) + ",F" + std::to_string(i) + "\r\n";
        testing::WriteAll(dir_.str() + "/club.csv", rows);
    }
    // The same file imported on a handheld of no other records, saved as an
    // address file: ../club.aba.
    void MakeArchive() {
        const std::string archiveRoot = dir_.str() + "/archive";
        ASSERT_TRUE(files::CreateDirectories(archiveRoot));
        std::string out;
        ASSERT_EQ(Sh(archiveRoot,
                     "printf '%s' '" + Address({"Unfiled", "Club"}, {}) +
                         "' > hh.txt && \"$ZL\" handheld load hh.txt >/dev/null\n" + kSync +
                         " --type 1 >/dev/null\ntouch -d '2 minutes ago' ../club.csv && " + kLink + "../club.csv" +
                         kUpdate + kSync + " --type 0 >/dev/null && cp users/OrvoUser/Address/Address.dat ../club.aba",
                     &out),
                  0)
            << out;
    }
    // Each kill point on a data root of its own, the link to `file` (in the
    // scratch folder) due; the table of what each left is printed.
    void KillEachPoint(const char* file) {
        const std::string handheld = Address({"Unfiled", "Club", "Work"}, {Rec(0x101, 2, AddressData("Lee", "Ann")),
                                                                           Rec(0x102, 2, AddressData("Moss", "Bob"))});
        const std::string start = "printf '%s' '" + handheld +
                                  "' > hh.txt && \"$ZL\" handheld load hh.txt >/dev/null\n" + kSync +
                                  " --type 1 >/dev/null\n";
        // The rows read, sent half-way, counted, the desktop file saved, the
        // handheld's database written back, its journal written back.
        const char* kills[] = {"SyncReadAppInfo#1",    "SyncWriteRecord#10",  "SyncGetDBRecordCount#2",
                               "SyncClearSyncFlags#1", "SyncCloseDatabase#1", "SyncCloseDatabase#2"};
        std::ostringstream table;
        table << "link | killed at | state left | after the next run\n";
        int n = 0;
        for (const char* kill : kills) {
            SCOPED_TRACE(std::string(file) + " " + kill);
            const std::string root = dir_.str() + "/kill" + std::to_string(n++);
            ASSERT_TRUE(files::CreateDirectories(root));
            std::string out;
            ASSERT_EQ(
                Sh(root,
                   start + "cp ../" + file + " . && touch -d '2 minutes ago' " + file + " && " + kLink + file + kUpdate,
                   &out),
                0)
                << out;
            EXPECT_EQ(Sh(root, kSync + " --type 0 --fail '" + kill + "=kill' >/dev/null 2>&1", &out), 128 + 9)
                << "not killed";
            // Marked imported only with the rows in the desktop file.
            std::string links, desk;
            ASSERT_EQ(Sh(root, "\"$ZL\" link list", &links), 0) << links;
            ASSERT_EQ(Sh(root, "\"$RT\" users/OrvoUser/Address/Address.dat", &desk), 0) << desk;
            int saved = 0;
            for (std::size_t at = desk.find("name \"Row"); at != std::string::npos;
                 at = desk.find("name \"Row", at + 1))
                ++saved;
            const bool due = links.find(" due 1 ") != std::string::npos;
            EXPECT_TRUE(due || saved == 20) << links << desk;
            // The next run: the rows on both sides, each once.
            ASSERT_EQ(Sh(root, kSync + " --type 0", &out), 0) << out;
            const int same = Sh(root,
                                "\"$ZL\" handheld dump > hh.dump && \"$RT\" users/OrvoUser/Address/Address.dat "
                                "> desk.txt && python3 '" ADDRESS_RECORD_READER
                                "' imported hh.dump ../club.csv 1 "
                                "&& python3 '" ADDRESS_RECORD_READER "' compare hh.dump desk.txt",
                                &out);
            EXPECT_EQ(same, 0) << out;
            ASSERT_EQ(Sh(root, "\"$ZL\" link list", &links), 0);
            EXPECT_NE(links.find(" due 0 "), std::string::npos) << links;
            table << file << " | " << kill << " | " << (due ? "old (due, " : "new (imported, ") << saved
                  << " rows saved) | " << (same == 0 ? "20 rows on both sides" : "differs") << "\n";
        }
        std::cout << table.str();
    }

    const std::string kSync = "\"$ZL\" sync --module \"$ROLO_SO\"";
    const std::string kLink = "\"$ZL\" link add --module \"$ROLO_SO\" --category Club --file ";
    const std::string kUpdate = " >/dev/null && \"$ZL\" link update --module \"$ROLO_SO\" >/dev/null\n";
};

class KilledRunsOfACsvLink : public KilledRuns {};

TEST_F(KilledRunsOfACsvLink, AKilledRunImportingALinkLeavesTheOldOrTheNewState) { KillEachPoint("club.csv"); }

class KilledRunsOfAnArchiveLink : public KilledRuns {};

TEST_F(KilledRunsOfAnArchiveLink, AKilledRunImportingALinkLeavesTheOldOrTheNewState) {
    ASSERT_NO_FATAL_FAILURE(MakeArchive());
    KillEachPoint("club.aba");
}

// A link of 200,000 rows beside 3,000 records cannot fit a handheld
// database (65,535 records): the run reads the file, says so and changes
// nothing on either side, and the next run (the link still due) does the
// same in about the same time. The times are printed, not judged.
class LargeLinkRuns : public FaultRuns {};

TEST_F(LargeLinkRuns, ALinkThatDoesNotFitChangesNothingAndTheNextRunIsNoSlower) {
    std::vector<HandheldRecord> records;
    std::string rows;
    for (int i = 0; i < 3000; ++i)
        records.push_back(Rec(0x1000 + static_cast<std::uint32_t>(i), 0, AddressData("L" + std::to_string(i), "F")));
    for (int i = 0; i < 200000; ++i)
        rows +=
            "Last" + std::to_string(i) + ",First" + std::to_string(i) + ",,,555-" + std::to_string(i % 10000) + "\r\n";
    const std::string root = dir_.str();
    testing::WriteAll(root + "/hh.txt", Address({"Unfiled", "Club"}, records));
    testing::WriteAll(root + "/big.csv", rows);
    const std::string sync = "\"$ZL\" sync --module \"$ROLO_SO\" --type 0";
    std::string out;
    ASSERT_EQ(Sh(root,
                 "\"$ZL\" handheld load hh.txt >/dev/null && \"$ZL\" sync --module \"$ROLO_SO\" --type 1 "
                 ">/dev/null && touch -d '2 minutes ago' big.csv && \"$ZL\" link add --module \"$ROLO_SO\" "
                 "--category Club --file big.csv >/dev/null && \"$ZL\" link update --module \"$ROLO_SO\"",
                 &out),
              0)
        << out;
    const Counts before = Count(root, "Address");
    EXPECT_EQ(before, (Counts{3000, 3000}));
    double seconds[2] = {};
    for (double& s : seconds) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Sh(root, sync, &out), 1) << out;
        s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(out.find("log: 24 \"   - Failed to update the file link category\""), std::string::npos) << out;
        EXPECT_NE(out.find("log: -1 \"   The file holds 200000 records: with the other records that is more than "
                           "the 65535 a handheld database can hold. The category was left as it is.\""),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Successfully"), std::string::npos) << out;
        EXPECT_EQ(Count(root, "Address"), before);
    }
    ASSERT_EQ(Sh(root, "\"$ZL\" link list", &out), 0);
    EXPECT_NE(out.find(" due 1 "), std::string::npos) << out;
    std::printf("a 200,000-row link that does not fit: first run %.2f s, next run %.2f s\n", seconds[0], seconds[1]);
}

// What zumlink and the conduits read, behind links that loop: never an
// empty handheld, link list or desktop file; each read is refused with the
// system's reason, and the links stay.
TEST_F(FaultRuns, ReadsThroughLinksThatLoopAreRefusedWithTheReason) {
    const std::string loop = files::ErrorText(files::kErrorCantResolveFilename);
    const std::string sync = "\"$ZL\" sync --module \"$ROLO_SO\"";
    const struct {
        const char* name;
        const char* file;  // made a loop of two links after the set-up
        std::string run;
        std::string says;
    } reads[] = {
        {"the handheld", "handheld/OrvoUser/state.txt", "\"$ZL\" handheld dump",
         "zumlink: the handheld cannot be read: the handheld's state cannot be read or written: " + loop},
        {"the link list", "users/OrvoUser/Address/Subsc.dat", "\"$ZL\" link list",
         "zumlink: the link list cannot be read: The file cannot be read. " + loop},
        {"the desktop file", "users/OrvoUser/Address/Address.dat", sync + " --type 0",
         "addr: OpenConduit = 4101\nlog: 19 \"\"\nlog: -1 \"-- Rolodyne\"\nlog: 17 \"   - Could not read the Desktop "
         "file.\"\nlog: -1 \"     The file could not be read. " +
             loop + "\"\nlog: 21 \"Rolodyne\""},
    };
    int n = 0;
    for (const auto& r : reads) {
        SCOPED_TRACE(r.name);
        const std::string root = dir_.str() + "/loop" + std::to_string(n++);
        ASSERT_TRUE(files::CreateDirectories(root));
        std::string out;
        ASSERT_EQ(Sh(root,
                     "printf '%s' '" + Address({"Unfiled"}, {Rec(0x101, 0, AddressData("Lee", "Ann"))}) +
                         "' > hh.txt && \"$ZL\" handheld load hh.txt && " + sync +
                         " --type 1 && printf 'Ray,Al\\n' > club.csv && \"$ZL\" link add --category Club --file "
                         "club.csv && mv " +
                         r.file + " kept && ln -s loop " + r.file + " && ln -s $(basename " + r.file + ") $(dirname " +
                         r.file + ")/loop",
                     &out),
                  0)
            << out;
        EXPECT_EQ(Sh(root, r.run + " 2>&1", &out), 1) << out;
        EXPECT_NE(out.find(r.says), std::string::npos) << out;
        const std::string link = text::JoinPath(root, r.file);
        EXPECT_TRUE(files::IsSymbolicLink(link));
        EXPECT_TRUE(files::IsSymbolicLink(text::JoinPath(text::FolderPart(link), "loop")));
    }
}

// The handheld's state file cut short (empty, at each line's end, inside a
// record's data): `handheld dump` and a sync refuse it with the reason and
// exit 1, and neither the state file nor the desktop files change.
class CutHandheldRuns : public FaultRuns {};

TEST_F(CutHandheldRuns, AHandheldStateCutShortIsRefusedAndNothingRuns) {
    const std::string root = dir_.str();
    std::string out;
    ASSERT_EQ(Sh(root,
                 "printf '%s' '" +
                     Address({"Unfiled", "Business"}, {Rec(0x101, 1, AddressData("Lee", "Ann")),
                                                       Rec(0x102, 1, AddressData("Moss", "Bob"), true)}) +
                     "' > hh.txt && \"$ZL\" handheld load hh.txt && \"$ZL\" sync --module \"$ROLO_SO\" --type 1",
                 &out),
              0)
        << out;
    const std::string state = text::JoinPath(root, "handheld", "OrvoUser", "state.txt");
    const std::optional<std::string> whole = Bytes(state);
    ASSERT_TRUE(whole);
    const std::string desktop = DesktopFile(root, "Address");
    const std::optional<std::string> desk = Bytes(desktop), backup = Bytes(text::ChangeExtension(desktop, ".bak"));
    // Every line's end, and a few places inside each record line.
    std::vector<std::size_t> cuts = {0};
    for (std::size_t at = whole->find('\n'); at + 1 < whole->size(); at = whole->find('\n', at + 1)) {
        cuts.push_back(at + 1);
        if (whole->compare(at + 1, 7, "record ") == 0) {
            const std::size_t end = whole->find('\n', at + 1);
            for (std::size_t inside : {at + 9, (at + end) / 2, (at + end) / 2 + 1, end - 1}) cuts.push_back(inside);
        }
    }
    cuts.push_back(whole->size() - 2);  // inside the end line
    std::ostringstream table;
    table << "cut at | dump | sync\n";
    for (std::size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        testing::WriteAll(state, whole->substr(0, cut));
        std::string dump, sync;
        const int dumped = Sh(root, "\"$ZL\" handheld dump 2>&1", &dump);
        const int synced = Sh(root, "\"$ZL\" sync --module \"$ROLO_SO\" --type 0 2>&1", &sync);
        table << cut << " | " << dumped << " | " << synced << "\n";
        EXPECT_EQ(dumped, 1) << dump;
        EXPECT_NE(dump.find("zumlink: the handheld cannot be read: the handheld's state cannot be read or written: "),
                  std::string::npos)
            << dump;
        EXPECT_TRUE(dump.find("cut short") != std::string::npos || dump.find("line ") != std::string::npos) << dump;
        EXPECT_EQ(synced, 1) << sync;
        EXPECT_EQ(sync.find("OpenConduit"), std::string::npos) << "no run on a cut handheld\n" << sync;
        EXPECT_EQ(Bytes(state), whole->substr(0, cut));
        EXPECT_EQ(Bytes(desktop), desk);
        EXPECT_EQ(Bytes(text::ChangeExtension(desktop, ".bak")), backup);
    }
    testing::WriteAll(state, *whole);
    EXPECT_EQ(Sh(root, "\"$ZL\" handheld dump", &out), 0) << out;
    std::cout << table.str();
}

// Files a run reads that do not read are no absent files: the list of
// earlier runs, the link list and linked files as a loop of links, a link
// to nothing or a folder. Each read fails with the system's reason and exit
// 1; no link is ended, and nothing on either side changes.
class FailedReadRuns : public FaultRuns {};

TEST_F(FailedReadRuns, ReadsThatFailAreNeverAbsences) {
    const std::string loop = files::ErrorText(files::kErrorCantResolveFilename);
    const std::string gone = files::ErrorText(files::kErrorFileNotFound);
    const std::string sync = "\"$ZL\" sync --module \"$ROLO_SO\" --type 0";
    const std::string update = "\"$ZL\" link update --module \"$ROLO_SO\"";
    const std::string list = "users/OrvoUser/Address/Subsc.dat";
    // Each made after a first run and a link from "Club" to club.csv.
    const std::string makeLoop = "mv F kept && ln -s loop F && ln -s $(basename F) $(dirname F)/loop";
    const std::string makeDangling = "mv F kept && ln -s nowhere F";
    const std::string makeFolder = "mv F kept && mkdir F";
    auto on = [](std::string how, const std::string& file) {
        for (std::size_t at = how.find('F'); at != std::string::npos; at = how.find('F', at + file.size()))
            how.replace(at, 1, file);
        return how;
    };
    const struct {
        std::string name, make, run;
        std::vector<std::string> says;  // in the standard output and error together
        bool linkUpdated = true;        // the link was placed (link update) before the fault
    } rows[] = {
        {"runs list a loop",
         on(makeLoop, "zumlink/runs.txt"),
         sync,
         {"addr: the list of earlier runs (", "runs.txt) cannot be read: " + loop}},
        {"link list a loop: list",
         on(makeLoop, list),
         "\"$ZL\" link list",
         {"zumlink: the link list cannot be read: The file cannot be read. " + loop}},
        {"link list a loop: update",
         on(makeLoop, list),
         update,
         {"zumlink: the link list cannot be read: The file cannot be read. " + loop},
         false},
        {"link list a loop: sync",
         on(makeLoop, list),
         sync,
         {"log: 24 \"   - Failed to update the file link category\"", "Subsc.dat\"",
          "log: -1 \"   The file cannot be read. " + loop + "\"", "log: 21 \"Rolodyne\""}},
        {"link list dangling: list",
         on(makeDangling, list),
         "\"$ZL\" link list",
         {"zumlink: the link list cannot be read: The file cannot be read. " + gone}},
        {"link list dangling: update",
         on(makeDangling, list),
         update,
         {"zumlink: the link list cannot be read: The file cannot be read. " + gone},
         false},
        {"link list dangling: sync",
         on(makeDangling, list),
         sync,
         {"log: -1 \"   The file cannot be read. " + gone + "\"", "log: 21 \"Rolodyne\""}},
        {"link list a folder: list",
         on(makeFolder, list),
         "\"$ZL\" link list",
         {"zumlink: the link list cannot be read: The file cannot be read."}},
        {"link list a folder: sync",
         on(makeFolder, list),
         sync,
         {"log: -1 \"   The file cannot be read.", "log: 21 \"Rolodyne\""}},
        {"linked file a loop: sync",
         on(makeLoop, "club.csv"),
         sync,
         {"log: 24 \"   - Failed to update the file link category\"",
          "log: -1 \"   The file cannot be read. " + loop + "\"", "log: 21 \"Rolodyne\""}},
        {"linked file dangling: sync",
         on(makeDangling, "club.csv"),
         sync,
         {"log: -1 \"   The file cannot be read. " + gone + "\"", "log: 21 \"Rolodyne\""}},
        {"linked file a folder: sync",
         on(makeFolder, "club.csv"),
         sync,
         {"log: -1 \"   The file is a folder.\"", "log: 21 \"Rolodyne\""}},
        {"linked file a loop: add",
         on(makeLoop, "club.csv"),
         "\"$ZL\" link add --category Golf --file club.csv",
         {"club.csv: cannot be linked: " + loop}},
        {"linked file a folder: add",
         on(makeFolder, "club.csv"),
         "\"$ZL\" link add --category Golf --file club.csv",
         {"club.csv: is a folder, not a file to link"}},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string root = dir_.str() + "/read" + std::to_string(n++);
        ASSERT_TRUE(files::CreateDirectories(root));
        std::string out;
        ASSERT_EQ(Sh(root,
                     "printf '%s' '" + Address({"Unfiled"}, {Rec(0x101, 0, AddressData("Lee", "Ann"))}) +
                         "' > hh.txt && \"$ZL\" handheld load hh.txt && \"$ZL\" sync --module \"$ROLO_SO\""
                         " --type 1 && printf 'Ray,Al\\n' > club.csv && touch -d '2 minutes ago' club.csv && \"$ZL\" "
                         "link add --category Club --file club.csv" +
                         (r.linkUpdated ? " && " + update : std::string()) + " && " + r.make,
                     &out),
                  0)
            << out;
        const Counts before = Count(root, "Address");
        const auto desk = Bytes(DesktopFile(root, "Address"));
        EXPECT_EQ(Sh(root, r.run + " 2>&1", &out), 1) << out;
        for (const std::string& s : r.says) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
        EXPECT_EQ(out.find("terminated"), std::string::npos) << out;
        EXPECT_EQ(out.find("UpdateTables = 0"), std::string::npos) << out;
        EXPECT_EQ(Count(root, "Address"), before);
        if (r.run != sync) {
            EXPECT_EQ(Bytes(DesktopFile(root, "Address")), desk);
        }
    }
}

// A backup that cannot be replaced fails the run with the reason; the
// stale one is taken away, so no slow run compares against it.
class BackupRuns : public FaultRuns {};

TEST_F(BackupRuns, ABackupThatCannotBeWrittenFailsTheRunAndIsNotLeftStale) {
    const std::string root = dir_.str();
    const std::string sync = "\"$ZL\" sync --module \"$ROLO_SO\"";
    std::string out;
    ASSERT_EQ(
        Sh(root,
           "printf '%s' '" +
               Address({"Unfiled", "Business"},
                       {Rec(0x101, 1, AddressData("Lee", "Ann")), Rec(0x102, 1, AddressData("Moss", "Bob"))}) +
               "' > hh.txt && \"$ZL\" handheld load hh.txt && " + sync +
               " --type 1 && A=users/OrvoUser/Address && \"$RT\" $A/Address.dat > d.txt && sed -i -e 's/#0 id 257 "
               "status 0/#0 id 257 status 2/' -e 's/name \"Lee\"/name \"Leigh\"/' d.txt && \"$RT\" load d.txt "
               "$A/Address.dat && chmod 444 $A/Address.bak",
           &out),
        0)
        << out;
    EXPECT_EQ(Sh(root, sync + " --type 0", &out), 1) << out;
    EXPECT_NE(out.find("log: 17 \"   - Could not save the backup of the Desktop file. The next synchronization "
                       "compares every record in full.\"\nlog: -1 \"     Access is denied.\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("log: 21 \"Rolodyne\""), std::string::npos) << out;
    EXPECT_FALSE(files::Exists(text::JoinPath(root, "users/OrvoUser/Address/Address.bak")));
    // The next slow run, without the stale backup, ends as a whole run does.
    ASSERT_EQ(Sh(root, sync + " --type 1", &out), 0) << out;
    ASSERT_EQ(
        Sh(root,
           "\"$ZL\" handheld dump > hh.dump && \"$RT\" users/OrvoUser/Address/Address.dat > desk.txt && python3 '" ADDRESS_RECORD_READER
           "' compare hh.dump desk.txt && grep -c 'name \"Leigh\"' desk.txt",
           &out),
        0)
        << out;
    EXPECT_EQ(Count(root, "Address"), (Counts{2, 2}));
}

// A run cut off after its archive step (killed, or the handheld not written
// back): the next run archives the same record again, and the archive file
// takes it once, by its id.
class ArchiveOnceRuns : public FaultRuns {};

TEST_F(ArchiveOnceRuns, AnArchivedRecordGoesIntoItsArchiveOnceWhereverTheRunWasCut) {
    const std::string sync = "\"$ZL\" sync --module \"$ROLO_SO\"";
    const std::string tsync = "\"$ZL\" sync --module \"$TALLY_SO\"";
    syncmgr::Handheld expense;
    HandheldDatabase db;
    db.name = "ExpenseDB";
    db.creator = Code("xpns");
    db.type = Code("DATA");
    db.appInfo = Categories({"Unfiled"}) + std::string(4, '\0');
    db.records = {Rec(0x101, 0, ExpenseData("12.50", "Deli")), Rec(0x103, 0, ExpenseData("5", "Kiosk"))};
    expense.databases.push_back(db);
    syncmgr::Handheld marked = expense;
    marked.databases[0].records[0] = Archived(0x101, 0, ExpenseData("12.50", "Deli"));
    const struct {
        const char* conduit;
        std::string first, marked, run, archive, name;
    } conduits[] = {
        {"Address",
         Address({"Unfiled", "Business"},
                 {Rec(0x101, 1, AddressData("Lee", "Ann")), Rec(0x102, 1, AddressData("Moss", "Bob"))}),
         Address({"Unfiled", "Business"},
                 {Rec(0x101, 1, AddressData("Lee", "Ann")), Archived(0x102, 1, AddressData("Moss", "Bob"))}),
         sync, "users/OrvoUser/Address/Business.ABA", "\"Moss\""},
        {"Expense", syncmgr::FormatScript(expense), syncmgr::FormatScript(marked), tsync,
         "users/OrvoUser/Expense/Unfiled.EXA", "\"Deli\""},
    };
    // The archives are written before the handheld takes the run's changes:
    // cut off there, the next run archives the same records again.
    const char* cuts[] = {"--fail SyncCloseDatabase#1=kill", "read-only handheld"};
    int n = 0;
    for (const auto& c : conduits) {
        for (const char* cut : cuts) {
            {
                const char* next = n % 2 == 0 ? "0" : "1";
                SCOPED_TRACE(std::string(c.conduit) + " " + cut + " then type " + next);
                const std::string root = dir_.str() + "/arch" + std::to_string(n++);
                ASSERT_TRUE(files::CreateDirectories(root));
                std::string out;
                ASSERT_EQ(
                    Sh(root,
                       "printf '%s' '" + c.first + "' > hh.txt && \"$ZL\" handheld load hh.txt && " + c.run +
                           " --type 1 && printf '%s' '" + c.marked + "' > hh2.txt && \"$ZL\" handheld load hh2.txt",
                       &out),
                    0)
                    << out;
                const bool readOnly = std::string(cut) == "read-only handheld";
                const std::string run = readOnly ? "chmod 444 handheld/OrvoUser/state.txt && " + c.run + " --type 0"
                                                 : c.run + " --type 0 " + cut;
                EXPECT_NE(Sh(root, run + " 2>&1", &out), 0) << out;
                if (readOnly) {
                    ASSERT_EQ(Sh(root, "chmod 644 handheld/OrvoUser/state.txt", &out), 0);
                }
                EXPECT_EQ(Sh(root, c.run + " --type " + next, &out), 0) << out;
                EXPECT_EQ(Sh(root, "\"$RT\" " + c.archive + " | grep -c '" + c.name + "'", &out), 0) << out;
                EXPECT_EQ(out, "1\n") << "archived once";
                EXPECT_EQ(Sh(root, "\"$RT\" " + c.archive + " | grep -c 'records (1)'", &out), 0) << out;
            }
        }
    }
}

// A run cut off at a step (killed at a manager call, or the handheld's
// state file read-only so that it cannot take the run's changes), then one
// normal run: both sides end as one whole run of the same type leaves them,
// each archived record once in its archive. The start, for each conduit: a
// desktop edit, a record archived on the desktop, one edited and one
// archived on the handheld. The cut points are spread over the types and
// the next run alternates between fast and slow (a handheld-overwrites run
// is run again as it was), to keep the table short.
class CutRuns : public FaultRuns {};

TEST_F(CutRuns, ARunCutOffAtAStepIsPutRightByTheNextRun) {
    syncmgr::Handheld expense;
    HandheldDatabase db;
    db.name = "ExpenseDB";
    db.creator = Code("xpns");
    db.type = Code("DATA");
    db.appInfo = Categories({"Unfiled"}) + std::string(4, '\0');
    db.records = {Rec(0x101, 0, ExpenseData("12.50", "Deli")), Rec(0x102, 0, ExpenseData("5", "Kiosk")),
                  Rec(0x103, 0, ExpenseData("7", "Cab")), Rec(0x104, 0, ExpenseData("3", "Bar"))};
    expense.databases.push_back(db);
    syncmgr::Handheld changed = expense;
    changed.databases[0].records[1] = Archived(0x102, 0, ExpenseData("5", "Kiosk"));
    changed.databases[0].records[2] = Rec(0x103, 0, ExpenseData("7", "Cabs"), true);
    const struct Conduit {
        const char* name;
        std::string module, file, first, second, edit, reader, database, archive, archived;
    } conduits[] = {
        {"Rolodyne", "$ROLO_SO", "users/OrvoUser/Address/Address.dat",
         Address({"Unfiled", "Business"},
                 {Rec(0x101, 1, AddressData("Lee", "Ann")), Rec(0x102, 1, AddressData("Moss", "Bob")),
                  Rec(0x103, 1, AddressData("Ng", "Al")), Rec(0x104, 1, AddressData("Par", "Tee"))}),
         Address({"Unfiled", "Business"},
                 {Rec(0x101, 1, AddressData("Lee", "Ann")), Archived(0x102, 1, AddressData("Moss", "Bob")),
                  Rec(0x103, 1, AddressData("Ngo", "Al"), true), Rec(0x104, 1, AddressData("Par", "Tee"))}),
         "-e 's/name \"Lee\"/name \"Leigh\"/'", ADDRESS_RECORD_READER, "AddressDB",
         "users/OrvoUser/Address/Business.ABA", "name \"Moss\"\nname \"Par\"\n"},
        {"Tallyduct", "$TALLY_SO", "users/OrvoUser/Expense/Expense.dat", syncmgr::FormatScript(expense),
         syncmgr::FormatScript(changed), "-e 's/vendor \"Deli\"/vendor \"Deli Two\"/'", EXPENSE_RECORD_READER,
         "ExpenseDB", "users/OrvoUser/Expense/Unfiled.EXA", "vendor \"Bar\"\nvendor \"Kiosk\"\n"},
    };
    struct Cut {
        const char* conduit;
        int type;  // of the cut run
        const char* at;
    };
    const Cut cuts[] = {
        {"Rolodyne", 0, "SyncPurgeDeleted#1=kill"},    {"Rolodyne", 0, "SyncWriteRecord#1=kill"},
        {"Rolodyne", 0, "SyncClearSyncFlags#1=kill"},  {"Rolodyne", 0, "SyncCloseDatabase#1=kill"},
        {"Rolodyne", 0, "SyncCloseDatabase#2=kill"},   {"Rolodyne", 0, "SyncOpenDatabase#2=kill"},
        {"Rolodyne", 0, "read-only handheld"},         {"Rolodyne", 1, "SyncClearSyncFlags#1=kill"},
        {"Rolodyne", 1, "read-only handheld"},         {"Rolodyne", 2, "SyncPurgeDeleted#1=kill"},
        {"Rolodyne", 2, "read-only handheld"},         {"Tallyduct", 0, "SyncPurgeDeleted#1=kill"},
        {"Tallyduct", 0, "SyncClearSyncFlags#1=kill"}, {"Tallyduct", 0, "SyncCloseDatabase#1=kill"},
        {"Tallyduct", 0, "read-only handheld"},        {"Tallyduct", 1, "SyncClearSyncFlags#1=kill"},
        {"Tallyduct", 1, "read-only handheld"},        {"Tallyduct", 2, "SyncPurgeDeleted#1=kill"},
        {"Tallyduct", 2, "read-only handheld"},
    };
    auto startOf = [](const Conduit& c) {
        const std::string sync = "\"$ZL\" sync --module \"" + c.module + "\"";
        return "printf '%s' '" + c.first + "' > hh.txt && \"$ZL\" handheld load hh.txt >/dev/null && " + sync +
               " --type 1 >/dev/null && \"$RT\" " + c.file +
               " > d.txt && sed -i -e 's/#0 id 257 status 0/#0 id 257 status 2/' " + c.edit +
               " -e 's/#3 id 260 status 0 archived 0/#3 id 260 status 2 archived 1/' d.txt && \"$RT\" load d.txt " +
               c.file + " >/dev/null && printf '%s' '" + c.second + "' > hh2.txt && \"$ZL\" handheld load hh2.txt " +
               ">/dev/null";
    };
    // Both sides field by field, the handheld's records (id, flags, data),
    // the records still marked archived on the desktop, and the archive.
    auto stateOf = [](const Conduit& c) {
        return "\"$ZL\" handheld dump > hh.dump && \"$RT\" " + c.file + " > desk.txt && python3 '" + c.reader +
               "' compare hh.dump desk.txt >/dev/null && echo same; sed -n '/\"" + c.database +
               "\"/,/^database/p' hh.dump | grep '^record'; grep -c 'archived 1' desk.txt; \"$RT\" " + c.archive +
               " | grep -o '\\(name\\|vendor\\) \"[A-Za-z]*\"' | sort";
    };
    std::map<std::string, std::string> whole;  // by conduit and type
    std::ostringstream table;
    table << "conduit | cut run | cut at | its exit | next run | both sides as a whole run leaves them\n";
    int n = 0;
    for (const Cut& cut : cuts) {
        const Conduit& c = std::string(cut.conduit) == "Rolodyne" ? conduits[0] : conduits[1];
        const std::string sync = "\"$ZL\" sync --module \"" + c.module + "\"";
        const std::string type = std::to_string(cut.type);
        const std::string key = std::string(c.name) + type;
        if (!whole.count(key)) {
            const std::string root = dir_.str() + "/whole" + key;
            ASSERT_TRUE(files::CreateDirectories(root));
            std::string out;
            ASSERT_EQ(Sh(root, startOf(c) + " && " + sync + " --type " + type, &out), 0) << out;
            ASSERT_EQ(Sh(root, stateOf(c), &out), 0) << out;
            ASSERT_NE(out.find("same\n"), std::string::npos) << out;
            // A handheld-overwrites run takes nothing the desktop marked.
            if (cut.type != 2) {
                ASSERT_NE(out.find(c.archived), std::string::npos) << out;
            }
            whole[key] = out;
        }
        // A handheld-overwrites run is run again as it was.
        const std::string next = cut.type == 2 ? "2" : n % 2 == 0 ? "0" : "1";
        SCOPED_TRACE(std::string(c.name) + " type " + type + " cut at " + cut.at + ", then type " + next);
        const std::string root = dir_.str() + "/cut" + std::to_string(n++);
        ASSERT_TRUE(files::CreateDirectories(root));
        std::string out;
        ASSERT_EQ(Sh(root, startOf(c), &out), 0) << out;
        const bool readOnly = std::string(cut.at) == "read-only handheld";
        const int rc = Sh(root,
                          readOnly ? "chmod 444 handheld/OrvoUser/state.txt && " + sync + " --type " + type + " 2>&1"
                                   : sync + " --type " + type + " --fail '" + cut.at + "' 2>&1",
                          &out);
        EXPECT_NE(rc, 0) << out;
        if (readOnly) {
            EXPECT_NE(out.find("the handheld could not be written back: "), std::string::npos) << out;
            ASSERT_EQ(Sh(root, "chmod 644 handheld/OrvoUser/state.txt", &out), 0);
        }
        EXPECT_EQ(Sh(root, sync + " --type " + next, &out), 0) << out;
        std::string after;
        (void)Sh(root, stateOf(c), &after);
        EXPECT_EQ(after, whole[key]);
        table << c.name << " | type " << type << " | " << cut.at << " | " << rc << " | type " << next << " | "
              << (after == whole[key] ? "yes" : "NO") << "\n";
    }
    std::cout << table.str();
}

// The handheld a person loads: a folder or a script without a database is
// refused and the handheld stays as it was; --empty empties it on purpose.
TEST_F(FaultRuns, AHandheldLoadThatWouldEmptyTheHandheldIsRefused) {
    const std::string root = dir_.str();
    std::string out;
    ASSERT_EQ(Sh(root,
                 "printf '%s' '" + Address({"Unfiled"}, {Rec(0x101, 0, AddressData("Lee", "Ann"))}) +
                     "' > hh.txt && \"$ZL\" handheld load hh.txt && mkdir folder && : > empty.txt && "
                     "printf 'device os=0x03000000\\n' > bare.txt",
                 &out),
              0)
        << out;
    const struct {
        const char* args;
        int rc;
        const char* says;
        int records;
    } loads[] = {
        {"folder", 1, "zumlink: folder: is a folder, not a handheld script", 1},
        {"empty.txt", 1, "zumlink: empty.txt: holds no database, so the handheld is left as it is", 1},
        {"bare.txt", 1, "zumlink: bare.txt: holds no database", 1},
        {"missing.txt", 1, "zumlink: missing.txt: ", 1},
        {"empty.txt --empty", 0, "handheld of OrvoUser: 0 databases, 0 records", 0},
    };
    for (const auto& l : loads) {
        SCOPED_TRACE(l.args);
        EXPECT_EQ(Sh(root, std::string("\"$ZL\" handheld load ") + l.args + " 2>&1", &out), l.rc) << out;
        EXPECT_NE(out.find(l.says), std::string::npos) << out;
        EXPECT_EQ(Count(root, "Address").handheld, l.records);
    }
    EXPECT_EQ(Sh(root, "\"$ZL\" handheld dump --empty 2>&1", &out), 2) << out;
}

}  // namespace
}  // namespace orvo::faults_run
