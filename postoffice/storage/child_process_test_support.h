// Client processes of the multi-process storage tests: each child runs a
// body with engine objects of its own (its files opened after the fork) and
// ends with the body's status; a fatal engine error ends it with the fatal
// exit status, an exception with 98. Nothing here watches the clock: a
// child dies with the test process (so a hang ends at the test's timeout),
// and children left over are killed with the object. Also the count of locks
// lslocks shows on files. Used from the test's own thread.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"

namespace orvo::postoffice::testsupport {

class ChildProcesses {
public:
    // Retries in the children pause `pauseMs` (the engine waits 100 ms).
    explicit ChildProcesses(std::uint32_t pauseMs) : pauseMs_(pauseMs) {}
    ~ChildProcesses() {
        for (pid_t p : children_) {
            if (p > 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
        }
    }
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    template <typename F>
    pid_t Spawn(F body) {
        std::fflush(nullptr);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid != 0) {
            children_.push_back(pid);
            return pid;
        }
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(95);
        SetProcessEndHook(nullptr);
        const std::uint32_t ms = pauseMs_;
        SetPauseHook([ms](std::uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
        int status = 99;
        try {
            status = body();
        } catch (...) {
            status = 98;
        }
        _exit(status);
    }
    // Waits for the child to end: its exit status, -1 when it died of a
    // signal (given in *signal).
    int Wait(pid_t pid, int* signal = nullptr) {
        int st = 0;
        if (waitpid(pid, &st, 0) != pid) return -1;
        return Ended(pid, st, signal);
    }
    // Waits until `ready` holds, checking every few milliseconds; false (and
    // the child reaped) when the child ended first.
    template <typename Ready>
    bool AwaitWhileRunning(pid_t pid, Ready ready) {
        while (!ready()) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                Ended(pid, st, nullptr);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    int Ended(pid_t pid, int st, int* signal) {
        for (pid_t& p : children_)
            if (p == pid) p = 0;
        if (signal) *signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    std::uint32_t pauseMs_;
    std::vector<pid_t> children_;
};

// The files among `paths` that some open file description holds a lock on,
// counted. Share modes and byte-range locks of the file layer are
// open-file-description locks, so every handle still open on a file, in any
// process (this one too), shows here. Asked of the kernel file by file
// (F_OFD_GETLK through a description of our own, over the whole file): the
// system-wide lock list (/proc/locks, what lslocks reads) comes a page per
// read, and locks other processes take or drop between two reads shift its
// lines, so a lock held all along can be missed or a dropped one counted.
inline int LocksOnFiles(const std::vector<std::string>& paths) {
    int n = 0;
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;  // no file, no lock
        struct flock probe = {};
        probe.l_type = F_WRLCK;  // a write lock conflicts with every lock
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 0;  // to the largest offset, the share-mode bytes too
        const int r = ::fcntl(fd, F_OFD_GETLK, &probe);
        EXPECT_EQ(r, 0) << path << ": " << std::strerror(errno);
        ::close(fd);
        if (r == 0 && probe.l_type != F_UNLCK) ++n;
    }
    return n;
}

// The file's dirty cached blocks other than the header (block 0): EndUpdate
// writes these first and the header last, so a writer made to fail write
// number n + 1 stops just before its header reaches the disk.
inline int DirtyBlocksBesidesTheHeader(CDbFile& db) {
    int n = 0;
    for (std::size_t i = 1; i < db.Slots().size(); ++i) {
        const CDbFile::Slot& slot = db.Slots()[i];
        if (slot.entry < 0) continue;
        const CacheEntry& e = db.Cache()->Entries()[static_cast<std::size_t>(slot.entry)];
        if (e.owner == db.OwnerId() && e.block == slot.block && e.dirty) ++n;
    }
    return n;
}

}  // namespace orvo::postoffice::testsupport
