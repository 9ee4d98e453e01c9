#include "platform/base/cmdline/interrupt.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/base/testing/testing.h"

namespace orvo::cmdline {
namespace {

// A real signal, in a child process of its own: it ends the child by the
// signal (the wait status a shell reads to stop a loop), at once or, while
// deferred, once the child has gone on (saying so on a pipe) and ends by
// what it caught. A child started with the signal ignored, as a script
// starts a background job, ignores it: it goes on and exits as it would.
TEST(Interrupts, EndTheProcessByTheSignalUnlessItWasIgnored) {
    const struct {
        int signal;
        bool deferred;
        bool startedIgnoring;
    } cases[] = {
        {SIGINT, false, false}, {SIGINT, true, false}, {SIGTERM, false, false}, {SIGTERM, true, false},
        {SIGINT, false, true},  {SIGINT, true, true},  {SIGTERM, false, true},  {SIGTERM, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signal == SIGINT ? "SIGINT" : "SIGTERM") + (c.deferred ? " deferred" : "") +
                     (c.startedIgnoring ? " started ignoring it" : ""));
        int wentOn[2];
        ASSERT_EQ(::pipe(wentOn), 0);
        testing::ForkedChild child = testing::ForkedChild::Fork();
        ASSERT_GE(child.pid(), 0);
        if (child.inChild()) {
            ::close(wentOn[0]);
            if (c.startedIgnoring) std::signal(c.signal, SIG_IGN);
            CatchInterrupts();
            std::optional<DeferInterrupts> deferred;
            if (c.deferred) deferred.emplace();
            std::raise(c.signal);
            // Only a deferred or an ignored signal comes back here.
            const char noted = !Interrupted() ? '-' : InterruptSignal() == c.signal ? 'y' : 'n';
            (void)!::write(wentOn[1], &noted, 1);
            deferred.reset();
            EndByCaughtInterrupt();
            ::_exit(kExitOk);
        }
        ::close(wentOn[1]);
        char said = 0;
        const ssize_t n = ::read(wentOn[0], &said, 1);
        ::close(wentOn[0]);
        const int status = child.Wait();
        ASSERT_NE(status, -1);
        if (c.startedIgnoring) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitOk) << "wait status " << status;
            EXPECT_EQ(n, 1);
            EXPECT_EQ(said, '-');
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "wait status " << status;
        EXPECT_EQ(n, c.deferred ? 1 : 0);
        if (c.deferred) {
            EXPECT_EQ(said, 'y');
        }
    }
}

TEST(Interrupts, NamesAndExitCodes) {
    ForgetInterruptForTesting();
    EXPECT_FALSE(Interrupted());
    EXPECT_EQ(InterruptName(), std::string());
    EXPECT_EQ(ExitCodeAfterInterrupt(kExitRefused), kExitRefused);
    NoteInterruptForTesting(SIGTERM);
    NoteInterruptForTesting(SIGINT);  // the first one noted stays
    EXPECT_EQ(InterruptSignal(), SIGTERM);
    EXPECT_EQ(InterruptName(), std::string("SIGTERM"));
    EXPECT_EQ(ExitCodeAfterInterrupt(kExitRefused), 143);
    ForgetInterruptForTesting();
    NoteInterruptForTesting(SIGINT);
    EXPECT_EQ(InterruptName(), std::string("SIGINT"));
    EXPECT_EQ(ExitCodeAfterInterrupt(kExitOk), 130);
    // A signal nobody sent ends nothing: the test goes on.
    EndByCaughtInterrupt();
    ForgetInterruptForTesting();
}

// A loop that waits on its own condition hears of a signal through its
// waker, called on another thread; a waker made after the signal is called
// at once, and one that is gone is called no more.
TEST(Interrupts, WakersHearOfTheSignal) {
    ForgetInterruptForTesting();
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    {
        InterruptWaker waker([&] {
            std::lock_guard<std::mutex> lock(m);
            ++calls;
            cv.notify_all();
        });
        NoteInterruptForTesting(SIGINT);
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return calls > 0; });
    }
    int late = 0;
    {
        InterruptWaker again([&] { ++late; });
    }
    EXPECT_EQ(late, 1);
    ForgetInterruptForTesting();
    NoteInterruptForTesting(SIGINT);
    ForgetInterruptForTesting();
    std::lock_guard<std::mutex> lock(m);
    EXPECT_GE(calls, 1);
}

}  // namespace
}  // namespace orvo::cmdline
