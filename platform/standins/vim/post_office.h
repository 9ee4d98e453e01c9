// The simulated post office behind the VIM library stand-in: a folder at
// any path, found ignoring case, holding
//   "directory"            the directory file (store.h): users, gateway word,
//                          address books;
//   "mail/<user>/<Folder>/" one message file "<number>.msg" per message in
//                          each of a user's containers ("Inbox", "Trash",
//                          folders made by moves); <user> is the user's name
//                          in lower case;
//   "gateway/"             messages queued for the gateway (their gateway
//                          recipients);
//   "undeliverable/"       messages with the recipients that could not be
//                          delivered;
//   ".lock"                the lock file: writers hold it exclusively,
//                          readers shared.
// A message number is unique among a user's containers (one more than the
// highest there); its stamp, drawn at random when it is filed, tells a
// message from a later one that took over a freed number. Every file write
// is the file layer's durable replace. A file that cannot be read as its
// format says is refused (store::Damaged, naming the file and the reason)
// and never rewritten.
//
// Names are Windows-1252 texts, compared without regard to case; paths are
// native. The book "Post Office" is not stored: it lists the users (name and
// address both the user's name). Addresses: a user's name, or a text ending
// in " at " + the gateway word for the gateway; anything else is
// undeliverable.
//
// A PostOffice value is a path; it holds no open file and may be used from
// any thread, and by many processes at once. Failures of the file system
// throw std::runtime_error (the path and the system's words); bad
// arguments std::invalid_argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/standins/vim/store.h"

namespace orvo::vim {

inline constexpr const char* kInbox = "Inbox";
inline constexpr const char* kPostOfficeBook = "Post Office";

// What one recipient of a new message turned out to be.
enum class Route { User, Gateway, Undeliverable };

class ORVO_EXPORT PostOffice {
public:
    // The default post office's folder: "<data root>/vim/postoffice".
    static std::string DefaultPath();
    // Makes a new post office at `path` (folders made as needed). Refused
    // (std::invalid_argument) when one is there already.
    static PostOffice Create(const std::string& path, std::string_view gateway);
    // The post office at `path`, ignoring case in every part; none when no
    // directory file is there.
    static std::optional<PostOffice> Find(const std::string& path);

    const std::string& path() const { return path_; }

    // Throws store::Damaged for a damaged directory file.
    store::Directory ReadDirectory() const;
    std::string DirectoryFile() const;
    // The book names: "Post Office" first, then the stored books.
    std::vector<std::string> BookNames() const;
    // The entries of a book (found ignoring case); none for no such book.
    std::optional<std::vector<store::BookEntry>> BookEntries(std::string_view book) const;

    // A user of this name (ignoring case), with its stored name.
    std::optional<store::User> FindUser(std::string_view name) const;
    // Adds a user (name: letters, digits, '.', '-', '_', not starting with
    // '.'; at most 64 bytes); refused when the name is taken.
    void AddUser(std::string_view name, std::string_view display, std::string_view password);
    // Checks a password; false for an unknown user too.
    bool CheckPassword(std::string_view user, std::string_view password) const;
    // Adds an entry to a book, made when missing (not "Post Office").
    void AddEntry(std::string_view book, std::string_view name, std::string_view address);
    // Where an address goes, by this post office's directory or by a copy
    // read before (`user`, when given, is set to the user it names).
    Route RouteOf(std::string_view address) const;
    static Route RouteIn(const store::Directory& d, std::string_view address, const store::User** user);

    // The user's containers in name order ("Inbox" always among them).
    std::vector<std::string> Containers(std::string_view user) const;
    // The stored name of a container (found ignoring case); none when the
    // user has no such container.
    std::optional<std::string> FindContainer(std::string_view user, std::string_view container) const;
    // The message numbers in a container, in ascending order.
    std::vector<std::uint32_t> Numbers(std::string_view user, std::string_view container) const;
    // A message; none when there is no such message (or another stamp,
    // unless `stamp` is omitted). Throws store::Damaged.
    std::optional<store::Message> Read(std::string_view user, std::string_view container, std::uint32_t number,
                                       std::optional<std::uint32_t> stamp = std::nullopt) const;
    // The message file's path (it may not exist).
    std::string MessagePath(std::string_view user, std::string_view container, std::uint32_t number) const;

    // Files copies of messages into a user's container (made when missing),
    // each with a new number and stamp; gives the filed messages. Throws
    // std::invalid_argument for an unknown user or a container name that
    // cannot be a folder name.
    std::vector<store::Message> File(std::string_view user, std::string_view container,
                                     std::vector<store::Message> messages);
    // Sends a message from `sender` (a user): one copy into the Inbox of
    // every user among the recipients (a bcc recipient sees itself only),
    // one into the gateway queue for gateway recipients, one into the
    // undeliverable list for the rest. Gives how many copies were filed.
    int Send(std::string_view sender, const store::Message& message);
    // Clears the unread flag; false when there is no such message.
    bool MarkRead(std::string_view user, std::string_view container, std::uint32_t number, std::uint32_t stamp);
    // Sets the priority; false when there is no such message.
    bool SetPriority(std::string_view user, std::string_view container, std::uint32_t number, std::uint32_t stamp,
                     std::uint16_t priority);
    // Moves a message to a folder (made when missing); false when there is
    // no such message. A move into the folder it is in changes nothing.
    bool Move(std::string_view user, std::string_view container, std::uint32_t number, std::uint32_t stamp,
              std::string_view folder);

    // Every message of a container, the gateway queue and the undeliverable
    // list, in number order. A damaged file is left out and named in
    // `refused` ("<file>: <reason>") when given, else thrown.
    std::vector<store::Message> List(std::string_view user, std::string_view container,
                                     std::vector<std::string>* refused = nullptr) const;
    std::vector<store::Message> GatewayQueue(std::vector<std::string>* refused = nullptr) const;
    std::vector<store::Message> Undeliverable(std::vector<std::string>* refused = nullptr) const;

    // Whether a text can name a container folder (Windows-1252; no
    // separator, not "." or "..", no control character, not starting with
    // '.'; at most 64 bytes).
    static bool ValidFolderName(std::string_view name);
    static bool ValidUserName(std::string_view name);

private:
    explicit PostOffice(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace orvo::vim
