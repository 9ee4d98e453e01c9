// Any bytes as the user store file. A store that reads gives every user's
// folder inside the store's folder, password and values, and takes a new
// user that can be found afterwards; a damaged store refuses the change and
// is never overwritten.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/userstore/userstore.h"

namespace us = orvo::userstore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScopedRoot root;  // every file of the run lives here
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string folder = us::RootFolder();
    const std::string file = folder + "/.store";
    if (folder.empty() || !orvo::files::WriteWholeFile(file, bytes)) std::abort();
    std::vector<us::User> users;
    if (us::ListUsers(users) < 0) {
        if (us::AddUser("Fuzz Added") >= 0) std::abort();
        std::string after;
        if (!orvo::files::ReadWholeFile(file, &after) || after != bytes) std::abort();
        return 0;
    }
    for (const us::User& u : users) {
        std::string path, text;
        if (us::UserFolder(u.id, path) >= 0 && path.rfind(folder + "/", 0) != 0) std::abort();
        (void)us::GetPassword(u.id, text);  // any answer: the fuzzer looks for faults
        std::int32_t n = 0;
        (void)us::ReadNumber(u.id, "Settings", "Count", 0, n);
    }
    std::uint32_t id = 0;
    us::User found;
    if (us::FindUserByName("Fuzz Added", found) == us::kOk) return 0;
    if (us::AddUser("Fuzz Added", &id) != us::kOk || us::FindUserByName("Fuzz Added", found) != us::kOk ||
        found.id != id)
        std::abort();
    return 0;
}
