// The shell stand-in: the user's special folders (documents, pictures,
// desktop, application data) kept under the data root's "home" folder and
// created on first use, as the shell would give them.
//
// Thread-safe (each call works on the file system only).
#pragma once

#include <string>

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
bool SpecialFolder(int csidl, std::string* path);

}  // namespace orvo::shell
