// Categories of a desktop table: sixteen slots by index (0-15), each holding
// a category with an id, a name (Windows-1252 bytes) and a name-dirty flag
// (renamed or new since the last synchronisation). A table owns one manager
// (CBaseTable::GetCategoryManager); callers may also make free-standing
// managers, which are plain values (copy to copy a whole list).
//
// Not thread-safe: one thread at a time, like the table it belongs to.
// Pointers handed out stay valid until that slot is deleted or the manager
// is assigned or destroyed.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/standin/export.h"

namespace orvo::rectables {

inline constexpr int kCategoryCount = 16;
// Index and id values that ask the manager to choose (CCategoryMgr::Add).
inline constexpr int kAnyIndex = -1;
inline constexpr int kFreshId = -1;
// Longest file-name text of a category, in bytes.
inline constexpr std::size_t kMaxCategoryFileName = 31;

class ORVO_EXPORT CCategory {
public:
    CCategory() = default;
    // A category to add by name alone: the manager picks the lowest free
    // index from 1 and a fresh id.
    explicit CCategory(std::string_view name) : name_(name) {}
    CCategory(int index, int id, std::string_view name, bool nameDirty = false)
        : index_(index), id_(id), name_(name), nameDirty_(nameDirty) {}

    int GetIndex() const { return index_; }
    int GetId() const { return id_; }
    void SetId(int id) { id_ = id; }
    const std::string& GetName() const { return name_; }
    // A different name also marks the name dirty (renamed since the last run).
    void SetName(std::string_view name);
    bool IsNameDirty() const { return nameDirty_; }
    void SetNameDirty(bool dirty) { nameDirty_ = dirty; }
    // The name as one file-name part: "\", "/", ":", control bytes and DEL
    // become "_", it is cut to 31 bytes, and "", "." and ".." become "_".
    std::string GetFileName() const;

    bool operator==(const CCategory&) const = default;

private:
    friend class CCategoryMgr;
    int index_ = kAnyIndex;
    int id_ = kFreshId;
    std::string name_;
    bool nameDirty_ = false;
};

// The file-name text rule of CCategory::GetFileName for any name.
ORVO_EXPORT std::string CategoryFileName(std::string_view name);

class ORVO_EXPORT CCategoryMgr {
public:
    // Adds a copy of `category`. Index kAnyIndex takes the lowest free index
    // from 1; id kFreshId takes an id no category of this manager holds
    // (from 128 up to 255, then from 1). The chosen index and id are written
    // back into `category`. kErrCategoryRefused (3) for an index outside 0-15
    // or one already taken, or when no index is free.
    int Add(CCategory& category);
    int Add(int index, int id, std::string_view name, bool nameDirty);
    // kOk, or kNotFound when the slot is empty or outside 0-15.
    int Delete(int index);
    void DeleteAll();

    // Null when nothing matches (an index outside 0-15 included).
    CCategory* FindIndex(int index);
    const CCategory* FindIndex(int index) const;
    CCategory* FindId(int id);
    // Exact bytes, first match by index.
    CCategory* FindName(std::string_view name);
    // Walks the categories by index: FindFirst starts, FindNext goes on; null
    // after the last.
    CCategory* FindFirst();
    CCategory* FindNext();

    // Lowest free index from 1, or -1 when 1-15 are all taken.
    int GetFirstFreeIndex() const;
    int GetCount() const;

    bool operator==(const CCategoryMgr& o) const { return slots_ == o.slots_; }

private:
    int FreshId() const;
    std::array<std::optional<CCategory>, kCategoryCount> slots_;
    int cursor_ = kCategoryCount;
};

}  // namespace orvo::rectables
