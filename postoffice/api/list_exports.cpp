// The list and object exports: opening a list by its open type, walking and
// finding entries, attributes, adding, moving and removing entries, the
// open type an object was made with, and the criteria objects.
//
// Each export forwards to one operation of the object list table. A handle
// the engine did not hand out, or of a family the export does not serve,
// gets the export's null answer: 0 for handles, positions and counts, -1 for
// statuses (-40 for MeGetAttribute).
#include <cstdint>

#include "postoffice/api/export_frame.h"
#include "postoffice/api/session.h"
#include "postoffice/include/status.h"
#include "postoffice/include/tessbase.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_file_list.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/objects/settings_list.h"

using namespace orvo::postoffice;
using exports::Handle;
using exports::HandOut;
using exports::Locked;

namespace {

// MeOpen's open types (the recipient types are recipient_list.h's) and the
// one MeType adds.
enum : std::uint32_t {
    kTypeDirectory = 128,
    kTypeFolders = 130,
    kTypeContainers = 131,
    kTypeSharedContainers = 132,
    kTypeMessages = 133,
    kTypeItems = 134,
    kTypeItemStore = 135,
    kTypeLists = 136,
    kTypeSharedLists = 137,
    kTypeMembers = 138,
    kTypeMessageContent = 139,
    kTypeCompose = 140,
    kTypeEnclosures = 141,
    kTypeSettings = 143,
    kTypeMessageFile = 144,
    // A folder list away from its first folder.
    kTypeFoldersAway = 146,
};

// Content lists view a message's record: they are made on a message or on
// another content list, never on other families (whose kinds may share the
// content bits, as the settings list's does).
bool ShowsRecord(CObjectList* parent) {
    return dynamic_cast<CContentList*>(parent) || dynamic_cast<CRecordHolder*>(parent);
}

CObjectList* OpenOnSession(CSession* session, std::uint32_t type) {
    if (!session) return nullptr;
    switch (type) {
        case kTypeDirectory: return new CDirectoryList(session);
        case kTypeFolders: return new CFolderList(session);
        case kTypeContainers: return new CContainerList(session);
        case kTypeSharedContainers: return new CSharedContainerList(session);
        case kTypeLists: return new CListContainerList(session);
        case kTypeSharedLists: return new CSharedListContainerList(session);
        case kTypeSettings: return new CSettingsList(session);
        default: return nullptr;
    }
}

// Types 133 and 140 without a parent: a new message on the session; with
// one: the family's list on that parent. A parent handle that is not a
// list makes nothing.
CObjectList* OpenMessage(CSession* session, MeHandle parentHandle, std::uint32_t type) {
    if (!parentHandle) {
        if (!session) return nullptr;
        if (type == kTypeCompose) return new CReplyMessage(session);
        return new CMessageList(session);
    }
    CObjectList* parent = Handle<CObjectList>(parentHandle);
    if (!parent) return nullptr;
    if (type == kTypeCompose) return new CReplyMessage(parent);
    if (dynamic_cast<CSharedContainerList*>(parent)) return new CContainerMessageList(parent);
    return new CMessageList(parent);
}

CObjectList* OpenOnParent(CObjectList* parent, std::uint32_t type) {
    if (!parent) return nullptr;
    switch (type) {
        case kOpenRecipients:
        case kOpenSender:
        case kOpenCode16: {
            const std::uint32_t selector = RecipientSelector(parent, type);
            return selector ? new CRecipientList(parent, selector) : nullptr;
        }
        case kTypeItems: return ShowsRecord(parent) ? new CItemList(parent) : nullptr;
        case kTypeItemStore: return ShowsRecord(parent) ? new CItemStore(parent) : nullptr;
        case kTypeEnclosures: return ShowsRecord(parent) ? new CEnclosureList(parent) : nullptr;
        case kTypeMembers: return dynamic_cast<CContainerList*>(parent) ? new CMemberList(parent) : nullptr;
        case kTypeMessageContent:
            return dynamic_cast<CMessageList*>(parent) ? new CMessageContentList(parent) : nullptr;
        default: return nullptr;
    }
}

// The list of an open type; *basis becomes the handle it is built on (the
// session or the parent), which must outlive it.
CObjectList* Open(MeHandle sessionHandle, MeHandle parentHandle, std::uint32_t type, MeHandle* basis) {
    CSession* session = Handle<CSession>(sessionHandle);
    *basis = sessionHandle;
    switch (type) {
        case kTypeMessages:
        case kTypeCompose:
            if (parentHandle) *basis = parentHandle;
            return OpenMessage(session, parentHandle, type);
        case kTypeMessageFile:
            // The second argument is the file's name, not a handle.
            if (!session || !parentHandle) return nullptr;
            return OpenMessageFile(session, static_cast<const char*>(parentHandle));
        default: break;
    }
    if (CObjectList* list = OpenOnSession(session, type)) return list;
    *basis = parentHandle;
    return OpenOnParent(Handle<CObjectList>(parentHandle), type);
}

// MeType's map from a kind back to its open type; 0 for kinds no open type
// makes.
std::uint32_t OpenTypeOfKind(std::uint32_t kind) {
    switch (kind) {
        case kKindDirectory: return kTypeDirectory;
        case kKindRecipients: return kOpenRecipients;
        case kKindMessages:
        case kKindContainerMessages:
        case kKindMessageFile: return kTypeMessages;
        case kKindItems: return kTypeItems;
        case kKindItemStore: return kTypeItemStore;
        case kKindContainers: return kTypeContainers;
        case kKindFolders: return kTypeFolders;
        case kKindSharedContainers: return kTypeSharedContainers;
        case kKindLists: return kTypeLists;
        case kKindSharedLists: return kTypeSharedLists;
        case kKindMembers: return kTypeMembers;
        case kKindEnclosures: return kTypeEnclosures;
        default: return 0;
    }
}

// MeLocate on lists other than the directory: ordinal n (0-based) walked to
// from the nearer end. A step that answers 0 has run out of entries, and
// every further one would answer 0 too, so the walk stops there (a damaged
// count cannot make it run on).
std::int32_t WalkToOrdinal(CObjectList& list, std::uint32_t n) {
    std::uint32_t count = static_cast<std::uint32_t>(list.Count());
    if (count == 0) count = 1;
    if (n > count / 2) {
        std::int32_t position = list.Last();
        for (std::uint32_t i = count - 1; i > n && position != 0; --i) position = list.Prev();
        return position;
    }
    std::int32_t position = list.First();
    for (std::uint32_t i = 0; i < n && position != 0; ++i) position = list.Next();
    return position;
}

// Add with the host's name: a null or empty text is no name, any other a
// temporary string for the call.
std::int16_t AddNamed(CObjectList& destination, CObjectList* source, std::uint32_t value, const char* name) {
    const auto v = static_cast<std::int32_t>(value);
    if (!name || !*name) return destination.Add(source, v, nullptr);
    const CRefString text(name);
    return destination.Add(source, v, &text);
}

// A position export: the list's answer, 0 for a handle that is not a list.
template <class F>
std::uint32_t Position(MeHandle list, F&& step) {
    return Locked<std::uint32_t>(0, [&]() -> std::uint32_t {
        CObjectList* l = Handle<CObjectList>(list);
        return l ? static_cast<std::uint32_t>(step(*l)) : 0;
    });
}

// A status export on a list: its answer, -1 for a handle that is not a list.
template <class F>
std::int16_t ListStatus(MeHandle list, F&& operation) {
    return Locked<std::int16_t>(kGeneral, [&]() -> std::int16_t {
        CObjectList* l = Handle<CObjectList>(list);
        return l ? operation(*l) : kGeneral;
    });
}

}  // namespace

extern "C" {

MeHandle MeOpen(MeHandle session, MeHandle parent, uint32_t openType) {
    return Locked<MeHandle>(nullptr, [&] {
        MeHandle basis = nullptr;
        CObjectList* list = Open(session, parent, openType, &basis);
        return HandOut(list, basis);
    });
}

int16_t MeClose(MeHandle handle) {
    return Locked<int16_t>(0, [&]() -> int16_t {
        exports::Destroy(exports::Registered(handle));
        return 0;
    });
}

uint32_t MeFirst(MeHandle list) {
    return Position(list, [](CObjectList& l) { return l.First(); });
}
uint32_t MeLast(MeHandle list) {
    return Position(list, [](CObjectList& l) { return l.Last(); });
}
uint32_t MeNext(MeHandle list) {
    return Position(list, [](CObjectList& l) { return l.Next(); });
}
uint32_t MePrev(MeHandle list) {
    return Position(list, [](CObjectList& l) { return l.Prev(); });
}
uint32_t MeCurrent(MeHandle list) {
    return Position(list, [](CObjectList& l) { return l.Current(); });
}
uint32_t MeCount(MeHandle list) {
    return Position(list, [](CObjectList& l) { return l.Count(); });
}
uint32_t MeCapacity(MeHandle list) {
    return Position(list, [](CObjectList& l) { return l.Capacity(); });
}

uint32_t MeLocate(MeHandle list, uint32_t ordinal) {
    return Position(list, [&](CObjectList& l) {
        if (auto* directory = dynamic_cast<CDirectoryList*>(&l)) return directory->LocateIndex(ordinal);
        return WalkToOrdinal(l, ordinal);
    });
}

uint32_t MeMatch(MeHandle list, uint32_t id, const void* value, uint16_t flags) {
    return Position(list, [&](CObjectList& l) { return l.Match(id, value, flags); });
}

MeHandle MeSetCriteria(MeHandle list, MeHandle criteria) {
    return Locked<MeHandle>(nullptr, [&]() -> MeHandle {
        CObjectList* l = Handle<CObjectList>(list);
        CCriteria* c = Handle<CCriteria>(criteria);
        // A criteria handle the engine did not hand out is refused, and the
        // list keeps the one it has.
        if (!l || (criteria && !c)) return nullptr;
        return l->SetCriteria(c);
    });
}

uint16_t MeIsValidAddr(MeHandle list, uint32_t position) {
    return Locked<uint16_t>(0, [&]() -> uint16_t {
        CObjectList* l = Handle<CObjectList>(list);
        return l ? static_cast<uint16_t>(l->IsValidEntry(static_cast<std::int32_t>(position))) : 0;
    });
}

int16_t MeRefresh(MeHandle list) {
    return ListStatus(list, [](CObjectList& l) { return l.Refresh(0); });
}
int16_t MeRefreshNow(MeHandle list) {
    return ListStatus(list, [](CObjectList& l) { return l.Refresh(1); });
}

int16_t MeGetAttribute(MeHandle object, uint32_t id, void* buffer) {
    return Locked<int16_t>(kNotAnswered, [&]() -> int16_t {
        // Without a buffer an object would allocate one the host could
        // never free.
        if (!buffer) return kNotAnswered;
        return orvo::postoffice::MeGetAttribute(Handle<CAttrObject>(object), id, buffer);
    });
}

int16_t MeSetAttribute(MeHandle object, uint32_t id, const void* buffer) {
    return Locked<int16_t>(kGeneral, [&]() -> int16_t {
        return orvo::postoffice::MeSetAttribute(Handle<CAttrObject>(object), id, buffer);
    });
}

int16_t MeCreate(MeHandle list, const char* name) {
    return ListStatus(list, [&](CObjectList& l) { return AddNamed(l, nullptr, 0, name); });
}

int16_t MeAdd(MeHandle destination, MeHandle source, uint32_t value, const char* name) {
    return ListStatus(destination, [&](CObjectList& l) -> std::int16_t {
        CObjectList* from = Handle<CObjectList>(source);
        // A made-up source is not "no source": that would add something else.
        // (A content list whose message was closed went with it.)
        if (source && !from) return kGeneral;
        return AddNamed(l, from, value, name);
    });
}

int16_t MeMove(MeHandle destination, MeHandle source, uint32_t value, const char* name) {
    return ListStatus(destination, [&](CObjectList& to) -> std::int16_t {
        CObjectList* from = Handle<CObjectList>(source);
        if (!from) return kGeneral;
        // A post of a post-office-wide container moves as a message does: its
        // removal right is judged before anything is filed, so a refused move
        // leaves no copy behind.
        if (to.Kind() == kKindMessages && (from->Kind() == kKindMessages || from->Kind() == kKindContainerMessages))
            return MeAdd(destination, source, static_cast<uint32_t>(kMsgAddMove), name);
        // A message file never gives up a message.
        if (from->Kind() == kKindMessageFile) return kNotPermitted;
        const std::int16_t added = MeAdd(destination, source, value, name);
        return added == 0 ? MeDestroy(source) : added;
    });
}

int16_t MeDestroy(MeHandle list) {
    return ListStatus(list, [](CObjectList& l) { return l.Destroy(); });
}

uint32_t MeType(MeHandle object) {
    return Locked<uint32_t>(0, [&]() -> uint32_t {
        CMeObject* o = exports::Registered(object);
        if (!o) return 0;
        const std::uint32_t type = OpenTypeOfKind(o->Kind());
        if (type != kTypeFolders) return type;
        const uint32_t current = MeCurrent(object);
        if (MeFirst(object) == current) return type;
        (void)MeMatch(object, kAttrPosition, &current, kMatchPosition);
        return kTypeFoldersAway;
    });
}

uint16_t MeGetLastError(MeHandle object) {
    return Locked<uint16_t>(0, [&]() -> uint16_t {
        CMeObject* o = exports::Registered(object);
        return o ? static_cast<uint16_t>(o->LastErrorWord()) : 0;
    });
}

MeHandle CreateCriteria(uint32_t value) {
    return Locked<MeHandle>(
        nullptr, [&] { return HandOut(orvo::postoffice::CreateCriteria(static_cast<std::int32_t>(value))); });
}

int16_t DestroyCriteria(MeHandle criteria) {
    return Locked<int16_t>(0, [&]() -> int16_t {
        if (CCriteria* c = Handle<CCriteria>(criteria)) {
            exports::Unregister(c);
            orvo::postoffice::DestroyCriteria(c);
        }
        return 0;
    });
}

int16_t MeDirCreate(MeHandle directoryList, const char* name, uint16_t typeLetter, const char* comments,
                    const char* address, const char* password) {
    return Locked<int16_t>(kGeneral, [&]() -> int16_t {
        return orvo::postoffice::MeDirCreate(Handle<CObjectList>(directoryList), name, typeLetter, comments, address,
                                             password);
    });
}

}  // extern "C"
