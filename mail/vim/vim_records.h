// Vimhand's side of the VIM records: reading the texts, dates and values the
// library hands back, and making the address records the driver hands in.
// Every reader stays inside the record it is given (a text without a NUL
// ends at its field's end); every writer cuts a text to its field, leaving
// room for the NUL. Texts are Windows-1252 bytes. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/framework/mail_msg.h"
#include "platform/standins/vim/vim_api.h"

namespace orvo::mail::vimrec {

// The text of a fixed field: up to its first NUL, at most `size` bytes.
std::string FieldText(const char* field, std::size_t size);
// Writes `text` into a field of `size` bytes: cut to size - 1 bytes (never
// splitting a character), NUL, the rest zero.
void PutFieldText(char* field, std::size_t size, std::string_view text);

// A record read: its display name and address, and how a person sees it:
// "address (name)", or the one of the two that is present.
std::string ReadName(const vim::VimAddress& record);
std::string ReadAddress(const vim::VimAddress& record);
std::string DisplayText(const vim::VimAddress& record);

// Records written: an address-book entry (type 26, the address at 1292) and
// a typed address (type 101, the name at 264, the address at 1292).
vim::VimAddress EntryRecord(std::string_view address);
vim::VimAddress TypedRecord(std::string_view name, std::string_view address);

// An item's name.
std::string ItemName(const vim::VimItem& item);

// An entry's address attribute (kEntryAddressSize bytes: a 4-byte header,
// then the text).
std::string EntryAddressText(const std::uint8_t* value);
// How an address-book hit reads: "" for an empty address; the address when
// the entry has no name; the name when both are equal without regard to
// case; else "address (name)".
std::string EntryDisplayText(std::string_view name, std::string_view address);

// A date as the class library's time value (seconds since 1970 of the local
// date and time, the zone's daylight saving chosen by the system): 0 for no
// date; years kept within 1970 to 2038, months within 1 to 12, days within
// 1 to 31; a value past the 32-bit range is held at its end.
std::int32_t DateToTime(const vim::VimDate& date);
// Builds the date record of a local date and time (for stores and tests).
vim::VimDate MakeDate(int year, int month, int day, int hour = -1, int minute = 0, int second = 0);

// Priorities: VIM's 16-bit value (2 high, 1 normal, 0 low) and the host's
// (0 high, 1 normal, 2 low); anything else is normal.
int HostPriority(std::uint16_t vimPriority);
std::uint16_t VimPriority(int hostPriority);

// The 8-byte message reference a store identifier holds; false (nothing
// written) for an identifier of another length.
bool RefOfIdentifier(const std::uint8_t* identifier, std::uint32_t length, vim::VimRef* ref);

// The gateway rule: lower case; an Internet address without " at " gets
// " at " and the gateway word (when there is one); a trailing " at " with
// nothing after it goes. Anything else is only lower-cased.
std::string AppendGateway(std::string_view address, std::string_view gateway, std::string_view at = " at ");

// The record of one recipient entry (prefix already dropped): a book hit
// (`found` not empty) as an entry with the hit's address part, else a typed
// address with the entry's display-name part and its address part through
// the gateway rule.
vim::VimAddress RecipientRecord(std::string_view entry, std::string_view found, std::string_view gateway,
                                std::string_view at = " at ");

}  // namespace orvo::mail::vimrec
