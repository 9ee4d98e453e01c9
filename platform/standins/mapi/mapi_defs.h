// The messaging interface of "mapi32.dll" as its callers see it: the
// published names and values of property types and tags, flags, result
// codes and interface identifiers; the records callers exchange with the
// library (property values, rows, address lists, restrictions); the
// interfaces of its objects as abstract classes over IUnknown, in their
// published slot order; and the entry points a caller binds at run time,
// with their names and ordinals.
//
// Records keep the published field order and integer widths with native
// pointers. Arrays that the published records declare with one element and
// allocate longer are flexible array members here, so the sanitizers do not
// read an index past the first as an overflow: size them with the CbNew...
// helpers. Memory handed out by the library (property values, rows, lists)
// belongs to the caller, who frees it with MAPIFreeBuffer (row sets and
// address lists with FreeProws and FreePadrlist); objects are counted
// references. 8-bit texts are Windows-1252; the library refuses MAPI_UNICODE.
//
// Every constant is written one to a line as `NAME = value`, so that a test
// can read this file and compare each value with another copy of the
// published values.
//
// Definitions only: nothing here has state, everything is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/desktop/com/com.h"
#include "platform/desktop/com/persist.h"

namespace orvo::mapi {

using com::BOOL;
using com::GUID;
using com::HRESULT;
using com::HWND;
using com::IID;
using com::IUnknown;
using com::LONG;
using com::MakeResult;
using com::S_FALSE;
using com::S_OK;
using com::ULONG;
using SCODE = std::int32_t;
using BYTE = std::uint8_t;
using LPBYTE = BYTE*;
using LPVOID = void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = char16_t*;
using ULONG_PTR = std::uintptr_t;
using BOOKMARK = ULONG_PTR;
using LPGUID = GUID*;
using LPCIID = const IID*;
using LPUNKNOWN = IUnknown*;

// ---- property types and tags -------------------------------------------------------

constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return id << 16 | type; }
// A tag packs the property id into the high 16 bits and the type into the low 16, so PR_SUBJECT =
// PROP_TAG(PT_STRING8, 0x0037) is 0x0037001E: PROP_TYPE gives 0x001E (30) and PROP_ID gives
// 0x0037.
constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFF; }
constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }
// Keeps the id half and puts a new type in the low half; the type is ORed in unmasked, so it must
// fit in 16 bits or it lands in the id. CHANGE_PROP_TYPE(PR_SUBJECT, PT_UNICODE) is 0x0037001F.
constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) { return (tag & 0xFFFF0000) | type; }

// ORed onto a base type to mark a multi-valued property, so PT_MV_BINARY is 0x1000 | 258 = 0x1102
// and PT_MV_STRING8 is 0x1000 | 30 = 0x101E.
inline constexpr ULONG MV_FLAG = 0x1000;
// The same low-half mask PROP_TYPE applies to a tag.
inline constexpr ULONG PROP_TYPE_MASK = 0x0000FFFF;
// A type of zero leaves the type open; this is the value PROP_TYPE gives for a tag built with no
// type.
inline constexpr ULONG PT_UNSPECIFIED = 0;
inline constexpr ULONG PT_NULL = 1;
inline constexpr ULONG PT_I2 = 2;
inline constexpr ULONG PT_LONG = 3;
inline constexpr ULONG PT_R4 = 4;
inline constexpr ULONG PT_DOUBLE = 5;
inline constexpr ULONG PT_CURRENCY = 6;
inline constexpr ULONG PT_APPTIME = 7;
// A value of this type carries an SCODE in PV::err in place of the property's own value.
inline constexpr ULONG PT_ERROR = 10;
inline constexpr ULONG PT_BOOLEAN = 11;
inline constexpr ULONG PT_OBJECT = 13;
inline constexpr ULONG PT_I8 = 20;
// Read through PV::lpszA; per this header such texts are Windows-1252 and zero-terminated C
// strings.
inline constexpr ULONG PT_STRING8 = 30;
// Read through PV::lpszW, 16-bit units; the library refuses MAPI_UNICODE, so callers here work
// with the 8-bit form.
inline constexpr ULONG PT_UNICODE = 31;
inline constexpr ULONG PT_SYSTIME = 64;
inline constexpr ULONG PT_CLSID = 72;
// 258 is 0x102; the value is an SBinary, a byte count and a pointer, with no terminator.
inline constexpr ULONG PT_BINARY = 258;
// Because the library refuses MAPI_UNICODE, the text type is the 8-bit one, so every PT_TSTRING
// tag below ends in 0x001E.
inline constexpr ULONG PT_TSTRING = PT_STRING8;
inline constexpr ULONG PT_MV_BINARY = MV_FLAG | PT_BINARY;
inline constexpr ULONG PT_MV_STRING8 = MV_FLAG | PT_STRING8;

// Identity and display.
inline constexpr ULONG PR_ENTRYID = PROP_TAG(PT_BINARY, 0x0FFF);
// Holds one of the object types MAPI_STORE through MAPI_SESSION listed under flags.
inline constexpr ULONG PR_OBJECT_TYPE = PROP_TAG(PT_LONG, 0x0FFE);
inline constexpr ULONG PR_STORE_ENTRYID = PROP_TAG(PT_BINARY, 0x0FFB);
inline constexpr ULONG PR_RECORD_KEY = PROP_TAG(PT_BINARY, 0x0FF9);
inline constexpr ULONG PR_INSTANCE_KEY = PROP_TAG(PT_BINARY, 0x0FF6);
inline constexpr ULONG PR_ROWID = PROP_TAG(PT_LONG, 0x3000);
// Built on PT_TSTRING, so the tag is 0x3001001E.
inline constexpr ULONG PR_DISPLAY_NAME = PROP_TAG(PT_TSTRING, 0x3001);
inline constexpr ULONG PR_ADDRTYPE = PROP_TAG(PT_TSTRING, 0x3002);
inline constexpr ULONG PR_EMAIL_ADDRESS = PROP_TAG(PT_TSTRING, 0x3003);
inline constexpr ULONG PR_PROVIDER_DISPLAY = PROP_TAG(PT_TSTRING, 0x3006);
inline constexpr ULONG PR_CREATION_TIME = PROP_TAG(PT_SYSTIME, 0x3007);
inline constexpr ULONG PR_LAST_MODIFICATION_TIME = PROP_TAG(PT_SYSTIME, 0x3008);
inline constexpr ULONG PR_RESOURCE_FLAGS = PROP_TAG(PT_LONG, 0x3009);
inline constexpr ULONG PR_SEARCH_KEY = PROP_TAG(PT_BINARY, 0x300B);
inline constexpr ULONG PR_DISPLAY_TYPE = PROP_TAG(PT_LONG, 0x3900);

// Message envelope.
inline constexpr ULONG PR_MESSAGE_CLASS = PROP_TAG(PT_TSTRING, 0x001A);
// Holds IMPORTANCE_LOW, IMPORTANCE_NORMAL or IMPORTANCE_HIGH.
inline constexpr ULONG PR_IMPORTANCE = PROP_TAG(PT_LONG, 0x0017);
inline constexpr ULONG PR_ORIGINATOR_DELIVERY_REPORT_REQUESTED = PROP_TAG(PT_BOOLEAN, 0x0023);
inline constexpr ULONG PR_READ_RECEIPT_REQUESTED = PROP_TAG(PT_BOOLEAN, 0x0029);
inline constexpr ULONG PR_INCOMPLETE_COPY = PROP_TAG(PT_BOOLEAN, 0x0035);
// 0x0037001E, the worked example under PROP_TYPE.
inline constexpr ULONG PR_SUBJECT = PROP_TAG(PT_TSTRING, 0x0037);
inline constexpr ULONG PR_CLIENT_SUBMIT_TIME = PROP_TAG(PT_SYSTIME, 0x0039);
inline constexpr ULONG PR_RECEIVED_BY_ENTRYID = PROP_TAG(PT_BINARY, 0x003F);
inline constexpr ULONG PR_RECEIVED_BY_NAME = PROP_TAG(PT_TSTRING, 0x0040);
inline constexpr ULONG PR_SENT_REPRESENTING_ENTRYID = PROP_TAG(PT_BINARY, 0x0041);
inline constexpr ULONG PR_SENT_REPRESENTING_NAME = PROP_TAG(PT_TSTRING, 0x0042);
inline constexpr ULONG PR_MESSAGE_TO_ME = PROP_TAG(PT_BOOLEAN, 0x0057);
inline constexpr ULONG PR_MESSAGE_CC_ME = PROP_TAG(PT_BOOLEAN, 0x0058);
inline constexpr ULONG PR_SENT_REPRESENTING_SEARCH_KEY = PROP_TAG(PT_BINARY, 0x003B);
inline constexpr ULONG PR_SENT_REPRESENTING_ADDRTYPE = PROP_TAG(PT_TSTRING, 0x0064);
inline constexpr ULONG PR_SENT_REPRESENTING_EMAIL_ADDRESS = PROP_TAG(PT_TSTRING, 0x0065);
inline constexpr ULONG PR_RECEIVED_BY_ADDRTYPE = PROP_TAG(PT_TSTRING, 0x0075);
inline constexpr ULONG PR_RECEIVED_BY_EMAIL_ADDRESS = PROP_TAG(PT_TSTRING, 0x0076);
// Holds MAPI_ORIG, MAPI_TO, MAPI_CC or MAPI_BCC for one row of a recipient table or ADRLIST.
inline constexpr ULONG PR_RECIPIENT_TYPE = PROP_TAG(PT_LONG, 0x0C15);
inline constexpr ULONG PR_SENDER_ENTRYID = PROP_TAG(PT_BINARY, 0x0C19);
inline constexpr ULONG PR_SENDER_NAME = PROP_TAG(PT_TSTRING, 0x0C1A);
inline constexpr ULONG PR_SENDER_SEARCH_KEY = PROP_TAG(PT_BINARY, 0x0C1D);
inline constexpr ULONG PR_SENDER_ADDRTYPE = PROP_TAG(PT_TSTRING, 0x0C1E);
inline constexpr ULONG PR_SENDER_EMAIL_ADDRESS = PROP_TAG(PT_TSTRING, 0x0C1F);
inline constexpr ULONG PR_DISPLAY_BCC = PROP_TAG(PT_TSTRING, 0x0E02);
inline constexpr ULONG PR_DISPLAY_CC = PROP_TAG(PT_TSTRING, 0x0E03);
inline constexpr ULONG PR_DISPLAY_TO = PROP_TAG(PT_TSTRING, 0x0E04);
inline constexpr ULONG PR_MESSAGE_DELIVERY_TIME = PROP_TAG(PT_SYSTIME, 0x0E06);
// A bit set of the MSGFLAG_ values below.
inline constexpr ULONG PR_MESSAGE_FLAGS = PROP_TAG(PT_LONG, 0x0E07);
inline constexpr ULONG PR_MESSAGE_SIZE = PROP_TAG(PT_LONG, 0x0E08);
inline constexpr ULONG PR_PARENT_ENTRYID = PROP_TAG(PT_BINARY, 0x0E09);
inline constexpr ULONG PR_SENTMAIL_ENTRYID = PROP_TAG(PT_BINARY, 0x0E0A);
inline constexpr ULONG PR_HASATTACH = PROP_TAG(PT_BOOLEAN, 0x0E1B);
// Id 0x1000 with the 8-bit text type gives 0x1000001E.
inline constexpr ULONG PR_BODY = PROP_TAG(PT_TSTRING, 0x1000);

// Attachments.
inline constexpr ULONG PR_ATTACH_SIZE = PROP_TAG(PT_LONG, 0x0E20);
inline constexpr ULONG PR_ATTACH_NUM = PROP_TAG(PT_LONG, 0x0E21);
// Binary, so its value is an SBinary; OpenProperty with IID_IStream and the STGM_ values is the
// way to open a property as a stream.
inline constexpr ULONG PR_ATTACH_DATA_BIN = PROP_TAG(PT_BINARY, 0x3701);
inline constexpr ULONG PR_ATTACH_FILENAME = PROP_TAG(PT_TSTRING, 0x3704);
// Holds NO_ATTACHMENT or ATTACH_BY_VALUE, the two attachment methods defined here.
inline constexpr ULONG PR_ATTACH_METHOD = PROP_TAG(PT_LONG, 0x3705);
inline constexpr ULONG PR_ATTACH_LONG_FILENAME = PROP_TAG(PT_TSTRING, 0x3707);
inline constexpr ULONG PR_RENDERING_POSITION = PROP_TAG(PT_LONG, 0x370B);

// Stores and folders.
inline constexpr ULONG PR_DEFAULT_STORE = PROP_TAG(PT_BOOLEAN, 0x3400);
inline constexpr ULONG PR_MDB_PROVIDER = PROP_TAG(PT_BINARY, 0x3414);
// These folder entry identifiers are binary values: the SBinary bytes are what OpenEntry takes as
// cbEntryID and lpEntryID.
inline constexpr ULONG PR_IPM_SUBTREE_ENTRYID = PROP_TAG(PT_BINARY, 0x35E0);
inline constexpr ULONG PR_IPM_OUTBOX_ENTRYID = PROP_TAG(PT_BINARY, 0x35E2);
inline constexpr ULONG PR_IPM_WASTEBASKET_ENTRYID = PROP_TAG(PT_BINARY, 0x35E3);
inline constexpr ULONG PR_IPM_SENTMAIL_ENTRYID = PROP_TAG(PT_BINARY, 0x35E4);
// Holds FOLDER_ROOT or FOLDER_GENERIC.
inline constexpr ULONG PR_FOLDER_TYPE = PROP_TAG(PT_LONG, 0x3601);
inline constexpr ULONG PR_CONTENT_COUNT = PROP_TAG(PT_LONG, 0x3602);
inline constexpr ULONG PR_CONTENT_UNREAD = PROP_TAG(PT_LONG, 0x3603);
// A boolean, read through the 16-bit PV::b.
inline constexpr ULONG PR_SUBFOLDERS = PROP_TAG(PT_BOOLEAN, 0x360A);

// Profiles, identity and status.
inline constexpr ULONG PR_DEFAULT_PROFILE = PROP_TAG(PT_BOOLEAN, 0x3D04);
inline constexpr ULONG PR_PROFILE_NAME = PROP_TAG(PT_TSTRING, 0x3D12);
inline constexpr ULONG PR_IDENTITY_DISPLAY = PROP_TAG(PT_TSTRING, 0x3E00);
inline constexpr ULONG PR_IDENTITY_ENTRYID = PROP_TAG(PT_BINARY, 0x3E01);
inline constexpr ULONG PR_RESOURCE_METHODS = PROP_TAG(PT_LONG, 0x3E02);
// Holds one of MAPI_STORE_PROVIDER through MAPI_SUBSYSTEM in a row of the status table.
inline constexpr ULONG PR_RESOURCE_TYPE = PROP_TAG(PT_LONG, 0x3E03);
// A bit set; STATUS_AVAILABLE is the one bit defined here.
inline constexpr ULONG PR_STATUS_CODE = PROP_TAG(PT_LONG, 0x3E04);
inline constexpr ULONG PR_IDENTITY_SEARCH_KEY = PROP_TAG(PT_BINARY, 0x3E05);

// ---- flags -----------------------------------------------------------------------------

// MAPIInitialize.
inline constexpr ULONG MAPI_INIT_VERSION = 0;
// MAPIInitialize flags go into MAPIINIT_0::ulFlags, with ulVersion set to MAPI_INIT_VERSION.
inline constexpr ULONG MAPI_MULTITHREAD_NOTIFICATIONS = 0x00000001;
inline constexpr ULONG MAPI_NT_SERVICE = 0x00010000;

// MAPILogonEx.
inline constexpr ULONG MAPI_LOGON_UI = 0x00000001;
// Flag values are per call, not global: MAPI_LOGON_UI and MAPI_MODIFY are both 1 and mean
// different things to different methods.
inline constexpr ULONG MAPI_NEW_SESSION = 0x00000002;
inline constexpr ULONG MAPI_ALLOW_OTHERS = 0x00000008;
inline constexpr ULONG MAPI_EXPLICIT_PROFILE = 0x00000010;
inline constexpr ULONG MAPI_EXTENDED = 0x00000020;
inline constexpr ULONG MAPI_USE_DEFAULT = 0x00000040;
// Logon flags combine by OR; 0x1012, as in a call-log line, is MAPI_FORCE_DOWNLOAD 0x1000 |
// MAPI_EXPLICIT_PROFILE 0x10 | MAPI_NEW_SESSION 0x2.
inline constexpr ULONG MAPI_FORCE_DOWNLOAD = 0x00001000;
inline constexpr ULONG MAPI_SERVICE_UI_ALWAYS = 0x00002000;
inline constexpr ULONG MAPI_NO_MAIL = 0x00008000;
inline constexpr ULONG MAPI_PASSWORD_UI = 0x00020000;
inline constexpr ULONG MAPI_TIMEOUT_SHORT = 0x00100000;
// The top bit; this header states the library refuses it, so 8-bit callers leave it clear.
inline constexpr ULONG MAPI_UNICODE = 0x80000000;

// Opening objects and stores.
inline constexpr ULONG MAPI_MODIFY = 0x00000001;
// MAPI_CREATE is 2 and MAPI_BEST_ACCESS 0x10, the same values as MAPI_NEW_SESSION and
// MAPI_EXPLICIT_PROFILE, so each flag must be read against the call it is passed to.
inline constexpr ULONG MAPI_CREATE = 0x00000002;
inline constexpr ULONG MAPI_DEFERRED_ERRORS = 0x00000008;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
inline constexpr ULONG MAPI_ASSOCIATED = 0x00000040;
// The MDB_ flags are for opening a store; MDB_NO_DIALOG shares its value 1 with MAPI_MODIFY.
inline constexpr ULONG MDB_NO_DIALOG = 0x00000001;
inline constexpr ULONG MDB_WRITE = 0x00000004;
inline constexpr ULONG MDB_TEMPORARY = 0x00000020;
inline constexpr ULONG MDB_NO_MAIL = 0x00000080;

// Object types (PR_OBJECT_TYPE and OpenEntry's type).
inline constexpr ULONG MAPI_STORE = 0x00000001;
// Also the values OpenEntry reports through lpulObjType, so a caller can tell a folder (3) from a
// message (5) before casting the returned pointer.
inline constexpr ULONG MAPI_ADDRBOOK = 0x00000002;
inline constexpr ULONG MAPI_FOLDER = 0x00000003;
inline constexpr ULONG MAPI_ABCONT = 0x00000004;
inline constexpr ULONG MAPI_MESSAGE = 0x00000005;
inline constexpr ULONG MAPI_MAILUSER = 0x00000006;
inline constexpr ULONG MAPI_ATTACH = 0x00000007;
inline constexpr ULONG MAPI_DISTLIST = 0x00000008;
inline constexpr ULONG MAPI_PROFSECT = 0x00000009;
inline constexpr ULONG MAPI_STATUS = 0x0000000A;
inline constexpr ULONG MAPI_SESSION = 0x0000000B;
// A PR_DISPLAY_TYPE value, zero, so a display-type property left at zero reads as a mail user.
inline constexpr ULONG DT_MAILUSER = 0x00000000;

// Resource types of the status table (PR_RESOURCE_TYPE).
inline constexpr ULONG MAPI_STORE_PROVIDER = 33;
// The resource types run 33 and 35 through 39 with no 34 defined here.
inline constexpr ULONG MAPI_AB_PROVIDER = 35;
inline constexpr ULONG MAPI_TRANSPORT_PROVIDER = 36;
inline constexpr ULONG MAPI_SPOOLER = 37;
inline constexpr ULONG MAPI_PROFILE_PROVIDER = 38;
inline constexpr ULONG MAPI_SUBSYSTEM = 39;
// A bit of PR_STATUS_CODE.
inline constexpr ULONG STATUS_AVAILABLE = 0x00000001;

// Recipient types (PR_RECIPIENT_TYPE).
inline constexpr ULONG MAPI_ORIG = 0;
// MAPI_ORIG 0 marks the originator; MAPI_TO, MAPI_CC and MAPI_BCC are the three addressee kinds.
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;

// PR_MESSAGE_FLAGS.
inline constexpr ULONG MSGFLAG_READ = 0x00000001;
// These are single bits tested with AND; a read message with an attachment has flags 0x11,
// MSGFLAG_READ | MSGFLAG_HASATTACH.
inline constexpr ULONG MSGFLAG_UNMODIFIED = 0x00000002;
inline constexpr ULONG MSGFLAG_SUBMIT = 0x00000004;
inline constexpr ULONG MSGFLAG_UNSENT = 0x00000008;
inline constexpr ULONG MSGFLAG_HASATTACH = 0x00000010;
inline constexpr ULONG MSGFLAG_FROMME = 0x00000020;

// PR_IMPORTANCE.
inline constexpr ULONG IMPORTANCE_LOW = 0;
// A plain ordered scale, so a comparison such as RELOP_GT against IMPORTANCE_NORMAL picks
// high-importance messages.
inline constexpr ULONG IMPORTANCE_NORMAL = 1;
inline constexpr ULONG IMPORTANCE_HIGH = 2;

// PR_FOLDER_TYPE.
inline constexpr ULONG FOLDER_ROOT = 0x00000000;
// FOLDER_ROOT is zero, so an unset folder type reads as root.
inline constexpr ULONG FOLDER_GENERIC = 0x00000001;

// PR_ATTACH_METHOD.
inline constexpr ULONG NO_ATTACHMENT = 0x00000000;
// NO_ATTACHMENT is zero, so an unset method reads as no attachment.
inline constexpr ULONG ATTACH_BY_VALUE = 0x00000001;

// Messages and folders.
inline constexpr ULONG KEEP_OPEN_READONLY = 0x00000001;
// KEEP_OPEN_ and FORCE_SAVE are SaveChanges flags; KEEP_OPEN_READWRITE keeps the object usable for
// more changes after the save.
inline constexpr ULONG KEEP_OPEN_READWRITE = 0x00000002;
inline constexpr ULONG FORCE_SAVE = 0x00000004;
// ModifyRecipients flags, one of which says whether the ADRLIST entries are added, changed or
// removed.
inline constexpr ULONG MODRECIP_ADD = 0x00000002;
inline constexpr ULONG MODRECIP_MODIFY = 0x00000004;
inline constexpr ULONG MODRECIP_REMOVE = 0x00000008;
// SetReadFlag and SetReadFlags flags; SUPPRESS_RECEIPT, CLEAR_READ_FLAG and GENERATE_RECEIPT_ONLY
// are distinct bits 0x1, 0x4 and 0x10.
inline constexpr ULONG SUPPRESS_RECEIPT = 0x00000001;
inline constexpr ULONG CLEAR_READ_FLAG = 0x00000004;
inline constexpr ULONG GENERATE_RECEIPT_ONLY = 0x00000010;
inline constexpr ULONG CLEAR_RN_PENDING = 0x00000020;
inline constexpr ULONG CLEAR_NRN_PENDING = 0x00000040;
// A CopyMessages flag: with it the messages are moved, without it copied; it shares the value 1
// with FORCE_SUBMIT, a SubmitMessage flag.
inline constexpr ULONG MESSAGE_MOVE = 0x00000001;
inline constexpr ULONG MESSAGE_DIALOG = 0x00000002;
inline constexpr ULONG FORCE_SUBMIT = 0x00000001;
// MAPI_DIALOG is 8, the same value as MAPI_DEFERRED_ERRORS and MAPI_ALLOW_OTHERS, again read per
// call.
inline constexpr ULONG MAPI_DIALOG = 0x00000008;

// Tables.
inline constexpr ULONG TBL_ASYNC = 0x00000001;
// TBL_ASYNC and TBL_BATCH are flags for table operations; TBL_NOADVANCE, also 1, is a QueryRows
// flag that reads rows without moving the cursor.
inline constexpr ULONG TBL_BATCH = 0x00000002;
inline constexpr ULONG TBL_NOADVANCE = 0x00000001;
// Both zero: GetStatus reports these when a table is complete and a snapshot.
inline constexpr ULONG TBLSTAT_COMPLETE = 0x00000000;
inline constexpr ULONG TBLTYPE_SNAPSHOT = 0x00000000;
// The three fixed origins for SeekRow and FindRow: 0 the first row, 1 the cursor, 2 past the last
// row.
inline constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
inline constexpr BOOKMARK BOOKMARK_CURRENT = 1;
inline constexpr BOOKMARK BOOKMARK_END = 2;
// A FindRow flag that searches from the origin towards the beginning.
inline constexpr ULONG DIR_BACKWARD = 0x00000001;
// Values of SSortOrder::ulOrder; ascending is zero, so a zeroed sort key sorts ascending.
inline constexpr ULONG TABLE_SORT_ASCEND = 0x00000000;
inline constexpr ULONG TABLE_SORT_DESCEND = 0x00000001;

// Restrictions.
inline constexpr ULONG RES_AND = 0x00000000;
// Values of SRestriction::rt, each naming which member of its union is in use: RES_AND reads
// resAnd, RES_PROPERTY reads resProperty, and so on up to RES_COMMENT.
inline constexpr ULONG RES_OR = 0x00000001;
inline constexpr ULONG RES_NOT = 0x00000002;
inline constexpr ULONG RES_CONTENT = 0x00000003;
inline constexpr ULONG RES_PROPERTY = 0x00000004;
inline constexpr ULONG RES_COMPAREPROPS = 0x00000005;
inline constexpr ULONG RES_BITMASK = 0x00000006;
inline constexpr ULONG RES_SIZE = 0x00000007;
inline constexpr ULONG RES_EXIST = 0x00000008;
inline constexpr ULONG RES_SUBRESTRICTION = 0x00000009;
inline constexpr ULONG RES_COMMENT = 0x0000000A;
// Relations for the relop fields of property, compare-props and size restrictions; RELOP_EQ is 4,
// not zero.
inline constexpr ULONG RELOP_LT = 0;
inline constexpr ULONG RELOP_LE = 1;
inline constexpr ULONG RELOP_GT = 2;
inline constexpr ULONG RELOP_GE = 3;
inline constexpr ULONG RELOP_EQ = 4;
inline constexpr ULONG RELOP_NE = 5;
inline constexpr ULONG RELOP_RE = 6;
// For SBitMaskRestriction::relBMR: BMR_EQZ matches when the property ANDed with ulMask is zero,
// BMR_NEZ when it is not.
inline constexpr ULONG BMR_EQZ = 0;
inline constexpr ULONG BMR_NEZ = 1;
// The match kind sits in the low half of SContentRestriction::ulFuzzyLevel and FL_IGNORECASE in
// the high half, so a case-blind substring match is 0x00010001.
inline constexpr ULONG FL_FULLSTRING = 0x00000000;
inline constexpr ULONG FL_SUBSTRING = 0x00000001;
inline constexpr ULONG FL_PREFIX = 0x00000002;
inline constexpr ULONG FL_IGNORECASE = 0x00010000;

// The profile wizard (LAUNCHWIZARD).
inline constexpr ULONG MAPI_PW_FIRST_PROFILE = 0x00000001;
// Profile wizard flags, single bits 0x1 to 0x10 that combine by OR.
inline constexpr ULONG MAPI_PW_LAUNCHED_BY_CONFIG = 0x00000002;
inline constexpr ULONG MAPI_PW_ADD_SERVICE_ONLY = 0x00000004;
inline constexpr ULONG MAPI_PW_PROVIDER_UI_ONLY = 0x00000008;
inline constexpr ULONG MAPI_PW_HIDE_SERVICES_LIST = 0x00000010;

// Stream access for OpenProperty.
inline constexpr ULONG STGM_READ = 0x00000000;
// Access modes for a stream opened through OpenProperty; reading is zero, so a stream opened with
// no mode is read-only.
inline constexpr ULONG STGM_WRITE = 0x00000001;
inline constexpr ULONG STGM_READWRITE = 0x00000002;

// The value a MAPIERROR carries in ulVersion.
inline constexpr ULONG MAPI_ERROR_VERSION = 0;

// ---- result codes ------------------------------------------------------------------

constexpr SCODE MAKE_MAPI_SCODE(ULONG severity, ULONG facility, ULONG code) {
    // Severity in bit 31, facility in bits 16 to 30, code in the low 16 bits; casting to a signed
    // 32-bit SCODE makes every severity-1 value negative. Facility and code must fit their fields
    // or they overlap.
    return static_cast<SCODE>(severity << 31 | facility << 16 | code);
}
// Facility 4: errors an interface defines.
constexpr SCODE MAKE_MAPI_E(ULONG code) { return MAKE_MAPI_SCODE(1, 4, code); }
// MAKE_MAPI_E(0x10F) is 0x8004010F (negative, a failure); MAKE_MAPI_S(0x380) is 0x00040380 (not
// negative, so a success test passes on it).
constexpr SCODE MAKE_MAPI_S(ULONG code) { return MAKE_MAPI_SCODE(0, 4, code); }

// These five are the general COM codes written in their unsigned hexadecimal form, not facility-4
// codes, so they carry facility 0 or 7 rather than 4.
inline constexpr SCODE MAPI_E_CALL_FAILED = MakeResult(0x80004005);
inline constexpr SCODE MAPI_E_NOT_ENOUGH_MEMORY = MakeResult(0x8007000E);
inline constexpr SCODE MAPI_E_INVALID_PARAMETER = MakeResult(0x80070057);
inline constexpr SCODE MAPI_E_INTERFACE_NOT_SUPPORTED = MakeResult(0x80004002);
inline constexpr SCODE MAPI_E_NO_ACCESS = MakeResult(0x80070005);
// 0x80040102, the code the advise methods give per the note on IMAPIAdviseSink.
inline constexpr SCODE MAPI_E_NO_SUPPORT = MAKE_MAPI_E(0x102);
inline constexpr SCODE MAPI_E_BAD_CHARWIDTH = MAKE_MAPI_E(0x103);
inline constexpr SCODE MAPI_E_STRING_TOO_LONG = MAKE_MAPI_E(0x105);
inline constexpr SCODE MAPI_E_UNKNOWN_FLAGS = MAKE_MAPI_E(0x106);
inline constexpr SCODE MAPI_E_INVALID_ENTRYID = MAKE_MAPI_E(0x107);
inline constexpr SCODE MAPI_E_INVALID_OBJECT = MAKE_MAPI_E(0x108);
inline constexpr SCODE MAPI_E_OBJECT_CHANGED = MAKE_MAPI_E(0x109);
inline constexpr SCODE MAPI_E_OBJECT_DELETED = MAKE_MAPI_E(0x10A);
inline constexpr SCODE MAPI_E_BUSY = MAKE_MAPI_E(0x10B);
inline constexpr SCODE MAPI_E_NOT_ENOUGH_DISK = MAKE_MAPI_E(0x10D);
inline constexpr SCODE MAPI_E_NOT_ENOUGH_RESOURCES = MAKE_MAPI_E(0x10E);
// 0x8004010F.
inline constexpr SCODE MAPI_E_NOT_FOUND = MAKE_MAPI_E(0x10F);
inline constexpr SCODE MAPI_E_VERSION = MAKE_MAPI_E(0x110);
inline constexpr SCODE MAPI_E_LOGON_FAILED = MAKE_MAPI_E(0x111);
inline constexpr SCODE MAPI_E_SESSION_LIMIT = MAKE_MAPI_E(0x112);
inline constexpr SCODE MAPI_E_USER_CANCEL = MAKE_MAPI_E(0x113);
inline constexpr SCODE MAPI_E_UNABLE_TO_ABORT = MAKE_MAPI_E(0x114);
inline constexpr SCODE MAPI_E_NETWORK_ERROR = MAKE_MAPI_E(0x115);
inline constexpr SCODE MAPI_E_DISK_ERROR = MAKE_MAPI_E(0x116);
inline constexpr SCODE MAPI_E_TOO_COMPLEX = MAKE_MAPI_E(0x117);
inline constexpr SCODE MAPI_E_BAD_COLUMN = MAKE_MAPI_E(0x118);
inline constexpr SCODE MAPI_E_EXTENDED_ERROR = MAKE_MAPI_E(0x119);
inline constexpr SCODE MAPI_E_COMPUTED = MAKE_MAPI_E(0x11A);
inline constexpr SCODE MAPI_E_CORRUPT_DATA = MAKE_MAPI_E(0x11B);
inline constexpr SCODE MAPI_E_UNCONFIGURED = MAKE_MAPI_E(0x11C);
inline constexpr SCODE MAPI_E_FAILONEPROVIDER = MAKE_MAPI_E(0x11D);
// The codes jump in blocks (0x1xx, 0x2xx, 0x3xx, 0x4xx and on), so two neighbours in this list
// need not differ by one.
inline constexpr SCODE MAPI_E_END_OF_SESSION = MAKE_MAPI_E(0x200);
inline constexpr SCODE MAPI_E_UNKNOWN_ENTRYID = MAKE_MAPI_E(0x201);
inline constexpr SCODE MAPI_E_MISSING_REQUIRED_COLUMN = MAKE_MAPI_E(0x202);
inline constexpr SCODE MAPI_E_BAD_VALUE = MAKE_MAPI_E(0x301);
inline constexpr SCODE MAPI_E_INVALID_TYPE = MAKE_MAPI_E(0x302);
inline constexpr SCODE MAPI_E_TYPE_NO_SUPPORT = MAKE_MAPI_E(0x303);
inline constexpr SCODE MAPI_E_UNEXPECTED_TYPE = MAKE_MAPI_E(0x304);
inline constexpr SCODE MAPI_E_TOO_BIG = MAKE_MAPI_E(0x305);
inline constexpr SCODE MAPI_E_UNABLE_TO_COMPLETE = MAKE_MAPI_E(0x400);
inline constexpr SCODE MAPI_E_TIMEOUT = MAKE_MAPI_E(0x401);
inline constexpr SCODE MAPI_E_TABLE_EMPTY = MAKE_MAPI_E(0x402);
inline constexpr SCODE MAPI_E_TABLE_TOO_BIG = MAKE_MAPI_E(0x403);
inline constexpr SCODE MAPI_E_INVALID_BOOKMARK = MAKE_MAPI_E(0x405);
inline constexpr SCODE MAPI_E_WAIT = MAKE_MAPI_E(0x500);
inline constexpr SCODE MAPI_E_CANCEL = MAKE_MAPI_E(0x501);
inline constexpr SCODE MAPI_E_NOT_ME = MAKE_MAPI_E(0x502);
inline constexpr SCODE MAPI_E_CORRUPT_STORE = MAKE_MAPI_E(0x600);
inline constexpr SCODE MAPI_E_NOT_IN_QUEUE = MAKE_MAPI_E(0x601);
inline constexpr SCODE MAPI_E_NO_SUPPRESS = MAKE_MAPI_E(0x602);
inline constexpr SCODE MAPI_E_COLLISION = MAKE_MAPI_E(0x604);
// 0x80040605.
inline constexpr SCODE MAPI_E_NOT_INITIALIZED = MAKE_MAPI_E(0x605);
inline constexpr SCODE MAPI_E_NON_STANDARD = MAKE_MAPI_E(0x606);
inline constexpr SCODE MAPI_E_NO_RECIPIENTS = MAKE_MAPI_E(0x607);
inline constexpr SCODE MAPI_E_SUBMITTED = MAKE_MAPI_E(0x608);
inline constexpr SCODE MAPI_E_HAS_FOLDERS = MAKE_MAPI_E(0x609);
inline constexpr SCODE MAPI_E_HAS_MESSAGES = MAKE_MAPI_E(0x60A);
inline constexpr SCODE MAPI_E_FOLDER_CYCLE = MAKE_MAPI_E(0x60B);
inline constexpr SCODE MAPI_E_AMBIGUOUS_RECIP = MAKE_MAPI_E(0x700);
// Warnings have severity 0, so a check for failure lets them through; a caller who needs to know
// of partial results compares with these values exactly. MAPI_W_ERRORS_RETURNED is 0x00040380.
inline constexpr SCODE MAPI_W_ERRORS_RETURNED = MAKE_MAPI_S(0x380);
inline constexpr SCODE MAPI_W_POSITION_CHANGED = MAKE_MAPI_S(0x481);
inline constexpr SCODE MAPI_W_APPROX_COUNT = MAKE_MAPI_S(0x482);
inline constexpr SCODE MAPI_W_PARTIAL_COMPLETION = MAKE_MAPI_S(0x680);

// ---- interface identifiers ---------------------------------------------------------

// The family every published interface of the library belongs to:
// {xxxxxxxx-0000-0000-C000-000000000046}.
consteval GUID OleGuid(ULONG data1) { return GUID{data1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

// OleGuid is consteval, so each of these identifiers is fixed at compile time; IID_IMAPISession is
// {00020300-0000-0000-C000-000000000046}.
inline constexpr GUID IID_IMAPISession = OleGuid(0x00020300);
inline constexpr GUID IID_IMAPITable = OleGuid(0x00020301);
inline constexpr GUID IID_IMAPIAdviseSink = OleGuid(0x00020302);
inline constexpr GUID IID_IMAPIProp = OleGuid(0x00020303);
inline constexpr GUID IID_IProfSect = OleGuid(0x00020304);
inline constexpr GUID IID_IMAPIStatus = OleGuid(0x00020305);
inline constexpr GUID IID_IMsgStore = OleGuid(0x00020306);
inline constexpr GUID IID_IMessage = OleGuid(0x00020307);
inline constexpr GUID IID_IAttachment = OleGuid(0x00020308);
inline constexpr GUID IID_IAddrBook = OleGuid(0x00020309);
inline constexpr GUID IID_IMailUser = OleGuid(0x0002030A);
inline constexpr GUID IID_IMAPIContainer = OleGuid(0x0002030B);
inline constexpr GUID IID_IMAPIFolder = OleGuid(0x0002030C);
inline constexpr GUID IID_IABContainer = OleGuid(0x0002030D);
inline constexpr GUID IID_IDistList = OleGuid(0x0002030E);
inline constexpr GUID IID_IProfAdmin = OleGuid(0x0002031C);
inline constexpr GUID IID_IMsgServiceAdmin = OleGuid(0x0002031D);
inline constexpr GUID IID_IMAPIProgress = OleGuid(0x0002031F);
// Taken from the COM layer's IStream rather than built with OleGuid, so a stream opened through
// OpenProperty answers the same identifier the COM layer uses.
inline constexpr GUID IID_IStream = com::IStream::kIid;

// ---- records -----------------------------------------------------------------------

struct FILETIME {
    // Two 32-bit halves of one 64-bit time count, low half first; the whole value is
    // dwHighDateTime << 32 | dwLowDateTime.
    ULONG dwLowDateTime;
    ULONG dwHighDateTime;
};
using LPFILETIME = FILETIME*;

struct MAPIUID {
    // Sixteen raw bytes, the identifier OpenProfileSection takes.
    BYTE ab[16];
};
using LPMAPIUID = MAPIUID*;

struct ENTRYID {
    // Four flag bytes precede the variable body, so an entry identifier's length cb always
    // includes them.
    BYTE abFlags[4];
    // Flexible, so sizeof(ENTRYID) counts only abFlags; allocate with CbNewENTRYID.
    BYTE ab[];
};
using LPENTRYID = ENTRYID*;
// offsetof(ENTRYID, ab) is 4, so an identifier with a 16-byte body needs CbNewENTRYID(16) = 20
// bytes.
constexpr std::size_t CbNewENTRYID(std::size_t cb) { return offsetof(ENTRYID, ab) + cb; }

struct SBinary {
    // cb bytes start at lpb; nothing marks the end, so cb alone gives the length, and zero means
    // no bytes.
    ULONG cb;
    LPBYTE lpb;
};
using LPSBinary = SBinary*;

struct SBinaryArray {
    // cValues SBinary entries lie in one array at lpbin; as ENTRYLIST it names the messages for
    // CopyMessages, DeleteMessages and SetReadFlags.
    ULONG cValues;
    SBinary* lpbin;
};
using ENTRYLIST = SBinaryArray;
using LPENTRYLIST = SBinaryArray*;

struct SLPSTRArray {
    // cValues string pointers in one array at lppszA; each string is an 8-bit, zero-terminated
    // text.
    ULONG cValues;
    LPSTR* lppszA;
};

struct SLongArray {
    // cValues LONGs in one array at lpl.
    ULONG cValues;
    LONG* lpl;
};

union CURRENCY {
    // Lo comes before Hi, so on a little-endian target int64 holds the same bits as Hi << 32 | Lo.
    struct {
        ULONG Lo;
        LONG Hi;
    } s;
    std::int64_t int64;
};

// One property: its tag and its value, read by the tag's type.
union PV {
    // Only the member matching PROP_TYPE of the owning tag holds a value; reading another
    // reinterprets the same bytes. l and ul are the same 32 bits read signed and unsigned.
    short i;             // PT_I2
    LONG l;              // PT_LONG
    ULONG ul;            // PT_LONG
    float flt;           // PT_R4
    double dbl;          // PT_DOUBLE
    // Booleans are 16 bits wide here, so b covers only part of the union.
    unsigned short b;    // PT_BOOLEAN
    CURRENCY cur;        // PT_CURRENCY
    double at;           // PT_APPTIME
    FILETIME ft;         // PT_SYSTIME
    LPSTR lpszA;         // PT_STRING8
    SBinary bin;         // PT_BINARY
    LPWSTR lpszW;        // PT_UNICODE
    LPGUID lpguid;       // PT_CLSID
    std::int64_t li;     // PT_I8
    SBinaryArray MVbin;  // PT_MV_BINARY
    SLPSTRArray MVszA;   // PT_MV_STRING8
    SLongArray MVl;      // PT_MV_LONG
    SCODE err;           // PT_ERROR
    // Types with no value of their own leave x as the slot to fill.
    LONG x;              // PT_NULL, PT_OBJECT
};

struct SPropValue {
    // The tag decides both which property this is and which member of Value to read.
    ULONG ulPropTag;
    // Padding that keeps Value after the 32-bit tag; it carries no property data.
    ULONG dwAlignPad;
    PV Value;
};
using LPSPropValue = SPropValue*;

struct SPropTagArray {
    // Counts the tags that follow; a caller's list of three tags has cValues 3.
    ULONG cValues;
    ULONG aulPropTag[];
};
using LPSPropTagArray = SPropTagArray*;
// The count plus four bytes per tag: three tags need 4 + 3 * 4 = 16 bytes.
constexpr std::size_t CbNewSPropTagArray(std::size_t n) {
    return offsetof(SPropTagArray, aulPropTag) + n * sizeof(ULONG);
}

// A tag list of fixed length written in place, handed on as an
// LPSPropTagArray (the published SizedSPropTagArray).
template <std::size_t N>
struct SizedSPropTagArray {
    // Starts at N; only cValues is initialised, so the caller fills every slot of aulPropTag
    // before handing the list on.
    ULONG cValues = N;
    ULONG aulPropTag[N];
    // Works because the layout, a ULONG count then ULONGs, matches SPropTagArray's. The list lives
    // in the caller's own storage, not a library buffer, so it is never passed to MAPIFreeBuffer
    // and must outlive the call it is given to.
    LPSPropTagArray get() { return reinterpret_cast<LPSPropTagArray>(this); }
};

struct SPropProblem {
    // Points back into the caller's input: the index of the failed property in the array passed to
    // SetProps or DeleteProps, with its tag and the SCODE for it.
    ULONG ulIndex;
    ULONG ulPropTag;
    SCODE scode;
};
struct SPropProblemArray {
    // Counts the problems that follow.
    ULONG cProblem;
    SPropProblem aProblem[];
};
using LPSPropProblemArray = SPropProblemArray*;
// SPropProblem is 12 bytes and the array starts after the 4-byte count, so two problems need 4 + 2
// * 12 = 28 bytes.
constexpr std::size_t CbNewSPropProblemArray(std::size_t n) {
    return offsetof(SPropProblemArray, aProblem) + n * sizeof(SPropProblem);
}

struct SRow {
    // Padding; the row's data is the cValues property values at lpProps.
    ULONG ulAdrEntryPad;
    ULONG cValues;
    LPSPropValue lpProps;
};
using LPSRow = SRow*;

struct SRowSet {
    // Counts the rows in aRow; a table with no rows left yields a set with cRows zero.
    ULONG cRows;
    SRow aRow[];
};
using LPSRowSet = SRowSet*;
// On a 64-bit target the pointer in SRow aligns aRow to offset 8 and makes each row 16 bytes, so
// two rows need 8 + 2 * 16 = 40 bytes.
constexpr std::size_t CbNewSRowSet(std::size_t n) { return offsetof(SRowSet, aRow) + n * sizeof(SRow); }

struct ADRENTRY {
    // The same shape as SRow (ULONG, count, property pointer), so one entry's properties are read
    // the way a row's are.
    ULONG ulReserved1;
    ULONG cValues;
    LPSPropValue rgPropVals;
};
using LPADRENTRY = ADRENTRY*;

struct ADRLIST {
    // Counts the entries in aEntries.
    ULONG cEntries;
    ADRENTRY aEntries[];
};
using LPADRLIST = ADRLIST*;
// As with CbNewSRowSet, two entries on a 64-bit target need 8 + 2 * 16 = 40 bytes.
constexpr std::size_t CbNewADRLIST(std::size_t n) { return offsetof(ADRLIST, aEntries) + n * sizeof(ADRENTRY); }

struct SSortOrder {
    ULONG ulPropTag;
    // TABLE_SORT_ASCEND or TABLE_SORT_DESCEND for the tag in ulPropTag.
    ULONG ulOrder;
};
struct SSortOrderSet {
    // Counts the sort keys in aSort.
    ULONG cSorts;
    ULONG cCategories;
    ULONG cExpanded;
    SSortOrder aSort[];
};
using LPSSortOrderSet = SSortOrderSet*;
// Three ULONG counts put aSort at offset 12, so one sort key needs 12 + 8 = 20 bytes.
constexpr std::size_t CbNewSSortOrderSet(std::size_t n) {
    return offsetof(SSortOrderSet, aSort) + n * sizeof(SSortOrder);
}

// Declared before its parts because the compound restrictions point back at it.
struct SRestriction;
using LPSRestriction = SRestriction*;
struct SAndRestriction {
    // cRes restrictions lie in one contiguous array at lpRes; SOrRestriction has the same shape.
    ULONG cRes;
    LPSRestriction lpRes;
};
struct SOrRestriction {
    ULONG cRes;
    LPSRestriction lpRes;
};
struct SNotRestriction {
    // Exactly one restriction, at lpRes, whose result is inverted.
    ULONG ulReserved;
    LPSRestriction lpRes;
};
struct SContentRestriction {
    // Holds the FL_ match kind and case flag; the property named by ulPropTag is matched against
    // the value at lpProp.
    ULONG ulFuzzyLevel;
    ULONG ulPropTag;
    LPSPropValue lpProp;
};
struct SPropertyRestriction {
    // A RELOP_ value comparing the row's ulPropTag with the value at lpProp.
    ULONG relop;
    ULONG ulPropTag;
    LPSPropValue lpProp;
};
struct SComparePropsRestriction {
    // Compares two properties of the same row with each other, with no value given.
    ULONG relop;
    ULONG ulPropTag1;
    ULONG ulPropTag2;
};
struct SBitMaskRestriction {
    // BMR_EQZ or BMR_NEZ, tested on the property ANDed with ulMask.
    ULONG relBMR;
    ULONG ulPropTag;
    ULONG ulMask;
};
struct SSizeRestriction {
    // A RELOP_ value comparing cb with the size of the property ulPropTag.
    ULONG relop;
    ULONG ulPropTag;
    ULONG cb;
};
struct SExistRestriction {
    // Only ulPropTag is used: the restriction matches when the row has that property; both
    // reserved fields sit around it.
    ULONG ulReserved1;
    ULONG ulPropTag;
    ULONG ulReserved2;
};
struct SSubRestriction {
    // Applies lpRes to the sub-object named by the tag in ulSubObject.
    ULONG ulSubObject;
    LPSRestriction lpRes;
};
struct SCommentRestriction {
    // cValues property values at lpProp go with the restriction at lpRes.
    ULONG cValues;
    LPSRestriction lpRes;
    LPSPropValue lpProp;
};
struct SRestriction {
    // A RES_ value; it alone says which member of res is valid, so writing a member without
    // setting rt to match makes the record read as another kind.
    ULONG rt;
    union {
        SComparePropsRestriction resCompareProps;
        SAndRestriction resAnd;
        SOrRestriction resOr;
        SNotRestriction resNot;
        SContentRestriction resContent;
        SPropertyRestriction resProperty;
        SBitMaskRestriction resBitMask;
        SSizeRestriction resSize;
        SExistRestriction resExist;
        SSubRestriction resSub;
        SCommentRestriction resComment;
    } res;
};

struct MAPIERROR {
    // Set to MAPI_ERROR_VERSION; the texts are 8-bit, and as memory handed out by the library the
    // record is freed with MAPIFreeBuffer.
    ULONG ulVersion;
    LPSTR lpszError;
    LPSTR lpszComponent;
    ULONG ulLowLevelError;
    ULONG ulContext;
};
using LPMAPIERROR = MAPIERROR*;

struct MAPIINIT_0 {
    // Passed to MAPIInitialize as its LPVOID argument, with ulVersion MAPI_INIT_VERSION and flags
    // from the MAPIInitialize group.
    ULONG ulVersion;
    ULONG ulFlags;
};
using LPMAPIINIT_0 = MAPIINIT_0*;

// Records the interfaces name but this library never fills.
struct MAPINAMEID;
using LPMAPINAMEID = MAPINAMEID*;
// Incomplete types: a caller can pass their pointers along but cannot build or read them.
union NOTIFICATION;
using LPNOTIFICATION = NOTIFICATION*;
struct ADRPARM;
using LPADRPARM = ADRPARM*;
using LPFNDISMISS = void (*)(ULONG_PTR ulUIParam, LPVOID lpvContext);
using LPFNBUTTON = SCODE (*)(ULONG_PTR ulUIParam, LPVOID lpvContext, ULONG cbEntryID, LPENTRYID lpSelection,
                             ULONG ulFlags);

// ---- interfaces ----------------------------------------------------------------------
// Slot order as published; each declares its identifier (kIid) and the
// interface it extends (Parent), so an object answers QueryInterface for
// its whole chain.

class IMAPIAdviseSink;  // notifications are not sent: Advise gives MAPI_E_NO_SUPPORT
// The progress pointer is an interface pointer too, so null is the natural value to pass.
class IMAPIProgress;    // progress is never shown: the argument is not used
// Declared only so the pointer types below can name them.
class IMsgServiceAdmin;
class IProfSect;
class IMAPITable;
class IMessage;
class IAttach;
class IMAPIFolder;
using LPMAPIADVISESINK = IMAPIAdviseSink*;
using LPMAPIPROGRESS = IMAPIProgress*;
using LPSERVICEADMIN = IMsgServiceAdmin*;
using LPPROFSECT = IProfSect*;
using LPMAPITABLE = IMAPITable*;
using LPMESSAGE = IMessage*;
using LPATTACH = IAttach*;
using LPMAPIFOLDER = IMAPIFolder*;

// The base of attachments, mail users, stores, status objects, containers, folders and messages;
// its methods take the slots after IUnknown's three.
class IMAPIProp : public IUnknown {
public:
    // The identifier an object answers in QueryInterface for this level of its chain.
    static constexpr GUID kIid = IID_IMAPIProp;
    using Parent = IUnknown;
    // Fills a MAPIERROR for an earlier hResult; the record is freed by the caller with
    // MAPIFreeBuffer.
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT SaveChanges(ULONG ulFlags) = 0;
    // The property array is handed out by the library and belongs to the caller, who frees it with
    // MAPIFreeBuffer.
    virtual HRESULT GetProps(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                             LPSPropValue* lppPropArray) = 0;
    // The tag list comes back as a library buffer, freed with MAPIFreeBuffer.
    virtual HRESULT GetPropList(ULONG ulFlags, LPSPropTagArray* lppPropTagArray) = 0;
    virtual HRESULT OpenProperty(ULONG ulPropTag, LPCIID lpiid, ULONG ulInterfaceOptions, ULONG ulFlags,
                                 LPUNKNOWN* lppUnk) = 0;
    // Problems, if any, come back as an SPropProblemArray whose ulIndex values point into
    // lpPropArray.
    virtual HRESULT SetProps(ULONG cValues, LPSPropValue lpPropArray, LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT DeleteProps(LPSPropTagArray lpPropTagArray, LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT CopyTo(ULONG ciidExclude, LPCIID rgiidExclude, LPSPropTagArray lpExcludeProps, ULONG_PTR ulUIParam,
                           LPMAPIPROGRESS lpProgress, LPCIID lpInterface, LPVOID lpDestObj, ULONG ulFlags,
                           LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT CopyProps(LPSPropTagArray lpIncludeProps, ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                              LPCIID lpInterface, LPVOID lpDestObj, ULONG ulFlags,
                              LPSPropProblemArray* lppProblems) = 0;
    virtual HRESULT GetNamesFromIDs(LPSPropTagArray* lppPropTags, LPGUID lpPropSetGuid, ULONG ulFlags,
                                    ULONG* lpcPropNames, LPMAPINAMEID** lpppPropNames) = 0;
    virtual HRESULT GetIDsFromNames(ULONG cPropNames, LPMAPINAMEID* lppPropNames, ULONG ulFlags,
                                    LPSPropTagArray* lppPropTags) = 0;

protected:
    // Protected and not virtual: an object cannot be deleted through an interface pointer; its
    // lifetime ends through the counted reference, by Release.
    ~IMAPIProp() = default;
};
using LPMAPIPROP = IMAPIProp*;

// Not an IMAPIProp: a table has its own GetLastError in the first slot after IUnknown's. Fault
// names use these method names, as in "IMAPITable::QueryRows".
class IMAPITable : public IUnknown {
public:
    static constexpr GUID kIid = IID_IMAPITable;
    using Parent = IUnknown;
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    virtual HRESULT Advise(ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink, ULONG* lpulConnection) = 0;
    virtual HRESULT Unadvise(ULONG ulConnection) = 0;
    virtual HRESULT GetStatus(ULONG* lpulTableStatus, ULONG* lpulTableType) = 0;
    // Chooses which properties each row carries, as a tag list.
    virtual HRESULT SetColumns(LPSPropTagArray lpPropTagArray, ULONG ulFlags) = 0;
    virtual HRESULT QueryColumns(ULONG ulFlags, LPSPropTagArray* lpPropTagArray) = 0;
    virtual HRESULT GetRowCount(ULONG ulFlags, ULONG* lpulCount) = 0;
    // Moves the cursor lRowCount rows from one of the BOOKMARK_ origins, backwards when negative;
    // lplRowsSought reports how far it actually moved.
    virtual HRESULT SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) = 0;
    virtual HRESULT SeekRowApprox(ULONG ulNumerator, ULONG ulDenominator) = 0;
    virtual HRESULT QueryPosition(ULONG* lpulRow, ULONG* lpulNumerator, ULONG* lpulDenominator) = 0;
    virtual HRESULT FindRow(LPSRestriction lpRestriction, BOOKMARK bkOrigin, ULONG ulFlags) = 0;
    virtual HRESULT Restrict(LPSRestriction lpRestriction, ULONG ulFlags) = 0;
    virtual HRESULT CreateBookmark(BOOKMARK* lpbkPosition) = 0;
    virtual HRESULT FreeBookmark(BOOKMARK bkPosition) = 0;
    virtual HRESULT SortTable(LPSSortOrderSet lpSortCriteria, ULONG ulFlags) = 0;
    virtual HRESULT QuerySortOrder(LPSSortOrderSet* lppSortCriteria) = 0;
    // Row sets are freed with FreeProws, which frees each row's properties as well as the set.
    virtual HRESULT QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) = 0;
    // Part of the published slot order even where the library's tables are complete snapshots.
    virtual HRESULT Abort() = 0;
    virtual HRESULT ExpandRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG ulRowCount, ULONG ulFlags,
                              LPSRowSet* lppRows, ULONG* lpulMoreRows) = 0;
    virtual HRESULT CollapseRow(ULONG cbInstanceKey, LPBYTE pbInstanceKey, ULONG ulFlags, ULONG* lpulRowCount) = 0;
    virtual HRESULT WaitForCompletion(ULONG ulFlags, ULONG ulTimeout, ULONG* lpulTableStatus) = 0;
    virtual HRESULT GetCollapseState(ULONG ulFlags, ULONG cbInstanceKey, LPBYTE lpbInstanceKey,
                                     ULONG* lpcbCollapseState, LPBYTE* lppbCollapseState) = 0;
    virtual HRESULT SetCollapseState(ULONG ulFlags, ULONG cbCollapseState, LPBYTE pbCollapseState,
                                     BOOKMARK* lpbkLocation) = 0;

protected:
    ~IMAPITable() = default;
};

// Extends IMAPIProp, so its slots follow all of IMAPIProp's.
class IMAPIContainer : public IMAPIProp {
public:
    static constexpr GUID kIid = IID_IMAPIContainer;
    using Parent = IMAPIProp;
    // Contents and hierarchy tables list a folder's messages and sub-folders.
    virtual HRESULT GetContentsTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT GetHierarchyTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    // Reports the opened object's type through lpulObjType, one of MAPI_STORE through
    // MAPI_SESSION.
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                              ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT SetSearchCriteria(LPSRestriction lpRestriction, LPENTRYLIST lpContainerList,
                                      ULONG ulSearchFlags) = 0;
    virtual HRESULT GetSearchCriteria(ULONG ulFlags, LPSRestriction* lppRestriction, LPENTRYLIST* lppContainerList,
                                      ULONG* lpulSearchState) = 0;

protected:
    ~IMAPIContainer() = default;
};

// The deepest chain here: IUnknown, IMAPIProp, IMAPIContainer, IMAPIFolder; such an object answers
// QueryInterface for each of their kIid values.
class IMAPIFolder : public IMAPIContainer {
public:
    static constexpr GUID kIid = IID_IMAPIFolder;
    using Parent = IMAPIContainer;
    virtual HRESULT CreateMessage(LPCIID lpInterface, ULONG ulFlags, LPMESSAGE* lppMessage) = 0;
    // MESSAGE_MOVE in ulFlags makes this a move; without it the messages are copied.
    virtual HRESULT CopyMessages(LPENTRYLIST lpMsgList, LPCIID lpInterface, LPVOID lpDestFolder, ULONG_PTR ulUIParam,
                                 LPMAPIPROGRESS lpProgress, ULONG ulFlags) = 0;
    virtual HRESULT DeleteMessages(LPENTRYLIST lpMsgList, ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                                   ULONG ulFlags) = 0;
    virtual HRESULT CreateFolder(ULONG ulFolderType, LPSTR lpszFolderName, LPSTR lpszFolderComment, LPCIID lpInterface,
                                 ULONG ulFlags, LPMAPIFOLDER* lppFolder) = 0;
    virtual HRESULT CopyFolder(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, LPVOID lpDestFolder,
                               LPSTR lpszNewFolderName, ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                               ULONG ulFlags) = 0;
    virtual HRESULT DeleteFolder(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                                 ULONG ulFlags) = 0;
    // Takes SUPPRESS_RECEIPT, CLEAR_READ_FLAG and the other read flags for every message in the
    // list.
    virtual HRESULT SetReadFlags(LPENTRYLIST lpMsgList, ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                                 ULONG ulFlags) = 0;
    virtual HRESULT GetMessageStatus(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulFlags, ULONG* lpulMessageStatus) = 0;
    virtual HRESULT SetMessageStatus(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulNewStatus, ULONG ulNewStatusMask,
                                     ULONG* lpulOldStatus) = 0;
    virtual HRESULT SaveContentsSort(LPSSortOrderSet lpSortCriteria, ULONG ulFlags) = 0;
    virtual HRESULT EmptyFolder(ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress, ULONG ulFlags) = 0;

protected:
    ~IMAPIFolder() = default;
};

// A message's slots follow IMAPIProp's; its attachments and recipients are reached through the
// tables and methods below.
class IMessage : public IMAPIProp {
public:
    static constexpr GUID kIid = IID_IMessage;
    using Parent = IMAPIProp;
    virtual HRESULT GetAttachmentTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT OpenAttach(ULONG ulAttachmentNum, LPCIID lpInterface, ULONG ulFlags, LPATTACH* lppAttach) = 0;
    // Hands back the new attachment's number through lpulAttachmentNum as well as the object.
    virtual HRESULT CreateAttach(LPCIID lpInterface, ULONG ulFlags, ULONG* lpulAttachmentNum, LPATTACH* lppAttach) = 0;
    virtual HRESULT DeleteAttach(ULONG ulAttachmentNum, ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                                 ULONG ulFlags) = 0;
    virtual HRESULT GetRecipientTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    // The ADRLIST entries are added, changed or removed as the MODRECIP_ flag in ulFlags says.
    virtual HRESULT ModifyRecipients(ULONG ulFlags, LPADRLIST lpMods) = 0;
    // Takes FORCE_SUBMIT.
    virtual HRESULT SubmitMessage(ULONG ulFlags) = 0;
    virtual HRESULT SetReadFlag(ULONG ulFlags) = 0;

protected:
    ~IMessage() = default;
};

class IAttach : public IMAPIProp {
public:
    // The identifier is IID_IAttachment while the class is IAttach; no methods beyond IMAPIProp's.
    static constexpr GUID kIid = IID_IAttachment;
    using Parent = IMAPIProp;

protected:
    ~IAttach() = default;
};

class IMailUser : public IMAPIProp {
public:
    // Adds no slots to IMAPIProp.
    static constexpr GUID kIid = IID_IMailUser;
    using Parent = IMAPIProp;

protected:
    ~IMailUser() = default;
};
using LPMAILUSER = IMailUser*;

// A store's slots follow IMAPIProp's; its folders are reached through OpenEntry with entry
// identifiers such as PR_IPM_SUBTREE_ENTRYID.
class IMsgStore : public IMAPIProp {
public:
    static constexpr GUID kIid = IID_IMsgStore;
    using Parent = IMAPIProp;
    virtual HRESULT Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink,
                           ULONG* lpulConnection) = 0;
    virtual HRESULT Unadvise(ULONG ulConnection) = 0;
    virtual HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2, LPENTRYID lpEntryID2,
                                    ULONG ulFlags, ULONG* lpulResult) = 0;
    // Takes an identifier from a property such as PR_IPM_OUTBOX_ENTRYID and reports the object
    // type found.
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                              ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT SetReceiveFolder(LPSTR lpszMessageClass, ULONG ulFlags, ULONG cbEntryID, LPENTRYID lpEntryID) = 0;
    // The identifier of the folder for a message class; fault names use this form, as in
    // "IMsgStore::GetReceiveFolder".
    virtual HRESULT GetReceiveFolder(LPSTR lpszMessageClass, ULONG ulFlags, ULONG* lpcbEntryID, LPENTRYID* lppEntryID,
                                     LPSTR* lppszExplicitClass) = 0;
    virtual HRESULT GetReceiveFolderTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    // Its flags argument is in and out, through a pointer.
    virtual HRESULT StoreLogoff(ULONG* lpulFlags) = 0;
    virtual HRESULT AbortSubmit(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulFlags) = 0;
    virtual HRESULT GetOutgoingQueue(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT SetLockState(LPMESSAGE lpMessage, ULONG ulLockState) = 0;
    virtual HRESULT FinishedMsg(ULONG ulFlags, ULONG cbEntryID, LPENTRYID lpEntryID) = 0;
    virtual HRESULT NotifyNewMail(LPNOTIFICATION lpNotification) = 0;

protected:
    ~IMsgStore() = default;
};
using LPMDB = IMsgStore*;

// The address book's slots follow IMAPIProp's.
class IAddrBook : public IMAPIProp {
public:
    static constexpr GUID kIid = IID_IAddrBook;
    using Parent = IMAPIProp;
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                              ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2, LPENTRYID lpEntryID2,
                                    ULONG ulFlags, ULONG* lpulResult) = 0;
    virtual HRESULT Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink,
                           ULONG* lpulConnection) = 0;
    virtual HRESULT Unadvise(ULONG ulConnection) = 0;
    // Builds an entry identifier from a name, address type and address; the identifier is a
    // library buffer the caller frees.
    virtual HRESULT CreateOneOff(LPSTR lpszName, LPSTR lpszAdrType, LPSTR lpszAddress, ULONG ulFlags,
                                 ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    virtual HRESULT NewEntry(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG cbEIDContainer, LPENTRYID lpEIDContainer,
                             ULONG cbEIDNewEntryTpl, LPENTRYID lpEIDNewEntryTpl, ULONG* lpcbEIDNewEntry,
                             LPENTRYID* lppEIDNewEntry) = 0;
    // Works on the caller's ADRLIST in place rather than returning a new one.
    virtual HRESULT ResolveName(ULONG_PTR ulUIParam, ULONG ulFlags, LPSTR lpszNewEntryTitle, LPADRLIST lpAdrList) = 0;
    virtual HRESULT Address(ULONG_PTR* lpulUIParam, LPADRPARM lpAdrParms, LPADRLIST* lppAdrList) = 0;
    virtual HRESULT Details(ULONG_PTR* lpulUIParam, LPFNDISMISS lpfnDismiss, LPVOID lpvDismissContext, ULONG cbEntryID,
                            LPENTRYID lpEntryID, LPFNBUTTON lpfButtonCallback, LPVOID lpvButtonContext,
                            LPSTR lpszButtonText, ULONG ulFlags) = 0;
    virtual HRESULT RecipOptions(ULONG_PTR ulUIParam, ULONG ulFlags, LPADRENTRY lpRecip) = 0;
    virtual HRESULT QueryDefaultRecipOpt(LPSTR lpszAdrType, ULONG ulFlags, ULONG* lpcValues,
                                         LPSPropValue* lppOptions) = 0;
    // The entry identifiers handed out here are library buffers for the caller to free.
    virtual HRESULT GetPAB(ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    virtual HRESULT SetPAB(ULONG cbEntryID, LPENTRYID lpEntryID) = 0;
    virtual HRESULT GetDefaultDir(ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    virtual HRESULT SetDefaultDir(ULONG cbEntryID, LPENTRYID lpEntryID) = 0;
    virtual HRESULT GetSearchPath(ULONG ulFlags, LPSRowSet* lppSearchPath) = 0;
    virtual HRESULT SetSearchPath(ULONG ulFlags, LPSRowSet lpSearchPath) = 0;
    // Fills the listed properties into each entry of lpRecipList.
    virtual HRESULT PrepareRecips(ULONG ulFlags, LPSPropTagArray lpPropTagArray, LPADRLIST lpRecipList) = 0;

protected:
    ~IAddrBook() = default;
};
using LPADRBOOK = IAddrBook*;

// A status row's object; its slots follow IMAPIProp's.
class IMAPIStatus : public IMAPIProp {
public:
    static constexpr GUID kIid = IID_IMAPIStatus;
    using Parent = IMAPIProp;
    virtual HRESULT ValidateState(ULONG_PTR ulUIParam, ULONG ulFlags) = 0;
    virtual HRESULT SettingsDialog(ULONG_PTR ulUIParam, ULONG ulFlags) = 0;
    virtual HRESULT ChangePassword(LPSTR lpOldPass, LPSTR lpNewPass, ULONG ulFlags) = 0;
    virtual HRESULT FlushQueues(ULONG_PTR ulUIParam, ULONG cbTargetTransport, LPENTRYID lpTargetTransport,
                                ULONG ulFlags) = 0;

protected:
    ~IMAPIStatus() = default;
};
using LPMAPISTATUS = IMAPIStatus*;

// A session derives straight from IUnknown, so its first own slot is GetLastError, not an
// IMAPIProp method.
class IMAPISession : public IUnknown {
public:
    static constexpr GUID kIid = IID_IMAPISession;
    using Parent = IUnknown;
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    // Lists the profile's stores; a row's PR_ENTRYID is what OpenMsgStore takes.
    virtual HRESULT GetMsgStoresTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    // Takes MDB_ flags such as MDB_WRITE.
    virtual HRESULT OpenMsgStore(ULONG_PTR ulUIParam, ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface,
                                 ULONG ulFlags, LPMDB* lppMDB) = 0;
    virtual HRESULT OpenAddressBook(ULONG_PTR ulUIParam, LPCIID lpInterface, ULONG ulFlags, LPADRBOOK* lppAdrBook) = 0;
    virtual HRESULT OpenProfileSection(LPMAPIUID lpUID, LPCIID lpInterface, ULONG ulFlags, LPPROFSECT* lppProfSect) = 0;
    virtual HRESULT GetStatusTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                              ULONG* lpulObjType, LPUNKNOWN* lppUnk) = 0;
    virtual HRESULT CompareEntryIDs(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2, LPENTRYID lpEntryID2,
                                    ULONG ulFlags, ULONG* lpulResult) = 0;
    virtual HRESULT Advise(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink,
                           ULONG* lpulConnection) = 0;
    virtual HRESULT Unadvise(ULONG ulConnection) = 0;
    virtual HRESULT MessageOptions(ULONG_PTR ulUIParam, ULONG ulFlags, LPSTR lpszAdrType, LPMESSAGE lpMessage) = 0;
    virtual HRESULT QueryDefaultMessageOpt(LPSTR lpszAdrType, ULONG ulFlags, ULONG* lpcValues,
                                           LPSPropValue* lppOptions) = 0;
    virtual HRESULT EnumAdrTypes(ULONG ulFlags, ULONG* lpcAdrTypes, LPSTR** lpppszAdrTypes) = 0;
    // The identity's entry identifier is a library buffer for the caller to free.
    virtual HRESULT QueryIdentity(ULONG* lpcbEntryID, LPENTRYID* lppEntryID) = 0;
    // Ends the session; the reference from MAPILogonEx is still released separately.
    virtual HRESULT Logoff(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulReserved) = 0;
    virtual HRESULT SetDefaultStore(ULONG ulFlags, ULONG cbEntryID, LPENTRYID lpEntryID) = 0;
    virtual HRESULT AdminServices(ULONG ulFlags, LPSERVICEADMIN* lppServiceAdmin) = 0;
    virtual HRESULT ShowForm(ULONG_PTR ulUIParam, LPMDB lpMsgStore, LPMAPIFOLDER lpParentFolder, LPCIID lpInterface,
                             ULONG ulMessageToken, LPMESSAGE lpMessageSent, ULONG ulFlags, ULONG ulMessageStatus,
                             ULONG ulMessageFlags, ULONG ulAccess, LPSTR lpszMessageClass) = 0;
    virtual HRESULT PrepareForm(LPCIID lpInterface, LPMESSAGE lpMessage, ULONG* lpulMessageToken) = 0;

protected:
    ~IMAPISession() = default;
};
using LPMAPISESSION = IMAPISession*;

// Derives straight from IUnknown, like the session.
class IProfAdmin : public IUnknown {
public:
    static constexpr GUID kIid = IID_IProfAdmin;
    using Parent = IUnknown;
    virtual HRESULT GetLastError(HRESULT hResult, ULONG ulFlags, LPMAPIERROR* lppMAPIError) = 0;
    // A table with one row per profile, carrying properties such as PR_PROFILE_NAME and
    // PR_DEFAULT_PROFILE.
    virtual HRESULT GetProfileTable(ULONG ulFlags, LPMAPITABLE* lppTable) = 0;
    virtual HRESULT CreateProfile(LPSTR lpszProfileName, LPSTR lpszPassword, ULONG_PTR ulUIParam, ULONG ulFlags) = 0;
    virtual HRESULT DeleteProfile(LPSTR lpszProfileName, ULONG ulFlags) = 0;
    virtual HRESULT ChangeProfilePassword(LPSTR lpszProfileName, LPSTR lpszOldPassword, LPSTR lpszNewPassword,
                                          ULONG ulFlags) = 0;
    virtual HRESULT CopyProfile(LPSTR lpszOldProfileName, LPSTR lpszOldPassword, LPSTR lpszNewProfileName,
                                ULONG_PTR ulUIParam, ULONG ulFlags) = 0;
    virtual HRESULT RenameProfile(LPSTR lpszOldProfileName, LPSTR lpszOldPassword, LPSTR lpszNewProfileName,
                                  ULONG_PTR ulUIParam, ULONG ulFlags) = 0;
    virtual HRESULT SetDefaultProfile(LPSTR lpszProfileName, ULONG ulFlags) = 0;
    virtual HRESULT AdminServices(LPSTR lpszProfileName, LPSTR lpszPassword, ULONG_PTR ulUIParam, ULONG ulFlags,
                                  LPSERVICEADMIN* lppServiceAdmin) = 0;

protected:
    ~IProfAdmin() = default;
};
using LPPROFADMIN = IProfAdmin*;

// ---- entry points ----------------------------------------------------------------------
// The library's file and the functions a caller binds after loading it.

inline constexpr const char* kMapiLibrary = "mapi32.dll";

using LPMAPIINITIALIZE = HRESULT (*)(LPVOID lpMapiInit);
using LPMAPIUNINITIALIZE = void (*)();
using LPMAPILOGONEX = HRESULT (*)(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, ULONG flFlags,
                                  LPMAPISESSION* lppSession);
using LPMAPIALLOCATEBUFFER = SCODE (*)(ULONG cbSize, LPVOID* lppBuffer);
using LPMAPIALLOCATEMORE = SCODE (*)(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer);
using LPMAPIFREEBUFFER = ULONG (*)(LPVOID lpBuffer);
using LPMAPIADMINPROFILES = HRESULT (*)(ULONG ulFlags, LPPROFADMIN* lppProfAdmin);
using LPHRQUERYALLROWS = HRESULT (*)(LPMAPITABLE lpTable, LPSPropTagArray lpPropTags, LPSRestriction lpRestriction,
                                     LPSSortOrderSet lpSortOrderSet, LONG crowsMax, LPSRowSet* lppRows);
using LPFREEPROWS = void (*)(LPSRowSet lpRows);
using LPFREEPADRLIST = void (*)(LPADRLIST lpAdrList);
using LPLAUNCHWIZARDENTRY = HRESULT (*)(HWND hParentWnd, ULONG ulFlags, LPCSTR* lppszServiceNameToAdd,
                                        ULONG cbBufferMax, LPSTR lpszNewProfileName);

// Exported by name.
inline constexpr const char* kMAPIInitialize = "MAPIInitialize";
// Pairs with MAPIInitialize: each successful initialize is matched by one uninitialize.
inline constexpr const char* kMAPIUninitialize = "MAPIUninitialize";
// The export tests name when they fail a call or read the call log.
inline constexpr const char* kMAPILogonEx = "MAPILogonEx";
// Hands out memory that MAPIFreeBuffer frees; every buffer the library hands a caller is released
// the same way.
inline constexpr const char* kMAPIAllocateBuffer = "MAPIAllocateBuffer";
// Ties a new block to lpObject, a block from MAPIAllocateBuffer.
inline constexpr const char* kMAPIAllocateMore = "MAPIAllocateMore";
inline constexpr const char* kMAPIFreeBuffer = "MAPIFreeBuffer";
inline constexpr const char* kMAPIAdminProfiles = "MAPIAdminProfiles";
// The profile wizard's entry point, whose dialog the test support names by caption, edits and
// buttons.
inline constexpr const char* LAUNCHWIZARDENTRYNAME = "LAUNCHWIZARD";
// Exported by ordinal (also by these names).
inline constexpr const char* kHrQueryAllRows = "HrQueryAllRows";
// These three can also be bound by the ordinals below.
inline constexpr const char* kFreePadrlist = "FreePadrlist";
inline constexpr const char* kFreeProws = "FreeProws";
// HrQueryAllRows 75, FreePadrlist 139 and FreeProws 140; a caller binding by ordinal passes the
// number, not the name.
inline constexpr std::uint16_t kHrQueryAllRowsOrdinal = 75;
inline constexpr std::uint16_t kFreePadrlistOrdinal = 139;
inline constexpr std::uint16_t kFreeProwsOrdinal = 140;

// The installation test's key and value in the machine hive.
inline constexpr const char* kMessagingSubsystemKey = "SOFTWARE\\Microsoft\\Windows Messaging Subsystem";
// The value read under kMessagingSubsystemKey in the machine hive.
inline constexpr const char* kMapixValue = "MAPIX";

}  // namespace orvo::mapi
