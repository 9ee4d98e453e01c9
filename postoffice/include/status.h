// The engine's status codes, one name per code: what its functions answer
// (0 success, a negative code an error; 11 and 100 are the unpositioned and
// containerless answers of a message list) and the fatal statuses its error
// path raises (postoffice/storage/errors.h), which are never returned. The
// values are what the library's exports hand a host: they never change. A
// code's meaning where it is met is given by the comment of the function
// that answers it; the list below says what each code stands for.
#pragma once

#include <cstdint>

namespace orvo::postoffice {

// ---- Answered ----------------------------------------------------------------
// A general failure (a null or wrong handle, a failed or short copy, a file
// that cannot be opened or made); raised, an unreadable block or a report
// with nowhere to go.
inline constexpr std::int16_t kGeneral = -1;
// A list, record or file holds all it can.
inline constexpr std::int16_t kFull = -2;
// Too little free disk space (also a write that fell short).
inline constexpr std::int16_t kNoSpace = -3;
// A file that is not of the kind asked for (not a message file, not a
// one-bit run-length picture).
inline constexpr std::int16_t kWrongFormat = -4;
// A list the operation needs could not be made.
inline constexpr std::int16_t kNoList = -5;
inline constexpr std::int16_t kWrongPassword = -6;
// A password not longer than the post office's minimum.
inline constexpr std::int16_t kPasswordTooShort = -7;
inline constexpr std::int16_t kPasswordChangeDue = -8;
// Nobody is logged in on the session.
inline constexpr std::int16_t kNoLogin = -9;
// The user is disabled.
inline constexpr std::int16_t kDisabled = -10;
// A first password could not be stored.
inline constexpr std::int16_t kFirstPasswordRefused = -11;
inline constexpr std::int16_t kNotReadable = -12;
// Not permitted (also a file that cannot be opened for writing).
inline constexpr std::int16_t kNotPermitted = -13;
// A name not found in the directory, an addressee that cannot be routed.
inline constexpr std::int16_t kNotFound = -14;
// The post office (or a file of it) could not be opened; raised, a file that
// could not be reopened around an update.
inline constexpr std::int16_t kCannotOpen = -15;
// The requested part of an item does not exist.
inline constexpr std::int16_t kNoSuchPart = -16;
// An unknown part, or a format its kind does not write.
inline constexpr std::int16_t kUnknownPart = -17;
// Unknown format level of the directory database.
inline constexpr std::int16_t kUnknownLevel = -31;
// The user file could not be opened, or does not read whole (damaged).
inline constexpr std::int16_t kUserFileNotOpened = -32;
// The name is not a login entry.
inline constexpr std::int16_t kNotALoginEntry = -33;
// The name is there already.
inline constexpr std::int16_t kNameTaken = -37;
// The session has no block cache.
inline constexpr std::int16_t kNoBlockCache = -39;
// The object does not answer that attribute or request.
inline constexpr std::int16_t kNotAnswered = -40;
// A text too long or a buffer too small.
inline constexpr std::int16_t kTooLong = -41;
// A post office cannot be a member.
inline constexpr std::int16_t kMemberIsPostOffice = -42;
// The "Drafts" container could be neither found nor made.
inline constexpr std::int16_t kDraftsNotMade = -45;
// The last record read was not a valid record.
inline constexpr std::int16_t kBadRecord = -46;
// A file that does not end with its last whole record.
inline constexpr std::int16_t kInconsistent = -47;
// The post office is marked down.
inline constexpr std::int16_t kPostOfficeDown = -49;
// An addressee's user file could not be opened or belongs to another user.
inline constexpr std::int16_t kAddresseeFileFailed = -50;
// The post office was made for ordinary sessions.
inline constexpr std::int16_t kNeedsOrdinarySession = -52;
// The post office was made by a service session.
inline constexpr std::int16_t kNeedsPostOfficeSession = -53;
// The message is in the destination already.
inline constexpr std::int16_t kDuplicate = -54;
// A message list without a current entry, or without a container.
inline constexpr std::int16_t kUnpositioned = 11;
inline constexpr std::int16_t kNoContainer = 100;

// ---- Raised only (besides kGeneral and kCannotOpen) --------------------------
// A block read or written before its file was opened or made.
inline constexpr std::int16_t kFatalNotOpened = -18;
// Short reads of a block, a seek or size query that kept failing.
inline constexpr std::int16_t kFatalShortReads = -19;
// A byte-range lock that kept failing; an unlock that failed.
inline constexpr std::int16_t kFatalLock = -20;
inline constexpr std::int16_t kFatalUnlock = -21;
// An object list opened or used without a login.
inline constexpr std::int16_t kFatalNoLogin = -22;
// A block just past the end while the disk is full.
inline constexpr std::int16_t kFatalDiskFull = -24;
// The block cache: no free entry; a dirty block outside an update or an
// impossible state; a block asked for writing outside an update; an update
// begun twice; an update ended without one.
inline constexpr std::int16_t kFatalNoCacheEntry = -25;
inline constexpr std::int16_t kFatalDirtyState = -26;
inline constexpr std::int16_t kFatalWriteOutsideUpdate = -27;
inline constexpr std::int16_t kFatalUpdateOpen = -28;
inline constexpr std::int16_t kFatalNoUpdate = -29;
// The application is older than the post office's minimum.
inline constexpr std::int16_t kApplicationTooOld = -30;
// A record allocation too large or past the largest offset; an index
// position below 1.
inline constexpr std::int16_t kFatalAllocation = -34;
inline constexpr std::int16_t kFatalIndexPosition = -35;
// Inside an update, a block far past the end.
inline constexpr std::int16_t kFatalPastEnd = -36;
// The directory holds the most entries, or post offices, it can.
inline constexpr std::int16_t kDirectoryFull = -43;
inline constexpr std::int16_t kPostOfficesFull = -44;
// A network failure reported by the system.
inline constexpr std::int16_t kFatalNetwork = -48;

}  // namespace orvo::postoffice
