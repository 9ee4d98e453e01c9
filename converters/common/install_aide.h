// How both converters use the desktop suite's install aide ("Placer.dll"):
// binding it (the sound converter by name, all five entry points; the
// frame-picture converter by ordinal), filling the user box, preparing the
// chosen user's "Install" folder and queueing a finished database file for
// that user. The programs' own steps of the same names call these.
//
// Texts are Windows-1252: user names as the aide reports them, paths as the
// programs hold them ("\" joins the aide's folder and "Install"); they are
// made native only where a folder is created. Buffers have the sizes the
// call sites use (names 260 bytes, folders 260, the selected name 500).
//
// An InstallAide owns its binding: the library is freed once, by
// ReleasePlacer or at the latest when the object goes. Interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/standins/placer/placer.h"

namespace orvo::converters {

class InstallAide {
public:
    static constexpr std::size_t kNameBufferSize = 260;
    static constexpr std::size_t kFolderBufferSize = 260;
    static constexpr std::size_t kSelectedNameSize = 500;
    // MrvGetUser is asked at most this often for one user's name.
    static constexpr int kMaxNameCalls = 3;
    // What InstallFile gives for a "None..." user of the frame-picture
    // converter: nothing was queued.
    static constexpr int kSkipped = 1;

    InstallAide() = default;
    ~InstallAide() { ReleasePlacer(); }
    InstallAide(const InstallAide&) = delete;
    InstallAide& operator=(const InstallAide&) = delete;

    // Loads "Placer.dll" by name and finds the five entry points by name:
    // 0 when all are there, else 1. A library that was loaded stays loaded
    // (until ReleasePlacer) also when an entry point is missing.
    [[nodiscard]] int BindPlacer();
    // Binds the four entry points the frame-picture converter imports, by
    // ordinal (101 user count, 102 user, 103 install, 300 directory); false
    // (nothing left loaded) when the library or one of them is missing.
    [[nodiscard]] bool BindPlacerByOrdinal();
    // Frees the library when a handle of 32 or more is held; once.
    void ReleasePlacer();
    loader::Module handle() const { return m_hPlacer; }

    // Adds every user's name to the user box (a sorted drop-down list) and
    // selects entry 0 (nothing when there is no user). "" when done; when
    // the users cannot be read, why, in the system's words (the box then
    // holds the users read before the failure).
    [[nodiscard]] std::string FillUserList(mfc::CComboBox& box) const;
    // Creates the folder when the path names no folder; only the last level
    // is made. False when it could not be made (the caller goes on).
    static bool EnsureInstallFolder(const std::string& path);
    // The user's folder followed by "\Install", or "" when the aide does not
    // know the user or the path would not fit the folder buffer.
    std::string UserInstallFolder(const std::string& user) const;
    // Before an automatic-mode run: the user's "Install" folder is made when
    // it can be; nothing else happens otherwise.
    void PrepareInstallFolder(const std::string& user) const;
    // The frame-picture converter's rule: "" for a name beginning with
    // "None", else UserInstallFolder.
    std::string GetUserInstallDir(const std::string& user) const;
    // Queues the database file for the user: the aide's result (0 queued).
    // With `skipNoneUsers` a name beginning with "None" queues nothing and
    // gives kSkipped.
    [[nodiscard]] int InstallFile(const std::string& user, const std::string& databasePath,
                                  bool skipNoneUsers = false) const;
    // Why InstallFile gave `result` (not 0): the aide's result with, for a
    // queue file that could not be written, its place and the system's
    // reason, from `lastError` (the file layer's code right after the call).
    std::string WhyNotQueued(const std::string& user, const std::string& databasePath, int result,
                             std::uint32_t lastError) const;

    // The bound entry points (null until bound; MrvGetPath only by name).
    placer::MrvGetPathFn MrvGetPath = nullptr;
    placer::MrvGetUserCountFn MrvGetUserCount = nullptr;
    placer::MrvGetUserFn MrvGetUser = nullptr;
    placer::MrvGetUserDirectoryFn MrvGetUserDirectory = nullptr;
    placer::MrvInstallFileFn MrvInstallFile = nullptr;

private:
    loader::Module m_hPlacer = loader::kNoModule;
};

// Whether a user-box name is the frame-picture converter's "no user" entry
// (it begins with the four characters "None").
bool IsNoneUser(const std::string& name);

}  // namespace orvo::converters
