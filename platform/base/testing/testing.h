// Test helpers shared by every test and benchmark: scratch folders, a fresh
// data root per test, and small file helpers. Not thread-safe; tests call
// them from their own thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace orvo::testing {

// A private scratch folder (mode 0700) removed with everything in it when the
// object goes away. It is made in `base`, or in TMPDIR (else /tmp) when
// `base` is empty; throws std::runtime_error when it cannot be made.
// A base for scratch folders whose paths must stay short (programs that keep
// a file's whole path in a few dozen characters): TMPDIR when it is at most
// 24 characters, else /tmp.
std::string ShortTempBase();

class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "t", const std::string& base = "");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points ORVO_ROOT and TMPDIR at a fresh scratch folder for as long as the
// object lives, restoring the previous values afterwards. The test main puts
// one around every test, so tests never touch the real data root.
class ScopedRoot {
public:
    ScopedRoot();
    ~ScopedRoot();
    ScopedRoot(const ScopedRoot&) = delete;
    ScopedRoot& operator=(const ScopedRoot&) = delete;
    std::filesystem::path root() const { return dir_.path() / "root"; }
    std::filesystem::path tmp() const { return dir_.path() / "tmp"; }

private:
    ScratchDir dir_;
    std::string oldRoot_, oldTmp_;
    bool hadRoot_, hadTmp_;
};

// Sets the time zone (TZ) for as long as the object lives, restoring the
// previous setting afterwards; Set changes it meanwhile.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
    void Set(const std::string& zone);

private:
    std::string old_;
    bool had_;
};

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p);
void WriteAll(const std::filesystem::path& p, const std::vector<std::uint8_t>& data);
void WriteAll(const std::filesystem::path& p, const std::string& data);
// The file's text once it holds a whole line, as a program started without
// waiting writes it. Waits however long that takes: a program that never
// writes ends at the test's ctest timeout, never at a clock of its own.
std::string WaitForLine(const std::filesystem::path& file);
// A UTF-16 text file's bytes: its byte-order mark, then `units` in that order.
std::string Utf16Text(std::u16string_view units, bool bigEndian);
// Deterministic pseudo-random bytes for fixtures.
std::vector<std::uint8_t> PatternBytes(std::size_t n, std::uint32_t seed = 1);
// Runs a shell command and returns its exit status (the command's own, or
// -1 when it could not be run); stdout is captured into `out` when given.
int RunCommand(const std::string& cmd, std::string* out = nullptr);
// The steps of a run that change files (each file made or emptied by an
// open, write, resize, rename, delete, folder made or removed, and file
// given attributes, a mode or an owner that it asks of the system), counted
// in the program a shell line starts by a library preloaded into it, so a
// kill point falls at the same place of the run however loaded the machine
// is.
// Each process counts its own steps: the line `exec`s the program whose
// steps count.
// The steps of a whole run of `cmd` (0 when none were counted); its exit
// status in *status (-1 when it did not exit by itself).
long CountSteps(const std::string& cmd, int* status = nullptr);
// The steps of a whole run as CountSteps counts them, the renames among
// them (a file replaced is one) and the flushes to the disk it asked for
// (fdatasync, fsync), so a test can hold what a run of a program costs.
struct RunSteps {
    long steps = 0, renames = 0, flushes = 0;
};
RunSteps CountRunSteps(const std::string& cmd, int* status = nullptr);
// Runs `cmd`, the program ended with SIGKILL just before its `step`-th
// step (1 = the first), as a crash there would end it; true when it was
// killed there (false: it ended first).
bool RunKilledAtStep(const std::string& cmd, long step);
// A shell command run as a child process and spoken to line by line through
// its standard input and output (its standard error stays this process's),
// for a floor that another program times in the same run. The destructor
// closes the child's input and waits for it to end.
class LineChild {
public:
    explicit LineChild(const std::string& cmd);
    ~LineChild();
    LineChild(const LineChild&) = delete;
    LineChild& operator=(const LineChild&) = delete;
    bool ok() const { return pid_ > 0; }
    // False when the child no longer reads.
    bool WriteLine(const std::string& line);
    // The next line without its end; false at the end of the child's output.
    bool ReadLine(std::string* line);

private:
    int pid_ = -1;
    int fd_ = -1;
    std::string pending_;  // read, not yet handed out
};

// A forked child that ends with its owner on every path (a failed
// assertion's early return included): the destructor kills it (SIGKILL)
// and reaps it unless Wait collected it first, so a failing test never
// leaves a child behind holding the test's output. Fork() also asks the
// system to kill the child should this process die first (a crash, a
// sanitizer's abort). In the child, pid() is 0 and the object does nothing.
class ForkedChild {
public:
    ForkedChild() = default;
    ~ForkedChild();
    ForkedChild(ForkedChild&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
    ForkedChild& operator=(ForkedChild&& o) noexcept;
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;
    // Forks; the parent's object owns the child (pid() > 0), the child's
    // is empty (pid() == 0); -1 when fork failed.
    static ForkedChild Fork();
    pid_t pid() const { return pid_; }
    bool inChild() const { return pid_ == 0; }
    // Waits for the child to end and gives its wait status (-1 on failure).
    int Wait();
    // Kills the child and reaps it; its wait status.
    int Kill();

private:
    pid_t pid_ = -1;
};

// The calling thread's own CPU time in nanoseconds (benchmarks time their
// work and its floor with it, so other threads' load does not count).
std::int64_t ThreadCpuNanoseconds();

// Runs a shell command while `folder` cannot be written: a read-only bind
// mount in a private mount namespace where this process may make one, else
// (not the superuser) the write bits taken off everything under it and put
// back afterwards. `*reason` gets the system's words the command will meet
// ("Read-only file system", "Permission denied"); false, with nothing run,
// when neither way is open here. `*code` as RunCommand gives it.
bool RunWithFolderUnwritable(const std::string& folder, const std::string& cmd, int* code, std::string* reason);

}  // namespace orvo::testing
