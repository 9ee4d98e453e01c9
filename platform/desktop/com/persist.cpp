/*
 * Keeps stream bytes and property values in memory so a host can save and load an object's state
 * without files. MemoryStream holds one byte vector and one position: reads and writes start at
 * the position and advance it, and writes past the end grow the vector. MemoryBag holds its values
 * as name and VARIANT pairs in first-write order and owns each stored copy until it is destroyed.
 * The factories hand the caller an object carrying one reference. MemoryStreamBytes and
 * PropertyBagNames look only inside objects of these two classes and give an empty result for any
 * other.
 */
#include "platform/desktop/com/persist.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "platform/base/text/text.h"

namespace orvo::com {
namespace {

class MemoryStream : public Object<MemoryStream, IStream> {
public:
    HRESULT Read(void* into, ULONG count, ULONG* read) override {
        if (read) *read = 0;
        if (!into) return STG_E_INVALIDPOINTER;
        // Reading at or past the end gives zero bytes; otherwise the count is cut to what remains,
        // e.g. size 10, position 8, count 5 gives 2 bytes.
        std::size_t n = pos_ < data_.size() ? std::min<std::size_t>(count, data_.size() - pos_) : 0;
        if (n) std::memcpy(into, data_.data() + pos_, n);
        pos_ += n;
        if (read) *read = static_cast<ULONG>(n);
        // A short read is no failure: the caller compares what it got.
        return S_OK;
    }
    HRESULT Write(const void* from, ULONG count, ULONG* written) override {
        if (written) *written = 0;
        if (!from) return STG_E_INVALIDPOINTER;
        // A failure set for "IStream::Write" is returned before the buffer or the position
        // changes.
        if (HRESULT f = FaultFor("IStream::Write"); FAILED(f)) return f;
        try {
            // A position past the end, left by Seek, is filled with zero bytes by the resize, e.g.
            // size 4, position 6, count 2 resizes to 8 and bytes 4 and 5 become zero.
            if (pos_ + count > data_.size()) data_.resize(pos_ + count);
        } catch (const std::exception&) {  // out of memory, or past what a vector holds
            return STG_E_MEDIUMFULL;
        }
        if (count) std::memcpy(data_.data() + pos_, from, count);
        pos_ += count;
        if (written) *written = count;
        return S_OK;
    }
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) override {
        std::int64_t base = 0;
        switch (origin) {
            case STREAM_SEEK_SET: base = 0; break;
            case STREAM_SEEK_CUR: base = static_cast<std::int64_t>(pos_); break;
            case STREAM_SEEK_END: base = static_cast<std::int64_t>(data_.size()); break;
            default: return STG_E_INVALIDFUNCTION;
        }
        // Refuses a target before the start or one past the int64 range, e.g. base 3 with move -5
        // would give -2; the position is left unchanged.
        if ((move < 0 && base + move < 0) || (move > 0 && base > std::numeric_limits<std::int64_t>::max() - move))
            return STG_E_INVALIDFUNCTION;
        // The position may lie past the end: a later read there gives nothing and a write fills
        // the gap.
        pos_ = static_cast<std::size_t>(base + move);
        if (position) *position = pos_;
        return S_OK;
    }
    HRESULT SetSize(std::uint64_t size) override {
        // Sizes above the 32-bit range are refused as a full medium; the position is not moved,
        // even when it ends up past the new end.
        if (size > std::numeric_limits<std::uint32_t>::max()) return STG_E_MEDIUMFULL;
        try {
            data_.resize(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }
    HRESULT CopyTo(IStream* to, std::uint64_t count, std::uint64_t* read, std::uint64_t* written) override {
        if (read) *read = 0;
        if (written) *written = 0;
        if (!to) return STG_E_INVALIDPOINTER;
        // The count is cut as in Read.
        std::size_t n =
            pos_ < data_.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(count, data_.size() - pos_)) : 0;
        // Copied out first: `to` may be this very stream.
        std::vector<std::uint8_t> chunk(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                        data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        // The position advances by what was taken from this stream, whatever the target accepts;
        // `done` reports what the target accepted.
        pos_ += n;
        if (read) *read = n;
        ULONG done = 0;
        HRESULT hr = to->Write(chunk.data(), static_cast<ULONG>(n), &done);
        if (written) *written = done;
        return hr;
    }
    // All content lives in the vector, so there is nothing to commit or to throw away.
    HRESULT Commit(std::uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    // Region locks are not offered.
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* stat, std::uint32_t) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        // Only the size is filled in; the other fields keep their defaults, so no name is
        // allocated for the caller to free.
        stat->cbSize = data_.size();
        return S_OK;
    }
    HRESULT Clone(IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        // A clone here is a copy with its own position (nothing is shared).
        auto* c = new (std::nothrow) MemoryStream;
        if (!c) return E_OUTOFMEMORY;
        c->data_ = data_;
        c->pos_ = pos_;
        // The clone carries one reference for the caller, as MakeNew gives.
        c->AddRef();
        *out = c;
        return S_OK;
    }
    // The whole content, independent of the position; MemoryStreamBytes copies it out through
    // this.
    const std::vector<std::uint8_t>& data() const { return data_; }

protected:
    // Answers ISequentialStream's IID with this object seen through IStream; any other IID gets
    // null here.
    void* Extra(REFIID iid) override {
        return iid == ISequentialStream::kIid ? static_cast<ISequentialStream*>(static_cast<IStream*>(this)) : nullptr;
    }

private:
    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
};

class MemoryBag : public Object<MemoryBag, IPropertyBag> {
public:
    ~MemoryBag() override {
        // The bag owns each stored copy made in Write, so each must be cleared here.
        for (auto& [name, v] : values_) VariantClear(&v);
    }
    HRESULT Read(const char16_t* property, VARIANT* value, IErrorLog*) override {
        if (!property || !value) return E_POINTER;
        VARIANT* stored = Find(property);
        if (!stored) return E_INVALIDARG;
        // The type wanted arrives in the caller's VARIANT and must be read before VariantInit
        // resets it.
        VARTYPE wanted = value->vt;
        VariantInit(value);
        if (wanted == VT_EMPTY) return VariantCopy(value, stored);
        // A failed conversion is returned as VariantChangeType gives it.
        return VariantChangeType(value, stored, 0, wanted);
    }
    HRESULT Write(const char16_t* property, VARIANT* value) override {
        if (!property || !value) return E_POINTER;
        VARIANT copy;
        VariantInit(&copy);
        // The copy is made first, so a failing copy leaves the bag unchanged; the caller keeps its
        // own value.
        if (HRESULT hr = VariantCopy(&copy, value); FAILED(hr)) return hr;
        // Replacing in place keeps the first position and the first spelling of the name, e.g.
        // writing "Color" then "COLOR" leaves one entry named "Color".
        if (VARIANT* stored = Find(property)) {
            VariantClear(stored);
            *stored = copy;
        } else {
            values_.emplace_back(text::Utf16ToAnsi(std::u16string(property)), copy);
        }
        return S_OK;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& [name, v] : values_) out.push_back(name);
        return out;
    }

private:
    VARIANT* Find(const char16_t* property) {
        // Names are compared after conversion to ANSI, without regard to case; the search is
        // linear over the write order.
        std::string name = text::Utf16ToAnsi(std::u16string(property));
        for (auto& [n, v] : values_)
            if (text::EqualsNoCase(n, name)) return &v;
        return nullptr;
    }
    std::vector<std::pair<std::string, VARIANT>> values_;
};

}  // namespace

namespace {
// A new object of `T`, counted once for the caller.
template <typename T, typename I>
HRESULT MakeNew(I** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Allocation failure gives E_OUTOFMEMORY instead of an exception, and `*out` stays null.
    auto* o = new (std::nothrow) T;
    if (!o) return E_OUTOFMEMORY;
    o->AddRef();
    *out = o;
    return S_OK;
}
}  // namespace

HRESULT CreateMemoryStream(IStream** out) { return MakeNew<MemoryStream>(out); }

std::vector<std::uint8_t> MemoryStreamBytes(IStream* stream) {
    // A stream from any other implementation fails the cast and gives an empty vector.
    auto* m = dynamic_cast<MemoryStream*>(stream);
    return m ? m->data() : std::vector<std::uint8_t>();
}

HRESULT CreateMemoryPropertyBag(IPropertyBag** out) { return MakeNew<MemoryBag>(out); }

std::vector<std::string> PropertyBagNames(IPropertyBag* bag) {
    auto* m = dynamic_cast<MemoryBag*>(bag);
    return m ? m->names() : std::vector<std::string>();
}

}  // namespace orvo::com
