// File links through the real zumlink, as the README runs them: a link
// added and applied to the desktop file, its rows brought to the handheld
// by a run, compared field for field with Python's reading of the file by
// the record reader written from the layout.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"

namespace orvo {
namespace {

class LinksRun : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        desktop_ = text::JoinPath(root::Sub("users"), "OrvoUser", "Address", "Address.dat");
    }
    int Run(const std::string& command, std::string* out = nullptr) {
        std::string o;
        const int rc = testing::RunCommand("cd '" + dir_.str() + "' && { " + command + "\n} 2>&1", &o);
        if (out) *out = o;
        return rc;
    }
    std::string Zumlink(const std::string& args) { return std::string("'") + ZUMLINK_PROGRAM + "' " + args; }
    std::string Module() const { return std::string(" --module '") + ROLODYNE_MODULE + "'"; }
    std::string Ok(const std::string& command) {
        std::string out;
        EXPECT_EQ(Run(command, &out), 0) << command << "\n" << out;
        return out;
    }
    std::string Desk() { return Ok(std::string("'") + RECTABLE_PROGRAM + "' '" + desktop_ + "'"); }
    // The file's change time put in the past (an import in the same second
    // as a change would take the file as changed again).
    void Age(const std::string& file) { Ok("touch -d '2 minutes ago' " + file); }
    // A handheld with empty address databases, synchronised once.
    void EmptyHandheldSynced() {
        testing::WriteAll(dir_.str() + "/hh.txt",
                          "database \"AddressDB\" creator=addr type=DATA\n"
                          "database \"AddrSyncDB\" creator=addr type=SYDB\n");
        Ok(Zumlink("handheld load hh.txt"));
        Ok(Zumlink("sync" + Module() + " --type 1"));
    }
    int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    testing::ScratchDir dir_{"links"};
    std::string desktop_;
};

TEST_F(LinksRun, ALinkedFileReachesTheHandheldOnceAndRemovalDropsItsUnchangedRecords) {
    EmptyHandheldSynced();
    // Title and company in their import places; quotes, commas, a high byte.
    testing::WriteAll(dir_.str() + "/club.csv", std::string("Lee,Ann,Dr,\"Acme, Inc\",555-0100\r\n"
                                                            "M\xF8ller,\"Bo \"\"B\"\"\",,,,555-0199,,,,Oslo\r\n"
                                                            "King,Al\r\n"));
    Age("club.csv");
    std::string out = Ok(Zumlink("link add" + Module() + " --category Club --file club.csv"));
    EXPECT_EQ(out, "link 0: \"Club\" from " + dir_.str() + "/club.csv\n");
    EXPECT_EQ(Ok(Zumlink("link update" + Module())), "UpdateTables = 0\n");
    EXPECT_NE(Desk().find("\"Club\""), std::string::npos);
    out = Ok(Zumlink("link categories" + Module()));
    EXPECT_EQ(out,
              "result: 0\nfilter: \"CSV Files (*.csv)|*.csv|Address Archive (*.aba)|*.aba||\"\n"
              "category: \"Club\"\n");

    out = Ok(Zumlink("sync" + Module() + " --type 0"));
    EXPECT_NE(out.find("log: 24 \"   - Successfully updated the file link category\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("log: -1 \"     Club  with data from  " + dir_.str() + "/club.csv\"\n"), std::string::npos)
        << out;
    out = Ok(Zumlink("handheld dump > hh.dump") + " && python3 '" + ADDRESS_RECORD_READER +
             "' imported hh.dump club.csv 1");
    EXPECT_EQ(Count(out, "same "), 3) << out;
    Ok(Zumlink("handheld dump > hh.dump") + " && '" + RECTABLE_PROGRAM + "' '" + desktop_ +
       "' > desk.txt && python3 '" + ADDRESS_RECORD_READER + "' compare hh.dump desk.txt");

    // The next run imports nothing again.
    out = Ok(Zumlink("sync" + Module() + " --type 0"));
    EXPECT_EQ(out.find("file link"), std::string::npos) << out;
    out = Ok(Zumlink("handheld dump > hh.dump") + " && python3 '" + ADDRESS_RECORD_READER +
             "' imported hh.dump club.csv 1");
    EXPECT_EQ(Count(out, "same "), 3) << out;

    // A record changed on the desktop survives the next import, with one
    // line in the log; the others are replaced, not doubled.
    std::string desk = Desk();
    const std::size_t king = desk.find("name \"King\"");
    ASSERT_NE(king, std::string::npos) << desk;
    const std::size_t head = desk.rfind("status 0", king);
    ASSERT_NE(head, std::string::npos);
    desk.replace(head, 8, "status 2");
    desk.replace(desk.find("name \"King\""), 11, "name \"Kingsley\"");
    testing::WriteAll(dir_.str() + "/edit.txt", desk);
    Ok("'" + std::string(RECTABLE_PROGRAM) + "' load edit.txt '" + desktop_ + "'");
    Ok("touch -d '1 minute' club.csv");  // changed after the last import: due
    out = Ok(Zumlink("sync" + Module() + " --type 0"));
    EXPECT_EQ(Count(out, "log: 23 "), 1) << out;
    EXPECT_NE(out.find("Kingsley"), std::string::npos) << out;
    out = Ok(Zumlink("handheld dump > hh.dump") + " && python3 '" + ADDRESS_RECORD_READER +
             "' imported hh.dump club.csv 1; true");
    EXPECT_EQ(Count(out, "same "), 3) << out;
    EXPECT_EQ(Count(out, "only on the handheld Kingsley"), 1) << out;

    // Removing the link with its unchanged records leaves the changed one.
    EXPECT_EQ(Ok(Zumlink("link remove 0 --records unchanged")), "link 0: removal 1\n");
    EXPECT_EQ(Ok(Zumlink("link update" + Module())), "UpdateTables = 0\n");
    Ok(Zumlink("sync" + Module() + " --type 0"));
    out = Ok(Zumlink("handheld dump > hh.dump") + " && python3 '" + ADDRESS_RECORD_READER +
             "' imported hh.dump club.csv 1; true");
    EXPECT_EQ(Count(out, "same "), 0) << out;
    EXPECT_EQ(Count(out, "only on the handheld Kingsley"), 1) << out;
    EXPECT_EQ(Ok(Zumlink("link list")), "");
}

// A linked file in UTF-8, with the byte-order mark or without it, is read
// as UTF-8: its texts reach both sides in Windows-1252, and a row holding a
// character Windows-1252 lacks is left out, with a line in the run's log.
TEST_F(LinksRun, LinkedFilesInUtf8AreConvertedRowByRow) {
    EmptyHandheldSynced();
    testing::WriteAll(dir_.str() + "/club.csv", std::string("M\xC3\xBCller,Zo\xC3\xAB,,\"Caf\xC3\xA9, Inc\"\r\n"
                                                            "\xE6\x97\xA5\xE6\x9C\xAC,Taro\r\n"
                                                            "King,Al\r\n"));
    testing::WriteAll(dir_.str() + "/team.csv", std::string("\xEF\xBB\xBFLee,Ann,,Cr\xC3\xAApes\r\nKing,Bo\r\n"));
    Age("club.csv");
    Age("team.csv");
    Ok(Zumlink("link add" + Module() + " --category Club --file club.csv"));
    Ok(Zumlink("link add" + Module() + " --category Team --file team.csv"));
    EXPECT_EQ(Ok(Zumlink("link update" + Module())), "UpdateTables = 0\n");
    const std::string out = Ok(Zumlink("sync" + Module() + " --type 0"));
    EXPECT_NE(out.find("log: -1 \"     Club  with data from  " + dir_.str() +
                       "/club.csv\"\n"
                       "log: -1 \"   1 row(s) of the file were left out. The first, on line 2: it holds a character "
                       "that Windows-1252 cannot hold.\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("log: -1 \"     Team  with data from  " + dir_.str() + "/team.csv\"\nlog: "), std::string::npos)
        << out;
    EXPECT_EQ(Count(out, "Successfully updated the file link category"), 2) << out;
    const std::string desk = Desk();
    EXPECT_NE(desk.find("name \"M\xC3\xBCller\""), std::string::npos) << desk;
    EXPECT_NE(desk.find("company \"Caf\xC3\xA9, Inc\""), std::string::npos) << desk;
    EXPECT_NE(desk.find("company \"Cr\xC3\xAApes\""), std::string::npos) << desk;
    EXPECT_EQ(desk.find("\xC3\x83"), std::string::npos) << "no text read twice over\n" << desk;
    for (const auto& [file, category] : {std::pair{"club.csv", "1"}, std::pair{"team.csv", "2"}}) {
        const std::string same = Ok(Zumlink("handheld dump > hh.dump") + " && python3 '" + ADDRESS_RECORD_READER +
                                    "' imported hh.dump " + file + " " + category);
        EXPECT_EQ(Count(same, "same "), 2) << file << "\n" << same;
    }
}

TEST_F(LinksRun, TheMappingDialogGivesTheFieldOrderText) {
    std::string out;
    ASSERT_EQ(Run(Zumlink("link map" + Module() +
                          " --file club.csv --title Club --order '3,0|0,1' "
                          "--fill 1101=5 --fill 1202=1 --answer OK 2>/dev/null"),
                  &out),
              0)
        << out;
    EXPECT_EQ(out,
              "result: 0\norder: \"3,0|5,1|2,1|3,0|4,0|5,0|6,0|7,0|8,0|9,0|10,0|11,0|12,0|13,0|14,0|15,0|16,0|"
              "17,0|18,0|19,0\"\n");
    ASSERT_EQ(Run(Zumlink("link map" + Module() + " --answer Cancel 2>/dev/null"), &out), 1);
    EXPECT_EQ(out, "result: 1\norder: \"\"\n");
    // An answer the dialog cannot take cancels it and fails the run.
    ASSERT_EQ(Run(Zumlink("link map" + Module() + " --fill 9999=1 --answer OK 2>/dev/null"), &out), 2);
    EXPECT_EQ(out, "result: 1\norder: \"\"\n");
    // Wrong command lines are refused before anything is touched.
    for (const std::string args : {"link", "link frob", "link remove x --records all", "link remove 0 --records some",
                                   "link add --category Club", "link list --category x", "link update"}) {
        EXPECT_EQ(Run(Zumlink(args), &out), 2) << args << "\n" << out;
    }
}

}  // namespace
}  // namespace orvo
