// The sessions post-office object benchmarks run on. AdministratorSession: a
// post office made in the row's scratch folder and its administrator logged
// in, the engine's retry pauses off; null, with the row skipped, when either
// fails. UsersPostOffice (users_post_office.h, which fuzz targets use too): a
// post office with numbered local users and remote users of another post
// office, and the first user's session.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "postoffice/api/session.h"
#include "postoffice/objects/users_post_office.h"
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

}  // namespace orvo::postoffice::benchsupport
