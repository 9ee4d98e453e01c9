// What address and expense tables share: the table (rows, categories, its
// file, its order), the record object that reads and writes one row, and
// the iterator that walks the table's order.
//
// A table owns its rows. A record object is a handle: it is bound to a table
// and, once a table call loads a row into it (AppendBlankRecord, FindFirst,
// FindNext, GetAt, FindByRecordId), to that row; every read and write goes
// straight to the row. Records hold their table and row weakly: after the row
// is purged, the table reloaded or destroyed, the record is invalid (getters
// give empty values, setters do nothing, calls that need a row answer
// kErrBadRecord), never dangling. Copying a record object makes a second
// handle to the same row.
//
// Order: a table has one current order that every iterator walks; it starts
// as the order the rows were added (or read) in and changes only when a sort
// is asked for. Sorts are stable (ties keep the order the rows were added
// in); a table already in the asked order is not sorted again, and rows that
// changed since are put in place without sorting the rest.
//
// Statuses: 0 unchanged, 1 added, 2 modified, 3 copy to be added, 4 deleted
// (removed by the next purge), 8 pending; the archive bit is separate. With
// change tracking on (the default for a new table), writing a different value
// to a data field, the category or the private mark of an unchanged row marks
// it modified (2).
//
// Tables, records and iterators are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/standin/export.h"
#include "platform/standins/rectables/category.h"

namespace orvo::rectables {

namespace detail {
struct Row;
struct RowData;
struct TableCore;
enum class Order;
}  // namespace detail

enum class TableKind { Address, Expense };

class CBaseTable;

class ORVO_EXPORT CBaseRecord {
public:
    virtual ~CBaseRecord();
    CBaseRecord(const CBaseRecord&);
    CBaseRecord& operator=(const CBaseRecord&);

    TableKind Kind() const { return kind_; }
    // True while bound to a live row.
    bool IsValid() const;
    // The table it is bound to, or null once that table is gone.
    CBaseTable* GetTable() const;

    int GetStatus() const;
    // 0-4 or 8; anything else is kErrBadArgument and changes nothing.
    int SetStatus(int status);
    bool IsAdded() const { return GetStatus() == 1; }
    bool IsModified() const { return GetStatus() == 2; }
    bool IsDeleted() const { return GetStatus() == 4; }
    bool IsArchived() const;
    void SetArchiveBit(int on);
    bool IsPrivate() const;
    void SetPrivate(bool on);
    // The category index, kept as set (0-15 in use).
    int GetCategoryId() const;
    void SetCategoryId(int category);
    std::uint32_t GetRecordId() const;
    void SetRecordId(std::uint32_t id);
    // True when the record's note is not empty.
    bool IsNote() const;

    // Copies every field of `from`, status, archive bit and record id
    // included, into this record's row. kErrBadRecord when either has no row
    // or they are of different kinds.
    int Assign(const CBaseRecord& from);
    // Equal contents: data fields, category and private mark (not status,
    // archive bit, record id or place). Records of different kinds differ;
    // two records without a row are equal.
    bool operator==(const CBaseRecord& o) const;

    // Position among the rows FindNext with flag 1 visits in the table's
    // current order (the index GetAt takes); -1 for a deleted or invalid row.
    int GetOffset() const;
    // The row's place in the order rows were added (or read) in: lower is
    // earlier. -1 when invalid.
    std::int64_t GetPlacementPos() const;

protected:
    CBaseRecord(CBaseTable& table, TableKind kind);
    std::string Text(std::size_t field) const;
    void SetText(std::size_t field, std::string_view value);
    std::uint32_t Number(std::size_t field, std::uint32_t none = 0) const;
    void SetNumber(std::size_t field, std::uint32_t value);

private:
    friend class CBaseTable;
    friend class CBaseIterator;
    std::shared_ptr<detail::Row> LockRow() const;
    TableKind kind_;
    std::weak_ptr<detail::TableCore> table_;
    std::weak_ptr<detail::Row> row_;
};

class ORVO_EXPORT CBaseTable {
public:
    virtual ~CBaseTable();
    CBaseTable(const CBaseTable&) = delete;
    CBaseTable& operator=(const CBaseTable&) = delete;

    TableKind Kind() const;
    // The class name a table reports about itself; subclasses may carry
    // their own.
    virtual const char* GetRuntimeClassName() const;

    // Reads the whole file into the table, replacing what it held (records
    // bound to the old rows become invalid). kOk; kErrNoSuchFile when the
    // file does not exist; kErrDamaged, kErrUnknownVersion, kErrTooLarge,
    // kErrReadFailure or kErrFileInUse otherwise. On any failure the table is
    // left empty, and until a later open succeeds the table refuses to write
    // over that file with the same code, so a file it could not read is
    // never overwritten by what it holds. Reading denies writers. `flags` is
    // kept for the callers' form and must be 0. After kErrReadFailure,
    // LastFileError gives the system's reason.
    [[nodiscard]] int OpenFrom(std::string_view path, int flags);
    // Writes the whole table to a temporary file in the same folder and
    // renames it over `path`; a failure leaves the old file as it was.
    // kOk, kErrFileInUse, kErrWriteFailure, kErrTooLarge; after
    // kErrWriteFailure, LastFileError gives the system's reason.
    [[nodiscard]] int SaveTo(std::string_view path);
    // Writes the table as SaveTo does; on failure `errorText` says why
    // (FailureText).
    [[nodiscard]] int ExportTo(std::string_view path, std::string& errorText);
    // The file system's error of the last OpenFrom, SaveTo or ExportTo (the
    // file layer's code, files::ErrorText words it); 0 when that call
    // succeeded or failed without the file system failing (an injected
    // failure, a damaged file).
    std::uint32_t LastFileError() const;
    // What `status` of the last OpenFrom, SaveTo or ExportTo says: its text
    // (ErrorText), then the file system's reason when the file system failed
    // and the text does not say it already ("The file could not be written.
    // The system cannot find the path specified.").
    std::string FailureText(int status) const;

    // Removes rows with status 4; records bound to them become invalid.
    int PurgeDeletedRecords();  // kOk always: in memory only
    // Removes every row (categories and table settings stay).
    int PurgeAllRecords();  // kOk always: in memory only
    int GetRecordCount() const;
    // Adds a blank row (status 1, the kind's defaults) and binds `record`
    // to it, also a record bound to another table of this kind.
    // kErrBadRecord for a record of another kind.
    [[nodiscard]] int AppendBlankRecord(CBaseRecord& record);
    CCategoryMgr* GetCategoryManager();

    bool GetChangeTracking() const;
    void SetChangeTracking(bool on);

    // Orders (see the header's paragraph); kOk.
    int SortByRecordId();
    int SortByStatus();  // archived, deleted and pending; then 1, 2, 3; then 0
    int SortByCategory();

protected:
    explicit CBaseTable(TableKind kind);
    // Fills a new row with the kind's blank values.
    virtual void InitBlankRow(detail::RowData& row) const = 0;
    // Table settings back to a new table's.
    virtual void ResetSettings() = 0;
    std::shared_ptr<detail::TableCore> core_;

private:
    friend class CBaseRecord;
    friend class CBaseIterator;
    [[nodiscard]] int WriteFile(std::string_view path, const char* call);
    void Clear();
};

class ORVO_EXPORT CBaseIterator {
public:
    explicit CBaseIterator(CBaseTable& table);
    virtual ~CBaseIterator();

    // Loads the first / next row of the table's order into `record`; flag 1
    // skips deleted rows (status 4), 0 visits all. kOk, or kNotFound after
    // the last; kErrBadRecord for a record of another kind.
    int FindFirst(CBaseRecord& record, int flag);
    int FindNext(CBaseRecord& record, int flag);
    // Loads the index-th row that FindNext with flag 1 visits.
    int GetAt(CBaseRecord& record, int index);

    int SortByRecordId();
    int SortByStatus();
    int SortByCategory();
    // Loads the first row (in the order rows were added) with record id
    // `id`, deleted rows included; FindNext goes on from it. The flag is
    // kept for the callers' form. kOk or kNotFound.
    int FindByRecordId(std::uint32_t id, CBaseRecord& record, int flag);

protected:
    std::shared_ptr<detail::TableCore> Core() const { return table_.lock(); }
    // Puts the table in `order`; kOk, also when the table is gone.
    int Sort(detail::Order order);

private:
    [[nodiscard]] int LoadFrom(std::size_t pos, CBaseRecord& record, int flag);
    std::weak_ptr<detail::TableCore> table_;
    std::weak_ptr<detail::Row> cursor_;
    std::size_t cursorPos_ = 0;
};

}  // namespace orvo::rectables
