/*
 * Keeps the simulated mail system as text files under one data folder: a profile list, an address
 * book of extra contacts, one folder per store holding a message-number counter and one subfolder
 * per message folder, and an outgoing queue. A message is a property list plus recipient rows and
 * attachment rows, written by FormatMessage as "P tag value" lines and read back by ParseMessage,
 * which throws Damaged on anything malformed. Every public function first builds a Lock over the
 * state lock file, shared to read and exclusive to change, and the helpers in the unnamed
 * namespace run under that lock without taking it. Entry identifiers are byte strings built by
 * EntryBytes and checked by ParseEntry. Submit ties the parts together: it resolves recipients to
 * profiles, delivers one copy per owning store, queues the rest and files the sender's copy.
 */
#include "platform/standins/mapi/store.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include "platform/base/bytes/bytes.h"
#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"

namespace orvo::mapi::store {
namespace {

// Each kind of file starts with its own header line; every parser compares the first line to it
// exactly and treats any other first line as damage.
constexpr std::string_view kMessageMagic = "ORVO-MAPI-MESSAGE 1";
constexpr std::string_view kProfilesMagic = "ORVO-MAPI-PROFILES 1";
constexpr std::string_view kAddrBookMagic = "ORVO-MAPI-ADDRESSBOOK 1";
constexpr std::string_view kStoreMagic = "ORVO-MAPI-STORE 1";
constexpr std::string_view kQueueMagic = "ORVO-MAPI-QUEUE 1";

// The provider identifier in every entry identifier the library makes.
constexpr std::uint8_t kProviderUid[16] = {0x4F, 0x52, 0x56, 0x4F, 0x4D, 0x41, 0x50, 0x49,
                                           0x53, 0x49, 0x4D, 0x00, 0x01, 0x02, 0x03, 0x04};

// ---- escaping ------------------------------------------------------------------------

// Texts and bytes escaped as every state file escapes them; "%" alone is
// the empty text, so a field never vanishes between its neighbours' blanks.
std::string Escape(std::string_view s) { return s.empty() ? std::string("%") : root::EscapeText(s); }

// Files written before the state files' escape left '=', '[', ']' and '"'
// bare (and escaped bytes 0x80-0xFF): the loose reading takes both.
std::optional<std::string> Unescape(std::string_view s) {
    // "%" is the marker Escape writes for the empty text, so it comes back as empty before the
    // loose reading is tried.
    if (s == "%") return std::string();
    std::string out;
    // A false from the loose reading is a bad escape; callers turn this nullopt into a Damaged
    // error or a refused field.
    if (!root::UnescapeLooseText(s, out)) return std::nullopt;
    return out;
}

// Splits on runs of spaces and drops empty pieces, so "  P  a b" gives "P", "a" and "b"; a value
// stays one field only if it holds no space.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t b = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > b) out.push_back(line.substr(b, i - b));
    }
    return out;
}

// Splits on '\n' only; the views point into `data`, which must outlive them. "a\nb\n" gives
// {"a","b"}, so a final newline adds no line, but "\n\n" gives two empty lines, which every caller
// skips.
std::vector<std::string_view> Lines(std::string_view data) {
    std::vector<std::string_view> out;
    std::size_t b = 0;
    while (b < data.size()) {
        std::size_t e = data.find('\n', b);
        if (e == std::string_view::npos) e = data.size();
        out.push_back(data.substr(b, e - b));
        b = e + 1;
    }
    return out;
}

// The whole text must be a number in range for T: "12x", "" and an out-of-range value all give
// nullopt, and for an unsigned T "-1" is refused.
template <typename T>
std::optional<T> ParseNumber(std::string_view s, int base = 10) {
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// ---- paths and the lock -------------------------------------------------------------

std::string StoreFolder(std::uint32_t store) { return text::JoinPath(DataFolder(), "stores", std::to_string(store)); }
// Directory name of each message folder inside a store folder; any other folder gets "".
const char* FolderDir(Folder f) {
    switch (f) {
        case Folder::Inbox: return "inbox";
        case Folder::Outbox: return "outbox";
        case Folder::Deleted: return "deleted";
        case Folder::Sent: return "sent";
        default: return "";
    }
}
// For store 3, Inbox, number 7 this names stores/3/inbox/7.msg under the data folder.
std::string MessagePath(const MessageKey& k) {
    return text::JoinPath(FolderPath(k.store, k.folder), std::to_string(k.number) + ".msg");
}

// What saves killed in earlier runs left in the mail system's folders (the
// durable replacement's temporary files of dead writers) goes at the
// process's first use of it: the next start of a program that wrote there.
void SweepLeftoversOnce(const std::string& data) {
    // The static mutex and set make the sweep run once per data folder per process, even with
    // several threads; the insert reports false on every later call.
    static std::mutex mu;
    static std::set<std::string> swept;
    std::lock_guard<std::mutex> guard(mu);
    if (!swept.insert(data).second) return;
    (void)files::RemoveDeadWritersTempsIn(data);
    (void)files::RemoveDeadWritersTempsIn(text::JoinPath(data, "outgoing"));
    // The sweep covers the data folder, the outgoing queue, each store folder (home of its counter
    // file) and each of its message folders.
    const std::string stores = text::JoinPath(data, "stores");
    for (const files::FindData& f : files::FindAll(text::JoinPath(stores, "*"), files::kAttrDirectory)) {
        // Only directories other than "." and ".." are taken as store folders.
        if (!(f.attributes & files::kAttrDirectory) || f.name == "." || f.name == "..") continue;
        const std::string store = text::JoinPath(stores, f.name);
        (void)files::RemoveDeadWritersTempsIn(store);
        for (Folder folder : kMessageFolders)
            (void)files::RemoveDeadWritersTempsIn(text::JoinPath(store, FolderDir(folder)));
    }
}

// Scoped hold on the mail system's state lock, shared when `exclusive` is false. The constructor
// throws std::runtime_error when the lock cannot be taken, so no file is touched without it; the
// lock is released when the object goes out of scope.
class Lock {
public:
    explicit Lock(bool exclusive) : lock_(root::StateLockFile(DataFolder()), exclusive) {
        if (!lock_.ok())
            throw std::runtime_error("the mail system's lock cannot be taken: " +
                                     files::ErrorText(files::GetLastError()));
        // The leftover sweep runs only after the lock is held, so the first public call of the
        // process does it under the lock.
        SweepLeftoversOnce(DataFolder());
    }

private:
    files::StateLock lock_;
};

// The whole file, or nothing when it does not exist.
std::optional<std::string> ReadFile(const std::string& path) {
    // Only a file that does not exist gives nullopt; any other read failure throws with the path
    // and error text, so a missing file is never confused with an unreadable one.
    std::string data;
    if (files::ReadWholeFile(path, &data)) return data;
    if (files::IsNotFound(files::GetLastError())) return std::nullopt;
    throw std::runtime_error(path + ": " + files::ErrorText(files::GetLastError()));
}

void WriteFile(const std::string& path, std::string_view data) {
    // The containing folder is made (mode 0700) when missing, then the file is written with mode
    // 0600; either failure throws with the path and error text.
    if (!files::DirectoryExists(text::FolderPart(path)) && !files::CreateDirectories(text::FolderPart(path), 0700))
        throw std::runtime_error(text::FolderPart(path) + ": " + files::ErrorText(files::GetLastError()));
    if (!files::WriteWholeFile(path, data, 0600))
        throw std::runtime_error(path + ": " + files::ErrorText(files::GetLastError()));
}

void RemoveFile(const std::string& path) {
    // A file already gone counts as removed; any other failure throws.
    if (!files::DeleteFile(path) && !files::IsNotFound(files::GetLastError()))
        throw std::runtime_error(path + ": " + files::ErrorText(files::GetLastError()));
}

// ---- message files ---------------------------------------------------------------------

std::string FormatProp(const Prop& p) {
    // The tag goes out as eight hex digits, then the value: texts and binaries escaped, every
    // other type as a decimal number. A PT_LONG tag 0x00170003 holding 2 gives "00170003 2".
    std::string line = text::HexNumber(p.tag, 8) + " ";
    ULONG type = PROP_TYPE(p.tag);
    if (type == PT_STRING8 || type == PT_BINARY)
        line += Escape(p.bytes);
    else
        line += std::to_string(p.number);
    return line;
}

// The inverse of FormatProp. Every failure throws Damaged naming the file and line; `fail` returns
// a Prop only so each early return type-checks.
Prop ParseProp(std::string_view tagText, std::string_view value, const std::string& file, std::size_t lineNo) {
    auto fail = [&](const std::string& why) -> Prop {
        throw Damaged(file, "line " + std::to_string(lineNo) + ": " + why);
    };
    // The length is checked first, so a short or over-long tag is refused even when its digits
    // would parse.
    auto tag = tagText.size() == 8 ? ParseNumber<std::uint32_t>(tagText, 16) : std::nullopt;
    if (!tag) return fail("bad property tag");
    if (!Storable(*tag)) return fail("property type not kept");
    Prop p;
    p.tag = *tag;
    ULONG type = PROP_TYPE(*tag);
    if (type == PT_STRING8 || type == PT_BINARY) {
        auto bytes = Unescape(value);
        if (!bytes) return fail("bad escape");
        // Texts may not hold a NUL; binaries may hold any byte.
        if (type == PT_STRING8 && bytes->find('\0') != std::string::npos) return fail("text holds a NUL");
        p.bytes = std::move(*bytes);
    } else {
        auto n = ParseNumber<std::int64_t>(value);
        if (!n) return fail("bad number");
        p.number = *n;
    }
    return p;
}

// One line per profile, in list order: name, default flag "1" or "0", store number, display name
// and address.
std::string FormatProfiles(const std::vector<Profile>& ps) {
    std::string out(kProfilesMagic);
    out += '\n';
    for (const Profile& p : ps)
        out += "profile " + Escape(p.name) + " " + (p.isDefault ? "1" : "0") + " " + std::to_string(p.store) + " " +
               Escape(p.display) + " " + Escape(p.address) + "\n";
    return out;
}

std::vector<Profile> ParseProfiles(std::string_view data, const std::string& file) {
    std::vector<Profile> out;
    auto lines = Lines(data);
    if (lines.empty() || lines[0] != kProfilesMagic) throw Damaged(file, "not a profile list");
    std::set<std::string> names;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        auto f = Fields(lines[i]);
        std::string at = "line " + std::to_string(i + 1) + ": ";
        if (f.size() != 6 || f[0] != "profile") throw Damaged(file, at + "not a profile");
        auto name = Unescape(f[1]), display = Unescape(f[4]), address = Unescape(f[5]);
        auto store = ParseNumber<std::uint32_t>(f[3]);
        if (!name || !display || !address || !store || (f[2] != "0" && f[2] != "1") || name->empty())
            throw Damaged(file, at + "bad field");
        if (!names.insert(text::Lower(*name)).second) throw Damaged(file, at + "profile named twice");
        out.push_back({*name, f[2] == "1", *display, *address, *store});
    }
    return out;
}

// A missing profile file means no profiles yet, not damage. The caller holds the lock.
std::vector<Profile> LoadProfiles() {
    std::string file = text::JoinPath(DataFolder(), "profiles");
    auto data = ReadFile(file);
    return data ? ParseProfiles(*data, file) : std::vector<Profile>{};
}

// Reads the address book's own contacts, which AddressBook lists after the profiles. A missing
// file gives none; each line needs five fields, and a number below kFirstOtherContact is refused
// as damage.
std::vector<Contact> LoadOtherContacts() {
    std::string file = text::JoinPath(DataFolder(), "addrbook");
    auto data = ReadFile(file);
    std::vector<Contact> out;
    if (!data) return out;
    auto lines = Lines(*data);
    if (lines.empty() || lines[0] != kAddrBookMagic) throw Damaged(file, "not an address book");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        auto f = Fields(lines[i]);
        std::string at = "line " + std::to_string(i + 1) + ": ";
        if (f.size() != 5 || f[0] != "entry") throw Damaged(file, at + "not an entry");
        auto n = ParseNumber<std::uint32_t>(f[1]);
        auto d = Unescape(f[2]), t = Unescape(f[3]), a = Unescape(f[4]);
        if (!n || *n < kFirstOtherContact || !d || !t || !a) throw Damaged(file, at + "bad field");
        out.push_back({*n, *d, *t, *a});
    }
    return out;
}

// Rewrites the whole address book file from `cs`, in order, in the form LoadOtherContacts reads.
void SaveOtherContacts(const std::vector<Contact>& cs) {
    std::string out(kAddrBookMagic);
    out += '\n';
    for (const Contact& c : cs)
        out += "entry " + std::to_string(c.number) + " " + Escape(c.display) + " " + Escape(c.type) + " " +
               Escape(c.address) + "\n";
    WriteFile(text::JoinPath(DataFolder(), "addrbook"), out);
}

// The store's next message number, counted on (never reused, so an old
// entry identifier never opens a newer message).
std::uint32_t TakeMessageNumber(std::uint32_t store) {
    // Reads "next N" from the store's counter file, writes N+1 back and returns N: a counter of 5
    // returns 5 and leaves "next 6". The counter is stored before the caller saves the message, so
    // a failed save leaves a gap and a number is never handed out twice. A missing store file is
    // NotFound; a missing, unreadable or zero counter is Damaged.
    std::string file = text::JoinPath(StoreFolder(store), "store");
    auto data = ReadFile(file);
    if (!data) throw NotFound("no store " + std::to_string(store));
    auto lines = Lines(*data);
    std::optional<std::uint32_t> next;
    if (lines.size() >= 2 && lines[0] == kStoreMagic) {
        auto f = Fields(lines[1]);
        if (f.size() == 2 && f[0] == "next") next = ParseNumber<std::uint32_t>(f[1]);
    }
    if (!next || *next == 0) throw Damaged(file, "no next message number");
    WriteFile(file, std::string(kStoreMagic) + "\nnext " + std::to_string(*next + 1) + "\n");
    return *next;
}

// Folders that hold no messages and number 0 never reach the disk; a missing file gives nullopt,
// while a damaged one throws from ParseMessage.
std::optional<Message> LoadMessage(const MessageKey& k) {
    if (!HoldsMessages(k.folder) || k.number == 0) return std::nullopt;
    std::string file = MessagePath(k);
    auto data = ReadFile(file);
    if (!data) return std::nullopt;
    return ParseMessage(*data, file);
}

// Takes the message by value so PR_MESSAGE_SIZE can be set on the copy; the size is recomputed at
// every save, and SizeOf leaves that property out so it never counts itself.
void SaveMessage(const MessageKey& k, Message m) {
    SetNumber(m.props, PR_MESSAGE_SIZE, SizeOf(m));
    WriteFile(MessagePath(k), FormatMessage(m));
}

// The current UTC time in FILETIME ticks, the form kept in every time property here.
std::int64_t Now() { return FileTimeOf(clock::UtcNow()); }

std::string AddressOf(std::string_view type, std::string_view address) {
    // "SMTP:a@b" written as an address names the same mailbox as "a@b".
    std::string a(address);
    if (a.size() > 5 && text::EqualsNoCase(a.substr(0, 5), "smtp:")) a.erase(0, 5);
    (void)type;
    return text::Lower(a);
}

// The profile a recipient row names: by its address-book entry, else by
// its address.
std::optional<Profile> OwnerOf(const Props& row, const std::vector<Profile>& profiles) {
    // The recipient's entry identifier is tried first: a contact entry matches the profile whose
    // store has that number, a one-off entry matches by normalized address. When it matches
    // nothing, or is absent or unreadable, the row's PR_EMAIL_ADDRESS is compared instead. The
    // first matching profile in list order wins, and it comes back as a copy.
    if (const Prop* eid = Find(row, PR_ENTRYID)) {
        auto e = ParseEntry(eid->bytes.data(), eid->bytes.size());
        if (e && e->kind == EntryKind::Contact)
            for (const Profile& p : profiles)
                if (p.store == e->store) return p;
        if (e && e->kind == EntryKind::OneOff)
            for (const Profile& p : profiles)
                if (!p.address.empty() && AddressOf("", p.address) == AddressOf(e->type, e->address)) return p;
    }
    // A row with neither a matching entry nor an address has no owner.
    std::string address = Text(row, PR_EMAIL_ADDRESS);
    if (address.empty()) return std::nullopt;
    for (const Profile& p : profiles)
        if (!p.address.empty() && AddressOf("", p.address) == AddressOf(Text(row, PR_ADDRTYPE), address)) return p;
    return std::nullopt;
}

// The sender properties are always overwritten from the profile; the sent-representing set is
// filled only when neither its name nor its address is present, so a message sent on someone's
// behalf keeps that person.
void SetSender(Message& m, const Profile& from) {
    std::string eid = EntryBytes({EntryKind::Contact, from.store});
    SetBytes(m.props, PR_SENDER_NAME, from.display);
    SetBytes(m.props, PR_SENDER_ADDRTYPE, "SMTP");
    SetBytes(m.props, PR_SENDER_EMAIL_ADDRESS, from.address);
    SetBytes(m.props, PR_SENDER_ENTRYID, eid);
    SetBytes(m.props, PR_SENDER_SEARCH_KEY, SearchKey("SMTP", from.address));
    if (!Find(m.props, PR_SENT_REPRESENTING_NAME) && !Find(m.props, PR_SENT_REPRESENTING_EMAIL_ADDRESS)) {
        SetBytes(m.props, PR_SENT_REPRESENTING_NAME, from.display);
        SetBytes(m.props, PR_SENT_REPRESENTING_ADDRTYPE, "SMTP");
        SetBytes(m.props, PR_SENT_REPRESENTING_EMAIL_ADDRESS, from.address);
        SetBytes(m.props, PR_SENT_REPRESENTING_ENTRYID, eid);
    }
}

// Files a copy of `m` in profile p's Inbox and returns its key; the caller holds the exclusive
// lock. The to-me and cc-me flags are worked out against p alone; a message without recipients
// counts as addressed to p, and a blind copy sets neither flag. A row naming p as both TO and CC
// sets both.
MessageKey DeliverLocked(const Profile& p, Message m) {
    bool toMe = m.recipients.empty(), ccMe = false;
    std::vector<Profile> self{p};
    for (const Props& row : m.recipients) {
        if (!OwnerOf(row, self)) continue;
        // A row without a recipient type counts as MAPI_TO.
        ULONG type = static_cast<ULONG>(Number(row, PR_RECIPIENT_TYPE, MAPI_TO));
        if (type == MAPI_CC)
            ccMe = true;
        else if (type != MAPI_BCC)
            toMe = true;
    }
    std::int64_t now = Now();
    // The sender-side flags are cleared, so the delivered copy arrives unread, and the attachment
    // flag is set again only from the attachment rows actually present.
    ULONG flags = static_cast<ULONG>(Number(m.props, PR_MESSAGE_FLAGS));
    flags &=
        ~(MSGFLAG_READ | MSGFLAG_UNSENT | MSGFLAG_SUBMIT | MSGFLAG_UNMODIFIED | MSGFLAG_FROMME | MSGFLAG_HASATTACH);
    if (!m.attachments.empty()) flags |= MSGFLAG_HASATTACH;
    SetNumber(m.props, PR_MESSAGE_FLAGS, flags);
    SetNumber(m.props, PR_HASATTACH, m.attachments.empty() ? 0 : 1);
    SetNumber(m.props, PR_MESSAGE_DELIVERY_TIME, now);
    // An existing client submit time is kept; Submit sets it just before delivering, so only other
    // callers get `now` here.
    if (!Find(m.props, PR_CLIENT_SUBMIT_TIME)) SetNumber(m.props, PR_CLIENT_SUBMIT_TIME, now);
    SetNumber(m.props, PR_MESSAGE_TO_ME, toMe ? 1 : 0);
    SetNumber(m.props, PR_MESSAGE_CC_ME, ccMe ? 1 : 0);
    SetBytes(m.props, PR_RECEIVED_BY_NAME, p.display);
    SetBytes(m.props, PR_RECEIVED_BY_ADDRTYPE, "SMTP");
    SetBytes(m.props, PR_RECEIVED_BY_EMAIL_ADDRESS, p.address);
    if (!Find(m.props, PR_MESSAGE_CLASS)) SetBytes(m.props, PR_MESSAGE_CLASS, "IPM.Note");
    if (!Find(m.props, PR_IMPORTANCE)) SetNumber(m.props, PR_IMPORTANCE, IMPORTANCE_NORMAL);
    // Identifiers naming the sender's copy, its folder or its store are dropped, since the
    // delivered copy gets its own key.
    for (ULONG tag : {PR_SENTMAIL_ENTRYID, PR_ENTRYID, PR_PARENT_ENTRYID, PR_STORE_ENTRYID, PR_INCOMPLETE_COPY})
        Remove(m.props, tag);
    // The number comes from p's store counter, so it is new in that store and clashes with no
    // message in any of its folders.
    MessageKey k{p.store, Folder::Inbox, TakeMessageNumber(p.store)};
    SaveMessage(k, std::move(m));
    return k;
}

// Writes `m` to the outgoing folder under the next queue number and returns the file name: with no
// counter file the first message becomes "1.msg" and the counter is then written as "next 2". A
// counter file that cannot be read is Damaged. The caller holds the exclusive lock.
std::string QueueLocked(const Message& m) {
    std::string folder = text::JoinPath(DataFolder(), "outgoing");
    std::string counter = text::JoinPath(folder, "queue");
    auto data = ReadFile(counter);
    std::uint32_t next = 1;
    if (data) {
        auto lines = Lines(*data);
        std::optional<std::uint32_t> n;
        if (lines.size() >= 2 && lines[0] == kQueueMagic) {
            auto f = Fields(lines[1]);
            if (f.size() == 2 && f[0] == "next") n = ParseNumber<std::uint32_t>(f[1]);
        }
        if (!n) throw Damaged(counter, "no next number");
        next = *n;
    }
    std::string name = std::to_string(next) + ".msg";
    WriteFile(text::JoinPath(folder, name), FormatMessage(m));
    WriteFile(counter, std::string(kQueueMagic) + "\nnext " + std::to_string(next + 1) + "\n");
    return name;
}

}  // namespace

// ---- property values ---------------------------------------------------------------

bool Storable(ULONG tag) {
    // Only these eight property types can be written by FormatProp and read back; ParseProp
    // refuses every other type as damage. PT_ERROR values are kept as numbers.
    switch (PROP_TYPE(tag)) {
        case PT_I2:
        case PT_LONG:
        case PT_BOOLEAN:
        case PT_I8:
        case PT_SYSTIME:
        case PT_ERROR:
        case PT_STRING8:
        case PT_BINARY: return true;
        default: return false;
    }
}

// Matches on property id; the stored type must equal the asked type unless the asked tag's type is
// PT_UNSPECIFIED, which takes whatever type is stored. The first match in list order is returned.
const Prop* Find(const Props& props, ULONG tag) {
    for (const Prop& p : props) {
        if (PROP_ID(p.tag) != PROP_ID(tag)) continue;
        if (PROP_TYPE(tag) == PT_UNSPECIFIED || PROP_TYPE(tag) == PROP_TYPE(p.tag)) return &p;
    }
    return nullptr;
}

// Replaces by property id alone, so setting a tag of another type replaces both value and type;
// while values go in only through Set, each id appears at most once, at the place it was first
// added.
void Set(Props& props, Prop p) {
    for (Prop& q : props)
        if (PROP_ID(q.tag) == PROP_ID(p.tag)) {
            q = std::move(p);
            return;
        }
    props.push_back(std::move(p));
}
// The unused half of each Prop stays empty: no bytes for a number, 0 for a text.
void SetNumber(Props& props, ULONG tag, std::int64_t n) { Set(props, Prop{tag, n, {}}); }
void SetBytes(Props& props, ULONG tag, std::string bytes) { Set(props, Prop{tag, 0, std::move(bytes)}); }
void Remove(Props& props, ULONG tag) {
    // Removes every value with that property id, whatever its type.
    std::erase_if(props, [&](const Prop& p) { return PROP_ID(p.tag) == PROP_ID(tag); });
}
std::string Text(const Props& props, ULONG tag) {
    const Prop* p = Find(props, tag);
    // An absent property gives the empty text, as does a property of a number type, whose bytes
    // stay empty.
    return p ? p->bytes : std::string();
}
std::int64_t Number(const Props& props, ULONG tag, std::int64_t otherwise) {
    const Prop* p = Find(props, tag);
    // `otherwise` is returned only when no property of that id and type exists.
    return p ? p->number : otherwise;
}

// FILETIME counts 100-nanosecond ticks from an earlier epoch than Unix time; the constant is the
// gap between the two epochs in seconds. Unix time 0 gives 116444736000000000.
std::int64_t FileTimeOf(std::int64_t unixSeconds) { return (unixSeconds + 11644473600LL) * 10000000LL; }
// Division drops the sub-second ticks, truncating toward zero.
std::int64_t UnixTimeOf(std::int64_t fileTime) { return fileTime / 10000000LL - 11644473600LL; }

// ---- folders and identifiers ------------------------------------------------------

const char* FolderName(Folder f) {
    // Display names of the folders; FolderByName accepts these or the directory names, ignoring
    // case, so "deleted items" and "DELETED" both give Folder::Deleted.
    switch (f) {
        case Folder::Top: return "Top of Information Store";
        case Folder::Inbox: return "Inbox";
        case Folder::Outbox: return "Outbox";
        case Folder::Deleted: return "Deleted Items";
        case Folder::Sent: return "Sent Items";
        default: return "";
    }
}

std::optional<Folder> FolderByName(std::string_view name) {
    for (Folder f : kMessageFolders)
        if (text::EqualsNoCase(name, FolderName(f)) || text::EqualsNoCase(name, FolderDir(f))) return f;
    return std::nullopt;
}

// Leans on the enum order: Inbox through Sent are the folders with message files. Root and Top
// have Root as parent, every other folder Top.
bool HoldsMessages(Folder f) { return f >= Folder::Inbox && f <= Folder::Sent; }
Folder ParentOf(Folder f) { return f == Folder::Root || f == Folder::Top ? Folder::Root : Folder::Top; }

// Layout: four zero flag bytes, the 16-byte provider identifier, one kind byte, then by kind: a
// little-endian store number; store and a folder byte; store, folder byte and a little-endian
// message number; or three NUL-ended texts for a one-off. Store 2, Inbox, message 7 gives 21 + 4 +
// 1 + 4 = 30 bytes. The vector starts zero-filled, which gives the flag bytes.
std::string EntryBytes(const Entry& e) {
    std::vector<std::uint8_t> b(4 + 16 + 1);
    std::copy(std::begin(kProviderUid), std::end(kProviderUid), b.begin() + 4);
    bytes::Put8(b, 20, static_cast<std::uint8_t>(e.kind));
    auto put32 = [&](std::uint32_t v) {
        b.resize(b.size() + 4);
        bytes::PutLE32(b, b.size() - 4, v);
    };
    switch (e.kind) {
        case EntryKind::Store: put32(e.store); break;
        case EntryKind::Folder:
            put32(e.store);
            b.push_back(static_cast<std::uint8_t>(e.folder));
            break;
        case EntryKind::Message:
            put32(e.store);
            b.push_back(static_cast<std::uint8_t>(e.folder));
            put32(e.number);
            break;
        case EntryKind::Contact:
        case EntryKind::Status: put32(e.store); break;
        case EntryKind::OneOff:
            // ParseEntry splits a one-off at every NUL, so each of these texts comes back only if
            // it holds none.
            for (const std::string* s : {&e.name, &e.type, &e.address}) {
                b.insert(b.end(), s->begin(), s->end());
                b.push_back(0);
            }
            break;
    }
    return std::string(b.begin(), b.end());
}

std::optional<Entry> ParseEntry(const void* data, std::size_t size) {
    // The inverse of EntryBytes: anything shorter than the 21-byte head, with a flag byte set,
    // with another provider identifier or with a tail of the wrong length for its kind gives
    // nullopt, as does an unknown kind byte, which falls out of the switch.
    if (!data || size < 21) return std::nullopt;
    bytes::ConstSpan s(static_cast<const std::uint8_t*>(data), size);
    for (int i = 0; i < 4; ++i)
        if (s[static_cast<std::size_t>(i)] != 0) return std::nullopt;
    if (!std::equal(std::begin(kProviderUid), std::end(kProviderUid), s.begin() + 4)) return std::nullopt;
    Entry e;
    e.kind = static_cast<EntryKind>(s[20]);
    std::size_t rest = size - 21;
    switch (e.kind) {
        case EntryKind::Store:
        case EntryKind::Contact:
        case EntryKind::Status:
            if (rest != 4) return std::nullopt;
            e.store = bytes::GetLE32(s, 21);
            return e;
        case EntryKind::Folder:
            if (rest != 5) return std::nullopt;
            e.store = bytes::GetLE32(s, 21);
            e.folder = static_cast<Folder>(s[25]);
            // A folder byte above Folder::Sent is refused.
            if (s[25] > static_cast<std::uint8_t>(Folder::Sent)) return std::nullopt;
            return e;
        case EntryKind::Message:
            if (rest != 9) return std::nullopt;
            e.store = bytes::GetLE32(s, 21);
            e.folder = static_cast<Folder>(s[25]);
            e.number = bytes::GetLE32(s, 26);
            // A message entry must name a folder that holds messages.
            if (!HoldsMessages(e.folder)) return std::nullopt;
            return e;
        case EntryKind::OneOff: {
            std::string all(reinterpret_cast<const char*>(s.data()) + 21, rest);
            std::vector<std::string> parts;
            std::size_t b = 0;
            for (std::size_t i = 0; i < all.size(); ++i)
                if (all[i] == 0) {
                    parts.push_back(all.substr(b, i - b));
                    b = i + 1;
                }
            // Exactly three texts, and the last one must end the data with its NUL: "a\0b\0c"
            // gives two parts and a trailing byte, so it is refused.
            if (parts.size() != 3 || b != all.size()) return std::nullopt;
            e.name = parts[0];
            e.type = parts[1];
            e.address = parts[2];
            return e;
        }
    }
    return std::nullopt;
}

std::string StoreEntry(std::uint32_t store) { return EntryBytes({EntryKind::Store, store}); }
std::string FolderEntry(std::uint32_t store, Folder f) { return EntryBytes({EntryKind::Folder, store, f}); }
std::string MessageEntry(const MessageKey& k) { return EntryBytes({EntryKind::Message, k.store, k.folder, k.number}); }
std::string SearchKey(std::string_view type, std::string_view address) {
    std::string k = text::Upper(type) + ":" + text::Upper(address);
    k.push_back('\0');
    return k;
}

// ---- messages ------------------------------------------------------------------------

std::string FormatMessage(const Message& m) {
    // Header, then the message's own properties, then each recipient row after an "R" line and
    // each attachment row after an "A" line. ParseMessage files every "P" line into the row opened
    // last, so this section order is what puts each value back in its row.
    std::string out(kMessageMagic);
    out += '\n';
    for (const Prop& p : m.props) out += "P " + FormatProp(p) + "\n";
    for (const Props& row : m.recipients) {
        out += "R\n";
        for (const Prop& p : row) out += "P " + FormatProp(p) + "\n";
    }
    for (const Props& row : m.attachments) {
        out += "A\n";
        for (const Prop& p : row) out += "P " + FormatProp(p) + "\n";
    }
    return out;
}

// Lines before the first "R" or "A" belong to the message; each "R" or "A" opens a new row that
// takes the lines after it. Blank lines are skipped.
Message ParseMessage(std::string_view data, const std::string& file) {
    auto lines = Lines(data);
    if (lines.empty() || lines[0] != kMessageMagic) throw Damaged(file, "not a message file");
    Message m;
    Props* into = &m.props;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view l = lines[i];
        if (l.empty()) continue;
        if (l == "R") {
            m.recipients.emplace_back();
            into = &m.recipients.back();
            continue;
        }
        if (l == "A") {
            m.attachments.emplace_back();
            into = &m.attachments.back();
            continue;
        }
        auto f = Fields(l);
        // A value line must have exactly three fields; empty texts are written as "%", so the
        // value field is never missing.
        if (f.size() != 3 || f[0] != "P") throw Damaged(file, "line " + std::to_string(i + 1) + ": not a value");
        Prop p = ParseProp(f[1], f[2], file, i + 1);
        // The duplicate check uses the id with PT_UNSPECIFIED, so the same id given twice within
        // one row is damage even with different types.
        if (Find(*into, CHANGE_PROP_TYPE(p.tag, PT_UNSPECIFIED)))
            throw Damaged(file, "line " + std::to_string(i + 1) + ": property given twice");
        into->push_back(std::move(p));
    }
    return m;
}

// Eight per property plus its byte length, over the message, its recipients and attachments,
// leaving out PR_MESSAGE_SIZE itself: a two-byte subject and one number give 8 + 2 + 8 = 18. This
// is not the file's size.
std::int64_t SizeOf(const Message& m) {
    std::int64_t n = 0;
    auto add = [&](const Props& ps) {
        for (const Prop& p : ps)
            if (PROP_ID(p.tag) != PROP_ID(PR_MESSAGE_SIZE)) n += 8 + static_cast<std::int64_t>(p.bytes.size());
    };
    add(m.props);
    for (const Props& r : m.recipients) add(r);
    for (const Props& a : m.attachments) add(a);
    return n;
}

// ---- profiles and the address book -------------------------------------------------

std::vector<Profile> Profiles() {
    // Shared lock for the read only; the list returned is a copy that later changes do not follow.
    Lock lock(false);
    return LoadProfiles();
}

// Each look-up takes its own shared lock through Profiles; names compare ignoring case and the
// first match wins.
std::optional<Profile> FindProfile(std::string_view name) {
    for (const Profile& p : Profiles())
        if (text::EqualsNoCase(p.name, name)) return p;
    return std::nullopt;
}

std::optional<Profile> DefaultProfile() {
    for (const Profile& p : Profiles())
        if (p.isDefault) return p;
    return std::nullopt;
}

std::optional<Profile> ProfileOfStore(std::uint32_t store) {
    for (const Profile& p : Profiles())
        if (p.store == store) return p;
    return std::nullopt;
}

// The new store number is one above the largest in use, then pushed past any store folder already
// on disk: with stores 1 and 3 it is 4, or 5 if stores/4 remains from a deleted profile. The first
// profile is always the default, and an empty display name becomes the profile name. Folders and
// counter are made before the profile list is written.
Profile AddProfile(const std::string& name, bool makeDefault, const std::string& display, const std::string& address) {
    if (name.empty()) throw std::invalid_argument("a profile needs a name");
    Lock lock(true);
    std::vector<Profile> ps = LoadProfiles();
    std::uint32_t store = 1;
    for (const Profile& p : ps) {
        if (text::EqualsNoCase(p.name, name)) throw std::invalid_argument("a profile named " + name + " exists");
        store = std::max(store, p.store + 1);
    }
    // A store folder left by a deleted profile is never taken over.
    while (files::Exists(StoreFolder(store))) ++store;
    // A duplicate name, ignoring case, was refused above with std::invalid_argument before
    // anything was written.
    Profile p{name, makeDefault || ps.empty(), display.empty() ? name : display, address, store};
    for (Folder f : kMessageFolders)
        if (!files::CreateDirectories(FolderPath(store, f), 0700))
            throw std::runtime_error(FolderPath(store, f) + ": " + files::ErrorText(files::GetLastError()));
    // The counter starts at 1 because both TakeMessageNumber and LoadMessage refuse message number
    // 0.
    WriteFile(text::JoinPath(StoreFolder(store), "store"), std::string(kStoreMagic) + "\nnext 1\n");
    if (p.isDefault)
        for (Profile& q : ps) q.isDefault = false;
    ps.push_back(p);
    WriteFile(text::JoinPath(DataFolder(), "profiles"), FormatProfiles(ps));
    return p;
}

// Marks the profile matching `name`, ignoring case, as default and clears every other; with no
// match it throws NotFound and the file is left as it was.
void SetDefaultProfile(std::string_view name) {
    Lock lock(true);
    std::vector<Profile> ps = LoadProfiles();
    bool found = false;
    for (Profile& p : ps) {
        p.isDefault = text::EqualsNoCase(p.name, name);
        found = found || p.isDefault;
    }
    if (!found) throw NotFound("no profile " + std::string(name));
    WriteFile(text::JoinPath(DataFolder(), "profiles"), FormatProfiles(ps));
}

// The profile list is rewritten first, then the store's message files are removed; a failed file
// removal throws, a failed folder removal is ignored. Deleting the default profile leaves no
// profile marked default.
void DeleteProfile(std::string_view name) {
    Lock lock(true);
    std::vector<Profile> ps = LoadProfiles();
    auto it = std::find_if(ps.begin(), ps.end(), [&](const Profile& p) { return text::EqualsNoCase(p.name, name); });
    if (it == ps.end()) throw NotFound("no profile " + std::string(name));
    std::uint32_t store = it->store;
    ps.erase(it);
    WriteFile(text::JoinPath(DataFolder(), "profiles"), FormatProfiles(ps));
    for (Folder f : kMessageFolders) {
        for (const files::FindData& d : files::FindAll(text::JoinPath(FolderPath(store, f), "*.msg"), 0xFF))
            RemoveFile(text::JoinPath(FolderPath(store, f), d.name));
        (void)files::RemoveDirectory(FolderPath(store, f));
    }
    // The store folder itself stays (with its counter), so its number is
    // never given to a new profile whose messages an old identifier could open.
}

// Profiles come first, each as an SMTP contact numbered by its store, then the address book's own
// contacts, all read under one shared lock.
std::vector<Contact> AddressBook() {
    Lock lock(false);
    std::vector<Contact> out;
    for (const Profile& p : LoadProfiles()) out.push_back({p.store, p.display, "SMTP", p.address});
    for (Contact& c : LoadOtherContacts()) out.push_back(std::move(c));
    return out;
}

// The first contact with that number in AddressBook's order is returned.
std::optional<Contact> FindContact(std::uint32_t number) {
    for (Contact& c : AddressBook())
        if (c.number == number) return c;
    return std::nullopt;
}

// The number is one above the largest extra contact and never below kFirstOtherContact. The whole
// file is rewritten under the exclusive lock.
Contact AddContact(const std::string& display, const std::string& type, const std::string& address) {
    Lock lock(true);
    std::vector<Contact> cs = LoadOtherContacts();
    std::uint32_t n = kFirstOtherContact;
    for (const Contact& c : cs) n = std::max(n, c.number + 1);
    cs.push_back({n, display, type, address});
    SaveOtherContacts(cs);
    return cs.back();
}

// ---- folders' messages ---------------------------------------------------------------

std::vector<std::uint32_t> ListMessages(std::uint32_t store, Folder f) {
    // Takes no lock; callers hold one. Only files whose stem is a canonical decimal above zero
    // count: "7.msg" is kept, "07.msg", "0.msg" and "x.msg" are skipped; the numbers come back
    // ascending.
    std::vector<std::uint32_t> out;
    if (!HoldsMessages(f)) return out;
    for (const files::FindData& d : files::FindAll(text::JoinPath(FolderPath(store, f), "*.msg"), 0xFF)) {
        std::string stem = d.name.substr(0, d.name.size() - 4);
        if (auto n = ParseNumber<std::uint32_t>(stem); n && *n > 0 && std::to_string(*n) == stem) out.push_back(*n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<std::uint32_t, Message>> ReadFolder(std::uint32_t store, Folder f,
                                                          std::vector<std::string>* refused) {
    // With `refused` null a damaged message aborts the read with Damaged; otherwise its error text
    // is collected and the remaining messages are still read. A file gone between listing and
    // reading is skipped.
    Lock lock(false);
    std::vector<std::pair<std::uint32_t, Message>> out;
    for (std::uint32_t n : ListMessages(store, f)) {
        try {
            if (auto m = LoadMessage({store, f, n})) out.emplace_back(n, std::move(*m));
        } catch (const Damaged& e) {
            if (!refused) throw;
            refused->push_back(e.what());
        }
    }
    return out;
}

std::optional<Message> ReadMessage(const MessageKey& k) {
    Lock lock(false);
    // A missing message gives nullopt; a damaged one throws Damaged.
    return LoadMessage(k);
}

std::uint32_t CreateMessage(std::uint32_t store, Folder f, const Message& m) {
    // The folder is checked before the lock is taken, so a bad folder costs no lock.
    if (!HoldsMessages(f)) throw std::invalid_argument("that folder holds no messages");
    Lock lock(true);
    // A fresh store-wide number, so the new file never overwrites another message.
    MessageKey k{store, f, TakeMessageNumber(store)};
    SaveMessage(k, m);
    return k.number;
}

void WriteMessage(const MessageKey& k, const Message& m) {
    Lock lock(true);
    // Only an existing message is replaced; its key stays the same.
    if (!HoldsMessages(k.folder) || !files::FileExists(MessagePath(k))) throw NotFound("no such message");
    SaveMessage(k, m);
}

void DeleteMessage(const MessageKey& k) {
    Lock lock(true);
    if (!HoldsMessages(k.folder) || !files::FileExists(MessagePath(k))) throw NotFound("no such message");
    RemoveFile(MessagePath(k));
}

// The message keeps its number in the new folder; every new message takes a fresh number from the
// store counter, so no other folder of the store uses it. The new file is written before the old
// one is removed, and a move to the same folder writes nothing.
MessageKey MoveMessage(const MessageKey& k, Folder to) {
    Lock lock(true);
    auto m = LoadMessage(k);
    if (!m || !HoldsMessages(to)) throw NotFound("no such message");
    if (to == k.folder) return k;
    MessageKey n{k.store, to, k.number};
    SaveMessage(n, *m);
    RemoveFile(MessagePath(k));
    return n;
}

// The copy takes a new number, so copying into the same folder gives a second message there.
MessageKey CopyMessage(const MessageKey& k, Folder to) {
    Lock lock(true);
    auto m = LoadMessage(k);
    if (!m || !HoldsMessages(to)) throw NotFound("no such message");
    MessageKey n{k.store, to, TakeMessageNumber(k.store)};
    SaveMessage(n, *m);
    return n;
}

// ---- sending and delivery ------------------------------------------------------------

MessageKey DeliverTo(const Profile& p, Message m) {
    // Exclusive lock held for the whole delivery, as DeliverLocked needs.
    Lock lock(true);
    return DeliverLocked(p, std::move(m));
}

// Builds a message from a plain Mail: sender and sent-representing from the mail's sender fields,
// one TO row naming `to` by its contact entry, and each file as an attachment by value numbered
// from 0. The message is built before the lock is taken; only the delivery runs under it.
MessageKey DeliverMail(const Profile& to, const Mail& mail) {
    Message m;
    SetBytes(m.props, PR_MESSAGE_CLASS, "IPM.Note");
    SetBytes(m.props, PR_SUBJECT, mail.subject);
    SetBytes(m.props, PR_BODY, mail.body);
    SetNumber(m.props, PR_IMPORTANCE, IMPORTANCE_NORMAL);
    // The same name and address go into both the sender and the sent-representing properties.
    for (auto [name, addr] : {std::pair{PR_SENDER_NAME, PR_SENDER_EMAIL_ADDRESS},
                              std::pair{PR_SENT_REPRESENTING_NAME, PR_SENT_REPRESENTING_EMAIL_ADDRESS}}) {
        SetBytes(m.props, name, mail.fromName);
        SetBytes(m.props, addr, mail.fromAddress);
    }
    SetBytes(m.props, PR_SENDER_ADDRTYPE, "SMTP");
    SetBytes(m.props, PR_SENT_REPRESENTING_ADDRTYPE, "SMTP");
    Props me;
    SetNumber(me, PR_ROWID, 0);
    SetBytes(me, PR_DISPLAY_NAME, to.display);
    SetBytes(me, PR_ADDRTYPE, "SMTP");
    SetBytes(me, PR_EMAIL_ADDRESS, to.address);
    SetBytes(me, PR_ENTRYID, EntryBytes({EntryKind::Contact, to.store}));
    SetNumber(me, PR_RECIPIENT_TYPE, MAPI_TO);
    m.recipients.push_back(std::move(me));
    std::int64_t n = 0;
    for (const auto& [name, content] : mail.files) {
        Props a;
        SetNumber(a, PR_ATTACH_NUM, n++);
        SetNumber(a, PR_ATTACH_METHOD, ATTACH_BY_VALUE);
        SetBytes(a, PR_DISPLAY_NAME, name);
        SetBytes(a, PR_ATTACH_FILENAME, name);
        SetBytes(a, PR_ATTACH_LONG_FILENAME, name);
        SetNumber(a, PR_RENDERING_POSITION, -1);
        SetBytes(a, PR_ATTACH_DATA_BIN, content);
        m.attachments.push_back(std::move(a));
    }
    Lock lock(true);
    return DeliverLocked(to, std::move(m));
}

// Sends the message at `k` from its store. Recipient rows owned by a profile get one delivered
// copy per owning store, however often that store is named; rows no profile owns go together into
// one queued message. The sender's file is then removed and, when PR_SENTMAIL_ENTRYID names a
// message folder of the same store, saved there under the same number; otherwise no sender's copy
// remains. A message with no recipients is refused before anything changes.
SubmitResult Submit(const MessageKey& k) {
    Lock lock(true);
    auto m = LoadMessage(k);
    if (!m) throw NotFound("no such message");
    if (m->recipients.empty()) throw std::invalid_argument("the message has no recipients");
    std::vector<Profile> profiles = LoadProfiles();
    auto sender = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.store == k.store; });
    std::int64_t now = Now();
    SetNumber(m->props, PR_CLIENT_SUBMIT_TIME, now);
    // With no profile owning the store, the sender properties are left as the message had them.
    if (sender != profiles.end()) SetSender(*m, *sender);

    SubmitResult result;
    std::set<std::uint32_t> done;
    // The queued message carries every property but only the rows that no profile owns.
    Message unowned = *m;
    unowned.recipients.clear();
    for (const Props& row : m->recipients) {
        auto owner = OwnerOf(row, profiles);
        if (!owner) {
            unowned.recipients.push_back(row);
            continue;
        }
        // A second row owned by a store already delivered to adds no copy.
        if (!done.insert(owner->store).second) continue;
        Message copy = *m;
        // Blind copies show only to their own recipient.
        std::erase_if(copy.recipients, [&](const Props& r) {
            if (Number(r, PR_RECIPIENT_TYPE, MAPI_TO) != MAPI_BCC) return false;
            auto o = OwnerOf(r, profiles);
            return !o || o->store != owner->store;
        });
        result.delivered.push_back(DeliverLocked(*owner, std::move(copy)));
    }
    // Queued only when some row had no owner, and then just once for all of them.
    if (!unowned.recipients.empty()) {
        QueueLocked(unowned);
        result.queued = true;
    }

    // The sender's copy: read, no longer pending.
    ULONG flags = static_cast<ULONG>(Number(m->props, PR_MESSAGE_FLAGS));
    // Pending flags cleared, read and from-me set, on the sender's copy only; the delivered copies
    // were made above.
    flags = (flags & ~(MSGFLAG_UNSENT | MSGFLAG_SUBMIT | MSGFLAG_UNMODIFIED)) | MSGFLAG_READ | MSGFLAG_FROMME;
    SetNumber(m->props, PR_MESSAGE_FLAGS, flags);
    std::optional<Entry> sentTo;
    if (const Prop* s = Find(m->props, PR_SENTMAIL_ENTRYID)) sentTo = ParseEntry(s->bytes.data(), s->bytes.size());
    // The sender's file goes before the Sent Items save; the save reuses k.number, which no other
    // folder of the store holds.
    RemoveFile(MessagePath(k));
    if (sentTo && sentTo->kind == EntryKind::Folder && sentTo->store == k.store && HoldsMessages(sentTo->folder)) {
        MessageKey s{k.store, sentTo->folder, k.number};
        SaveMessage(s, std::move(*m));
        result.sent = s;
    }
    return result;
}

// Queued messages in ascending queue-number order, each with its file name; a file gone between
// listing and reading is skipped, a damaged one throws Damaged.
std::vector<std::pair<std::string, Message>> Outgoing() {
    Lock lock(false);
    std::string folder = text::JoinPath(DataFolder(), "outgoing");
    std::vector<std::pair<std::uint32_t, std::string>> names;
    for (const files::FindData& d : files::FindAll(text::JoinPath(folder, "*.msg"), 0xFF))
        if (auto n = ParseNumber<std::uint32_t>(d.name.substr(0, d.name.size() - 4))) names.emplace_back(*n, d.name);
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, Message>> out;
    for (const auto& [n, name] : names) {
        std::string file = text::JoinPath(folder, name);
        if (auto data = ReadFile(file)) out.emplace_back(name, ParseMessage(*data, file));
    }
    return out;
}

std::string QueueOutgoing(const Message& m) {
    // The exclusive lock guards the counter's read and rewrite in QueueLocked.
    Lock lock(true);
    return QueueLocked(m);
}

// Every file of the mail system lives under this folder, including the state lock file that Lock
// takes.
std::string DataFolder() { return root::Sub("mapi"); }
std::string FolderPath(std::uint32_t store, Folder f) { return text::JoinPath(StoreFolder(store), FolderDir(f)); }

}  // namespace orvo::mapi::store
