// CComposeRecord: a message held by hand behind CRecordHolder, so that the
// content lists have a message to be made on before the message lists
// exist, and for tests and poctl. It holds either a new record of the
// session (a message being composed) or a stored one (by number and stamp);
// as a message source it names its message by the triple its record's list
// words carry (SetRef).
//
// Discarding a message being composed destroys its parts, and so deletes
// their spool files; a stored one is only let go. The object holds one
// holder reference on its record (the content lists hold their own). Used
// by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>

#include "postoffice/objects/content_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/message_ref_list.h"

namespace orvo::postoffice {

class CComposeRecord : public CObjectList, public CRecordHolder, public CMessageSource {
public:
    // A new record of the session.
    explicit CComposeRecord(CDirectorySession* session);
    // A stored record.
    CComposeRecord(CDirectorySession* session, std::int32_t number, std::uint32_t stamp);
    ~CComposeRecord() override;

    std::int16_t Add(CObjectList*, std::int32_t, const CRefString*) override { return -1; }
    CMessageRecordParser* HeldRecord() override { return record_; }
    CMessageRecord* CurrentRecord() override { return record_; }

    // The message as a list names it (its record's list words).
    void SetRef(const MessageRef& ref);
    // Destroys every part (deleting the spool files); the parts destroyed.
    std::int32_t DiscardParts();

private:
    CMessageRecordParser* record_ = nullptr;
};

}  // namespace orvo::postoffice
