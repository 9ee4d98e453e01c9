// The profile calls of a session (MeGetProfile, MeSetProfile): bit 31 of the
// id names the directory database, which every user may read and only an
// administrator may change; otherwise the logged-in user's own file.
#include "postoffice/api/session.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kDirectoryProfile = 0x80000000u;

}  // namespace

std::int16_t CSession::GetProfile(std::uint32_t id, void* buffer) {
    if (loginType_ == kLoginNone) return kNoLogin;
    if (!buffer) return -1;
    // A guest, or the administrator under the post office's name, has no file.
    if (!(id & kDirectoryProfile) && !userFile_) return -1;
    return CProfile(directory_.get(), userFile_.get()).Get(id, buffer);
}

std::int16_t CSession::SetProfile(std::uint32_t id, const void* buffer) {
    if (loginType_ == kLoginNone) return kNoLogin;
    if (!buffer) return -1;
    if ((id & kDirectoryProfile) && !IsAdmin()) return kNotPermitted;
    if (!(id & kDirectoryProfile) && !userFile_) return -1;
    return CProfile(directory_.get(), userFile_.get()).Set(id, buffer);
}

}  // namespace orvo::postoffice
