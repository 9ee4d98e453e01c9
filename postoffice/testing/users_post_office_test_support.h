// A post office to run on, made in a folder the caller gives: numbered
// local users, remote users of another post office, and the first user's
// session. For benchmarks and fuzz targets (no test framework needed).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "postoffice/api/session.h"
#include "postoffice/objects/directory_list.h"

namespace orvo::postoffice::benchsupport {

// The name of local user `i` ("Far" in front: remote user `i`).
inline std::string UserName(int i) {
    char b[32];
    std::snprintf(b, sizeof b, "User%05d, Given", i);
    return b;
}

// A post office in `folder` (administrator "Eastside", password "secret")
// with `local` local users named by UserName, the first two with the
// password "pw", and `remote` remote users reached through the post office
// Westside; the first user's session, or null when any step failed.
inline std::unique_ptr<CSession> UsersPostOffice(const std::string& folder, int local, int remote) {
    {
        CSession creator(folder, "Bench", 0);
        if (creator.CreatePostOffice("Eastside", "secret", static_cast<std::uint32_t>(local + remote + 8)) != 0)
            return nullptr;
    }
    {
        CSession admin(folder, "Bench", 0);
        if (admin.Login("Eastside", "secret") != 0) return nullptr;
        CDirectoryList list(&admin);
        if (MeDirCreate(&list, "Westside", 'P', "", "", "") != 0) return nullptr;
        for (int i = 0; i < local; ++i)
            if (MeDirCreate(&list, UserName(i).c_str(), 'L', "", "", i < 2 ? "pw" : "") != 0) return nullptr;
        for (int i = 0; i < remote; ++i)
            if (MeDirCreate(&list, ("Far" + UserName(i)).c_str(), 'R', "", "Westside", "") != 0) return nullptr;
        admin.Logout();
    }
    auto s = std::make_unique<CSession>(folder, "Bench", 0);
    if (s->Login(UserName(0).c_str(), "pw") != 0) return nullptr;
    return s;
}

}  // namespace orvo::postoffice::benchsupport
