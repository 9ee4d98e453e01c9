// zumlink run as a person runs it, each command its own process, with the
// probe conduit: a scripted handheld goes to the desktop file and back.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/install/install.h"
#include "platform/standins/syncmgr/handheld.h"
#include "platform/standins/syncmgr/syncmgr.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::syncmgr {
namespace {

// Categories "Unfiled", "Business", "Personal" in the application
// information; private, dirty, archived and deleted records.
const char* kHandheld =
    "device os=0x03000000 capacity=1048576\n"
    "database \"AddressDB\" creator=addr type=DATA\n"
    "appinfo 0006556e66696c65640000000000000000427573696e657373000000000000000050657273"
    "6f6e616c00000000000000000001020300\n"
    "record id=0x000101 category=1 flags=dirty,private data=416e6e00\n"
    "record id=0x000102 category=2 data=426f6200\n"
    "record id=0x000103 flags=archived,dirty data=43617400\n"
    "record id=0x000104 category=1 flags=deleted,dirty\n"
    "database \"MemoDB\" creator=memo type=DATA\n"
    "record id=0x000001 flags=dirty data=6869\n";

int Zl(const std::string& args, std::string* out = nullptr) {
    std::string o;
    int rc = testing::RunCommand(std::string("'") + ZUMLINK_PROGRAM + "' " + args + " 2>&1", &o);
    if (out) *out = o;
    return rc;
}

std::string Probe() { return std::string("'") + PROBE_MODULE + "'"; }

Handheld Parse(const std::string& text) {
    Handheld h;
    ScriptError err;
    EXPECT_TRUE(ParseScript(text, &h, &err)) << err.line << ": " << err.reason << "\n" << text;
    return h;
}

std::string ReadFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(files::ReadWholeFile(path, &bytes)) << path;
    return std::string(bytes.begin(), bytes.end());
}

void WriteFile(const std::string& path, const std::string& text) {
    ASSERT_TRUE(files::WriteWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end())));
}

// What a database holds for a conduit: its application information and
// records, with the dirty flag a run clears taken off.
struct Content {
    std::optional<std::string> appInfo;
    std::vector<HandheldRecord> records;
    bool operator==(const Content&) const = default;
};
Content ContentOf(const HandheldDatabase& db, bool clearDirty) {
    Content c{db.appInfo, db.records};
    if (clearDirty)
        for (HandheldRecord& r : c.records) r.attributes &= ~0x40;
    return c;
}

class Zumlink : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        script_ = scratch_.str() + "/handheld.txt";
        WriteFile(script_, kHandheld);
        desktop_ = text::JoinPath(root::Sub("users"), "OrvoUser", "probe", "probe.dat");
    }
    testing::ScratchDir scratch_{"zumlink"};
    std::string script_, desktop_;
};

TEST_F(Zumlink, HandheldToDesktopAndBackAfterAnEdit) {
    std::string out;
    ASSERT_EQ(Zl("handheld load '" + script_ + "'", &out), 0) << out;
    EXPECT_EQ(out, "handheld of OrvoUser: 2 databases, 5 records\n");
    ASSERT_EQ(Zl("handheld dump", &out), 0);
    EXPECT_EQ(Parse(out), Parse(kHandheld)) << "dump prints what load read";

    // Type 2: the handheld's databases become the desktop file.
    ASSERT_EQ(Zl("sync --module " + Probe() + " --type 2 --database AddressDB MemoDB", &out), 0) << out;
    EXPECT_EQ(out, "probe.so: OpenConduit = 0\nlog: 19 \"\"\nlog: 20 \"Probe\"\n");
    Handheld desk = Parse(ReadFile(desktop_));
    Handheld scripted = Parse(kHandheld);
    ASSERT_EQ(desk.databases.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(desk.databases[i].name, scripted.databases[i].name);
        EXPECT_EQ(desk.databases[i].creator, scripted.databases[i].creator);
        EXPECT_EQ(ContentOf(desk.databases[i], false), ContentOf(scripted.databases[i], false)) << i;
    }
    ASSERT_EQ(Zl("handheld dump", &out), 0);
    Handheld after = Parse(out);
    EXPECT_EQ(ContentOf(after.databases[0], false), ContentOf(scripted.databases[0], true)) << "flags cleared";

    // Edit the desktop file: change, add, drop, recategorise; new application information.
    HandheldDatabase& a = desk.databases[0];
    a.records[1].data = "Robert";
    a.records[1].attributes = 0x40;
    a.records[0].category = 2;
    a.records.erase(a.records.begin() + 2);
    a.records.push_back({0x000200, 0x50, 3, "New"});
    a.appInfo->replace(2, 7, "Filed\0\0", 7);
    desk.databases[1].records.clear();
    std::string edited = FormatScript(desk, false);
    WriteFile(desktop_, edited);

    ASSERT_EQ(Zl("sync --module " + Probe() + " --type 3 --database AddressDB MemoDB", &out), 0) << out;
    ASSERT_EQ(Zl("handheld dump", &out), 0);
    Handheld back = Parse(out);
    Handheld want = Parse(edited);
    ASSERT_EQ(back.databases.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ContentOf(back.databases[i], false), ContentOf(want.databases[i], true)) << i << "\n" << out;

    ASSERT_EQ(Zl("log", &out), 0);
    EXPECT_EQ(out, "19 \"\"\n20 \"Probe\"\n19 \"\"\n20 \"Probe\"\n");
}

TEST_F(Zumlink, ACommunicationsErrorEndsWith21AndNoDetach) {
    ASSERT_EQ(Zl("handheld load '" + script_ + "'"), 0);
    std::string out;
    ASSERT_EQ(Zl("sync --module " + Probe() + " --type 2 --database AddressDB MemoDB"), 0);
    ASSERT_EQ(
        Zl("sync --module " + Probe() + " --type 3 --database AddressDB --fail SyncWriteRecord#2=0x2001 --trace", &out),
        1);
    EXPECT_NE(out.find("probe.so: OpenConduit = 8193\n"), std::string::npos) << out;
    EXPECT_NE(out.find("log: 21 \"Probe\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("trace: SyncWriteRecord 1 id=0x000102 size=4 = 8193 (injected)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("SyncWriteRecord 1 id=0x000103"), std::string::npos) << "nothing sent after it\n" << out;
    EXPECT_EQ(out.find("SyncDetachConduit"), std::string::npos) << out;
    EXPECT_EQ(out.find("SyncCloseDatabase"), std::string::npos) << out;
    // A saveable failure is still a failure: 21, and the detach comes.
    ASSERT_EQ(
        Zl("sync --module " + Probe() + " --type 2 --database AddressDB --fail SyncReadRecordAt#1=16404 --trace", &out),
        1);
    EXPECT_NE(out.find("log: 21 \"Probe\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("trace: SyncDetachConduit 1 = 0\n"), std::string::npos) << out;
}

// The run's log lines go into the log once, at the end: a log that does
// not read keeps its bytes, and the run says that its lines are lost.
TEST_F(Zumlink, ALogThatDoesNotReadKeepsItsBytesAndTheRunSaysSo) {
    ASSERT_EQ(Zl("handheld load '" + script_ + "'"), 0);
    const std::string log = text::JoinPath(root::Sub("synclog"), "OrvoUser.log");
    const std::string damaged = "ORVO-SYNCLOG 2\n19 a b\n";
    WriteFile(log, damaged);
    std::string out;
    ASSERT_EQ(Zl("sync --module " + Probe() + " --type 2 --database AddressDB", &out), 1) << out;
    EXPECT_EQ(out, "probe.so: OpenConduit = 0\nprobe.so: the run's log lines could not be written\n");
    EXPECT_EQ(ReadFile(log), damaged);
    EXPECT_EQ(Parse(ReadFile(desktop_)).databases.size(), 1u) << "the run itself went through";
}

TEST_F(Zumlink, RefusedInputLeavesTheHandheldAlone) {
    ASSERT_EQ(Zl("handheld load '" + script_ + "'"), 0);
    std::string before, out;
    ASSERT_EQ(Zl("handheld dump", &before), 0);
    std::string bad = scratch_.str() + "/bad.txt";
    WriteFile(bad, "database \"A\"\nrecord id=1\nrecord id=1\n");
    EXPECT_EQ(Zl("handheld load '" + bad + "'", &out), 1);
    EXPECT_EQ(out, "zumlink: " + bad + ":3: record id used twice in a database\n");
    EXPECT_EQ(Zl("handheld load '" + scratch_.str() + "/missing.txt'", &out), 1);
    ASSERT_EQ(Zl("handheld dump", &out), 0);
    EXPECT_EQ(out, before);
    for (const char* args : {"sync --type x", "sync --fail Sync=", "sync --bogus", "frob", "handheld"})
        EXPECT_EQ(Zl(args, &out), 2) << args << ": " << out;
    EXPECT_EQ(Zl("--user 'Nobody' handheld dump", &out), 1);
    EXPECT_EQ(out, "zumlink: no desktop user Nobody\n");
}

TEST_F(Zumlink, RegisteredConduitsRunAndOnesThatCannotLoadAreSkipped) {
    ASSERT_EQ(Zl("handheld load '" + script_ + "'"), 0);
    // The probe registered for "addr" (in place of the fresh root's address
    // conduit) beside the fresh root's note pad, which has no module here.
    ASSERT_EQ(ductmgr::CmRemoveConduitByCreatorID("addr"), 0);
    ASSERT_EQ(ductmgr::CmInstallCreator("addr", 1), 0);
    ASSERT_EQ(ductmgr::CmSetCreatorName("addr", PROBE_MODULE), 0);
    ASSERT_EQ(ductmgr::CmSetCreatorDirectory("addr", "Address"), 0);
    ASSERT_EQ(ductmgr::CmSetCreatorFile("addr", "Address.txt"), 0);
    ASSERT_EQ(ductmgr::CmSetCreatorRemote("addr", "AddressDB"), 0);
    std::string out;
    EXPECT_EQ(Zl("sync --type 2", &out), 1);
    EXPECT_NE(out.find("npad: no module registered, skipped\n"), std::string::npos) << out;
    EXPECT_NE(out.find("addr: OpenConduit = 0\n"), std::string::npos) << out;
    std::string file = text::JoinPath(root::Sub("users"), "OrvoUser", "Address", "Address.txt");
    Handheld desk = Parse(ReadFile(file));
    ASSERT_EQ(desk.databases.size(), 1u);
    EXPECT_EQ(desk.databases[0].records.size(), 4u);
    // A module file that is not a library.
    std::string junk = scratch_.str() + "/junk.so";
    WriteFile(junk, "not a library");
    EXPECT_EQ(Zl("sync --module '" + junk + "' --type 2 --database AddressDB", &out), 1);
    EXPECT_NE(out.find("junk.so cannot be loaded: "), std::string::npos) << out;
}

// Every library a program maps is paid for at each of its starts, and a
// sync is a start of its own. zumlink calls nothing of the image libraries
// (nothing it shows loads a picture file) nor of the help viewer's (it
// opens no file), so a link that keeps only the libraries a program calls,
// as the release build's does, leaves them out.
TEST_F(Zumlink, CallsNoLibraryASyncNeverNeeds) {
    std::string out;
    ASSERT_EQ(testing::RunCommand(std::string("nm -D --undefined-only '") + ZUMLINK_PROGRAM + "' 2>&1", &out), 0);
    ASSERT_NE(out.find("_ZN4orvo7syncmgr"), std::string::npos) << "not the program's calls:\n" << out;
    for (const char* unused : {"jpeg_", "png_", "DGif", "_ZN4orvo4help"})
        EXPECT_EQ(out.find(unused), std::string::npos) << unused << "... called:\n" << out;
}

TEST_F(Zumlink, EachUserHasAHandheldAndALog) {
    ASSERT_EQ(Zl("handheld load '" + script_ + "'"), 0);
    ASSERT_EQ(Zl("sync --module " + Probe() + " --type 2 --database MemoDB"), 0);
    ASSERT_EQ(userstore::AddUser("Second User", nullptr, "Second"), userstore::kOk);
    std::string out;
    ASSERT_EQ(Zl("--user 'Second User' handheld dump", &out), 0);
    EXPECT_EQ(out, "device os=0x03000000 capacity=8388608 product=\"Orvo Handheld\"\n") << "a new user's handheld";
    ASSERT_EQ(Zl("--user 'Second User' log", &out), 0);
    EXPECT_EQ(out, "");
    ASSERT_EQ(Zl("--user 'Orvo User' log", &out), 0);
    EXPECT_EQ(out, "19 \"\"\n20 \"Probe\"\n");
    EXPECT_TRUE(files::FileExists(text::JoinPath(root::Sub("handheld"), "OrvoUser", "state.txt")));
    EXPECT_FALSE(files::FileExists(text::JoinPath(root::Sub("handheld"), "Second", "state.txt")));
}

// The handheld takes one connection at a time: while another process's run
// holds it, a sync and a load answer the busy status and change nothing.
TEST_F(Zumlink, ARunWhileAnotherHoldsTheHandheldIsBusy) {
    ASSERT_EQ(Zl("handheld load '" + script_ + "'"), 0);
    ASSERT_EQ(Connect(), kOk);  // this process is the other run
    std::string out;
    EXPECT_EQ(Zl("sync --module " + Probe() + " --type 2 --database AddressDB", &out), 1) << out;
    EXPECT_EQ(out, "zumlink: probe.so: the handheld is busy with another synchronisation (status 16683)\n");
    EXPECT_FALSE(files::FileExists(desktop_));
    EXPECT_EQ(Zl("handheld load '" + script_ + "'", &out), 1) << out;
    EXPECT_EQ(out, "zumlink: the handheld cannot be written: the handheld is busy with another synchronisation\n");

    // The holder's own changes stand; once it is done the next run goes.
    std::uint32_t conduit = 0;
    std::uint8_t h = 0;
    ASSERT_EQ(SyncAttachConduit(&conduit), kOk);
    ASSERT_EQ(SyncOpenDatabase("MemoDB", 0, &h, 224), kOk);
    std::string data = "mine";
    RemoteRecordBlock r{};
    r.handle = h;
    r.recordSize = r.bufferSize = static_cast<std::uint16_t>(data.size());
    r.data = reinterpret_cast<std::uint8_t*>(data.data());
    ASSERT_EQ(SyncWriteRecord(&r), kOk);
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    ASSERT_EQ(SyncDetachConduit(conduit), kOk);
    ASSERT_EQ(EndSession(), kOk);
    EXPECT_EQ(Zl("sync --module " + Probe() + " --type 2 --database MemoDB", &out), 0) << out;
    const Handheld desk = Parse(ReadFile(desktop_));
    ASSERT_EQ(desk.databases.size(), 1u);
    ASSERT_EQ(desk.databases[0].records.size(), 2u);
    EXPECT_EQ(desk.databases[0].records[1].data, "mine");
}

// Two runs at once, each writing a database of its own onto the handheld:
// each round, a run ends whole or answers the busy status and leaves its
// database as it was; no run's writes are lost.
TEST_F(Zumlink, TwoRunsAtOnceNeverLoseARunsWrites) {
    const std::string folder = text::FolderPart(desktop_);
    ASSERT_TRUE(files::CreateDirectories(folder));
    const struct Side {
        const char* database;
        std::size_t records;
        const char* file;
    } sides[] = {{"AddressDB", 3000, "a.dat"}, {"MemoDB", 1500, "b.dat"}};
    for (const Side& side : sides) {
        Handheld desk;
        HandheldDatabase db;
        db.name = side.database;
        for (std::size_t i = 0; i < side.records; ++i)
            db.records.push_back({static_cast<std::uint32_t>(0x1000 + i), 0, 0, "record " + std::to_string(i)});
        desk.databases.push_back(db);
        WriteFile(text::JoinPath(folder, side.file), FormatScript(desk, false));
    }
    const std::string empty = scratch_.str() + "/empty.txt";
    WriteFile(empty, "database \"AddressDB\" creator=addr type=DATA\ndatabase \"MemoDB\" creator=memo type=DATA\n");
    auto command = [&](const Side& side, int n) {
        return std::string("'") + ZUMLINK_PROGRAM + "' sync --module " + Probe() + " --type 3 --file " + side.file +
               " --database " + side.database + " >'" + scratch_.str() + "/out" + std::to_string(n) + "' 2>&1";
    };
    int busyRounds = 0;
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(Zl("handheld load '" + empty + "'"), 0);
        std::string codes;
        ASSERT_EQ(testing::RunCommand(command(sides[0], 0) + " & a=$!; " + command(sides[1], 1) +
                                          " & b=$!; wait $a; ra=$?; wait $b; echo $ra $?",
                                      &codes),
                  0);
        int rc[2] = {-1, -1};
        ASSERT_EQ(std::sscanf(codes.c_str(), "%d %d", &rc[0], &rc[1]), 2) << codes;
        std::string out;
        ASSERT_EQ(Zl("handheld dump", &out), 0);
        const Handheld after = Parse(out);
        ASSERT_EQ(after.databases.size(), 2u);
        EXPECT_TRUE(rc[0] == 0 || rc[1] == 0) << "one run at least goes through";
        for (int i = 0; i < 2; ++i) {
            const std::string said = ReadFile(scratch_.str() + "/out" + std::to_string(i));
            if (rc[i] == 0) {
                EXPECT_EQ(after.databases[i].records.size(), sides[i].records) << said;
            } else {
                ++busyRounds;
                EXPECT_EQ(rc[i], 1) << said;
                EXPECT_NE(said.find("the handheld is busy with another synchronisation"), std::string::npos) << said;
                EXPECT_TRUE(after.databases[i].records.empty()) << said;
            }
        }
    }
    std::printf("%d of %d rounds met a busy handheld\n", busyRounds, kRounds);
}

}  // namespace
}  // namespace orvo::syncmgr
