// The sessions post-office object benchmarks run on. AdministratorSession: a
// post office made in the row's scratch folder and its administrator logged
// in, the engine's retry pauses off; null, with the row skipped, when either
// fails. UsersPostOffice: a post office with numbered local users and remote
// users of another post office, and the first user's session.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "postoffice/api/session.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/storage/engine.h"

namespace orvo::postoffice::benchsupport {

inline std::unique_ptr<CSession> AdministratorSession(benchmark::State& state, const std::string& folder) {
    SetPauseHook([](std::uint32_t) {});
    {
        CSession creator(folder, "Bench", 0);
        if (folder.size() > 50 || creator.CreatePostOffice("Eastside", "secret", 0) != 0) {
            state.SkipWithError("the post office could not be made");
            return nullptr;
        }
    }
    auto session = std::make_unique<CSession>(folder, "Bench", 0);
    if (session->Login("Eastside", "secret") != 0) {
        state.SkipWithError("no login");
        return nullptr;
    }
    return session;
}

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
