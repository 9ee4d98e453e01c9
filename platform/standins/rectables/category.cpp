/*
 * Keeps a table's categories in sixteen optional slots indexed 0-15 and turns category names into
 * file-name parts. Add fills in a missing index and id, copies the category into its slot and
 * writes both values back to the caller's object. Lookups by index, id or name scan the slots and
 * hand out pointers into them. FindFirst and FindNext share one cursor, so each call to FindFirst
 * restarts the walk.
 */
#include "platform/standins/rectables/category.h"

#include "platform/base/text/text.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::rectables {

void CCategory::SetName(std::string_view name) {
    // An unchanged name leaves the dirty flag as it was.
    if (name == name_) return;
    name_ = name;
    nameDirty_ = true;
}

std::string CCategory::GetFileName() const { return CategoryFileName(name_); }

std::string CategoryFileName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes are tested as unsigned, so bytes 0x80 and up pass unchanged.
        if (c == '\\' || c == '/' || c == ':' || b < 0x20 || b == 0x7F) c = '_';
    }
    // The cut comes after replacement, so a 40-byte name keeps its first 31 bytes.
    out = text::CutBytes(out, kMaxCategoryFileName);
    // A name that would stand for this folder or its parent must not leave it.
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}

int CCategoryMgr::Add(CCategory& category) {
    int index = category.index_;
    if (index == kAnyIndex) index = GetFirstFreeIndex();
    // GetFirstFreeIndex answers -1 when full, which this check refuses.
    if (index < 0 || index >= kCategoryCount || slots_[static_cast<std::size_t>(index)]) return kErrCategoryRefused;
    // Index and id are written back only once the slot is known to be free, so a refused Add
    // leaves the caller's object unchanged.
    category.index_ = index;
    if (category.id_ == kFreshId) category.id_ = FreshId();
    slots_[static_cast<std::size_t>(index)] = category;
    return kOk;
}

int CCategoryMgr::Add(int index, int id, std::string_view name, bool nameDirty) {
    CCategory c(index, id, name, nameDirty);
    return Add(c);
}

int CCategoryMgr::Delete(int index) {
    if (!FindIndex(index)) return kNotFound;
    slots_[static_cast<std::size_t>(index)].reset();
    return kOk;
}

void CCategoryMgr::DeleteAll() {
    for (auto& s : slots_) s.reset();
}

CCategory* CCategoryMgr::FindIndex(int index) {
    if (index < 0 || index >= kCategoryCount) return nullptr;
    auto& s = slots_[static_cast<std::size_t>(index)];
    return s ? &*s : nullptr;
}

const CCategory* CCategoryMgr::FindIndex(int index) const { return const_cast<CCategoryMgr*>(this)->FindIndex(index); }

CCategory* CCategoryMgr::FindId(int id) {
    for (auto& s : slots_)
        if (s && s->id_ == id) return &*s;
    return nullptr;
}

CCategory* CCategoryMgr::FindName(std::string_view name) {
    for (auto& s : slots_)
        if (s && s->name_ == name) return &*s;
    return nullptr;
}

CCategory* CCategoryMgr::FindFirst() {
    cursor_ = -1;
    return FindNext();
}

CCategory* CCategoryMgr::FindNext() {
    // cursor_ starts at kCategoryCount, so FindNext before any FindFirst answers null; a walk ends
    // when the cursor reaches 16, where FindIndex answers null.
    while (cursor_ < kCategoryCount) {
        ++cursor_;
        if (CCategory* c = FindIndex(cursor_)) return c;
    }
    return nullptr;
}

int CCategoryMgr::GetFirstFreeIndex() const {
    // Index 0 is never chosen here; a category gets it only by asking for it.
    for (int i = 1; i < kCategoryCount; ++i)
        if (!slots_[static_cast<std::size_t>(i)]) return i;
    return -1;
}

int CCategoryMgr::GetCount() const {
    int n = 0;
    for (const auto& s : slots_) n += s ? 1 : 0;
    return n;
}

int CCategoryMgr::FreshId() const {
    auto taken = [this](int id) {
        for (const auto& s : slots_)
            if (s && s->id_ == id) return true;
        return false;
    };
    // Ids made on the desktop start at 128, clear of the low ids a handheld
    // hands out for its own categories; sixteen slots never use them all up.
    for (int id = 128; id <= 255; ++id)
        if (!taken(id)) return id;
    for (int id = 1; id < 128; ++id)
        if (!taken(id)) return id;
    // Reached only if every id from 1 to 255 were taken, which sixteen slots cannot do.
    return 0;
}

}  // namespace orvo::rectables
