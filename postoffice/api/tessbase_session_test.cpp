// The engine library's process, session, item, picture and file exports as
// a host sees them: the export table, the checked handles, the lock that
// every early return leaves, and the host's own files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/tessbase_host.h"
#include "postoffice/api/tessbase_test_post_office.h"
#include "postoffice/storage/errors.h"

namespace {

using orvo::cmdline::kExitEngineFatal;
using orvo::postoffice::testing::CreatePostOffice;
using orvo::postoffice::testing::kTestPostOffice;

// True when a locked export gets through on another thread. A lock this
// thread failed to leave keeps that thread waiting: the wait gives up and
// the test fails rather than hangs (the waiting thread is left behind).
bool AnotherThreadEnters() {
    auto entered = std::make_shared<std::promise<void>>();
    std::future<void> done = entered->get_future();
    std::thread([entered] {
        (void)TB(MeLoginType)(nullptr);
        entered->set_value();
    }).detach();
    return done.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
}

// A fresh post office "Eastside" (password "secret") made through the
// exports, and a session on it logged in under the post office's name.
class TessbaseSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CreatePostOffice(folder));
        session = TB(MeOpenServiceSession)(folder.c_str(), "test", 1, 0);
        ASSERT_NE(session, nullptr);
        ASSERT_EQ(TB(MeLoginSession)(session, "Eastside", "secret"), 0);
    }
    void TearDown() override {
        if (session) {
            EXPECT_EQ(TB(MeCloseSession)(session), 0);
        }
    }

    orvo::testing::ScratchDir dir{"po"};
    const std::string folder = dir.str();
    MeHandle session = nullptr;
};

TEST(TessbaseTableTest, TheLibraryExportsExactlyTheTablesNames) {
    std::string out;
    ASSERT_EQ(orvo::testing::RunCommand(std::string("nm -D --defined-only '") + TESSBASE_PATH + "'", &out), 0);
    std::set<std::string> exported;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t blank = line.rfind(' ');
        if (blank != std::string::npos) exported.insert(line.substr(blank + 1));
    }
    std::set<std::string> table;
    for (const TessbaseExport& e : kTessbaseExports) table.insert(e.name);
    EXPECT_EQ(table.size(), 90u);
    EXPECT_EQ(exported, table);
}

TEST(TessbaseTableTest, OrdinalsRunFromOneToNinetyInTheTablesOrder) {
    for (std::size_t i = 0; i < TESSBASE_EXPORT_COUNT; ++i) {
        SCOPED_TRACE(kTessbaseExports[i].name);
        EXPECT_EQ(kTessbaseExports[i].ordinal, i + 1);
        // Binding by ordinal through the table reaches the export by name.
        EXPECT_NE(dlsym(orvo::postoffice::testing::TessbaseLibrary(), kTessbaseExports[i].name), nullptr);
    }
    const std::vector<std::pair<const char*, int>> fixed = {
        {"MeOpenSession", 1}, {"CreateCriteria", 9},       {"MeCount", 21},
        {"MeVersion", 27},    {"MeOpenPCX", 32},           {"MeItemOpen", 49},
        {"MeFileOpen", 55},   {"MeSetSender", 65},         {"MeIsValidSession", 71},
        {"MeCreatePO", 82},   {"MeLoginGuestSession", 88}, {"MeTerminate", 90},
    };
    for (const auto& [name, ordinal] : fixed) EXPECT_STREQ(kTessbaseExports[ordinal - 1].name, name);
}

TEST_F(TessbaseSessionTest, TheSessionAnswersItsLoginAndThePostOfficesFacts) {
    EXPECT_EQ(TB(MeIsValidSession)(session), 1);
    EXPECT_EQ(TB(MeLoginType)(session), 3);  // the administrator by the post office's name
    EXPECT_EQ(TB(MeAdminLoggedIn)(session), 1);
    EXPECT_EQ(TB(MeFaxEnabled)(session), 1);
    EXPECT_EQ(TB(MeMsgLogEnabled)(session), 1);

    char name[128] = {};
    EXPECT_EQ(TB(MePostOfficeName)(session, name, sizeof name), 9);
    EXPECT_STREQ(name, "Eastside");
    char path[512] = {};
    ASSERT_EQ(TB(MePostOfficePath)(session, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), folder);
    std::uint32_t number = 7;
    char user[128] = {};
    ASSERT_EQ(TB(MeUserID)(session, &number, user, sizeof user), 0);
    EXPECT_EQ(number, 0u);
    EXPECT_STREQ(user, "Eastside");

    std::uint32_t created = 0;
    EXPECT_EQ(TB(MePostOfficeCreateDate)(session, &created), 0);
    EXPECT_NE(created, 0u);
    std::int32_t lifetime = -99;
    EXPECT_EQ(TB(MePostOfficeLifetime)(session, &lifetime), 0);
    EXPECT_NE(lifetime, -99);
    std::uint32_t date = 1, time = 1;
    EXPECT_EQ(TB(MeLastReclaimDateTime)(session, &date, &time), 0);
    EXPECT_EQ(TB(MePONeedsReclaim)(session), 0);
    // Out words the host left null are refused, not written through.
    EXPECT_EQ(TB(MePostOfficeCreateDate)(session, nullptr), -1);
    EXPECT_EQ(TB(MePostOfficeLifetime)(session, nullptr), -1);
    EXPECT_EQ(TB(MeLastReclaimDateTime)(session, &date, nullptr), -1);

    EXPECT_EQ(TB(MeGetAutoReceipt)(session), 1);
    TB(MeSetAutoReceipt)(session, 0);
    EXPECT_EQ(TB(MeGetAutoReceipt)(session), 0);

    EXPECT_EQ(TB(MeLogoutSession)(session), 0);
    EXPECT_EQ(TB(MeLoginType)(session), 0);
    EXPECT_EQ(TB(MeAdminLoggedIn)(session), 0);
    EXPECT_EQ(TB(MeTrashEnabled)(session), 0);
    EXPECT_EQ(TB(MeUserID)(session, &number, user, sizeof user), -9);
    EXPECT_EQ(TB(MeGetProfile)(session, 1, user), -9);
    EXPECT_EQ(TB(MeLoginGuestSession)(session), 0);
    EXPECT_EQ(TB(MeLoginType)(session), 0);  // a guest counts as no login
}

TEST_F(TessbaseSessionTest, PasswordsAreCheckedAndChangedThroughTheSession) {
    EXPECT_EQ(TB(MeLogoutSession)(session), 0);
    EXPECT_EQ(TB(MeChangePassword)(session, "another"), -9);
    EXPECT_EQ(TB(MeVerifyOldPassword)(session, "secret"), -9);
    // The post office's own name has no user file to keep a password in.
    ASSERT_EQ(TB(MeLoginSession)(session, "Eastside", "secret"), 0);
    EXPECT_EQ(TB(MeVerifyOldPassword)(session, "secret"), -1);
}

TEST_F(TessbaseSessionTest, OnlyAPostOfficeSessionsAdministratorDestroysThePostOffice) {
    EXPECT_EQ(TB(MeDestroyPO)(session), -13);
    EXPECT_EQ(TB(MeCloseSession)(session), 0);
    session = nullptr;
}

TEST_F(TessbaseSessionTest, ADeferringPostOfficeSessionLogsOutAfterAFailedLogin) {
    // A post office of the service programs, made by a post-office session.
    orvo::testing::ScratchDir serviceDir{"spo"};
    const std::string service = serviceDir.str();
    ASSERT_NO_FATAL_FAILURE(CreatePostOffice(service, kTestPostOffice, 0, 1));
    for (const uint16_t flags : {uint16_t{1}, uint16_t{3}}) {
        SCOPED_TRACE(flags);
        MeHandle s = TB(MeOpenServiceSession)(service.c_str(), "test", 1, flags);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(TB(MeLoginSession)(s, "Eastside", "wrong"), -6);
        EXPECT_EQ(TB(MeLogoutSession)(s), 0);
        EXPECT_EQ(TB(MeIsValidSession)(s), 1);
        // The session logs in afterwards as if nothing had happened.
        EXPECT_EQ(TB(MeLoginSession)(s, "Eastside", "secret"), 0);
        EXPECT_EQ(TB(MeLogoutSession)(s), 0);
        EXPECT_EQ(TB(MeCloseSession)(s), 0);
    }
}

// Every family's null answer, for a handle that is null, one already
// closed, and an address of the host's own memory: none is dereferenced
// (the address sanitizer would stop the test).
TEST_F(TessbaseSessionTest, HandlesTheEngineDidNotHandOutGetNullAnswers) {
    MeHandle closedSession = TB(MeOpenSession)(folder.c_str());
    ASSERT_NE(closedSession, nullptr);
    ASSERT_EQ(TB(MeCloseSession)(closedSession), 0);
    const std::string reference = "hostref" + (dir / "host.bin").string();
    MeHandle closedFile = TB(MeFileOpen)(session, reference.c_str(), 0x80 | 2);
    ASSERT_NE(closedFile, nullptr);
    ASSERT_EQ(TB(MeFileClose)(closedFile), 0);
    alignas(16) unsigned char hostMemory[256] = {};
    std::memset(hostMemory, 0x5A, sizeof hostMemory);

    struct Case {
        const char* what;
        MeHandle handle;
    };
    const std::vector<Case> handles = {
        {"null", nullptr}, {"closed session", closedSession}, {"closed file", closedFile}, {"host memory", hostMemory}};
    for (const Case& c : handles) {
        SCOPED_TRACE(c.what);
        MeHandle h = c.handle;
        char buffer[64] = {};
        std::uint32_t word = 0;
        std::int32_t days = 0;
        EXPECT_EQ(TB(MeLoginSession)(h, "Eastside", "secret"), -1);
        EXPECT_EQ(TB(MeLoginGuestSession)(h), -1);
        EXPECT_EQ(TB(MeLogoutSession)(h), 0);
        EXPECT_EQ(TB(MeChangePassword)(h, "x"), -1);
        EXPECT_EQ(TB(MeVerifyOldPassword)(h, "x"), -1);
        EXPECT_EQ(TB(MeIsValidSession)(h), 0);
        EXPECT_EQ(TB(MeLoginType)(h), 0);
        EXPECT_EQ(TB(MeAdminLoggedIn)(h), 0);
        EXPECT_EQ(TB(MeUserID)(h, &word, buffer, sizeof buffer), -1);
        EXPECT_EQ(TB(MeAdminName)(h, buffer, sizeof buffer), -1);
        EXPECT_EQ(TB(MePostOfficeName)(h, buffer, sizeof buffer), -1);
        EXPECT_EQ(TB(MePostOfficePath)(h, buffer, sizeof buffer), -1);
        EXPECT_EQ(TB(MePostOfficeCreateDate)(h, &word), -1);
        EXPECT_EQ(TB(MePostOfficeLifetime)(h, &days), -1);
        EXPECT_EQ(TB(MeLastReclaimDateTime)(h, &word, &word), -1);
        EXPECT_EQ(TB(MePONeedsReclaim)(h), 0);
        EXPECT_EQ(TB(MeCreatePO)(h, "Eastside", "secret", 0), -1);
        EXPECT_EQ(TB(MeDestroyPO)(h), -1);
        EXPECT_EQ(TB(MeGetProfile)(h, 1, buffer), -1);
        EXPECT_EQ(TB(MeSetProfile)(h, 1, buffer), -1);
        EXPECT_EQ(TB(MeTrashEnabled)(h), 0);
        EXPECT_EQ(TB(MeGetAutoReceipt)(h), 0);
        TB(MeSetAutoReceipt)(h, 0);
        TB(MeSetSender)(h, 1, 2, 3);
        TB(MeSetTaskCallBack)(h, nullptr);
        TB(MeSetSessionErrorProc)(h, nullptr);
        EXPECT_EQ(TB(MeCloseSession)(h), 0);

        EXPECT_EQ(TB(MeItemOpen)(h, 0x10000, 1), nullptr);
        EXPECT_EQ(TB(MeItemRead)(h, buffer, sizeof buffer), 0u);
        EXPECT_EQ(TB(MeItemWrite)(h, buffer, sizeof buffer), 0u);
        EXPECT_EQ(TB(MeItemSeek)(h, 0, 0), 0u);
        EXPECT_EQ(TB(MeItemTell)(h), 0u);
        EXPECT_EQ(TB(MeItemGetAttribute)(h, 0x20000014, buffer), -1);
        EXPECT_EQ(TB(MeItemSetAttribute)(h, 0x20000014, buffer), -1);
        EXPECT_EQ(TB(MeItemClose)(h), -1);

        EXPECT_EQ(TB(MeOpenPCX)(h), nullptr);
        EXPECT_EQ(TB(MeReadPCX)(h, 7, sizeof buffer, buffer), -1);
        EXPECT_EQ(TB(MeTellPCX)(h), 0u);
        EXPECT_EQ(TB(MeSeekPCX)(h, 0), -1);
        EXPECT_EQ(TB(MeClosePCX)(h), 0);

        EXPECT_EQ(TB(MeFileOpen)(h, reference.c_str(), 0), nullptr);
        EXPECT_EQ(TB(MeFileRead)(h, buffer, sizeof buffer), 65535u);
        EXPECT_EQ(TB(MeFileWrite)(h, buffer, sizeof buffer), 65535u);
        EXPECT_EQ(TB(MeFileSeek)(h, 0, 0), 0u);
        EXPECT_EQ(TB(MeFileSize)(h), 0u);
        EXPECT_EQ(TB(MeFileSpace)(h), 0u);
        EXPECT_EQ(TB(MeFileClose)(h), -4);
    }
    for (unsigned char b : hostMemory) ASSERT_EQ(b, 0x5A);
    // The live session was not disturbed by any of it.
    EXPECT_EQ(TB(MeLoginType)(session), 3);
}

TEST_F(TessbaseSessionTest, AHostFileIsMadeWrittenReadAndClosed) {
    const std::string reference = "HOSTREF" + (dir / "host.bin").string();
    // Mode 0x80 makes the file, then opens it read-write (2).
    MeHandle file = TB(MeFileOpen)(session, reference.c_str(), 0x80 | 2);
    ASSERT_NE(file, nullptr);
    const char text[] = "the host's own bytes";
    EXPECT_EQ(TB(MeFileWrite)(file, text, sizeof text), sizeof text);
    EXPECT_EQ(TB(MeFileSize)(file), sizeof text);
    EXPECT_NE(TB(MeFileSpace)(file), 0u);
    EXPECT_EQ(TB(MeFileSeek)(file, 4, 0), 4u);
    EXPECT_EQ(TB(MeFileSeek)(file, -2, 2), sizeof text - 2);
    EXPECT_EQ(TB(MeFileSeek)(file, 1, 1), sizeof text - 1);
    // A position before the start is a failed seek: 0, and the file stays put.
    EXPECT_EQ(TB(MeFileSeek)(file, -1, 0), 0u);
    EXPECT_EQ(TB(MeFileSeek)(file, -100, 1), 0u);
    EXPECT_EQ(TB(MeFileSeek)(file, 0, 1), sizeof text - 1);
    EXPECT_EQ(TB(MeFileClose)(file), 0);

    // Reopened for reading (0) without making it again: the bytes are there.
    file = TB(MeFileOpen)(session, reference.c_str(), 0);
    ASSERT_NE(file, nullptr);
    char back[64] = {};
    EXPECT_EQ(TB(MeFileRead)(file, back, sizeof back), sizeof text);
    EXPECT_STREQ(back, text);
    EXPECT_EQ(TB(MeFileRead)(file, back, sizeof back), 0u);  // at the end
    EXPECT_EQ(TB(MeFileClose)(file), 0);

    // A file that is not there does not open without 0x80.
    const std::string missing = "HOSTREF" + (dir / "missing.bin").string();
    EXPECT_EQ(TB(MeFileOpen)(session, missing.c_str(), 0), nullptr);
    // The name starts at the eighth character: a shorter text names nothing.
    for (const char* shortText : {"", "1234567", "HOSTRE"})
        EXPECT_EQ(TB(MeFileOpen)(session, shortText, 0x82), nullptr);
    EXPECT_EQ(TB(MeFileOpen)(session, nullptr, 0x82), nullptr);
}

// The application MeRegisterApp names reaches the sessions opened after it;
// the post office refuses an identifier below its minimum (0 here, and
// 0xFFFF is -1 as the engine compares it) by ending the process.
TEST_F(TessbaseSessionTest, RegisteringTwiceKeepsTheSecondForLaterSessionsOnly) {
    TB(MeRegisterApp)("first", 1);
    MeHandle before = TB(MeOpenSession)(folder.c_str());
    TB(MeRegisterApp)("second", 0xFFFF);
    MeHandle after = TB(MeOpenSession)(folder.c_str());
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EXIT(
        {
            if (TB(MeLoginSession)(before, "Eastside", "secret") != 0) std::_Exit(3);
            (void)TB(MeLoginSession)(after, "Eastside", "secret");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(kExitEngineFatal), "");
    TB(MeRegisterApp)("third", 2);
    EXPECT_EQ(TB(MeCloseSession)(after), 0);
    EXPECT_EQ(TB(MeCloseSession)(before), 0);
}

TEST_F(TessbaseSessionTest, RegisteredSessionPairsTakeTheLastOfEachAndWriteTheStatus) {
    const std::uint16_t good = 1, bad = 0xFFFF;
    const char* name = "pairs";
    const auto pairName = reinterpret_cast<std::uintptr_t>(name);
    const auto goodId = reinterpret_cast<std::uintptr_t>(&good);
    const auto badId = reinterpret_cast<std::uintptr_t>(&bad);
    struct Case {
        const char* what;
        std::vector<MeAttributePair> pairs;
        bool nullPairs;
        bool refused;  // the identifier the session ends with is below the minimum
    };
    const std::vector<Case> cases = {
        {"the later identifier wins",
         {{0x2000001C, badId}, {0x1000002C, pairName}, {0x2000001C, goodId}},
         false,
         false},
        {"the later identifier wins, refused", {{0x2000001C, goodId}, {0x2000001C, badId}}, false, true},
        {"no name pair: the empty name", {{0x2000001C, goodId}, {0x7777, 0}}, false, false},
        {"other identifiers are ignored", {{0x1000002C, pairName}, {0x2000001D, badId}}, false, false},
        {"null pairs with a count", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::int16_t status = 5;
        MeHandle s = TB(MeOpenRegisteredSession)(folder.c_str(), 0, &status, c.nullPairs ? nullptr : c.pairs.data(),
                                                 c.nullPairs ? 3 : static_cast<std::uint16_t>(c.pairs.size()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(status, 0);
        if (c.refused) {
            EXPECT_EXIT((void)TB(MeLoginSession)(s, "Eastside", "secret"), ::testing::ExitedWithCode(kExitEngineFatal),
                        "");
        } else {
            EXPECT_EQ(TB(MeLoginSession)(s, "Eastside", "secret"), 0);
        }
        EXPECT_EQ(TB(MeCloseSession)(s), 0);
    }
    // Without a status word the session is still made.
    MeHandle s = TB(MeOpenRegisteredSession)(folder.c_str(), 0, nullptr, nullptr, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TB(MeCloseSession)(s), 0);
}

// After every early return the lock is free: another thread enters.
TEST_F(TessbaseSessionTest, EveryEarlyReturnLeavesTheLock) {
    alignas(16) unsigned char hostMemory[64] = {};
    struct Case {
        const char* what;
        std::function<long()> call;
        long expected;
    };
    char buffer[128] = {};
    std::uint32_t word = 0;
    const std::vector<Case> cases = {
        {"null session", [] { return (long)TB(MeLoginSession)(nullptr, "a", "b"); }, -1},
        {"made-up session", [&] { return (long)TB(MeLoginType)(hostMemory); }, 0},
        {"null item read", [&] { return (long)TB(MeItemRead)(nullptr, buffer, 4); }, 0},
        {"made-up item close", [&] { return (long)TB(MeItemClose)(hostMemory); }, -1},
        {"null item open", [] { return (long)(TB(MeItemOpen)(nullptr, 0x10000, 1) != nullptr); }, 0},
        {"null item attribute", [&] { return (long)TB(MeItemGetAttribute)(nullptr, 0x20000014, buffer); }, -1},
        {"null picture read", [&] { return (long)TB(MeReadPCX)(nullptr, 7, 128, buffer); }, -1},
        {"null picture open", [] { return (long)(TB(MeOpenPCX)(nullptr) != nullptr); }, 0},
        {"null file read", [&] { return (long)TB(MeFileRead)(nullptr, buffer, 4); }, 65535},
        {"null file close", [] { return (long)TB(MeFileClose)(nullptr); }, -4},
        {"short file reference", [&] { return (long)(TB(MeFileOpen)(session, "abc", 0x82) != nullptr); }, 0},
        {"file before its start",
         [&] {
             const std::string ref = "HOSTREF" + (dir / "lock.bin").string();
             MeHandle f = TB(MeFileOpen)(session, ref.c_str(), 0x82);
             const long at = TB(MeFileSeek)(f, -5, 0);
             (void)TB(MeFileClose)(f);
             return at;
         },
         0},
        {"short user buffer", [&] { return (long)TB(MeUserID)(session, &word, buffer, 2); }, -41},
        {"short name buffer", [&] { return (long)TB(MePostOfficeName)(session, buffer, 2); }, 0},
        {"short path buffer", [&] { return (long)TB(MePostOfficePath)(session, buffer, 1); }, -41},
        {"null out word", [&] { return (long)TB(MePostOfficeCreateDate)(session, nullptr); }, -1},
        {"profile without a buffer", [&] { return (long)TB(MeGetProfile)(session, 1, nullptr); }, -1},
        {"valid flag", [&] { return (long)TB(MeIsValidSession)(session); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
        ASSERT_TRUE(AnotherThreadEnters());
    }
}

// The task procedure runs with the lock held: it may call exports again on
// its own thread while another thread waits until the creation is done.
struct TaskWatch {
    std::atomic<bool> waiterDone{false};
    std::unique_ptr<std::thread> waiter;
    int calls = 0;
    int doneWhileHeld = 0;
    std::uint16_t version = 0;
    std::uint16_t loginType = 99;
    std::uint32_t count = 99;
};
TaskWatch* g_watch = nullptr;

std::int16_t WatchingTask(CTaskProgress* progress) {
    TaskWatch& w = *g_watch;
    if (w.calls++ == 0) {
        w.waiter = std::make_unique<std::thread>([&w] {
            (void)TB(MeLoginType)(nullptr);
            w.waiterDone = true;
        });
    }
    if (w.waiterDone) ++w.doneWhileHeld;
    w.version = TB(MeVersion)();
    w.loginType = TB(MeLoginType)(progress->object);
    w.count = TB(MeCount)(progress->object);
    return 0;
}

TEST(TessbaseLockTest, ATaskProcedureCallsExportsWhileAnotherThreadWaits) {
    orvo::testing::ScratchDir dir("po");
    const std::string folder = dir.str();
    TaskWatch watch;
    g_watch = &watch;
    MeHandle creator = TB(MeOpenServiceSession)(folder.c_str(), "test", 1, 0);
    ASSERT_NE(creator, nullptr);
    TB(MeSetTaskCallBack)(creator, WatchingTask);
    ASSERT_EQ(TB(MeCreatePO)(creator, "Eastside", "secret", 0), 0);
    ASSERT_GT(watch.calls, 1);
    EXPECT_EQ(watch.doneWhileHeld, 0);
    EXPECT_EQ(watch.version, 198);
    EXPECT_EQ(watch.loginType, 0);  // the creating session, with no login
    EXPECT_EQ(watch.count, 0u);     // a session is no list
    ASSERT_TRUE(watch.waiter);
    watch.waiter->join();
    EXPECT_TRUE(watch.waiterDone);
    TB(MeSetTaskCallBack)(creator, nullptr);
    EXPECT_EQ(TB(MeCloseSession)(creator), 0);
    g_watch = nullptr;
}

// An item written and read back through an item handle, and a picture
// reader over the same item list; then the item-list requests that return
// early leave the lock free too.
// A post office with one local user, Alma Reed, logged in.
class TessbaseUserTest : public orvo::postoffice::testing::TessbasePostOfficeTest {
protected:
    void SetUp() override {
        MakePostOffice();
        ASSERT_EQ(CreateEntry("Reed, Alma", 'L', "", "pw"), 0);
        alma_ = Login("Alma Reed", "pw");
        ASSERT_NE(alma_, nullptr);
    }

    MeHandle alma_ = nullptr;
};

TEST_F(TessbaseUserTest, AUserLogsInChangesAndVerifiesHerPassword) {
    // User number 1 is the post office's owner when none is named, an
    // administrator; the next user is a plain one.
    EXPECT_EQ(TB(MeLoginType)(alma_), 2);
    EXPECT_EQ(TB(MeAdminLoggedIn)(alma_), 1);
    ASSERT_EQ(CreateEntry("Lund, Ben", 'L', "", "pw"), 0);
    MeHandle ben = Login("Ben Lund", "pw");
    ASSERT_NE(ben, nullptr);
    EXPECT_EQ(TB(MeLoginType)(ben), 1);
    EXPECT_EQ(TB(MeAdminLoggedIn)(ben), 0);
    std::uint32_t number = 0;
    char name[128] = {};
    ASSERT_EQ(TB(MeUserID)(alma_, &number, name, sizeof name), 0);
    EXPECT_NE(number, 0u);
    EXPECT_STREQ(name, "Alma Reed");

    EXPECT_EQ(TB(MeVerifyOldPassword)(alma_, "pw"), 0);
    EXPECT_EQ(TB(MeVerifyOldPassword)(alma_, "wrong"), -6);
    ASSERT_EQ(TB(MeChangePassword)(alma_, "another"), 0);
    EXPECT_EQ(TB(MeVerifyOldPassword)(alma_, "another"), 0);
    EXPECT_EQ(TB(MeVerifyOldPassword)(alma_, "pw"), -6);
    // The new password is the one a new login takes.
    EXPECT_EQ(Login("Alma Reed", "pw"), nullptr);
    EXPECT_NE(Login("Alma Reed", "another"), nullptr);
}

class TessbaseItemsTest : public TessbaseUserTest {
protected:
    void SetUp() override {
        TessbaseUserTest::SetUp();
        if (HasFatalFailure()) return;
        items_ = Open(alma_, Open(alma_, nullptr, 133), 134);
        ASSERT_NE(items_, nullptr);
        ASSERT_EQ(TB(MeCreate)(items_, "body.txt"), 0);
    }

    MeHandle items_ = nullptr;
};

// The raw stream of a three-part item's part 1.
constexpr std::uint32_t kRawPartOne = 1;
constexpr std::uint32_t kItemAttrSize = 0x4000001f;

TEST_F(TessbaseItemsTest, AnItemIsWrittenAndReadBackThroughItsHandle) {
    MeHandle writer = TB(MeItemOpen)(items_, kRawPartOne, 2);
    ASSERT_NE(writer, nullptr);
    const std::string text = "the item's own bytes";
    EXPECT_EQ(TB(MeItemWrite)(writer, text.data(), text.size()), text.size());
    EXPECT_EQ(TB(MeItemClose)(writer), 0);
    // Closed: the handle is refused, not used.
    EXPECT_EQ(TB(MeItemTell)(writer), 0u);
    EXPECT_EQ(TB(MeItemClose)(writer), -1);

    MeHandle reader = TB(MeItemOpen)(items_, kRawPartOne, 1);
    ASSERT_NE(reader, nullptr);
    std::uint32_t size = 0;
    EXPECT_EQ(TB(MeItemGetAttribute)(reader, kItemAttrSize, &size), 0);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(TB(MeItemGetAttribute)(reader, 0x7777, &size), -1);
    char back[64] = {};
    EXPECT_EQ(TB(MeItemRead)(reader, back, sizeof back), text.size());
    EXPECT_EQ(std::string(back), text);
    EXPECT_EQ(TB(MeItemSeek)(reader, 4, 0), 4u);
    EXPECT_EQ(TB(MeItemRead)(reader, back, 3), 3u);
    EXPECT_EQ(std::string(back, 3), text.substr(4, 3));
    EXPECT_EQ(TB(MeItemClose)(reader), 0);

    // A format that names no kind opens nothing; neither does a list that
    // is not an item list.
    EXPECT_EQ(TB(MeItemOpen)(items_, 0x90001, 1), nullptr);
    EXPECT_EQ(TB(MeItemOpen)(directory_, kRawPartOne, 1), nullptr);
}

TEST_F(TessbaseItemsTest, APictureItemIsReadThroughAPictureReader) {
    // An 8 x 2 one-bit picture, one literal byte a line.
    std::vector<std::uint8_t> pcx(128, 0);
    pcx[0] = 10;  // manufacturer
    pcx[1] = 5;   // version
    pcx[2] = 1;   // run-length encoded
    pcx[3] = 1;   // one bit a pixel
    pcx[8] = 7;   // xmax
    pcx[10] = 1;  // ymax
    pcx[65] = 1;  // one plane
    pcx[66] = 1;  // one byte a line
    pcx.push_back(0x55);
    pcx.push_back(0x2A);
    const std::string picture = (dir_ / "picture.pcx").string();
    orvo::testing::WriteAll(picture, pcx);
    ASSERT_EQ(TB(MeSetAttribute)(items_, 16, picture.c_str()), 0);

    MeHandle reader = TB(MeOpenPCX)(items_);
    ASSERT_NE(reader, nullptr);
    unsigned char header[128] = {};
    ASSERT_EQ(TB(MeReadPCX)(reader, 7, sizeof header, header), 128);
    EXPECT_EQ(header[0], 10);
    EXPECT_EQ(header[8], 7);
    unsigned char line = 0;
    EXPECT_EQ(TB(MeReadPCX)(reader, 1, 1, &line), 1);
    EXPECT_EQ(line, 0x55);
    EXPECT_EQ(TB(MeReadPCX)(reader, 1, 1, &line), 1);
    EXPECT_EQ(line, 0x2A);
    // The content stream stands past the header and both data bytes; it is
    // sought only at or past the header.
    EXPECT_EQ(TB(MeTellPCX)(reader), 130u);
    EXPECT_EQ(TB(MeSeekPCX)(reader, 128), 0);
    EXPECT_EQ(TB(MeTellPCX)(reader), 128u);
    EXPECT_EQ(TB(MeSeekPCX)(reader, 0), -1);
    EXPECT_EQ(TB(MeClosePCX)(reader), 0);
    // Closed: refused, and a second close is ignored.
    EXPECT_EQ(TB(MeReadPCX)(reader, 7, sizeof header, header), -1);
    EXPECT_EQ(TB(MeTellPCX)(reader), 0u);
    EXPECT_EQ(TB(MeClosePCX)(reader), 0);
}

TEST_F(TessbaseItemsTest, ItemRequestsThatReturnEarlyLeaveTheLock) {
    // Part 1 only: the three-part item has no part 0.
    MeHandle writer = TB(MeItemOpen)(items_, kRawPartOne, 2);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(TB(MeItemWrite)(writer, "x", 1), 1u);
    ASSERT_EQ(TB(MeItemClose)(writer), 0);
    const std::string out = (dir_ / "part0.out").string();
    EXPECT_EQ(TB(MeGetAttribute)(items_, 8, const_cast<char*>(out.c_str())), -16);
    ASSERT_TRUE(AnotherThreadEnters());
    EXPECT_EQ(TB(MeGetAttribute)(items_, 9, nullptr), -40);
    ASSERT_TRUE(AnotherThreadEnters());
    MeHandle reader = TB(MeItemOpen)(items_, kRawPartOne, 1);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(TB(MeItemGetAttribute)(reader, kItemAttrSize, nullptr), -1);
    ASSERT_TRUE(AnotherThreadEnters());
    EXPECT_EQ(TB(MeItemClose)(reader), 0);
}

}  // namespace
