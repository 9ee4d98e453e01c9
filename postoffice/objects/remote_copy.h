// Remote copy: a stored message copied byte for byte into a second post
// office the same client has open as another session, and the message's
// identity value, by which the copy refuses a message the destination holds
// already.
//
// The identity is two 16-bit name hashes: of the sender's name and the
// subject (low half), and of the sender's post office and the head's date
// and time (high half). Different messages can share one (two 16-bit
// hashes collide), so the duplicate check may refuse a message that is not
// in the destination.
//
// A copy reads the source through one copy store (the reader) and writes
// the new record through another in the target session (the writer, which
// files the entry); see filing_list.h. With the duplicate check the
// destination is walked first and checked again inside the filing's update
// for entries filed since the walk, so two clients copying one message at
// once file it once. A move removes the source only after the copy is filed:
// a kill in between leaves both, never neither.
//
// Nothing is kept between calls. Used under the engine lock.
#pragma once

#include <cstdint>
#include <functional>

#include "postoffice/include/status.h"

namespace orvo::postoffice {

class CDirectorySession;
class CMessageList;
class CMessageRecordParser;

// The message attribute of the identity value.
inline constexpr std::uint32_t kMsgAttrIdentity = 0x40000022;
// Remote copy flags.
inline constexpr std::uint32_t kRemoteMove = 1;
inline constexpr std::uint32_t kRemoteCheckDuplicate = 2;
// The progress task of the duplicate check.
inline constexpr std::uint16_t kTaskDuplicateCheck = 11;
// The contents go across in pieces of this size.
inline constexpr std::uint16_t kRemoteCopyPiece = 512;

// The identity value of a message record: h2 * 65536 + h1, h1 the name
// hash of sender name "/" subject, h2 of the sender's first route (its post
// office) "/" the head's date and time as "%02d" x 6 (year - 1900, month,
// day, hour, minute, second). Missing texts count as empty.
std::uint32_t IdentityValue(CMessageRecordParser& record);

// Copies the current message of `message` (a folder's, a container's or a
// post-office-wide container's list) into `target`: a folder's message into
// the target's first folder, a container's into the target's container of
// the same name (made when missing, then never checked for duplicates).
// 0; -1 (no current message, the same session, an unreadable source, no
// store space, a short write); -5 (a list could not be made); -9 (the
// target is not a logged-in session of login type 1 to 3); -13 (another
// kind of list, or a post-office-wide container outside a post-office
// session); -54 (the destination holds a message of that identity); a move
// answers the source's removal. The status of a container's creation.
[[nodiscard]] std::int16_t RemoteCopy(CMessageList& message, CDirectorySession* target, std::uint32_t flags);

// The point of a move where a test stops a client to kill it there: the
// copy filed, the source not yet removed.
enum class RemoteCopyStep { CopyFiled };
void SetRemoteCopyStepHookForTesting(std::function<void(RemoteCopyStep)> hook);

}  // namespace orvo::postoffice
