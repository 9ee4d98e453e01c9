/* Preloaded into a program a test runs as a person runs it: fails the
 * reads of one file as the system would fail them, so a test can see what
 * the program makes of a read that fails (the file layer's fault table
 * reaches only code inside the test's own process).
 *
 * ORVO_FAIL_READ_PATH names the file (the path the program opens, or the
 * same file by another name); ORVO_FAIL_READ_HOW says how its reads fail:
 *  - "open": every open of it fails with ORVO_FAIL_READ_ERRNO (default
 *    EACCES), as a refused open would;
 *  - "read": it opens, and every read of it fails with ORVO_FAIL_READ_ERRNO
 *    (default EIO), as a disk's read error would;
 *  - "short": it opens, and its reads end ORVO_FAIL_READ_BYTES (default 0)
 *    bytes into it, as if the file ended there while its size says more.
 * ORVO_FAIL_READ_AFTER (default 0) lets that many reads of the file (over
 * all its descriptors) through first, so a test can reach a later step.
 * Nothing else changes. C without sanitizers: the shell that starts the
 * program loads it too. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum How { kNone, kOpen, kRead, kShort };
enum { kMaxFds = 4096 };

static enum How how = kNone;
static int failErrno;
static off_t shortAt;
static long readsLeft; /* reads let through before the fault */
static dev_t targetDev;
static ino_t targetIno;
static int haveTarget;
static const char* targetPath;
static unsigned char marked[kMaxFds]; /* descriptors open on the file */

__attribute__((constructor)) static void Start(void) {
    const char* path = getenv("ORVO_FAIL_READ_PATH");
    const char* what = getenv("ORVO_FAIL_READ_HOW");
    const char* err = getenv("ORVO_FAIL_READ_ERRNO");
    const char* bytes = getenv("ORVO_FAIL_READ_BYTES");
    const char* after = getenv("ORVO_FAIL_READ_AFTER");
    if (after) readsLeft = strtol(after, NULL, 10);
    if (!path || !what) return;
    targetPath = path;
    struct stat st;
    if (stat(path, &st) == 0) {
        targetDev = st.st_dev;
        targetIno = st.st_ino;
        haveTarget = 1;
    }
    if (strcmp(what, "open") == 0) {
        how = kOpen;
        failErrno = EACCES;
    } else if (strcmp(what, "read") == 0) {
        how = kRead;
        failErrno = EIO;
    } else if (strcmp(what, "short") == 0) {
        how = kShort;
    }
    if (err) failErrno = (int)strtol(err, NULL, 10);
    if (bytes) shortAt = (off_t)strtoll(bytes, NULL, 10);
}

/* True when `path` (from `dir`) names the file: the same name, or the same
 * file found by another name. */
static int IsTarget(int dir, const char* path) {
    if (how == kNone || !path) return 0;
    if (strcmp(path, targetPath) == 0) return 1;
    struct stat st;
    return haveTarget && fstatat(dir, path, &st, 0) == 0 && st.st_dev == targetDev && st.st_ino == targetIno;
}

static int Opened(int fd, int target) {
    if (fd >= 0 && fd < kMaxFds) marked[fd] = (unsigned char)target;
    return fd;
}

static int Marked(int fd) { return fd >= 0 && fd < kMaxFds && marked[fd]; }

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenatFn)(int, const char*, int, ...);

#define ORVO_OPEN_MODE(flags, mode)          \
    if ((flags) & (O_CREAT | __O_TMPFILE)) { \
        va_list more;                        \
        va_start(more, flags);               \
        mode = (mode_t)va_arg(more, int);    \
        va_end(more);                        \
    }

#define ORVO_OPEN(name)                                                                 \
    __attribute__((visibility("default"))) int name(const char* path, int flags, ...) { \
        static OpenFn next;                                                             \
        mode_t mode = 0;                                                                \
        ORVO_OPEN_MODE(flags, mode)                                                     \
        const int target = IsTarget(AT_FDCWD, path);                                    \
        if (target && how == kOpen) {                                                   \
            errno = failErrno;                                                          \
            return -1;                                                                  \
        }                                                                               \
        if (!next) next = (OpenFn)dlsym(RTLD_NEXT, #name);                              \
        return Opened(next(path, flags, mode), target);                                 \
    }
#define ORVO_OPENAT(name)                                                                        \
    __attribute__((visibility("default"))) int name(int dir, const char* path, int flags, ...) { \
        static OpenatFn next;                                                                    \
        mode_t mode = 0;                                                                         \
        ORVO_OPEN_MODE(flags, mode)                                                              \
        const int target = IsTarget(dir, path);                                                  \
        if (target && how == kOpen) {                                                            \
            errno = failErrno;                                                                   \
            return -1;                                                                           \
        }                                                                                        \
        if (!next) next = (OpenatFn)dlsym(RTLD_NEXT, #name);                                     \
        return Opened(next(dir, path, flags, mode), target);                                     \
    }

ORVO_OPEN(open)
ORVO_OPEN(open64)
ORVO_OPENAT(openat)
ORVO_OPENAT(openat64)

__attribute__((visibility("default"))) int close(int fd) {
    static int (*next)(int);
    Opened(fd, 0);
    if (!next) next = (int (*)(int))dlsym(RTLD_NEXT, "close");
    return next(fd);
}

/* How many of `n` bytes at `at` a read of a marked descriptor may give;
 * -1 with errno set when it fails. */
static ssize_t Allowed(int fd, size_t n, off_t at) {
    if (!Marked(fd)) return (ssize_t)n;
    if (__atomic_load_n(&readsLeft, __ATOMIC_SEQ_CST) > 0 && __atomic_sub_fetch(&readsLeft, 1, __ATOMIC_SEQ_CST) >= 0)
        return (ssize_t)n;
    if (how == kRead) {
        errno = failErrno;
        return -1;
    }
    if (how == kShort) return at >= shortAt ? 0 : (ssize_t)((off_t)n < shortAt - at ? (off_t)n : shortAt - at);
    return (ssize_t)n;
}

#define ORVO_PREAD(name)                                                                         \
    __attribute__((visibility("default"))) ssize_t name(int fd, void* buf, size_t n, off_t at) { \
        static ssize_t (*next)(int, void*, size_t, off_t);                                       \
        const ssize_t allowed = Allowed(fd, n, at);                                              \
        if (allowed <= 0) return allowed;                                                        \
        if (!next) next = (ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, #name);        \
        return next(fd, buf, (size_t)allowed, at);                                               \
    }

ORVO_PREAD(pread)
ORVO_PREAD(pread64)

__attribute__((visibility("default"))) ssize_t read(int fd, void* buf, size_t n) {
    static ssize_t (*next)(int, void*, size_t);
    const off_t at = Marked(fd) ? lseek(fd, 0, SEEK_CUR) : 0;
    const ssize_t allowed = Allowed(fd, n, at < 0 ? 0 : at);
    if (allowed <= 0) return allowed;
    if (!next) next = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    return next(fd, buf, (size_t)allowed);
}
