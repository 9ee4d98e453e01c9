// The shell stand-in: the user's special folders (documents, pictures,
// desktop, application data) kept under the data root's "home" folder and
// created on first use, as the shell would give them; the running program's
// own folder and file name; the dropped-file lists that come with a drop on
// a window; and "open" of a file, folder or address (ShellExecute).
//
// Thread-safe (the program-folder override, the call log and the fault
// switch are process-wide).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::shell {

// Shell folder numbers the suite asks for.
enum Csidl : int {
    kCsidlDesktop = 0x00,
    kCsidlPersonal = 0x05,  // the user's documents
    kCsidlAppData = 0x1A,
    kCsidlMyPictures = 0x27,
};

// The current path of a special folder, created when missing; false for a
// number the shell does not know or when the folder cannot be made.
[[nodiscard]] bool SpecialFolder(int csidl, std::string* path);

// The folder holding the running program file (native path, no trailing
// separator), from /proc/self/exe; empty when it cannot be told.
std::string ProgramFolder();
// The running program file's name without its extension ("orvo-info").
std::string ProgramTitle();
// The running program file's full path; empty when it cannot be told.
std::string ProgramPath();
// Tests point the program folder elsewhere; "" goes back to the real one.
void SetProgramFolderForTesting(const std::string& folder);

// The list of files one drop hands to a window (the shell's drop handle):
// its count and full paths, released with DragFinish.
struct DropHandle {
    std::vector<std::string> files;
    bool finished = false;
};
unsigned DragQueryFileCount(const DropHandle& drop);
// The full path of file `index`; false for an index beyond the list or a
// finished drop.
[[nodiscard]] bool DragQueryFile(const DropHandle& drop, unsigned index, std::string* path);
void DragFinish(DropHandle& drop);
// Every path of the drop, in order (the loop the programs run).
std::vector<std::string> DroppedFiles(const DropHandle& drop);

// ---- opening (the shell's ShellExecute) ----------------------------------------
// Results: above 32 on success, else one of these.
inline constexpr int kShellOpened = 42;
inline constexpr int kSeErrFileNotFound = 2;
inline constexpr int kSeErrPathNotFound = 3;
inline constexpr int kSeErrAccessDenied = 5;
inline constexpr int kSeErrOutOfMemory = 8;
inline constexpr int kSeErrBadFormat = 11;
inline constexpr int kSeErrNoAssociation = 31;

// Carries out `verb` ("open", or "" for it; any other verb gives 31) on
// `file` (a native path, "\" taken as a separator) in the working folder
// `folder` ("" keeps the current one):
//  - an address ("scheme://...", "mailto:...") and an existing folder or
//    document are opened as far as this machine can: recorded in the call
//    log only, 42;
//  - a program file (a name without an extension, or ".exe") is started
//    directly, never through a command interpreter, with no arguments when
//    `parameters` is empty and the whole text as its one argument otherwise;
//    it is not waited for (finished ones are collected at later calls): 42,
//    or 5 when it is not executable, 11 when the system cannot run it;
//  - a help file (".hlp") opens in the help viewer (platform/desktop/help), which
//    notes the request: 42 (5 when the viewer cannot note it);
//  - a missing file gives 2 (3 when its folder is missing too).
// `parent` and `show` (the show command) only go to the call log.
int ShellExecute(const void* parent, const std::string& verb, const std::string& file, const std::string& parameters,
                 const std::string& folder, int show);

// ---- processes (CreateProcess) ---------------------------------------------------
inline constexpr std::uint32_t kNormalPriorityClass = 0x20;
inline constexpr std::uint32_t kHighPriorityClass = 0x80;
// Starts `program` (a native path, "\" taken as a separator) directly, never
// through a command interpreter, with `arguments` as its arguments, in the
// working folder `folder` ("" keeps the current one), and waits for its end
// without time limit. Gives its exit code, or -1 when it cannot be started
// or gives no code to read (ended by a signal). This machine can neither
// raise a program's priority class nor wait for its input to become idle:
// `priorityClass`, `show` and `waitForInputIdle` only go to the call log.
int CreateProcessAndWait(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, std::uint32_t priorityClass, int show, bool waitForInputIdle);

// ---- for tests ----------------------------------------------------------
// One line per ShellExecute: `ShellExecute open "<file>" "<parameters>"
// "<folder>" <show>`; per CreateProcessAndWait `CreateProcess "<program>"
// "<argument>"... folder="<folder>" priority=0x80 show=1`, then
// `WaitForInputIdle "<program>"` when asked, and `ExitCode "<program>" <code>`
// once it ended. A failure set with FailNextCallForTesting applies to either call.
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// The call after `skip` more calls does nothing and gives `code`.
void FailNextCallForTesting(int code, int skip = 0);

}  // namespace orvo::shell
