#include "platform/base/cmdline/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/cmdline/exit_codes.h"

namespace orvo::cmdline {
namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the handler touches only lock-free atomics");

std::atomic<int> gDeferred{0};
std::atomic<int> gSignal{0};
// The first signal the handler itself noted: only a signal really sent
// ends the process by that signal (a test only notes one).
std::atomic<int> gCaught{0};
// The self-pipe: the handler writes a byte, the waker thread reads it.
std::atomic<int> gPipeRead{-1};
std::atomic<int> gPipeWrite{-1};

std::mutex gWakersMutex;
std::vector<std::function<void()>*>& Wakers() {
    static auto* wakers = new std::vector<std::function<void()>*>();  // lives as long as the waker thread
    return *wakers;
}

void CallWakers() {
    std::lock_guard<std::mutex> lock(gWakersMutex);
    for (std::function<void()>* w : Wakers()) (*w)();
}

void Note(int signal) {
    int none = 0;
    gSignal.compare_exchange_strong(none, signal);
    const int fd = gPipeWrite.load();
    if (fd >= 0) {
        const int saved = errno;
        const char byte = 1;
        (void)!::write(fd, &byte, 1);  // a full pipe already wakes the reader
        errno = saved;
    }
}

// The default action back and the signal sent again, so the process ends
// by it and its parent sees so (a shell stops the loop it runs us in).
// Async-signal-safe.
void RaiseAgain(int signal) {
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    (void)::sigaction(signal, &sa, nullptr);
    (void)::raise(signal);
    // Blocked inside the handler (and in a thread that blocks it), it waits
    // for this.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    (void)::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

void OnSignal(int signal) {
    if (gDeferred.load() > 0) {
        int none = 0;
        gCaught.compare_exchange_strong(none, signal);
        Note(signal);
        return;
    }
    RaiseAgain(signal);
}

void MakePipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;  // waits then end only at their own safe points
        // The handler must never block on a full pipe.
        (void)::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        gPipeRead = fds[0];
        gPipeWrite = fds[1];
    });
}

// Reads the pipe for as long as the process lives and calls the wakers for
// each signal noted.
void StartWakerThread() {
    const int fd = gPipeRead.load();
    if (fd < 0) return;
    std::thread([fd] {
        for (;;) {
            char byte;
            const ssize_t n = ::read(fd, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            CallWakers();
        }
    }).detach();
}

}  // namespace

void CatchInterrupts() {
    MakePipe();
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // A file call the signal falls into goes on as if nothing happened.
    sa.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM}) {
        // Whoever started us with the signal ignored (a script's background
        // job, nohup) meant it to be.
        struct sigaction was = {};
        if (::sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        (void)::sigaction(signal, &sa, nullptr);
    }
}

void EndByCaughtInterrupt() {
    const int signal = gCaught.load();
    if (signal == 0) return;
    // What the program printed is kept, as a return from main would keep it.
    std::cout.flush();
    std::cerr.flush();
    (void)std::fflush(nullptr);
    RaiseAgain(signal);
    ::_exit(kExitSignalBase + signal);  // only when the signal could not end us
}

DeferInterrupts::DeferInterrupts() { ++gDeferred; }
DeferInterrupts::~DeferInterrupts() { --gDeferred; }

int InterruptSignal() { return gSignal.load(); }
bool Interrupted() { return gSignal.load() != 0; }

const char* InterruptName() {
    switch (gSignal.load()) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "";
    }
}

int ExitCodeAfterInterrupt(int code) {
    const int signal = gSignal.load();
    return signal != 0 ? kExitSignalBase + signal : code;
}

InterruptWaker::InterruptWaker(std::function<void()> wake)
    : wake_(std::make_unique<std::function<void()>>(std::move(wake))) {
    static std::once_flag once;
    std::call_once(once, [] {
        // A process that never caught the signals (a test) still wakes for
        // the ones it notes itself.
        MakePipe();
        StartWakerThread();
    });
    std::lock_guard<std::mutex> lock(gWakersMutex);
    Wakers().push_back(wake_.get());
    if (Interrupted()) (*wake_)();
}

InterruptWaker::~InterruptWaker() {
    std::lock_guard<std::mutex> lock(gWakersMutex);
    std::erase(Wakers(), wake_.get());
}

bool ReadInputUntilInterrupted(int fd, std::string* out) {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    bool ok = false;
    {
        // The waker only writes a byte: the poll below hears it.
        InterruptWaker waker([w = wake[1]] { (void)!::write(w, "x", 1); });
        char buf[8192];
        for (;;) {
            if (Interrupted()) break;
            pollfd p[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (p[1].revents) continue;  // Interrupted() ends the loop
            if (!p[0].revents) continue;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                break;
            }
            if (n == 0) {
                ok = true;
                break;
            }
            out->append(buf, static_cast<std::size_t>(n));
        }
    }
    const int saved = errno;
    ::close(wake[0]);
    ::close(wake[1]);
    errno = saved;
    return ok;
}

void NoteInterruptForTesting(int signal) { Note(signal); }

void ForgetInterruptForTesting() {
    gSignal = 0;
    gCaught = 0;
}

}  // namespace orvo::cmdline
