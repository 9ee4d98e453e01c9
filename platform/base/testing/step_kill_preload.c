/* Preloaded into a program a test runs (testing::CountSteps,
 * testing::CountRunSteps, testing::RunKilledAtStep): counts the program's
 * steps that change files (each file made or emptied by an open, write,
 * resize, rename, delete, folder made or removed, and file given
 * attributes, a mode or an owner that it asks of the system) and ends it
 * with SIGKILL just before the step the test chose, as a crash there would.
 * The file layer's own kill points serve code that runs inside the test's
 * process; a program run as a person runs it is another process, reached
 * only this way. A kill tied to the run's steps falls at the same place of
 * the run however loaded the machine is. Beside the steps it tallies the
 * flushes to the disk (fdatasync, fsync: no steps, they change no file) and
 * the renames among the steps, so a test can hold what a whole run costs.
 *
 * ORVO_KILL_AT_STEP (1 = the first step) chooses the step; the tallies so
 * far are kept in the file ORVO_STEP_COUNT_FILE names (steps, flushes and
 * renames, one fixed-width line each), written at every change so they
 * stand however the program ends. C without sanitizers: the shell that
 * starts the program loads it too.
 *
 * It also fails one file call of a program, as a full disk, a bad sector
 * or a refused permission would: ORVO_FAULT_CALL=CLASS:N:ERRNO (CLASS one of
 * open, read, write, flush, rename; N from 1; ERRNO a name such as ENOSPC,
 * EIO, EACCES, or a number) makes the N-th call of the class return -1 with
 * that errno without reaching the system; the calls before and after it
 * act. Only calls on files under the folder ORVO_FAULT_SCOPE names count
 * (all calls when only the fault is set), so the loader, the program's own
 * libraries and its standard streams are never hit; with neither set no
 * class is tallied, and a run costs what it did without them. The calls of each
 * class so far are tallied too, on the count file's lines after the three
 * above (open, read, write, flush, rename), so a loop learns how many
 * calls a run makes before it fails each in turn. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

enum { kSteps, kFlushes, kRenames, kOpens, kReads, kWrites, kScopeFlushes, kScopeRenames, kTallies };
static const char* const kClassNames[] = {"open", "read", "write", "flush", "rename"};
static long tallies[kTallies];
static long killAt;
static int countFd = -1;
static int faultClass = -1; /* the tally (kOpens..kScopeRenames) of the call to fail */
static long faultAt;
static int faultErrno;
static char scope[4096]; /* with its closing '/'; empty: every file */
static size_t scopeLength;
static int classesOn; /* a fault or a scope asked: the calls of each class are tallied */

typedef ssize_t (*PwriteFn)(int, const void*, size_t, off_t);
typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenatFn)(int, const char*, int, ...);

/* Line `which` of the count file: 20 digits and a line end. */
static void WriteTally(int which, long n) {
    static PwriteFn realWrite;
    if (!realWrite) realWrite = (PwriteFn)dlsym(RTLD_NEXT, "pwrite");
    char text[24];
    const int length = snprintf(text, sizeof text, "%20ld\n", n);
    if (realWrite && length == 21) (void)realWrite(countFd, text, (size_t)length, (off_t)which * 21);
}

static int ErrnoByName(const char* name) {
    static const struct {
        const char* name;
        int code;
    } names[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES}, {"EROFS", EROFS},
                 {"EDQUOT", EDQUOT}, {"EPERM", EPERM}, {"ENOENT", ENOENT}, {"EMFILE", EMFILE}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
        if (strcmp(name, names[i].name) == 0) return names[i].code;
    return (int)strtol(name, NULL, 10);
}

/* CLASS:N:ERRNO; anything else fails nothing. */
static void ParseFault(const char* text) {
    char copy[64];
    if (strlen(text) >= sizeof copy) return;
    strcpy(copy, text);
    char* n = strchr(copy, ':');
    char* code = n ? strchr(n + 1, ':') : NULL;
    if (!code) return;
    *n++ = 0;
    *code++ = 0;
    for (int c = 0; c < 5; ++c)
        if (strcmp(copy, kClassNames[c]) == 0) faultClass = kOpens + c;
    faultAt = strtol(n, NULL, 10);
    faultErrno = ErrnoByName(code);
    if (faultAt < 1 || faultErrno <= 0) faultClass = -1;
}

__attribute__((constructor)) static void Start(void) {
    const char* at = getenv("ORVO_KILL_AT_STEP");
    const char* file = getenv("ORVO_STEP_COUNT_FILE");
    if (at) killAt = strtol(at, NULL, 10);
    /* The system's own open: the count file is no step of the program. */
    const OpenFn realOpen = (OpenFn)dlsym(RTLD_NEXT, "open");
    if (file && realOpen) countFd = realOpen(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (countFd >= 0)
        for (int which = 0; which < kTallies; ++which) WriteTally(which, 0);
    const char* fault = getenv("ORVO_FAULT_CALL");
    if (fault) ParseFault(fault);
    const char* folder = getenv("ORVO_FAULT_SCOPE");
    classesOn = fault != NULL || folder != NULL;
    if (folder && *folder && strlen(folder) + 2 < sizeof scope) {
        strcpy(scope, folder);
        scopeLength = strlen(scope);
        while (scopeLength > 1 && scope[scopeLength - 1] == '/') scope[--scopeLength] = 0;
        scope[scopeLength++] = '/';
        scope[scopeLength] = 0;
    }
}

static void Tally(int which) {
    const long n = __atomic_add_fetch(&tallies[which], 1, __ATOMIC_SEQ_CST);
    if (which == kSteps && n == killAt) raise(SIGKILL);
    if (countFd >= 0) WriteTally(which, n);
}

static void Step(void) { Tally(kSteps); }

/* Whether `path` (taken from `dir` when relative) lies under the scope. The
 * names are compared as given: the loop names its folders without links. */
static int PathInScope(int dir, const char* path) {
    if (!path) return 0;
    if (scopeLength == 0) return 1;
    char full[8192];
    if (path[0] == '/') return strncmp(path, scope, scopeLength) == 0;
    ssize_t n;
    if (dir == AT_FDCWD) {
        if (!getcwd(full, sizeof full - 1)) return 0;
        n = (ssize_t)strlen(full);
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
        n = syscall(SYS_readlinkat, AT_FDCWD, link, full, sizeof full - 1);
        if (n < 0) return 0;
    }
    full[n] = 0;
    if ((size_t)n + strlen(path) + 2 >= sizeof full) return 0;
    strcat(full, "/");
    strcat(full, path);
    return strncmp(full, scope, scopeLength) == 0;
}

/* Whether the open file `fd` lies under the scope (a pipe, a socket or a
 * terminal never does), as the system names it now. */
static int FdInScope(int fd) {
    if (scopeLength == 0) return 1;
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = syscall(SYS_readlinkat, AT_FDCWD, link, target, sizeof target - 1);
    if (n < 0) return 0;
    target[n] = 0;
    return strncmp(target, scope, scopeLength) == 0 ||
           ((size_t)n + 1 == scopeLength && strncmp(target, scope, (size_t)n) == 0);
}

/* Tallies a call of a class on a file in the scope; true when it is the
 * one to fail (errno is then set). */
static int Fails(int which, int inScope) {
    if (!classesOn || !inScope) return 0;
    const long n = __atomic_add_fetch(&tallies[which], 1, __ATOMIC_SEQ_CST);
    if (countFd >= 0) WriteTally(which, n);
    if (which != faultClass || n != faultAt) return 0;
    errno = faultErrno;
    return 1;
}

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
/* A call of a class that may be the one failed: `counted` as above, then
 * `inScope` says whether the file is one the loop fails. */
#define ORVO_CLASS_CALL(ret, name, params, args, counted, which, inScope) \
    __attribute__((visibility("default"))) ret name params {              \
        typedef ret(*Next) params;                                        \
        static Next next;                                                 \
        if (Fails(which, inScope)) return (ret)-1;                        \
        counted;                                                          \
        if (!next) next = (Next)dlsym(RTLD_NEXT, #name);                  \
        return next args;                                                 \
    }

ORVO_CLASS_CALL(ssize_t, pwrite, (int fd, const void* b, size_t n, off_t at), (fd, b, n, at), Step(), kWrites,
                FdInScope(fd))
ORVO_CLASS_CALL(ssize_t, pwrite64, (int fd, const void* b, size_t n, off_t at), (fd, b, n, at), Step(), kWrites,
                FdInScope(fd))
ORVO_CLASS_CALL(ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n), (void)0, kWrites, FdInScope(fd))
ORVO_CLASS_CALL(ssize_t, writev, (int fd, const struct iovec* v, int n), (fd, v, n), (void)0, kWrites, FdInScope(fd))
ORVO_CLASS_CALL(ssize_t, read, (int fd, void* b, size_t n), (fd, b, n), (void)0, kReads, FdInScope(fd))
ORVO_CLASS_CALL(ssize_t, pread, (int fd, void* b, size_t n, off_t at), (fd, b, n, at), (void)0, kReads, FdInScope(fd))
ORVO_CLASS_CALL(ssize_t, pread64, (int fd, void* b, size_t n, off_t at), (fd, b, n, at), (void)0, kReads, FdInScope(fd))
ORVO_CLASS_CALL(ssize_t, readv, (int fd, const struct iovec* v, int n), (fd, v, n), (void)0, kReads, FdInScope(fd))
ORVO_STEP(int, ftruncate, (int fd, off_t size), (fd, size))
ORVO_STEP(int, ftruncate64, (int fd, off_t size), (fd, size))
ORVO_CLASS_CALL(int, rename, (const char* from, const char* to), (from, to), (Step(), Tally(kRenames)), kScopeRenames,
                PathInScope(AT_FDCWD, to))
ORVO_CLASS_CALL(int, renameat, (int fromDir, const char* from, int toDir, const char* to), (fromDir, from, toDir, to),
                (Step(), Tally(kRenames)), kScopeRenames, PathInScope(toDir, to))
ORVO_CLASS_CALL(int, renameat2, (int fromDir, const char* from, int toDir, const char* to, unsigned flags),
                (fromDir, from, toDir, to, flags), (Step(), Tally(kRenames)), kScopeRenames, PathInScope(toDir, to))
ORVO_STEP(int, unlink, (const char* path), (path))
ORVO_STEP(int, unlinkat, (int dir, const char* path, int flags), (dir, path, flags))
ORVO_STEP(int, mkdir, (const char* path, mode_t mode), (path, mode))
ORVO_STEP(int, mkdirat, (int dir, const char* path, mode_t mode), (dir, path, mode))
ORVO_STEP(int, rmdir, (const char* path), (path))
ORVO_CLASS_CALL(int, fdatasync, (int fd), (fd), Tally(kFlushes), kScopeFlushes, FdInScope(fd))
ORVO_CLASS_CALL(int, fsync, (int fd), (fd), Tally(kFlushes), kScopeFlushes, FdInScope(fd))
ORVO_STEP(int, fsetxattr, (int fd, const char* name, const void* value, size_t size, int flags),
          (fd, name, value, size, flags))
ORVO_STEP(int, setxattr, (const char* path, const char* name, const void* value, size_t size, int flags),
          (path, name, value, size, flags))
ORVO_STEP(int, lsetxattr, (const char* path, const char* name, const void* value, size_t size, int flags),
          (path, name, value, size, flags))
ORVO_STEP(int, fchmod, (int fd, mode_t mode), (fd, mode))
ORVO_STEP(int, fchown, (int fd, uid_t owner, gid_t group), (fd, owner, group))

/* An open is a step when it may make a file (a create where nothing is
 * yet) or cut one short (a truncate of a regular file). An open that makes
 * what is there already is none (a lock file opened at every call changes
 * nothing), nor is a device's or a pipe's (a shell's redirection to
 * /dev/null changes no file, and the shell that starts the program counts
 * its own steps too). */
static int OpenChangesFile(int dir, const char* path, int flags) {
    struct stat st;
    if ((flags & (O_CREAT | O_TRUNC)) == 0 || !path) return 0;
    if (fstatat(dir, path, &st, 0) != 0) return (flags & O_CREAT) != 0;
    return (flags & O_TRUNC) != 0 && S_ISREG(st.st_mode);
}

/* The mode an open passes after its flags, when they say it has one. */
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
        if (Fails(kOpens, PathInScope(AT_FDCWD, path))) return -1;                      \
        if (OpenChangesFile(AT_FDCWD, path, flags)) Step();                             \
        if (!next) next = (OpenFn)dlsym(RTLD_NEXT, #name);                              \
        return next(path, flags, mode);                                                 \
    }
#define ORVO_OPENAT(name)                                                                        \
    __attribute__((visibility("default"))) int name(int dir, const char* path, int flags, ...) { \
        static OpenatFn next;                                                                    \
        mode_t mode = 0;                                                                         \
        ORVO_OPEN_MODE(flags, mode)                                                              \
        if (Fails(kOpens, PathInScope(dir, path))) return -1;                                    \
        if (OpenChangesFile(dir, path, flags)) Step();                                           \
        if (!next) next = (OpenatFn)dlsym(RTLD_NEXT, #name);                                     \
        return next(dir, path, flags, mode);                                                     \
    }
#define ORVO_CREAT(name)                                                             \
    __attribute__((visibility("default"))) int name(const char* path, mode_t mode) { \
        typedef int (*Next)(const char*, mode_t);                                    \
        static Next next;                                                            \
        if (Fails(kOpens, PathInScope(AT_FDCWD, path))) return -1;                   \
        if (OpenChangesFile(AT_FDCWD, path, O_CREAT | O_TRUNC)) Step();              \
        if (!next) next = (Next)dlsym(RTLD_NEXT, #name);                             \
        return next(path, mode);                                                     \
    }

ORVO_OPEN(open)
ORVO_OPEN(open64)
ORVO_OPENAT(openat)
ORVO_OPENAT(openat64)
ORVO_CREAT(creat)
ORVO_CREAT(creat64)
