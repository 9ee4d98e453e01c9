/*
 * Builds reply messages. ReplySubject folds any run of reply prefixes at the start of a subject
 * into one counted prefix; with re "Re" and colon ":", "Re: Re[3]: Lunch" counts 1 + 3 = 4 and
 * becomes "Re[5]: Lunch", and "Lunch" becomes "Re: Lunch". A reply made from a message parent gets
 * that subject and the parent's sender as a To recipient at construction. Add takes three reply
 * values, sender, subject and reply-to-all, but only while the reply is unstored; any other value
 * or source falls through to CMessageList::Add. Reply-to-all copies the stored recipients,
 * skipping the login's own directory entry.
 */
#include "postoffice/objects/reply_message.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {
namespace {

// Kind bits tested before the dynamic_cast, so lists of other kinds give null without a cast.
constexpr std::uint32_t kMessageKinds = 0x2004;
// The recipients a reply to all walks: the stored kinds with code 16.
constexpr std::uint32_t kSelReplyAll = kSelStoredRecipients | kSelCode16;
// At most 7 digits, so a bracketed count always fits std::stoll.
constexpr std::size_t kNumberLimit = 7;

CMessageList* AsMessage(CObjectList* list) {
    return list && (list->Kind() & kMessageKinds) ? dynamic_cast<CMessageList*>(list) : nullptr;
}

bool StartsWithoutCase(const std::string& text, std::size_t at, const std::string& prefix) {
    // Needs at ≤ text.size(). An empty prefix never matches.
    if (prefix.empty() || text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (CharUpper(static_cast<std::uint8_t>(text[at + i])) != CharUpper(static_cast<std::uint8_t>(prefix[i])))
            return false;
    return true;
}

// The count of the reply prefix at `at` and where the text goes on behind
// it; a count of 0 when there is none there. A bracketed count is 1 to 7
// digits (anything else is no prefix) followed by the colon.
std::int64_t PrefixAt(const std::string& text, std::size_t at, const std::string& re, const std::string& colon,
                      std::size_t* next) {
    if (colon.empty() || !StartsWithoutCase(text, at, re)) return 0;
    std::size_t p = at + re.size();
    if (p < text.size() && text[p] == '[') {
        const std::size_t close = text.find(']', p + 1);
        if (close == std::string::npos) return 0;
        const std::string digits = text.substr(p + 1, close - p - 1);
        if (digits.empty() || digits.size() > kNumberLimit ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        // Only the colon's first character must follow the bracket. `next` then skips the colon's
        // full length, clamped to the text's end.
        if (close + 1 >= text.size() || text[close + 1] != colon[0]) return 0;
        *next = std::min(text.size(), close + 1 + colon.size());
        return std::stoll(digits);
    }
    if (p < text.size() && text[p] == colon[0]) {
        *next = std::min(text.size(), p + colon.size());
        return 1;
    }
    return 0;
}

}  // namespace

std::string ReplySubject(const std::string& subject, const std::string& reText, const std::string& colonText) {
    // Both texts are cut to kReplyStringLimit before use, so the prefix built also uses the cut
    // texts.
    const std::string re = reText.substr(0, kReplyStringLimit);
    const std::string colon = colonText.substr(0, kReplyStringLimit);
    std::int64_t n = 0;
    std::size_t at = 0;
    for (;;) {
        std::size_t next = at;
        const std::int64_t count = PrefixAt(subject, at, re, colon, &next);
        if (count == 0) break;
        // Counts add up across prefixes, capped at INT_MAX, and 1 is added again below, also
        // capped.
        n = std::min<std::int64_t>(n + count, INT_MAX);
        at = next;
        while (at < subject.size() && !colon.empty() && colon.find(subject[at]) != std::string::npos) ++at;
        while (at < subject.size() && subject[at] == ' ') ++at;
    }
    const std::string rest = subject.substr(at);
    // No prefix found means no bracket. One or more prefixes give n + 1 in brackets.
    std::string made =
        re + (n == 0 ? "" : "[" + std::to_string(std::min<std::int64_t>(n + 1, INT_MAX)) + "]") + colon + " " + rest;
    // The result is cut to kSubjectLimit, which can shorten the rest of the subject.
    made.resize(std::min(made.size(), kSubjectLimit));
    return made;
}

CReplyMessage::CReplyMessage(CDirectorySession* session) : CMessageList(session) {}

CReplyMessage::CReplyMessage(CObjectList* parent) : CMessageList(parent) {
    CMessageList* source = AsMessage(parent);
    // Only a message parent with a held record gets subject and sender filled; the statuses are
    // ignored.
    if (!source || !record_) return;
    (void)SubjectFrom(*source);
    (void)AddSenderOf(*source);
}

std::int16_t AddAnsweredSender(CMessageList& answer, CMessageList& answered, std::uint32_t selector) {
    CRecipientList sender(&answered, kSelSenderGroup);
    CRecipientList to(&answer, selector);
    // The answered message's sender group is added as To to the answer's recipients chosen by
    // `selector`.
    return to.Add(&sender, static_cast<std::int32_t>(kRcptTo), nullptr);
}

std::int16_t CReplyMessage::AddSenderOf(CMessageList& source) {
    return AddAnsweredSender(*this, source, kSelComposingRecipients);
}

std::int16_t CReplyMessage::SubjectFrom(CMessageList& source) {
    CMessageRecordParser* record = source.HeldRecord();
    std::uint16_t position = 0;
    char subject[kAttributeBufferSize] = {};
    // An empty text is a subject; no field is none.
    if (!record || record->ReadField(kFieldIdSubject, &position) == 0 || !source.GetAttribute(kFieldIdSubject, subject))
        return 0;
    // The prefix and colon texts come from the engine's strings.
    const std::string made = ReplySubject(subject, EngineString(kReplyPrefixString), EngineString(kReplyColonString));
    return SetAttribute(kFieldIdSubject, made.c_str());
}

std::int16_t CReplyMessage::ReplyToAll(CMessageList& source) {
    CDirectoryList directory(session_);
    CRecipientList from(&source, kSelReplyAll);
    CRecipientList to(this, kSelComposingRecipients);
    // A login without an entry of its own (an administrator) drops nobody:
    // a name the directory does not know is nobody's own entry.
    const std::uint32_t own = session_->LoginEntry();
    for (std::int32_t at = from.First(); at != 0; at = from.Next()) {
        char name[kAttributeBufferSize] = {};
        if (!from.GetAttribute(kContentAttrText, name)) continue;
        const std::int32_t found = directory.Match(kDirAttrName, name, kMatchExactName);
        if (found != 0 && static_cast<std::uint32_t>(found) == own) continue;
        // Only kFull stops the walk; other copy statuses are passed over.
        if (to.CopyRecipient(from, true) == kFull) return kFull;
    }
    return 0;
}

std::int16_t CReplyMessage::Add(CObjectList* source, std::int32_t value, const CRefString* name) {
    CMessageList* message = AsMessage(source);
    if (!message || (value != kReplyAddSender && value != kReplyAddSubject && value != kReplyAddAll))
        return CMessageList::Add(source, value, name);
    // Reply values act only on a held record that is not yet stored, with number 0; anything else
    // gives -1.
    if (!record_ || record_->Number() != 0) return -1;
    if (value == kReplyAddSender) return AddSenderOf(*message);
    if (value == kReplyAddSubject) return SubjectFrom(*message);
    return ReplyToAll(*message);
}

}  // namespace orvo::postoffice
