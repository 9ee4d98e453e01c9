// CMessageFileList: the message list over a message file, a file the host
// names outside the post office's database files that holds message records
// back to back, each as the message store keeps it with the store's crypt
// layer removed (its transposed units; the units do not depend on where a
// record lies, so a file written at one post office reads at another).
// Positions are a record's offset + 1; the head's first word is the record's
// total length. Messages are read like those of any message list, appended
// from other message lists (Add) and copied into the user's folders through
// delivery (CopyToContainer); nothing is ever removed from the file.
//
// The list owns its file object (open for shared reading between calls), the
// key record that keeps it without protection, its copy of the name and the
// positions found so far. Its record object reads from that file. Appends
// are serialised between clients by a one-byte lock beyond any record; a
// reader takes no lock. Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>
#include <memory>

#include "postoffice/include/status.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/dyn_array.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {

// Task code of an append.
inline constexpr std::uint16_t kTaskAddMessageFile = 3;
// The append lock: one byte beyond any record (records end below 2^31).
inline constexpr std::uint32_t kMessageFileAppendLock = 0x7FFFFFFF;
// Attribute id answered with a pointer to the list's own copy of the name.
inline constexpr std::uint32_t kMsgFileAttrName = 0x10000003;

class CMessageFileList : public CMessageList {
public:
    // Opens `name` (as given: relative names lie in the current folder) for
    // shared reading, creating it empty when it does not exist; see Status.
    CMessageFileList(CDirectorySession* session, const char* name);
    ~CMessageFileList() override;

    void* GetAttribute(std::uint32_t id, void* buffer) override;
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    std::int32_t StepBack() override;
    std::int32_t StepForward() override;
    std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags) override;
    // Appends the source's current message; see the .cpp for the statuses.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    std::int16_t Destroy() override { return -1; }
    std::int32_t First() override;
    std::int32_t Last() override;
    std::int32_t Next() override;
    std::int32_t Prev() override;
    std::int32_t Count() override;
    // With positions known: 1 when records were appended since the last one
    // (they join the positions; the current one stays), else 0.
    std::int16_t Refresh(std::uint16_t now) override;
    std::int32_t FirstEntry() override;
    std::int16_t MayModify() override { return 0; }
    void LoadCurrent() override;
    // No entry in a user file: number -1, stamp 0.
    MessageEntry EntryRef() override;
    // Stores the current message in the post office's store and delivers it
    // into the target list's container; the store's status.
    std::int16_t CopyToContainer(CObjectList* target) override;

    // 0 usable; kGeneral, kWrongFormat; kBadRecord after
    // a record that did not read.
    std::int16_t Status() const { return status_; }
    const CRefString& FileName() const { return name_; }
    std::uint32_t FileSize() { return file_->IsOpen() ? file_->Size() : 0; }
    std::int16_t KnownPositions() const { return positions_.Count(); }
    // The total length a valid head at `position` gives, else 0.
    std::uint32_t RecordLength(std::int32_t position);
    // The bytes behind the last record listed (a torn append's tail, or
    // records past the most a list holds).
    std::uint32_t TornBytes();

private:
    // The total length of a valid head at `position` in a file of `size`
    // bytes that stays inside it, else 0.
    std::uint32_t HeadLength(std::int32_t position, std::uint64_t size);
    // The record at `position` reads whole: a valid head whose length stays
    // inside the file and its fields (*total: the head's length, or 0).
    bool RecordReads(std::uint32_t position, std::uint64_t size, std::uint32_t* total);
    bool RecordReads(std::uint32_t position);
    // The first record reads once no other client is appending to the file
    // (false, as before, for a file this client cannot open for writing).
    bool FirstRecordReadsAfterAppends();
    // The position behind the record at `position`, when below `size`.
    std::uint32_t After(std::uint32_t position, std::uint32_t size);
    // Walks on from the last known position to the real end, adding every
    // record that reads; the number added.
    std::int32_t ExtendPositions();
    std::int16_t IndexOf(std::uint32_t position);
    std::uint32_t LastKnown() { return positions_.Count() ? *positions_.At(positions_.Count() - 1) : 0; }
    bool Remember(std::uint32_t position);
    bool Reopen();
    std::int16_t Append(CMessageRecordParser& source);

    CRefString name_;
    KeyRecord plainKey_{};  // mode 0: records lie in the file without protection
    std::unique_ptr<CMessageStoreFile> file_;
    std::int16_t status_ = 0;
    CSortedArray<std::uint32_t> positions_{100, 0};
};

// The open type 144 call: the list, or null (nothing kept) when the file
// cannot be opened or created or is not a message file.
CMessageFileList* OpenMessageFile(CDirectorySession* session, const char* name);

}  // namespace orvo::postoffice
