// CRecipientList: a message's addressees as a content list. An addressee is
// a group of fields in the message record: the addressee field (its code is
// the recipient kind, its data the addressee's text), then the route fields
// (code 15) naming the post offices it is reached through, the first being
// where it is reached, and optionally a directory-name field (code 20) with
// the entry it was chosen by (an alias). Any other field ends the group.
// The list shows the fields of its selector by ordinal (content_list.h), so
// it reads, finds, adds and removes addressees; the message's delivery list
// (message_header.h) keeps the resolved targets with use counts in step.
//
// Adding goes through the source list: a directory list writes its entry as
// a user or a foreign address, container lists write the container, lists
// expand to their members, shared lists write themselves and register their
// local members, and another recipient list's current addressee is copied
// after being resolved again from this post office's point of view. The
// writers below are what those lists call. A failed addition takes back
// every field it wrote and every registration it made: the record and the
// delivery list are as they were.
//
// Every walk along directory links (aliases, targets, routes) and along
// members is bounded by the directory's size; a longer one answers -14.
// The list shares its message's record parser like every content list and
// owns nothing else. Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "postoffice/include/status.h"
#include "postoffice/objects/content_list.h"

namespace orvo::postoffice {

class CContainerList;
class CDirectoryList;
class CMessageHeader;

// Recipient kinds: the selector bit of the addressee field's code.
enum : std::uint32_t {
    kRcptSender = 0x2,           // code 1, a sender copied into another message
    kRcptTo = 0x8,               // code 3
    kRcptToSecond = 0x10,        // code 4
    kRcptContainer = 0x100,      // code 8: a container or folder of the sender
    kRcptShared = 0x200,         // code 9: a post-office-wide container
    kRcptToList = 0x400,         // code 10: a shared list
    kRcptCc = 0x800,             // code 11
    kRcptCcSecond = 0x1000,      // code 12
    kRcptCcList = 0x2000,        // code 13
    kRcptThird = 0x20000,        // code 17
    kRcptThirdSecond = 0x40000,  // code 18
};

// Selectors by way of opening.
inline constexpr std::uint32_t kSelStoredRecipients = 0x63C18;
inline constexpr std::uint32_t kSelComposingRecipients = 0x63F18;
inline constexpr std::uint32_t kSelSenderGroup = 0x10000002;
inline constexpr std::uint32_t kSelCode16 = 0x10000;
inline constexpr std::uint32_t kSelToSummary = 0x418;
inline constexpr std::uint32_t kSelCcSummary = 0x3800;
// Open types that make a recipient list.
enum : std::uint32_t { kOpenRecipients = 129, kOpenSender = 142, kOpenCode16 = 145 };

// Attribute ids beyond the content list's.
enum : std::uint32_t {
    kRcptAttrRoute = 0x8000,            // the group's first route field
    kRcptAttrDirectoryName = 0x100000,  // the group's directory-name field
    kRcptAttrFullAddress = 0x10000007,  // text (" (" name ")") (" at " route), caller's buffer
    kRcptAttrLastRoute = 0x10000022,    // the group's last route field, caller's buffer
};
// The most bytes 0x10000007 writes, its zero included.
inline constexpr std::size_t kFullAddressSize = 386;
// The longest addressee or route text (a field holds 127 bytes with the zero).
inline constexpr std::size_t kMaxRecipientText = 126;

// The selector open type `type` gives on `parent` (a message, or for type
// 129 an enclosure list); 0 when that makes no recipient list.
std::uint32_t RecipientSelector(CObjectList* parent, std::uint32_t type);

class CRecipientList : public CContentList {
public:
    // Kind 16 over `parent`'s record, fields of `selector`, on the first.
    CRecipientList(CObjectList* parent, std::uint32_t selector);

    // See the attribute ids above; the content list's ids (text, length,
    // kind, position) of the current addressee field. No current field:
    // null.
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    // 0x10000003: the value in first-last form, without case, against every
    // field of the selector; the first equal one becomes current and its
    // ordinal is answered (a value of 127 bytes or more, or none: 0, the
    // position unchanged). Other ids: the base list's.
    std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags) override;
    // Adds the source's current entry as addressee(s) of `kind`: -1 without
    // a source or its current entry; a member list through its directory
    // entry; a recipient list by copying; other lists by their own Add. On
    // success the first addressee added becomes current.
    std::int16_t Add(CObjectList* source, std::int32_t kind, const CRefString* name) override;
    // Removes the current addressee group and lowers its target's use count
    // (a shared list: every local member's, all or nothing): 0 or -1. The
    // list is then on its first addressee.
    std::int16_t Destroy() override;

    // ---- what the source lists call ------------------------------------------------
    // A directory list's current entry as addressee (a post-office entry as
    // `name` in first-last form routed through it, any other as a user):
    // 0, -1, -2, -14, -37, -41.
    std::int16_t AddEntry(CDirectoryList& directory, std::uint32_t kind, const CRefString* name);
    // A container list's current record: a container or folder (code 8), a
    // post-office-wide container (code 9), a list (its members), a shared
    // list (itself and its members).
    std::int16_t AddFromContainers(CContainerList& containers, std::uint32_t kind, const CRefString* name);
    // Copies the source's current addressee, resolved again here (replies,
    // forwards). `secondKinds` maps 0x10, 0x1000, 0x40000 to 8, 0x800, 0x20000.
    std::int16_t CopyRecipient(CRecipientList& source, bool secondKinds = false);

    // ---- writers: 0, -2 (no room), -14 (a walk that cannot end), -41 ---------
    std::int16_t WriteEntryName(std::uint32_t kind, std::uint32_t entry);
    std::int16_t WriteUser(std::uint32_t kind, std::uint32_t entry);
    std::int16_t WriteForeign(std::uint32_t kind, const std::string& text, std::uint32_t entry);
    // The sender group ends with `name` (empty: the local post office's
    // name) unless its last route already is that name.
    std::int16_t QualifySender(const std::string& name = {});

    // ---- tests ------------------------------------------------------------------------
    // A field of code 3, 11 or 17 with that text (without case), whose group
    // has no route (route null) or whose first route is `route`.
    bool IsAddressee(const std::string& text, const std::string* route);
    // IsAddressee for the directory list's current entry (an alias: its final
    // target), routed through its post office when it has one.
    bool HasEntry(CDirectoryList& directory);
    // The 1-based index of the last route element naming a directory entry
    // other than the local post office, with that entry in *entry; 0: none
    // (or a route longer than the directory could name).
    static std::uint32_t KnownHop(CDirectoryList& directory, const std::vector<std::string>& route,
                                  const std::string& local, std::uint32_t* entry);
    std::uint32_t KnownHop(CAddressList& route, const std::string& local, std::uint32_t* entry);

    // The group of the addressee field at `field`.
    struct Group {
        std::uint16_t field = 0;
        std::uint16_t end = 0;  // the offset after the group's last field
        std::uint8_t code = 0;
        std::string text;
        std::vector<std::string> routes;
        bool hasDirectoryName = false;
        std::string directoryName;
    };
    Group ReadGroup(std::uint16_t field);
    // The sender field's group (field 0 when the message has none).
    Group SenderGroup();
    // The local post office's name.
    std::string LocalName();

private:
    struct Undo {
        bool field;
        std::uint32_t at;  // a field's offset, or a registered destination
    };
    // A failed step takes back what was done since its mark, newest first.
    std::size_t Mark() const { return undo_.size(); }
    void TakeBack(std::size_t mark);
    std::int16_t Append(std::uint32_t selector, const std::string& text);
    std::int16_t InsertAt(std::uint16_t at, std::uint32_t selector, const std::string& text);
    std::int16_t Register(CObjectList& list, std::uint32_t kind);
    std::int16_t RegisterEntry(std::uint32_t entry, std::uint32_t kind);
    CMessageHeader* Header();
    // An alias's final target (0: none), any other entry itself.
    std::uint32_t FinalEntry(std::uint32_t entry);
    void SeeOthersChanges();
    bool FromElsewhere(const std::string& local);
    // The post offices `entry` is reached through, nearest first (with
    // `self`, the entry itself when it is one); false for an endless walk.
    bool PostOfficesOf(std::uint32_t entry, bool self, std::vector<std::uint32_t>* out);
    std::string EntryName(std::uint32_t entry);
    std::int16_t WriteRoutesThrough(const std::vector<std::uint32_t>& offices);
    std::int16_t AddContainer(CContainerList& containers);
    std::int16_t AddSharedList(CContainerList& lists, std::uint32_t kind);
    std::int16_t Expand(CContainerList& lists, std::uint32_t kind, bool shared);
    std::int16_t CopyRemote(const Group& g, std::uint32_t kind, const std::vector<std::string>& senderRoute,
                            std::uint32_t senderHop, std::uint32_t senderHopEntry);
    std::int16_t WriteDirect(const Group& g, std::uint32_t kind, const std::vector<std::string>& senderRoute);
    std::int16_t DestroyList(const Group& g);
    void Rescan();

    std::vector<Undo> undo_;
};

}  // namespace orvo::postoffice
