// "Open" of a file, folder or address and the starting of programs, apart
// from the folders in shell.cpp: a help file opens in the help viewer, so
// this part brings the help library into a program, which a program that
// only asks for its own folder (as the module loader does) need not map at
// every start.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/files/files.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"
#include "platform/desktop/help/help.h"
#include "platform/desktop/shell/shell.h"

extern char** environ;

namespace orvo::shell {

// ---- opening ------------------------------------------------------------------------

namespace {

standin::CallLog<int> gShellCalls;
std::mutex gChildrenMutex;
std::vector<pid_t> gChildren;

// Started programs are not waited for; the ones that ended are collected
// here so none stays a zombie for long.
void CollectEndedChildren() {
    std::lock_guard<std::mutex> lock(gChildrenMutex);
    gChildren.erase(std::remove_if(gChildren.begin(), gChildren.end(),
                                   [](pid_t pid) {
                                       int status = 0;
                                       const pid_t r = ::waitpid(pid, &status, WNOHANG);
                                       return r == pid || (r < 0 && errno == ECHILD);
                                   }),
                    gChildren.end());
}

bool IsAddress(const std::string& s) {
    return s.find("://") != std::string::npos || text::Lower(s.substr(0, 7)) == "mailto:";
}

bool IsProgramName(const std::string& path) {
    const std::string ext = text::ExtensionOf(path);
    return ext.empty() || text::EqualsNoCase(ext, ".exe");
}

int ResultOfErrno(int err) {
    switch (err) {
        case ENOENT: return kSeErrFileNotFound;
        case ENOTDIR: return kSeErrPathNotFound;
        case ENOEXEC: return kSeErrBadFormat;
        case ENOMEM:
        case E2BIG: return kSeErrOutOfMemory;
        default: return kSeErrAccessDenied;
    }
}

// Starts the program file itself (no command interpreter) with these
// arguments in `folder` ("" the current one); 0 or the errno of the failed
// start.
int Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
          pid_t* pid) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
    if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return ENOMEM;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn reports a failed start (also of the exec) here.
    const int err = posix_spawn(pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

int StartProgram(const std::string& program, const std::string& parameters, const std::string& folder) {
    std::vector<std::string> arguments;
    if (!parameters.empty()) arguments.push_back(parameters);
    pid_t pid = 0;
    if (const int err = Spawn(program, arguments, folder, &pid); err != 0) return ResultOfErrno(err);
    std::lock_guard<std::mutex> lock(gChildrenMutex);
    gChildren.push_back(pid);
    return kShellOpened;
}

}  // namespace

int ShellExecute(const void* parent, const std::string& verb, const std::string& file, const std::string& parameters,
                 const std::string& folder, int show) {
    (void)parent;
    CollectEndedChildren();
    if (auto f = gShellCalls.Enter("ShellExecute " + verb + " \"" + file + "\" \"" + parameters + "\" \"" + folder +
                                   "\" " + std::to_string(show)))
        return *f;
    if (!verb.empty() && !text::EqualsNoCase(verb, "open")) return kSeErrNoAssociation;
    if (IsAddress(file)) return kShellOpened;
    // Names are found without regard to case, as the system's file names are.
    const std::string path = files::ResolveCase(text::ToNative(file));
    if (files::DirectoryExists(path)) return kShellOpened;
    if (!files::FileExists(path)) {
        const std::string up = text::FolderPart(path);
        return up.empty() || files::DirectoryExists(up) ? kSeErrFileNotFound : kSeErrPathNotFound;
    }
    // A help file opens in the system's help viewer.
    if (text::EqualsNoCase(text::ExtensionOf(path), ".hlp"))
        return help::OpenHelpFile(ProgramTitle(), file) ? kShellOpened : kSeErrAccessDenied;
    if (!IsProgramName(path)) return kShellOpened;
    return StartProgram(path, parameters, text::ToNative(folder));
}

int CreateProcessAndWait(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, std::uint32_t priorityClass, int show, bool waitForInputIdle) {
    CollectEndedChildren();
    std::string line = "CreateProcess \"" + program + "\"";
    for (const std::string& a : arguments) line += " \"" + a + "\"";
    char extra[64];
    std::snprintf(extra, sizeof extra, " priority=0x%X show=%d", priorityClass, show);
    if (auto f = gShellCalls.Enter(line + " folder=\"" + folder + "\"" + extra)) return *f;
    pid_t pid = 0;
    if (Spawn(text::ToNative(program), arguments, text::ToNative(folder), &pid) != 0) return -1;
    // A program here has no input queue to become idle on: recorded only.
    if (waitForInputIdle) gShellCalls.Enter("WaitForInputIdle \"" + program + "\"");
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    int code = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    gShellCalls.Enter("ExitCode \"" + program + "\" " + std::to_string(code));
    return code;
}

std::vector<std::string> CallLogForTesting() { return gShellCalls.Lines(); }

void ClearCallLogForTesting() { gShellCalls.Clear(); }

void FailNextCallForTesting(int code, int skip) { gShellCalls.FailNext(code, skip); }

}  // namespace orvo::shell
