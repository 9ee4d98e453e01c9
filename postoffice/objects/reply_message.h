// CReplyMessage: a new message that answers another. Made on a message it
// starts as a message made on that message does (the parent's kind and
// container, record type 'M', the parent's items shared with it), then
// takes a reply subject made from the parent's and the parent's sender as
// its To addressee (which also registers the delivery). Without a parent
// it is an empty new message; on a list that is not a message it is that
// list's message list, and there is nothing to answer.
//
// Add knows three more modes on a message source: the sender again as an
// addressee, the reply subject again, and a reply to all the source's
// addressees but the session's own entry. Everything else (attributes,
// sending, discarding) is the message's.
//
// The reply subject is a pure function of the answered subject and the two
// engine strings, so it is also offered on its own. Used by one thread at
// a time, under the engine lock.
#pragma once

#include <cstdint>
#include <string>

#include "postoffice/objects/message_list.h"

namespace orvo::postoffice {

// Add modes of a reply on a message source.
enum : std::int32_t {
    kReplyAddSender = 0x10000002,   // the source's sender as a To addressee
    kReplyAddSubject = 0x10000020,  // the reply subject made again
    kReplyAddAll = 1,               // every addressee of the source but the session's own entry
};
// The engine strings a reply subject is made of, and their longest use.
inline constexpr int kReplyPrefixString = 10;
inline constexpr int kReplyColonString = 11;
inline constexpr std::size_t kReplyStringLimit = 7;

// The reply subject of `subject`: its leading reply prefixes ("Re:" and
// "Re[n]:", any case) counted and stripped, then "Re: rest" when there
// were none, else "Re[n+1]: rest"; cut after 60 characters. `re` and
// `colon` are the engine's strings (each used up to 7 characters).
std::string ReplySubject(const std::string& subject, const std::string& re, const std::string& colon);

// Adds `answered`'s sender (its sender group) to `answer`'s recipients of
// `selector` as a To addressee, which also makes its delivery entry; the
// recipient list's status.
std::int16_t AddAnsweredSender(CMessageList& answer, CMessageList& answered, std::uint32_t selector);

class CReplyMessage : public CMessageList {
public:
    // An empty new message.
    explicit CReplyMessage(CDirectorySession* session);
    // The answer to `parent`'s current message (see the header comment).
    explicit CReplyMessage(CObjectList* parent);

    // On a message source: kReplyAddSender answers the recipient list's
    // status; kReplyAddSubject that of setting the subject (0 without one);
    // kReplyAddAll 0, or -2 when an addressee found no room (the walk stops
    // there). Other modes and sources: the message's Add.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;

private:
    std::int16_t AddSenderOf(CMessageList& source);
    std::int16_t SubjectFrom(CMessageList& source);
    std::int16_t ReplyToAll(CMessageList& source);
};

}  // namespace orvo::postoffice
