// The engine probe through zumlink, as the README's section "A conduit run
// on the framework" runs it: each command its own process, on a fresh data
// root, with the README's own lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/syncmgr/handheld.h"

namespace orvo::syncmgr {
namespace {

// The code blocks of the README's section "A conduit run on the framework",
// in order, each without its indent.
std::vector<std::string> ReadmeBlocks(const std::string& title = "A conduit run on the framework") {
    std::string readme;
    EXPECT_TRUE(files::ReadWholeFile(README_FILE, &readme));
    const std::size_t from = readme.find("## " + title + "\n");
    EXPECT_NE(from, std::string::npos);
    const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
    std::vector<std::string> blocks;
    bool inBlock = false;
    std::size_t at = 0;
    while (at < section.size()) {
        std::size_t nl = section.find('\n', at);
        if (nl == std::string::npos) nl = section.size();
        const std::string line = section.substr(at, nl - at);
        at = nl + 1;
        if (line.rfind("    ", 0) == 0) {
            if (!inBlock) blocks.emplace_back();
            blocks.back() += line.substr(4) + "\n";
            inBlock = true;
        } else {
            inBlock = false;  // a blank line parts a command from what it prints
        }
    }
    return blocks;
}

// A sample output block's lines without its "..." lines.
std::vector<std::string> SampleLines(const std::string& block) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl; (nl = block.find('\n', at)) != std::string::npos; at = nl + 1)
        if (block.compare(at, nl - at, "...") != 0) out.push_back(block.substr(at, nl - at));
    return out;
}

class EngineProbeRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A data root whose path holds the words the README lines are read
        // for: a path put into a line is never read for words again (the
        // test main's random root holds one only now and then). The test
        // main puts the root it made back afterwards.
        const std::string root = dir_.str() + "/ZL-PROBE-RECTABLE";
        ASSERT_TRUE(files::CreateDirectories(root));
        ASSERT_EQ(::setenv("ORVO_ROOT", root.c_str(), 1), 0);
        install::Ensure();
        desktop_ = text::JoinPath(root::Sub("users"), "OrvoUser", "engineprobe", "Addresses");
    }
    // Runs README lines in the scratch folder with the programs of this
    // build: the README's paths under build/release and the data root, and
    // the words ZL, PROBE and RECTABLE stand for them.
    int Readme(const std::string& line, std::string* out = nullptr, const char* probe = ENGINE_PROBE) {
        const std::pair<std::string, std::string> names[] = {
            {"build/release/tools/zumlink/zumlink", ZUMLINK_PROGRAM},
            {"build/release/tools/zumlink/engineprobe.so", probe},
            {"build/release/tools/rectable/rectable", RECTABLE_PROGRAM},
            {"~/.local/share/orvo", root::Path()},
            {"ZL", ZUMLINK_PROGRAM},
            {"PROBE", probe},
            {"RECTABLE", RECTABLE_PROGRAM}};
        // One pass: a path put in is never read for words again (a data
        // root's random name may hold "ZL").
        std::string command;
        for (std::size_t at = 0; at < line.size();) {
            const auto starts = [&](const auto& name) { return line.compare(at, name.first.size(), name.first) == 0; };
            const auto word = std::find_if(std::begin(names), std::end(names), starts);
            if (word == std::end(names)) {
                command += line[at++];
                continue;
            }
            command += "'" + word->second + "'";
            at += word->first.size();
        }
        std::string o;
        int rc = testing::RunCommand("cd '" + dir_.str() + "' && { " + command + "\n} 2>&1", &o);
        if (out) *out = o;
        return rc;
    }
    // The record lines of a dump (the database's change counters aside).
    static std::string Records(const std::string& dump) {
        std::string out;
        for (std::size_t at = 0; (at = dump.find("\nrecord ", at)) != std::string::npos; ++at)
            out += dump.substr(at + 1, dump.find('\n', at + 1) - at);
        return out;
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
    // Blocks: the first run and what it prints, rectable and a sample of its
    // output, the rename and its run, the run that loses writes and what it
    // prints.
    const std::vector<std::string> blocks = ReadmeBlocks();
    ASSERT_EQ(blocks.size(), 7u);
    std::string out;
    ASSERT_EQ(Readme(blocks[0], &out), 0) << out;
    EXPECT_EQ(out, "handheld of OrvoUser: 1 databases, 3 records\n" + blocks[1]);
    EXPECT_EQ(blocks[1], "engineprobe.so: OpenConduit = 0\nlog: 19 \"\"\nlog: 20 \"Engine probe\"\n");

    // No desktop file yet, so the handheld's records were copied.
    ASSERT_EQ(Readme(blocks[2], &out), 0) << out;
    std::size_t at = 0;
    for (const std::string& line : SampleLines(blocks[3])) {
        at = out.find(line + "\n", at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << out;
    }
    EXPECT_NE(out.find("     name \"Moss\"\n     first \"Bob\"\n     company \"Moss & Co\"\n"), std::string::npos)
        << out;
    std::string saved, backup;
    ASSERT_TRUE(files::ReadWholeFile(desktop_, &saved));
    ASSERT_TRUE(files::ReadWholeFile(desktop_ + ".bak", &backup));
    EXPECT_EQ(saved, backup);

    // A category renamed on the handheld reaches the desktop; the handheld's
    // renamed mask is cleared.
    ASSERT_EQ(Readme(blocks[4], &out), 0) << out;
    EXPECT_EQ(out, "handheld of OrvoUser: 1 databases, 3 records\n" + blocks[1]);
    ASSERT_EQ(Readme(blocks[2], &out), 0) << out;
    EXPECT_NE(out.find("  1 id 1 \"Work\" file name \"Work\"\n"), std::string::npos) << out;
    const std::string dump = Dump();
    EXPECT_NE(dump.find("appinfo 0000556e66696c6564"), std::string::npos) << dump;
    EXPECT_NE(dump.find("576f726b"), std::string::npos) << dump;

    // Writes the handheld loses: the count check says so.
    ASSERT_EQ(Readme(blocks[5], &out), 0) << out;
    EXPECT_EQ(out, blocks[6]);
    EXPECT_NE(out.find("log: -1 \"     Desktop =  3, Orvo organizer =    0\"\nlog: 21 \"Engine probe\"\n"),
              std::string::npos);
}

TEST_F(EngineProbeRun, RecordsChangedOnBothSides) {
    // The handheld of the section before, then the README's own lines.
    std::string out;
    ASSERT_EQ(Readme(ReadmeBlocks().at(0), &out), 0) << out;
    const std::vector<std::string> blocks = ReadmeBlocks("Records changed on both sides");
    ASSERT_EQ(blocks.size(), 5u);
    ASSERT_EQ(Readme(blocks[0], &out), 0) << out;
    ASSERT_EQ(Readme(blocks[1], &out), 0) << out;
    EXPECT_EQ(out, blocks[2]);
    ASSERT_EQ(Readme(blocks[3], &out), 0) << out;
    std::size_t at = 0;
    for (const std::string& line : SampleLines(blocks[4])) {
        at = out.find(line + "\n", at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << out;
    }
    // Both versions on both sides.
    ASSERT_EQ(Readme("RECTABLE ~/.local/share/orvo/users/OrvoUser/engineprobe/Addresses", &out), 0);
    EXPECT_NE(out.find("records (2):\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     name \"Leigh\"\n     first \"Ann\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  #1 id 257 status 0 archived 0 private 0 category 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     name \"Lee\"\n     first \"Anne\"\n"), std::string::npos) << out;
    std::string dump = Dump();
    EXPECT_NE(dump.find("record id=0x000101 category=1 data=4c656500416e6e6500\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find(" category=1 data=4c6569676800416e6e00"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("0x000102"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("0x000103"), std::string::npos) << dump;

    // A slow run right after changes nothing on either side.
    std::string desktopBefore;
    ASSERT_EQ(Readme("RECTABLE ~/.local/share/orvo/users/OrvoUser/engineprobe/Addresses", &desktopBefore), 0);
    const std::string handheldBefore = Dump();
    ASSERT_EQ(Readme("ZL sync --module PROBE --type 1 --file Addresses --database AddressDB", &out), 0) << out;
    EXPECT_EQ(out, "engineprobe.so: OpenConduit = 0\nlog: 19 \"\"\nlog: 20 \"Engine probe\"\n");
    ASSERT_EQ(Readme("RECTABLE ~/.local/share/orvo/users/OrvoUser/engineprobe/Addresses", &out), 0);
    EXPECT_EQ(out, desktopBefore);
    EXPECT_EQ(Records(Dump()), Records(handheldBefore));

    // Changed on the handheld, deleted on the desktop: it comes back, with
    // one 3377 line.
    ASSERT_EQ(Readme("RECTABLE ~/.local/share/orvo/users/OrvoUser/engineprobe/Addresses > d.txt && "
                     "sed -i 's/#1 id 257 status 0/#1 id 257 status 4/' d.txt && "
                     "RECTABLE load d.txt ~/.local/share/orvo/users/OrvoUser/engineprobe/Addresses && "
                     "ZL handheld dump > now.txt && "
                     "sed -i 's/^record id=0x000101 category=1 data=4c656500416e6e6500/"
                     "record id=0x000101 category=1 flags=dirty data=4c656500416e6e6100/' now.txt && "
                     "ZL handheld load now.txt",
                     &out),
              0)
        << out;
    ASSERT_EQ(Readme("ZL sync --module PROBE --type 0 --file Addresses --database AddressDB", &out), 0) << out;
    EXPECT_EQ(
        out,
        "engineprobe.so: OpenConduit = 0\nlog: 19 \"\"\nlog: -1 \"-- Engine probe\"\n"
        "log: 2 \"   - The following record was modified on one platform and deleted on the other:\\n       Lee\\n"
        "       The modified version will appear on both platforms.\"\nlog: 20 \"Engine probe\"\n");
    ASSERT_EQ(Readme("RECTABLE ~/.local/share/orvo/users/OrvoUser/engineprobe/Addresses", &out), 0);
    EXPECT_NE(out.find("  #1 id 257 status 0 archived 0 private 0 category 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     name \"Lee\"\n     first \"Anna\"\n"), std::string::npos) << out;

    // Desktop overwrites handheld: the handheld holds exactly the desktop's
    // records.
    ASSERT_EQ(Readme("printf 'record id=0x000999 data=457874726100\\n' >> now.txt && ZL handheld load now.txt", &out),
              0)
        << out;
    ASSERT_EQ(Readme("ZL sync --module PROBE --type 3 --file Addresses --database AddressDB", &out), 0) << out;
    EXPECT_EQ(out, "engineprobe.so: OpenConduit = 0\nlog: 19 \"\"\nlog: 20 \"Engine probe\"\n");
    dump = Dump();
    ASSERT_EQ(Readme("RECTABLE ~/.local/share/orvo/users/OrvoUser/engineprobe/Addresses", &out), 0);
    std::size_t handheldRecords = 0, desktopRecords = 0;
    for (std::size_t p = 0; (p = dump.find("record id=", p)) != std::string::npos; ++p) ++handheldRecords;
    for (std::size_t p = 0; (p = out.find("     name \"", p)) != std::string::npos; ++p) {
        ++desktopRecords;
        const std::string name = out.substr(p + 11, out.find('"', p + 11) - p - 11);
        EXPECT_NE(dump.find(" data=" + text::Hex(name) + "00"), std::string::npos) << name << "\n" << dump;
    }
    EXPECT_EQ(handheldRecords, 2u) << dump;
    EXPECT_EQ(desktopRecords, 2u) << out;
    EXPECT_EQ(dump.find("0x000999"), std::string::npos) << dump;
}

TEST_F(EngineProbeRun, TypesThatDoNoWork) {
    std::string out;
    ASSERT_EQ(Readme(ReadmeBlocks().at(0).substr(0, ReadmeBlocks().at(0).find("build/")), &out), 0) << out;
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
    ASSERT_EQ(Readme(ReadmeBlocks().at(0).substr(0, ReadmeBlocks().at(0).find("build/")), &out), 0) << out;
    // No database at all: handheld overwrites desktop has nothing to take, which is no failure.
    ASSERT_EQ(Readme("printf 'device os=0x03000000\\n' > empty.txt && ZL handheld load empty.txt --empty", &out), 0)
        << out;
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
    ASSERT_EQ(
        t.OpenFrom(text::Utf8ToAnsi(text::JoinPath(root::Sub("users"), "OrvoUser", "engineprobex", "Expenses")), 0), 0);
    EXPECT_EQ(t.GetRecordCount(), 4);
}

}  // namespace
}  // namespace orvo::syncmgr
