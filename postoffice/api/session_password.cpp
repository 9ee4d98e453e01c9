// Storing a password (task 9): the user's own in the user file, the post
// office's own (login under its name) in the directory database.
#include <cstring>

#include "postoffice/api/session.h"
#include "postoffice/objects/directory.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {
namespace {

// One stage per Step call below.
constexpr std::uint32_t kStoreStages = 6;
// A history entry: next link at 0, old length at 4, old record link at 6, ten bytes in all.
constexpr std::uint32_t kHistoryRecordSize = 10;
// The stored record holds at most 63 characters and their terminator.
constexpr std::size_t kMaxPassword = kPasswordRecordSize - 1;

}  // namespace

std::int16_t CSession::StorePassword(const char* password) {
    CTask task(taskProc_, kTaskStorePassword, nullptr, kStoreStages);
    const std::string text = password ? password : "";
    // A longer password could never be compared whole again.
    if (text.size() > kMaxPassword) return kTooLong;
    const PasswordPolicy policy = ReadPolicy();
    // Only a local user's password must be longer than the policy threshold: with threshold 5,
    // five characters are refused and six accepted.
    if (IsLocalUser() && static_cast<std::int32_t>(text.size()) <= policy.threshold) return kPasswordTooShort;
    task.Step();
    // Logged in under the post office's name, the directory database holds the password; otherwise
    // the user file, if there is one.
    CDbFile* target = loginType_ == kLoginPostOfficeName ? static_cast<CDbFile*>(directory_.get()) : userFile_.get();
    if (!target) return -1;
    task.Step();
    std::uint8_t record[kPasswordRecordSize] = {};
    std::memcpy(record, text.data(), text.size());
    target->PadPassword(record);
    task.Step();
    target->BeginUpdate();
    // Old length and record are read before being overwritten so the history can keep them.
    const std::uint16_t oldLength = target->ReadWord(kHdrPasswordLength);
    const std::uint32_t oldRecord = target->ReadLink(kHdrPasswordRecord);
    // The stored length counts the terminator: "alma" is stored as 5.
    target->WriteWord(kHdrPasswordLength, static_cast<std::uint16_t>(text.size() + 1));
    target->WriteBytes(target->AllocRecord(kHdrPasswordRecord, kPasswordRecordSize), record, kPasswordRecordSize);
    task.Step();
    if (IsPostOfficeSession() && oldRecord != 0) AddPasswordHistory(*target, oldLength, oldRecord);
    task.Step();
    const std::uint32_t owner = target->ReadLink(kHdrPostOfficeRecord);
    if (owner != 0 && RecordFits(*target, owner, kUserRecordSize)) {
        PackedDate today;
        today.SetToday();
        std::uint8_t bytes[4];
        today.ToBytes(bytes);
        target->WriteBytes(owner + kUserPasswordDate, bytes, 4);
    }
    target->EndUpdate();
    task.Step();
    return 0;
}

// Pushes the old password onto the front of the service record's history list, doing nothing if
// the owner or service record is missing or too small.
void CSession::AddPasswordHistory(CDbFile& target, std::uint16_t oldLength, std::uint32_t oldRecord) {
    const std::uint32_t owner = target.ReadLink(kHdrPostOfficeRecord);
    if (owner == 0 || !RecordFits(target, owner, kUserRecordSize)) return;
    const std::uint32_t service = target.ReadLink(owner + kPoServiceRecord);
    if (service == 0 || !RecordFits(target, service, kServiceRecordSize)) return;
    const std::uint32_t entry = target.AllocRecord(0, kHistoryRecordSize);
    // The new entry links to the old head before the head is moved to it.
    target.WriteLink(entry, target.ReadLink(service + kServicePasswordHistory));
    target.WriteWord(entry + 4, oldLength);
    target.WriteLink(entry + 6, oldRecord);
    target.WriteLink(service + kServicePasswordHistory, entry);
}

}  // namespace orvo::postoffice
