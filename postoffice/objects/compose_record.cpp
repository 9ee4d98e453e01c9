/*
 * Wraps one record parser made with nothrow new, so it may be null and each method checks for that
 * first. A record numbered 0 is a new one: its parts are destroyed on destruction and by
 * DiscardParts, while a stored record is only released.
 */
#include "postoffice/objects/compose_record.h"

#include <new>

#include "postoffice/objects/item_store.h"

namespace orvo::postoffice {

CComposeRecord::CComposeRecord(CDirectorySession* session) : CComposeRecord(session, 0, 0) {}

CComposeRecord::CComposeRecord(CDirectorySession* session, std::int32_t number, std::uint32_t stamp)
    : CObjectList(session) {
    kind_ = kKindMessages;
    record_ = new (std::nothrow) CMessageRecordParser(session, number, stamp);
}

CComposeRecord::~CComposeRecord() {
    if (!record_) return;
    if (record_->Number() == 0) DiscardParts();
    record_->Release();
}

void CComposeRecord::SetRef(const MessageRef& ref) {
    if (record_)
        record_->SetListWords(ref.kind, static_cast<std::uint32_t>(ref.message),
                              static_cast<std::uint32_t>(ref.container));
}

std::int32_t CComposeRecord::DiscardParts() {
    if (!record_ || record_->Number() != 0) return 0;
    CItemStore parts(this);
    std::int32_t n = 0;
    // First is called again after each Destroy, and counting stops at the first Destroy that
    // returns nonzero.
    for (parts.First(); parts.Destroy() == 0; parts.First()) ++n;
    return n;
}

}  // namespace orvo::postoffice
