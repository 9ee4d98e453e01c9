// The simulated mail system behind "mapi32.dll": profiles, one message
// store per profile, the address book and the queue of outgoing mail, kept
// as files under "<data root>/mapi/". The library's objects (sessions,
// folders, messages, tables), the Simple MAPI calls and the mapisim tool all
// work through this one API; none of them touches the files.
//
// Layout:
//   profiles              the profiles (name, default, identity, store number)
//   addrbook              address-book entries besides the profiles' identities
//   outgoing/<n>.msg      mail for addresses no profile owns
//   stores/<s>/store      the store's next message number
//   stores/<s>/<folder>/<n>.msg   one message: properties, recipient rows,
//                                 attachment rows
// Every file starts with a line naming its kind and version, then one line
// per value; texts and bytes are escaped (%XX), so the files stay readable
// text whatever they hold. A file that does not parse is refused with a
// Damaged error naming the file and the reason, and never overwritten.
//
// Every call takes the lock file "<root>/mapi/.lock" (shared to read,
// exclusive to change) for its whole run, so calls of several processes do
// not interleave; files are replaced through the file layer's durable
// replace. Calls throw Damaged, NotFound or std::runtime_error (a file that
// cannot be read or written). Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/damaged.h"
#include "platform/standins/mapi/mapi_defs.h"

namespace orvo::mapi::store {

// ---- property values ---------------------------------------------------------------
// One stored property. Integer types (PT_I2, PT_LONG, PT_BOOLEAN, PT_I8,
// PT_SYSTIME as the 64-bit file time, PT_ERROR) keep `number`; PT_STRING8
// and PT_BINARY keep `bytes`. Other types are not stored.
struct Prop {
    ULONG tag = 0;
    std::int64_t number = 0;
    std::string bytes;
};
using Props = std::vector<Prop>;

bool Storable(ULONG tag);
// The property with this tag (exact type; PT_UNSPECIFIED matches any type
// of that id), or nullptr.
const Prop* Find(const Props& props, ULONG tag);
// Puts a value in place of one with the same id.
void Set(Props& props, Prop p);
void SetNumber(Props& props, ULONG tag, std::int64_t n);
void SetBytes(Props& props, ULONG tag, std::string bytes);
void Remove(Props& props, ULONG tag);             // by id
std::string Text(const Props& props, ULONG tag);  // "" when absent
std::int64_t Number(const Props& props, ULONG tag, std::int64_t otherwise = 0);

// 100-nanosecond steps since 1601 (a FILETIME) for seconds since 1970, and back.
std::int64_t FileTimeOf(std::int64_t unixSeconds);
std::int64_t UnixTimeOf(std::int64_t fileTime);

// ---- errors ------------------------------------------------------------------------
// A file that does not parse: file() and reason().
using Damaged = standin::Damaged;
class NotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- folders and identifiers ------------------------------------------------------
enum class Folder : std::uint8_t { Root = 0, Top = 1, Inbox = 2, Outbox = 3, Deleted = 4, Sent = 5 };
inline constexpr Folder kMessageFolders[] = {Folder::Inbox, Folder::Outbox, Folder::Deleted, Folder::Sent};
// "Inbox", "Outbox", "Deleted Items", "Sent Items", "Top of Information Store", "".
const char* FolderName(Folder f);
// By display name or short name ("inbox", "sent"), any case.
std::optional<Folder> FolderByName(std::string_view name);
bool HoldsMessages(Folder f);
Folder ParentOf(Folder f);

struct MessageKey {
    std::uint32_t store = 0;
    Folder folder = Folder::Inbox;
    std::uint32_t number = 0;
    bool operator==(const MessageKey&) const = default;
};

// Entry identifiers: four flag bytes, the library's 16-byte provider
// identifier, a kind byte and the kind's numbers (little-endian).
enum class EntryKind : std::uint8_t { Store = 1, Folder = 2, Message = 3, Contact = 4, OneOff = 5, Status = 6 };
struct Entry {
    EntryKind kind = EntryKind::Store;
    std::uint32_t store = 0;  // Store, Folder, Message; Contact: the contact's number; Status: resource type
    Folder folder = Folder::Root;
    std::uint32_t number = 0;
    std::string name{}, type{}, address{};  // OneOff
};
std::string EntryBytes(const Entry& e);
std::optional<Entry> ParseEntry(const void* data, std::size_t size);
std::string StoreEntry(std::uint32_t store);
std::string FolderEntry(std::uint32_t store, Folder f);
std::string MessageEntry(const MessageKey& k);
// The search key of an address: "TYPE:ADDRESS" in capitals, with its NUL.
std::string SearchKey(std::string_view type, std::string_view address);

// ---- messages ------------------------------------------------------------------------
struct Message {
    Props props;
    std::vector<Props> recipients;   // each with PR_ROWID
    std::vector<Props> attachments;  // each with PR_ATTACH_NUM
};

// The byte form of a message file and back (Damaged names `file`).
std::string FormatMessage(const Message& m);
Message ParseMessage(std::string_view data, const std::string& file);
// The size a message reports (PR_MESSAGE_SIZE): its values' bytes.
std::int64_t SizeOf(const Message& m);

// ---- profiles and the address book -------------------------------------------------
struct Profile {
    std::string name;
    bool isDefault = false;
    std::string display, address;  // the identity (address type SMTP)
    std::uint32_t store = 0;
};
struct Contact {
    std::uint32_t number = 0;  // profiles' identities: their store numbers; others from 0x10000
    std::string display, type, address;
};
inline constexpr std::uint32_t kFirstOtherContact = 0x10000;

std::vector<Profile> Profiles();
std::optional<Profile> FindProfile(std::string_view name);  // any case
std::optional<Profile> DefaultProfile();
std::optional<Profile> ProfileOfStore(std::uint32_t store);
// Makes a profile and its store (the first profile becomes the default).
// Throws std::invalid_argument for an empty or taken name.
Profile AddProfile(const std::string& name, bool makeDefault, const std::string& display, const std::string& address);
void SetDefaultProfile(std::string_view name);
void DeleteProfile(std::string_view name);  // with its store

// Every profile's identity (type "SMTP"), then the other entries.
std::vector<Contact> AddressBook();
std::optional<Contact> FindContact(std::uint32_t number);
Contact AddContact(const std::string& display, const std::string& type, const std::string& address);

// ---- folders' messages ---------------------------------------------------------------
std::vector<std::uint32_t> ListMessages(std::uint32_t store, Folder f);  // ascending
// Every message of a folder at once (one lock), with its number. With
// `refused`, a damaged message is left out and named there ("file:
// reason"), so the others still come; without it, Damaged is thrown.
std::vector<std::pair<std::uint32_t, Message>> ReadFolder(std::uint32_t store, Folder f,
                                                          std::vector<std::string>* refused = nullptr);
std::optional<Message> ReadMessage(const MessageKey& k);
// A new message in the folder; its number.
std::uint32_t CreateMessage(std::uint32_t store, Folder f, const Message& m);
// Replaces a message that exists (NotFound otherwise).
void WriteMessage(const MessageKey& k, const Message& m);
void DeleteMessage(const MessageKey& k);
// Moves (same number, another folder) or copies (a new number).
MessageKey MoveMessage(const MessageKey& k, Folder to);
MessageKey CopyMessage(const MessageKey& k, Folder to);

// ---- sending and delivery ------------------------------------------------------------
// Delivers `m` into the profile's Inbox as new mail: unread, delivery
// time now, has-attachments flag when it has files, to-me/cc-me from the
// recipient rows (a message without rows counts as to the profile).
MessageKey DeliverTo(const Profile& p, Message m);

// New mail as an outside sender sends it: from "Name" at "address" (type
// SMTP), to the profile's identity, with files attached by value.
struct Mail {
    std::string fromName, fromAddress, subject, body;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
};
MessageKey DeliverMail(const Profile& to, const Mail& mail);

struct SubmitResult {
    std::vector<MessageKey> delivered;
    bool queued = false;             // some recipients went to the outgoing queue
    std::optional<MessageKey> sent;  // where the sender's copy went
};
// Sends a saved message of a store: an unread copy into the Inbox of every
// profile a recipient names (by address-book entry or address), the
// recipients no profile owns to the outgoing queue, and the message itself
// into the folder its PR_SENTMAIL_ENTRYID names (deleted when it names
// none). Throws std::invalid_argument when it has no recipients.
SubmitResult Submit(const MessageKey& k);

// Queued outgoing mail, oldest first: file name and message.
std::vector<std::pair<std::string, Message>> Outgoing();
// Queues a message (its recipient rows say for whom) and gives the file name.
std::string QueueOutgoing(const Message& m);

// The library's folder under the data root (created on demand), and the
// native folder holding a store's folder's message files.
std::string DataFolder();
std::string FolderPath(std::uint32_t store, Folder f);

}  // namespace orvo::mapi::store
