/*
 * Tests the engine services: every string-table entry and the missing ids, and the recursive
 * engine lock across threads. It also checks the one-shot allocation failure and the pause
 * counting and cursor shape under a fake clock, with and without a hook. A last case reads
 * regional settings from the registry.
 */
#include "postoffice/storage/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/clock/clock.h"
#include "platform/desktop/registry/registry.h"
#include "postoffice/storage/intl.h"

namespace orvo::postoffice {
namespace {

TEST(EngineStrings, TableHoldsTheEngineTexts) {
    struct Case {
        int id;
        const char* text;
    };
    const Case cases[] = {{1, "Administrator"},
                          {3, " at "},
                          {4, "##Directory Updates"},
                          {5, "Automatic directory update"},
                          {6, "Message Log"},
                          {8, "Receipt of %s message"},
                          {9, "Drafts"},
                          {10, "Re"},
                          {11, ":"},
                          {12, "To: "},
                          {13, "cc: "},
                          {14, "Name: "},
                          {15, "Chng: "},
                          {16, "Locn: "},
                          {17, "Addr: "},
                          {18, "Cmts: "}};
    for (const auto& c : cases) {
        EXPECT_EQ(EngineString(c.id), c.text) << c.id;
        char buf[64];
        EXPECT_EQ(LoadEngineString(c.id, buf, sizeof buf), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buf, c.text);
    }
    // Ids 2 and 7 are the gaps in the table, while 0, 19 and -1 lie outside it. The buffer starts
    // as "junk" to show that it is cleared.
    for (int missing : {0, 2, 7, 19, -1}) {
        char buf[8] = "junk";
        EXPECT_EQ(LoadEngineString(missing, buf, sizeof buf), 0) << missing;
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(EngineString(missing), "");
    }
    char small[8];
    EXPECT_EQ(LoadEngineString(4, small, sizeof small), 7);  // cut to the buffer
    EXPECT_STREQ(small, "##Direc");
    // Size 0 returns 0 before the buffer is touched.
    EXPECT_EQ(LoadEngineString(4, small, 0), 0);
}

TEST(EngineLockTest, ReentrantForItsOwnerAndExclusiveForOthers) {
    // The lock is held through a unique_lock so the test can release it before the waiter thread
    // runs.
    std::unique_lock<std::recursive_mutex> outer(EngineLock());
    {
        EngineLockGuard inner(EngineLock());  // an export calling another export
    }
    // Another thread tries the lock and reports what it got.
    auto otherThreadGetsIt = [] {
        bool got = false;
        std::thread other([&] {
            // try_lock from a different thread fails while this thread owns the recursive mutex,
            // at any recursion depth.
            got = EngineLock().try_lock();
            if (got) EngineLock().unlock();
        });
        other.join();
        return got;
    };
    EXPECT_FALSE(otherThreadGetsIt()) << "held here, even after the inner guard let go";
    outer.unlock();
    std::atomic<bool> entered{false};
    // The waiter blocks while the lock is held, so reaching the check after join shows that
    // outer.unlock released it fully.
    std::thread waiter([&] {
        EngineLockGuard g(EngineLock());
        entered = true;
    });
    waiter.join();
    EXPECT_TRUE(entered);
}

TEST(EngineAllocTest, FailureSwitch) {
    void* a = EngineAlloc(16);
    EXPECT_NE(a, nullptr);
    // Counting from here, the first allocation (b) succeeds and the second (c) is null. The third
    // (d) succeeds again, so the failure happens once.
    alloc_fault::FailNth(2);
    void* b = EngineAlloc(16);
    void* c = EngineAlloc(16);
    void* d = EngineAlloc(16);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    for (void* p : {a, b, d}) EngineFree(p);
    // Freeing null does nothing, and EngineFree passes it straight to free.
    EngineFree(nullptr);
}

TEST(WaitPauseTest, CountsSleepsThroughTheClockAndTheHook) {
    clock::FakeSource fake;
    // With the fake source in scope, the pauses are recorded by the fake clock, so nine pauses of
    // 100 ms count as 900 ms without real waiting.
    clock::ScopedSource scope(fake);
    // Reset first, because the counter is process-wide and other tests may already have paused.
    ResetWaitCursor();
    for (int i = 0; i < 5; ++i) WaitPause(100);
    EXPECT_EQ(WaitCursor().shape, Cursor::EngineOwn);  // bit 2 of the counter 5
    // Four more pauses bring the counter to 9, binary 1001, whose bit 2 is clear.
    for (int i = 0; i < 4; ++i) WaitPause(100);
    EXPECT_EQ(WaitCursor().shape, Cursor::SystemWait);  // 9
    EXPECT_EQ(fake.sleeps(), 9);
    EXPECT_EQ(fake.sleptMs(), 900u);
    EXPECT_EQ(WaitCursor().counter, 9);
    int hooked = 0;
    // The hook receives the requested milliseconds instead of the clock. It is removed before the
    // checks so later pauses sleep through the clock again.
    SetPauseHook([&](std::uint32_t ms) { hooked += static_cast<int>(ms); });
    WaitPause(100);
    SetPauseHook(nullptr);
    EXPECT_EQ(hooked, 100);
    EXPECT_EQ(fake.sleeps(), 9);  // the hook replaced the sleep
}

TEST(IntlSettingsTest, ReadFromTheRegionalSettingsKey) {
    // The settings are saved here and restored at the end, so later tests see the values they had
    // before.
    IntlSettings saved = Intl();
    ASSERT_TRUE(
        registry::SetString(registry::Hive::CurrentUser, "Control Panel\\International", "sShortDate", "yyyy-MM-dd"));
    ASSERT_TRUE(registry::SetString(registry::Hive::CurrentUser, "Control Panel\\International", "iTime", "1"));
    // The settings are read again after the registry writes, and Intl() then holds the result.
    ReadIntlSettings();
    EXPECT_EQ(Intl().sShortDate, "yyyy-MM-dd");
    EXPECT_EQ(Intl().iTime, 1);
    EXPECT_EQ(Intl().sTime, ":");  // absent: the default
    // The date is laid out by the short-date pattern just read, with day and month padded to two
    // digits.
    EXPECT_EQ(FormatDate(5, 3, 104), "2004-03-05");
    SetIntlSettings(saved);
}

}  // namespace
}  // namespace orvo::postoffice
