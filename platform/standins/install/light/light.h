// What a program uses of the installation without linking its seeds: the
// mark of an initialised root, a root's first run through the installation
// module, and a module's language library.
//
// first_run::Ensure() does what install::Ensure() does (the same seeds,
// lock and mark, so the same root comes out), but on a root with its mark it
// only looks at the mark, and on one without it loads the installation
// module (libOrvoInstall, built from platform/standins/install) and lets it
// run. A program linking this library instead of orvo_install maps none of
// the stand-ins whose defaults the seeds write (the suite's common services,
// the import templates, the COM runtime ...) unless it uses them itself:
// they cost every start, while a root is initialised once.
//
// Thread-safe.
#pragma once

#include <string>

namespace orvo::install {

// The mark of an initialised root, in the root.
inline constexpr const char* kMarkName = ".initialised";

// A module's language library lies beside it as "<module's base name>lang.so"
// (found ignoring case). Copies it into `folder` (native path, made when
// missing) under its own file name, through the durable replacement, so a
// library in use keeps the file it was loaded from; a copy with the same
// bytes there already is left as it is. kNone when the module has no
// language library beside it (nothing done), kCopied with `copiedTo` set
// (the library is there), kFailed when it could not be copied.
enum class LanguageCopy { kNone, kCopied, kFailed };
LanguageCopy CopyLanguageLibrary(const std::string& modulePath, const std::string& folder, std::string* copiedTo);

namespace first_run {

// The data root, initialised when it lacks the mark. Throws
// std::runtime_error when there is no data root, the module cannot be
// loaded, or the installation fails (with its reason; the root then stays
// unmarked, and the next call tries again).
std::string Ensure();
// The desktop suite's install folder (root::DesktopFolder) inside an
// ensured root.
std::string DesktopFolder();

}  // namespace first_run
}  // namespace orvo::install
