/*
 * Keeps a simulated post office in a folder tree: a "directory" file with the users, address books
 * and gateway word, a "mail" folder with a subfolder per user (lowercased name) holding container
 * folders, and "gateway" and "undeliverable" queue folders. Each message is one file named by its
 * eight-digit number, written whole under a name not yet taken. Changes read and rewrite files
 * under the post office's exclusive lock, while listings take it shared, and each method reads the
 * directory afresh. Names pass through Native between the Windows-1252 texts callers use and the
 * file system's UTF-8.
 */
#include "platform/standins/vim/post_office.h"

#include <algorithm>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/random/random.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/text.h"
#include "platform/standins/vim/password.h"

namespace orvo::vim {
namespace {

// Entries inside the post-office folder; a user's containers live under kMailFolder/<lowercased
// user>/<container>.
constexpr const char* kDirectoryFile = "directory";
constexpr const char* kMailFolder = "mail";
constexpr const char* kGatewayFolder = "gateway";
constexpr const char* kUndeliverableFolder = "undeliverable";
constexpr const char* kMessageExt = ".msg";
// Limits in bytes: user and folder names up to 64, display texts (display names, book and entry
// names, the gateway word) up to 255.
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxDisplayBytes = 255;

// Reads the system's last error, so it must be called right after the failing call, before
// anything else can change that error.
[[noreturn]] void FileFailure(const std::string& what, const std::string& path) {
    throw std::runtime_error("cannot " + what + " " + path + ": " + files::ErrorText(files::GetLastError()));
}

// Every path part built from a caller's name goes through this conversion, so the same name always
// maps to the same folder.
std::string Native(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

// Holds the post office's lock for one operation.
class Locked {
public:
    // A lock that cannot be taken throws, so no operation runs unlocked; the lock lives as long as
    // this object, so each caller holds it to the end of its scope.
    Locked(const std::string& folder, bool exclusive) : lock_(root::StateLockFile(folder), exclusive) {
        if (!lock_.ok()) FileFailure("lock the post office", folder);
    }

private:
    files::StateLock lock_;
};

void MakeFolders(const std::string& path) {
    // An existing folder counts as success, so callers may ask for folders that are already there.
    if (!files::CreateDirectories(path, 0700) && !files::DirectoryExists(path)) FileFailure("create", path);
}

// Reads a whole file; none when it is not there.
std::optional<std::string> ReadFile(const std::string& path) {
    std::string bytes;
    if (files::ReadWholeFile(path, &bytes)) return bytes;
    // Only a missing file is normal; any other read failure throws.
    if (files::IsNotFound(files::GetLastError())) return std::nullopt;
    FileFailure("read", path);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    if (!files::WriteWholeFile(path, bytes, 0600)) FileFailure("write", path);
}

// Writes a file under a name no file may hold yet: the whole file is made
// beside it and renamed into place by a rename that never replaces, so a
// number taken twice fails (kErrorAlreadyExists) instead of losing a message.
void WriteNewFile(const std::string& folder, const std::string& name, const std::string& bytes) {
    const std::string path = text::JoinPath(folder, name);
    files::Replacement r = files::Replacement::Begin(path);
    if (!r || !files::SetPermissions(r.file(), 0600) || !files::WriteFully(r.file(), bytes.data(), bytes.size()) ||
        !r.CommitAsNew(name))
        FileFailure("write", path);
}

// Every entry of a folder that matches `pattern`; none when the folder or
// a match is not there. A listing the system refuses (a folder that cannot
// be opened or read) throws with the reason: it is never an empty folder.
std::vector<files::FindData> ListFolder(const std::string& folder, const std::string& pattern) {
    std::vector<files::FindData> all;
    files::Finder finder;
    files::FindData d;
    for (bool ok = finder.First(text::JoinPath(folder, pattern), 0xFF, &d); ok; ok = finder.Next(&d)) all.push_back(d);
    // The finder leaves the reason it stopped in the last error: finding nothing or running out of
    // entries is the normal end, and any other code means the listing broke off.
    const std::uint32_t e = files::GetLastError();
    if (e != files::kErrorFileNotFound && e != files::kErrorPathNotFound && e != files::kErrorNoMoreFiles)
        FileFailure("list the folder", folder);
    return all;
}

// Re-throws with the file's path, so the error names which message file is bad.
store::Message ParseMessage(const std::string& path, const std::string& bytes) {
    try {
        return store::ReadMessage(bytes);
    } catch (const store::Damaged& e) {
        throw store::Damaged(path, e.reason());
    }
}

// Zero-padded to eight digits: 42 gives "00000042.msg", the only form NumbersIn accepts.
std::string MessageFileName(std::uint32_t number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08u%s", number, kMessageExt);
    return buf;
}

// The numbers of the message files in a folder, ascending; names of any
// other form are not messages of ours and are left alone.
std::vector<std::uint32_t> NumbersIn(const std::string& folder) {
    std::vector<std::uint32_t> out;
    for (const files::FindData& f : ListFolder(folder, "*.msg")) {
        const std::string& n = f.name;
        if (f.attributes & files::kAttrDirectory) continue;
        // Exactly eight characters then ".msg": "00000042.msg" passes, while "42.msg" or
        // "123456789.msg" is skipped.
        if (n.size() != 12 || n.substr(8) != kMessageExt) continue;
        if (!std::all_of(n.begin(), n.begin() + 8, [](char c) { return c >= '0' && c <= '9'; })) continue;
        out.push_back(static_cast<std::uint32_t>(std::stoul(n.substr(0, 8))));
    }
    // Sorted because listing order is up to the system; callers take back() as the highest.
    std::sort(out.begin(), out.end());
    return out;
}

// Subfolders of `folder` (their Windows-1252 names), in name order.
std::vector<std::string> FoldersIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const files::FindData& f : ListFolder(folder, "*")) {
        // Dot names are skipped, which also hides "." and ".."; plain files are no containers.
        if (!(f.attributes & files::kAttrDirectory) || f.name == "." || f.name == ".." || f.name[0] == '.') continue;
        out.push_back(text::Utf8ToAnsi(f.name));
    }
    std::sort(out.begin(), out.end(),
              [](const std::string& a, const std::string& b) { return text::CompareNoCase(a, b) < 0; });
    return out;
}

// Redraws until nonzero, so a stored stamp is never 0.
std::uint32_t NewStamp() {
    std::uint32_t s = 0;
    while (s == 0) s = random::Next32();
    return s;
}

// Files messages into a folder under numbers from `next` on.
std::vector<store::Message> FileInto(const std::string& folder, std::uint32_t next, std::vector<store::Message> ms) {
    MakeFolders(folder);
    for (store::Message& m : ms) {
        // Checked per message: filing three messages from 99999998 writes two and then throws,
        // leaving those two filed. A number past 99999999 would need nine digits and NumbersIn
        // would not list it; next == 0 catches a count that wrapped.
        if (next == 0 || next > 99999999) throw std::runtime_error("no message number left in " + folder);
        m.number = next++;
        m.stamp = NewStamp();
        // WriteNewFile fails rather than overwrite a number already taken.
        WriteNewFile(folder, MessageFileName(m.number), store::WriteMessage(m));
    }
    return ms;
}

// With refused given, a damaged file adds its error text there and the rest are still read;
// without it the first damaged file throws. Files gone between listing and reading are skipped.
std::vector<store::Message> ReadAllIn(const std::string& folder, std::vector<std::string>* refused) {
    std::vector<store::Message> out;
    for (std::uint32_t n : NumbersIn(folder)) {
        const std::string path = text::JoinPath(folder, MessageFileName(n));
        auto bytes = ReadFile(path);
        if (!bytes) continue;  // gone meanwhile
        try {
            out.push_back(ParseMessage(path, *bytes));
        } catch (const store::Damaged& e) {
            if (!refused) throw;
            refused->push_back(e.what());
        }
    }
    return out;
}

std::uint32_t NextIn(const std::string& folder) {
    auto ns = NumbersIn(folder);
    // One above the highest in this one folder; the queue folders number on their own, apart from
    // users.
    return ns.empty() ? 1 : ns.back() + 1;
}

// Any byte from 0x20 up passes, so non-ASCII text is allowed; only length and control characters
// are checked.
bool ValidDisplay(std::string_view s) {
    return s.size() <= kMaxDisplayBytes &&
           std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

std::string PostOffice::DefaultPath() { return text::JoinPath(root::Sub("vim"), "postoffice"); }

// No space is allowed, so a user name can never end in " at <gateway>" and overlap a gateway
// address in RouteIn.
bool PostOffice::ValidUserName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

bool PostOffice::ValidFolderName(std::string_view name) {
    // A leading dot would make the folder invisible to FoldersIn; a trailing space and path or
    // wildcard characters are refused too.
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.' || name.back() == ' ') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
               c == '"' || c == '<' || c == '>' || c == '|';
    });
}

// An empty gateway word is allowed; then no address routes to the gateway.
PostOffice PostOffice::Create(const std::string& path, std::string_view gateway) {
    if (path.empty()) throw std::invalid_argument("no post-office folder given");
    if (gateway.find(' ') != std::string_view::npos || !ValidDisplay(gateway))
        throw std::invalid_argument("the gateway word must be one word");
    if (Find(path)) throw std::invalid_argument("a post office exists already at " + path);
    const std::string folder = files::ResolveCase(path);
    MakeFolders(folder);
    PostOffice po(folder);
    // Checked again under the exclusive lock: of two creators that both passed Find, the second
    // throws here.
    Locked lock(folder, true);
    if (files::Exists(text::JoinPath(folder, kDirectoryFile)))
        throw std::invalid_argument("a post office exists already at " + path);
    MakeFolders(text::JoinPath(folder, kMailFolder));
    MakeFolders(text::JoinPath(folder, kGatewayFolder));
    MakeFolders(text::JoinPath(folder, kUndeliverableFolder));
    store::Directory d;
    d.gateway = std::string(gateway);
    // The directory file is written last, and Find recognises a post office only by it, so a
    // creation that failed earlier is not found.
    WriteFile(text::JoinPath(folder, kDirectoryFile), store::WriteDirectory(d));
    return po;
}

std::optional<PostOffice> PostOffice::Find(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::string folder = files::ResolveCase(files::FullPath(path));
    if (!files::DirectoryExists(folder)) return std::nullopt;
    // A folder without the directory file is no post office.
    if (!files::FileExists(files::ResolveCase(text::JoinPath(folder, kDirectoryFile)))) return std::nullopt;
    return PostOffice(folder);
}

std::string PostOffice::DirectoryFile() const { return text::JoinPath(path_, kDirectoryFile); }

store::Directory PostOffice::ReadDirectory() const {
    const std::string path = DirectoryFile();
    auto bytes = ReadFile(path);
    if (!bytes) throw store::Damaged(path, "the directory file is missing");
    try {
        return store::ReadDirectory(*bytes);
    } catch (const store::Damaged& e) {
        throw store::Damaged(path, e.reason());
    }
}

std::vector<std::string> PostOffice::BookNames() const {
    // The "Post Office" book always comes first; it is built from the users, not stored among the
    // books.
    std::vector<std::string> out{kPostOfficeBook};
    for (const store::Book& b : ReadDirectory().books) out.push_back(b.name);
    return out;
}

std::optional<std::vector<store::BookEntry>> PostOffice::BookEntries(std::string_view book) const {
    const store::Directory d = ReadDirectory();
    if (text::EqualsNoCase(book, kPostOfficeBook)) {
        std::vector<store::BookEntry> out;
        // Each user's entry carries its name as both name and address, which RouteIn resolves back
        // to that user.
        for (const store::User& u : d.users) out.push_back({u.name, u.name});
        return out;
    }
    for (const store::Book& b : d.books)
        if (text::EqualsNoCase(b.name, book)) return b.entries;
    return std::nullopt;
}

std::optional<store::User> PostOffice::FindUser(std::string_view name) const {
    for (store::User& u : ReadDirectory().users)
        if (text::EqualsNoCase(u.name, name)) return std::move(u);
    return std::nullopt;
}

void PostOffice::AddUser(std::string_view name, std::string_view display, std::string_view pw) {
    if (!ValidUserName(name))
        throw std::invalid_argument("a user name is 1 to 64 letters, digits, '.', '-' or '_', not starting with '.'");
    if (!ValidDisplay(display))
        throw std::invalid_argument("the display name is too long or holds a control character");
    // Read, change and rewrite happen under one exclusive lock, so two concurrent calls cannot
    // both pass the duplicate check.
    Locked lock(path_, true);
    store::Directory d = ReadDirectory();
    for (const store::User& u : d.users)
        if (text::EqualsNoCase(u.name, name)) throw std::invalid_argument("the user " + std::string(name) + " exists");
    // Only the salted hash is stored.
    d.users.push_back({std::string(name), std::string(display), password::Hash(pw)});
    WriteFile(text::JoinPath(path_, kDirectoryFile), store::WriteDirectory(d));
    // Made after the directory is written; Containers and FindContainer report the inbox even
    // while its folder is missing, and filing creates it.
    MakeFolders(text::JoinPath(path_, kMailFolder, Native(text::Lower(name)), Native(kInbox)));
}

// An unknown user and a wrong password both give false.
bool PostOffice::CheckPassword(std::string_view user, std::string_view pw) const {
    auto u = FindUser(user);
    return u && password::Matches(pw, u->passwordHash);
}

void PostOffice::AddEntry(std::string_view book, std::string_view name, std::string_view address) {
    if (book.empty() || !ValidDisplay(book) || text::EqualsNoCase(book, kPostOfficeBook))
        throw std::invalid_argument("entries are added to a book of a name other than \"Post Office\"");
    if (name.empty() || !ValidDisplay(name) || address.empty() || address.size() > 1023 || !ValidDisplay(name))
        throw std::invalid_argument("an entry needs a name (at most 255 bytes) and an address (at most 1023 bytes)");
    Locked lock(path_, true);
    store::Directory d = ReadDirectory();
    auto b = std::find_if(d.books.begin(), d.books.end(),
                          [&](const store::Book& x) { return text::EqualsNoCase(x.name, book); });
    // A book is created with its first entry, under the name as given; later calls find it
    // case-insensitively.
    if (b == d.books.end()) b = d.books.insert(d.books.end(), store::Book{std::string(book), {}});
    for (const store::BookEntry& e : b->entries)
        if (text::EqualsNoCase(e.name, name))
            throw std::invalid_argument("the book " + b->name + " holds " + std::string(name) + " already");
    b->entries.push_back({std::string(name), std::string(address)});
    WriteFile(text::JoinPath(path_, kDirectoryFile), store::WriteDirectory(d));
}

// Users are tried first, case-insensitively; otherwise an address ending in " at " plus the
// gateway word goes to the gateway. With gateway "smtp", "bob at SMTP" routes to Gateway, but " at
// smtp" alone does not, since the address must be longer than the tail.
Route PostOffice::RouteIn(const store::Directory& d, std::string_view address, const store::User** user) {
    for (const store::User& u : d.users)
        if (text::EqualsNoCase(u.name, address)) {
            // Points into d.users, so it is valid only while d lives unchanged.
            if (user) *user = &u;
            return Route::User;
        }
    if (!d.gateway.empty()) {
        const std::string tail = " at " + d.gateway;
        if (address.size() > tail.size() && text::EqualsNoCase(address.substr(address.size() - tail.size()), tail))
            return Route::Gateway;
    }
    return Route::Undeliverable;
}

Route PostOffice::RouteOf(std::string_view address) const { return RouteIn(ReadDirectory(), address, nullptr); }

// The inbox is listed even when its folder is not there yet, and the list is then re-sorted
// case-insensitively.
std::vector<std::string> PostOffice::Containers(std::string_view user) const {
    auto out = FoldersIn(text::JoinPath(path_, kMailFolder, Native(text::Lower(user))));
    if (std::none_of(out.begin(), out.end(), [](const std::string& s) { return text::EqualsNoCase(s, kInbox); })) {
        out.push_back(kInbox);
        std::sort(out.begin(), out.end(),
                  [](const std::string& a, const std::string& b) { return text::CompareNoCase(a, b) < 0; });
    }
    return out;
}

std::optional<std::string> PostOffice::FindContainer(std::string_view user, std::string_view container) const {
    for (std::string& c : FoldersIn(text::JoinPath(path_, kMailFolder, Native(text::Lower(user)))))
        if (text::EqualsNoCase(c, container)) return std::move(c);
    // Every user has an inbox, folder or not.
    if (text::EqualsNoCase(container, kInbox)) return std::string(kInbox);
    return std::nullopt;
}

std::vector<std::uint32_t> PostOffice::Numbers(std::string_view user, std::string_view container) const {
    auto c = FindContainer(user, container);
    if (!c) return {};
    return NumbersIn(text::JoinPath(path_, kMailFolder, Native(text::Lower(user)), Native(*c)));
}

std::string PostOffice::MessagePath(std::string_view user, std::string_view container, std::uint32_t number) const {
    const std::string userFolder = text::JoinPath(path_, kMailFolder, Native(text::Lower(user)));
    // The name as stored is the common case: no listing of the folders.
    std::string folder = text::JoinPath(userFolder, Native(container));
    // A case-insensitive match is looked for only when the exact folder is missing; with none, the
    // path keeps the given name and reading it finds no file.
    if (!files::DirectoryExists(folder))
        if (auto c = FindContainer(user, container)) folder = text::JoinPath(userFolder, Native(*c));
    return text::JoinPath(folder, MessageFileName(number));
}

std::optional<store::Message> PostOffice::Read(std::string_view user, std::string_view container, std::uint32_t number,
                                               std::optional<std::uint32_t> stamp) const {
    const std::string path = MessagePath(user, container, number);
    auto bytes = ReadFile(path);
    if (!bytes) return std::nullopt;
    store::Message m = ParseMessage(path, *bytes);
    // The file's own number must match its name; a mismatch is damage, not absence.
    if (m.number != number) throw store::Damaged(path, "holds message number " + std::to_string(m.number));
    // A different stamp means this number now holds another message, reported as not found.
    if (stamp && m.stamp != *stamp) return std::nullopt;
    return m;
}

namespace {
// The highest message number among a user's containers.
std::uint32_t HighestNumber(const std::string& userFolder) {
    // New numbers come from the highest in any of the user's containers, so numbers stay distinct
    // across containers and Move can keep a message's number. Example: Inbox holds 3 and 7,
    // Archive holds 12; the next message gets 13.
    std::uint32_t high = 0;
    for (const std::string& c : FoldersIn(userFolder)) {
        auto ns = NumbersIn(text::JoinPath(userFolder, Native(c)));
        if (!ns.empty()) high = std::max(high, ns.back());
    }
    return high;
}

// Files into a user's container with the post office locked.
std::vector<store::Message> FileForUser(const std::string& po, const std::string& userName, std::string_view container,
                                        std::vector<store::Message> ms) {
    const std::string userFolder = text::JoinPath(po, kMailFolder, Native(text::Lower(userName)));
    // The caller must hold the exclusive lock. An existing container matched case-insensitively
    // keeps its stored spelling, so "inbox" files into "Inbox"; otherwise a folder of the given
    // name is made.
    std::string stored(container);
    for (const std::string& c : FoldersIn(userFolder))
        if (text::EqualsNoCase(c, container)) stored = c;
    return FileInto(text::JoinPath(userFolder, Native(stored)), HighestNumber(userFolder) + 1, std::move(ms));
}
}  // namespace

std::vector<store::Message> PostOffice::File(std::string_view user, std::string_view container,
                                             std::vector<store::Message> messages) {
    if (!ValidFolderName(container))
        throw std::invalid_argument("\"" + std::string(container) + "\" cannot name a folder");
    Locked lock(path_, true);
    const store::Directory d = ReadDirectory();
    const store::User* u = nullptr;
    // The user is matched case-insensitively, and the stored name builds the path.
    if (RouteIn(d, user, &u) != Route::User) throw std::invalid_argument("no user " + std::string(user));
    return FileForUser(path_, u->name, container, std::move(messages));
}

int PostOffice::Send(std::string_view sender, const store::Message& message) {
    Locked lock(path_, true);
    const store::Directory d = ReadDirectory();
    const store::User* from = nullptr;
    if (RouteIn(d, sender, &from) != Route::User) throw std::invalid_argument("no user " + std::string(sender));
    store::Message base = message;
    // The sender comes from the directory entry, whatever the message said.
    base.sender = {from->display, from->name};
    // Every user copy starts unread.
    base.flags |= store::kFlagUnread;

    std::vector<const store::User*> users;  // in recipient order, each once
    // userOf[i] is the user recipient i routes to, null for gateway and undeliverable addresses; a
    // user named twice still gets one copy.
    std::vector<const store::User*> userOf(message.recipients.size(), nullptr);
    store::Message gateway = base, undeliverable = base;
    gateway.recipients.clear();
    undeliverable.recipients.clear();
    for (std::size_t i = 0; i < message.recipients.size(); ++i) {
        const store::Recipient& r = message.recipients[i];
        const store::User* u = nullptr;
        switch (RouteIn(d, r.who.address, &u)) {
            case Route::User:
                userOf[i] = u;
                if (std::find(users.begin(), users.end(), u) == users.end()) users.push_back(u);
                break;
            case Route::Gateway: gateway.recipients.push_back(r); break;
            case Route::Undeliverable: undeliverable.recipients.push_back(r); break;
        }
    }
    int copies = 0;
    for (const store::User* u : users) {
        // A blind copy's recipient sees itself, nobody else's.
        store::Message copy = base;
        copy.recipients.clear();
        // Example: To alice, Bcc bob, Bcc carol. Alice's copy lists alice; bob's lists alice and
        // bob; carol's lists alice and carol.
        for (std::size_t i = 0; i < message.recipients.size(); ++i)
            if (message.recipients[i].cls != store::kClassBcc || userOf[i] == u)
                copy.recipients.push_back(message.recipients[i]);
        // Each copy gets its own number in that user's inbox, under the lock already held here.
        FileForUser(path_, u->name, kInbox, {std::move(copy)});
        ++copies;
    }
    // Each queue copy holds only the recipients routed there and is filed once, not once per
    // recipient.
    for (store::Message* q : {&gateway, &undeliverable}) {
        if (q->recipients.empty()) continue;
        // Queued copies are not marked unread.
        q->flags &= ~store::kFlagUnread;
        const std::string folder = text::JoinPath(path_, q == &gateway ? kGatewayFolder : kUndeliverableFolder);
        FileInto(folder, NextIn(folder), {*q});
        ++copies;
    }
    // One per distinct user plus one per nonempty queue: two users and a gateway recipient give 3.
    return copies;
}

bool PostOffice::MarkRead(std::string_view user, std::string_view container, std::uint32_t number,
                          std::uint32_t stamp) {
    Locked lock(path_, true);
    // Under the same lock: a missing message or a different stamp gives false, a damaged one
    // throws.
    auto m = Read(user, container, number, stamp);
    if (!m) return false;
    if (m->flags & store::kFlagUnread) {
        m->flags &= ~store::kFlagUnread;
        // Rewritten only when the flag changes, over the file under its own number.
        WriteFile(MessagePath(user, container, number), store::WriteMessage(*m));
    }
    return true;
}

bool PostOffice::SetPriority(std::string_view user, std::string_view container, std::uint32_t number,
                             std::uint32_t stamp, std::uint16_t priority) {
    // Priority is 0, 1 or 2.
    if (priority > 2) throw std::invalid_argument("priority out of range");
    Locked lock(path_, true);
    auto m = Read(user, container, number, stamp);
    if (!m) return false;
    if (m->priority != priority) {
        m->priority = priority;
        WriteFile(MessagePath(user, container, number), store::WriteMessage(*m));
    }
    return true;
}

bool PostOffice::Move(std::string_view user, std::string_view container, std::uint32_t number, std::uint32_t stamp,
                      std::string_view folder) {
    if (!ValidFolderName(folder)) throw std::invalid_argument("\"" + std::string(folder) + "\" cannot name a folder");
    Locked lock(path_, true);
    // Read first: a damaged message is refused, not carried along.
    if (!Read(user, container, number, stamp)) return false;
    // Resolves the source folder's case the same way Read did.
    const std::string from = MessagePath(user, container, number);
    auto target = FindContainer(user, folder);
    const std::string userFolder = text::JoinPath(path_, kMailFolder, Native(text::Lower(user)));
    const std::string targetFolder = text::JoinPath(userFolder, Native(target ? *target : std::string(folder)));
    // Moving into the container it is already in succeeds without touching the file.
    if (target && text::EqualsNoCase(*target, FindContainer(user, container).value_or(std::string()))) return true;
    MakeFolders(targetFolder);
    const std::string to = text::JoinPath(targetFolder, MessageFileName(number));
    // The file keeps its name, and so its number and stamp.
    if (!files::MoveFile(from, to)) FileFailure("move the message to", to);
    return true;
}

std::vector<store::Message> PostOffice::List(std::string_view user, std::string_view container,
                                             std::vector<std::string>* refused) const {
    // An unknown container lists as empty rather than failing.
    auto c = FindContainer(user, container);
    if (!c) return {};
    // Shared: listings may run together, but not while a change holds the lock.
    Locked lock(path_, false);
    return ReadAllIn(text::JoinPath(path_, kMailFolder, Native(text::Lower(user)), Native(*c)), refused);
}

std::vector<store::Message> PostOffice::GatewayQueue(std::vector<std::string>* refused) const {
    // Queue messages come back in number order, which is the order NextIn filed them.
    Locked lock(path_, false);
    return ReadAllIn(text::JoinPath(path_, kGatewayFolder), refused);
}

std::vector<store::Message> PostOffice::Undeliverable(std::vector<std::string>* refused) const {
    Locked lock(path_, false);
    return ReadAllIn(text::JoinPath(path_, kUndeliverableFolder), refused);
}

}  // namespace orvo::vim
