#include "converters/common/install_aide.h"

#include <algorithm>
#include <cstring>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::converters {
namespace {

constexpr const char* kInstallSuffix = "\\Install";
// A user count beyond this is the aide's fault, not a list to walk.
constexpr int kMaxUsers = 65535;

// The selected user-box text as the call sites hand it over: a zeroed
// 500-byte buffer holds at most 499 bytes of it.
std::string SelectedName(const std::string& user) { return text::CutBytes(user, InstallAide::kSelectedNameSize - 1); }

}  // namespace

bool IsNoneUser(const std::string& name) { return name.compare(0, 4, "None") == 0; }

int InstallAide::BindPlacer() {
    m_hPlacer = loader::LoadLibrary(placer::kLibraryName);
    if (m_hPlacer < 32) {
        m_hPlacer = loader::kNoModule;
        return 1;
    }
    MrvGetPath = loader::GetProc<placer::MrvGetPathFn>(m_hPlacer, "MrvGetPath");
    MrvGetUserCount = loader::GetProc<placer::MrvGetUserCountFn>(m_hPlacer, "MrvGetUserCount");
    MrvGetUser = loader::GetProc<placer::MrvGetUserFn>(m_hPlacer, "MrvGetUser");
    MrvGetUserDirectory = loader::GetProc<placer::MrvGetUserDirectoryFn>(m_hPlacer, "MrvGetUserDirectory");
    MrvInstallFile = loader::GetProc<placer::MrvInstallFileFn>(m_hPlacer, "MrvInstallFile");
    return MrvGetPath && MrvGetUserCount && MrvGetUser && MrvGetUserDirectory && MrvInstallFile ? 0 : 1;
}

bool InstallAide::BindPlacerByOrdinal() {
    m_hPlacer = loader::LoadLibrary(placer::kLibraryName);
    if (m_hPlacer < 32) {
        m_hPlacer = loader::kNoModule;
        return false;
    }
    MrvGetUserCount = loader::GetProc<placer::MrvGetUserCountFn>(m_hPlacer, placer::kOrdinalGetUserCount);
    MrvGetUser = loader::GetProc<placer::MrvGetUserFn>(m_hPlacer, placer::kOrdinalGetUser);
    MrvInstallFile = loader::GetProc<placer::MrvInstallFileFn>(m_hPlacer, placer::kOrdinalInstallFile);
    MrvGetUserDirectory = loader::GetProc<placer::MrvGetUserDirectoryFn>(m_hPlacer, placer::kOrdinalGetUserDirectory);
    if (MrvGetUserCount && MrvGetUser && MrvInstallFile && MrvGetUserDirectory) return true;
    // An import that cannot be bound keeps the program from loading at all.
    ReleasePlacer();
    return false;
}

void InstallAide::ReleasePlacer() {
    if (m_hPlacer >= 32) (void)loader::FreeLibrary(m_hPlacer);  // our own handle: it cannot be refused
    m_hPlacer = loader::kNoModule;
    MrvGetPath = nullptr;
    MrvGetUserCount = nullptr;
    MrvGetUser = nullptr;
    MrvGetUserDirectory = nullptr;
    MrvInstallFile = nullptr;
}

std::string InstallAide::FillUserList(mfc::CComboBox& box) const {
    // A store that cannot be read is no store without users.
    auto unread = [&box] {
        std::string why = "The desktop users cannot be read: " + files::ErrorText(files::GetLastError());
        box.SetCurSel(0);
        return why;
    };
    const int users = MrvGetUserCount ? MrvGetUserCount() : 0;
    if (users < 0) return unread();
    const int count = std::min(users, kMaxUsers);
    for (int i = 0; i < count; ++i) {
        char name[kNameBufferSize];
        std::string got;
        bool refused = false;
        // Asked again while the text and the length written back disagree,
        // always with the buffer's whole size: an aide that reports a name
        // in steps gets its chance, one that never agrees cannot hold the
        // program.
        for (int call = 0; call < kMaxNameCalls; ++call) {
            std::memset(name, 0, sizeof name);
            unsigned short length = kNameBufferSize;
            const int st = MrvGetUser(i, name, &length);
            if (st == -2) return unread();
            if (st < 0) {
                refused = true;
                break;
            }
            got.assign(name, strnlen(name, sizeof name - 1));
            if (got.size() == length) break;
        }
        if (!refused) box.AddString(got);
    }
    box.SetCurSel(0);
    return {};
}

bool InstallAide::EnsureInstallFolder(const std::string& path) {
    const std::string native = text::ToNative(text::AnsiToUtf8(path));
    if (files::DirectoryExists(native)) return true;
    return files::CreateDirectory(native);
}

std::string InstallAide::UserInstallFolder(const std::string& user) const {
    if (!MrvGetUserDirectory) return {};
    const std::string name = SelectedName(user);
    char folder[kFolderBufferSize] = {};
    int length = kFolderBufferSize;
    if (MrvGetUserDirectory(name.c_str(), folder, &length) <= 0) return {};
    // "\Install" goes at the length written back, and only when the whole
    // path with its zero fits the buffer.
    const std::size_t suffix = std::strlen(kInstallSuffix);
    if (length < 0 || static_cast<std::size_t>(length) + suffix + 1 > kFolderBufferSize) return {};
    return std::string(folder, strnlen(folder, static_cast<std::size_t>(length))) + kInstallSuffix;
}

void InstallAide::PrepareInstallFolder(const std::string& user) const {
    std::string folder = UserInstallFolder(user);
    if (!folder.empty()) EnsureInstallFolder(folder);
}

std::string InstallAide::GetUserInstallDir(const std::string& user) const {
    return IsNoneUser(user) ? std::string() : UserInstallFolder(user);
}

int InstallAide::InstallFile(const std::string& user, const std::string& databasePath, bool skipNoneUsers) const {
    const std::string name = SelectedName(user);
    if (skipNoneUsers && IsNoneUser(name)) return kSkipped;
    if (!MrvInstallFile) return -1;
    return MrvInstallFile(name.c_str(), databasePath.c_str());
}

std::string InstallAide::WhyNotQueued(const std::string& user, const std::string& databasePath, int result,
                                      std::uint32_t lastError) const {
    std::string why = "result " + std::to_string(result) + ", user \"" + user + "\"";
    if (result == -1) return why + ": the install aide does not know the user";
    if (result == -2) return why + ": the database file cannot be read";
    const std::string folder = UserInstallFolder(user);
    if (folder.empty() || lastError == 0) return why;
    const std::string queued =
        text::AnsiToUtf8(text::ToNative(text::JoinSystemPath(folder, text::FileNamePart(databasePath))));
    std::string reason = files::WriteRefusal(queued);
    // A file of that name the queue may not replace (read-only for its
    // owner, which the superuser's access check passes).
    if (reason.empty() && lastError == files::kErrorAccessDenied && files::FileExists(queued) &&
        (files::GetAttributes(queued) & files::kAttrReadOnly))
        reason = "a read-only file of that name is in the install folder";
    if (reason.empty()) reason = files::ErrorText(lastError);
    return why + ": " + queued + ": " + reason;
}

}  // namespace orvo::converters
