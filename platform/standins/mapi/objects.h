// The library's objects over one message store (the store, its folders,
// messages, attachments and property streams) and the property behaviour
// they share. Internal to the library. Objects belong to one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/standins/mapi/runtime.h"
#include "platform/standins/mapi/store.h"

namespace orvo::mapi::rt {

// Properties that describe an object rather than hold data: SetProps
// refuses them (MAPI_E_COMPUTED).
bool Computed(ULONG tag);

// The IMAPIProp behaviour over a set of values: reads from Values(),
// changes through Editable() when the object is writable.
template <typename I>
class PropObject : public Object<I> {
public:
    HRESULT GetLastError(HRESULT hr, ULONG, LPMAPIERROR* out) override { return MakeError(hr, out); }
    // Each method runs through Guard under the name "Iface::Method" (for example
    // "IMessage::GetProps" when Iface returns "IMessage"), so the call is logged, any failure
    // queued for that name is applied, and store exceptions come back as HRESULTs.
    HRESULT SaveChanges(ULONG flags) override {
        return Guard(Name("SaveChanges"), [&] { return Save(flags); });
    }
    HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count, LPSPropValue* out) override {
        return Guard(Name("GetProps"), [&]() -> HRESULT {
            // Only 8-bit strings are handed out, so a request for wide strings fails before
            // anything is allocated.
            if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
            // Without tags, GiveValues returns every stored value; the array and its strings share
            // one buffer chain that a single Free releases.
            return GiveValues(Values(), tags, count, out);
        });
    }
    HRESULT GetPropList(ULONG flags, LPSPropTagArray* out) override {
        return Guard(Name("GetPropList"), [&]() -> HRESULT {
            if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
            return GiveTags(Values(), out);
        });
    }
    HRESULT OpenProperty(ULONG tag, LPCIID iid, ULONG, ULONG flags, LPUNKNOWN* out) override {
        return Guard(Name("OpenProperty"), [&] { return OpenProp(tag, iid, flags, out); });
    }
    HRESULT SetProps(ULONG count, LPSPropValue values, LPSPropProblemArray* problems) override {
        return Guard(Name("SetProps"), [&] { return Change(count, values, problems); });
    }
    HRESULT DeleteProps(LPSPropTagArray tags, LPSPropProblemArray* problems) override {
        return Guard(Name("DeleteProps"), [&]() -> HRESULT {
            // The problem array is cleared first so it is nullptr on every path, and no per-tag
            // problems are ever reported; the access check comes before the tags check, so a
            // read-only object answers MAPI_E_NO_ACCESS even for null tags.
            if (problems) *problems = nullptr;
            store::Props* edit = Editable();
            if (!edit) return MAPI_E_NO_ACCESS;
            if (!tags) return MAPI_E_INVALID_PARAMETER;
            for (ULONG i = 0; i < tags->cValues; ++i) store::Remove(*edit, tags->aulPropTag[i]);
            return S_OK;
        });
    }
    // The unsupported methods still pass through Guard, so they are logged and can have failures
    // injected like the others.
    HRESULT CopyTo(ULONG, LPCIID, LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID, ULONG,
                   LPSPropProblemArray*) override {
        return Guard(Name("CopyTo"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT CopyProps(LPSPropTagArray, ULONG_PTR, LPMAPIPROGRESS, LPCIID, LPVOID, ULONG,
                      LPSPropProblemArray*) override {
        return Guard(Name("CopyProps"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG*, LPMAPINAMEID**) override {
        return Guard(Name("GetNamesFromIDs"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT GetIDsFromNames(ULONG, LPMAPINAMEID*, ULONG, LPSPropTagArray*) override {
        return Guard(Name("GetIDsFromNames"), [] { return MAPI_E_NO_SUPPORT; });
    }

protected:
    // The interface name that prefixes every logged call name.
    virtual const char* Iface() const = 0;
    virtual store::Props Values() = 0;
    // The stored values SetProps and DeleteProps change; nullptr when the
    // object is read-only.
    virtual store::Props* Editable() { return nullptr; }
    // Objects that do not override this refuse SaveChanges.
    virtual HRESULT Save(ULONG) { return MAPI_E_NO_ACCESS; }
    virtual HRESULT OpenProp(ULONG tag, LPCIID iid, ULONG flags, LPUNKNOWN* out);
    std::string Name(const char* method) const { return std::string(Iface()) + "::" + method; }

private:
    HRESULT Change(ULONG count, LPSPropValue values, LPSPropProblemArray* problems);
};

// A stream over a value's bytes; writable ones hand their bytes back to
// `commit` on Commit.
com::IStream* MakeStream(std::string bytes, bool writable, IUnknown* owner, std::function<void(std::string)> commit);

// The store of a profile, and what its entry identifiers name.
LPMDB NewStore(std::uint32_t store);
HRESULT OpenStoreEntry(std::uint32_t store, ULONG cb, LPENTRYID eid, LPCIID iid, ULONG flags, ULONG* type,
                       LPUNKNOWN* out);

// ---- PropObject's members ------------------------------------------------------------

template <typename I>
HRESULT PropObject<I>::OpenProp(ULONG tag, LPCIID iid, ULONG flags, LPUNKNOWN* out) {
    if (!out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    if (!iid || *iid != IID_IStream) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    ULONG type = PROP_TYPE(tag);
    if (type != PT_STRING8 && type != PT_BINARY) return MAPI_E_INVALID_PARAMETER;
    // MAPI_MODIFY or MAPI_CREATE makes the stream writable, and either one requires Editable
    // values.
    bool write = flags & (MAPI_MODIFY | MAPI_CREATE);
    store::Props* edit = Editable();
    if (write && !edit) return MAPI_E_NO_ACCESS;
    std::string bytes;
    // With MAPI_CREATE the stream starts empty and any current value is not read; without it, a
    // missing property gives MAPI_E_NOT_FOUND.
    if (!(flags & MAPI_CREATE)) {
        store::Props have = Values();
        const store::Prop* p = store::Find(have, tag);
        if (!p) return MAPI_E_NOT_FOUND;
        bytes = p->bytes;
    }
    // Read-only streams get an empty commit. The writable one captures the tag and this object
    // rather than the edit pointer, and calls Editable again at Commit, so a commit made once the
    // object has no editable values stores nothing.
    std::function<void(std::string)> commit;
    if (write)
        commit = [this, tag](std::string b) {
            if (store::Props* e = Editable()) store::SetBytes(*e, tag, std::move(b));
        };
    *out = MakeStream(std::move(bytes), write, this, std::move(commit));
    return S_OK;
}

template <typename I>
HRESULT PropObject<I>::Change(ULONG count, LPSPropValue values, LPSPropProblemArray* problems) {
    // A refused value does not stop the loop: it is recorded with its index and the remaining
    // values are still stored, and the call returns S_OK. For values [computed tag, PT_LONG 5],
    // slot 0 gives {0, tag, MAPI_E_COMPUTED} and the PT_LONG is stored.
    if (problems) *problems = nullptr;
    store::Props* edit = Editable();
    if (!edit) return MAPI_E_NO_ACCESS;
    if (count && !values) return MAPI_E_INVALID_PARAMETER;
    std::vector<SPropProblem> found;
    for (ULONG i = 0; i < count; ++i) {
        ULONG tag = values[i].ulPropTag;
        if (Computed(tag)) {
            found.push_back({i, tag, MAPI_E_COMPUTED});
            continue;
        }
        auto p = TakeValue(values[i]);
        if (!p) {
            // PT_UNICODE gets MAPI_E_BAD_CHARWIDTH because only 8-bit text is stored; any other
            // value TakeValue refuses gets MAPI_E_INVALID_TYPE.
            found.push_back({i, tag, PROP_TYPE(tag) == PT_UNICODE ? MAPI_E_BAD_CHARWIDTH : MAPI_E_INVALID_TYPE});
            continue;
        }
        store::Set(*edit, std::move(*p));
    }
    // The array is built only when the caller asked for it and something was refused. If its
    // allocation fails, the values already stored stay set even though the call reports
    // MAPI_E_NOT_ENOUGH_MEMORY.
    if (problems && !found.empty()) {
        LPVOID p = nullptr;
        if (Allocate(static_cast<ULONG>(CbNewSPropProblemArray(found.size())), &p) != S_OK)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        auto* arr = static_cast<LPSPropProblemArray>(p);
        arr->cProblem = static_cast<ULONG>(found.size());
        std::copy(found.begin(), found.end(), arr->aProblem);
        *problems = arr;
    }
    return S_OK;
}

}  // namespace orvo::mapi::rt
