// The data root: the one folder under which every stand-in keeps its state
// ($ORVO_ROOT, else $XDG_DATA_HOME/orvo, else ~/.local/share/orvo), each
// stand-in's subfolder, the private temporary folder, and first-use
// initialisation of a default desktop-suite installation with one desktop
// user.
//
// The environment is read on every call (tests change ORVO_ROOT between
// tests), nothing is cached. Initialisation is idempotent and safe against a
// second process doing the same at once: it runs under an exclusive lock on
// "<root>/.init.lock" and ends by writing the mark "<root>/.initialised";
// a root with the mark is never initialised again, and defaults never
// overwrite values that are already there.
//
// The default installation of a new root:
//  - the desktop suite's install folder "<root>/suite/Orvo Desktop" holding
//    the album program's frame pack "Kadrpack.cab" (a stored cabinet with one
//    320 x 240 24-bit frame bitmap "Frame01.bmp": a coloured border around
//    a black inside, which lets the photo show through; a root that already
//    holds a pack keeps it) and "BXAlbum.dll", a placeholder file for the
//    outside album conduit module (the album program only tests that it is
//    there; nothing loads it) and "Placer.dll", the install aide's
//    placeholder (see platform/suite/placer);
//  - in the machine hive of the registry, key "Software\Orvo\Desktop": the
//    string "Path" (the install folder as a Windows-1252 text, converted from
//    the native path) and the number "Version" = 1;
//  - the user-data store ("<root>/users") with one user: "Orvo User", id 1,
//    folder "OrvoUser" (see platform/suite/userstore);
//  - the conduit manager's registration of the note pad (see
//    platform/suite/ductmgr SeedDefaults).
// The root and the stand-in subfolders are created with mode 0700: they hold
// the users' data.
//
// Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace orvo::root {

// Where the desktop suite's installation is recorded in the machine hive.
inline constexpr const char* kDesktopKey = "Software\\Orvo\\Desktop";
inline constexpr const char* kDesktopPathValue = "Path";
inline constexpr const char* kDesktopVersionValue = "Version";
inline constexpr unsigned kDesktopVersion = 1;
// The install folder, below the "suite" subfolder.
inline constexpr const char* kDesktopFolderName = "Orvo Desktop";
// What the default installation puts into the install folder.
inline constexpr const char* kFramePackName = "Kadrpack.cab";
inline constexpr const char* kDefaultFrameName = "Frame01.bmp";
inline constexpr const char* kAlbumConduitModule = "BXAlbum.dll";

// The root folder's path (not created). $ORVO_ROOT when set and not empty;
// else $XDG_DATA_HOME/orvo when that is an absolute path; else
// $HOME/.local/share/orvo (the password database's home folder when HOME is
// not set).
std::string Path();
// The root, created and initialised with the defaults when it does not exist
// yet (or lacks the initialisation mark). Throws std::runtime_error when it
// cannot be made.
std::string Ensure();
// A stand-in's own subfolder ("registry", "suite", "users", "conduits",
// "handheld", "install-queue", "mail", "run", ...), created on demand inside
// an ensured root. Throws std::invalid_argument for a name that is empty,
// "." or "..", or holds a separator; std::runtime_error when it cannot be
// made.
std::string Sub(std::string_view name);
// The desktop suite's install folder ("<root>/suite/Orvo Desktop"), inside
// an ensured root.
std::string DesktopFolder();
// The private per-user temporary folder: "$TMPDIR or /tmp" + "/orvo-<uid>",
// created with mode 0700; refused (throws) when it is a symbolic link, not a
// folder, or not owned by the user. A folder of ours with a wider mode is
// narrowed to 0700.
std::string PrivateTemp();

// The default frame bitmap (a complete BMP file) and the frame pack cabinet
// holding it, as the default installation writes them.
std::string DefaultFrameBitmap();
std::string DefaultFramePack();

}  // namespace orvo::root
