// The shell stand-in: the user's special folders (documents, pictures,
// desktop, application data) kept under the data root's "home" folder and
// created on first use, as the shell would give them; the running program's
// own folder and file name; and the dropped-file lists that come with a
// drop on a window.
//
// Thread-safe (the program-folder override for tests is process-wide).
#pragma once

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
// The running program file's name without its extension ("Pictorin").
std::string ProgramTitle();
// Tests point the program folder elsewhere; "" goes back to the real one.
void SetProgramFolderForTests(const std::string& folder);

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

}  // namespace orvo::shell
