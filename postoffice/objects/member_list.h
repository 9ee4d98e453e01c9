// CMemberList: the members of one list container (a user's list, a shared
// list of the post office, the shared container of directory updates): the
// directory entries attached to it, each a 20-byte record in the
// container's database holding a copy of the entry's number and its name
// in list form ('Reed, Alma') as it was when added, chained in name order
// (case does not count) from the container's first-member link. Records
// are never freed.
//
// The list is made on a parent container list's current container (kind
// 4096, the parent's session and database) and starts on the first member.
// Attributes 1, 0x10000003 (the name; a two-part stored name another
// writer left, last part, zero, first part, zero, reads joined as 'Last,
// First'), 0x20000002 (its length with the zero) and 0x40000009 (the
// number) are the member's own; every other id is answered by a directory
// list moved to the member's entry (null when no entry has that number).
//
// Adding reads the source's current entry (a directory list or another
// member list; of a recipient list, the entry the directory holds under the
// addressee's name now); changing a member list in the directory database needs an
// administrator (-13). The walk that files a member and the capacity test
// are made again inside the update bracket, so two clients adding at once
// never pass 200 members. The list refers to its session and database and
// owns neither. Used under the engine lock.
#pragma once

#include <cstdint>
#include <string>

#include "postoffice/include/status.h"
#include "postoffice/objects/object_list.h"

namespace orvo::postoffice {

inline constexpr std::uint32_t kMemberRecordSize = 20;
enum : std::uint32_t {
    kMemberNext = 0,
    kMemberNumber = 4,
    kMemberPrev = 10,  // the first member's holds its container's first-member link
    kMemberNameLength = 14,
    kMemberNameText = 16,
};
inline constexpr std::int32_t kMemberCapacity = 200;

class CRecipientList;

class CMemberList : public CObjectList {
public:
    // The members of the parent's current container (none when the parent
    // has no valid current record); on the first member.
    explicit CMemberList(CObjectList* parent);

    void* GetAttribute(std::uint32_t id, void* buffer) override;
    std::int32_t StepBack() override;
    std::int32_t StepForward() override;
    // From a directory list or member list: files the source's current
    // entry; 0, -13, -42, -37 (the list then on the existing member), -2,
    // or -1 (no source, a source without an entry, any other source). From
    // a recipient list: its current addressee's name is looked up exactly
    // in the directory and that entry added as above; -1 without a current
    // addressee or when the directory holds no entry of that name.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // Unlinks the current member and moves to the first; 0, -1 or -13.
    std::int16_t Destroy() override;
    std::int32_t Capacity() override { return kMemberCapacity; }
    std::int32_t FirstEntry() override;

    std::int32_t Container() const { return container_; }
    // The current member's name in list form; "" without one.
    std::string MemberName();

private:
    bool MayChange() const;
    std::int16_t AddRecipient(CRecipientList& recipients, std::int32_t value, const CRefString* text);
    // The current member is in this container's chain (checked before a
    // write): by its back link, or, without one, by a walk.
    bool Chained();
    std::string NameAt(std::uint32_t member);
    std::uint32_t Link() const { return static_cast<std::uint32_t>(container_) + 12; }

    std::int32_t container_ = 0;
};

}  // namespace orvo::postoffice
