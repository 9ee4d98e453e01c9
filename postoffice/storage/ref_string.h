// CRefString: the engine's reference-counted text handle with copy on write,
// carrying path names, file names and user texts. Handles share one
// representation (text, size, count) until one of them changes it. Memory
// comes from the engine allocator; nothing throws: a handle whose
// representation could not be allocated is null (IsNull) and reads as the
// empty text.
//
// Also CharUpper, the engine's one upper-casing rule (ASCII letters only),
// which the name hash and every name comparison rely on.
//
// A handle is used by one thread at a time (the engine lock).
#pragma once

#include <cstdint>

namespace orvo::postoffice {

// Bytes from 0x80 up are returned unchanged; only 'a'..'z' change.
inline std::uint8_t CharUpper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c; }
inline char CharUpper(char c) { return static_cast<char>(CharUpper(static_cast<std::uint8_t>(c))); }

struct CRefStringRep {
    char* text;          // zero-terminated, owned
    std::int32_t size;   // bytes allocated for the text, terminator included
    std::int32_t count;  // handles sharing this representation
};

class CRefString {
public:
    // A substring view into a handle's text (valid while the text is unchanged).
    struct View {
        const char* text;
        std::int32_t length;
        const CRefString* owner;
    };

    CRefString();                           // the empty text, size 1
    explicit CRefString(const char* text);  // null counts as the empty text
    CRefString(const CRefString& other);    // shares
    CRefString& operator=(const CRefString& other);
    ~CRefString();

    bool IsNull() const { return rep_ == nullptr; }
    const char* Text() const;
    std::int32_t Size() const { return rep_ ? rep_->size : 0; }
    std::int32_t Length() const;
    std::int32_t ShareCount() const { return rep_ ? rep_->count : 0; }

    // A new handle with its own, unshared representation of size + 1 bytes.
    CRefString Copy() const;
    void Assign(const char* text);
    void Append(const CRefString& other);
    void Append(const char* text);
    // Drops this handle's share; the handle is null afterwards.
    void Release();
    View Mid(std::int32_t start, std::int32_t n) const;

private:
    static CRefStringRep* NewRep(const char* text, std::int32_t length, std::int32_t size);
    CRefStringRep* rep_ = nullptr;
};

}  // namespace orvo::postoffice
