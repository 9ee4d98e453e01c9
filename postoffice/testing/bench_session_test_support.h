// The sessions post-office object benchmarks run on. AdministratorSession: a
// post office made in the row's scratch folder and its administrator logged
// in, the engine's retry pauses off; null, with the row skipped, when either
// fails. UsersPostOffice (users_post_office_test_support.h, which fuzz targets use too): a
// post office with numbered local users and remote users of another post
// office, and the first user's session. SeededDirectory: a post office
// holding many directory entries, written straight into its directory.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "postoffice/api/session.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/storage/directory_entry_test_support.h"
#include "postoffice/storage/engine.h"
#include "postoffice/testing/users_post_office_test_support.h"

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

// Makes a post office in `folder` (administrator "Eastside", password
// "secret") sized for `entries` directory entries and holding as many, entry
// i stored under storedName(i) without a user file. The names must sort as
// their numbers do: each is added after the last without a walk. False when
// the post office could not be made.
template <class StoredName>
bool SeededDirectory(const std::string& folder, int entries, StoredName storedName) {
    CSession creator(folder, "Bench", 0);
    if (creator.CreatePostOffice("Eastside", "secret", static_cast<std::uint32_t>(entries)) != 0) return false;
    CNamedDbFile& db = *creator.DirectoryDb();
    for (int i = 0; i < entries;) {
        db.BeginUpdate();
        for (int k = 0; k < 1000 && i < entries; ++k, ++i) {
            const std::uint32_t e = testsupport::AddEntry(db, storedName(i));
            db.WriteWord(e + kEntryFlags, kEntryNoUserFile);
        }
        db.EndUpdate();
    }
    creator.CloseFiles();
    return true;
}

}  // namespace orvo::postoffice::benchsupport
