// Removal of the temporary files that writers killed mid-way left behind:
// a file of the durable replacement's pattern whose writer process no
// longer runs (as /proc tells) is nobody's.
#include "platform/base/files/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/base/files/files_internal.h"
#include "platform/base/text/text.h"

namespace orvo::files {

using namespace internal;

namespace {

bool AllDigits(std::string_view s) {
    return !s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process number of a temporary file of ours made for `name`
// (".<name>.~<pid>-<n>"), or for any name when `name` is null; 0 when
// `entry` is no such file.
pid_t TempWriter(const std::string& entry, const std::string* name) {
    std::size_t skip = 0;
    if (name) {
        const std::string prefix = "." + *name + kTempMark;
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
        skip = prefix.size();
    } else {
        const std::size_t mark = entry.rfind(kTempMark);
        if (entry.size() < 2 || entry[0] != '.' || mark == std::string::npos || mark < 2) return 0;
        skip = mark + std::strlen(kTempMark);
    }
    std::string_view rest(entry);
    rest.remove_prefix(skip);
    auto dash = rest.find('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1)))
        return 0;
    long long pid = std::stoll(std::string(rest.substr(0, dash)));
    return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// A process that has ended but that its parent has not collected yet (a
// zombie, as a killed child whose starter has not waited) runs nothing any
// more: what it left is nobody's as much as a vanished process's.
bool IsZombie(pid_t pid) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const char* end = std::strrchr(buf, ')');
    return end && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

bool ProcessGone(pid_t pid) { return (::kill(pid, 0) != 0 && errno == ESRCH) || IsZombie(pid); }

// True unless the temporary file is provably nobody's: its writer holds
// the liveness lock on it while it lives (on this host or another), and a
// file that cannot be looked at is not judged.
bool HeldByWriter(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool held = OthersHold(fd, kWriterAlive, 1);
    ::close(fd);
    return held;
}

// Deletes the temporary files in `folder` that writers (of `name`, or of
// any file when null) left when they died before finishing. Best effort:
// what cannot be listed or deleted stays. The number deleted.
int RemoveDeadTemps(const std::string& folder, const std::string* name) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::vector<std::string> dead;
    while (struct dirent* e = ::readdir(d)) {
        pid_t pid = TempWriter(e->d_name, name);
        // The process number alone means nothing for a writer on another
        // host or in another process-number space: only a file whose
        // writer holds no lock on it, and whose number runs nothing here,
        // is dead.
        if (pid > 0 && pid != ::getpid() && ProcessGone(pid) && !HeldByWriter(text::JoinPath(folder, e->d_name)))
            dead.emplace_back(e->d_name);
    }
    ::closedir(d);
    int removed = 0;
    for (const auto& n : dead) removed += ::unlink(text::JoinPath(folder, n).c_str()) == 0;
    return removed;
}

}  // namespace

namespace internal {

void RemoveDeadWritersTemps(const std::string& path) {
    const std::string name = NameOf(path);
    (void)RemoveDeadTemps(ParentOf(path), &name);
}

}  // namespace internal

int RemoveDeadWritersTempsIn(const std::string& folder) { return RemoveDeadTemps(folder, nullptr); }

bool ProcessEnded(long pid) { return pid > 0 && pid <= INT32_MAX && ProcessGone(static_cast<pid_t>(pid)); }

}  // namespace orvo::files
