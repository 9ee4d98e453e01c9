// NoteDbFile: the layout of the note database file that the synchronisation
// writes into a desktop user's folder. The file is a plain sequence of
// little-endian blocks, each starting with its own length:
//   84-byte database header, then the application-information block (when
//   the header gives it a size), the sort-information block (likewise), and
//   one record block per record (40-byte head, then the record data).
// The reading and writing algorithms are operations of CDbFileManager and
// CNoteDbFileManager (db_file_manager.h). This header only names the layout;
// it holds no state.
#pragma once

#include <cstdint>

namespace orvo::notepad {

constexpr const char* kDefaultNoteFileName = "GenericDB.DAT";
constexpr const char* kBackupExtension = ".BAK";

// Database header.
constexpr std::uint32_t kHeaderSize = 84;
constexpr std::uint16_t kHeaderType = 1;
enum HeaderOffset : std::uint32_t {
    kHdrSize = 0,
    kHdrType = 4,
    kHdrName = 6,  // 32 bytes
    kHdrAttributes = 40,
    kHdrValueA = 44,
    kHdrValueB = 48,
    kHdrValueC = 52,  // u16
    kHdrValueD = 56,
    kHdrValueE = 60,
    kHdrValueF = 64,
    kHdrValueG = 68,
    kHdrRecordCount = 72,
    kHdrAppInfoSize = 76,
    kHdrSortInfoSize = 80,
};
constexpr std::uint32_t kDbNameBytes = 32;  // 31 characters and a zero

// Application-information block (NoteAppInfoBlock); the sort-information
// block has the same head.
constexpr std::uint32_t kAppInfoHeadSize = 56;
constexpr std::uint16_t kBlockType = 4098;
enum AppInfoOffset : std::uint32_t {
    kAiSize = 0,
    kAiType = 4,
    kAiDataOffset = 8,
    kAiName = 12,  // 32 bytes
    kAiCapacity = 44,
    kAiUsed = 48,
    kAiValue = 52,
};
// A block made for the categories alone: head and the 276-byte category block.
constexpr std::uint32_t kCategoryAppInfoSize = 332;

// Record block (NoteRecordBlockHeader, then the data).
constexpr std::uint32_t kRecordHeadSize = 40;
constexpr std::uint32_t kTransferBufferSize = 65520;
constexpr std::uint32_t kMaxRecordData = kTransferBufferSize - kRecordHeadSize;  // 65480
enum RecordOffset : std::uint32_t {
    kRecSize = 0,
    kRecType = 4,
    kRecDataOffset = 8,
    kRecId = 16,
    kRecFlags = 24,  // u16
    kRecCategory = 28,
    kRecDataLength = 36,
};
// Record flags.
enum : std::uint16_t {
    kFlagModified = 0x01,
    kFlagDeleted = 0x02,
    kFlagArchived = 0x04,
    kFlagFourth = 0x08,
    kFlagPrivate = 0x10,
};

}  // namespace orvo::notepad
