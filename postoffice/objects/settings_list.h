// CSettingsList: the post office's password policy (password_policy.h) as
// five attributes of an object with no entries, so that a host reads and
// changes it with the list interface. Every read finds the record afresh in
// the session's directory database; every write finds or makes it inside
// one update of that database, so concurrent writers never lose each
// other's settings and never make the record twice.
//
//   0x30000001  1 while policy flag 2 is clear, 0 while it is set
//   0x30000002  4 while "change at the next login" is set, else 0
//   0x30000004  the minimum password length (stored minus 1)
//   0x30000008  the password lifetime in days
//   0x30000010  the failed logins that disable a user
//
// Only the administrator under the post office's name (login type 3), or in
// a post-office session type 2 or 3, may write. The list refers to its
// session and owns nothing. Used under the engine lock.
#pragma once

#include <cstdint>
#include <functional>

#include "postoffice/objects/object_list.h"

namespace orvo::postoffice {

enum : std::uint32_t {
    kSettingPolicyFlag2 = 0x30000001,
    kSettingChangeAtNextLogin = 0x30000002,
    kSettingMinimumLength = 0x30000004,
    kSettingLifetime = 0x30000008,
    kSettingFailedLimit = 0x30000010,
};

class CSettingsList : public CObjectList {
public:
    // Kind 20000; the session's directory database. Users and
    // administrators (else fatal -22).
    explicit CSettingsList(CDirectorySession* session);

    // The setting's 16-bit value in the buffer (2 bytes from the engine
    // allocator when null, freed with EngineFree by the caller); null for
    // other ids.
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    // A 16-bit value. -40 for other ids, -1 for a null buffer, -13 without
    // the right login, all before anything is written. A negative minimum
    // length is ignored (0, nothing written); a negative lifetime or limit
    // is refused (-1, nothing written: a negative lifetime would make every
    // password due). Otherwise the record is found, or made with 18 zero
    // bytes, and the setting stored in one update: 0, or -1 when the record
    // can be neither found nor made.
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;

    // No entries: nothing is found, counted, added or removed.
    std::int32_t StepBack() override { return current_; }
    std::int32_t StepForward() override { return current_; }
    std::int32_t FirstEntry() override { return current_; }
    std::int32_t Match(std::uint32_t, const void*, std::uint32_t) override { return 0; }
    std::int16_t Add(CObjectList*, std::int32_t, const CRefString*) override { return -1; }
    std::int16_t Destroy() override { return -1; }
    std::int32_t First() override { return 0; }
    std::int32_t Last() override { return 0; }
    std::int32_t Next() override { return 0; }
    std::int32_t Prev() override { return 0; }
    std::int32_t Count() override { return 0; }

private:
    bool MayWrite() const;
};

// Points inside a settings write where a test may stop a client (to kill
// it there). Test-only.
enum class SettingsStep {
    UpdateBegun,  // the directory's update has begun, nothing found yet
    RecordReady,  // the record is found or made, the setting not yet stored
};
void SetSettingsStepHookForTesting(std::function<void(SettingsStep)> hook);

}  // namespace orvo::postoffice
