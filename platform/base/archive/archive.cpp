/*
 * Encodes and decodes the archive format: storing methods append to the Writer out_, and loading
 * methods read from the Reader in_, turning every short read into Error. Both directions number
 * classes and objects in one sequence from 1, so a later record can point back at an earlier one.
 * Storing keeps these numbers in storeMap_, keyed by address; loading keeps them in loadMap_,
 * indexed by number. ReadObject creates objects only from the ClassInfo list given to the
 * constructor, hands each object its stored schema through schema_, and caps nesting at kMaxDepth.
 */
#include "platform/base/archive/archive.h"

#include <limits>

namespace orvo::archive {

namespace {
constexpr std::uint16_t kNullTag = 0;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
// Nested object records deeper than this are refused rather than allowed to
// exhaust the stack.
constexpr int kMaxDepth = 256;

// Turns a short read of the byte codec into the archive's own error.
template <typename F>
auto Guard(F f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::out_of_range&) {
        throw Error("archive ends early");
    }
}
}  // namespace

Archive::Archive() : storing_(true) {}

Archive::Archive(bytes::ConstSpan data, std::vector<const ClassInfo*> classes)
    : storing_(false), in_(data), known_(std::move(classes)) {
    // Slot 0 stands for the null tag and has no object, so a reference to index 0 yields null and
    // real entries begin at 1, as mapCount_ does when storing.
    loadMap_.emplace_back();  // index 0 is the null object
}

void Archive::StoreCheck() const {
    if (!storing_) throw std::logic_error("archive: storing into a loading archive");
}

void Archive::LoadCheck() const {
    if (storing_) throw std::logic_error("archive: loading from a storing archive");
}

std::uint32_t Archive::NextIndex() {
    // Stops at 0x7FFFFFFF so an index never reaches bit 31, which the 32-bit tag uses to mark a
    // class.
    if (mapCount_ == std::numeric_limits<std::uint32_t>::max() >> 1) throw Error("archive: too many objects");
    return mapCount_++;
}

void Archive::PutString(std::string_view s) {
    StoreCheck();
    const std::size_t n = s.size();
    if (n > 0xFFFFFFFEu) throw Error("archive: string too long");
    // Prefix forms by length: 254 is the single byte FE and 255 is FF FF 00. 0xFFFE itself takes
    // the 7-byte form, because FF FE FF is the wide-string marker that GetStringLength refuses.
    if (n < 0xFF) {
        out_.U8(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        out_.U8(0xFF);
        out_.LE16(static_cast<std::uint16_t>(n));
    } else {
        out_.U8(0xFF);
        out_.LE16(0xFFFF);
        out_.LE32(static_cast<std::uint32_t>(n));
    }
    out_.Raw(s);
}

void Archive::PutCount(std::uint32_t n) {
    StoreCheck();
    if (n < 0xFFFF) {
        out_.LE16(static_cast<std::uint16_t>(n));
    } else {
        out_.LE16(0xFFFF);
        out_.LE32(n);
    }
}

void Archive::WriteObject(const Serializable* obj) {
    StoreCheck();
    if (!obj) {
        out_.LE16(kNullTag);
        return;
    }
    // An object written before goes out as its index alone, with no class and no data; indices
    // from 0x7FFF up need the escape tag and a 32-bit index.
    if (auto it = storeMap_.find(obj); it != storeMap_.end()) {
        const std::uint32_t idx = it->second;
        if (idx < kBigObjectTag) {
            out_.LE16(static_cast<std::uint16_t>(idx));
        } else {
            out_.LE16(kBigObjectTag);
            out_.LE32(idx);
        }
        return;
    }
    const ClassInfo& cls = obj->Class();
    if (auto it = storeMap_.find(&cls); it != storeMap_.end()) {
        const std::uint32_t idx = it->second;
        if (idx < kBigObjectTag) {
            out_.LE16(static_cast<std::uint16_t>(kClassTag | idx));
        } else {
            out_.LE16(kBigObjectTag);
            out_.LE32(kBigClassTag | idx);
        }
    } else {
        if (cls.name.size() > 0xFFFF) throw Error("archive: class name too long");
        out_.LE16(kNewClassTag);
        out_.LE16(cls.schema);
        out_.LE16(static_cast<std::uint16_t>(cls.name.size()));
        out_.Raw(cls.name);
        // The class takes its index before the object does, matching the order in which ReadObject
        // appends loadMap_ entries.
        storeMap_[&cls] = NextIndex();
    }
    // Recorded before Serialize runs, so a child that points back at this object is written as a
    // reference instead of recursing.
    storeMap_[obj] = NextIndex();
    // The object's own data; Serialize only writes, so the cast is safe.
    const_cast<Serializable*>(obj)->Serialize(*this);
}

std::uint8_t Archive::GetU8() {
    LoadCheck();
    return Guard([&] { return in_.U8(); });
}

std::uint16_t Archive::GetU16() {
    LoadCheck();
    return Guard([&] { return in_.LE16(); });
}

std::uint32_t Archive::GetU32() {
    LoadCheck();
    return Guard([&] { return in_.LE32(); });
}

bytes::ConstSpan Archive::GetBytes(std::size_t n) {
    LoadCheck();
    // Checked before Raw so that an oversized length, such as a claimed 4 GB string, throws Error
    // here.
    if (n > in_.remaining()) throw Error("archive ends early");
    return in_.Raw(n);
}

std::uint32_t Archive::GetStringLength() {
    std::uint32_t n = GetU8();
    if (n == 0xFF) {
        n = GetU16();
        if (n == 0xFFFE) throw Error("archive: wide strings are not supported");
        if (n == 0xFFFF) n = GetU32();
    }
    return n;
}

std::string Archive::GetString() {
    auto b = GetBytes(GetStringLength());
    return std::string(b.begin(), b.end());
}

std::uint32_t Archive::GetCount() {
    std::uint32_t n = GetU16();
    if (n == 0xFFFF) n = GetU32();
    return n;
}

std::uint32_t Archive::ObjectSchema() {
    const std::uint32_t s = schema_;
    schema_ = kNoSchema;
    return s;
}

std::shared_ptr<Serializable> Archive::ReadObject(const ClassInfo* expected) {
    LoadCheck();
    if (depth_ >= kMaxDepth) throw Error("archive: objects nested too deeply");

    const std::uint16_t wTag = GetU16();
    std::uint32_t tag;
    if (wTag == kBigObjectTag) {
        tag = GetU32();
    } else {
        // The short tag's class bit 0x8000 moves to bit 31 so both tag forms are tested alike:
        // 0x8001 becomes 0x80000001, 0x0005 stays 5, and 0xFFFF becomes 0x80007FFF.
        tag = (static_cast<std::uint32_t>(wTag & kClassTag) << 16) | (wTag & ~kClassTag & 0xFFFFu);
    }

    if (!(tag & kBigClassTag)) {
        // Null or a reference to an object loaded before.
        if (tag >= loadMap_.size()) throw Error("archive: bad object reference");
        const LoadEntry& e = loadMap_[tag];
        // A non-zero entry without an object is a class entry, which an object reference may not
        // name.
        if (tag != 0 && !e.obj) throw Error("archive: reference to a class where an object was expected");
        if (e.obj && expected && &e.obj->Class() != expected)
            throw Error("archive: object of class " + e.obj->Class().name + " where " + expected->name +
                        " was expected");
        return e.obj;
    }

    const ClassInfo* cls = nullptr;
    std::uint32_t schema = 0;
    if (wTag == kNewClassTag) {
        schema = GetU16();
        const std::uint16_t len = GetU16();
        auto nameBytes = GetBytes(len);
        const std::string name(nameBytes.begin(), nameBytes.end());
        // The loop keeps the last match, so if two listed classes share a name the later one is
        // used.
        for (const ClassInfo* k : known_)
            if (k && k->name == name) cls = k;
        if (!cls) throw Error("archive: unknown class \"" + name + "\"");
        if (!cls->versionable && schema != cls->schema)
            throw Error("archive: class " + name + " has schema " + std::to_string(schema) + ", expected " +
                        std::to_string(cls->schema));
        if (loadMap_.size() >= (kBigClassTag >> 1)) throw Error("archive: too many objects");
        loadMap_.push_back({cls, nullptr, schema});
    } else {
        const std::uint32_t idx = tag & ~kBigClassTag;
        if (idx == 0 || idx >= loadMap_.size() || !loadMap_[idx].cls) throw Error("archive: bad class reference");
        cls = loadMap_[idx].cls;
        schema = loadMap_[idx].schema;
    }
    if (expected && cls != expected)
        throw Error("archive: object of class " + cls->name + " where " + expected->name + " was expected");
    if (!cls->create) throw Error("archive: class " + cls->name + " cannot be created");

    std::shared_ptr<Serializable> obj(cls->create());
    if (loadMap_.size() >= (kBigClassTag >> 1)) throw Error("archive: too many objects");
    // Entered before Serialize so that references inside the object's own data can resolve to this
    // object.
    loadMap_.push_back({nullptr, obj, 0});
    // Nested ReadObject calls clear schema_ when they finish, so Serialize must call ObjectSchema
    // before it reads any child object.
    schema_ = schema;
    ++depth_;
    try {
        obj->Serialize(*this);
    } catch (...) {
        --depth_;
        schema_ = kNoSchema;
        throw;
    }
    --depth_;
    schema_ = kNoSchema;
    return obj;
}

}  // namespace orvo::archive
