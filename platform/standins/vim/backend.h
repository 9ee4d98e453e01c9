// What the VIM library stand-in's call layer (library.cpp) asks of a post
// office: a backend interface. The first backend keeps the post office in
// files (FileBackend over post_office.h); the post-office engine can take
// its place later, each call naming the engine's counterpart.
//
// Texts are Windows-1252; names compare without regard to case. A session
// belongs to the call layer's session handle and is used under the call
// layer's lock (one thread at a time); backends may be shared by processes
// (the file backend locks the post office's files itself). Calls throw
// store::Damaged for a store file that cannot be read (the file and the
// reason), std::invalid_argument for a bad argument and
// std::runtime_error for a failing file system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/standins/vim/post_office.h"
#include "platform/standins/vim/store.h"
#include "platform/standins/vim/vim_api.h"

namespace orvo::vim {

class BackendSession {
public:
    virtual ~BackendSession() = default;
    virtual const std::string& UserName() const = 0;
    virtual const std::string& UserDisplay() const = 0;
    virtual const std::string& PostOfficePath() const = 0;

    // The user's containers (engine: the folder list of the session's user).
    virtual std::vector<std::string> ContainerNames() = 0;
    // A container's stored name; none when the user has none of that name
    // (the Inbox always exists).
    virtual std::optional<std::string> FindContainer(const std::string& name) = 0;
    // The numbers of a container's messages in order (engine: the message
    // list of a container, walked from its first entry).
    virtual std::vector<std::uint32_t> MessageNumbers(const std::string& container) = 0;
    // One message; none when it is gone or its stamp differs (engine: the
    // message list's entry and its item list / item streams).
    virtual std::optional<store::Message> ReadMessage(const std::string& container, std::uint32_t number,
                                                      std::optional<std::uint32_t> stamp) = 0;
    // Sends a new message from the session's user (engine: MeOpen of a new
    // message, its attributes, MeOpenRecips + MeAdd, MeItemOpen/MeItemWrite,
    // MeSend). Gives the number of copies filed.
    virtual int Submit(const store::Message& message) = 0;
    // Files a new message unsent into the user's Inbox (engine: a new
    // message closed with its draft attribute set).
    virtual void Store(const store::Message& message) = 0;
    // Clears the unread flag (engine: the read attribute); false for no
    // such message.
    virtual bool MarkRead(const std::string& container, std::uint32_t number, std::uint32_t stamp) = 0;
    // Moves to a folder made when missing (engine: MeMove into a folder
    // list's entry, MeCreate of the folder first).
    virtual bool Move(const std::string& container, std::uint32_t number, std::uint32_t stamp,
                      const std::string& folder) = 0;
    // Sets the priority attribute of a stored message.
    virtual bool SetPriority(const std::string& container, std::uint32_t number, std::uint32_t stamp,
                             std::uint16_t priority) = 0;
    // The address books (engine: the directory list and its lists).
    virtual std::vector<std::string> AddressBooks() = 0;
    // A book's entries (engine: MeMatch on the directory list by name).
    virtual std::optional<std::vector<store::BookEntry>> BookEntries(const std::string& book) = 0;
    // Where an address would go (engine: MeIsValidAddr on the directory).
    virtual Route RouteOf(const std::string& address, std::string* userDisplay) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Logs a user on (engine: MeOpenSession + MeLoginSession): 0 with the
    // session, 22 when no post office is at `path`, 11 for an unknown user
    // or a wrong password (one answer for both: a caller cannot tell which
    // user names exist).
    virtual VimStatus OpenSession(const std::string& path, const std::string& user, const std::string& password,
                                  std::unique_ptr<BackendSession>* session) = 0;
};

// The backend over post-office folders (post_office.h).
std::unique_ptr<Backend> MakeFileBackend();

}  // namespace orvo::vim
