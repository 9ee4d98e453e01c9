/*
 * Opens mail sessions on a post office kept in files. FileBackend::OpenSession finds the post
 * office from an ANSI path, checks the user and password, and hands back a FileSession that owns
 * the PostOffice and the user record. Every FileSession call forwards to the PostOffice with the
 * session user's name, so a session sees only that user's containers and messages. Message reads
 * go through a small cache keyed by file path and file stamp. Address routing uses a directory
 * held in memory until its file's stamp changes.
 */
#include <deque>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/standins/vim/backend.h"

namespace orvo::vim {
namespace {

// One open session for one post-office user; all container and message calls are scoped to
// user_.name.
class FileSession : public BackendSession {
public:
    // Takes ownership of the post office and the user record found at open.
    FileSession(PostOffice po, store::User user) : po_(std::move(po)), user_(std::move(user)) {}

    const std::string& UserName() const override { return user_.name; }
    const std::string& UserDisplay() const override { return user_.display; }
    const std::string& PostOfficePath() const override { return po_.path(); }

    std::vector<std::string> ContainerNames() override { return po_.Containers(user_.name); }
    std::optional<std::string> FindContainer(const std::string& name) override {
        return po_.FindContainer(user_.name, name);
    }
    std::vector<std::uint32_t> MessageNumbers(const std::string& container) override {
        return po_.Numbers(user_.name, container);
    }
    // `stamp`, when given, must equal the message's stamp or the result is empty; enumeration
    // passes none, opening by reference passes the one it handed out.
    std::optional<store::Message> ReadMessage(const std::string& container, std::uint32_t number,
                                              std::optional<std::uint32_t> stamp) override {
        // A message is read by the enumeration and opened right after
        // (its body, then its recipients): an unchanged file is not read
        // and parsed again.
        const std::string path = po_.MessagePath(user_.name, container, number);
        // The stamp is taken before any read, so a file that changes afterwards makes a new stamp
        // and is read again on the next call.
        const files::FileStamp now = files::GetFileStamp(path);
        // A hit needs the same path, the same stamp and a file that still exists; a deleted file
        // always falls through to po_.Read.
        for (const Cached& c : cache_)
            if (c.path == path && c.stamp == now && now.exists()) {
                // A stamp mismatch answers empty straight from the cache, with no reread.
                if (stamp && c.message.stamp != *stamp) return std::nullopt;
                return c.message;
            }
        auto m = po_.Read(user_.name, container, number);
        if (!m) return std::nullopt;
        // When full, the oldest entry goes first; a hit does not move an entry, so eviction
        // follows insertion order only. A changed file adds a new entry and its old one stays
        // until pushed out.
        if (cache_.size() == kCacheSize) cache_.pop_front();
        // Cached before the stamp check, so a read that fails the stamp test still fills the cache
        // for the next caller.
        cache_.push_back({path, now, *m});
        if (stamp && m->stamp != *stamp) return std::nullopt;
        return m;
    }
    int Submit(const store::Message& message) override { return po_.Send(user_.name, message); }
    // The copy's sender is replaced by the session user, and it is filed into that user's own
    // inbox rather than sent.
    void Store(const store::Message& message) override {
        store::Message m = message;
        m.sender = {user_.display, user_.name};
        po_.File(user_.name, kInbox, {std::move(m)});
    }
    bool MarkRead(const std::string& container, std::uint32_t number, std::uint32_t stamp) override {
        return po_.MarkRead(user_.name, container, number, stamp);
    }
    bool Move(const std::string& container, std::uint32_t number, std::uint32_t stamp,
              const std::string& folder) override {
        return po_.Move(user_.name, container, number, stamp, folder);
    }
    bool SetPriority(const std::string& container, std::uint32_t number, std::uint32_t stamp,
                     std::uint16_t priority) override {
        return po_.SetPriority(user_.name, container, number, stamp, priority);
    }
    std::vector<std::string> AddressBooks() override { return po_.BookNames(); }
    std::optional<std::vector<store::BookEntry>> BookEntries(const std::string& book) override {
        return po_.BookEntries(book);
    }
    // `userDisplay` is optional; it gets the directory's display name only when the address
    // belongs to a user, otherwise an empty string.
    Route RouteOf(const std::string& address, std::string* userDisplay) override {
        const store::User* u = nullptr;
        const Route r = PostOffice::RouteIn(Directory(), address, &u);
        if (userDisplay) *userDisplay = u ? u->display : std::string();
        return r;
    }

private:
    // The directory as last read; read again when its file changed (every
    // address of every message read asks it).
    const store::Directory& Directory() {
        const files::FileStamp now = files::GetFileStamp(po_.DirectoryFile());
        // The first call always reads, since haveDirectory_ starts false; later calls reread only
        // when the directory file's stamp differs.
        if (!haveDirectory_ || !(now == stamp_)) {
            directory_ = po_.ReadDirectory();
            stamp_ = now;
            haveDirectory_ = true;
        }
        return directory_;
    }

    struct Cached {
        std::string path;
        files::FileStamp stamp;
        store::Message message;
    };
    static constexpr std::size_t kCacheSize = 32;  // three pages of an enumeration
    std::deque<Cached> cache_;

    store::Directory directory_;
    files::FileStamp stamp_;
    bool haveDirectory_ = false;
    PostOffice po_;
    store::User user_;
};

// The backend that MakeFileBackend hands out; it holds no state of its own.
class FileBackend : public Backend {
public:
    VimStatus OpenSession(const std::string& path, const std::string& user, const std::string& password,
                          std::unique_ptr<BackendSession>* session) override {
        // The caller's path comes as ANSI and is turned into UTF-8, then into the platform's
        // native form, before the lookup.
        auto po = PostOffice::Find(text::ToNative(text::AnsiToUtf8(path)));
        if (!po) return vimstatus::kNoPostOffice;
        auto u = po->FindUser(user);  // a damaged directory throws here
        // An unknown user and a wrong password give the same status.
        if (!u || !po->CheckPassword(u->name, password)) return vimstatus::kWrongPassword;
        *session = std::make_unique<FileSession>(std::move(*po), std::move(*u));
        return vimstatus::kSuccess;
    }
};

}  // namespace

// Supplies the backend State uses by default for every session.
std::unique_ptr<Backend> MakeFileBackend() { return std::make_unique<FileBackend>(); }

}  // namespace orvo::vim
