// The simple messaging calls of the mapi32 stand-in: the message, recipient
// and file descriptors, the flag and error values and the entry points a mail
// program offers through "mapi32.dll" (log on, find, read, save, send,
// delete, resolve a name). Names, field order and values are the published
// ones; ULONG is 32 bits, a session handle and a window parameter are
// pointer-sized.
//
// Ownership: a descriptor a call hands out (MAPIReadMail, MAPIResolveName) is
// one buffer of the stand-in's allocator with everything it points to, freed
// with MAPIFreeBuffer (one free releases it whole). Descriptors a caller
// passes in stay the caller's. Texts are Windows-1252 bytes; received dates
// are "YYYY/MM/DD HH:MM" in local time.
//
// MAPISendMail takes session 0 as a logon to the default profile for that
// call alone (no default profile: MAPI_E_LOGON_FAILURE). With MAPI_DIALOG it
// shows the mail client's compose window (form "TNewMessage", caption "New
// Message": edits To, Cc, Subject, memo Text, list Attachments, buttons
// "Send" and "Cancel", filled from the message) through the one answerer;
// Send sends what the window then holds (recipients split at ";" or ","),
// Cancel gives MAPI_USER_ABORT and sends nothing.
//
// The calls work over the simulated mail system of the stand-in (profiles,
// stores, address book under the data root); they share its call log, fault
// rules and buffer counter. Calls of one session from one thread at a time.
#pragma once

#include <cstdint>

#include "platform/base/standin/export.h"

namespace orvo::smapi {

using ULONG = std::uint32_t;
using FLAGS = std::uint32_t;
using ULONG_PTR = std::uintptr_t;
using LHANDLE = ULONG_PTR;
using LPLHANDLE = LHANDLE*;
using LPSTR = char*;

struct MapiFileDesc {
    ULONG ulReserved;    // 0
    ULONG flFlags;       // MAPI_OLE, MAPI_OLE_STATIC
    ULONG nPosition;     // where in the note text the file sits; ~0u for none
    LPSTR lpszPathName;  // the file's full path
    LPSTR lpszFileName;  // the name shown; the path's last part when null
    void* lpFileType;    // reserved
};
using lpMapiFileDesc = MapiFileDesc*;

struct MapiRecipDesc {
    ULONG ulReserved;    // 0
    ULONG ulRecipClass;  // MAPI_ORIG, MAPI_TO, MAPI_CC, MAPI_BCC
    LPSTR lpszName;      // display name
    LPSTR lpszAddress;   // "type:address", or the address
    ULONG ulEIDSize;     // bytes at lpEntryID
    void* lpEntryID;     // the mail system's own identifier
};
using lpMapiRecipDesc = MapiRecipDesc*;

struct MapiMessage {
    ULONG ulReserved;  // 0
    LPSTR lpszSubject;
    LPSTR lpszNoteText;
    LPSTR lpszMessageType;   // null for an interpersonal message
    LPSTR lpszDateReceived;  // "YYYY/MM/DD HH:MM"
    LPSTR lpszConversationID;
    FLAGS flFlags;  // MAPI_UNREAD, MAPI_RECEIPT_REQUESTED, MAPI_SENT
    lpMapiRecipDesc lpOriginator;
    ULONG nRecipCount;
    lpMapiRecipDesc lpRecips;
    ULONG nFileCount;
    lpMapiFileDesc lpFiles;
};
using lpMapiMessage = MapiMessage*;

// Recipient classes.
inline constexpr ULONG MAPI_ORIG = 0;
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;

// File descriptor flags.
inline constexpr ULONG MAPI_OLE = 0x00000001;
inline constexpr ULONG MAPI_OLE_STATIC = 0x00000002;

// Message flags.
inline constexpr FLAGS MAPI_UNREAD = 0x00000001;
inline constexpr FLAGS MAPI_RECEIPT_REQUESTED = 0x00000002;
inline constexpr FLAGS MAPI_SENT = 0x00000004;

// Call flags.
inline constexpr FLAGS MAPI_LOGON_UI = 0x00000001;
inline constexpr FLAGS MAPI_PASSWORD_UI = 0x00020000;
inline constexpr FLAGS MAPI_NEW_SESSION = 0x00000002;
inline constexpr FLAGS MAPI_FORCE_DOWNLOAD = 0x00001000;
inline constexpr FLAGS MAPI_EXTENDED = 0x00000020;
inline constexpr FLAGS MAPI_DIALOG = 0x00000008;
inline constexpr FLAGS MAPI_UNREAD_ONLY = 0x00000020;
inline constexpr FLAGS MAPI_GUARANTEE_FIFO = 0x00000100;
inline constexpr FLAGS MAPI_LONG_MSGID = 0x00004000;
inline constexpr FLAGS MAPI_PEEK = 0x00000080;
inline constexpr FLAGS MAPI_SUPPRESS_ATTACH = 0x00000800;
inline constexpr FLAGS MAPI_ENVELOPE_ONLY = 0x00000040;
inline constexpr FLAGS MAPI_BODY_AS_FILE = 0x00000200;
inline constexpr FLAGS MAPI_AB_NOMODIFY = 0x00000400;

// Results.
inline constexpr ULONG SUCCESS_SUCCESS = 0;
inline constexpr ULONG MAPI_USER_ABORT = 1;
inline constexpr ULONG MAPI_E_USER_ABORT = MAPI_USER_ABORT;
inline constexpr ULONG MAPI_E_FAILURE = 2;
inline constexpr ULONG MAPI_E_LOGON_FAILURE = 3;
inline constexpr ULONG MAPI_E_LOGIN_FAILURE = MAPI_E_LOGON_FAILURE;
inline constexpr ULONG MAPI_E_DISK_FULL = 4;
inline constexpr ULONG MAPI_E_INSUFFICIENT_MEMORY = 5;
inline constexpr ULONG MAPI_E_ACCESS_DENIED = 6;
inline constexpr ULONG MAPI_E_TOO_MANY_SESSIONS = 8;
inline constexpr ULONG MAPI_E_TOO_MANY_FILES = 9;
inline constexpr ULONG MAPI_E_TOO_MANY_RECIPIENTS = 10;
inline constexpr ULONG MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr ULONG MAPI_E_ATTACHMENT_OPEN_FAILURE = 12;
inline constexpr ULONG MAPI_E_ATTACHMENT_WRITE_FAILURE = 13;
inline constexpr ULONG MAPI_E_UNKNOWN_RECIPIENT = 14;
inline constexpr ULONG MAPI_E_BAD_RECIPTYPE = 15;
inline constexpr ULONG MAPI_E_NO_MESSAGES = 16;
inline constexpr ULONG MAPI_E_INVALID_MESSAGE = 17;
inline constexpr ULONG MAPI_E_TEXT_TOO_LARGE = 18;
inline constexpr ULONG MAPI_E_INVALID_SESSION = 19;
inline constexpr ULONG MAPI_E_TYPE_NOT_SUPPORTED = 20;
inline constexpr ULONG MAPI_E_AMBIGUOUS_RECIPIENT = 21;
inline constexpr ULONG MAPI_E_AMBIG_RECIP = MAPI_E_AMBIGUOUS_RECIPIENT;
inline constexpr ULONG MAPI_E_MESSAGE_IN_USE = 22;
inline constexpr ULONG MAPI_E_NETWORK_FAILURE = 23;
inline constexpr ULONG MAPI_E_INVALID_EDITFIELDS = 24;
inline constexpr ULONG MAPI_E_INVALID_RECIPS = 25;
inline constexpr ULONG MAPI_E_NOT_SUPPORTED = 26;

// A message identifier buffer's size (the text with its NUL).
inline constexpr ULONG kMessageIdSize = 1024;

// The entry points, as a program binds them by name.
using LPMAPILOGON = ULONG (*)(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, FLAGS flFlags,
                              ULONG ulReserved, LPLHANDLE lplhSession);
using LPMAPILOGOFF = ULONG (*)(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags, ULONG ulReserved);
using LPMAPISENDMAIL = ULONG (*)(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags,
                                 ULONG ulReserved);
using LPMAPIFINDNEXT = ULONG (*)(LHANDLE lhSession, ULONG_PTR ulUIParam, LPSTR lpszMessageType, LPSTR lpszSeedMessageID,
                                 FLAGS flFlags, ULONG ulReserved, LPSTR lpszMessageID);
using LPMAPIREADMAIL = ULONG (*)(LHANDLE lhSession, ULONG_PTR ulUIParam, LPSTR lpszMessageID, FLAGS flFlags,
                                 ULONG ulReserved, lpMapiMessage* lppMessage);
using LPMAPISAVEMAIL = ULONG (*)(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags,
                                 ULONG ulReserved, LPSTR lpszMessageID);
using LPMAPIDELETEMAIL = ULONG (*)(LHANDLE lhSession, ULONG_PTR ulUIParam, LPSTR lpszMessageID, FLAGS flFlags,
                                   ULONG ulReserved);
using LPMAPIFREEBUFFER = ULONG (*)(void* pv);
using LPMAPIRESOLVENAME = ULONG (*)(LHANDLE lhSession, ULONG_PTR ulUIParam, LPSTR lpszName, FLAGS flFlags,
                                    ULONG ulReserved, lpMapiRecipDesc* lppRecip);

}  // namespace orvo::smapi

// The stand-in's exports (MAPIFreeBuffer is the allocator's, shared with the
// other calls of the library).
extern "C" {
ORVO_EXPORT orvo::smapi::ULONG MAPILogon(orvo::smapi::ULONG_PTR ulUIParam, orvo::smapi::LPSTR lpszProfileName,
                                         orvo::smapi::LPSTR lpszPassword, orvo::smapi::FLAGS flFlags,
                                         orvo::smapi::ULONG ulReserved, orvo::smapi::LPLHANDLE lplhSession);
ORVO_EXPORT orvo::smapi::ULONG MAPILogoff(orvo::smapi::LHANDLE lhSession, orvo::smapi::ULONG_PTR ulUIParam,
                                          orvo::smapi::FLAGS flFlags, orvo::smapi::ULONG ulReserved);
ORVO_EXPORT orvo::smapi::ULONG MAPISendMail(orvo::smapi::LHANDLE lhSession, orvo::smapi::ULONG_PTR ulUIParam,
                                            orvo::smapi::lpMapiMessage lpMessage, orvo::smapi::FLAGS flFlags,
                                            orvo::smapi::ULONG ulReserved);
ORVO_EXPORT orvo::smapi::ULONG MAPIFindNext(orvo::smapi::LHANDLE lhSession, orvo::smapi::ULONG_PTR ulUIParam,
                                            orvo::smapi::LPSTR lpszMessageType, orvo::smapi::LPSTR lpszSeedMessageID,
                                            orvo::smapi::FLAGS flFlags, orvo::smapi::ULONG ulReserved,
                                            orvo::smapi::LPSTR lpszMessageID);
ORVO_EXPORT orvo::smapi::ULONG MAPIReadMail(orvo::smapi::LHANDLE lhSession, orvo::smapi::ULONG_PTR ulUIParam,
                                            orvo::smapi::LPSTR lpszMessageID, orvo::smapi::FLAGS flFlags,
                                            orvo::smapi::ULONG ulReserved, orvo::smapi::lpMapiMessage* lppMessage);
ORVO_EXPORT orvo::smapi::ULONG MAPISaveMail(orvo::smapi::LHANDLE lhSession, orvo::smapi::ULONG_PTR ulUIParam,
                                            orvo::smapi::lpMapiMessage lpMessage, orvo::smapi::FLAGS flFlags,
                                            orvo::smapi::ULONG ulReserved, orvo::smapi::LPSTR lpszMessageID);
ORVO_EXPORT orvo::smapi::ULONG MAPIDeleteMail(orvo::smapi::LHANDLE lhSession, orvo::smapi::ULONG_PTR ulUIParam,
                                              orvo::smapi::LPSTR lpszMessageID, orvo::smapi::FLAGS flFlags,
                                              orvo::smapi::ULONG ulReserved);
ORVO_EXPORT orvo::smapi::ULONG MAPIResolveName(orvo::smapi::LHANDLE lhSession, orvo::smapi::ULONG_PTR ulUIParam,
                                               orvo::smapi::LPSTR lpszName, orvo::smapi::FLAGS flFlags,
                                               orvo::smapi::ULONG ulReserved, orvo::smapi::lpMapiRecipDesc* lppRecip);
}
