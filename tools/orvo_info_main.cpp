// orvo-info: ensures the data root (a fresh root gets the default desktop
// installation and user) and prints where it is, the desktop suite's
// install folder and the desktop users with the files waiting in each one's
// install queue. Exits 1 when the root cannot be made or the user-data store
// cannot be read.
//
// orvo-info --set-password NAME: reads one line from standard input and
// stores it as that desktop user's password, as the handheld sets one
// (in lower case); an empty line removes it. The text is never echoed,
// printed or logged; on a terminal typing is not echoed either.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/install/install.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/placer/placer.h"
#include "platform/standins/userstore/userstore.h"

namespace {

using namespace orvo;

// The album program's password form takes at most this many characters.
constexpr std::size_t kMaxPasswordBytes = 32;

const cmdline::Program kProgram("orvo-info",
                                "usage: orvo-info [--set-password NAME]\n"
                                "\n"
                                "Prints the data root, the desktop suite's install folder and the desktop\n"
                                "users with their install queues. --set-password NAME reads one line from\n"
                                "standard input and stores it as that user's password (an empty line\n"
                                "removes it).\n"
                                "Exit status: 0 done; 1 the root or the user-data store cannot be read, or\n"
                                "the password is refused; 2 a wrong command line.\n");

int Fail(const std::string& message) { return kProgram.Fail(message); }

// Turns the terminal's echo off while it lives (nothing to do when standard
// input is not a terminal).
class EchoOff {
public:
    EchoOff() {
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (!active_) return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::fputc('\n', stderr);  // the Enter that was not echoed
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// Why `password` (Windows-1252) cannot be a handheld password; "" when it can.
std::string PasswordProblem(const std::string& utf8, const std::string& password) {
    if (text::AnsiToUtf8(password) != utf8) return "the password holds characters the handheld cannot keep";
    for (char ch : password) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return "the password holds a control character";
    }
    if (password.size() > kMaxPasswordBytes)
        return "a password holds at most " + std::to_string(kMaxPasswordBytes) + " characters";
    return {};
}

int SetPassword(const std::string& nameUtf8) {
    userstore::User user;
    int st = userstore::FindUserByName(text::Utf8ToAnsi(nameUtf8), user);
    if (st == userstore::kNoSuchUser) return Fail("no desktop user \"" + nameUtf8 + "\"");
    if (st < 0) return Fail("cannot read the user-data store (" + std::to_string(st) + ")");

    std::string line;
    bool got = false;
    {
        if (::isatty(STDIN_FILENO)) std::fprintf(stderr, "Password for %s: ", nameUtf8.c_str());
        EchoOff quiet;
        got = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!got && line.empty()) return Fail("no password line on standard input");
    if (!line.empty() && line.back() == '\r') line.pop_back();

    // The texts are overwritten once used: they are not left lying in freed
    // memory longer than needed.
    std::string password = text::Utf8ToAnsi(line);
    std::string problem = PasswordProblem(line, password);
    line.assign(line.size(), '\0');
    const bool removing = password.empty();
    if (problem.empty()) st = userstore::SetPassword(user.id, text::Lower(password));
    const std::uint32_t why = files::GetLastError();
    password.assign(password.size(), '\0');
    if (!problem.empty()) return Fail(problem + "; nothing changed");
    if (st == userstore::kSaveFailed) {
        // The store's own status names no reason; the file layer's last
        // error and the folder's refusal do.
        const std::string folder = userstore::RootFolder();
        const std::string refusal = files::WriteRefusal(folder);
        return Fail("cannot store the password: the user-data store in " + folder +
                    " cannot be written: " + (refusal.empty() ? files::ErrorText(why) : refusal) + "; nothing changed");
    }
    if (st < 0) return Fail("cannot store the password (" + std::to_string(st) + "); nothing changed");
    std::printf("%s \"%s\".\n", removing ? "Password removed for" : "Password set for",
                text::AnsiToUtf8(user.name).c_str());
    return 0;
}

// The records under the data root are read under locks their files take;
// a root that refuses writes refuses those too. The system's reason, with
// the place, or "" when writing there is not what fails.
std::string WhyUnreadable(const std::string& place) {
    std::string why = files::WriteRefusal(place);
    return why.empty() ? why : place + ": " + why;
}

int ShowRoot(const std::string& rootPath) {
    std::printf("Data root: %s\n", rootPath.c_str());
    auto path = registry::GetString(registry::Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue);
    auto version =
        registry::GetDword(registry::Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopVersionValue);
    std::string suite = "(not recorded)";
    if (path) {
        suite = text::AnsiToUtf8(*path);
    } else if (std::string why = WhyUnreadable(text::JoinPath(rootPath, "registry")); !why.empty()) {
        suite = "(cannot be read: " + why + ")";
    }
    std::printf("Desktop suite: %s (version %s)\n", suite.c_str(), version ? std::to_string(*version).c_str() : "?");

    std::vector<userstore::User> users;
    int st = userstore::ListUsers(users);
    if (st < 0) {
        std::string why = WhyUnreadable(userstore::RootFolder());
        return Fail("cannot read the user-data store (" + std::to_string(st) + ")" + (why.empty() ? "" : ": " + why));
    }
    std::printf("Desktop users (%zu):\n", users.size());
    for (const auto& u : users) {
        std::printf("  %s  id %u  folder %s\n", text::AnsiToUtf8(u.name).c_str(), static_cast<unsigned>(u.id),
                    text::AnsiToUtf8(u.folder).c_str());
        std::vector<placer::QueuedFile> queue;
        if (placer::ListQueue(u.id, queue) < 0) {
            std::printf("    Install queue: (cannot be read)\n");
        } else if (queue.empty()) {
            std::printf("    Install queue: empty\n");
        } else {
            std::printf("    Install queue (%zu):\n", queue.size());
            for (const auto& f : queue)
                std::printf("      %s  %lld bytes\n", text::AnsiToUtf8(f.name).c_str(), static_cast<long long>(f.size));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kProgram.Run([&] {
        const cmdline::Args args =
            cmdline::Parse(cmdline::Arguments(argc, argv), {{{"--set-password", cmdline::Takes::One}}});
        if (args.help()) return kProgram.Help();
        args.NoWordsAfter(0);
        const std::string rootPath = install::Ensure();
        return args.Has("--set-password") ? SetPassword(args.Value("--set-password")) : ShowRoot(rootPath);
    });
}
