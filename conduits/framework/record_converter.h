// The record converter of the conduit framework: turns handheld records and
// application-information blocks into desktop records and categories and
// back. Each conduit derives its own; the base gives the results every
// converter starts from, the text routines that move texts between desktop
// records (CR LF line ends) and handheld records (LF, zero-terminated), and
// the byte-order helpers (handheld numbers are big-endian).
//
// A converter owns its text buffer, which holds the last text read from the
// handheld. It starts as 8192 zeroed bytes and grows when a text needs more
// (a handheld text of n bytes can take 2n + 1 once every LF became CR LF).
// One converter is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standins/rectables/category.h"
#include "platform/standins/rectables/table.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::conduits {

// The module whose string table supplies a conduit's texts (a loader handle).
using LanguageModule = std::uintptr_t;

#pragma pack(push, 1)
// A list of record ids in handheld byte order: +0 u8 handle, +1 u32 0,
// +5 u16 count, +7 u16 0, +9 pointer to the ids.
struct IdListBlock {
    std::uint8_t handle;
    std::uint32_t reserved1;
    std::uint16_t count;
    std::uint16_t reserved7;
    std::uint32_t* ids;
};
#pragma pack(pop)
static_assert(offsetof(IdListBlock, count) == 5 && offsetof(IdListBlock, ids) == 9);

class CRecordConverter {
public:
    static constexpr std::size_t kTextBufferSize = 8192;

    explicit CRecordConverter(LanguageModule languageModule);
    virtual ~CRecordConverter();
    CRecordConverter(const CRecordConverter&) = delete;
    CRecordConverter& operator=(const CRecordConverter&) = delete;

    // Fills the block's data and record size from a desktop record; 0 = success.
    [[nodiscard]] virtual int ConvertToRemote(rectables::CBaseRecord& record, syncmgr::RemoteRecordBlock& block);
    // Sets a desktop record from a handheld record; 0 = success, other = conversion status
    // (kErrDamagedRecord for a record shorter than its fixed fields: nothing is set).
    [[nodiscard]] virtual int ConvertFromRemote(rectables::CBaseRecord& record, syncmgr::RemoteRecordBlock& block);
    [[nodiscard]] virtual int ConvertAppInfoFromRemote(syncmgr::AppInfoBlock& block,
                                                       rectables::CCategoryMgr& categories);
    [[nodiscard]] virtual int ConvertAppInfoToRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories);
    virtual void SyncAppInfoExtras(syncmgr::AppInfoBlock& block, rectables::CBaseTable* table, std::int32_t syncType,
                                   std::int32_t firstSync);
    // Byte-swaps the block's ids in place; 0.
    [[nodiscard]] virtual int SwapIdList(IdListBlock& block);

    // Copies a desktop text into a record at `out`, dropping every CR and
    // adding a zero; the bytes used, zero included. -1 (nothing written) when
    // they do not fit `room`: the caller's 4111.
    [[nodiscard]] static int CopyTextToRemote(const char* text, std::uint8_t* out, std::size_t room);
    // A desktop text as the handheld keeps it: without carriage returns
    // (what CopyTextToRemote writes, before its zero).
    static std::string WithoutCarriageReturns(std::string_view text);
    // Copies the handheld text at `in` into the text buffer, a CR before every
    // LF, zero-terminated. Only `available` bytes are read: a text without its
    // zero ends there. Returns the bytes of the record used, its zero included
    // when it had one.
    std::size_t CopyTextFromRemote(const std::uint8_t* in, std::size_t available);
    const char* TextBuffer() const { return textBuffer_.data(); }
    std::size_t TextBufferSize() const { return textBuffer_.size(); }
    // The length of the text in the buffer (up to its zero).
    std::size_t TextLength() const;

    // The desktop state a handheld record's attributes stand for: status 4
    // when deleted, else 2 when dirty, else 0; the archive bit when archived
    // (0x08, with or without the dirty bit); the private mark. Call it after
    // the fields: on a table that tracks changes, a field written to a
    // record would mark it modified.
    static void SetStateFromRemote(rectables::CBaseRecord& record, std::uint8_t attributes);
    // The attributes a desktop record goes to the handheld with: 0x80 when
    // deleted, 0x40 when added or modified, 0x10 private, 0x08 archived.
    static std::uint8_t RemoteAttributesOf(const rectables::CBaseRecord& record);

    static std::uint32_t SwapLong(std::uint32_t v) {
        return (v >> 24) | ((v >> 8) & 0xFF00) | ((v & 0xFF00) << 8) | (v << 24);
    }
    static std::uint16_t SwapShort(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

    LanguageModule GetLanguageModule() const { return languageModule_; }

protected:
    std::vector<char> textBuffer_;
    LanguageModule languageModule_;
};

// The category half of a derived converter's application-information
// conversions. The block's buffer is the engine's (at least the 276 bytes
// of the category block). Without data: 4110 / 4109. Otherwise the block's
// first `size` bytes are unpacked into `categories` (UnpackCategoryBlock),
// or its renamed mask is cleared and `categories` packed into it
// (PackCategoryBlock).
int CategoriesFromAppInfo(const syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories);
int CategoriesToAppInfo(syncmgr::AppInfoBlock& block, const rectables::CCategoryMgr& categories);

}  // namespace orvo::conduits
