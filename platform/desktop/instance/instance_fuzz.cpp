// Any bytes as what the single-instance channel reads from outside. Even
// first byte: the rest is a window registration file and the foreground
// record, read by the window search. Odd: the rest is a request sent to a
// window this process serves (the sending side then closes, so the server
// never waits for more); the server answers "ok <number>" or nothing, and a
// well-formed request is answered.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/instance/instance.h"

namespace {

using namespace orvo;

// The reply to `request` from the served window, read until it closes.
std::string Send(const std::string& channel, const std::string& request) {
    files::OwnedFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) std::abort();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, channel.data(), channel.size());  // abstract name, as the server binds it
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + channel.size());
    if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0) std::abort();
    (void)!::send(sock.get(), request.data(), request.size(), MSG_NOSIGNAL);  // a closed side answers nothing
    ::shutdown(sock.get(), SHUT_WR);
    std::string reply;
    char buf[64];
    for (ssize_t n; (n = ::recv(sock.get(), buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
    return reply;
}

}  // namespace

// Every input writes its files anew in a scratch folder that no crash needs
// to find whole: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "instance_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const testing::ScopedRoot root;  // every file of the run lives here
    static instance::WindowServer server("FuzzWindow", [](instance::Request, long arg) { return arg & 1; });
    if (size == 0 || !server.ok()) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const std::string folder = root::Sub("run");
        if (!files::CreateDirectories(folder + "/windows") ||
            !files::WriteWholeFile(folder + "/windows/" + std::to_string(::getpid()) + "-999", bytes) ||
            !files::WriteWholeFile(folder + "/foreground", bytes))
            std::abort();
        const std::string className = bytes.substr(0, bytes.find('\t'));
        if (instance::FindWindow("FuzzWindow") != server.window()) std::abort();  // ours comes first by name
        (void)instance::FindWindow(className);  // any window: the fuzzer looks for faults
        (void)instance::GetForegroundWindow();
        return 0;
    }
    const std::string reply = Send(server.window().channel, bytes);
    if (!reply.empty() && (reply.rfind("ok ", 0) != 0 || reply.back() != '\n')) std::abort();
    const std::string line = bytes.substr(0, bytes.find('\n'));
    if ((line == "IsIconic" || line == "ShowWindow 9" || line == "SetForegroundWindow") && reply.empty()) std::abort();
    return 0;
}
