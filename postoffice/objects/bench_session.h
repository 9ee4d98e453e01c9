// The session a post-office object benchmark runs on: a post office made in
// the row's scratch folder and its administrator logged in, the engine's
// retry pauses off. Null, with the row skipped, when either fails.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "postoffice/api/session.h"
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
