// Mapihand's hold on the messaging library: the entry points bound when it
// initialises (kept process-wide, as the library is loaded once per
// process), small owners that give back what the library hands out (its
// buffers, row sets, address lists and objects), and the session object
// `CMapiSession` of one logon with the store, folders and address book it
// opened.
//
// An owner is given back through the bound entry points, so every owner
// must be gone before the driver ends the library. Host's thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "mail/framework/host_interface.h"
#include "platform/desktop/loader/loader.h"
#include "platform/standins/mapi/mapi_defs.h"

namespace orvo::mail {

using namespace orvo::mapi;
using com::FAILED;
using com::SUCCEEDED;

// The ten entry points, bound by name or ordinal.
struct MapiEntryPoints {
    LPFREEPROWS FreeProws = nullptr;            // ordinal 140
    LPHRQUERYALLROWS HrQueryAllRows = nullptr;  // ordinal 75
    LPMAPIADMINPROFILES MAPIAdminProfiles = nullptr;
    LPMAPIINITIALIZE MAPIInitialize = nullptr;
    LPMAPILOGONEX MAPILogonEx = nullptr;
    LPMAPIUNINITIALIZE MAPIUninitialize = nullptr;
    LPMAPIFREEBUFFER MAPIFreeBuffer = nullptr;
    LPFREEPADRLIST FreePadrlist = nullptr;  // ordinal 139
    LPMAPIALLOCATEMORE MAPIAllocateMore = nullptr;
    LPMAPIALLOCATEBUFFER MAPIAllocateBuffer = nullptr;
};

// The process's bound entry points (all null when not bound).
MapiEntryPoints& Mapi();
// Binds all ten from the module; false (none kept) when one is missing.
bool BindMapi(loader::Module module);
void ForgetMapi();

// An object the library handed out, released when the owner goes.
template <typename T>
class MapiRef {
public:
    MapiRef() = default;
    explicit MapiRef(T* p) : p_(p) {}
    ~MapiRef() { reset(); }
    MapiRef(MapiRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    MapiRef& operator=(MapiRef&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For an out argument of the library (the old object released first).
    T** out() {
        reset();
        return &p_;
    }
    LPUNKNOWN* outUnknown() { return reinterpret_cast<LPUNKNOWN*>(out()); }
    // Gives up the object without releasing it.
    T* detach() { return std::exchange(p_, nullptr); }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

// Memory the library hands out, given back through `Free` (one of the
// library's freeing calls) when the owner goes.
template <typename T, typename Free>
class MapiOwned {
public:
    MapiOwned() = default;
    ~MapiOwned() { reset(); }
    MapiOwned(const MapiOwned&) = delete;
    MapiOwned& operator=(const MapiOwned&) = delete;
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out() {
        reset();
        return &p_;
    }
    T* detach() { return std::exchange(p_, nullptr); }
    void reset() {
        if (p_) Free{}(std::exchange(p_, nullptr));
    }

protected:
    T* p_ = nullptr;
};

struct FreeMapiBuffer {
    void operator()(void* p) const { (void)Mapi().MAPIFreeBuffer(p); }
};
struct FreeMapiRows {
    void operator()(LPSRowSet p) const { Mapi().FreeProws(p); }
};
struct FreeMapiAdrList {
    void operator()(LPADRLIST p) const { Mapi().FreePadrlist(p); }
};

// A buffer of the library's allocator.
template <typename T>
class MapiBuffer : public MapiOwned<T, FreeMapiBuffer> {
public:
    T& operator[](std::size_t i) const { return this->p_[i]; }
    // MAPIAllocateBuffer of `bytes`; false when it fails.
    bool Allocate(ULONG bytes) {
        this->reset();
        void* p = nullptr;
        if (FAILED(Mapi().MAPIAllocateBuffer(bytes, &p)) || !p) return false;
        this->p_ = static_cast<T*>(p);
        return true;
    }
};
using MapiRows = MapiOwned<SRowSet, FreeMapiRows>;
using MapiAdrList = MapiOwned<ADRLIST, FreeMapiAdrList>;

// One logon's objects. Made empty; Fill opens them in the order the logon
// needs them; the destructor gives everything back (the identity, the
// spooler's status, the three folders, the address book, the store, then
// logs the session off and releases it, then the folder ids).
class CMapiSession {
public:
    // Takes over the session MAPILogonEx gave.
    explicit CMapiSession(LPMAPISESSION session) : session_(session) {}
    ~CMapiSession();
    CMapiSession(const CMapiSession&) = delete;
    CMapiSession& operator=(const CMapiSession&) = delete;

    // The five folder ids, the default store, the address book, the
    // folders and (if found) the spooler's status: 0, or 200 at the first
    // step that fails.
    [[nodiscard]] PlugInStatus Fill();

    // The identity's values (six, the last PR_RECIPIENT_TYPE = 1), read at
    // the first call and kept; null when they cannot be read.
    const SPropValue* Identity();

    enum FolderId { kInboxId, kOutboxId, kDeletedId, kSentId, kSubtreeId, kFolderIds };
    const SBinary& FolderEntryId(FolderId which) const { return folderIds_.get()[which]; }
    LPMDB Store() const { return store_.get(); }
    LPADRBOOK AddressBook() const { return addressBook_.get(); }
    LPMAPIFOLDER Inbox() const { return inbox_.get(); }
    LPMAPIFOLDER Outbox() const { return outbox_.get(); }
    LPMAPIFOLDER DeletedItems() const { return deleted_.get(); }
    LPMAPISTATUS SpoolerStatus() const { return spooler_.get(); }

private:
    bool OpenDefaultStore();
    bool ReadFolderIds();
    bool OpenFolder(FolderId which, MapiRef<IMAPIFolder>& folder);
    void OpenSpoolerStatus();

    MapiRef<IMAPISession> session_;
    MapiBuffer<SBinary> folderIds_;
    MapiRef<IMsgStore> store_;
    MapiRef<IAddrBook> addressBook_;
    MapiRef<IMAPIFolder> inbox_, outbox_, deleted_;
    MapiRef<IMAPIStatus> spooler_;
    MapiBuffer<SPropValue> identity_;
};

}  // namespace orvo::mail
