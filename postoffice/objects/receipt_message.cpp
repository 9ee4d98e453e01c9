/*
 * Builds and sends the automatic receipt for a message. ReceiptSubject and ReceiptText format its
 * two texts, the CReceiptMessage constructor assembles a new message in the answered message's
 * session, and SendReceipt wraps making and dispatching it in one task. The constructor works in a
 * fixed order: it adds the answered sender as addressee, sets the subject, adds the item text, and
 * calls CarryRequest last, because the mark is placed next to the subject or the sender field
 * already written. A process-wide pattern replaces the engine's subject pattern while it is
 * non-empty.
 */
#include "postoffice/objects/receipt_message.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "postoffice/objects/content_list.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {
namespace {

// The item part stream's code for part 0 of a three-part item.
constexpr std::int32_t kPartZeroCode = 2;

// A function-local static, so the override exists before its first use; it stays in force until
// SetReceiptSubjectPatternForTesting sets it again, and empty means the engine string is used.
std::string& PatternForTesting() {
    static std::string pattern;
    return pattern;
}

}  // namespace

std::string ReceiptText(const std::string& subject, const std::string& re, const std::string& colon) {
    return re + colon + subject + "\r\n";
}

// Only the first "%s" is replaced, and the date text is cut to kReceiptDateTimeLimit characters
// beforehand, so the result is at most the pattern plus 255 characters; a pattern without "%s"
// comes back unchanged.
std::string ReceiptSubject(const std::string& pattern, std::uint32_t date, std::uint32_t time) {
    PackedDate d;
    d.Set(date);
    PackedTime t;
    t.Set(time);
    std::string when = FormatDateTime(d, t);
    when.resize(std::min(when.size(), kReceiptDateTimeLimit));
    const std::size_t at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + when + pattern.substr(at + 2);
}

CReceiptMessage::CReceiptMessage(CMessageList& answered) : CMessageList(answered.Session()) {
    kind_ = kKindReceipt;
    CMessageRecordParser* source = answered.HeldRecord();
    // With no held record, or a source record that is missing or empty, the receipt stays bare: no
    // addressee, subject, item or mark.
    if (!record_ || !source || source->Length() == 0) return;
    (void)AddAnsweredSender(*this, answered, kSelStoredRecipients | kSelCode16);
    // Zero-filled so that a failed read leaves an empty string; this buffer bounds the subject
    // taken from the answered message.
    char subject[kAttributeBufferSize] = {};
    std::uint16_t position = 0;
    // No subject field reads as the empty subject.
    if (source->ReadField(kFieldIdSubject, &position) == 0 || !answered.GetAttribute(kFieldIdSubject, subject))
        subject[0] = '\0';
    // Longer than a subject may be: the receipt goes without one.
    const std::string pattern = PatternForTesting().empty() ? EngineString(kReceiptSubjectString) : PatternForTesting();
    (void)SetAttribute(kFieldIdSubject, ReceiptSubject(pattern, source->Date(), source->Time()).c_str());
    // The item text uses the answered message's subject, not the receipt's own, after the engine's
    // reply strings: "Re" + ":" + "Lunch" gives "Re:Lunch\r\n".
    AddText(ReceiptText(subject, EngineString(kReplyPrefixString), EngineString(kReplyColonString)));
    // Runs last because the mark's place depends on the subject just set or, without one, on the
    // sender field added above.
    CarryRequest(*source);
}

void CReceiptMessage::AddText(const std::string& text) {
    CItemList items(this);
    // A new empty item comes first; if either this step or creating the part stream fails, the
    // text is dropped silently and the receipt has no item text.
    if (items.Add(nullptr, 0, nullptr) != 0) return;
    CAttrValueStream stream(&items);
    // The length is capped at 0x7FFF to fit the 16-bit count the stream takes, and no terminating
    // zero is written.
    if (stream.Create(kPartZeroCode) != 0) return;
    (void)stream.Put(kPartZeroCode, static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0x7FFF)),
                     text.data());
    (void)stream.Close(kPartZeroCode);
}

void CReceiptMessage::CarryRequest(CMessageRecordParser& answered) {
    std::uint16_t at = 0;
    // ReadField returns the field's offset, zero when the answered message asked for no receipt; a
    // zero offset leaves field null and nothing is carried.
    const std::uint16_t request = answered.ReadField(kFieldIdReceipt, &at);
    const std::uint8_t* field = request ? answered.WritableField(request) : nullptr;
    if (!field) return;
    // Layout as read here: byte 0 is the code, byte 1 the data length, and the data starts at byte
    // 2, so a length of 3 copies bytes 2 to 4. The copy is taken before the receipt's own record
    // changes.
    const std::vector<std::uint8_t> data(field + 2, field + 2 + field[1]);
    // Behind the subject; without one, where the subject would stand (in
    // front of the sender field), else at the end.
    std::uint16_t where = 0;
    if (record_->ReadField(kFieldIdSubject, &where) == 0) {
        std::uint16_t position = 0;
        where = record_->ReadField(SelectorOfCode(kFieldSender), &position);
        if (where == 0) where = record_->Length();
    }
    // Inserts an empty field of the request's size at `where`, then fills it through WritableField
    // at that same offset.
    if (!record_->InsertField(where, kFieldIdReceiptMark, static_cast<std::uint16_t>(data.size()))) return;
    if (std::uint8_t* written = record_->WritableField(where); written && !data.empty())
        std::memcpy(written + 2, data.data(), data.size());
}

void SetReceiptSubjectPatternForTesting(const std::string& pattern) { PatternForTesting() = pattern; }

// The task brackets both making and dispatching the receipt, and the result of sending is
// discarded. If allocation fails, nothing is sent, but the task still ends.
void SendReceipt(CMessageList& answered) {
    CDirectorySession* session = answered.Session();
    if (!session) return;
    CTask task(session->TaskProc(), kTaskSendReceipt, session, 0);
    std::unique_ptr<CReceiptMessage> receipt(new (std::nothrow) CReceiptMessage(answered));
    if (receipt) (void)(session->IsPostOfficeSession() ? receipt->StoreToOutbox() : receipt->Send());
    // Destroyed before task.End(), so the receipt's own cleanup also runs inside the task.
    receipt.reset();
    task.End();
}

}  // namespace orvo::postoffice
