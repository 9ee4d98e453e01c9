// The class library's archive byte format, shared by every part that keeps
// objects in it (mail message model, note pad, expense module): little-endian
// numbers, 8-bit strings with a 1-, 3- or 7-byte length prefix, counts, and
// object records that carry their class by name and schema number on first
// use and by index afterwards.
//
// Layout of the pieces:
//  - string: length < 0xFF as one byte; length < 0xFFFE as 0xFF + 16 bits;
//    longer as 0xFF, 0xFFFF + 32 bits; then the bytes (no terminator). The
//    wide-string marker (0xFF, 0xFFFE) is refused on load.
//  - count: < 0xFFFF as 16 bits, else 0xFFFF + 32 bits.
//  - object: 16-bit tag. 0 = null; 0xFFFF = new class (16-bit schema, 16-bit
//    name length, name bytes) followed by the object's own data;
//    0x8000 | n = class with map index n, then the object's data; any other
//    n < 0x7FFF = the object already stored under map index n. 0x7FFF
//    introduces a 32-bit tag for indices that do not fit (top bit = class).
//    Classes and objects share one index sequence starting at 1.
//
// An `Archive` is either storing (into a growing buffer) or loading (from a
// span the caller keeps alive). Loading checks every length against the bytes
// left and throws `archive::Error` on anything short or malformed; nothing is
// ever read out of bounds. A loading archive creates objects only of the
// classes its caller lists, so a class name in the data cannot pick code.
// An Archive is a plain value owned by one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bytes/bytes.h"

namespace orvo::archive {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Archive;
class Serializable;

// A serialisable class: its name and schema as stored, and how to make an
// empty object of it on load. `versionable` classes accept any stored schema
// (and read it back with Archive::ObjectSchema); others refuse a mismatch.
struct ClassInfo {
    std::string name;
    std::uint16_t schema = 0;
    bool versionable = false;
    std::function<std::unique_ptr<Serializable>()> create;
};

class Serializable {
public:
    Serializable() = default;
    Serializable(const Serializable&) = default;
    Serializable(Serializable&&) = default;
    Serializable& operator=(const Serializable&) = default;
    Serializable& operator=(Serializable&&) = default;
    virtual ~Serializable() = default;
    virtual const ClassInfo& Class() const = 0;
    // Stores or loads the object's own data (not its class record).
    virtual void Serialize(Archive& ar) = 0;
};

// Sentinel returned by ObjectSchema when no object record is being loaded.
inline constexpr std::uint32_t kNoSchema = 0xFFFFFFFFu;

class Archive {
public:
    // A storing archive writing into its own buffer.
    Archive();
    // A loading archive over `data`; `classes` are the classes it may create.
    Archive(bytes::ConstSpan data, std::vector<const ClassInfo*> classes);

    bool IsStoring() const { return storing_; }
    bool IsLoading() const { return !storing_; }

    // --- storing -------------------------------------------------------------
    void PutU8(std::uint8_t v) {
        StoreCheck();
        out_.U8(v);
    }
    void PutU16(std::uint16_t v) {
        StoreCheck();
        out_.LE16(v);
    }
    void PutU32(std::uint32_t v) {
        StoreCheck();
        out_.LE32(v);
    }
    void PutI16(std::int16_t v) { PutU16(static_cast<std::uint16_t>(v)); }
    void PutI32(std::int32_t v) { PutU32(static_cast<std::uint32_t>(v)); }
    void PutBytes(bytes::ConstSpan data) {
        StoreCheck();
        out_.Raw(data);
    }
    void PutString(std::string_view s);
    void PutCount(std::uint32_t n);
    // Stores an object record (null allowed); an object stored before in this
    // archive is written as a reference to it.
    void WriteObject(const Serializable* obj);

    // The stored bytes (storing archives).
    const bytes::Bytes& Data() const { return out_.data(); }
    bytes::Bytes TakeData() { return out_.take(); }

    // --- loading -------------------------------------------------------------
    std::uint8_t GetU8();
    std::uint16_t GetU16();
    std::uint32_t GetU32();
    std::int16_t GetI16() { return static_cast<std::int16_t>(GetU16()); }
    std::int32_t GetI32() { return static_cast<std::int32_t>(GetU32()); }
    // Exactly `n` bytes, or Error when fewer are left.
    bytes::ConstSpan GetBytes(std::size_t n);
    std::string GetString();
    // A string's length prefix alone (its bytes follow: GetBytes).
    std::uint32_t GetStringLength();
    std::uint32_t GetCount();
    // Loads an object record: null for the null tag, the earlier object for a
    // reference. Throws Error for an unknown class, a bad schema, a bad index
    // or an object whose class is not `expected` (when given).
    std::shared_ptr<Serializable> ReadObject(const ClassInfo* expected = nullptr);
    std::size_t Remaining() const { return in_.remaining(); }
    bool AtEnd() const { return in_.empty(); }

    // The schema of the object record being loaded (kNoSchema outside one).
    // Reading it resets it to kNoSchema, as the object's Serialize is meant
    // to look at it once.
    std::uint32_t ObjectSchema();
    void SetObjectSchema(std::uint32_t schema) { schema_ = schema; }

private:
    void StoreCheck() const;
    void LoadCheck() const;
    std::uint32_t NextIndex();

    bool storing_;
    bytes::Writer out_;
    bytes::Reader in_{bytes::ConstSpan{}};
    std::vector<const ClassInfo*> known_;
    std::uint32_t schema_ = kNoSchema;
    std::uint32_t mapCount_ = 1;
    // Storing: index of each class and object already written.
    std::map<const void*, std::uint32_t> storeMap_;
    // Loading: what each index stands for (a class or an object).
    struct LoadEntry {
        const ClassInfo* cls = nullptr;
        std::shared_ptr<Serializable> obj;
        std::uint32_t schema = 0;
    };
    int depth_ = 0;
    std::vector<LoadEntry> loadMap_;
};

}  // namespace orvo::archive
