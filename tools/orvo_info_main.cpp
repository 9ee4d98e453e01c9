// orvo-info: ensures the data root (a fresh root gets the default desktop
// installation and user) and prints where it is, the desktop suite's
// install folder and the desktop users. Exits 1 when the root cannot be made
// or the user-data store cannot be read.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/suite/install/install.h"
#include "platform/suite/pictoreg/pictoreg.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/text/text.h"

int main() {
    using namespace orvo;
    std::string rootPath;
    try {
        rootPath = install::Ensure();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvo-info: %s\n", e.what());
        return 1;
    }
    std::printf("Data root: %s\n", rootPath.c_str());
    auto path = registry::GetString(registry::Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue);
    auto version = registry::GetDword(registry::Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopVersionValue);
    std::printf("Desktop suite: %s (version %s)\n", path ? text::AnsiToUtf8(*path).c_str() : "(not recorded)",
                version ? std::to_string(*version).c_str() : "?");

    std::vector<userstore::User> users;
    int st = userstore::ListUsers(users);
    if (st < 0) {
        std::fprintf(stderr, "orvo-info: cannot read the user-data store (%d)\n", st);
        return 1;
    }
    std::printf("Desktop users (%zu):\n", users.size());
    for (const auto& u : users)
        std::printf("  %s  id %u  folder %s\n", text::AnsiToUtf8(u.name).c_str(), static_cast<unsigned>(u.id),
                    text::AnsiToUtf8(u.folder).c_str());
    return 0;
}
