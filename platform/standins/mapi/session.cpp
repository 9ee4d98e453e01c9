// Sessions, the address book, status objects, profile administration, the
// profile wizard and the library's exports.
#include <algorithm>
#include <cstring>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/objects.h"

namespace orvo::mapi::rt {
namespace {

using store::Props;

// Builds the property set a mail user shows, under the identifier bytes passed in. The search key
// is derived from the address type and address, so two entries with the same type and address get
// the same key. The same builder serves address-book contacts, one-off addresses and resolved
// recipients.
Props ContactValues(const store::Contact& c, const std::string& eid) {
    Props v;
    store::SetBytes(v, PR_ENTRYID, eid);
    store::SetBytes(v, PR_DISPLAY_NAME, c.display);
    store::SetBytes(v, PR_ADDRTYPE, c.type);
    store::SetBytes(v, PR_EMAIL_ADDRESS, c.address);
    store::SetBytes(v, PR_SEARCH_KEY, store::SearchKey(c.type, c.address));
    store::SetNumber(v, PR_OBJECT_TYPE, MAPI_MAILUSER);
    store::SetNumber(v, PR_DISPLAY_TYPE, DT_MAILUSER);
    return v;
}

// The identifier written here is read back by MailUserOf: ParseEntry returns the contact's number
// as `store`, and FindContact looks it up there. The two must stay in step, or resolved recipients
// stop opening.
std::string ContactEntry(const store::Contact& c) { return store::EntryBytes({store::EntryKind::Contact, c.number}); }

// The address-book entry or one-off address an identifier names.
std::optional<Props> MailUserOf(ULONG cb, LPENTRYID eid) {
    // Bytes that are not one of the library's identifiers give nothing here, so callers can choose
    // their own error for them.
    auto e = store::ParseEntry(eid, cb);
    if (!e) return std::nullopt;
    // The caller's own bytes become PR_ENTRYID, so opening an entry and reading its identifier
    // gives back the same bytes CompareEntries will match.
    std::string bytes(reinterpret_cast<const char*>(eid), cb);
    if (e->kind == store::EntryKind::Contact) {
        // A well-formed contact identifier whose contact has left the address book gives nothing,
        // the same as an unknown one.
        auto c = store::FindContact(e->store);
        if (!c) return std::nullopt;
        return ContactValues(*c, bytes);
    }
    // A one-off carries its name, type and address inside the identifier itself. No lookup is
    // made, so once parsed it always yields values.
    if (e->kind == store::EntryKind::OneOff) return ContactValues({0, e->name, e->type, e->address}, bytes);
    // Other kinds, such as store or status identifiers, are not mail users.
    return std::nullopt;
}

// A read-only snapshot of a mail user's values, taken when it was opened. Each Values call returns
// a copy, so later address-book changes do not reach an object that is already open.
class MailUserObj final : public PropObject<IMailUser> {
public:
    explicit MailUserObj(Props v) : values_(std::move(v)) {}

protected:
    const char* Iface() const override { return "IMailUser"; }
    Props Values() override { return values_; }

private:
    Props values_;
};

// One row of the status table: the resource type it reports on and the name shown for it.
struct StatusRow {
    ULONG resource;
    const char* name;
};
// The fixed status rows. A row's index in this array becomes its PR_ROWID, and its resource type
// goes into its identifier.
constexpr StatusRow kStatusRows[] = {
    {MAPI_SUBSYSTEM, "MAPI Subsystem"}, {MAPI_SPOOLER, "MAPI Spooler"}, {MAPI_STORE_PROVIDER, "Message Store"}};

// The entry identifier carries only the resource type, so Open finds the row again by matching
// `resource`. For example, MAPI_SPOOLER gets row 1, matching what GetStatusTable lists.
Props StatusValues(const StatusRow& r, ULONG row) {
    Props v;
    store::SetBytes(v, PR_ENTRYID, store::EntryBytes({store::EntryKind::Status, r.resource}));
    store::SetBytes(v, PR_DISPLAY_NAME, r.name);
    store::SetBytes(v, PR_PROVIDER_DISPLAY, r.name);
    store::SetNumber(v, PR_RESOURCE_TYPE, r.resource);
    store::SetNumber(v, PR_STATUS_CODE, STATUS_AVAILABLE);
    store::SetNumber(v, PR_OBJECT_TYPE, MAPI_STATUS);
    store::SetNumber(v, PR_ROWID, row);
    return v;
}

// A status object over one row's values. It supports only the validation and queue calls, both of
// which succeed without doing anything.
class StatusObj final : public PropObject<IMAPIStatus> {
public:
    explicit StatusObj(Props v) : values_(std::move(v)) {}
    HRESULT ValidateState(ULONG_PTR, ULONG) override {
        return Guard(Name("ValidateState"), [] { return S_OK; });
    }
    HRESULT SettingsDialog(ULONG_PTR, ULONG) override {
        return Guard(Name("SettingsDialog"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT ChangePassword(LPSTR, LPSTR, ULONG) override {
        return Guard(Name("ChangePassword"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT FlushQueues(ULONG_PTR, ULONG, LPENTRYID, ULONG) override {
        // Mail leaves at submission: nothing waits.
        return Guard(Name("FlushQueues"), [] { return S_OK; });
    }

protected:
    const char* Iface() const override { return "IMAPIStatus"; }
    Props Values() override { return values_; }

private:
    Props values_;
};

// Compares addresses ignoring case and an optional leading "smtp:". For example,
// "SMTP:Ann@Example" and "ann@example" match. The prefix is stripped only when something follows
// it (size > 5), and an empty `a` never matches, so an entry with no address cannot match contacts
// whose address is empty.
bool SameAddress(const std::string& a, const std::string& b) {
    auto bare = [](std::string s) {
        if (s.size() > 5 && text::EqualsNoCase(s.substr(0, 5), "smtp:")) s.erase(0, 5);
        return text::Lower(s);
    };
    return !a.empty() && bare(a) == bare(b);
}

class AddrBookObj final : public PropObject<IAddrBook> {
public:
    // Opens mail users only. A null iid, IMailUser or IMAPIProp is accepted, and any other
    // interface is refused before the identifier is examined.
    HRESULT OpenEntry(ULONG cb, LPENTRYID eid, LPCIID iid, ULONG, ULONG* type, LPUNKNOWN* out) override {
        return Guard(Name("OpenEntry"), [&]() -> HRESULT {
            if (!out || !type) return MAPI_E_INVALID_PARAMETER;
            *out = nullptr;
            if (iid && *iid != IID_IMailUser && *iid != IID_IMAPIProp) return MAPI_E_INTERFACE_NOT_SUPPORTED;
            auto v = MailUserOf(cb, eid);
            // Separates bytes that are not an identifier (MAPI_E_UNKNOWN_ENTRYID) from a parseable
            // one that names no mail user. The second case includes a deleted contact or a store
            // identifier, and gives MAPI_E_NOT_FOUND.
            if (!v) return store::ParseEntry(eid, cb) ? MAPI_E_NOT_FOUND : MAPI_E_UNKNOWN_ENTRYID;
            *type = MAPI_MAILUSER;
            *out = new MailUserObj(std::move(*v));
            return S_OK;
        });
    }
    HRESULT CompareEntryIDs(ULONG cb1, LPENTRYID e1, ULONG cb2, LPENTRYID e2, ULONG, ULONG* result) override {
        return Guard(Name("CompareEntryIDs"), [&] { return CompareEntries(cb1, e1, cb2, e2, result); });
    }
    HRESULT Advise(ULONG, LPENTRYID, ULONG, LPMAPIADVISESINK, ULONG*) override {
        return Guard(Name("Advise"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT Unadvise(ULONG) override {
        return Guard(Name("Unadvise"), [] { return MAPI_E_NO_SUPPORT; });
    }
    // Makes a one-off identifier without checking the address book. The name may be null and is
    // stored empty; the type and address are required; only narrow strings are taken.
    HRESULT CreateOneOff(LPSTR name, LPSTR type, LPSTR address, ULONG flags, ULONG* cb, LPENTRYID* eid) override {
        return Guard(Name("CreateOneOff"), [&]() -> HRESULT {
            if (!type || !address) return MAPI_E_INVALID_PARAMETER;
            if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
            store::Entry e{store::EntryKind::OneOff};
            e.name = name ? name : "";
            e.type = type;
            e.address = address;
            // The whole name, type and address are packed into the identifier, which MailUserOf
            // unpacks later.
            return GiveEntry(store::EntryBytes(e), cb, eid);
        });
    }
    HRESULT NewEntry(ULONG_PTR, ULONG, ULONG, LPENTRYID, ULONG, LPENTRYID, ULONG*, LPENTRYID*) override {
        return Guard(Name("NewEntry"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT ResolveName(ULONG_PTR, ULONG flags, LPSTR, LPADRLIST list) override {
        // MAPI_DIALOG would ask a person about names that stay open: the
        // library asks nobody and reports them.
        return Guard(Name("ResolveName"), [&] { return Resolve(flags, list); });
    }
    HRESULT Address(ULONG_PTR*, LPADRPARM, LPADRLIST*) override {
        return Guard(Name("Address"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT Details(ULONG_PTR*, LPFNDISMISS, LPVOID, ULONG, LPENTRYID, LPFNBUTTON, LPVOID, LPSTR, ULONG) override {
        return Guard(Name("Details"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT RecipOptions(ULONG_PTR, ULONG, LPADRENTRY) override {
        return Guard(Name("RecipOptions"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT QueryDefaultRecipOpt(LPSTR, ULONG, ULONG*, LPSPropValue*) override {
        return Guard(Name("QueryDefaultRecipOpt"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT GetPAB(ULONG*, LPENTRYID*) override {
        return Guard(Name("GetPAB"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT SetPAB(ULONG, LPENTRYID) override {
        return Guard(Name("SetPAB"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT GetDefaultDir(ULONG*, LPENTRYID*) override {
        return Guard(Name("GetDefaultDir"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT SetDefaultDir(ULONG, LPENTRYID) override {
        return Guard(Name("SetDefaultDir"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT GetSearchPath(ULONG, LPSRowSet*) override {
        return Guard(Name("GetSearchPath"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT SetSearchPath(ULONG, LPSRowSet) override {
        return Guard(Name("SetSearchPath"), [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT PrepareRecips(ULONG, LPSPropTagArray, LPADRLIST) override {
        return Guard(Name("PrepareRecips"), [] { return MAPI_E_NO_SUPPORT; });
    }

protected:
    const char* Iface() const override { return "IAddrBook"; }
    // The address book itself exposes only its object type.
    Props Values() override {
        Props v;
        store::SetNumber(v, PR_OBJECT_TYPE, MAPI_ADDRBOOK);
        return v;
    }

private:
    // Each entry without an identifier is matched against the address book
    // by address, then by name; one match replaces the entry's values
    // (keeping its recipient type), several leave it open as ambiguous.
    HRESULT Resolve(ULONG flags, LPADRLIST list) {
        // A null list is refused before anything is touched. After that, entries are changed in
        // place one by one, so an early return leaves earlier entries already resolved.
        if (!list) return MAPI_E_INVALID_PARAMETER;
        if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
        std::vector<store::Contact> book = store::AddressBook();
        bool ambiguous = false, unresolved = false;
        for (ULONG i = 0; i < list->cEntries; ++i) {
            ADRENTRY& e = list->aEntries[i];
            // A count with no array is a malformed entry, and it refuses the whole call.
            if (e.cValues && !e.rgPropVals) return MAPI_E_INVALID_PARAMETER;
            Props have;
            for (ULONG j = 0; j < e.cValues; ++j)
                if (auto p = TakeValue(e.rgPropVals[j])) store::Set(have, std::move(*p));
            // An entry that already carries an identifier counts as resolved and is left as it is.
            if (store::Find(have, PR_ENTRYID)) continue;
            std::string name = store::Text(have, PR_DISPLAY_NAME), address = store::Text(have, PR_EMAIL_ADDRESS);
            std::vector<const store::Contact*> hits;
            for (const store::Contact& c : book)
                if (SameAddress(address, c.address) || SameAddress(name, c.address)) hits.push_back(&c);
            // Names are tried only when no address matched. The comparison is an exact display
            // name, ignoring case.
            if (hits.empty())
                for (const store::Contact& c : book)
                    if (!name.empty() && text::EqualsNoCase(name, c.display)) hits.push_back(&c);
            // Zero hits marks the entry unresolved and two or more mark it ambiguous; either way
            // the entry keeps the caller's values.
            if (hits.size() != 1) {
                (hits.empty() ? unresolved : ambiguous) = true;
                continue;
            }
            Props v = ContactValues(*hits[0], ContactEntry(*hits[0]));
            // The caller's recipient type (To, Cc and so on) survives the replacement. All other
            // caller values are discarded.
            if (const store::Prop* t = store::Find(have, PR_RECIPIENT_TYPE)) store::Set(v, *t);
            LPSPropValue values = nullptr;
            ULONG count = 0;
            // The new values are built in a fresh buffer before the old one is freed. A failure
            // here therefore leaves this entry's original values intact.
            if (GiveValues(v, nullptr, &count, &values) < 0) return MAPI_E_NOT_ENOUGH_MEMORY;
            // The old array must be a buffer from this library's allocator, since it is released
            // with Free.
            Free(e.rgPropVals);
            e.rgPropVals = values;
            e.cValues = count;
        }
        // Ambiguity outranks absence. For example, one ambiguous entry and one unmatched entry
        // together give MAPI_E_AMBIGUOUS_RECIP.
        return ambiguous ? MAPI_E_AMBIGUOUS_RECIP : unresolved ? MAPI_E_NOT_FOUND : S_OK;
    }
};

// A logged-on session over a copy of one profile. Calls that check Live fail with
// MAPI_E_END_OF_SESSION after Logoff. CompareEntryIDs, the unsupported calls and Logoff itself do
// not check it.
class SessionObj final : public Object<IMAPISession> {
public:
    explicit SessionObj(store::Profile p) : profile_(std::move(p)) {}

    // Not wrapped in Guard, so it is neither logged nor subject to an injected fault, and it
    // reports the last failure text as it stands.
    HRESULT GetLastError(HRESULT hr, ULONG, LPMAPIERROR* out) override { return MakeError(hr, out); }
    HRESULT GetMsgStoresTable(ULONG, LPMAPITABLE* out) override {
        return Guard("IMAPISession::GetMsgStoresTable", [&]() -> HRESULT {
            if (HRESULT hr = Live(); hr != S_OK) return hr;
            if (!out) return MAPI_E_INVALID_PARAMETER;
            Props row;
            // The store's identifier also serves as its record key, so both columns hold the same
            // bytes.
            std::string eid = store::StoreEntry(profile_.store);
            store::SetBytes(row, PR_ENTRYID, eid);
            store::SetBytes(row, PR_RECORD_KEY, eid);
            store::SetBytes(row, PR_DISPLAY_NAME, "Mailbox - " + profile_.display);
            // The table's single row is the profile's store, marked as the default and given row
            // id 0.
            store::SetNumber(row, PR_DEFAULT_STORE, 1);
            store::SetNumber(row, PR_OBJECT_TYPE, MAPI_STORE);
            store::SetNumber(row, PR_ROWID, 0);
            *out = MakeTable({row}, {PR_ENTRYID, PR_DISPLAY_NAME, PR_DEFAULT_STORE});
            return S_OK;
        });
    }
    HRESULT OpenMsgStore(ULONG_PTR, ULONG cb, LPENTRYID eid, LPCIID iid, ULONG, LPMDB* out) override {
        return Guard("IMAPISession::OpenMsgStore", [&]() -> HRESULT {
            if (HRESULT hr = Live(); hr != S_OK) return hr;
            if (!out) return MAPI_E_INVALID_PARAMETER;
            *out = nullptr;
            if (iid && *iid != IID_IMsgStore) return MAPI_E_INTERFACE_NOT_SUPPORTED;
            auto e = store::ParseEntry(eid, cb);
            // A malformed or non-store identifier is invalid, while a store identifier for another
            // store is only unknown. Callers can tell the two apart.
            if (!e || e->kind != store::EntryKind::Store) return MAPI_E_INVALID_ENTRYID;
            if (e->store != profile_.store) return MAPI_E_UNKNOWN_ENTRYID;
            *out = NewStore(profile_.store);
            return S_OK;
        });
    }
    HRESULT OpenAddressBook(ULONG_PTR, LPCIID iid, ULONG, LPADRBOOK* out) override {
        return Guard("IMAPISession::OpenAddressBook", [&]() -> HRESULT {
            if (HRESULT hr = Live(); hr != S_OK) return hr;
            if (!out) return MAPI_E_INVALID_PARAMETER;
            *out = nullptr;
            if (iid && *iid != IID_IAddrBook) return MAPI_E_INTERFACE_NOT_SUPPORTED;
            *out = new AddrBookObj;
            return S_OK;
        });
    }
    HRESULT OpenProfileSection(LPMAPIUID, LPCIID, ULONG, LPPROFSECT*) override {
        return Guard("IMAPISession::OpenProfileSection", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT GetStatusTable(ULONG, LPMAPITABLE* out) override {
        return Guard("IMAPISession::GetStatusTable", [&]() -> HRESULT {
            if (HRESULT hr = Live(); hr != S_OK) return hr;
            if (!out) return MAPI_E_INVALID_PARAMETER;
            std::vector<Props> rows;
            // The loop index becomes each row's PR_ROWID, in the order of kStatusRows.
            for (ULONG i = 0; i < std::size(kStatusRows); ++i) rows.push_back(StatusValues(kStatusRows[i], i));
            *out =
                MakeTable(std::move(rows), {PR_ROWID, PR_ENTRYID, PR_DISPLAY_NAME, PR_RESOURCE_TYPE, PR_STATUS_CODE});
            return S_OK;
        });
    }
    HRESULT OpenEntry(ULONG cb, LPENTRYID eid, LPCIID iid, ULONG flags, ULONG* type, LPUNKNOWN* out) override {
        return Guard("IMAPISession::OpenEntry", [&]() -> HRESULT {
            if (HRESULT hr = Live(); hr != S_OK) return hr;
            return Open(cb, eid, iid, flags, type, out);
        });
    }
    HRESULT CompareEntryIDs(ULONG cb1, LPENTRYID e1, ULONG cb2, LPENTRYID e2, ULONG, ULONG* result) override {
        return Guard("IMAPISession::CompareEntryIDs", [&] { return CompareEntries(cb1, e1, cb2, e2, result); });
    }
    HRESULT Advise(ULONG, LPENTRYID, ULONG, LPMAPIADVISESINK, ULONG*) override {
        return Guard("IMAPISession::Advise", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT Unadvise(ULONG) override {
        return Guard("IMAPISession::Unadvise", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT MessageOptions(ULONG_PTR, ULONG, LPSTR, LPMESSAGE) override {
        return Guard("IMAPISession::MessageOptions", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT QueryDefaultMessageOpt(LPSTR, ULONG, ULONG*, LPSPropValue*) override {
        return Guard("IMAPISession::QueryDefaultMessageOpt", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT EnumAdrTypes(ULONG, ULONG*, LPSTR**) override {
        return Guard("IMAPISession::EnumAdrTypes", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT QueryIdentity(ULONG* cb, LPENTRYID* eid) override {
        return Guard("IMAPISession::QueryIdentity", [&]() -> HRESULT {
            if (HRESULT hr = Live(); hr != S_OK) return hr;
            // Builds a contact-kind identifier from the profile's store number.
            return GiveEntry(store::EntryBytes({store::EntryKind::Contact, profile_.store}), cb, eid);
        });
    }
    HRESULT Logoff(ULONG_PTR, ULONG, ULONG) override {
        return Guard("IMAPISession::Logoff", [&]() -> HRESULT {
            // Logoff only sets the flag; it succeeds again if called twice.
            loggedOff_ = true;
            return S_OK;
        });
    }
    HRESULT SetDefaultStore(ULONG, ULONG, LPENTRYID) override {
        return Guard("IMAPISession::SetDefaultStore", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT AdminServices(ULONG, LPSERVICEADMIN*) override {
        return Guard("IMAPISession::AdminServices", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT ShowForm(ULONG_PTR, LPMDB, LPMAPIFOLDER, LPCIID, ULONG, LPMESSAGE, ULONG, ULONG, ULONG, ULONG,
                     LPSTR) override {
        return Guard("IMAPISession::ShowForm", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT PrepareForm(LPCIID, LPMESSAGE, ULONG*) override {
        return Guard("IMAPISession::PrepareForm", [] { return MAPI_E_NO_SUPPORT; });
    }

private:
    // The check each live-only call runs first, before its argument checks.
    HRESULT Live() const { return loggedOff_ ? MAPI_E_END_OF_SESSION : S_OK; }

    HRESULT Open(ULONG cb, LPENTRYID eid, LPCIID iid, ULONG flags, ULONG* type, LPUNKNOWN* out) {
        if (!out || !type) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        auto e = store::ParseEntry(eid, cb);
        // Unparseable bytes are MAPI_E_INVALID_ENTRYID here, whereas the address book's OpenEntry
        // calls them unknown.
        if (!e) return MAPI_E_INVALID_ENTRYID;
        switch (e->kind) {
            case store::EntryKind::Status:
                // The row is found by resource type. An unknown resource gives MAPI_E_NOT_FOUND,
                // and the interface is checked only once a row is found.
                for (ULONG i = 0; i < std::size(kStatusRows); ++i)
                    if (kStatusRows[i].resource == e->store) {
                        if (iid && *iid != IID_IMAPIStatus) return MAPI_E_INTERFACE_NOT_SUPPORTED;
                        *type = MAPI_STATUS;
                        *out = new StatusObj(StatusValues(kStatusRows[i], i));
                        return S_OK;
                    }
                return MAPI_E_NOT_FOUND;
            case store::EntryKind::Contact:
            case store::EntryKind::OneOff: {
                auto v = MailUserOf(cb, eid);
                if (!v) return MAPI_E_NOT_FOUND;
                // Unlike the address book, only IMailUser or a null iid is accepted here. A
                // missing contact is reported before a wrong interface.
                if (iid && *iid != IID_IMailUser) return MAPI_E_INTERFACE_NOT_SUPPORTED;
                *type = MAPI_MAILUSER;
                *out = new MailUserObj(std::move(*v));
                return S_OK;
            }
            case store::EntryKind::Store:
                // Only the profile's own store opens; any other store number gives
                // MAPI_E_UNKNOWN_ENTRYID.
                if (e->store != profile_.store) return MAPI_E_UNKNOWN_ENTRYID;
                if (iid && *iid != IID_IMsgStore) return MAPI_E_INTERFACE_NOT_SUPPORTED;
                *type = MAPI_STORE;
                *out = NewStore(profile_.store);
                return S_OK;
            // Every other kind is resolved inside the profile's store by OpenStoreEntry.
            default: return OpenStoreEntry(profile_.store, cb, eid, iid, flags, type, out);
        }
    }

    // A copy taken at logon, so later profile changes do not affect a running session.
    store::Profile profile_;
    // Set by Logoff and never cleared.
    bool loggedOff_ = false;
};

class ProfAdminObj final : public Object<IProfAdmin> {
public:
    HRESULT GetLastError(HRESULT hr, ULONG, LPMAPIERROR* out) override { return MakeError(hr, out); }
    // The table is a snapshot of the profiles at this call. Profiles created or deleted afterwards
    // do not appear in it.
    HRESULT GetProfileTable(ULONG, LPMAPITABLE* out) override {
        return Guard("IProfAdmin::GetProfileTable", [&]() -> HRESULT {
            if (!out) return MAPI_E_INVALID_PARAMETER;
            std::vector<Props> rows;
            for (const store::Profile& p : store::Profiles()) {
                Props r;
                store::SetBytes(r, PR_DISPLAY_NAME, p.name);
                store::SetNumber(r, PR_DEFAULT_PROFILE, p.isDefault ? 1 : 0);
                rows.push_back(std::move(r));
            }
            *out = MakeTable(std::move(rows), {PR_DISPLAY_NAME, PR_DEFAULT_PROFILE});
            return S_OK;
        });
    }
    // Password and window arguments are ignored. The new profile is not the default, uses its own
    // name as the display name, and has an empty address.
    HRESULT CreateProfile(LPSTR name, LPSTR, ULONG_PTR, ULONG flags) override {
        return Guard("IProfAdmin::CreateProfile", [&]() -> HRESULT {
            if (!name || !*name) return MAPI_E_INVALID_PARAMETER;
            if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
            // A name already in use is refused without changing the existing profile.
            if (store::FindProfile(name)) return MAPI_E_NO_ACCESS;  // as for a profile that exists
            store::AddProfile(name, false, name, "");
            return S_OK;
        });
    }
    HRESULT DeleteProfile(LPSTR name, ULONG) override {
        return Guard("IProfAdmin::DeleteProfile", [&]() -> HRESULT {
            if (!name) return MAPI_E_INVALID_PARAMETER;
            // Succeeds without checking that the profile existed; only an exception from the store
            // changes the result, through Guard.
            store::DeleteProfile(name);
            return S_OK;
        });
    }
    HRESULT ChangeProfilePassword(LPSTR, LPSTR, LPSTR, ULONG) override {
        return Guard("IProfAdmin::ChangeProfilePassword", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT CopyProfile(LPSTR, LPSTR, LPSTR, ULONG_PTR, ULONG) override {
        return Guard("IProfAdmin::CopyProfile", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT RenameProfile(LPSTR, LPSTR, LPSTR, ULONG_PTR, ULONG) override {
        return Guard("IProfAdmin::RenameProfile", [] { return MAPI_E_NO_SUPPORT; });
    }
    HRESULT SetDefaultProfile(LPSTR name, ULONG) override {
        return Guard("IProfAdmin::SetDefaultProfile", [&]() -> HRESULT {
            if (!name) return MAPI_E_INVALID_PARAMETER;
            // Succeeds without checking that the named profile exists; only an exception from the
            // store changes the result.
            store::SetDefaultProfile(name);
            return S_OK;
        });
    }
    HRESULT AdminServices(LPSTR, LPSTR, ULONG_PTR, ULONG, LPSERVICEADMIN*) override {
        return Guard("IProfAdmin::AdminServices", [] { return MAPI_E_NO_SUPPORT; });
    }
};

// The profile wizard's dialog: the new profile's name and its identity.
struct WizardAnswer {
    ui::Result result;
    std::string name, display, address;
};
// Shows the dialog modally and returns whichever button closed it along with the three texts. The
// texts are read after showModal returns, while the controls still exist, and the caller decides
// what Cancel means.
WizardAnswer RunProfileWizard() {
    ui::Form dialog("TProfileWizard");
    dialog.caption = "Profile Wizard";
    dialog.borderStyle = ui::BorderStyle::Dialog;
    dialog.position = ui::Position::ScreenCenter;
    ui::Label nameLabel{&dialog, "NameLabel", "Profile name:"};
    ui::Edit name{&dialog, "ProfileName"};
    ui::Label displayLabel{&dialog, "DisplayLabel", "Your name:"};
    ui::Edit display{&dialog, "DisplayName"};
    ui::Label addressLabel{&dialog, "AddressLabel", "E-mail address:"};
    ui::Edit address{&dialog, "Address"};
    ui::Button ok{&dialog, "OKButton", "OK", ui::Result::Ok};
    ui::Button cancel{&dialog, "CancelButton", "Cancel", ui::Result::Cancel};
    // Enter presses OK and Escape presses Cancel.
    ok.isDefault = true;
    cancel.isCancel = true;
    ui::Result r = dialog.showModal();
    return {r, name.text(), display.text(), address.text()};
}

}  // namespace
}  // namespace orvo::mapi::rt

using namespace orvo;
using namespace orvo::mapi;
using orvo::com::S_OK;

extern "C" HRESULT MAPIInitialize(LPVOID init) {
    return rt::Guard("MAPIInitialize", [&]() -> HRESULT {
        // A null init block is accepted. A wrong version fails before the balance changes, so it
        // needs no matching MAPIUninitialize.
        if (init && static_cast<LPMAPIINIT_0>(init)->ulVersion != MAPI_INIT_VERSION) return MAPI_E_VERSION;
        // Each success raises the balance by one, and each success must be matched by one
        // MAPIUninitialize.
        rt::ChangeInitBalance(+1);
        return S_OK;
    });
}

extern "C" void MAPIUninitialize() {
    (void)rt::Enter("MAPIUninitialize");
    rt::ChangeInitBalance(-1);
}

extern "C" HRESULT MAPILogonEx(ULONG_PTR, LPSTR profile, LPSTR, ULONG flags, LPMAPISESSION* session) {
    // The name is copied before Guard so it can also form the log detail, such as "Work 0x1012".
    std::string name = profile ? profile : "";
    // The flags are noted before Guard, so they are recorded even when the call then fails.
    rt::NoteLogonFlags(flags);
    return rt::Guard(
        "MAPILogonEx",
        [&]() -> HRESULT {
            // The checks run in a fixed order: missing out-pointer, then initialisation, then
            // character width.
            if (!session) return MAPI_E_INVALID_PARAMETER;
            *session = nullptr;
            if (!rt::Initialized()) return MAPI_E_NOT_INITIALIZED;
            if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
            std::optional<store::Profile> p;
            // A named profile takes precedence, and MAPI_USE_DEFAULT is consulted only when no
            // name is given. With neither, `p` stays empty and logon fails.
            if (!name.empty())
                p = store::FindProfile(name);
            else if (flags & MAPI_USE_DEFAULT)
                p = store::DefaultProfile();
            if (!p) {
                rt::SetLastErrorText("no profile " + name);
                return MAPI_E_LOGON_FAILED;
            }
            *session = new rt::SessionObj(*p);
            return S_OK;
        },
        name + " " + rt::Hex(flags));
}

extern "C" SCODE MAPIAllocateBuffer(ULONG size, LPVOID* out) {
    if (HRESULT f = rt::Enter("MAPIAllocateBuffer"); f != S_OK) {
        // On an injected fault the out-pointer is nulled, so callers never see a stale pointer,
        // and the fault's code is returned. These calls bypass Guard.
        if (out) *out = nullptr;
        return f;
    }
    return rt::Allocate(size, out);
}

extern "C" SCODE MAPIAllocateMore(ULONG size, LPVOID parent, LPVOID* out) {
    if (HRESULT f = rt::Enter("MAPIAllocateMore"); f != S_OK) {
        if (out) *out = nullptr;
        return f;
    }
    return rt::AllocateMore(size, parent, out);
}

extern "C" ULONG MAPIFreeBuffer(LPVOID buffer) {
    (void)rt::Enter("MAPIFreeBuffer");
    return rt::Free(buffer);
}

extern "C" HRESULT MAPIAdminProfiles(ULONG flags, LPPROFADMIN* out) {
    return rt::Guard("MAPIAdminProfiles", [&]() -> HRESULT {
        if (!out) return MAPI_E_INVALID_PARAMETER;
        *out = nullptr;
        if (flags & MAPI_UNICODE) return MAPI_E_BAD_CHARWIDTH;
        *out = new rt::ProfAdminObj;
        return S_OK;
    });
}

// `name` is the caller's output buffer of `size` bytes. The service list is not read.
extern "C" HRESULT LAUNCHWIZARD(HWND, ULONG flags, LPCSTR*, ULONG size, LPSTR name) {
    return rt::Guard(
        "LAUNCHWIZARD",
        [&]() -> HRESULT {
            if (!name || size == 0) return MAPI_E_INVALID_PARAMETER;
            // Cleared first, so every failure after this point leaves an empty string.
            name[0] = 0;
            rt::WizardAnswer a = rt::RunProfileWizard();
            if (a.result != ui::Result::Ok) return MAPI_E_USER_CANCEL;
            if (a.name.empty()) return MAPI_E_INVALID_PARAMETER;
            // There must be room for the terminator. For example, a size of 8 takes names of at
            // most 7 characters.
            if (a.name.size() + 1 > size) return MAPI_E_STRING_TOO_LONG;
            // The collision is checked only after the dialog closes, against the profiles present
            // at that moment.
            if (store::FindProfile(a.name)) return MAPI_E_COLLISION;
            // The new profile is not made the default, and it takes the display name and address
            // typed into the dialog.
            store::AddProfile(a.name, false, a.display, a.address);
            std::memcpy(name, a.name.c_str(), a.name.size() + 1);
            return S_OK;
        },
        rt::Hex(flags));
}

namespace orvo::mapi {

namespace {

// Turns any function pointer into the loader's Proc type for the registration table.
template <typename F>
loader::Proc P(F f) {
    return reinterpret_cast<loader::Proc>(f);
}

// The exports with ordinals, as the library's export table numbers them
// (the others are found by name).
[[maybe_unused]] const bool kRegistered =
    loader::RegisterStandIn(kMapiLibrary, {{kHrQueryAllRows, kHrQueryAllRowsOrdinal, P(&HrQueryAllRows)},
                                           {kFreePadrlist, kFreePadrlistOrdinal, P(&FreePadrlist)},
                                           {kFreeProws, kFreeProwsOrdinal, P(&FreeProws)}});

// The file whose presence in the suite's folder makes the library
// installed (the loader's rule for outside libraries).
std::string InstalledFile() { return text::JoinPath(root::DesktopFolder(), kMapiLibrary); }

}  // namespace

// Writes the marker file, touches the data folder, then sets the subsystem value to "1". A failed
// registry write leaves the file in place. Exceptions become the error text instead of escaping.
bool Install(std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    try {
        std::string file = InstalledFile();
        if (!files::WriteWholeFile(file, std::string("The messaging library's stand-in is installed.\r\n")))
            return fail(file + ": " + files::ErrorText(files::GetLastError()));
        (void)store::DataFolder();
        if (!registry::SetString(registry::Hive::LocalMachine, kMessagingSubsystemKey, kMapixValue, "1"))
            return fail("the machine hive cannot be written");
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

// Removes only what is present, so uninstalling twice, or after a partial install, still succeeds.
// A failure stops before the later step and leaves it undone.
bool Uninstall(std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    try {
        std::string file = InstalledFile();
        // A missing file is not an error; only a failed delete of an existing file is.
        if (files::Exists(file) && !files::DeleteFile(file))
            return fail(file + ": " + files::ErrorText(files::GetLastError()));
        // The value is deleted only if it can be read, so an absent value counts as already
        // removed.
        if (registry::GetString(registry::Hive::LocalMachine, kMessagingSubsystemKey, kMapixValue) &&
            !registry::DeleteValue(registry::Hive::LocalMachine, kMessagingSubsystemKey, kMapixValue))
            return fail("the machine hive cannot be written");
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace orvo::mapi
