// What the simple messaging calls need of the simulated mail system, in
// their own terms: profiles, a profile's Inbox in order, messages as plain
// records, delivery, the address book, and the library's shared call log,
// fault rules and allocator. simple_store.cpp maps these onto the store and
// the library's common parts; simple_mapi.cpp holds the calls.
//
// Internal to the mapi32 stand-in. Callers hold no lock; each function takes
// the store's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/standins/mapi/simple_mapi.h"

namespace orvo::smapi::store {

struct Recipient {
    std::string name;
    std::string address;
    ULONG recipClass = MAPI_TO;  // MAPI_ORIG for a sender
    std::vector<std::uint8_t> entryId;
};

struct Attachment {
    std::string name;
    std::vector<std::uint8_t> data;
    std::string path;  // kept by the mail program at this path ("" : the data)
};

struct Message {
    std::string subject;
    std::string body;
    Recipient sender;  // empty texts when none
    std::vector<Recipient> recipients;
    std::vector<Attachment> files;
    std::int64_t received = 0;  // UTC seconds, 0 when never delivered
    bool read = false;
    bool receiptRequested = false;
};

// Profile names: the default profile ("" when there is none), whether a
// profile exists (name compared without case; its stored spelling given
// back).
std::string DefaultProfile();
bool FindProfile(const std::string& name, std::string* stored);

// The ids of the Inbox of a profile's store, in the store's order. False
// when the store cannot be read.
bool InboxIds(const std::string& profile, std::vector<std::string>* ids);
// One Inbox message; false when there is no such message.
bool ReadMessage(const std::string& profile, const std::string& id, Message* out);
bool MarkRead(const std::string& profile, const std::string& id);
// A new Inbox message; its id comes back.
bool SaveInInbox(const std::string& profile, const Message& m, std::string* id);
// Moves an Inbox message to Deleted Items.
bool MoveToDeleted(const std::string& profile, const std::string& id);

// An address book entry and a look-up by display name or address (compared
// without case): every entry that matches.
struct Entry {
    std::string name;
    std::string address;  // "" for none
    std::vector<std::uint8_t> entryId;
    std::string profile;  // the profile owning the address, "" for none
};
std::vector<Entry> Lookup(const std::string& text);

// Sends `m` (recipients resolved to addresses) from `profile` as the store
// submits: a copy to every recipient profile's Inbox, unread, received now;
// addresses no profile owns to the outgoing queue; the message into the
// sender's Sent Items.
bool Deliver(const std::string& profile, const Message& m);

// The library's call log and faults: logs the call with its main
// arguments and gives the error a fault sets for this use (0: none).
ULONG Enter(const char* call, const std::string& args);

// The library's allocator (what MAPIFreeBuffer frees): a buffer, and more
// memory freed with it; both throw std::bad_alloc when there is none.
void* Allocate(std::size_t size);
void* AllocateMore(std::size_t size, void* owner);
void Free(void* buffer);

}  // namespace orvo::smapi::store
