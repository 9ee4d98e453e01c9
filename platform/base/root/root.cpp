/*
 * Finds and makes the data root and the folders under it. Path reads the environment on each call.
 * Create, Sub and DesktopFolder all go through MakeFolders, which makes missing parents first and
 * leaves a folder already there as it is. PrivateTemp and RootTemp rely on the file layer's
 * EnsurePrivateFolder and turn its error codes into exceptions.
 */
#include "platform/base/root/root.h"

#include <cstdint>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

#include "platform/base/files/files.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"

namespace orvo::root {
namespace {

// An unset variable and an empty one both give an empty string, so callers treat both as unset.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    // Reached only when HOME is empty or unset; an empty result means neither source names a home
    // folder.
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
    return {};
}

[[noreturn]] void Failed(const std::string& what, const std::string& path) {
    // Never returns; the message ends with the file layer's text for its last error.
    throw std::runtime_error(what + " " + path + ": " + files::ErrorText(files::GetLastError()));
}

// mkdir -p; the last level gets `mode`, the levels above the usual 0755. A
// folder already there is kept as it is.
void MakeFolders(const std::string& path, unsigned mode) {
    if (files::DirectoryExists(path)) return;
    auto slash = path.find_last_of('/');
    // Example /a/b/c: recurses on /a/b and then on /a, each made with 0755. A slash at index 0
    // ends the recursion, so the empty path is never made.
    if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash), 0755);
    // An already-exists error is accepted, because another process may make the folder in between.
    // The check below then refuses anything in its place that is not a folder.
    if (!files::CreateDirectory(path, mode) && files::GetLastError() != files::kErrorAlreadyExists)
        Failed("cannot create", path);
    if (!files::DirectoryExists(path)) throw std::runtime_error("not a folder: " + path);
}

}  // namespace

std::string Path() {
    std::string r = Env("ORVO_ROOT");
    if (!r.empty()) return r;
    // The XDG rules ignore a relative XDG_DATA_HOME.
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/') return text::JoinPath(xdg, "orvo");
    std::string home = HomeFolder();
    if (home.empty()) return {};
    return text::JoinPath(home, ".local/share/orvo");
}

std::string Create() {
    std::string root = Path();
    if (root.empty()) throw std::runtime_error("no data root: set ORVO_ROOT, XDG_DATA_HOME or HOME");
    MakeFolders(root, 0700);
    return root;
}

std::string Sub(std::string_view name) {
    // Refusing separators, dots and NUL keeps the result exactly one level under the root.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        throw std::invalid_argument("not a subfolder name: " + std::string(name));
    std::string path = text::JoinPath(Create(), name);
    MakeFolders(path, 0700);
    return path;
}

std::string DesktopFolder() {
    // Sub makes the root and "suite" with 0700; only this last level gets 0755.
    std::string path = text::JoinPath(Sub("suite"), kDesktopFolderName);
    MakeFolders(path, 0755);
    return path;
}

std::string PrivateTemp() {
    std::string base = Env("TMPDIR");
    if (base.empty()) base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string path = text::JoinPath(base, "orvo-" + std::to_string(geteuid()));
    if (files::EnsurePrivateFolder(path)) return path;
    switch (files::GetLastError()) {
        case files::kErrorInvalidName: throw std::runtime_error("private temporary folder is a symbolic link: " + path);
        case files::kErrorDirectory: throw std::runtime_error("private temporary folder is not a folder: " + path);
        case files::kErrorAccessDenied:
            throw std::runtime_error("private temporary folder belongs to another user or cannot be restricted: " +
                                     path);
        default: Failed("cannot make the private temporary folder", path);
    }
}

std::string RootTemp() {
    // FNV-1a: stable across runs and builds, which the folder's name must be.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // Hashing the full path makes two spellings of one root, such as x/../x, give the same folder.
    for (unsigned char c : files::FullPath(Create())) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    // The hex number is 16 lowercase digits, so the name is "root-" followed by 16 characters.
    std::string path = text::JoinPath(PrivateTemp(), "root-" + text::HexNumber(h, 16, text::HexCase::kLower));
    if (files::EnsurePrivateFolder(path)) return path;
    Failed("cannot make the data root's temporary folder", path);
}

}  // namespace orvo::root
