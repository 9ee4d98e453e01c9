/*
 * Binds the messaging library's entry points once per process and wraps one logon's objects.
 * BindMapi fills the shared table returned by Mapi(), and every owner in the header frees through
 * that table. CMapiSession::Fill opens the pieces in a fixed order: folder-id buffer, default
 * store, address book, folder ids read from the store, the three folders, and then the spooler
 * status if it can be found. Identity reads the logged-on user's properties lazily and keeps them.
 * The destructor releases the objects before logging the session off.
 */
#include "mail/mapi/mapi_session.h"

#include <cstring>
#include <string>

#include "mail/mapi/mapi_props.h"

namespace orvo::mail {

// A function-local static, so its ten pointers start null and stay null until BindMapi succeeds.
MapiEntryPoints& Mapi() {
    static MapiEntryPoints entryPoints;
    return entryPoints;
}

bool BindMapi(loader::Module module) {
    // Binds into a local copy, so the shared table is either fully replaced or left as it was.
    MapiEntryPoints e;
    e.FreeProws = loader::GetProc<decltype(e.FreeProws)>(module, kFreeProwsOrdinal);
    e.HrQueryAllRows = loader::GetProc<decltype(e.HrQueryAllRows)>(module, kHrQueryAllRowsOrdinal);
    e.MAPIAdminProfiles = loader::GetProc<decltype(e.MAPIAdminProfiles)>(module, kMAPIAdminProfiles);
    e.MAPIInitialize = loader::GetProc<decltype(e.MAPIInitialize)>(module, kMAPIInitialize);
    e.MAPILogonEx = loader::GetProc<decltype(e.MAPILogonEx)>(module, kMAPILogonEx);
    e.MAPIUninitialize = loader::GetProc<decltype(e.MAPIUninitialize)>(module, kMAPIUninitialize);
    e.MAPIFreeBuffer = loader::GetProc<decltype(e.MAPIFreeBuffer)>(module, kMAPIFreeBuffer);
    e.FreePadrlist = loader::GetProc<decltype(e.FreePadrlist)>(module, kFreePadrlistOrdinal);
    e.MAPIAllocateMore = loader::GetProc<decltype(e.MAPIAllocateMore)>(module, kMAPIAllocateMore);
    e.MAPIAllocateBuffer = loader::GetProc<decltype(e.MAPIAllocateBuffer)>(module, kMAPIAllocateBuffer);
    if (!e.FreeProws || !e.HrQueryAllRows || !e.MAPIAdminProfiles || !e.MAPIInitialize || !e.MAPILogonEx ||
        !e.MAPIUninitialize || !e.MAPIFreeBuffer || !e.FreePadrlist || !e.MAPIAllocateMore || !e.MAPIAllocateBuffer)
        return false;
    Mapi() = e;
    return true;
}

// Brings back the all-null table from before binding.
void ForgetMapi() { Mapi() = MapiEntryPoints{}; }

namespace {

// The entry id of the first row of `table` whose `value` (a tag and its
// value) matches, with the row's PR_ENTRYID copied into `id`; false when
// the query fails or no row has a usable one.
bool FirstEntryIdWhere(IMAPITable* table, SPropValue value, std::string& id) {
    // PR_ENTRYID is the only column read back; the restricted tag is fetched alongside it.
    SizedSPropTagArray<2> columns{2, {PR_ENTRYID, value.ulPropTag}};
    SRestriction restriction{};
    restriction.rt = RES_PROPERTY;
    restriction.res.resProperty.relop = RELOP_EQ;
    restriction.res.resProperty.ulPropTag = value.ulPropTag;
    // Points into the by-value parameter, which lives until the query has returned.
    restriction.res.resProperty.lpProp = &value;
    MapiRows rows;
    if (FAILED(Mapi().HrQueryAllRows(table, columns.get(), &restriction, nullptr, 0, rows.out())) || !rows.get() ||
        rows->cRows == 0)
        return false;
    // Only the first matching row counts. The id is copied into `id` because `rows` frees the row
    // set when the function returns.
    const SBinary* found = mapiprops::PropBinary(mapiprops::FindProp(rows->aRow[0], PR_ENTRYID));
    if (!found) return false;
    id.assign(reinterpret_cast<const char*>(found->lpb), found->cb);
    return true;
}

// The pointer is into `id`'s own bytes, so `id` must stay alive and unchanged for as long as the
// call that uses it.
LPENTRYID EntryOf(std::string& id) { return reinterpret_cast<LPENTRYID>(id.data()); }

}  // namespace

CMapiSession::~CMapiSession() {
    // Child objects go first, then Logoff, then the session itself. folderIds_ is freed last, and
    // with it the pieces that MAPIAllocateMore chained to it.
    identity_.reset();
    spooler_.reset();
    inbox_.reset();
    outbox_.reset();
    deleted_.reset();
    addressBook_.reset();
    store_.reset();
    if (session_) (void)session_->Logoff(0, 0, 0);
    session_.reset();
    folderIds_.reset();
}

PlugInStatus CMapiSession::Fill() {
    // Zeroing the buffer means slots not yet read report cb 0 and a null lpb. Any pieces already
    // added are freed by the destructor if a later step fails.
    if (!folderIds_.Allocate(sizeof(SBinary) * kFolderIds)) return status::kLogonFailed;
    std::memset(folderIds_.get(), 0, sizeof(SBinary) * kFolderIds);
    // The store must be open before ReadFolderIds, which reads from it.
    if (!OpenDefaultStore()) return status::kLogonFailed;
    if (FAILED(session_->OpenAddressBook(0, nullptr, 0, addressBook_.out())) || !addressBook_)
        return status::kLogonFailed;
    if (!ReadFolderIds()) return status::kLogonFailed;
    if (!OpenFolder(kInboxId, inbox_) || !OpenFolder(kOutboxId, outbox_) || !OpenFolder(kDeletedId, deleted_))
        return status::kLogonFailed;
    // A missing spooler only leaves SpoolerStatus() null; it does not change the result.
    OpenSpoolerStatus();
    return status::kOk;
}

bool CMapiSession::OpenDefaultStore() {
    MapiRef<IMAPITable> table;
    if (FAILED(session_->GetMsgStoresTable(0, table.out())) || !table) return false;
    SPropValue isDefault{};
    isDefault.ulPropTag = PR_DEFAULT_STORE;
    isDefault.Value.b = 1;
    std::string id;
    if (!FirstEntryIdWhere(table.get(), isDefault, id)) return false;
    // Opened with MDB_WRITE. The store counts as opened only when the call succeeds and also hands
    // back an object.
    return SUCCEEDED(session_->OpenMsgStore(0, static_cast<ULONG>(id.size()), EntryOf(id), nullptr, MDB_WRITE,
                                            store_.out())) &&
           store_;
}

// Slot 0 holds the receive folder for "IPM.Note" (the inbox). Slots 1 to 4 follow the order of
// `tags`: outbox, wastebasket, sent mail, subtree.
bool CMapiSession::ReadFolderIds() {
    SBinary* ids = folderIds_.get();
    ULONG cb = 0;
    LPENTRYID eid = nullptr;
    if (FAILED(store_->GetReceiveFolder(const_cast<LPSTR>("IPM.Note"), 0, &cb, &eid, nullptr))) return false;
    // The id lives in a buffer of its own; it moves into the folder ids.
    MapiBuffer<ENTRYID> receive;
    *receive.out() = eid;
    // `receive` already owns eid at this point, so the library's buffer is freed on every return
    // path. The copy is chained to folderIds_ with MAPIAllocateMore.
    if (!eid || cb == 0 || FAILED(Mapi().MAPIAllocateMore(cb, folderIds_.get(), reinterpret_cast<void**>(&ids[0].lpb))))
        return false;
    std::memcpy(ids[0].lpb, eid, cb);
    ids[0].cb = cb;

    SizedSPropTagArray<4> tags{
        4, {PR_IPM_OUTBOX_ENTRYID, PR_IPM_WASTEBASKET_ENTRYID, PR_IPM_SENTMAIL_ENTRYID, PR_IPM_SUBTREE_ENTRYID}};
    ULONG count = 0;
    MapiBuffer<SPropValue> values;
    // All four properties must come back. A missing one arrives with an error-typed tag, which the
    // check in the loop rejects.
    if (FAILED(store_->GetProps(tags.get(), 0, &count, values.out())) || count != 4 || !values.get()) return false;
    for (ULONG i = 0; i < 4; ++i) {
        // In the order asked for, each a usable id.
        if (values[i].ulPropTag != tags.aulPropTag[i]) return false;
        const SBinary* id = mapiprops::PropBinary(&values[i]);
        if (!id) return false;
        SBinary& to = ids[i + 1];
        // Chained to folderIds_ like slot 0, so no separate free is needed.
        if (FAILED(Mapi().MAPIAllocateMore(id->cb, folderIds_.get(), reinterpret_cast<void**>(&to.lpb)))) return false;
        std::memcpy(to.lpb, id->lpb, id->cb);
        to.cb = id->cb;
    }
    return true;
}

// Reads its id through FolderEntryId, so ReadFolderIds must already have filled that slot. The
// folder is opened with MAPI_MODIFY.
bool CMapiSession::OpenFolder(FolderId which, MapiRef<IMAPIFolder>& folder) {
    const SBinary& id = FolderEntryId(which);
    ULONG type = 0;
    MapiRef<IUnknown> object;
    if (FAILED(store_->OpenEntry(id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr, MAPI_MODIFY, &type,
                                 object.outUnknown())) ||
        !object)
        return false;
    // Anything but a folder is MAPI_E_INVALID_OBJECT: the logon fails.
    if (type != MAPI_FOLDER) return false;
    *folder.out() = reinterpret_cast<IMAPIFolder*>(object.detach());
    return true;
}

void CMapiSession::OpenSpoolerStatus() {
    MapiRef<IMAPITable> table;
    // Each failure in this function returns quietly and leaves spooler_ null.
    if (FAILED(session_->GetStatusTable(0, table.out())) || !table) return;
    SPropValue spooler{};
    spooler.ulPropTag = PR_RESOURCE_TYPE;
    spooler.Value.l = MAPI_SPOOLER;
    std::string id;
    if (!FirstEntryIdWhere(table.get(), spooler, id)) return;
    ULONG type = 0;
    MapiRef<IUnknown> object;
    if (FAILED(
            session_->OpenEntry(static_cast<ULONG>(id.size()), EntryOf(id), nullptr, 0, &type, object.outUnknown())) ||
        !object || type != MAPI_STATUS)
        return;
    *spooler_.out() = reinterpret_cast<IMAPIStatus*>(object.detach());
}

const SPropValue* CMapiSession::Identity() {
    // After the first success the cached array is returned without calling the library again. A
    // failed call caches nothing, so the next call tries again.
    if (identity_.get()) return identity_.get();
    ULONG cb = 0;
    MapiBuffer<ENTRYID> eid;
    if (FAILED(session_->QueryIdentity(&cb, eid.out())) || !eid.get() || cb == 0) return nullptr;
    ULONG type = 0;
    MapiRef<IUnknown> object;
    if (FAILED(session_->OpenEntry(cb, eid.get(), nullptr, 0, &type, object.outUnknown())) || !object) return nullptr;
    // The sixth slot is asked for too, so the array has room for the
    // recipient type set below.
    SizedSPropTagArray<6> tags{
        6, {PR_ENTRYID, PR_DISPLAY_NAME, PR_ADDRTYPE, PR_EMAIL_ADDRESS, PR_SEARCH_KEY, PR_RECIPIENT_TYPE}};
    ULONG count = 0;
    MapiBuffer<SPropValue> values;
    auto* user = reinterpret_cast<IMailUser*>(object.get());
    if (FAILED(user->GetProps(tags.get(), 0, &count, values.out())) || count != 6 || !values.get()) return nullptr;
    // The slot is overwritten whatever GetProps returned for it, so the identity can be used as a
    // To recipient.
    values[5].ulPropTag = PR_RECIPIENT_TYPE;
    values[5].Value.l = MAPI_TO;
    *identity_.out() = values.detach();
    return identity_.get();
}

}  // namespace orvo::mail
