/*
 * Keeps a message record's addressees as groups of fields: a recipient field followed by its route
 * fields and at most one directory-name field, read together by ReadGroup. Additions come from
 * directory entries, containers, shared or private lists, member lists or another recipient list.
 * Each addition writes fields through Append or InsertAt, registers a delivery destination in the
 * message header, and pushes every step onto undo_, so a failure calls TakeBack(mark) to remove
 * exactly what that addition wrote. Destroy reverses one group: it removes the group's destination
 * from the header, then deletes the field and its trailing routes. No writing is done once the
 * record is stored.
 */
#include "postoffice/objects/recipient_list.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/list_refresh.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/text_helpers.h"

namespace orvo::postoffice {
namespace {

// The bits of the parent's Kind() that make a record holder count as a message in
// RecipientSelector.
constexpr std::uint32_t kMessageKinds = 0x2004;
// The index of the engine string placed between an address and its first route in the full
// address.
constexpr int kStringAt = 3;
// Kinds resolved through the directory, and those removal finds by name.
constexpr std::uint32_t kUserKinds = kRcptTo | kRcptToSecond | kRcptCc | kRcptCcSecond | kRcptThird | kRcptThirdSecond;
// Only these kinds are found by name when a recipient is removed; the second variants are not.
constexpr std::uint32_t kNamedUserKinds = kRcptTo | kRcptCc | kRcptThird;

// IsAddressee counts a group as a user only when its field code is one of these three.
bool IsUserCode(std::uint8_t code) { return code == 3 || code == 11 || code == 17; }

// A list kind becomes the user kind of its members.
std::uint32_t MemberKind(std::uint32_t kind) {
    if (kind == kRcptToList) return kRcptTo;
    if (kind == kRcptCcList) return kRcptCc;
    return kind;
}

// An entry offset must be even, non-zero and leave room for a whole entry in the directory file;
// every directory read in this file is checked with this first.
bool EntryReadable(CDbFile* db, std::uint32_t entry) {
    return db && entry != 0 && entry % 2 == 0 && RecordFits(*db, entry, kEntrySize);
}

// The data starts at byte 2 and its length is at byte 1; strnlen stops at the first zero, so a
// padded field yields its text without the padding.
std::string TextOf(const std::uint8_t* field) {
    const auto* data = reinterpret_cast<const char*>(field + 2);
    return std::string(data, strnlen(data, field[1]));
}

}  // namespace

// Picks the selector a recipient list opens with. Enclosure content lists read stored recipients,
// and a message reads stored ones once its record has a number and composing ones before that.
// Non-message parents and unknown types give 0.
std::uint32_t RecipientSelector(CObjectList* parent, std::uint32_t type) {
    if (!parent) return 0;
    auto* holder = dynamic_cast<CRecordHolder*>(parent);
    const bool message = holder && (parent->Kind() & kMessageKinds);
    switch (type) {
        case kOpenRecipients:
            if (parent->Kind() == kKindEnclosures && dynamic_cast<CContentList*>(parent)) return kSelStoredRecipients;
            if (!message) return 0;
            // Containers are addressees only while the message is composed.
            return holder->HeldRecord() && holder->HeldRecord()->Number() != 0 ? kSelStoredRecipients
                                                                               : kSelComposingRecipients;
        case kOpenSender: return message ? kSelSenderGroup : 0;
        case kOpenCode16: return message ? kSelCode16 : 0;
        default: return 0;
    }
}

CRecipientList::CRecipientList(CObjectList* parent, std::uint32_t selector) : CContentList(parent, selector) {
    kind_ = kKindRecipients;
}

// ---- groups ---------------------------------------------------------------------------

CRecipientList::Group CRecipientList::ReadGroup(std::uint16_t field) {
    // Walks forward from the recipient field over consecutive route and directory-name fields and
    // stops at any other field or at the record's end. `end` is the offset just past the group: a
    // field of length 5 at offset 40 followed by a route of length 3 gives 40 + 7 + 5 = 52. Only
    // the first directory name is kept.
    Group g;
    const std::uint8_t* f = parser_ && field ? parser_->WritableField(field) : nullptr;
    if (!f) return g;
    g.field = field;
    g.code = f[0];
    g.text = TextOf(f);
    auto pos = static_cast<std::uint16_t>(field + 2 + f[1]);
    for (const std::uint8_t* w; (w = parser_->WritableField(pos)) != nullptr;) {
        if (w[0] == kFieldRoute) {
            g.routes.push_back(TextOf(w));
        } else if (w[0] == kFieldDirectoryName) {
            if (!g.hasDirectoryName) g.directoryName = TextOf(w);
            g.hasDirectoryName = true;
        } else {
            break;
        }
        pos = static_cast<std::uint16_t>(pos + 2 + w[1]);
    }
    g.end = pos;
    return g;
}

// The group of the first sender field, or an empty Group (field 0) when the record has none.
CRecipientList::Group CRecipientList::SenderGroup() {
    if (!parser_) return {};
    std::uint16_t pos = 0;
    return ReadGroup(parser_->ReadField(SelectorOfCode(kFieldSender), &pos));
}

std::string CRecipientList::LocalName() { return session_->RouteName(); }

// True only when the sender's first route exists and differs, ignoring case, from the local post
// office's name.
bool CRecipientList::FromElsewhere(const std::string& local) {
    const Group sender = SenderGroup();
    return !sender.routes.empty() && !EqualNoCase(sender.routes.front(), local);
}

// ---- attributes and finding -----------------------------------------------------------

void* CRecipientList::GetAttribute(std::uint32_t id, void* buffer) {
    // Only the full address and the last route are built from the group; every other id goes to
    // CContentList.
    if (current_ == 0) return nullptr;
    if (id != kRcptAttrFullAddress && id != kRcptAttrLastRoute) return CContentList::GetAttribute(id, buffer);
    if (!buffer) return nullptr;
    const Group g = ReadGroup(CurrentField());
    auto* out = static_cast<char*>(buffer);
    // The last route is the route nearest the group's end. When there is none, the output is left
    // empty and null is returned.
    if (id == kRcptAttrLastRoute) {
        out[0] = 0;
        if (g.field == 0 || g.routes.empty()) return nullptr;
        std::memcpy(out, g.routes.back().c_str(), g.routes.back().size() + 1);
        return buffer;
    }
    // The full address is the text, then " (directory name)" if there is one, then the at-string
    // and the first route, cut to kFullAddressSize - 1 characters.
    if (g.field == 0) return nullptr;
    std::string text = g.text;
    if (g.hasDirectoryName) text += " (" + g.directoryName + ")";
    if (!g.routes.empty()) text += EngineString(kStringAt) + g.routes.front();
    text.resize(std::min(text.size(), kFullAddressSize - 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return buffer;
}

// Compares the wanted text, after FaxAddress rewrites it, case-insensitively against this list's
// fields in order. The first hit becomes current and its 1-based ordinal is returned; the result
// is 0 when nothing matches within kContentPositionLimit fields.
std::int32_t CRecipientList::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    if (id != kContentAttrText) return CContentList::Match(id, value, flags);
    if (!value || !parser_) return 0;
    const auto* text = static_cast<const char*>(value);
    // The value goes into a 128-byte buffer: a longer one is no addressee.
    if (strnlen(text, kTextAttributeSize) >= kTextAttributeSize - 1) return 0;
    std::string wanted(text);
    FaxAddress(wanted);
    std::uint16_t pos = 0;
    for (std::int32_t ordinal = 1; ordinal <= kContentPositionLimit; ++ordinal) {
        const std::uint16_t at = parser_->ReadField(selector_, &pos);
        if (!at) break;
        const std::uint8_t* f = parser_->WritableField(at);
        if (f && EqualNoCase(TextOf(f), wanted)) {
            current_ = ordinal;
            return ordinal;
        }
    }
    return 0;
}

// Returns the 1-based index of the last route element that is in the directory and is not the
// local post office, with its entry in *entry; both are 0 when there is none. For the route {A,
// Local, B} with A and B known, the result is 3.
std::uint32_t CRecipientList::KnownHop(CDirectoryList& directory, const std::vector<std::string>& route,
                                       const std::string& local, std::uint32_t* entry) {
    std::uint32_t index = 0, found = 0;
    for (std::size_t i = 0; i < route.size(); ++i) {
        const std::uint32_t at = directory.FindByName(route[i].c_str());
        if (at != 0 && !EqualNoCase(route[i], local)) {
            index = static_cast<std::uint32_t>(i + 1);
            found = at;
        }
    }
    if (entry) *entry = found;
    return index;
}

// An unreadable element becomes an empty string, so the indexes still line up with the route's
// positions.
std::uint32_t CRecipientList::KnownHop(CAddressList& route, const std::string& local, std::uint32_t* entry) {
    std::vector<std::string> texts;
    for (std::int32_t p = route.First(); p != 0; p = route.Next()) {
        char buffer[kAttributeBufferSize] = {};
        texts.emplace_back(route.GetAttribute(kContentAttrText, buffer) ? buffer : "");
    }
    CDirectoryList directory(session_);
    return KnownHop(directory, texts, local, entry);
}

// A group counts only when its code is a user code and its text matches. With a null route it must
// have no routes; otherwise its first route must equal *route. The scan ends at the last field or
// after kContentPositionLimit fields.
bool CRecipientList::IsAddressee(const std::string& text, const std::string* route) {
    if (!parser_ || text.empty()) return false;
    std::uint16_t pos = 0;
    for (std::int32_t n = 0; n < kContentPositionLimit; ++n) {
        const std::uint16_t at = parser_->ReadField(kRcptTo | kRcptCc | kRcptThird, &pos);
        if (!at) return false;
        const Group g = ReadGroup(at);
        if (!IsUserCode(g.code) || g.text.empty() || !EqualNoCase(g.text, text)) continue;
        if (!route ? g.routes.empty() : !g.routes.empty() && EqualNoCase(g.routes.front(), *route)) return true;
    }
    return false;
}

// The stored name in first-last form, or an empty string when the entry cannot be read.
std::string CRecipientList::EntryName(std::uint32_t entry) {
    CDbFile* db = session_->DirectoryDatabase();
    return EntryReadable(db, entry) ? FirstLastForm(ReadStoredName(*db, entry)) : std::string();
}

// Follows the chain of route post offices from the entry itself (self) or from its target,
// collecting each office once. It returns false on a repeated office or on more steps than the
// directory's walk limit, so a cyclic chain fails instead of looping. An unreadable entry gives an
// empty list and true.
bool CRecipientList::PostOfficesOf(std::uint32_t entry, bool self, std::vector<std::uint32_t>* out) {
    out->clear();
    CDbFile* db = session_->DirectoryDatabase();
    if (!EntryReadable(db, entry)) return true;
    CDirectory directory(session_);
    const std::uint32_t limit = db->WalkLimit();
    std::uint32_t at = self ? entry : directory.Target(entry);
    for (std::uint32_t steps = 0; at != 0; ++steps) {
        if (steps > limit) return false;
        const std::uint32_t office = directory.RoutePostOffice(at);
        if (office == 0) break;
        if (std::find(out->begin(), out->end(), office) != out->end()) return false;
        out->push_back(office);
        at = directory.Target(office);
    }
    return true;
}

// Resolves a single alias step: an entry that is not an alias is its own final entry, and an
// unreadable one gives 0.
std::uint32_t CRecipientList::FinalEntry(std::uint32_t entry) {
    CDbFile* db = session_->DirectoryDatabase();
    if (!EntryReadable(db, entry)) return 0;
    if (db->ReadWord(entry + kEntryFlags) & kEntryAlias) return CDirectory(session_).AliasTarget(entry);
    return entry;
}

// Checks whether the directory's current entry, after alias resolution, is already an addressee
// under its own post office's route. An alias whose target cannot be found is checked as itself.
bool CRecipientList::HasEntry(CDirectoryList& directory) {
    CDbFile* db = session_->DirectoryDatabase();
    auto entry = static_cast<std::uint32_t>(directory.Current());
    if (!EntryReadable(db, entry)) return false;
    if (db->ReadWord(entry + kEntryFlags) & kEntryAlias)
        if (const std::uint32_t target = directory.Directory().AliasTarget(entry)) entry = target;
    const std::uint32_t office = directory.Directory().RoutePostOffice(entry);
    const std::string route = office ? EntryName(office) : std::string();
    return IsAddressee(EntryName(entry), office ? &route : nullptr);
}

// ---- writing and taking back ----------------------------------------------------------

CMessageHeader* CRecipientList::Header() { return parser_ ? HeaderOf(*parser_) : nullptr; }

// Undoes in reverse order down to `mark`. A field step deletes at its recorded offset, and a
// destination step removes that destination from the header. Reverse order keeps each recorded
// offset valid, since every offset was taken before the later writes were made.
void CRecipientList::TakeBack(std::size_t mark) {
    CMessageHeader* header = Header();
    while (undo_.size() > mark) {
        const Undo u = undo_.back();
        undo_.pop_back();
        if (u.field) {
            (void)parser_->DeleteFieldAt(static_cast<std::uint16_t>(u.at));
        } else if (header && header->Match(kAttrPosition, &u.at, 0) != 0) {
            (void)header->Destroy();
        }
    }
    ClearCache();
}

// Refuses a stored record with -1 and text over kMaxRecipientText with kTooLong. A field costs two
// header bytes, the text and a zero, so with a length of 1000 a 10-character text needs 1013
// bytes, which must stay under kRecordLimit.
std::int16_t CRecipientList::InsertAt(std::uint16_t at, std::uint32_t selector, const std::string& text) {
    if (!parser_ || RecordStored()) return -1;
    if (text.size() > kMaxRecipientText) return kTooLong;
    // Checked here: the record's own writer would cut a route that does not
    // fit back to a group start that need not be this one's.
    if (parser_->Length() + 2u + text.size() + 1u >= kRecordLimit) return kFull;
    if (!parser_->InsertFieldValue(at, selector, text.c_str())) return kFull;
    undo_.push_back({true, at});
    ClearCache();
    return 0;
}

// Has the same limits as InsertAt, but the field goes at the record's current end, and that end
// offset is what TakeBack later deletes.
std::int16_t CRecipientList::Append(std::uint32_t selector, const std::string& text) {
    if (!parser_ || RecordStored()) return -1;
    if (text.size() > kMaxRecipientText) return kTooLong;
    const std::uint16_t at = parser_->Length();
    if (at == 0 || at + 2u + text.size() + 1u >= kRecordLimit) return kFull;
    if (!parser_->WriteField(selector, text.c_str())) return kFull;
    undo_.push_back({true, at});
    ClearCache();
    return 0;
}

// The header derives the destination from the list's current position. Only a successful add is
// pushed, so TakeBack never removes a destination this call did not add.
std::int16_t CRecipientList::Register(CObjectList& list, std::uint32_t kind) {
    CMessageHeader* header = Header();
    if (!header) return -1;
    const std::uint32_t destination = header->DestinationOf(&list);
    if (destination == 0) return kNotFound;
    const std::int16_t status = header->AddDestination(destination, kind);
    if (status == 0) undo_.push_back({false, destination});
    return status;
}

// SetPosition must land exactly on the entry before registering; otherwise the result is -1.
std::int16_t CRecipientList::RegisterEntry(std::uint32_t entry, std::uint32_t kind) {
    CDirectoryList directory(session_);
    if (entry == 0 || directory.SetPosition(static_cast<std::int32_t>(entry)) != static_cast<std::int32_t>(entry))
        return -1;
    return Register(directory, kind);
}

// After each office's route, QualifySender adds the local name to the sender's routes unless it is
// already the last one.
std::int16_t CRecipientList::WriteRoutesThrough(const std::vector<std::uint32_t>& offices) {
    for (const std::uint32_t office : offices) {
        if (const std::int16_t s = Append(kSelRouteRun, EntryName(office))) return s;
        if (const std::int16_t s = QualifySender()) return s;
    }
    return 0;
}

// An empty name means the local post office. Without a sender field nothing happens, and when the
// sender's last route already equals the name the call writes nothing, so repeated calls add the
// name once.
std::int16_t CRecipientList::QualifySender(const std::string& name) {
    const std::string wanted = name.empty() ? LocalName() : name;
    const Group sender = SenderGroup();
    if (sender.field == 0) return 0;
    if (!sender.routes.empty() && EqualNoCase(sender.routes.back(), wanted)) return 0;
    // Behind the sender field's routes (a directory name may stand among them).
    std::uint16_t at = sender.field;
    if (const std::uint8_t* f = parser_->WritableField(at)) at = static_cast<std::uint16_t>(at + 2 + f[1]);
    for (const std::uint8_t* w; (w = parser_->WritableField(at)) != nullptr && w[0] == kFieldRoute;)
        at = static_cast<std::uint16_t>(at + 2 + w[1]);
    return InsertAt(at, kSelRouteRun, wanted);
}

std::int16_t CRecipientList::WriteEntryName(std::uint32_t kind, std::uint32_t entry) {
    const std::size_t mark = Mark();
    const std::int16_t s = Append(kind, EntryName(entry));
    if (s != 0) TakeBack(mark);
    return s;
}

// Writes the user field for the entry, with an alias resolved to its target, then one route per
// post office on the user's chain. With no offices, a message whose sender came from elsewhere
// gets the local name as its route. An alias adds its own name as a directory-name field, and any
// failure takes back everything written since the mark.
std::int16_t CRecipientList::WriteUser(std::uint32_t kind, std::uint32_t entry) {
    CDbFile* db = session_->DirectoryDatabase();
    if (!EntryReadable(db, entry)) return -1;
    const std::size_t mark = Mark();
    std::uint32_t alias = 0;
    if (db->ReadWord(entry + kEntryFlags) & kEntryAlias) {
        alias = entry;
        entry = CDirectory(session_).AliasTarget(entry);
        if (entry == 0) return kNotFound;
    }
    std::vector<std::uint32_t> offices;
    if (!PostOfficesOf(entry, true, &offices)) return kNotFound;
    std::int16_t s = Append(kind, EntryName(entry));
    if (s == 0) s = WriteRoutesThrough(offices);
    if (s == 0 && offices.empty()) {
        const std::string local = LocalName();
        if (FromElsewhere(local)) s = Append(kSelRouteRun, local);
    }
    if (s == 0 && alias != 0) s = Append(SelectorOfCode(kFieldDirectoryName), EntryName(alias));
    if (s != 0) TakeBack(mark);
    return s;
}

// Records the whole target chain from the entry before writing anything, failing with kNotFound on
// a repeat or on a chain longer than the walk limit. It then writes the text and one route per
// chain entry, qualifying the sender after each.
std::int16_t CRecipientList::WriteForeign(std::uint32_t kind, const std::string& text, std::uint32_t entry) {
    std::vector<std::uint32_t> chain;
    CDbFile* db = session_->DirectoryDatabase();
    if (!EntryReadable(db, entry)) return -1;
    CDirectory directory(session_);
    const std::uint32_t limit = db->WalkLimit();
    for (std::uint32_t at = entry; at != 0; at = directory.Target(at)) {
        if (chain.size() > limit || std::find(chain.begin(), chain.end(), at) != chain.end()) return kNotFound;
        chain.push_back(at);
    }
    const std::size_t mark = Mark();
    std::int16_t s = Append(kind, text);
    for (std::size_t i = 0; s == 0 && i < chain.size(); ++i) {
        s = Append(kSelRouteRun, EntryName(chain[i]));
        if (s == 0) s = QualifySender();
    }
    if (s != 0) TakeBack(mark);
    return s;
}

// ---- the source lists' additions ------------------------------------------------------

std::int16_t CRecipientList::AddEntry(CDirectoryList& directory, std::uint32_t kind, const CRefString* name) {
    if (!parser_ || RecordStored()) return -1;
    CDbFile* db = session_->DirectoryDatabase();
    const auto entry = static_cast<std::uint32_t>(directory.Current());
    if (!EntryReadable(db, entry) || (db->ReadWord(entry + kEntryFlags) & kEntryDeleted)) return -1;
    const std::uint16_t flags = db->ReadWord(entry + kEntryFlags);
    const std::size_t mark = Mark();
    std::int16_t s = 0;
    // A post-office entry that is not an alias addresses a foreign name through that office: the
    // caller's name is required, must fit, and must not already be addressed through the same
    // office. Every other entry is written as a user.
    if ((flags & kEntryPostOffice) && !(flags & kEntryAlias)) {
        std::string text = name && name->Text() ? name->Text() : "";
        FaxAddress(text);
        if (text.empty()) return -1;
        if (text.size() > kMaxRecipientText) return kTooLong;
        const std::string office = EntryName(entry);
        if (IsAddressee(text, &office)) return kNameTaken;
        s = WriteForeign(kind, text, entry);
        if (s == 0) s = Register(directory, kind);
    } else {
        if (HasEntry(directory)) return kNameTaken;
        s = WriteUser(kind, entry);
        // An alias registers the user it leads to: one destination per user.
        if (s == 0) s = RegisterEntry(FinalEntry(entry), kind);
    }
    if (s != 0) TakeBack(mark);
    return s;
}

// A container already registered in the header gives kNameTaken, and a shared container uses the
// shared kind for both its field and its destination.
std::int16_t CRecipientList::AddContainer(CContainerList& containers) {
    CMessageHeader* header = Header();
    const auto record = static_cast<std::uint32_t>(containers.Current());
    if (!header || record == 0) return -1;
    if (header->Find(record)) return kNameTaken;
    const bool shared = containers.Kind() == kKindSharedContainers;
    char name[kAttributeBufferSize] = {};
    if (!containers.GetAttribute(kCtrAttrName, name)) return -1;
    const std::size_t mark = Mark();
    std::int16_t s = Append(shared ? kRcptShared : kRcptContainer, name);
    if (s == 0) s = Register(containers, shared ? kRcptShared : kRcptContainer);
    if (s != 0) TakeBack(mark);
    return s;
}

std::int16_t CRecipientList::Expand(CContainerList& lists, std::uint32_t kind, bool shared) {
    CDirectoryList directory(session_);
    const std::uint32_t login = session_->LoginEntry();
    const std::uint32_t loginOffice =
        EntryReadable(session_->DirectoryDatabase(), login) ? directory.Directory().RoutePostOffice(login) : 0;
    CMemberList members(&lists);
    const std::uint32_t limit = session_->DirectoryDatabase()->WalkLimit();
    bool any = true;  // an empty list, or one whose members are all addressees, succeeds
    bool tried = false;
    std::uint32_t steps = 0;
    // `steps` counts members against the walk limit, so an over-long member chain ends with
    // kNotFound.
    for (std::int32_t m = members.First(); m != 0; m = members.Next()) {
        if (++steps > limit) return kNotFound;
        std::int32_t number = 0;
        const bool found = members.GetAttribute(kDirAttrNumber, &number) &&
                           directory.Match(kDirAttrNumber, &number, kMatchPosition) != 0;
        const auto entry = static_cast<std::uint32_t>(directory.Current());
        // A member whose entry is gone, or being deleted by another client,
        // is skipped; it is no success either.
        if (!found || (session_->DirectoryDatabase()->ReadWord(entry + kEntryFlags) & kEntryDeleted)) {
            // `any` starts true for an empty list, drops at the first member that needs action,
            // and rises again when any later addition succeeds. Members already addressed leave it
            // alone. Members {already addressed, missing} give -1, because the second clears `any`
            // and nothing sets it again.
            if (!tried) any = false;
            tried = true;
            continue;
        }
        if (shared && kind != kRcptThird && directory.Directory().RoutePostOffice(entry) == loginOffice) {
            // The list field stands for this post office's members: each
            // gets one use from the list, addressee of its own or not, so
            // that removing the list takes back exactly what it gave.
            if (!tried) any = false;
            tried = true;
            if (RegisterEntry(FinalEntry(entry), kind) == 0) any = true;
            continue;
        }
        if (HasEntry(directory)) continue;
        if (!tried) any = false;
        tried = true;
        // kFull ends the walk at once so the caller can take everything back; other failures only
        // skip that member.
        const std::int16_t s = AddEntry(directory, MemberKind(kind), nullptr);
        if (s == kFull) return kFull;
        if (s == 0) any = true;
    }
    return any ? 0 : -1;
}

std::int16_t CRecipientList::AddSharedList(CContainerList& lists, std::uint32_t kind) {
    char name[kAttributeBufferSize] = {};
    if (!lists.GetAttribute(kCtrAttrName, name)) return -1;
    if (session_->IsPostOfficeSession()) {
        // Addressed as a foreign address through the post office's own entry.
        CDirectoryList directory(session_);
        if (directory.Match(kDirAttrName, LocalName().c_str(), kMatchExactName) == 0) return kNotFound;
        const CRefString text(name);
        return AddEntry(directory, MemberKind(kind), &text);
    }
    // To and Cc map to the list kinds, which write one list field. Third kinds expand into members
    // without a list field, and other kinds expand with only kFull counting as failure.
    std::uint32_t selector = 0;
    if (kind == kRcptTo || kind == kRcptToList) selector = kRcptToList;
    if (kind == kRcptCc || kind == kRcptCcList) selector = kRcptCcList;
    if (kind == kRcptThird) return Expand(lists, kind, true);
    const std::size_t mark = Mark();
    if (selector == 0) {
        const std::int16_t s = Expand(lists, kind, true);
        if (s == kFull) TakeBack(mark);
        return s == kFull ? kFull : 0;
    }
    // A list field of the same name, in To or in Cc, gives kNameTaken.
    std::uint16_t pos = 0;
    for (std::int32_t n = 0; n < kContentPositionLimit; ++n) {
        const std::uint16_t at = parser_->ReadField(kRcptToList | kRcptCcList, &pos);
        if (!at) break;
        if (EqualNoCase(TextOf(parser_->WritableField(at)), name)) return kNameTaken;
    }
    std::int16_t s = Append(selector, name);
    const std::string local = LocalName();
    // As WriteUser does for a user with no post offices, the local name follows as a route when
    // the sender came from another post office.
    if (s == 0 && FromElsewhere(local)) s = Append(kSelRouteRun, local);
    // Expanding under the list kind registers this post office's members. Only kFull fails the
    // addition; other member failures keep the list field.
    if (s == 0 && Expand(lists, selector, true) == kFull) s = kFull;
    if (s != 0) TakeBack(mark);
    return s;
}

std::int16_t CRecipientList::AddFromContainers(CContainerList& containers, std::uint32_t kind, const CRefString*) {
    if (!parser_ || RecordStored() || containers.Current() == 0) return -1;
    switch (containers.Kind()) {
        case kKindContainers:
        case kKindFolders:
        case kKindSharedContainers: return AddContainer(containers);
        case kKindLists: {
            // Private lists expand into individual members; a full record undoes the partial
            // expansion, and any other result is returned as Expand gave it.
            const std::size_t mark = Mark();
            const std::int16_t s = Expand(containers, kind, false);
            if (s == kFull) TakeBack(mark);
            return s;
        }
        case kKindSharedLists: return AddSharedList(containers, kind);
        default: return -1;
    }
}

// ---- Add and Destroy --------------------------------------------------------------------

void CRecipientList::Rescan() {
    ClearCache();
    Recount();
}

// A member-list source is resolved through its number to a directory entry and added again from
// there. Other sources are dispatched by runtime type, and an unknown type leaves -1.
std::int16_t CRecipientList::Add(CObjectList* source, std::int32_t kind, const CRefString* name) {
    if (!source || source->Current() == 0) return -1;
    SeeOthersChanges();
    const std::int32_t before = Count();
    std::int16_t status = -1;
    if (auto* member = dynamic_cast<CMemberList*>(source)) {
        std::int32_t number = 0;
        CDirectoryList directory(session_);
        if (!member->GetAttribute(kDirAttrNumber, &number) ||
            directory.Match(kDirAttrNumber, &number, kMatchPosition) == 0)
            return -1;
        return Add(&directory, kind, name);
    }
    if (auto* other = dynamic_cast<CRecipientList*>(source))
        status = CopyRecipient(*other);
    else if (auto* directory = dynamic_cast<CDirectoryList*>(source))
        status = AddEntry(*directory, static_cast<std::uint32_t>(kind), name);
    else if (auto* containers = dynamic_cast<CContainerList*>(source))
        status = AddFromContainers(*containers, static_cast<std::uint32_t>(kind), name);
    if (status != 0) return status;
    ClearCache();
    const std::int32_t after = Count();
    // On success the first new recipient (before + 1) becomes current when a non-empty list grew;
    // otherwise the list goes back to its first item.
    if (before == 0 || after <= before)
        First();
    else
        current_ = before + 1;
    return status;
}

std::int16_t CRecipientList::DestroyList(const Group& g) {
    CMessageHeader* header = Header();
    CSharedListContainerList lists(session_);
    if (!header || lists.Match(kCtrAttrName, g.text.c_str(), kMatchPosition) == 0) return -1;
    CDirectoryList directory(session_);
    const std::uint32_t login = session_->LoginEntry();
    const std::uint32_t loginOffice =
        EntryReadable(session_->DirectoryDatabase(), login) ? directory.Directory().RoutePostOffice(login) : 0;
    // Every member resolved and held first: the removal is all or nothing.
    std::vector<std::uint32_t> targets;
    CMemberList members(&lists);
    const std::uint32_t limit = session_->DirectoryDatabase()->WalkLimit();
    std::uint32_t steps = 0;
    for (std::int32_t m = members.First(); m != 0; m = members.Next()) {
        if (++steps > limit) return -1;
        std::uint32_t office = 0;
        const std::string memberName = members.MemberName();
        const std::uint32_t entry = directory.FindByName(memberName.c_str());
        if (entry == 0) return -1;
        office = directory.Directory().RoutePostOffice(entry);
        // The list registered only the members of the login's post office, so members of other
        // offices are skipped.
        if (office != loginOffice) continue;
        directory.SetPosition(static_cast<std::int32_t>(FinalEntry(entry)));
        const std::uint32_t destination = header->DestinationOf(&directory);
        if (destination == 0) return -1;
        // The list registered each of them once.
        DeliveryNode* node = header->Find(destination);
        // Counting earlier targets handles an entry that is reached twice, since each needs its
        // own use: two members that resolve to one user need at least 2 uses.
        const auto used = std::count(targets.begin(), targets.end(), destination);
        if (!node || node->uses <= used) return -1;
        targets.push_back(destination);
    }
    for (const std::uint32_t destination : targets)
        if (header->Match(kAttrPosition, &destination, 0) != 0) (void)header->Destroy();
    return 0;
}

void CRecipientList::SeeOthersChanges() {
    // Entries, lists and members other clients changed since the blocks
    // were read resolve as they are now.
    if (CDbFile* db = session_->DirectoryDatabase()) (void)RefreshListDatabase(db, db, 0);
}

std::int16_t CRecipientList::Destroy() {
    if (!parser_ || RecordStored() || current_ == 0) return -1;
    SeeOthersChanges();
    const Group g = ReadGroup(CurrentField());
    if (g.field == 0) return -1;
    const std::uint32_t kind = SelectorOfCode(g.code);
    std::int16_t status = 0;
    // A list group removes the destinations its members registered, while every other kind looks
    // up its single destination by kind.
    if (kind == kRcptToList || kind == kRcptCcList) {
        status = DestroyList(g);
    } else {
        CMessageHeader* header = Header();
        std::uint32_t target = 0;
        const std::string local = LocalName();
        CDirectoryList directory(session_);
        if (kNamedUserKinds & kind) {
            // Local when it has no route, or only the local post office's
            // (a message from elsewhere names its local users so).
            if (!g.routes.empty()) KnownHop(directory, g.routes, local, &target);
            if (target == 0 && (g.routes.empty() || EqualNoCase(g.routes.front(), local)))
                target = FinalEntry(directory.FindByName((g.hasDirectoryName ? g.directoryName : g.text).c_str()));
            if (target) directory.SetPosition(static_cast<std::int32_t>(target));
            target = target ? header->DestinationOf(&directory) : 0;
        } else if (kind == kRcptContainer) {
            CContainerList containers(session_);
            target = static_cast<std::uint32_t>(containers.FindName(kMatchPosition, g.text.c_str()));
            if (target == 0)
                target = static_cast<std::uint32_t>(CFolderList(session_).FindName(kMatchPosition, g.text.c_str()));
        } else if (kind == kRcptShared) {
            target =
                static_cast<std::uint32_t>(CSharedContainerList(session_).FindName(kMatchPosition, g.text.c_str()));
        }
        if (!header || target == 0 || header->Match(kAttrPosition, &target, 0) == 0)
            status = -1;
        else
            (void)header->Destroy();
    }
    // The field is deleted only after its destination is gone. The routes and directory name
    // behind it move up into its offset, so deleting at the same offset again and again removes
    // the whole group.
    if (status == 0) {
        (void)parser_->DeleteFieldAt(g.field);
        for (const std::uint8_t* w; (w = parser_->WritableField(g.field)) != nullptr;) {
            if (w[0] != kFieldRoute && w[0] != kFieldDirectoryName) break;
            if (!parser_->DeleteFieldAt(g.field)) break;
        }
    }
    // Counts are rebuilt whether or not the removal succeeded, and the cursor returns to the first
    // recipient.
    Rescan();
    First();
    return status;
}

// ---- copying a recipient ----------------------------------------------------------------

std::int16_t CRecipientList::CopyRemote(const Group& g, std::uint32_t kind, const std::vector<std::string>& senderRoute,
                                        std::uint32_t senderHop, std::uint32_t senderHopEntry) {
    // Writes the recipient's own routes up to their last known hop. When none of them is known, it
    // writes all of them followed by the sender's route up to the sender's last known hop. Routes
    // for the offices on that hop's target chain follow, and the hop's entry is registered as the
    // destination. For routes {A, B} with only A known, only A is written.
    CDirectoryList directory(session_);
    const std::string local = LocalName();
    std::uint32_t ownHopEntry = 0;
    const std::uint32_t ownHop = KnownHop(directory, g.routes, local, &ownHopEntry);
    const std::vector<std::string>& route = g.routes.empty() ? senderRoute : g.routes;
    // With no known hop on either route, or with no route at all, the recipient cannot be reached:
    // kNotFound.
    if ((ownHop == 0 && senderHop == 0) || route.empty()) return kNotFound;
    if (IsAddressee(g.text, &route.front())) return kNameTaken;
    const std::size_t mark = Mark();
    std::int16_t s = Append(kind, g.text);
    const std::size_t ownEnd = ownHop ? ownHop : g.routes.size();
    for (std::size_t i = 0; s == 0 && i < ownEnd; ++i) s = Append(kSelRouteRun, g.routes[i]);
    std::uint32_t hopEntry = ownHop ? ownHopEntry : senderHopEntry;
    if (s == 0 && !ownHop) {
        for (std::size_t i = 0; s == 0 && i < senderHop; ++i) s = Append(kSelRouteRun, senderRoute[i]);
    }
    std::vector<std::uint32_t> offices;
    if (s == 0 && !PostOfficesOf(hopEntry, false, &offices)) s = kNotFound;
    if (s == 0) s = RegisterEntry(hopEntry, kind);
    for (std::size_t i = 0; s == 0 && i < offices.size(); ++i) s = Append(kSelRouteRun, EntryName(offices[i]));
    if (s == 0) s = QualifySender();
    if (s != 0) TakeBack(mark);
    return s;
}

// Copies the text with its route (its own or the sender's), appends the local name when the route
// lacks it, and registers the local post office's own entry as the destination.
std::int16_t CRecipientList::WriteDirect(const Group& g, std::uint32_t kind,
                                         const std::vector<std::string>& senderRoute) {
    const std::string local = LocalName();
    const std::vector<std::string>& route = g.routes.empty() ? senderRoute : g.routes;
    const std::string first = route.empty() ? local : route.front();
    if (IsAddressee(g.text, &first)) return kNameTaken;
    CDirectoryList directory(session_);
    const std::uint32_t own = directory.FindByName(local.c_str());
    if (own == 0) return kNotFound;
    const std::size_t mark = Mark();
    std::int16_t s = Append(kind, g.text);
    bool named = false;
    for (std::size_t i = 0; s == 0 && i < route.size(); ++i) {
        named = named || EqualNoCase(route[i], local);
        s = Append(kSelRouteRun, route[i]);
    }
    if (s == 0 && !named) s = Append(kSelRouteRun, local);
    if (s == 0) s = RegisterEntry(own, kind);
    if (s != 0) TakeBack(mark);
    return s;
}

std::int16_t CRecipientList::CopyRecipient(CRecipientList& source, bool secondKinds) {
    if (!parser_ || RecordStored()) return -1;
    const Group g = source.ReadGroup(source.CurrentField());
    if (g.field == 0) return -1;
    std::uint32_t kind = SelectorOfCode(g.code);
    // secondKinds folds each second variant into its main kind.
    if (secondKinds) {
        if (kind == kRcptToSecond) kind = kRcptTo;
        if (kind == kRcptCcSecond) kind = kRcptCc;
        if (kind == kRcptThirdSecond) kind = kRcptThird;
    }
    if (g.text.size() > kMaxRecipientText) return kTooLong;
    const std::string local = LocalName();
    CDirectoryList directory(session_);
    const Group sender = source.SenderGroup();
    std::uint32_t senderHopEntry = 0;
    const std::uint32_t senderHop = KnownHop(directory, sender.routes, local, &senderHopEntry);
    const CRefString text(g.text.c_str());
    bool user = false;
    // A sender copied as an addressee becomes a To user.
    if (kind == kRcptSender) {
        kind = kRcptTo;
        user = true;
    } else if (kind & kUserKinds) {
        user = true;
    } else if (kind == kRcptContainer || kind == kRcptShared) {
        std::unique_ptr<CContainerList> list;
        if (kind == kRcptShared) {
            list = std::make_unique<CSharedContainerList>(session_);
        } else {
            list = std::make_unique<CContainerList>(session_);
            if (list->FindName(kMatchPosition, g.text.c_str()) == 0) list = std::make_unique<CFolderList>(session_);
        }
        const std::int32_t found = list->FindName(kMatchPosition, g.text.c_str());
        if (found == 0) return 0;  // a container the user lacks: nothing, and no failure
        list->SetPosition(found);
        return AddContainer(*list);
    } else if (kind == kRcptToList || kind == kRcptCcList) {
        CSharedListContainerList lists(session_);
        // A list with no routes, from a message whose sender has a known hop, is copied as a
        // remote user. Otherwise, a shared list of the same name here is added again as a list.
        if (!(g.routes.empty() && senderHop != 0) && lists.Match(kCtrAttrName, g.text.c_str(), kMatchPosition) != 0)
            return AddSharedList(lists, kind);
        kind = MemberKind(kind);
        user = true;
    }
    if (!user) return 0;
    // Local when the first route is the local post office, or, without routes, when the sender's
    // route has no known hop.
    const bool isLocal = g.routes.empty() ? senderHop == 0 : EqualNoCase(g.routes.front(), local);
    const std::size_t mark = Mark();
    std::int16_t status = 0;
    std::uint32_t entry = 0;
    bool nameFound = false;
    // A local user is looked up first by directory name and then by text; nameFound records
    // whether the directory name was found.
    if (isLocal) {
        if (g.hasDirectoryName) entry = directory.FindByName(g.directoryName.c_str());
        nameFound = entry != 0;
        if (entry == 0) entry = directory.FindByName(g.text.c_str());
        if (entry == 0) status = kNotFound;
    } else if (session_->IsPostOfficeSession()) {
        status = kNotFound;
    } else {
        status = CopyRemote(g, kind, sender.routes, senderHop, senderHopEntry);
    }
    bool written = !isLocal && status == 0;
    // A service session writes through the post office it stands for; one
    // that stands for none (a local user's login) has no such entry, and
    // its local users are addressed as any session addresses them.
    if (session_->IsPostOfficeSession() && !local.empty()) {
        std::uint16_t letter = 0;
        if (entry != 0) {
            directory.SetPosition(static_cast<std::int32_t>(entry));
            (void)directory.GetAttribute(kDirAttrTypeLetter, &letter);
        }
        // A found entry whose type letter is not 'R', or a missing one whose status is not
        // kNameTaken, is written directly instead of through AddEntry.
        if ((entry != 0 && letter != 'R') || (entry == 0 && status != kNameTaken)) {
            status = WriteDirect(g, kind, sender.routes);
            written = true;
        }
    }
    // Otherwise a found local entry goes through AddEntry, with the original text as the name.
    if (!written && status == 0 && entry != 0) {
        directory.SetPosition(static_cast<std::int32_t>(entry));
        status = AddEntry(directory, kind, &text);
    }
    if (status == 0 && g.hasDirectoryName && (!isLocal || nameFound)) {
        // Unless the writer named the alias already.
        const std::uint16_t length = parser_->Length();
        bool named = false;
        std::uint16_t pos = 0;
        std::uint16_t last = 0;
        // Finds the last recipient group. The directory name is appended only when that group ends
        // at the record's end, so it attaches to the group just written and to no other.
        for (std::uint16_t at; (at = parser_->ReadField(kUserKinds | kRcptToList | kRcptCcList, &pos)) != 0;) last = at;
        if (last) named = ReadGroup(last).hasDirectoryName;
        if (!named && last && ReadGroup(last).end == length)
            status = Append(SelectorOfCode(kFieldDirectoryName), g.directoryName);
        if (status != 0) TakeBack(mark);
    }
    return status;
}

}  // namespace orvo::postoffice
