// orvo-info: ensures the data root (a fresh root gets the default desktop
// installation and user) and prints where it is, the desktop suite's
// install folder and the desktop users with the files waiting in each one's
// install queue. Exits 1 when the root cannot be made or the user-data store
// cannot be read.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/root/root.h"
#include "platform/suite/placer/placer.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/text/text.h"

int main() {
    using namespace orvo;
    std::string rootPath;
    try {
        rootPath = root::Ensure();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvo-info: %s\n", e.what());
        return 1;
    }
    std::printf("Data root: %s\n", rootPath.c_str());
    auto path = registry::GetString(registry::Hive::LocalMachine, root::kDesktopKey, root::kDesktopPathValue);
    auto version = registry::GetDword(registry::Hive::LocalMachine, root::kDesktopKey, root::kDesktopVersionValue);
    std::printf("Desktop suite: %s (version %s)\n", path ? text::AnsiToUtf8(*path).c_str() : "(not recorded)",
                version ? std::to_string(*version).c_str() : "?");

    std::vector<userstore::User> users;
    int st = userstore::ListUsers(users);
    if (st < 0) {
        std::fprintf(stderr, "orvo-info: cannot read the user-data store (%d)\n", st);
        return 1;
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
