// The file format of desktop tables (data files, their ".bak" copies and
// archives alike), version "1". Every number is little-endian.
//
//   head     u32 kind: 0x45580100 (bytes 00 01 58 45) for expense tables,
//            0x41420100 (bytes 00 01 42 41) for address tables;
//            text kind name ("CExpenseTable" / "CAddressTable");
//            text format version ("1").
//            Both texts are in the class library's archive string form
//            (platform/base/archive): a one-byte length, or 0xFF and a 16-bit
//            length, or 0xFF, 0xFFFF and a 32-bit length, then the bytes.
//   sections "STAT", "CATS", "RECS" in this order, each: four tag bytes,
//            u32 length, then exactly that many bytes.
//   check    u32 CRC-32 (the zlib polynomial and complements) of every byte
//            before it.
//
// Inside the sections a text is u32 length + Windows-1252 bytes.
//   STAT  u32 n, n x u32 numbers; u32 m, m x text: the table's settings,
//         in the order of the kind's setting fields (table_core.h).
//   CATS  u32 n (at most 16), then n x (i32 index, i32 id, u8 name dirty
//         0/1, text name); indexes 0-15, each once.
//   RECS  u32 count, u32 numbers per record, u32 texts per record, then per
//         record: u32 record id, u8 status (0-4 or 8), u8 flags (bit 0
//         archived, bit 1 private, others 0), i32 category, the numbers
//         (u32 each), the texts.
//   Expense records: numbers date (u32 seconds since 1970 UTC, 0xFFFFFFFF
//   none), type, payment, currency; texts amount, vendor, city, attendees,
//   note. Address records: numbers phone labels 1-5, shown phone; texts
//   name, first, company, phones 1-5, address, city, state, zip code,
//   country, title, custom 1-4, note.
//   Expense settings: numbers default currency, distance unit, custom locale
//   0-3, custom dirty 0-3, default category, show currency, list by,
//   convert; texts custom country 0-3, custom symbol 0-3, viewer country
//   0-3, viewer symbol 0-3, default selection, top row. Address settings:
//   numbers label dirty 1-4, default phone label 1-5; texts custom label 1-4.
//
// Reading checks, in this order: the head (a kind we know, its kind name,
// texts inside the file), the version (kErrUnknownVersion for any other),
// the check value, then every count and length against the bytes left
// (kErrDamaged for anything wrong). Files above kMaxTableFileBytes are
// refused both ways. Pure functions apart from the two file calls;
// thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/bytes/bytes.h"
#include "platform/base/standin/export.h"

namespace orvo::rectables {

inline constexpr std::uint32_t kExpenseHead = 0x45580100;
inline constexpr std::uint32_t kAddressHead = 0x41420100;
inline constexpr const char* kFormatVersion = "1";
inline constexpr std::size_t kMaxTableFileBytes = std::size_t{128} << 20;

struct TableHead {
    std::uint32_t kind = 0;
    std::string kindName;
    std::string version;
    std::size_t size = 0;  // bytes of the head
};

// Reads the head at the start of `data`: kOk, or kErrDamaged when it is cut
// short, a text reaches past the end, or the kind is none of ours.
ORVO_EXPORT int ReadTableHead(bytes::ConstSpan data, TableHead* head);

namespace detail {
struct KindLayout;
struct TableContent;
struct TableCore;

// The whole file of a table.
bytes::Bytes EncodeTable(const TableCore& table);
// Reads a whole file of the kind `layout`; `out` is filled only on kOk.
int DecodeTable(bytes::ConstSpan data, const KindLayout& layout, TableContent* out);
// The file calls: reading denies writers; writing replaces the file whole.
// A failure of the file system sets `*fileError` to the file layer's code
// (0 for any other outcome).
int ReadTableFile(const std::string& nativePath, const KindLayout& layout, TableContent* out, std::uint32_t* fileError);
int WriteTableFile(const std::string& nativePath, const TableCore& table, std::uint32_t* fileError);
}  // namespace detail

}  // namespace orvo::rectables
