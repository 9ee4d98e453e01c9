// Mapihand's readers of what the messaging library hands back: property
// values, the rows of a message list, of a recipient table and of an
// attachment table, each turned into the fields of a message (`CMsg`).
//
// A value counts only when its tag is the one asked for, type included (a
// value of the error type is absent) and it holds something usable: a text
// pointer that is not null, a binary value with bytes. Rows, value arrays
// and texts are read as the library lays them out and never written. Pure
// functions, thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mail/framework/mail_msg.h"
#include "platform/desktop/com/persist.h"
#include "platform/standins/mapi/mapi_defs.h"

namespace orvo::mail::mapiprops {

using namespace orvo::mapi;

// The columns GetAllMsgs asks the message list for, in order.
extern const ULONG kListColumns[12];
inline constexpr ULONG kListColumnCount = 12;
// The columns of a recipient table and an attachment table.
extern const ULONG kRecipientColumns[6];
inline constexpr ULONG kRecipientColumnCount = 6;
extern const ULONG kAttachmentColumns[2];
inline constexpr ULONG kAttachmentColumnCount = 2;

// The value with exactly this tag among `count` values at `values` (null
// when there is none, or no values).
const SPropValue* FindProp(const SPropValue* values, ULONG count, ULONG tag);
const SPropValue* FindProp(const SRow& row, ULONG tag);

// A text value's bytes up to its NUL; "" when absent or null.
std::string PropText(const SPropValue* value);
std::optional<LONG> PropLong(const SPropValue* value);
std::optional<bool> PropBool(const SPropValue* value);
std::optional<FILETIME> PropTime(const SPropValue* value);
// A binary value with at least one byte and a pointer; null otherwise.
const SBinary* PropBinary(const SPropValue* value);

// One row of the message list as a message: false (the row is skipped)
// when it has no usable PR_ENTRYID. Otherwise the message comes from the
// store (flag bit 31) with the entry identifier as its store identifier,
// and every column present fills its field: read and has-attachments
// flags, priority, sender, subject, sent and received times, size and the
// relation of the user to it.
bool ReadListRow(const SRow& row, CMsg& msg);

// The rows of a recipient table: to, cc (type 2) and bcc (type 3) lists,
// emptied first.
void ReadRecipientRows(const SRowSet* rows, CMsg& msg);

// The rows of an attachment table: attachment names, emptied first; a row
// without a display name or long file name is listed as `unknownName`.
void ReadAttachmentRows(const SRowSet* rows, const std::string& unknownName, CMsg& msg);

// A body too large for a property, read from its stream: at most 65535
// bytes, up to the first NUL among them. Only bytes the stream gave count;
// a failing read gives the empty text.
std::string BodyFromStream(com::ISequentialStream* stream);

}  // namespace orvo::mail::mapiprops
