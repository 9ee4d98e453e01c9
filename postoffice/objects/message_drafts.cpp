// Saving a draft and storing to the Outbox: both store the message being
// composed through a delivery list of their own, made for the one call, and
// give the message its own list back afterwards, so that it can still be
// sent to its addressees later.
#include <memory>
#include <new>
#include <string>

#include "postoffice/objects/container_list.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/storage/engine.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kMessageKinds = 0x2004;

// The destination a draft may go to: a container or folder list of the
// session's own user file, standing on an entry.
bool OwnContainerList(CObjectList* list, CDirectorySession* session) {
    auto* containers = dynamic_cast<CContainerList*>(list);
    return containers && containers->Session() == session &&
           (containers->Kind() == kKindContainers || containers->Kind() == kKindFolders) &&
           containers->Current() != 0 && session->UserDb() && containers->Database() == session->UserDb();
}

// The user's "Drafts" container, made when missing; `containers` ends on it.
// 0, or -45 when it could not be made.
std::int16_t GoToDrafts(CContainerList& containers) {
    const std::string name = EngineString(kDraftsString);
    std::int32_t found = containers.FindName(kMatchPosition, name.c_str());
    if (found == 0) {
        const std::int16_t made = containers.Create(name.c_str());
        if (made == 0) return 0;
        // Another client made it meanwhile: the drafts go into that one.
        if (made == kNameTaken) found = containers.FindName(kMatchPosition, name.c_str());
        if (found == 0) return kDraftsNotMade;
    }
    containers.SetPosition(found);
    return 0;
}

// The Outbox: the user file's second folder when it bears that name; 0 for
// none. Taken by position alone, a folder the user made would get it.
std::uint32_t FindOutbox(CDirectorySession* session) {
    CFolderList folders(session);
    if (folders.First() == 0 || folders.Next() == 0) return 0;
    char name[kAttributeBufferSize] = {};
    if (!folders.GetAttribute(kCtrAttrName, name) || std::string(name) != kOutboxName) return 0;
    return static_cast<std::uint32_t>(folders.Current());
}

}  // namespace

std::int16_t CMessageList::StoreThrough(std::unique_ptr<CMeObject> header, std::uint16_t logFlag) {
    std::unique_ptr<CMeObject> own = record_->SwapHeader(std::move(header));
    const std::int16_t status = StoreAndDeliver(session_, *record_, this, kind_, logFlag, &lastStored_);
    (void)record_->SwapHeader(std::move(own));
    return status;
}

std::int16_t CMessageList::SaveDraft(CObjectList* destination) {
    if (!record_ || !(kind_ & kMessageKinds) || record_->Number() != 0) return -1;
    std::unique_ptr<CContainerList> drafts;
    if (!destination) {
        drafts.reset(new (std::nothrow) CContainerList(session_));
        if (!drafts) return kNoList;
        if (const std::int16_t status = GoToDrafts(*drafts)) return status;
        destination = drafts.get();
    } else if (!OwnContainerList(destination, session_)) {
        return -1;
    }
    std::unique_ptr<CMessageHeader> header(new (std::nothrow) CMessageHeader(session_));
    if (!header) return kNoList;
    if (const std::int16_t status = header->Add(destination, static_cast<std::int32_t>(kDeliverOwnContainer), nullptr))
        return status;
    PrepareStore(true);
    // A draft is no message sent: it is never logged.
    return StoreThrough(std::move(header), 0);
}

std::int16_t CMessageList::StoreToOutbox() {
    if (!record_ || !(kind_ & kMessageKinds) || record_->Number() != 0) return -1;
    const std::uint32_t outbox = FindOutbox(session_);
    if (outbox == 0) return -1;
    std::unique_ptr<CMessageHeader> header(new (std::nothrow) CMessageHeader(session_));
    std::unique_ptr<CContainerList> containers(new (std::nothrow) CContainerList(session_));
    std::unique_ptr<CSharedContainerList> shared(new (std::nothrow) CSharedContainerList(session_));
    if (!header || !containers || !shared) return kNoList;
    bool addressees = false;
    if (CMessageHeader* own = Header()) {
        for (DeliveryNode* node = own->Head(); node; node = static_cast<DeliveryNode*>(node->next)) {
            CContainerList* through = node->kind == kDeliverOwnContainer      ? containers.get()
                                      : node->kind == kDeliverSharedContainer ? shared.get()
                                                                              : nullptr;
            if (!through) {
                addressees = true;
                continue;
            }
            const auto at = static_cast<std::int32_t>(node->value);
            through->Match(kAttrPosition, &at, kMatchPosition);
            (void)header->Add(through, static_cast<std::int32_t>(node->kind), nullptr);
        }
    }
    if (addressees) (void)header->AddDestination(outbox, kDeliverOwnContainer);
    PrepareStore(false);
    return StoreThrough(std::move(header), logFlag_);
}

std::int16_t MeSaveDraft(CObjectList* message, CObjectList* destination) {
    auto* m = message && (message->Kind() & kMessageKinds) ? dynamic_cast<CMessageList*>(message) : nullptr;
    return m ? m->SaveDraft(destination) : -1;
}

std::int16_t MeStoreToOutbox(CObjectList* message) {
    auto* m = message && (message->Kind() & kMessageKinds) ? dynamic_cast<CMessageList*>(message) : nullptr;
    return m ? m->StoreToOutbox() : -1;
}

}  // namespace orvo::postoffice
