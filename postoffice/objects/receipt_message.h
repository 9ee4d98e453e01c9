// CReceiptMessage: the engine's automatic answer to a message whose sender
// asked for a receipt. A new message of kind 0x40004 (so it is never
// logged) in the answered message's session, addressed to the answered
// message's sender as To, with the subject "Receipt of DATE TIME message",
// one item whose part 0 holds "Re:SUBJECT\r\n", and, when the answered
// message asked for a receipt, that request carried over as the receipt's
// own mark (field 0x20200000) right behind the subject.
//
// SendReceipt is what the message code calls on each occasion (an entry
// read, copied or removed while a receipt is still owed): it makes the
// receipt and sends it, or in a post-office session stores it to the
// Outbox, under a task of code 1; the outcome goes to nobody. The two
// texts are pure functions of their inputs and are offered on their own.
// Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>
#include <string>

#include "postoffice/objects/message_list.h"

namespace orvo::postoffice {

// The engine strings a receipt is made of.
inline constexpr int kReceiptSubjectString = 8;
// The longest date-and-time text put into the receipt subject.
inline constexpr std::size_t kReceiptDateTimeLimit = 255;
// The field that marks a receipt (the answered message's request, recoded).
inline constexpr std::uint32_t kFieldIdReceiptMark = 0x20200000;

// The receipt's item text: `re`, `colon`, the answered subject and "\r\n"
// (no terminating zero).
std::string ReceiptText(const std::string& subject, const std::string& re, const std::string& colon);
// The receipt's subject: `pattern` with its first "%s" replaced by the date
// and time text of `date` and `time` (at most 255 characters).
std::string ReceiptSubject(const std::string& pattern, std::uint32_t date, std::uint32_t time);

class CReceiptMessage : public CMessageList {
public:
    // The receipt answering `answered`'s current message (see the header
    // comment); made even when a step finds nothing to take (no sender, a
    // subject too long), which then leaves that step's part out.
    explicit CReceiptMessage(CMessageList& answered);

private:
    void AddText(const std::string& text);
    void CarryRequest(CMessageRecordParser& answered);
};

// Puts `pattern` in the place of string 8 for the receipts made after it
// (empty: string 8 again). The engine's own string with any regional
// settings stays far below the 60 characters a subject may hold.
void SetReceiptSubjectPatternForTesting(const std::string& pattern);

// Makes a receipt for `answered`'s current message and sends it (stores it
// to the Outbox in a post-office session), under a task of code 1.
void SendReceipt(CMessageList& answered);

}  // namespace orvo::postoffice
