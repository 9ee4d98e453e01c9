// The data root: the one folder under which every stand-in keeps its state
// ($ORVO_ROOT, else $XDG_DATA_HOME/orvo, else ~/.local/share/orvo), each
// stand-in's subfolder, the private temporary folder, and first-use
// initialisation of a default desktop-suite installation with one desktop
// user.
//
// The environment is read on every call (tests change ORVO_ROOT between
// tests), nothing is cached. Initialisation is idempotent and safe against a
// second process doing the same at once.
#pragma once

#include <string>
#include <string_view>

namespace orvo::root {

// The root folder's path (not created).
std::string Path();
// The root, created and initialised with the defaults when it does not exist
// yet (or lacks the initialisation mark). Throws std::runtime_error when it
// cannot be made.
std::string Ensure();
// A stand-in's own subfolder ("registry", "suite", "users", "conduits",
// "handheld", "install-queue", "mail", "run", ...), created on demand inside
// an ensured root.
std::string Sub(std::string_view name);
// The private per-user temporary folder: "$TMPDIR or /tmp" + "/orvo-<uid>",
// created with mode 0700; refused (throws) when it is a symbolic link, not a
// folder, or not owned by the user.
std::string PrivateTemp();

}  // namespace orvo::root
