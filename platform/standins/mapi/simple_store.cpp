// The simple messaging calls' view of the simulated mail system, over the
// store API: message ids are the hex text of a message's entry identifier,
// messages are read from and written to the store's property records.
#include "platform/standins/mapi/simple_store.h"

#include <exception>
#include <new>

#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/standins/mapi/runtime.h"
#include "platform/standins/mapi/store.h"

namespace orvo::smapi::store {
namespace {

namespace ms = orvo::mapi::store;
using orvo::mapi::PROP_TAG;
using orvo::mapi::PT_STRING8;

// An attachment kept where the mail program keeps it: reported at its own
// path, never copied.
inline constexpr ULONG kAttachByValue = orvo::mapi::ATTACH_BY_VALUE;
// Translates between the simple messaging calls and the store. A message id is the uppercase hex
// of the message's entry bytes, and KeyOf accepts an id only if it names a message in the
// profile's own Inbox. FromStore turns a stored message's property records into the simple
// Message, and ToStore builds records from one, taking the sender from the profile when the
// message names none. Each public store function runs its work through Guarded, so a thrown
// failure becomes false or an empty result. Enter, Allocate, AllocateMore and Free pass through to
// the runtime.
inline constexpr ULONG kAttachByReference = 2;
inline constexpr ULONG kAttachPathname = PROP_TAG(PT_STRING8, 0x3708);

std::optional<ms::Profile> ProfileNamed(const std::string& name) { return ms::FindProfile(name); }

// The Inbox message an id names in the profile's store.
std::optional<ms::MessageKey> KeyOf(const ms::Profile& p, const std::string& id) {
    std::string bytes;
    // Text that is not valid hex names no message.
    if (!text::ParseHex(id, bytes)) return std::nullopt;
    const std::optional<ms::Entry> e = ms::ParseEntry(bytes.data(), bytes.size());
    // The entry must be a message in this profile's own store and in the Inbox, so an id from
    // another profile or folder is refused. Whether the message still exists is checked later, by
    // FindInbox.
    if (!e || e->kind != ms::EntryKind::Message || e->store != p.store || e->folder != ms::Folder::Inbox)
        return std::nullopt;
    return ms::MessageKey{e->store, ms::Folder::Inbox, e->number};
}

// The inverse of KeyOf: the key's entry bytes written as uppercase hex.
std::string IdOf(const ms::MessageKey& k) { return text::Hex(ms::MessageEntry(k), text::HexCase::kUpper); }

// The Inbox message an id names in a profile's store, and the message.
struct Found {
    ms::MessageKey key;
    ms::Message message;
};
// Gives nullopt if the profile is unknown, if the id is not an Inbox message of that store, or if
// no message is stored under the key.
std::optional<Found> FindInbox(const std::string& profile, const std::string& id) {
    auto p = ProfileNamed(profile);
    if (!p) return std::nullopt;
    auto k = KeyOf(*p, id);
    if (!k) return std::nullopt;
    auto m = ms::ReadMessage(*k);
    if (!m) return std::nullopt;
    return Found{*k, std::move(*m)};
}

std::vector<std::uint8_t> BytesOf(const std::string& s) { return {s.begin(), s.end()}; }

Message FromStore(const ms::Message& m) {
    using namespace orvo::mapi;
    Message out;
    out.subject = ms::Text(m.props, PR_SUBJECT);
    out.body = ms::Text(m.props, PR_BODY);
    out.sender.name = ms::Text(m.props, PR_SENDER_NAME);
    out.sender.address = ms::Text(m.props, PR_SENDER_EMAIL_ADDRESS);
    out.sender.recipClass = smapi::MAPI_ORIG;
    // Entry ids are copied only when present and stay empty otherwise.
    if (const ms::Prop* e = ms::Find(m.props, PR_SENDER_ENTRYID)) out.sender.entryId = BytesOf(e->bytes);
    // The stored file time is converted to Unix time; without it, received keeps its default
    // value.
    if (const ms::Prop* t = ms::Find(m.props, PR_MESSAGE_DELIVERY_TIME)) out.received = ms::UnixTimeOf(t->number);
    out.read = (ms::Number(m.props, PR_MESSAGE_FLAGS) & MSGFLAG_READ) != 0;
    out.receiptRequested = ms::Number(m.props, PR_READ_RECEIPT_REQUESTED) != 0;
    for (const ms::Props& row : m.recipients) {
        Recipient r;
        r.name = ms::Text(row, PR_DISPLAY_NAME);
        r.address = ms::Text(row, PR_EMAIL_ADDRESS);
        // A recipient row with no type counts as a To recipient.
        r.recipClass = static_cast<ULONG>(ms::Number(row, PR_RECIPIENT_TYPE, smapi::MAPI_TO));
        if (const ms::Prop* e = ms::Find(row, PR_ENTRYID)) r.entryId = BytesOf(e->bytes);
        out.recipients.push_back(std::move(r));
    }
    for (const ms::Props& row : m.attachments) {
        Attachment a;
        a.name = ms::Text(row, PR_ATTACH_LONG_FILENAME);
        // The name falls back from the long file name to the short file name, then to the display
        // name.
        if (a.name.empty()) a.name = ms::Text(row, PR_ATTACH_FILENAME);
        if (a.name.empty()) a.name = ms::Text(row, PR_DISPLAY_NAME);
        // A by-reference row reports its stored path and no data. Any other method, with by value
        // as the default when no method is stored, carries the data bytes if they are present.
        if (ms::Number(row, PR_ATTACH_METHOD, kAttachByValue) == kAttachByReference) {
            a.path = ms::Text(row, kAttachPathname);
        } else if (const ms::Prop* d = ms::Find(row, PR_ATTACH_DATA_BIN)) {
            a.data = BytesOf(d->bytes);
        }
        out.files.push_back(std::move(a));
    }
    return out;
}

ms::Message ToStore(const Message& m, const ms::Profile& from) {
    using namespace orvo::mapi;
    ms::Message out;
    ms::SetBytes(out.props, PR_MESSAGE_CLASS, "IPM.Note");
    ms::SetBytes(out.props, PR_SUBJECT, m.subject);
    ms::SetBytes(out.props, PR_BODY, m.body);
    // A message's sender is the one it names, else the profile's identity.
    const bool named = !m.sender.name.empty() || !m.sender.address.empty();
    ms::SetBytes(out.props, PR_SENDER_NAME, named ? m.sender.name : from.display);
    ms::SetBytes(out.props, PR_SENDER_EMAIL_ADDRESS, named ? m.sender.address : from.address);
    ms::SetBytes(out.props, PR_SENDER_ADDRTYPE, "SMTP");
    // The flag is always written, so a saved message is read or unread exactly as m.read says.
    ms::SetNumber(out.props, PR_MESSAGE_FLAGS, m.read ? MSGFLAG_READ : 0);
    // A received time of zero writes no delivery time at all.
    if (m.received) ms::SetNumber(out.props, PR_MESSAGE_DELIVERY_TIME, ms::FileTimeOf(m.received));
    if (m.receiptRequested) ms::SetNumber(out.props, PR_READ_RECEIPT_REQUESTED, 1);
    for (std::size_t i = 0; i < m.recipients.size(); ++i) {
        const Recipient& r = m.recipients[i];
        ms::Props row;
        ms::SetNumber(row, PR_ROWID, static_cast<std::int64_t>(i));
        // A recipient with no name is listed under its address.
        ms::SetBytes(row, PR_DISPLAY_NAME, r.name.empty() ? r.address : r.name);
        ms::SetBytes(row, PR_ADDRTYPE, "SMTP");
        ms::SetBytes(row, PR_EMAIL_ADDRESS, r.address);
        ms::SetNumber(row, PR_RECIPIENT_TYPE, r.recipClass);
        if (!r.entryId.empty()) ms::SetBytes(row, PR_ENTRYID, std::string(r.entryId.begin(), r.entryId.end()));
        out.recipients.push_back(std::move(row));
    }
    for (std::size_t i = 0; i < m.files.size(); ++i) {
        ms::Props row;
        ms::SetNumber(row, PR_ATTACH_NUM, static_cast<std::int64_t>(i));
        // Every file is stored by value with its bytes; FromStore's by-reference path never arises
        // from messages written here.
        ms::SetNumber(row, PR_ATTACH_METHOD, kAttachByValue);
        ms::SetBytes(row, PR_ATTACH_LONG_FILENAME, m.files[i].name);
        ms::SetBytes(row, PR_ATTACH_DATA_BIN, std::string(m.files[i].data.begin(), m.files[i].data.end()));
        out.attachments.push_back(std::move(row));
    }
    // The has-attachment flag is set only when there is at least one file.
    if (!m.files.empty()) ms::SetNumber(out.props, PR_HASATTACH, 1);
    return out;
}

// Runs a store call; the store's failures (damaged or unreadable files,
// missing messages) come back as false.
template <typename F>
bool Guarded(F f) {
    // Only exceptions derived from std::exception become false; anything else still propagates to
    // the caller.
    try {
        return f();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// An empty string means either no default profile or a store failure while looking for one.
std::string DefaultProfile() {
    std::string name;
    (void)Guarded([&] {
        if (auto p = ms::DefaultProfile()) name = p->name;
        return true;
    });
    return name;
}

bool FindProfile(const std::string& name, std::string* stored) {
    return Guarded([&] {
        auto p = ProfileNamed(name);
        if (!p) return false;
        *stored = p->name;
        return true;
    });
}

bool InboxIds(const std::string& profile, std::vector<std::string>* ids) {
    return Guarded([&] {
        auto p = ProfileNamed(profile);
        if (!p) return false;
        // The list is cleared only after the profile is found, so an unknown profile returns false
        // with ids untouched.
        ids->clear();
        for (std::uint32_t n : ms::ListMessages(p->store, ms::Folder::Inbox))
            ids->push_back(IdOf({p->store, ms::Folder::Inbox, n}));
        return true;
    });
}

bool ReadMessage(const std::string& profile, const std::string& id, Message* out) {
    return Guarded([&] {
        auto f = FindInbox(profile, id);
        if (!f) return false;
        *out = FromStore(f->message);
        return true;
    });
}

bool MarkRead(const std::string& profile, const std::string& id) {
    return Guarded([&] {
        auto f = FindInbox(profile, id);
        if (!f) return false;
        // Adds the read bit while keeping the other flags, then writes the whole message back
        // under its key.
        ms::SetNumber(f->message.props, orvo::mapi::PR_MESSAGE_FLAGS,
                      ms::Number(f->message.props, orvo::mapi::PR_MESSAGE_FLAGS) | orvo::mapi::MSGFLAG_READ);
        ms::WriteMessage(f->key, f->message);
        return true;
    });
}

bool SaveInInbox(const std::string& profile, const Message& m, std::string* id) {
    return Guarded([&] {
        auto p = ProfileNamed(profile);
        if (!p) return false;
        // The message is created directly in the Inbox, and its new number becomes the returned
        // id.
        const std::uint32_t n = ms::CreateMessage(p->store, ms::Folder::Inbox, ToStore(m, *p));
        *id = IdOf({p->store, ms::Folder::Inbox, n});
        return true;
    });
}

bool MoveToDeleted(const std::string& profile, const std::string& id) {
    return Guarded([&] {
        auto f = FindInbox(profile, id);
        if (!f) return false;
        (void)ms::MoveMessage(f->key, ms::Folder::Deleted);
        return true;
    });
}

std::vector<Entry> Lookup(const std::string& text) {
    std::vector<Entry> found;
    (void)Guarded([&] {
        // A match must equal the whole display name or the whole address, ignoring case; partial
        // text never matches.
        const std::string want = text::Lower(text);
        for (const ms::Contact& c : ms::AddressBook()) {
            if (text::Lower(c.display) != want && text::Lower(c.address) != want) continue;
            Entry e;
            e.name = c.display;
            e.address = c.address;
            ms::Entry id;
            id.kind = ms::EntryKind::Contact;
            id.store = c.number;
            // The contact's entry id is a contact entry whose store field carries the contact
            // number.
            const std::string bytes = ms::EntryBytes(id);
            e.entryId.assign(bytes.begin(), bytes.end());
            // Numbers below kFirstOtherContact are looked up as a profile's store, and a match
            // records that profile's name in the entry.
            if (c.number < ms::kFirstOtherContact)
                if (auto p = ms::ProfileOfStore(c.number)) e.profile = p->name;
            found.push_back(std::move(e));
        }
        return true;
    });
    return found;
}

bool Deliver(const std::string& profile, const Message& m) {
    return Guarded([&] {
        auto p = ProfileNamed(profile);
        if (!p) return false;
        // Saved in the Outbox and submitted, as a mail program submits:
        // the copy for Sent Items goes where the message names.
        ms::Message s = ToStore(m, *p);
        // The submit time is m.received, converted to a file time.
        ms::SetBytes(s.props, orvo::mapi::PR_SENTMAIL_ENTRYID, ms::FolderEntry(p->store, ms::Folder::Sent));
        ms::SetNumber(s.props, orvo::mapi::PR_CLIENT_SUBMIT_TIME, ms::FileTimeOf(m.received));
        // The message is created in the Outbox, then submitted by its key. Submit's result is
        // dropped, so only a thrown failure makes Deliver return false.
        const std::uint32_t n = ms::CreateMessage(p->store, ms::Folder::Outbox, s);
        (void)ms::Submit({p->store, ms::Folder::Outbox, n});
        return true;
    });
}

// The runtime's result is narrowed to a ULONG for the simple calls to return.
ULONG Enter(const char* call, const std::string& args) { return static_cast<ULONG>(orvo::mapi::rt::Enter(call, args)); }

void* Allocate(std::size_t size) {
    void* p = nullptr;
    // A size beyond the 32-bit ULONG range, a runtime error or a null buffer each throw bad_alloc
    // instead of returning an error code.
    if (size > 0xFFFFFFFFu || orvo::mapi::rt::Allocate(static_cast<ULONG>(size), &p) != 0 || !p) throw std::bad_alloc();
    return p;
}

// The same checks as Allocate, with the new block allocated against owner.
void* AllocateMore(std::size_t size, void* owner) {
    void* p = nullptr;
    if (size > 0xFFFFFFFFu || orvo::mapi::rt::AllocateMore(static_cast<ULONG>(size), owner, &p) != 0 || !p)
        throw std::bad_alloc();
    return p;
}

// The runtime's result is dropped, so freeing never reports an error to the caller.
void Free(void* buffer) { (void)orvo::mapi::rt::Free(buffer); }

}  // namespace orvo::smapi::store
