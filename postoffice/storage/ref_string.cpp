/*
 * Implements the copy-on-write text handle. Copies share one representation whose count goes up on
 * copy and down in Release, and the text and the representation are freed once the count reaches
 * zero. Assign and Append write in place only while the handle is the sole owner (count below 2);
 * otherwise they build a new representation and leave the other handles' text as it was. All
 * memory goes through EngineAlloc/EngineFree, and any failed allocation leaves the handle null,
 * which Text and Length read as the empty text.
 */
#include "postoffice/storage/ref_string.h"

#include <cstring>

#include "postoffice/storage/engine.h"

namespace orvo::postoffice {

// The caller must pass a size of at least length + 1, because the terminator is written at
// text[length]. If the second allocation fails, the first is freed and null is returned.
CRefStringRep* CRefString::NewRep(const char* text, std::int32_t length, std::int32_t size) {
    auto* rep = static_cast<CRefStringRep*>(EngineAlloc(sizeof(CRefStringRep)));
    if (!rep) return nullptr;
    rep->text = static_cast<char*>(EngineAlloc(static_cast<std::size_t>(size)));
    if (!rep->text) {
        EngineFree(rep);
        return nullptr;
    }
    if (length > 0) std::memcpy(rep->text, text, static_cast<std::size_t>(length));
    rep->text[length] = 0;
    rep->size = size;
    rep->count = 1;
    return rep;
}

CRefString::CRefString() : rep_(NewRep("", 0, 1)) {}

CRefString::CRefString(const char* text) {
    if (!text) text = "";
    auto len = static_cast<std::int32_t>(std::strlen(text));
    rep_ = NewRep(text, len, len + 1);
}

CRefString::CRefString(const CRefString& other) : rep_(other.rep_) {
    if (rep_) ++rep_->count;
}

CRefString& CRefString::operator=(const CRefString& other) {
    // Assigning a handle that already shares this representation returns early, leaving the count
    // unchanged.
    if (other.rep_ == rep_) return *this;
    if (other.rep_) ++other.rep_->count;
    Release();
    rep_ = other.rep_;
    return *this;
}

CRefString::~CRefString() { Release(); }

const char* CRefString::Text() const { return rep_ ? rep_->text : ""; }

// Length scans to the terminator on every call, so it can be smaller than Size() - 1. For example,
// "XY" assigned into a 7-byte buffer has Length 2 and Size 7.
std::int32_t CRefString::Length() const { return rep_ ? static_cast<std::int32_t>(std::strlen(rep_->text)) : 0; }

CRefString CRefString::Copy() const {
    CRefString out;
    // out's own empty representation is dropped first. If this handle is null, out stays null.
    out.Release();
    // The copy gets one byte more than the original: "clandata", size 9, copies to size 10.
    if (rep_) out.rep_ = NewRep(rep_->text, Length(), rep_->size + 1);
    return out;
}

void CRefString::Release() {
    if (!rep_) return;
    if (--rep_->count <= 0) {
        EngineFree(rep_->text);
        EngineFree(rep_);
    }
    rep_ = nullptr;
}

void CRefString::Assign(const char* text) {
    if (!text) text = "";
    auto len = static_cast<std::int32_t>(std::strlen(text));
    if (rep_ && rep_->count < 2) {
        // memmove handles the overlap. For example, Assign(Text() + 2) on "ABCDEF" leaves "CDEF"
        // with the size unchanged.
        if (text >= rep_->text && text < rep_->text + rep_->size) {
            // Assigning a part of our own text: move it down in place.
            std::memmove(rep_->text, text, static_cast<std::size_t>(len) + 1);
            return;
        }
        // The buffer grows to exactly len + 1. The old buffer is freed only after the copy, since
        // text may still be read until then. If the allocation fails, the handle becomes null.
        if (rep_->size < len + 1) {
            auto* buf = static_cast<char*>(EngineAlloc(static_cast<std::size_t>(len) + 1));
            if (!buf) {
                Release();
                return;
            }
            std::memcpy(buf, text, static_cast<std::size_t>(len));
            buf[len] = 0;
            EngineFree(rep_->text);
            rep_->text = buf;
            rep_->size = len + 1;
        } else {
            std::memcpy(rep_->text, text, static_cast<std::size_t>(len));
            rep_->text[len] = 0;
        }
        return;
    }
    // The new representation is built before Release, so text pointing into the old shared buffer
    // is still valid while it is copied.
    CRefStringRep* fresh = NewRep(text, len, len + 1);
    Release();
    rep_ = fresh;
}

void CRefString::Append(const CRefString& other) {
    if (!rep_) return;
    // Keep the other text alive and unchanged while this one is rebuilt (it
    // may be the same representation).
    CRefString keep(other);
    const char* add = keep.Text();
    auto addLen = keep.Length();
    // The new size is the sum of both sizes, terminators included, which leaves one spare byte.
    // For example, "D:\po\" (7) plus "clandata" (9) gives 16 bytes for 15 characters.
    std::int32_t newSize = rep_->size + (keep.rep_ ? keep.rep_->size : 1);
    auto ownLen = Length();
    auto* buf = static_cast<char*>(EngineAlloc(static_cast<std::size_t>(newSize)));
    if (!buf) {
        Release();
        return;
    }
    std::memcpy(buf, rep_->text, static_cast<std::size_t>(ownLen));
    std::memcpy(buf + ownLen, add, static_cast<std::size_t>(addLen));
    buf[ownLen + addLen] = 0;
    if (rep_->count < 2) {
        EngineFree(rep_->text);
        rep_->text = buf;
        rep_->size = newSize;
        return;
    }
    // The old representation's count is only lowered and never freed here, since it was at least 2
    // and other handles still hold it.
    auto* rep = static_cast<CRefStringRep*>(EngineAlloc(sizeof(CRefStringRep)));
    if (!rep) {
        EngineFree(buf);
        Release();
        return;
    }
    rep->text = buf;
    rep->size = newSize;
    rep->count = 1;
    --rep_->count;
    rep_ = rep;
}

void CRefString::Append(const char* text) {
    CRefString tmp(text);
    Append(tmp);
}

// A negative start counts back from the end and is clamped at 0, and a negative or too large n
// means the rest. On "ABCDEF", (-3, -1) gives start 3 and n 3, which is "DEF". A start at or past
// the end gives a zero-length view on the terminator.
CRefString::View CRefString::Mid(std::int32_t start, std::int32_t n) const {
    const char* text = Text();
    std::int32_t length = Length();
    if (start < 0) {
        start += length;
        if (start < 0) start = 0;
    }
    if (start >= length) return View{text + length, 0, this};
    std::int32_t rest = length - start;
    if (n < 0 || n > rest) n = rest;
    return View{text + start, n, this};
}

}  // namespace orvo::postoffice
