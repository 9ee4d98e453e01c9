/*
 * Turns the property values and table rows the messaging library returns into the fields of a
 * `CMsg`. Every reader first finds a value with `FindProp` by its exact tag, then checks its type
 * and contents with one of the `Prop*` accessors. A value that is missing or unusable is left out.
 * `ReadListRow` fills one message from a row of the message list. `ReadRecipientRows` and
 * `ReadAttachmentRows` rebuild the recipient and attachment lists from scratch. `BodyFromStream`
 * gathers a body from a stream into a zero-filled buffer of fixed size.
 */
#include "mail/mapi/mapi_props.h"

#include <algorithm>
#include <cstring>

#include "mail/mapi/mapi_rules.h"

namespace orvo::mail::mapiprops {

using com::FAILED;

// `ReadListRow` looks up each of these columns by its tag, so their order here has no effect on
// reading.
const ULONG kListColumns[12] = {PR_ENTRYID,
                                PR_CLIENT_SUBMIT_TIME,
                                PR_MESSAGE_DELIVERY_TIME,
                                PR_MESSAGE_FLAGS,
                                PR_IMPORTANCE,
                                PR_SENT_REPRESENTING_ADDRTYPE,
                                PR_SENT_REPRESENTING_EMAIL_ADDRESS,
                                PR_SENT_REPRESENTING_NAME,
                                PR_SUBJECT,
                                PR_MESSAGE_SIZE,
                                PR_MESSAGE_TO_ME,
                                PR_MESSAGE_CC_ME};

const ULONG kRecipientColumns[6] = {PR_DISPLAY_NAME,   PR_ENTRYID,       PR_ADDRTYPE,
                                    PR_RECIPIENT_TYPE, PR_EMAIL_ADDRESS, PR_SEARCH_KEY};

const ULONG kAttachmentColumns[2] = {PR_DISPLAY_NAME, PR_ATTACH_LONG_FILENAME};

// This is a linear scan that returns the first match, so when a tag appears twice, the later copy
// is ignored. The match takes in the type bits, so a value of the error type carrying the same
// property id is not found.
const SPropValue* FindProp(const SPropValue* values, ULONG count, ULONG tag) {
    if (!values) return nullptr;
    for (ULONG i = 0; i < count; ++i)
        if (values[i].ulPropTag == tag) return &values[i];
    return nullptr;
}

const SPropValue* FindProp(const SRow& row, ULONG tag) { return FindProp(row.lpProps, row.cValues, tag); }

std::string PropText(const SPropValue* value) {
    // The type is checked again because the caller may pass a value it got some other way than
    // through `FindProp` with this type.
    if (!value || PROP_TYPE(value->ulPropTag) != PT_STRING8 || !value->Value.lpszA) return {};
    return value->Value.lpszA;
}

std::optional<LONG> PropLong(const SPropValue* value) {
    if (!value || PROP_TYPE(value->ulPropTag) != PT_LONG) return std::nullopt;
    return value->Value.l;
}

std::optional<bool> PropBool(const SPropValue* value) {
    if (!value || PROP_TYPE(value->ulPropTag) != PT_BOOLEAN) return std::nullopt;
    return value->Value.b != 0;
}

std::optional<FILETIME> PropTime(const SPropValue* value) {
    if (!value || PROP_TYPE(value->ulPropTag) != PT_SYSTIME) return std::nullopt;
    return value->Value.ft;
}

const SBinary* PropBinary(const SPropValue* value) {
    // A binary value that counts its bytes but has no pointer, such as `{5, nullptr}`, counts as
    // absent, just like an empty one.
    if (!value || PROP_TYPE(value->ulPropTag) != PT_BINARY || value->Value.bin.cb == 0 || !value->Value.bin.lpb)
        return nullptr;
    return &value->Value.bin;
}

namespace {

std::int32_t TimeOf(const SPropValue* value) {
    const std::optional<FILETIME> ft = PropTime(value);
    if (!ft) return 0;
    // This joins the two 32-bit halves into one 100 ns count. For example, a high half of 1 and a
    // low half of 0 give 2^32.
    return mapirules::MessageTimeOfFileTime(static_cast<std::uint64_t>(ft->dwHighDateTime) << 32 | ft->dwLowDateTime);
}

}  // namespace

bool ReadListRow(const SRow& row, CMsg& msg) {
    const SBinary* id = PropBinary(FindProp(row, PR_ENTRYID));
    if (!id) return false;
    // Flags are set by OR from here on, so bits the caller already set in `msg.flags` stay set,
    // apart from the priority field below.
    msg.flags |= msgflags::kFromStore;
    msg.blob2.SetData(id->lpb, id->cb);
    if (const std::optional<LONG> f = PropLong(FindProp(row, PR_MESSAGE_FLAGS))) {
        if (*f & MSGFLAG_READ) msg.flags |= msgflags::kRead;
        if (*f & MSGFLAG_HASATTACH) msg.flags |= msgflags::kHasAttachments;
    }
    if (const std::optional<LONG> importance = PropLong(FindProp(row, PR_IMPORTANCE))) {
        const auto p = static_cast<std::uint32_t>(mapirules::PriorityOfImportance(*importance));
        // Only the priority bits are replaced. For example, importance 2 gives priority 0, which
        // clears that field.
        msg.flags = (msg.flags & ~msgflags::kPriorityMask) | p << msgflags::kPriorityShift;
    }
    msg.from = mapirules::RecipientText(PropText(FindProp(row, PR_SENT_REPRESENTING_ADDRTYPE)),
                                        PropText(FindProp(row, PR_SENT_REPRESENTING_EMAIL_ADDRESS)),
                                        PropText(FindProp(row, PR_SENT_REPRESENTING_NAME)));
    msg.subject = PropText(FindProp(row, PR_SUBJECT));
    // A time present with the wrong type still writes 0, because `TimeOf` returns 0. An absent
    // time leaves the field as it was.
    if (const SPropValue* v = FindProp(row, PR_CLIENT_SUBMIT_TIME)) msg.sent = TimeOf(v);
    if (const SPropValue* v = FindProp(row, PR_MESSAGE_DELIVERY_TIME)) msg.received = TimeOf(v);
    if (const std::optional<LONG> size = PropLong(FindProp(row, PR_MESSAGE_SIZE)))
        msg.size = static_cast<std::uint32_t>(*size);
    // When `Relation` gives nothing, `wordFlags` is left untouched. Otherwise only the relation
    // bits are replaced.
    if (const std::optional<int> relation =
            mapirules::Relation(PropBool(FindProp(row, PR_MESSAGE_TO_ME)), PropBool(FindProp(row, PR_MESSAGE_CC_ME))))
        msg.wordFlags = static_cast<std::uint16_t>((msg.wordFlags & ~wordflags::kRelationMask) |
                                                   *relation << wordflags::kRelationShift);
    return true;
}

void ReadRecipientRows(const SRowSet* rows, CMsg& msg) {
    msg.to.clear();
    msg.cc.clear();
    msg.bcc.clear();
    if (!rows) return;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        const std::string text =
            mapirules::RecipientText(PropText(FindProp(row, PR_ADDRTYPE)), PropText(FindProp(row, PR_EMAIL_ADDRESS)),
                                     PropText(FindProp(row, PR_DISPLAY_NAME)));
        // A row without a usable type goes to the to list. So does any type other than MAPI_CC or
        // MAPI_BCC.
        const LONG type = PropLong(FindProp(row, PR_RECIPIENT_TYPE)).value_or(MAPI_TO);
        mapirules::AppendRecipient(type == MAPI_CC ? msg.cc : type == MAPI_BCC ? msg.bcc : msg.to, text);
    }
}

void ReadAttachmentRows(const SRowSet* rows, const std::string& unknownName, CMsg& msg) {
    msg.attachments.clear();
    if (!rows) return;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        // The display name is preferred, then the long file name, then `unknownName`. A name
        // present only as an empty text falls through as well.
        std::string name = PropText(FindProp(row, PR_DISPLAY_NAME));
        if (name.empty()) name = PropText(FindProp(row, PR_ATTACH_LONG_FILENAME));
        if (name.empty()) name = unknownName;
        mapirules::AppendAttachment(msg.attachments, name);
    }
}

std::string BodyFromStream(com::ISequentialStream* stream) {
    // The buffer starts zero-filled, so bytes that are never written read as NUL for the `strlen`
    // below.
    std::string raw(mapirules::kStreamBodyLimit, '\0');
    std::size_t have = 0;
    while (stream && have < raw.size()) {
        ULONG got = 0;
        // A failed read throws away every byte gathered so far, not just the bytes of this read.
        if (FAILED(stream->Read(raw.data() + have, static_cast<ULONG>(raw.size() - have), &got))) return {};
        // A read that gives nothing ends the loop. Without this check, a stream that is used up
        // would be read forever.
        if (got == 0) break;
        // A stream that claims more than it was asked for gave only that.
        have += std::min<std::size_t>(got, raw.size() - have);
    }
    // `strlen` stops at the first NUL. This is the stream's own NUL, or else the zero tail just
    // past the bytes written. Taking the min with `have` drops any bytes the stream wrote beyond
    // what it reported. For example, "ab\0cd" gives have 5 and strlen 2, so the result is "ab".
    raw.resize(std::min(have, std::strlen(raw.c_str())));
    return raw;
}

}  // namespace orvo::mail::mapiprops
