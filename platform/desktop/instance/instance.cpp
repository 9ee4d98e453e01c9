#include "platform/desktop/instance/instance.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/base/faults/faults.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/root/root.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::instance {

// In outside_windows.cpp.
Window OutsideWindowOfClass(const std::string& className);
bool LogCall(const std::string& name, const std::string& args);

namespace {

constexpr const char* kDesktopKey = "Control Panel\\Desktop";
constexpr const char* kLockTimeoutValue = "ForegroundLockTimeout";
constexpr std::uint32_t kDefaultLockTimeout = 200000;

std::mutex gMutex;
standin::CallLines gLog;
faults::FailSwitches<std::string> gFail;
OsVersion gVersion;
std::atomic<int> gSerial{0};

// Logs the call; true when an injected failure is due for it.
bool Enter(const std::string& name, const std::string& args = {}) {
    std::lock_guard<std::mutex> lock(gMutex);
    gLog.Add(args.empty() ? name : name + " " + args);
    return gFail.Take(name).has_value();
}

std::string RunFolder() { return root::Sub("run"); }

// Throws std::runtime_error when the folder cannot be made (as root::Sub).
std::string WindowsFolder() {
    std::string f = text::JoinPath(RunFolder(), "windows");
    if (!files::CreateDirectory(f, 0700) && files::GetLastError() != files::kErrorAlreadyExists)
        throw std::runtime_error("cannot create " + f + ": " + files::ErrorText(files::GetLastError()));
    return f;
}

bool ProcessAlive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Deletes the registrations ("<pid>-<n>") of processes that ended without
// deleting their own (killed), so they do not pile up run after run.
void RemoveDeadRegistrations(const std::string& folder) {
    for (const files::FindData& e : files::FindAll(text::JoinPath(folder, "*"), 0xFF)) {
        const std::size_t dash = e.name.find('-');
        if (dash == 0 || dash == std::string::npos || e.name.find_first_not_of("0123456789") != dash) continue;
        long pid = 0;
        try {
            pid = std::stol(e.name.substr(0, dash));
        } catch (const std::logic_error&) {
            continue;  // out of range: no name of ours
        }
        if (files::ProcessEnded(pid)) (void)files::DeleteFile(text::JoinPath(folder, e.name));
    }
}

// "class\tchannel\tpid" lines describe a window.
std::string Describe(const Window& w) { return w.className + "\t" + w.channel + "\t" + std::to_string(w.pid) + "\n"; }

bool Parse(const std::string& data, Window& w) {
    auto a = data.find('\t');
    if (a == std::string::npos) return false;
    auto b = data.find('\t', a + 1);
    if (b == std::string::npos) return false;
    w.className = data.substr(0, a);
    w.channel = data.substr(a + 1, b - a - 1);
    try {
        w.pid = std::stoi(data.substr(b + 1));
    } catch (const std::logic_error&) {
        return false;  // no number (invalid_argument) or too big (out_of_range): no window of ours
    }
    return !w.className.empty();
}

sockaddr_un Address(const std::string& channel, socklen_t& len) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Abstract namespace: a leading zero byte, no file.
    std::size_t n = std::min(channel.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, channel.data(), n);
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return addr;
}

// The connected peer's credentials; false when they cannot be told.
bool PeerOf(int fd, ucred& who) {
    socklen_t n = sizeof who;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &n) == 0 && n == sizeof who;
}

// Sends one request line and reads the reply number; false when the window's
// process cannot be reached. Abstract socket names are open to every local
// user, so the answering side must be the registered process of this user.
bool Ask(const Window& w, const std::string& request, long& reply) {
    if (w.channel.empty() || !ProcessAlive(w.pid)) return false;
    files::OwnedFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) return false;
    const int fd = sock.get();
    socklen_t len;
    sockaddr_un addr = Address(w.channel, len);
    bool ok = false;
    ucred peer{};
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && PeerOf(fd, peer) && peer.pid == w.pid &&
        peer.uid == ::geteuid()) {
        std::string line = request + "\n";
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            std::string answer;
            char buf[64];
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0) break;
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                answer.append(buf, static_cast<std::size_t>(n));
                if (answer.find('\n') != std::string::npos) break;
            }
            if (answer.rfind("ok ", 0) == 0) {
                try {
                    reply = std::stol(answer.substr(3));
                    ok = true;
                } catch (const std::logic_error&) {
                    // A reply without a number (invalid_argument, out_of_range)
                    // is no answer: `ok` stays false.
                }
            }
        }
    }
    return ok;
}

// Records the foreground window; false when the record cannot be written
// (no run folder, a failed write), leaving the old record.
bool WriteForeground(const Window& w) {
    try {
        return files::WriteWholeFile(text::JoinPath(RunFolder(), "foreground"), Describe(w), 0600);
    } catch (const std::exception&) {
        return false;  // the run folder cannot be made (root::Sub)
    }
}

}  // namespace

// ---- mutex ------------------------------------------------------------------------

MutexHandle::~MutexHandle() = default;
MutexHandle::MutexHandle(MutexHandle&& o) noexcept = default;
MutexHandle& MutexHandle::operator=(MutexHandle&& o) noexcept = default;
void MutexHandle::close() { fd_.reset(); }

namespace {
// "cannot create <path>: <the system's reason>" for a mutex that could not
// be made; the Windows code's text where the system names no reason.
std::string CannotCreate(const std::string& path, std::uint32_t code) {
    std::string why = files::WriteRefusal(path);
    return "cannot create " + path + ": " + (why.empty() ? files::ErrorText(code) : why);
}
}  // namespace

MutexHandle CreateMutex(const std::string& name) {
    MutexHandle h;
    if (Enter("CreateMutex", name)) {
        h.error_ = files::kErrorAccessDenied;
        h.failure_ = "cannot create the mutex " + name + ": " + files::ErrorText(h.error_);
        files::SetLastError(h.error_);
        return h;
    }
    std::string path;
    try {
        path = text::JoinPath(RunFolder(), "mutex-" + text::Hex(name));
    } catch (const std::exception&) {
        // The run folder cannot be made (root::Sub): reported as the
        // handle's error, as Windows reports a namespace it cannot reach.
        h.error_ = files::kErrorPathNotFound;
        h.failure_ = CannotCreate(text::JoinPath(root::Path(), "run"), h.error_);
        files::SetLastError(h.error_);
        return h;
    }
    h.fd_ = files::OpenLockFile(path);
    if (!h.fd_) {
        h.error_ = files::GetLastError();
        h.failure_ = CannotCreate(path, h.error_);
        return h;
    }
    if (files::LockWholeFile(h.fd_, true, false)) {
        h.error_ = 0;
    } else if (files::GetLastError() == files::kErrorLockViolation) {
        // Someone holds it: this handle opens the existing mutex.
        h.error_ = kErrorAlreadyExists;
    } else {
        h.error_ = files::GetLastError();
        h.failure_ = "cannot lock " + path + ": " + files::ErrorText(h.error_);
        h.close();
    }
    files::SetLastError(h.error_);
    return h;
}

// ---- window server ----------------------------------------------------------------

struct WindowServer::Impl {
    Window win;
    std::string regFile;
    std::function<long(Request, long)> handler;
    files::OwnedFd listenFd;
    files::OwnedFd stopRead, stopWrite;
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> stopRequested{false};

    void Serve() {
        ServeLoop();
        done = true;
    }

    void ServeLoop() {
        for (;;) {
            pollfd p[2] = {{listenFd.get(), POLLIN, 0}, {stopRead.get(), POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[1].revents) return;
            if (!(p[0].revents & POLLIN)) continue;
            files::OwnedFd c(::accept4(listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!c) continue;
            // Any local user can reach an abstract socket: only this user's
            // processes may ask the window anything.
            ucred peer{};
            if (PeerOf(c.get(), peer) && peer.uid == ::geteuid()) Answer(c.get());
        }
    }

    void Answer(int c) {
        std::string line;
        char buf[128];
        while (line.find('\n') == std::string::npos && line.size() < 256) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return;
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n < 0) return;
            if (n == 0) break;  // the asking side closed: what it sent is the whole request
            line.append(buf, static_cast<std::size_t>(n));
        }
        if (line.empty()) return;
        line = line.substr(0, line.find('\n'));
        std::string verb = line.substr(0, line.find(' '));
        long arg = 0;
        if (line.find(' ') != std::string::npos) {
            try {
                arg = std::stol(line.substr(line.find(' ') + 1));
            } catch (const std::logic_error&) {
                return;  // a malformed argument: the request goes unanswered, as an unknown verb does
            }
        }
        Request r;
        if (verb == "IsIconic")
            r = Request::IsIconic;
        else if (verb == "ShowWindow")
            r = Request::ShowWindow;
        else if (verb == "BringWindowToTop")
            r = Request::BringWindowToTop;
        else if (verb == "SetForegroundWindow")
            r = Request::SetForegroundWindow;
        else
            return;
        long reply = 0;
        // This thread is the boundary: whatever the program's handler throws
        // must not end the process. The request goes unanswered (the asking
        // side sees a window it cannot reach) and the failure is reported.
        try {
            reply = handler ? handler(r, arg) : 0;
        } catch (const std::exception& e) {
            report::Report("instance: the handler of window " + win.className + " failed: " + e.what());
            return;
        } catch (...) {
            report::Report("instance: the handler of window " + win.className + " failed");
            return;
        }
        std::string out = "ok " + std::to_string(reply) + "\n";
        (void)!::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    }
};

WindowServer::WindowServer(std::string className, std::function<long(Request, long)> handler)
    : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->win.className = std::move(className);
    impl_->win.pid = static_cast<int>(::getpid());
    int serial = ++gSerial;
    impl_->win.channel = "orvo-window-" + std::to_string(::getpid()) + "-" + std::to_string(serial) + "-" +
                         std::to_string(reinterpret_cast<std::uintptr_t>(impl_.get()) & 0xFFFFFF);
    try {
        const std::string folder = WindowsFolder();
        RemoveDeadRegistrations(folder);
        impl_->regFile = text::JoinPath(folder, std::to_string(::getpid()) + "-" + std::to_string(serial));
    } catch (const std::exception&) {
        return;  // no run folder (WindowsFolder throws): ok() reports the server unusable
    }
    files::OwnedFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) return;
    socklen_t len;
    sockaddr_un addr = Address(impl_->win.channel, len);
    int stop[2];
    if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(sock.get(), 8) != 0 ||
        ::pipe2(stop, O_CLOEXEC) != 0)
        return;
    impl_->listenFd = std::move(sock);
    impl_->stopRead.reset(stop[0]);
    impl_->stopWrite.reset(stop[1]);
    if (!files::WriteWholeFile(impl_->regFile, Describe(impl_->win), 0600)) {
        impl_->regFile.clear();
        return;
    }
    // A record that cannot be written leaves the old foreground window
    // recorded; the window is served all the same.
    (void)WriteForeground(impl_->win);
    impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
}

void WindowServer::requestStop() {
    if (impl_->thread.joinable() && !impl_->stopRequested.exchange(true))
        (void)!::write(impl_->stopWrite.get(), "x", 1);
}

bool WindowServer::finished() const { return !impl_->thread.joinable() || impl_->done; }

WindowServer::~WindowServer() {
    if (impl_->thread.joinable()) {
        requestStop();
        impl_->thread.join();
    }
    // A registration that cannot be deleted is stale once this process
    // ends, and FindWindow drops stale ones.
    if (!impl_->regFile.empty()) (void)files::DeleteFile(impl_->regFile);
}

bool WindowServer::ok() const { return impl_->thread.joinable(); }
Window WindowServer::window() const { return impl_->win; }

bool LogCall(const std::string& name, const std::string& args) { return Enter(name, args); }

// ---- client calls -----------------------------------------------------------------

Window FindWindow(const std::string& className) {
    if (Enter("FindWindow", className)) return {};
    if (Window outside = OutsideWindowOfClass(className); !outside.empty()) return outside;
    std::string folder;
    try {
        folder = WindowsFolder();
    } catch (const std::exception&) {
        return {};  // no run folder: no window is registered
    }
    std::vector<std::string> names;
    for (const auto& e : files::FindAll(text::JoinPath(folder, "*"), 0xFF))
        if (e.name[0] != '.') names.push_back(e.name);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string data;
        Window w;
        if (!files::ReadWholeFile(text::JoinPath(folder, n), &data) || !Parse(data, w)) continue;
        if (w.className != className) continue;
        // A registration left by a process that died is stale; one that
        // cannot be deleted is skipped all the same.
        if (!ProcessAlive(w.pid)) {
            (void)files::DeleteFile(text::JoinPath(folder, n));
            continue;
        }
        return w;
    }
    return {};
}

bool IsIconic(const Window& w) {
    if (Enter("IsIconic")) return false;
    long r = 0;
    return Ask(w, "IsIconic", r) && r != 0;
}

bool ShowWindow(const Window& w, int command) {
    if (Enter("ShowWindow", std::to_string(command))) return false;
    long r = 0;
    return Ask(w, "ShowWindow " + std::to_string(command), r) && r != 0;
}

Window GetForegroundWindow() {
    if (Enter("GetForegroundWindow")) return {};
    std::string data;
    Window w;
    try {
        if (!files::ReadWholeFile(text::JoinPath(RunFolder(), "foreground"), &data) || !Parse(data, w)) return {};
    } catch (const std::exception&) {
        return {};  // no run folder (root::Sub): no window was recorded
    }
    return w;
}

bool BringWindowToTop(const Window& w) {
    if (Enter("BringWindowToTop")) return false;
    long r = 0;
    return Ask(w, "BringWindowToTop", r) && r != 0;
}

bool SetForegroundWindow(const Window& w) {
    if (Enter("SetForegroundWindow")) return false;
    long r = 0;
    if (!Ask(w, "SetForegroundWindow", r) || r == 0) return false;
    return WriteForeground(w);
}

std::uint32_t GetWindowThreadProcessId(const Window& w) {
    if (Enter("GetWindowThreadProcessId", w.className)) return 0;
    return w.empty() ? 0 : static_cast<std::uint32_t>(w.pid);
}

std::uint32_t GetCurrentThreadId() {
    if (Enter("GetCurrentThreadId")) return 0;
    return static_cast<std::uint32_t>(::getpid());
}

bool AttachThreadInput(std::uint32_t from, std::uint32_t to, bool attach) {
    if (Enter("AttachThreadInput", attach ? "1" : "0")) return false;
    return from != 0 && to != 0 && from != to;
}

OsVersion GetVersionEx() {
    Enter("GetVersionEx");
    std::lock_guard<std::mutex> lock(gMutex);
    return gVersion;
}

std::uint32_t GetForegroundLockTimeout() {
    if (Enter("SystemParametersInfo", "SPI_GETFOREGROUNDLOCKTIMEOUT")) return 0;
    auto v = registry::GetDword(registry::Hive::CurrentUser, kDesktopKey, kLockTimeoutValue);
    return v ? *v : kDefaultLockTimeout;
}

bool SetForegroundLockTimeout(std::uint32_t ms, bool sendChange) {
    if (Enter("SystemParametersInfo",
              "SPI_SETFOREGROUNDLOCKTIMEOUT " + std::to_string(ms) + (sendChange ? " SPIF_SENDCHANGE" : "")))
        return false;
    return registry::SetDword(registry::Hive::CurrentUser, kDesktopKey, kLockTimeoutValue, ms);
}

void SetOsVersionForTesting(const OsVersion& v) {
    std::lock_guard<std::mutex> lock(gMutex);
    gVersion = v;
}

void SetOutsideForegroundForTesting(const std::string& className) {
    Window w;
    w.className = className;
    w.pid = 1;
    if (!WriteForeground(w)) throw std::runtime_error("cannot record the foreground window");
}

std::vector<std::string> CallLogForTesting() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLog.Lines();
}

void ClearCallLogForTesting() {
    std::lock_guard<std::mutex> lock(gMutex);
    gLog.Clear();
}

void FailNextCallForTesting(const std::string& name) {
    std::lock_guard<std::mutex> lock(gMutex);
    gFail.FailNext(name, true);
}

}  // namespace orvo::instance
