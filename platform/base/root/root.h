// The data root: the one folder under which every stand-in keeps its state
// ($ORVO_ROOT, else $XDG_DATA_HOME/orvo, else ~/.local/share/orvo), each
// stand-in's subfolder, the desktop suite's install folder, and the private
// temporary folder. Paths only: the root knows no stand-in and writes
// nothing into a folder it makes. What a new root holds at first (the
// default desktop-suite installation and user) is written by
// platform/standins/install, which programs call first.
//
// The environment is read on every call (tests change ORVO_ROOT between
// tests), nothing is cached. The root and the stand-in subfolders are
// created with mode 0700: they hold the users' data.
//
// Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace orvo::root {

// The root folder's path (not created). $ORVO_ROOT when set and not empty;
// else $XDG_DATA_HOME/orvo when that is an absolute path; else
// $HOME/.local/share/orvo (the password database's home folder when HOME is
// not set).
std::string Path();
// The root folder, created when missing (mode 0700; missing parents 0755).
// Throws std::runtime_error when there is no root or it cannot be made.
std::string Create();
// A stand-in's own subfolder ("registry", "suite", "users", "conduits",
// "handheld", "install-queue", "mail", "run", ...), created on demand
// (the root with it). Throws std::invalid_argument for a name that is
// empty, "." or "..", or holds a separator; std::runtime_error when it
// cannot be made.
std::string Sub(std::string_view name);
// The desktop suite's install folder ("<root>/suite/Orvo Desktop"), created
// on demand (mode 0755, the root and "suite" with it). Only the place: what
// the suite's installation puts there is written by platform/standins/install.
inline constexpr const char* kDesktopFolderName = "Orvo Desktop";
std::string DesktopFolder();
// The private per-user temporary folder: "$TMPDIR or /tmp" + "/orvo-<uid>",
// created with mode 0700; refused (throws) when it is a symbolic link, not a
// folder, or not owned by the user. A folder of ours with a wider mode is
// narrowed to 0700.
std::string PrivateTemp();
// The data root's own temporary folder: PrivateTemp() + "/root-<16 hex
// digits>", the digits a 64-bit hash of the root's full path, created with
// mode 0700. Two data roots never share it, so one program emptying its
// temporary folders at start cannot touch files another root's program is
// working on. Throws as PrivateTemp does, and as Create when there is no root.
std::string RootTemp();

}  // namespace orvo::root
