#include "platform/root/root.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/bytes/bytes.h"
#include "platform/cabinet/cabinet.h"
#include "platform/registry/registry.h"
#include "platform/root/state_file.h"
#include "platform/suite/placer/placer.h"
#include "platform/suite/ductmgr/ductmgr.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/text/text.h"

namespace orvo::root {
namespace {

const char* kMarkName = ".initialised";
const char* kInitLockName = ".init.lock";

// The root this thread is initialising right now: the stand-ins that write
// the defaults ask for their subfolders, which must not start a second
// initialisation.
thread_local std::string tInitialising;

// An unset variable and one set to the empty string both give "", so callers treat them alike.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// HOME wins when it is not empty; otherwise the effective user's entry in the password database is
// used, through the reentrant getpwuid_r. Returns "" when both fail, which Path passes on as "no
// root".
std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// Reads errno when called, so it must be built straight after the failing system call, before
// anything else can change errno.
std::string Errno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// mkdir -p; the last level gets `mode`, the levels above the usual 0755.
void MakeFolders(const std::string& path, mode_t mode) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw std::runtime_error("not a folder: " + path);
        return;
    }
    // Parents are made first by recursing on everything before the last '/', always with 0755. The
    // test slash > 0 stops at a top-level name like "/a", so "" is never made. For "/a/b/c" with
    // only "/a" present, "/a/b" gets 0755 and then "/a/b/c" gets `mode`.
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash), 0755);
    // EEXIST is accepted because another process may make the same folder between the stat above
    // and this mkdir; the stat after it still refuses a non-folder that got there first.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) throw std::runtime_error(Errno("cannot create", path));
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error("not a folder: " + path);
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void WriteDefaults(const std::string& root) {
    std::string suite = root + "/suite";
    // "suite" is made on its own first so that it gets 0700; if MakeFolders(desktop) created it as
    // a parent level, it would get 0755.
    MakeFolders(suite, 0700);
    std::string desktop = suite + "/" + kDesktopFolderName;
    MakeFolders(desktop, 0755);

    // The album program's prerequisites; files already there are kept.
    std::string pack = desktop + "/" + kFramePackName;
    // Only existence is tested, so a pack already there is kept whatever it holds.
    if (!Exists(pack) && !ReplaceWholeFile(pack, DefaultFramePack()))
        throw std::runtime_error(Errno("cannot write", pack));
    std::string module = desktop + "/" + kAlbumConduitModule;
    if (!Exists(module) &&
        !ReplaceWholeFile(module, "Placeholder for the album conduit module of the desktop suite.\r\n"))
        throw std::runtime_error(Errno("cannot write", module));

    using registry::Hive;
    // A value is set only when the lookup comes back empty, and the throw happens only when that
    // set fails; an existing value of any content stays.
    if (!registry::GetString(Hive::LocalMachine, kDesktopKey, kDesktopPathValue) &&
        !registry::SetString(Hive::LocalMachine, kDesktopKey, kDesktopPathValue, text::Utf8ToAnsi(desktop)))
        throw std::runtime_error("cannot record the desktop suite's install folder in " + root);
    if (!registry::GetDword(Hive::LocalMachine, kDesktopKey, kDesktopVersionValue) &&
        !registry::SetDword(Hive::LocalMachine, kDesktopKey, kDesktopVersionValue, kDesktopVersion))
        throw std::runtime_error("cannot record the desktop suite's version in " + root);

    placer::SeedDefaults(desktop);

    // A non-zero status from the store means failure and goes into the message.
    int st = userstore::InitialiseStore();
    if (st != 0) throw std::runtime_error("cannot create the user-data store in " + root + " (" + std::to_string(st) + ")");

    ductmgr::SeedDefaults(root);
}

// The destructor clears the marker even when WriteDefaults throws; a marker left behind would make
// later Ensure calls on this thread return an uninitialised root.
struct InitGuard {
    explicit InitGuard(const std::string& root) { tInitialising = root; }
    ~InitGuard() { tInitialising.clear(); }
};

}  // namespace

// A 14-byte file header plus a 40-byte info header put the pixels at offset 54. Each row is 320 *
// 3 = 960 bytes, so the file is 54 + 960 * 240 = 230454 bytes, the size also given to the writer.
std::string DefaultFrameBitmap() {
    constexpr int kWidth = 320, kHeight = 240, kBorder = 12;
    constexpr std::uint32_t kRowBytes = kWidth * 3;  // a multiple of 4: no padding
    constexpr std::uint32_t kPixelOffset = 54;
    bytes::Writer w(kPixelOffset + kRowBytes * kHeight);
    w.U8('B');
    w.U8('M');
    w.LE32(kPixelOffset + kRowBytes * kHeight);
    w.LE32(0);
    w.LE32(kPixelOffset);
    w.LE32(40);
    w.LE32(kWidth);
    w.LE32(kHeight);
    w.LE16(1);
    w.LE16(24);
    w.LE32(0);  // no compression
    w.LE32(kRowBytes * kHeight);
    w.LE32(2835);  // 72 dpi
    w.LE32(2835);
    w.LE32(0);
    w.LE32(0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The border covers x < 12 or x >= 308 and y < 12 or y >= 228. Rows go out
            // bottom-first, but the band is symmetric, so y needs no flip. For example, (11, 120)
            // is border and (12, 12) is inside.
            bool border = x < kBorder || y < kBorder || x >= kWidth - kBorder || y >= kHeight - kBorder;
            // Blue, green, red: a dark red border around black, the colour a
            // frame lets the photo show through.
            w.U8(border ? 0x30 : 0x00);
            w.U8(border ? 0x30 : 0x00);
            w.U8(border ? 0xA0 : 0x00);
        }
    }
    auto data = w.take();
    return std::string(data.begin(), data.end());
}

std::string DefaultFramePack() {
    std::string bmp = DefaultFrameBitmap();
    cabinet::FileToStore f;
    f.name = kDefaultFrameName;
    f.data.assign(bmp.begin(), bmp.end());
    // The bitmap is the only entry of a stored cabinet, under kDefaultFrameName.
    auto cab = cabinet::WriteStored({f});
    return std::string(cab.begin(), cab.end());
}

// The environment is read on every call. An empty result means no root could be found, and Ensure
// turns that into an exception.
std::string Path() {
    std::string r = Env("ORVO_ROOT");
    if (!r.empty()) return r;
    // The XDG rules ignore a relative XDG_DATA_HOME.
    std::string xdg = Env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg + "/orvo";
    std::string home = HomeFolder();
    if (home.empty()) return {};
    return home + "/.local/share/orvo";
}

std::string Ensure() {
    std::string root = Path();
    if (root.empty()) throw std::runtime_error("no data root: set ORVO_ROOT, XDG_DATA_HOME or HOME");
    // This check comes before the mark test: during initialisation the mark is not written yet, so
    // a nested call would otherwise try the init lock again from inside WriteDefaults.
    if (!tInitialising.empty() && tInitialising == root) return root;
    std::string mark = root + "/" + kMarkName;
    // This is the fast path, with no lock, once a root is marked.
    if (Exists(mark)) return root;

    // The root must exist before the lock file can be made inside it.
    MakeFolders(root, 0700);
    StateLock lock(root + "/" + kInitLockName, true);
    if (!lock.ok()) throw std::runtime_error(Errno("cannot lock", root));
    // The process that held the lock before us may have finished the job.
    if (Exists(mark)) return root;
    {
        InitGuard guard(root);
        WriteDefaults(root);
    }
    // The mark is written while `lock` is still in scope, so a process waiting for the lock finds
    // it when it checks again.
    if (!ReplaceWholeFile(mark, "1\n")) throw std::runtime_error(Errno("cannot mark", root));
    return root;
}

std::string Sub(std::string_view name) {
    // Separators and NUL are refused so the result stays a direct child of the root. "a/b", "/etc"
    // and "a\\b" all throw before Ensure runs, with no effect on disk.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        throw std::invalid_argument("not a subfolder name: " + std::string(name));
    std::string path = Ensure() + "/" + std::string(name);
    MakeFolders(path, 0700);
    return path;
}

std::string DesktopFolder() {
    // Sub("suite") ensures and initialises the root first; the install folder is then made, or
    // confirmed, with 0755.
    std::string path = Sub("suite") + "/" + kDesktopFolderName;
    MakeFolders(path, 0755);
    return path;
}

std::string PrivateTemp() {
    std::string base = Env("TMPDIR");
    // An unset or empty TMPDIR means /tmp; trailing slashes are then dropped, so "/tmp/" and
    // "/tmp" give the same path, while a lone "/" is kept.
    if (base.empty()) base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    uid_t uid = geteuid();
    std::string path = base + "/orvo-" + std::to_string(uid);
    // EEXIST is accepted because whatever already sits at the path is examined below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error(Errno("cannot create", path));
    // Checked through a descriptor opened without following links, so the
    // folder cannot be swapped between the check and the use.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is saved before lstat can change it. A link is reported first; otherwise ENOTDIR (for
    // example a regular file) or ELOOP means the path is not a folder.
    if (fd < 0) {
        int err = errno;
        struct stat lst;
        if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
            throw std::runtime_error("private temporary folder is a symbolic link: " + path);
        if (err == ENOTDIR || err == ELOOP)
            throw std::runtime_error("private temporary folder is not a folder: " + path);
        errno = err;
        throw std::runtime_error(Errno("cannot open", path));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        throw std::runtime_error(Errno("cannot inspect", path));
    }
    if (!S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("private temporary folder is not a folder: " + path);
    }
    // Ownership is checked on the opened descriptor, the same object the fchmod below changes.
    if (st.st_uid != uid) {
        ::close(fd);
        throw std::runtime_error("private temporary folder belongs to another user: " + path);
    }
    // The mask keeps the setuid, setgid and sticky bits, so only exactly 0700 passes untouched. A
    // folder at 0777 is narrowed, and fchmod works on the descriptor, not on a path that could
    // have been swapped.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        throw std::runtime_error(Errno("cannot restrict", path));
    }
    ::close(fd);
    return path;
}

}  // namespace orvo::root
