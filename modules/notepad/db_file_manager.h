// CDbFileManager binds a record manager to one desktop file: its path, the
// open handle, the 84-byte database header, the application- and
// sort-information blocks, the changed mark and the file operations (read,
// write through a temporary file, backup copy). CNoteDbFileManager is the one
// the note store creates; it adds mode-driven opening and the saving flag.
//
// The manager owns its records, blocks and handle; destroying it closes the
// handle. Paths are texts of the system code page, made native only at the
// file layer. The file is opened without sharing, so another process sees it in
// use while it is read or written, and is open only inside OpenDatabase and
// WriteNoteDatabase. Paths may be written with "\" (the system's form) or
// "/". Not thread-safe: it lives on the host's interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/notepad/db_manager.h"
#include "modules/notepad/note_db_file.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"

namespace orvo::notepad {

// Writes one synchronisation-log line for a failed save; the sink is the
// caller's (the note store gives no logger at all).
class CStoreLogger {
public:
    virtual ~CStoreLogger() = default;
    // One line of the synchronisation log with its activity code.
    virtual void SyncLogWrite(const std::string& line, std::int32_t activity) = 0;
    void LogWriteFailure(std::int32_t status);
};

// A growable text buffer (the global-memory text block of the system).
class CGlobalTextBuffer {
public:
    [[nodiscard]] std::int32_t Alloc(std::uint32_t size);      // at least 256 bytes; -501
    [[nodiscard]] std::int32_t Grow(std::uint32_t wanted);     // to wanted + 64 when smaller; -501
    [[nodiscard]] std::int32_t Assign(std::string_view text);  // grows to length + 256 when needed
    void Clear(bool free);                                     // zero-fills, or frees
    const char* Text() const { return data_.empty() ? "" : data_.data(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(data_.size()); }
    char* Data() { return data_.data(); }

private:
    std::vector<char> data_;
};

class CDbFileManager : public CDbManager {
public:
    CDbFileManager(CStoreLogger* logger, std::uint32_t options, std::string_view dbName, std::string_view fileName,
                   std::string_view folder, std::int32_t mode);
    ~CDbFileManager() override;  // 0

    [[nodiscard]] std::int32_t OpenFile(std::int32_t kind) override;                                            // 2
    [[nodiscard]] std::int32_t Open() override;                                                                 // 3
    [[nodiscard]] std::int32_t Close(std::int32_t status) override;                                             // 4
    [[nodiscard]] std::int32_t GetRecordCount(std::uint32_t* out) override;                                     // 7
    [[nodiscard]] std::int32_t FindById(std::int32_t id, CDbRecord* out) override;                              // 10
    [[nodiscard]] std::int32_t RemoveCategory(std::int32_t category, bool keepRecords) override;                // 18
    [[nodiscard]] std::int32_t MoveCategory(std::int32_t from, std::int32_t to) override;                       // 19
    [[nodiscard]] std::int32_t ChangeCategory(std::int32_t from, std::int32_t to, bool markModified) override;  // 20
    [[nodiscard]] std::int32_t AddRecord(CDbRecord* record) override;                                           // 22
    [[nodiscard]] std::int32_t UpdateRecord(const CDbRecord& record) override;                                  // 23
    [[nodiscard]] std::int32_t DeleteRecord(const CDbRecord& record) override;                                  // 24
    [[nodiscard]] std::int32_t UpdateRecordAt(std::int32_t slot, const CDbRecord& record) override;             // 25
    [[nodiscard]] std::int32_t FindFirstWithFourthBit(CDbRecord* out) override;                                 // 29
    [[nodiscard]] std::int32_t PurgeDeleted() override;                                                         // 30
    [[nodiscard]] std::int32_t MarkDeleted(CDbRecord* record) override;                                         // 31
    [[nodiscard]] std::int32_t LoadOnce() override;                                                             // 33
    [[nodiscard]] std::int32_t SaveAtClose() override;                                                          // 34
    [[nodiscard]] std::int32_t LoadAll() override;                                                              // 35
    [[nodiscard]] std::int32_t StoreCategoriesIfChanged() override;                                             // 36
    [[nodiscard]] std::int32_t ReassignCategories(const std::int32_t* table) override;                          // 37
    [[nodiscard]] std::int32_t GetSortInfo(AppInfoRequest* request) override;                                   // 38
    [[nodiscard]] std::int32_t SetSortInfo(const AppInfoRequest* request) override;                             // 39
    [[nodiscard]] std::int32_t GetAppInfo(AppInfoRequest* request) override;                                    // 40
    [[nodiscard]] std::int32_t SetAppInfo(const AppInfoRequest* request) override;                              // 41
    std::int32_t HasAppData() override;                                                                         // 42
    [[nodiscard]] std::int32_t SetAppData(std::uint32_t length, const void* data) override;                     // 43
    [[nodiscard]] std::int32_t CopyAppData(void* buffer, std::uint32_t* size) override;                         // 44
    const std::uint8_t* GetAppDataPointer() override;                                                           // 45
    std::int32_t GetAppDataLength() override;                                                                   // 46
    [[nodiscard]] std::int32_t SetDatabaseHeader(std::string_view name, std::uint16_t c, std::uint32_t b,
                                                 std::uint32_t a, std::uint16_t attributes, std::uint32_t e,
                                                 std::uint32_t f, std::uint32_t d,
                                                 std::uint32_t g) override;            // 47
    [[nodiscard]] std::int32_t LoadCategories() override;                              // 54
    [[nodiscard]] std::int32_t StoreCategories() override;                             // 55
    [[nodiscard]] std::int32_t NextHeld(CDbRecord* out) override;                      // 56
    [[nodiscard]] std::int32_t NextWithAttributes(CDbRecord* out) override;            // 57
    [[nodiscard]] std::int32_t NextMarked(CDbRecord* out) override;                    // 59
    [[nodiscard]] std::int32_t NextInCategory(CDbRecord* out) override;                // 60
    [[nodiscard]] std::int32_t NextInCategoryWithAttributes(CDbRecord* out) override;  // 61

    [[nodiscard]] virtual std::int32_t AddRecordFromBlock(bytes::ConstSpan block);    // 73
    virtual std::int32_t Reserved74() { return 0; }                                   // 74
    virtual std::int32_t Reserved75() { return 0; }                                   // 75
    virtual bool IsChanged() const { return changed_; }                               // 76
    virtual void SetChangedMark(bool on) { changed_ = on; }                           // 77
    [[nodiscard]] virtual std::int32_t EnsureAppInfoCapacity(std::uint32_t bytes);    // 78
    [[nodiscard]] virtual std::int32_t CloseFile();                                   // 79
    [[nodiscard]] virtual std::int32_t OpenForTransfer();                             // 80
    [[nodiscard]] virtual std::int32_t WriteNoteDatabase();                           // 81
    [[nodiscard]] virtual std::int32_t ReadNoteDatabase();                            // 82
    [[nodiscard]] virtual std::int32_t ReadUpTo(void* buffer, std::uint32_t* count);  // 83
    [[nodiscard]] virtual std::int32_t ReadExact(void* buffer, std::uint32_t count);  // 84
    // Non-zero on success.
    [[nodiscard]] virtual std::int32_t CopyFileReplacing(const std::string& source, const std::string& target,
                                                         bool failIfExists);                      // 85
    [[nodiscard]] virtual std::int32_t AllocHeader();                                             // 86
    virtual void FreeBlocks();                                                                    // 87
    [[nodiscard]] virtual std::int32_t BlockToRecord(bytes::ConstSpan block, CDbRecord* record);  // 88
    [[nodiscard]] virtual std::int32_t RecordToBlock(const CDbRecord& record, bytes::MutSpan block,
                                                     bool omitFlags);               // 89
    virtual std::int32_t WriteU32(std::uint32_t value);                             // 90
    virtual std::int32_t WriteU16(std::uint32_t value);                             // 91
    virtual std::int32_t WriteU8(std::uint32_t value);                              // 92
    [[nodiscard]] virtual std::int32_t WriteText(std::string_view text);            // 93
    virtual std::int32_t WriteTagged6(std::uint32_t value);                         // 94
    virtual std::int32_t WriteTagged1(std::uint32_t value);                         // 95
    virtual std::int32_t WriteTagged5(std::uint32_t value, std::string_view text);  // 96
    virtual std::int32_t WriteTagged3(std::uint32_t value);                         // 97
    [[nodiscard]] virtual std::int32_t CopyTextToCrLf(const char* source, std::string* destination,
                                                      std::uint32_t length);  // 98
    [[nodiscard]] virtual std::int32_t CopyTextFromCrLf(std::string* destination, const char* source,
                                                        std::uint32_t length);               // 99
    [[nodiscard]] virtual std::int32_t ReadTextToBuffer(CGlobalTextBuffer* buffer);          // 100
    [[nodiscard]] virtual std::int32_t ReadText(char* text, std::uint32_t* size);            // 101
    virtual std::int32_t ReadU8(std::uint8_t* value);                                        // 102
    virtual std::int32_t ReadU16(std::uint16_t* value);                                      // 103
    virtual std::int32_t ReadU32(std::uint32_t* value);                                      // 104
    virtual void SwapBytes32(std::uint32_t* value);                                          // 105
    virtual void SwapBytes16(std::uint16_t* value);                                          // 106
    [[nodiscard]] virtual std::int32_t WriteExact(const void* buffer, std::uint32_t count);  // 107

    // Reads the file whole: OpenForTransfer, ReadNoteDatabase, CloseFile.
    [[nodiscard]] std::int32_t OpenDatabase();
    // Takes the note file as it is now (or that there is none) for the one
    // a save must find unchanged, as reading it does: a save then refuses to
    // write over a file another program saved meanwhile (4384, with
    // SaveFailure saying so), whose changes would otherwise be lost.
    void TakeFileAsFound();
    // Why the last save failed, in words: the file layer's text ("Access is
    // denied.") or that another program changed the file since it was read;
    // empty when it did not fail, or failed on no file call.
    std::string SaveFailure() const;
    bool ChangedSinceRead() const { return changedSinceRead_; }

    const std::string& Path() const { return path_; }
    const std::string& DbName() const { return dbName_; }
    bool IsOpen() const { return file_.valid(); }
    bool FileExpected() const { return fileExpected_; }
    // The held blocks (empty when none), as read or as they will be written.
    const std::vector<std::uint8_t>& Header() const { return header_; }
    const std::vector<std::uint8_t>& AppInfo() const { return appInfo_; }
    const std::vector<std::uint8_t>& SortInfo() const { return sortInfo_; }

protected:
    // Writes the whole database through a replacement of the note file.
    // `transferOpen` opens it by the transfer mode (OpenForTransfer), else
    // as OpenFile(3); an open that could not write fails the save. While
    // saving_, the folder flush is left for FlushFoldersOfSave.
    [[nodiscard]] std::int32_t WriteThroughTemporary(bool transferOpen);
    // Flushes, once each, the folders of the files the save committed.
    void FlushFoldersOfSave();
    // The text form of the path for the file layer.
    std::string NativePath() const;
    std::uint32_t CategoryBytes() const { return UsesCategories() ? kCategoryBlockSize : 0; }

    bool saving_ = false;
    // The files a save (saving_) committed whose folders are not flushed yet.
    std::vector<files::Replacement> committedUnflushed_;

private:
    struct ReadAhead {
        std::vector<std::uint8_t> buf;
        std::size_t pos = 0;
        std::size_t end = 0;
    };
    static constexpr std::size_t kReadAheadSize = 4 * kTransferBufferSize;
    [[nodiscard]] std::int32_t Take(ReadAhead& a, std::uint32_t count, std::uint32_t keepBehind,
                                    const std::uint8_t** at);
    [[nodiscard]] std::int32_t ReadBlock(std::uint32_t size, std::vector<std::uint8_t>* block, std::int32_t failure);
    [[nodiscard]] std::int32_t WriteBlocksAndRecords();
    // Keeps the file layer's code of a save's first failure; 4384.
    std::int32_t SaveFailed();
    [[nodiscard]] std::int32_t ChangeCategoryOf(std::int32_t from, std::int32_t to, bool markModified);
    CDbRecord* HeldById(std::int32_t id);

    CStoreLogger* logger_ = nullptr;
    files::File file_;
    std::string path_;
    std::vector<std::uint8_t> sortInfo_;
    std::vector<std::uint8_t> appInfo_;
    std::vector<std::uint8_t> header_;
    std::string dbName_;
    bool loaded_ = false;
    bool changed_ = false;
    bool fileExpected_ = true;
    // The replacement a save writes while its file is opened: OpenFile hands
    // its handle to file_.
    files::Replacement* saveTo_ = nullptr;
    // The note file as read (or found missing); a save checks it is still so.
    std::optional<files::FileStamp> asRead_;
    std::uint32_t saveError_ = 0;
    bool changedSinceRead_ = false;
};

class CNoteDbFileManager : public CDbFileManager {
public:
    CNoteDbFileManager(CStoreLogger* logger, std::uint32_t options, std::string_view dbName, std::string_view fileName,
                       std::string_view folder, std::int32_t mode, bool modeDrivenOpening);

    [[nodiscard]] std::int32_t OpenForTransfer() override;    // 80
    [[nodiscard]] std::int32_t WriteNoteDatabase() override;  // 81
    virtual CDbRecord* FirstLiveRecord();                     // 108
    virtual CDbRecord* NextLiveRecord();                      // 109

    // WriteNoteDatabase with the saving flag set, then the ".BAK" copy beside
    // the note file (at the end of its links); their folder is flushed once.
    [[nodiscard]] std::int32_t SaveNoteDatabase();
    bool IsSaving() const { return saving_; }

private:
    // The note file's name at the end of its links, as the system's text.
    std::string NoteFileAtEndOfLinks() const;

    bool modeDriven_;
};

// The file layer's name of a path held as the system's text (Windows-1252,
// "\" or "/" separators).
std::string NativeFileName(std::string_view systemPath);

// The backup path of a note file: its extension (from the last "." of the
// name part) replaced by ".BAK", or ".BAK" appended when it has none.
std::string BackupPathOf(std::string_view path);

}  // namespace orvo::notepad
