// CFilingList: the message copy store, the store side of copying a stored
// message byte for byte into another post office. Made on a message list it
// is either the reader of that message's stored contents (Begin without
// mode 2) or the writer of a new record in the list's own post office (mode
// 2): the writer takes store space and a number, writes the record the
// message holds in memory (its head and fields, the contents left out)
// around the contents it is given, and at End files one message entry into
// the destination container.
//
// It is an item store whose content is the store file Begin opens (one of
// its own, on the session's store with the directory's key record); the
// list operations that make no sense for it answer fixed values. The store
// holds the message's record for its life (one holder reference) and owns
// its store file; it never owns the message list.
//
// A writer that does not end whole gives its record back: when only the
// head went out the space is freed directly, otherwise the stored count is
// lowered to 0 (which frees it); a failure after the allocation never
// leaves the space taken. Used by one thread at a time, under the engine
// lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "postoffice/include/status.h"
#include "postoffice/objects/item_store.h"

namespace orvo::postoffice {

class CMessageStoreFile;

// Begin's mode bit of a writer.
inline constexpr std::uint16_t kFilingWriter = 2;

class CFilingList : public CItemStore {
public:
    // On a message list: holds its record; total, number and stamp from the
    // record, receipt request and priority from the list; container 0 (the
    // first folder), kind 0x100, entry flags 0.
    explicit CFilingList(CObjectList* message);
    // Closes the store file; a writer that never ended gives its record back.
    ~CFilingList() override;

    void* GetAttribute(std::uint32_t, void*) override { return nullptr; }
    std::int16_t SetAttribute(std::uint32_t, const void*) override { return -1; }
    std::int32_t StepBack() override { return 0; }
    std::int32_t StepForward() override { return 0; }
    std::int16_t Add(CObjectList*, std::int32_t, const CRefString*) override { return -1; }
    std::int16_t Destroy() override { return -1; }
    std::int32_t Count() override { return 0; }
    std::int32_t FirstEntry() override { return 0; }
    // The record's first field; nothing is opened (the content is the store).
    std::uint16_t CurrentField() override;
    std::uint32_t CopyContentTo(CCryptFile*, bool) override { return 0; }

    // Reader (mode without 2): the contents of the stored record, from the
    // record's offset + first-part end, head word 4 - head word 8 bytes.
    // Writer (mode 2): space for the record's total in the session's store,
    // a new number and stamp, count 1 in the head, the head and first part
    // written. A container of 0 keeps the first folder. 0, or -1 (no space,
    // an unreadable record, a store that does not open, a short write;
    // nothing is kept then).
    [[nodiscard]] std::int16_t Begin(std::uint16_t mode, std::uint32_t container, std::uint32_t kind,
                                     std::uint16_t entryFlags);
    // Reader: closes the store; 0, or -1 when the record's stored head no
    // longer says what Begin read (the message was freed meanwhile).
    // Writer: when every content byte arrived, writes the trailing part,
    // flushes and files one entry: 0; -1 (a short write, an unknown kind, a
    // container that is not there, a refused filing); -5 (no list for the
    // kind); -54 when `refuse` (see SetFilingCheck) turned the filing down.
    // Otherwise the record is given back: -1.
    [[nodiscard]] std::int16_t End();
    // A writer gives its record back without filing (End's incomplete path).
    void Abandon();

    // Up to `length` content bytes from the reader's position: the count.
    std::uint16_t ReadContent(std::uint16_t length, void* buffer);
    // Writes at the writer's position: the count taken (fewer: a short write).
    std::uint16_t WriteContent(std::uint16_t length, const void* buffer);

    // The stored record's head and fields without its contents, as a
    // reader's Begin found them; false when they do not read whole.
    bool ReadStoredFields(std::vector<std::uint8_t>* out);
    // Asked inside the filing's update (see Filing::refuse); a refusal
    // makes End give -54.
    void SetFilingCheck(std::function<bool(CDbFile&)> refuse) { refuse_ = std::move(refuse); }

    std::uint32_t Done() const { return done_; }
    std::uint32_t Span() const { return span_; }
    std::int32_t Number() const { return number_; }
    std::uint32_t Stamp() const { return stamp_; }
    std::uint32_t Start() const { return start_; }

private:
    bool IsWriter() const { return (mode_ & kFilingWriter) != 0; }
    bool OpenStoreFile(std::uint32_t mode);
    void CloseStoreFile();
    std::int16_t BeginReader();
    std::int16_t BeginWriter();
    std::int16_t EndWriter();
    std::int16_t File();
    // Gives the writer's new record back; `headOnly`: nothing but the head
    // went out, so the space is freed without reading the store.
    void GiveBack(bool headOnly);

    CMessageRecordParser* record_ = nullptr;
    std::unique_ptr<CMessageStoreFile> store_;
    std::uint32_t start_ = 0;
    std::uint32_t done_ = 0;
    std::uint32_t span_ = 0;  // reader: the content length; writer: the total
    std::uint32_t total_ = 0;
    std::int32_t number_ = 0;
    std::uint32_t stamp_ = 0;
    std::uint16_t receiptRequest_ = 0;
    std::int16_t priority_ = 0;
    std::uint16_t mode_ = 0;
    std::uint32_t container_ = 0;
    std::uint32_t containerKind_ = 0x100;
    std::uint16_t entryFlags_ = 0;
    // The reader's head as Begin read it; the writer's record awaits End.
    std::uint8_t head_[kRecordHeadSize] = {};
    bool pending_ = false;
    std::function<bool(CDbFile&)> refuse_;
};

// Points of a copy where a test stops a client to kill it there.
enum class FilingStep {
    WriterBegun,      // the writer's head and first part are written
    ContentsWritten,  // a piece of the contents was written
    BeforeFiling,     // the record is flushed, its entry not yet filed
};
void SetFilingStepHookForTesting(std::function<void(FilingStep)> hook);

}  // namespace orvo::postoffice
