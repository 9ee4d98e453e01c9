// The VIM library's part of a new data root: the placeholder
// "Postlink32.dll" in the suite's install folder, which marks the library
// installed for the loader (removing it uninstalls the library). A static
// library of its own, so the first-run code does not load the VIM library.
// Thread-safe.
#pragma once

#include <string>

namespace orvo::vim {

inline constexpr const char* kInstalledName = "Postlink32.dll";

// Writes the placeholder when missing; throws std::runtime_error when it
// cannot.
void SeedDefaults(const std::string& root);

}  // namespace orvo::vim
