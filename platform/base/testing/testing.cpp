/*
 * Gives tests scratch folders that are removed with all they hold, guards that set the data root,
 * the temporary folder or the time zone and put the old values back, whole-file reads and writes,
 * and ways to run other programs. Programs run through /bin/sh. RunWithSteps builds a fresh
 * environment with the step library preloaded and the kill step and count file set, and
 * CountRunSteps reads back the tallies that library left in its count file. LineChild talks to a
 * shell line over one socket, and ForkedChild kills and reaps a forked child when its guard goes.
 */
#include "platform/base/testing/testing.h"

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvo::testing {
namespace fs = std::filesystem;

namespace {
// Once a ScopedRoot has set TMPDIR, every later scratch folder lands inside that test's own
// temporary folder.
std::string BaseTemp() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

// Clears attributes kept as extended attributes so that removal never trips
// over a file the layer marked read-only.
void RemoveTree(const fs::path& p) {
    // Errors land in `ec` and are ignored, so removal goes as far as it can and never throws.
    std::error_code ec;
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::add, ec);
    // Adds owner read, write and search to each folder first, so remove_all can delete the entries
    // inside it.
    for (auto it = fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A link to a folder is not followed, so nothing outside the tree is changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(p, ec);
}
}  // namespace

std::string ShortTempBase() {
    const std::string base = BaseTemp();
    // A base longer than 24 characters gives /tmp instead; a 30-character TMPDIR, for one, yields
    // "/tmp".
    return base.size() <= 24 ? base : "/tmp";
}

ScratchDir::ScratchDir(const std::string& tag, const std::string& base) {
    // With tag "steps", no base and TMPDIR=/tmp, the template is /tmp/orvo-steps-XXXXXX, and
    // mkdtemp replaces the six X's in place, which is why it needs a writable NUL-ended copy.
    std::string templ = (base.empty() ? BaseTemp() : base) + "/orvo-" + tag + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed for " + templ);
    path_ = buf.data();
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

// `dir_` is made under the TMPDIR in force before this guard replaces it; the old values are kept
// so the destructor can restore or unset them.
ScopedRoot::ScopedRoot() : dir_("root") {
    const char* r = std::getenv("ORVO_ROOT");
    const char* t = std::getenv("TMPDIR");
    hadRoot_ = r != nullptr;
    hadTmp_ = t != nullptr;
    if (r) oldRoot_ = r;
    if (t) oldTmp_ = t;
    // The folder must exist before TMPDIR points at it.
    fs::create_directories(tmp());
    setenv("ORVO_ROOT", root().c_str(), 1);
    setenv("TMPDIR", tmp().c_str(), 1);
}

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
    const char* tz = std::getenv("TZ");
    had_ = tz != nullptr;
    if (had_) old_ = tz;
    Set(zone);
}

ScopedTimeZone::~ScopedTimeZone() {
    if (had_)
        setenv("TZ", old_.c_str(), 1);
    else
        unsetenv("TZ");
    // tzset makes the C library's local-time functions take the restored zone at once.
    tzset();
}

void ScopedTimeZone::Set(const std::string& zone) {
    setenv("TZ", zone.c_str(), 1);
    tzset();
}

// The scratch folder in `dir_` is removed after this body, since members are destroyed after it.
ScopedRoot::~ScopedRoot() {
    if (hadRoot_)
        setenv("ORVO_ROOT", oldRoot_.c_str(), 1);
    else
        unsetenv("ORVO_ROOT");
    if (hadTmp_)
        setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened throws; an empty file gives an empty vector.
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Polls every 10 ms with no time limit until the file exists and ends in a line end, then returns
// all of its text, which may hold several lines.
std::string WaitForLine(const fs::path& file) {
    for (;;) {
        std::error_code ec;
        if (fs::exists(file, ec)) {
            const std::vector<std::uint8_t> b = ReadAll(file);
            std::string text(b.begin(), b.end());
            if (!text.empty() && text.back() == '\n') return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void WriteAll(const fs::path& p, const std::vector<std::uint8_t>& data) {
    // Truncates any file already there and throws when it cannot be opened.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + p.string());
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void WriteAll(const fs::path& p, const std::string& data) {
    WriteAll(p, std::vector<std::uint8_t>(data.begin(), data.end()));
}

std::string Utf16Text(std::u16string_view units, bool bigEndian) {
    // Byte order mark first, then two bytes per unit: u'A' (0x0041) little-endian gives FF FE 41
    // 00.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

std::vector<std::uint8_t> PatternBytes(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> v(n);
    // xorshift32 keeps the top byte of each state; a state of 0 would stay 0, so seed 0 is taken
    // as 1. The same seed always gives the same bytes.
    std::uint32_t x = seed ? seed : 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return v;
}

int RunCommand(const std::string& cmd, std::string* out) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::size_t n;
    // All output is read before pclose, so the child never stalls on a full pipe; it is dropped
    // when `out` is null.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        if (out) out->append(buf, n);
    int st = pclose(p);
    if (st == -1) return -1;
    // The exit code, or -1 when the command could not start or ended by a signal.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

namespace {

// Runs the shell line with the step library preloaded; its wait status, or
// -1 when it could not be run. The environment is made before the fork: the
// child of a process with threads may only exec.
int RunWithSteps(const std::string& cmd, long killAt, const std::string& countFile) {
    // The step library goes first in LD_PRELOAD, ahead of any preload already set. Inherited
    // ORVO_KILL_AT_STEP and ORVO_STEP_COUNT_FILE are dropped, so only the values asked here apply.
    std::vector<std::string> env;
    std::string preload = ORVO_STEP_KILL_LIBRARY, asan = "verify_asan_link_order=0";
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.rfind("LD_PRELOAD=", 0) == 0)
            preload += ":" + var.substr(11);
        else if (var.rfind("ASAN_OPTIONS=", 0) == 0)
            asan = var.substr(13) + ":" + asan;  // a sanitizer's runtime then need not come first
        else if (var.rfind("ORVO_KILL_AT_STEP=", 0) != 0 && var.rfind("ORVO_STEP_COUNT_FILE=", 0) != 0)
            env.push_back(var);
    }
    env.push_back("LD_PRELOAD=" + preload);
    env.push_back("ASAN_OPTIONS=" + asan);
    // A `killAt` of 0 sets no kill step, so the run goes to its end.
    if (killAt > 0) env.push_back("ORVO_KILL_AT_STEP=" + std::to_string(killAt));
    if (!countFile.empty()) env.push_back("ORVO_STEP_COUNT_FILE=" + countFile);
    std::vector<char*> envp;
    for (std::string& var : env) envp.push_back(var.data());
    envp.push_back(nullptr);
    const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    // Buffered output is written before the fork, so it comes out ahead of the child's.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve("/bin/sh", const_cast<char* const*>(argv), envp.data());
        ::_exit(127);
    }
    if (pid < 0) return -1;
    int st = 0;
    // Retries the wait when a signal interrupts it.
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) return -1;
    return st;
}

}  // namespace

// The count file lives in a scratch folder that is removed on return. `status` gets the exit code,
// or -1 when the run did not start or ended by a signal.
RunSteps CountRunSteps(const std::string& cmd, int* status) {
    ScratchDir dir("steps");
    const std::string file = (dir / "count").string();
    const int st = RunWithSteps(cmd, 0, file);
    if (status) *status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // The library's lines: steps, flushes, renames.
    RunSteps counted;
    // A missing or short file leaves the remaining fields as RunSteps made them.
    std::ifstream(file) >> counted.steps >> counted.flushes >> counted.renames;
    return counted;
}

long CountSteps(const std::string& cmd, int* status) { return CountRunSteps(cmd, status).steps; }

bool RunKilledAtStep(const std::string& cmd, long step) {
    const int st = RunWithSteps(cmd, step, "");
    // A run that ends with fewer steps than `step` exits normally and so gives false.
    return st != -1 && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
}

LineChild::LineChild(const std::string& cmd) {
    // One socket pair for both directions: a write to a child that has
    // ended then fails instead of raising SIGPIPE.
    int sv[2];
    // On failure no child is started and the object is left as constructed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copies only.
        if (::dup2(sv[1], 0) < 0 || ::dup2(sv[1], 1) < 0) ::_exit(127);
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(sv[1]);
    if (pid < 0) {
        ::close(sv[0]);
        return;
    }
    pid_ = pid;
    fd_ = sv[0];
}

// A child that does not stop at the end of its input blocks the waitpid below.
LineChild::~LineChild() {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_WR);  // the child reads the end of its input
        ::close(fd_);
    }
    if (pid_ > 0) {
        int st;
        ::waitpid(pid_, &st, 0);
    }
}

bool LineChild::WriteLine(const std::string& line) {
    if (fd_ < 0) return false;
    const std::string text = line + "\n";
    // Loops over partial sends; MSG_NOSIGNAL turns a write to a gone child into an error return.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Whole lines come from `pending_` first. At the end of the stream, the last unterminated piece is
// returned if it is non-empty: pending "a\nb" yields "a", then "b", then false.
bool LineChild::ReadLine(std::string* line) {
    line->clear();
    for (;;) {
        const std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            *line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        char buf[512];
        const ssize_t n = fd_ < 0 ? 0 : ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            line->swap(pending_);
            pending_.clear();
            return !line->empty();
        }
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

std::int64_t ThreadCpuNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // 2 s and 5 ns gives 2000000005.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool RunWithFolderUnwritable(const std::string& folder, const std::string& cmd, int* code, std::string* reason) {
    const std::string mount =
        "mount --bind '" + folder + "' '" + folder + "' && mount -o remount,bind,ro '" + folder + "'";
    // The first call only probes whether a private mount namespace with a read-only bind mount can
    // be made; that namespace ends with the probe.
    if (RunCommand("unshare -m sh -c \"" + mount + "\" 2>/dev/null") == 0) {
        *reason = "Read-only file system";
        // The command runs inside the namespace; the mount goes with it.
        // (`cmd` may hold single quotes, not double ones.)
        *code = RunCommand("unshare -m sh -c \"" + mount + " && " + cmd + "\"");
        return true;
    }
    // As a fallback, write bits are taken away instead. The return tells whether they were given
    // back afterwards.
    if (::geteuid() == 0) return false;  // permission bits do not stop the superuser
    *reason = "Permission denied";
    if (RunCommand("chmod -R a-w '" + folder + "'") != 0) return false;
    *code = RunCommand(cmd);
    return RunCommand("chmod -R u+w '" + folder + "'") == 0;
}

ForkedChild::~ForkedChild() {
    if (pid_ > 0) (void)Kill();
}

// Kills and reaps this object's own child before taking `o`'s; `o` is left holding none.
ForkedChild& ForkedChild::operator=(ForkedChild&& o) noexcept {
    if (this != &o) {
        if (pid_ > 0) (void)Kill();
        pid_ = o.pid_;
        o.pid_ = -1;
    }
    return *this;
}

// Returns in both processes: the child's object holds 0, so its destructor kills nothing, and the
// parent's holds the child's id, or -1 when fork failed.
ForkedChild ForkedChild::Fork() {
    const pid_t parent = ::getpid();
    std::fflush(nullptr);
    ForkedChild c;
    c.pid_ = ::fork();
    if (c.pid_ == 0) {
        // Should the test die before its guard runs, the child goes too;
        // a parent gone before the request took effect is caught here.
        (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
    }
    return c;
}

int ForkedChild::Wait() {
    if (pid_ <= 0) return -1;
    int st = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &st, 0)) < 0 && errno == EINTR) {
    }
    // Clearing `pid_` makes a second Wait, Kill or the destructor do nothing.
    pid_ = -1;
    return r < 0 ? -1 : st;
}

int ForkedChild::Kill() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGKILL);
    return Wait();
}

}  // namespace orvo::testing
