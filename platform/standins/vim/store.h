// The byte formats of the simulated post office behind the VIM library
// stand-in: the directory file and the message file. Pure functions over
// bytes (platform/base/bytes); where the files lie and who writes them is
// post_office.h.
//
// Both files: four tag bytes, u16 format version (1), the body, then a u32
// CRC-32 (zlib's) of every byte before it. Numbers are little-endian; a text
// is a u16 length and that many Windows-1252 bytes (no terminator).
//
//   directory ("OVPD"): text gateway word; u32 user count, per user: text
//     name, text display name, text password hash (crypt(3) form, never the
//     password); u32 book count, per book: text name, u32 entry count, per
//     entry: text name, text address.
//   message ("OVMS"): u32 number, u32 stamp, u32 flags (kFlag*), u16
//     priority (0 low, 1 normal, 2 high), u32 date and u32 time (the VIM
//     date record's two words, local time, all ones for none), text sender
//     display name, text sender address, text subject; u16 recipient count,
//     per recipient: u16 class (97 to, 10 cc, 9 bcc), text display name,
//     text address; u16 item count, per item: u16 type (6 attachment, 62
//     note part), text name, u32 length and that many bytes.
//
// Reading refuses, with the reason, a wrong tag, another version, a check
// value that does not match, any count or length beyond the bytes left and
// bytes left over; texts longer than kMaxText and items above kMaxItemBytes
// are refused both ways. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/damaged.h"
#include "platform/base/standin/export.h"

namespace orvo::vim::store {

inline constexpr std::size_t kMaxText = 4096;
inline constexpr std::uint32_t kMaxItemBytes = 64u << 20;
inline constexpr std::uint16_t kFormatVersion = 1;

// Why a file could not be read: the file (filled in by the caller that
// knows it) and the reason.
using Damaged = standin::Damaged;

struct BookEntry {
    std::string name, address;
    bool operator==(const BookEntry&) const = default;
};
struct Book {
    std::string name;
    std::vector<BookEntry> entries;
    bool operator==(const Book&) const = default;
};
struct User {
    std::string name, display, passwordHash;
    bool operator==(const User&) const = default;
};
struct Directory {
    std::string gateway;
    std::vector<User> users;
    std::vector<Book> books;
    bool operator==(const Directory&) const = default;
};

inline constexpr std::uint32_t kFlagUnread = 1;
inline constexpr std::uint32_t kFlagReceipt = 2;  // receipt requested
inline constexpr std::uint32_t kKnownFlags = kFlagUnread | kFlagReceipt;

inline constexpr std::uint16_t kClassTo = 97;
inline constexpr std::uint16_t kClassCc = 10;
inline constexpr std::uint16_t kClassBcc = 9;
inline constexpr std::uint16_t kItemAttachment = 6;
inline constexpr std::uint16_t kItemNote = 62;
inline constexpr std::uint32_t kNoDate = 0xFFFFFFFF;

struct Address {
    std::string display, address;
    bool operator==(const Address&) const = default;
};
struct Recipient {
    std::uint16_t cls = kClassTo;
    Address who;
    bool operator==(const Recipient&) const = default;
};
struct Item {
    std::uint16_t type = kItemNote;
    std::string name;
    std::string data;
    bool operator==(const Item&) const = default;
};
struct Message {
    std::uint32_t number = 0, stamp = 0;
    std::uint32_t flags = 0;
    std::uint16_t priority = 1;
    std::uint32_t date = kNoDate, time = kNoDate;
    Address sender;
    std::string subject;
    std::vector<Recipient> recipients;
    std::vector<Item> items;
    bool operator==(const Message&) const = default;
};

// Throw Damaged with an empty file name on bad bytes.
ORVO_EXPORT Directory ReadDirectory(std::string_view bytes);
ORVO_EXPORT Message ReadMessage(std::string_view bytes);
// Throw std::invalid_argument for a value the format cannot hold.
ORVO_EXPORT std::string WriteDirectory(const Directory& d);
ORVO_EXPORT std::string WriteMessage(const Message& m);

// The VIM date record's words for a local calendar time.
constexpr std::uint32_t DateWord(int year, int month, int day) {
    return (static_cast<std::uint32_t>(year & 0xFFFF) << 16) | (static_cast<std::uint32_t>(month & 0xFF) << 8) |
           static_cast<std::uint32_t>(day & 0xFF);
}
constexpr std::uint32_t TimeWord(int hour, int minute, int second) {
    return (static_cast<std::uint32_t>(hour & 0xFF) << 24) | (static_cast<std::uint32_t>(minute & 0xFF) << 16) |
           (static_cast<std::uint32_t>(second & 0xFF) << 8);
}

}  // namespace orvo::vim::store
