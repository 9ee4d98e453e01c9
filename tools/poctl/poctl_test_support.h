// The poctl program's tests on a post office they seed: Alma Reed and Nora
// Ives with user files and no password policy, and poctl run as a user would
// run it with an empty password line. Used on the test's thread only.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"

namespace orvo::postoffice::testsupport {

// The spool files ("XXXXXXXX.Snn") anywhere below `folder`.
inline std::vector<std::string> SpoolFilesBelow(const char* folder) {
    std::vector<std::string> found;
    if (!folder) return found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= 12 && name[8] == '.' && name[9] == 'S') found.push_back(it->path().string());
    }
    return found;
}

// Runs the shell command `command` as a process of its own (its shell
// replaced by the command): its peak resident memory in KiB, -1 when it did
// not end with status 0.
inline long PeakMemoryKiB(const std::string& command) {
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string line = "exec " + command;
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

class PoctlUsersTest : public TwoUsersTest {
protected:
    // Runs poctl with ARGS (in the post office's folder when told, so host
    // file names stay short); its exit status, its output in *out.
    int Run(const std::string& args, std::string* out, bool inFolder = false) {
        out->clear();
        const std::string cd = inFolder ? "cd " + path_ + " && " : "";
        return testing::RunCommand(cd + "printf '\\n' | " + std::string(POCTL_PROGRAM) + " " + args + " --check 2>&1",
                                   out);
    }
};

}  // namespace orvo::postoffice::testsupport
