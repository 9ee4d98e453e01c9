/* Preloaded into a program a test runs (testing::CountSteps,
 * testing::CountRunSteps, testing::RunKilledAtStep): counts the program's
 * steps that change files (each write, resize, rename, delete and folder
 * made or removed it asks of the system) and ends it with SIGKILL just
 * before the step the test chose, as a crash there would. The file layer's
 * own kill points serve code that runs inside the test's process; a
 * program run as a person runs it is another process, reached only this
 * way. A kill tied to the run's steps falls at the same place of the run
 * however loaded the machine is. Beside the steps it tallies the flushes to
 * the disk (fdatasync, fsync: no steps, they change no file) and the
 * renames among the steps, so a test can hold what a whole run costs.
 *
 * ORVO_KILL_AT_STEP (1 = the first step) chooses the step; the tallies so
 * far are kept in the file ORVO_STEP_COUNT_FILE names (steps, flushes and
 * renames, one fixed-width line each), written at every change so they
 * stand however the program ends. C without sanitizers: the shell that
 * starts the program loads it too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum { kSteps, kFlushes, kRenames, kTallies };
static long tallies[kTallies];
static long killAt;
static int countFd = -1;

typedef ssize_t (*PwriteFn)(int, const void*, size_t, off_t);

/* Line `which` of the count file: 20 digits and a line end. */
static void WriteTally(int which, long n) {
    static PwriteFn realWrite;
    if (!realWrite) realWrite = (PwriteFn)dlsym(RTLD_NEXT, "pwrite");
    char text[24];
    const int length = snprintf(text, sizeof text, "%20ld\n", n);
    if (realWrite && length == 21) (void)realWrite(countFd, text, (size_t)length, (off_t)which * 21);
}

__attribute__((constructor)) static void Start(void) {
    const char* at = getenv("ORVO_KILL_AT_STEP");
    const char* file = getenv("ORVO_STEP_COUNT_FILE");
    if (at) killAt = strtol(at, NULL, 10);
    if (file) countFd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (countFd >= 0)
        for (int which = 0; which < kTallies; ++which) WriteTally(which, 0);
}

static void Tally(int which) {
    const long n = __atomic_add_fetch(&tallies[which], 1, __ATOMIC_SEQ_CST);
    if (which == kSteps && n == killAt) raise(SIGKILL);
    if (countFd >= 0) WriteTally(which, n);
}

static void Step(void) { Tally(kSteps); }

/* Each counts what `counted` says, then does what the system's own does. */
#define ORVO_CALL(ret, name, params, args, counted)          \
    __attribute__((visibility("default"))) ret name params { \
        typedef ret(*Next) params;                           \
        static Next next;                                    \
        counted;                                             \
        if (!next) next = (Next)dlsym(RTLD_NEXT, #name);     \
        return next args;                                    \
    }
#define ORVO_STEP(ret, name, params, args) ORVO_CALL(ret, name, params, args, Step())
/* A rename is tallied once the step is taken (not when the kill falls there). */
#define ORVO_RENAME(ret, name, params, args) ORVO_CALL(ret, name, params, args, (Step(), Tally(kRenames)))

ORVO_STEP(ssize_t, pwrite, (int fd, const void* b, size_t n, off_t at), (fd, b, n, at))
ORVO_STEP(ssize_t, pwrite64, (int fd, const void* b, size_t n, off_t at), (fd, b, n, at))
ORVO_STEP(int, ftruncate, (int fd, off_t size), (fd, size))
ORVO_STEP(int, ftruncate64, (int fd, off_t size), (fd, size))
ORVO_RENAME(int, rename, (const char* from, const char* to), (from, to))
ORVO_RENAME(int, renameat, (int fromDir, const char* from, int toDir, const char* to), (fromDir, from, toDir, to))
ORVO_RENAME(int, renameat2, (int fromDir, const char* from, int toDir, const char* to, unsigned flags),
            (fromDir, from, toDir, to, flags))
ORVO_STEP(int, unlink, (const char* path), (path))
ORVO_STEP(int, unlinkat, (int dir, const char* path, int flags), (dir, path, flags))
ORVO_STEP(int, mkdir, (const char* path, mode_t mode), (path, mode))
ORVO_STEP(int, mkdirat, (int dir, const char* path, mode_t mode), (dir, path, mode))
ORVO_STEP(int, rmdir, (const char* path), (path))
ORVO_CALL(int, fdatasync, (int fd), (fd), Tally(kFlushes))
ORVO_CALL(int, fsync, (int fd), (fd), Tally(kFlushes))
