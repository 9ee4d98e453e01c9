// CContainerMessageList: the messages of a post-office-wide container. The
// container record lies in the directory database; its messages are an
// index by ordinal (8-byte entries: message number, stamp; number 0 is an
// empty slot, a removed post or a gap) under the record's link at 18, the
// highest ordinal handed out is the signed word at 22 (never reused), the
// live count the signed word at 16, and every user's read mark (the
// highest ordinal that user has read) a 2-byte entry by user number in a
// second index under the link at 24. Positions are ordinals.
//
// The list is a message list (attributes, record access, copying out) that
// walks the ordinals instead of an entry chain, keeps the read state by
// the user's mark taken at opening plus the ordinals marked read through
// this list, and lets only the poster or an administrator remove a post
// (a move out of the container is such a removal: -13 for anyone else).
// Marking read and removal each run in one update of the directory
// database, reading what they change again inside it: a stored mark never
// goes down, and of two clients the larger ordinal stands. Walks read the
// highest ordinal afresh, so posts made meanwhile are found; every index
// block is checked before it is followed, and a missing one is skipped.
//
// A login without an entry of its own (an administrator) has no stored
// mark: its marks live in the list's set only. The list owns its set of
// ordinals and nothing else. Used by one thread at a time, under the
// engine lock.
#pragma once

#include <cstdint>
#include <functional>

#include "postoffice/objects/message_list.h"
#include "postoffice/storage/dyn_array.h"

namespace orvo::postoffice {

// The most ordinals one container hands out (they are signed 16-bit).
inline constexpr std::int32_t kContainerOrdinalLimit = 32767;
// The set of ordinals marked read through one list starts this large.
inline constexpr std::int16_t kMarkedReadCapacity = 100;

class CContainerMessageList : public CMessageList {
public:
    // On a shared container list's current record (kind 512: on its first
    // message); on anything else a list with no container.
    explicit CContainerMessageList(CObjectList* parent);

    // 0x2000000D: 1 when the current ordinal counts as read (also when
    // unpositioned), else 0. Others: the message's.
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    // 0x2000000D marks the current ordinal read whatever the value: 0 when
    // the stored mark rose, -1 when it was already there or above (nothing
    // written); 0x20200000: -1. Others: the message's.
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    std::int32_t StepBack() override;
    std::int32_t StepForward() override;
    // The position (any id whose low 28 bits are 1) must be a live ordinal;
    // then the message's Match.
    std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags) override;
    // Nothing is filed through this list: -1.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // -13 unless MayModify; else the index entry is zeroed, the live count
    // lowered (the highest ordinal kept) and the stored message's use
    // count lowered; the list moves to its first message.
    std::int16_t Destroy() override;
    std::int32_t Last() override;
    std::int32_t Count() override;
    // The first live ordinal (kept as known); the position is left just
    // below the first live ordinal known before.
    std::int32_t FirstEntry() override;
    std::int16_t IsValidEntry(std::int32_t position) override;
    // 1 for administrators (login types 2 and 3); else 1 only when the
    // current post's poster (the originator group, else the sender group)
    // is local and is the session's own entry.
    std::int16_t MayModify() override;
    MessageEntry EntryRef() override;

    // The mark taken at opening; the highest ordinal, the live count and
    // the stored mark of this session's user as the file says now.
    std::int16_t OpeningMark() const { return openingMark_; }
    std::int16_t Highest();
    std::int16_t LiveCount();
    std::int16_t StoredMark();
    // Whether `ordinal` counts as read through this list.
    bool CountsAsRead(std::int32_t ordinal);

private:
    // The user number of the session's own entry; 0 without one.
    std::uint32_t OwnUserNumber();
    // The index entry of `ordinal`: its address, 0 when its block is missing
    // or lies outside the data.
    std::uint32_t Slot(std::int32_t ordinal);
    // The block the link at `link` leads to, of 16 entries of `entrySize`
    // bytes, checked to lie inside the data; 0 otherwise.
    std::uint32_t LinkedBlock(std::uint32_t link, std::uint32_t entrySize);
    std::int16_t MarkRead();
    std::int16_t RemoveCurrent(const MessageEntry& entry);
    // A move out of the container: the current post's index entry goes as
    // a removal takes it (the caller judged the right); 0 or -1.
    std::int16_t UnlinkCurrent(std::uint16_t* found = nullptr) override;

    CTypedArray<std::int16_t> markedRead_{kMarkedReadCapacity, 0};
    std::int16_t openingMark_ = 0;
    std::int32_t firstLive_ = 0;
    // The link block the last lookup reached, and its place in the chain.
    std::uint32_t chainBlock_ = 0;
    std::uint32_t chainIndex_ = 0;
};

// The point of marking read where a test stops a client to kill it there:
// the mark's update bracket open, the mark written (or not).
enum class ContainerMessageStep { InsideMarking };
void SetContainerMessageStepHookForTesting(std::function<void(ContainerMessageStep)> hook);

}  // namespace orvo::postoffice
