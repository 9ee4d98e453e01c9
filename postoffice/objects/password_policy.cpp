/*
 * Reads the post office's password policy record from the directory database's settings and
 * unpacks its little-endian fields into a PasswordPolicy value.
 */
#include "postoffice/objects/password_policy.h"

#include <span>

#include "platform/base/bytes/bytes.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

// The attribute whose field selector names record kind 2.
constexpr std::uint32_t kPolicyAttribute = 0x20000000u | (1u << kPolicyKind);

}  // namespace

PasswordPolicy ReadPasswordPolicy(CDbFile& directory) {
    std::uint8_t record[kPolicyRecordSize];
    // The attribute's selector carries bit kPolicyKind (0x20000004), so ReadSetting fills the
    // 18-byte buffer with the kind-2 profile record.
    ReadSetting(&directory, kPolicyAttribute, record, kPolicyRecordSize);
    const std::span<const std::uint8_t> r(record);
    PasswordPolicy p;
    p.flags = bytes::GetLE16(r, kPolicyFlags);
    // The limits are stored as unsigned words and reinterpreted as signed, so a stored 0xFFFF
    // threshold reads as -1 (passwords optional).
    p.threshold = static_cast<std::int16_t>(bytes::GetLE16(r, kPolicyThreshold));
    p.lifetime = static_cast<std::int16_t>(bytes::GetLE16(r, kPolicyLifetime));
    p.failedLimit = static_cast<std::int16_t>(bytes::GetLE16(r, kPolicyFailedLimit));
    return p;
}

}  // namespace orvo::postoffice
