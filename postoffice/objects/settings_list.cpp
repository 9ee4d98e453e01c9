/*
 * Presents the post office's password policy as five 16-bit attributes that are read from and
 * written to the session's directory database. A read loads the policy with ReadPasswordPolicy and
 * decodes one field with ValueOf. A write checks the id, the buffer, the database and the login,
 * then opens one update on the database. Inside that update it finds or makes the policy record
 * with SettingForWrite and changes one field with Store. Store inverts ValueOf: the minimum length
 * is kept as value minus 1, and policy flag 2 is kept inverted.
 */
#include "postoffice/objects/settings_list.h"

#include <cstring>

#include "platform/base/faults/faults.h"
#include "postoffice/include/status.h"
#include "postoffice/objects/password_policy.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

// One hook shared by every list in the process; SetAttribute reaches it twice inside each update.
faults::StepHook<SettingsStep> stepHook;

void RunStepHook(SettingsStep step) { stepHook.Reach(step); }

// Both GetAttribute and SetAttribute test this first, so ValueOf and Store only ever see these
// five ids.
bool IsSetting(std::uint32_t id) {
    return id == kSettingPolicyFlag2 || id == kSettingChangeAtNextLogin || id == kSettingMinimumLength ||
           id == kSettingLifetime || id == kSettingFailedLimit;
}

std::int16_t ValueOf(std::uint32_t id, const PasswordPolicy& p) {
    switch (id) {
        // The flag's sense: set means 0, so what is written reads back.
        case kSettingPolicyFlag2: return (p.flags & kPolicyFlag2) ? 0 : 1;
        case kSettingChangeAtNextLogin: return static_cast<std::int16_t>(p.flags & kPolicyChangeAtNextLogin);
        // A stored threshold of 7 reads as 8.
        case kSettingMinimumLength: return static_cast<std::int16_t>(p.threshold + 1);
        case kSettingLifetime: return p.lifetime;
        default: return p.failedLimit;
    }
}

// Stores one setting into the record's data at `data`, inside the update.
void Store(CDbFile& db, std::uint32_t data, std::uint32_t id, std::int16_t value) {
    // Both flag cases write back this whole word with only their own bit changed.
    const std::uint16_t flags = db.ReadWord(data + kPolicyFlags);
    switch (id) {
        case kSettingPolicyFlag2:
            db.WriteWord(data + kPolicyFlags,
                         static_cast<std::uint16_t>(value ? flags & ~kPolicyFlag2 : flags | kPolicyFlag2));
            break;
        case kSettingChangeAtNextLogin:
            db.WriteWord(data + kPolicyFlags, static_cast<std::uint16_t>(value ? flags | kPolicyChangeAtNextLogin
                                                                               : flags & ~kPolicyChangeAtNextLogin));
            break;
        // A value of 8 is stored as 7, which ValueOf reads back as 8.
        case kSettingMinimumLength: db.WriteWord(data + kPolicyThreshold, static_cast<std::uint16_t>(value - 1)); break;
        case kSettingLifetime: db.WriteWord(data + kPolicyLifetime, static_cast<std::uint16_t>(value)); break;
        default: db.WriteWord(data + kPolicyFailedLimit, static_cast<std::uint16_t>(value)); break;
    }
}

}  // namespace

void SetSettingsStepHookForTesting(std::function<void(SettingsStep)> hook) { stepHook.Set(std::move(hook)); }

CSettingsList::CSettingsList(CDirectorySession* session) : CObjectList(session) {
    kind_ = kKindSettings;
    database_ = session->DirectoryDatabase();
}

void* CSettingsList::GetAttribute(std::uint32_t id, void* buffer) {
    if (!IsSetting(id) || !database_) return nullptr;
    const std::int16_t value = ValueOf(id, ReadPasswordPolicy(*database_));
    // The caller's buffer is used when given; otherwise, when EngineAlloc fails, null is returned.
    void* out = buffer ? buffer : EngineAlloc(sizeof value);
    if (out) std::memcpy(out, &value, sizeof value);
    return out;
}

bool CSettingsList::MayWrite() const {
    const std::uint32_t type = session_->LoginType();
    // In a post-office session an admin login may also write; elsewhere only the post-office-name
    // login may.
    if (session_->IsPostOfficeSession()) return type == kLoginAdmin || type == kLoginPostOfficeName;
    return type == kLoginPostOfficeName;
}

std::int16_t CSettingsList::SetAttribute(std::uint32_t id, const void* buffer) {
    if (!IsSetting(id)) return kNotAnswered;
    if (!buffer || !database_) return -1;
    if (!MayWrite()) return kNotPermitted;
    std::int16_t value = 0;
    std::memcpy(&value, buffer, sizeof value);
    // Negative values of the two flag settings pass through, and Store treats any nonzero value as
    // true.
    if (value < 0) {
        if (id == kSettingMinimumLength) return 0;
        if (id == kSettingLifetime || id == kSettingFailedLimit) return -1;
    }
    database_->BeginUpdate();
    RunStepHook(SettingsStep::UpdateBegun);
    std::uint32_t address = 0;
    (void)FindSetting(database_, kPolicyKind, &address);
    // Found, grown when it is shorter than the policy, or made at the end of
    // the chain (with the chain's root when there is none).
    const std::uint32_t data = SettingForWrite(database_, kPolicyKind, kPolicyRecordSize, address);
    if (data == 0) {
        // The update is closed even when no record could be found or made.
        database_->EndUpdate();
        return -1;
    }
    RunStepHook(SettingsStep::RecordReady);
    Store(*database_, data, id, value);
    database_->EndUpdate();
    return 0;
}

}  // namespace orvo::postoffice
