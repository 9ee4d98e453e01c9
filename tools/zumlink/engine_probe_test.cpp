// The engine probe through zumlink, as the README's section "A conduit run
// on the framework" runs it: each command its own process, on a fresh data
// root, with the README's own lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/root/root.h"
#include "platform/suite/install/install.h"
#include "platform/suite/rectables/address_table.h"
#include "platform/suite/syncmgr/handheld.h"
#include "platform/testing/testing.h"
#include "platform/text/text.h"

namespace orvo::syncmgr {
namespace {

// The README's lines; "ZL", "PROBE" and "RECTABLE" stand for the programs'
// paths under build/release.
const char* const kMakeScript =
    "Z=$(printf '%0416d' 0); T=$(printf '%030d' 0)\n"
    "printf '%s\\n' 'device os=0x03000000' 'database \"AddressDB\" creator=addr type=DATA' \\\n"
    "  \"appinfo 0000556e66696c6564000000000000000000427573696e6573730000000000000000"
    "506572736f6e616c0000000000000000${Z}000102${T}\" \\\n"
    "  'record id=0x000101 category=1 data=4c656500416e6e00' \\\n"
    "  'record id=0x000102 category=2 data=4d6f737300426f62004d6f7373202620436f00' \\\n"
    "  'record id=0x000103 data=4e6700' > hh.txt\n";
const char* const kRename =
    "sed -e 's/^appinfo 0000/appinfo 0002/' -e 's/427573696e657373/576f726b00000000/' hh.txt > renamed.txt";
const char* const kSync = "ZL sync --module PROBE --type 0 --file Addresses --database AddressDB";

class EngineProbeRun : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        desktop_ = text::JoinPath(root::Sub("users"), "OrvoUser", "engineprobe", "Addresses");
    }
    // Runs README lines in the scratch folder with the programs of this build.
    int Readme(std::string line, std::string* out = nullptr, const char* probe = ENGINE_PROBE) {
        for (auto [word, path] : {std::pair<std::string, std::string>{"ZL", ZUMLINK_PROGRAM},
                                  {"PROBE", probe},
                                  {"RECTABLE", RECTABLE_PROGRAM}}) {
            const std::string quoted = "'" + path + "'";
            for (std::size_t at = 0; (at = line.find(word, at)) != std::string::npos; at += quoted.size())
                line.replace(at, word.size(), quoted);
        }
        std::string o;
        int rc = testing::RunCommand("cd '" + dir_.str() + "' && " + line + " 2>&1", &o);
        if (out) *out = o;
        return rc;
    }
    std::string Dump() {
        std::string out;
        EXPECT_EQ(Readme("ZL handheld dump", &out), 0);
        return out;
    }

    testing::ScratchDir dir_{"engineprobe"};
    std::string desktop_;
};

TEST_F(EngineProbeRun, TheReadmeRun) {
    std::string out;
    ASSERT_EQ(Readme(kMakeScript, &out), 0) << out;
    ASSERT_EQ(Readme("ZL handheld load hh.txt", &out), 0) << out;
    EXPECT_EQ(out, "handheld of OrvoUser: 1 databases, 3 records\n");

    // The first run: no desktop file yet, so the handheld's records are copied.
    ASSERT_EQ(Readme(kSync, &out), 0) << out;
    EXPECT_EQ(out, "engineprobe.so: OpenConduit = 0\nlog: 19 \"\"\nlog: 20 \"Engine probe\"\n");
    ASSERT_EQ(Readme("RECTABLE " + desktop_, &out), 0) << out;
    EXPECT_NE(out.find("categories (3):\n"
                       "  0 id 0 \"Unfiled\" file name \"Unfiled\"\n"
                       "  1 id 1 \"Business\" file name \"Business\"\n"
                       "  2 id 2 \"Personal\" file name \"Personal\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("records (3):\n  #0 id 257 status 0 archived 0 private 0 category 1\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("     name \"Moss\"\n     first \"Bob\"\n     company \"Moss & Co\"\n"), std::string::npos)
        << out;
    std::string saved, backup;
    ASSERT_TRUE(files::ReadWholeFile(desktop_, &saved));
    ASSERT_TRUE(files::ReadWholeFile(desktop_ + ".bak", &backup));
    EXPECT_EQ(saved, backup);

    // A category renamed on the handheld reaches the desktop; the handheld's
    // renamed mask is cleared.
    ASSERT_EQ(Readme(kRename, &out), 0) << out;
    ASSERT_EQ(Readme("ZL handheld load renamed.txt", &out), 0) << out;
    EXPECT_NE(Dump().find("appinfo 0002"), std::string::npos);
    ASSERT_EQ(Readme(kSync, &out), 0) << out;
    EXPECT_EQ(out, "engineprobe.so: OpenConduit = 0\nlog: 19 \"\"\nlog: 20 \"Engine probe\"\n");
    ASSERT_EQ(Readme("RECTABLE " + desktop_, &out), 0) << out;
    EXPECT_NE(out.find("  1 id 1 \"Work\" file name \"Work\"\n"), std::string::npos) << out;
    const std::string dump = Dump();
    EXPECT_NE(dump.find("appinfo 0000556e66696c6564"), std::string::npos) << dump;
    EXPECT_NE(dump.find("576f726b"), std::string::npos) << dump;

    // Writes the handheld loses: the count check says so.
    ASSERT_EQ(Readme("ZL sync --module PROBE --type 3 --file Addresses --database AddressDB --fail SyncWriteRecord=drop",
                     &out),
              0);
    EXPECT_EQ(out,
              "engineprobe.so: OpenConduit = 0\n"
              "log: 19 \"\"\n"
              "log: -1 \"-- Engine probe\"\n"
              "log: 14 \"   - Some PC records were not copied to the handheld. Your handheld may be full. To correct "
              "this situation, delete some records and perform a Zumlink operation again.\"\n"
              "log: -1 \"     Desktop =  3, Orvo organizer =    0\"\n"
              "log: 21 \"Engine probe\"\n");
}

TEST_F(EngineProbeRun, TypesThatDoNoWork) {
    std::string out;
    ASSERT_EQ(Readme(kMakeScript, &out), 0) << out;
    ASSERT_EQ(Readme("ZL handheld load hh.txt", &out), 0) << out;
    ASSERT_EQ(Readme("ZL sync --module PROBE --type 6 --file Addresses --database AddressDB --trace", &out), 0);
    EXPECT_NE(out.find("engineprobe.so: OpenConduit = 0\nlog: -1 \"Engine probe - sync configured to Do Nothing\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("trace: SyncReadSystemInfo"), std::string::npos) << out;
    EXPECT_EQ(out.find("SyncAttachConduit"), std::string::npos) << out;
    ASSERT_EQ(Readme("ZL sync --module PROBE --type 99 --file Addresses --database AddressDB", &out), 1);
    EXPECT_EQ(out, "engineprobe.so: OpenConduit = 4114\n");
    EXPECT_FALSE(files::Exists(desktop_));
}

TEST_F(EngineProbeRun, TheExpenseFlavour) {
    std::string out;
    ASSERT_EQ(Readme(kMakeScript, &out), 0) << out;
    // No database at all: handheld overwrites desktop has nothing to take, which is no failure.
    ASSERT_EQ(Readme("printf 'device os=0x03000000\\n' > empty.txt && ZL handheld load empty.txt", &out), 0) << out;
    ASSERT_EQ(Readme("ZL sync --module PROBE --type 2 --file Expenses --database AddressDB", &out, ENGINE_PROBE_X), 0);
    EXPECT_EQ(out, "engineprobex.so: OpenConduit = 0\nlog: 19 \"\"\nlog: 20 \"Engine probe\"\n");
    // A handheld with one more record than the desktop: a notice, then the restore.
    ASSERT_EQ(Readme("ZL handheld load hh.txt", &out), 0) << out;
    ASSERT_EQ(Readme("ZL sync --module PROBE --type 2 --file Expenses --database AddressDB", &out, ENGINE_PROBE_X), 0);
    ASSERT_EQ(Readme("printf 'record id=0x000104 data=4f6e6500\\n' >> hh.txt && ZL handheld load hh.txt", &out), 0);
    ASSERT_EQ(Readme("ZL sync --module PROBE --type 0 --file Expenses --database AddressDB", &out, ENGINE_PROBE_X), 0);
    EXPECT_EQ(out,
              "engineprobex.so: OpenConduit = 0\n"
              "log: 19 \"\"\n"
              "log: -1 \"-- Engine probe\"\n"
              "log: 14 \"   - Some handheld records were not copied to the Orvo Desktop. Attempting to restore from "
              "the handheld.\"\n"
              "log: -1 \"     Desktop =  3, Handheld =    4\"\n"
              "log: 20 \"Engine probe\"\n");
    rectables::CAddressTable t;
    ASSERT_EQ(t.OpenFrom(text::Utf8ToAnsi(text::JoinPath(root::Sub("users"), "OrvoUser", "engineprobex", "Expenses")), 0),
              0);
    EXPECT_EQ(t.GetRecordCount(), 4);
}

}  // namespace
}  // namespace orvo::syncmgr
