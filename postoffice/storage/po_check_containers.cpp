// The checker's container half (see po_check.h): the container chains of a
// database file (the directory's shared containers and shared lists; a user
// file's folders, containers and lists), each one's member chain, and the
// message chains of a user file's folders and containers.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "platform/base/bytes/bytes.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/po_check_image.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice::check {
namespace {

// Chain records are read only within their first 34 bytes: the forward link at 0 through the back
// link at 30, which ends at byte 34.
constexpr std::uint32_t kRecordUsed = 34;
constexpr std::uint32_t kNameLimit = 32;
// The owner record must fit these 128 bytes before its last links (4, 8, 12), its totals (36, 40)
// and its link at 86 are read.
constexpr std::uint32_t kOwnerSize = 128;
// A member's fields end with its name's text link at 16, four bytes long, hence 20.
constexpr std::uint32_t kMemberSize = 20;
constexpr std::uint32_t kMemberNameLimit = 128;
// A message entry's fields end with its back link at 14, four bytes long, hence 18.
constexpr std::uint32_t kEntrySize = 18;
// Each shared container slot holds a 4-byte message number followed by a 4-byte stamp.
constexpr std::uint32_t kSharedEntrySize = 8;
// Slots of a shared container's index come in blocks of this many ordinals; SharedMessages uses it
// to find where the highest ordinal's block ends.
constexpr std::int32_t kSharedBlock = 16;
constexpr std::uint32_t kReadMarkSize = 2;
constexpr std::uint16_t kEntryRemoved = 0x8000;
constexpr std::uint32_t kUserServiceLink = 86;
constexpr std::uint16_t kEntryRead = 0x0001;
constexpr std::uint16_t kCountingFlag = 0x0004;  // a container whose messages the owner totals count
constexpr std::uint32_t kOwnerMessageTotal = 36;
constexpr std::uint32_t kOwnerUnreadTotal = 40;

// One chain to walk: its head link at header offset root, an optional count word, the owner record
// offset naming its tail, and which sub-chains hang from its records.
struct ChainSpec {
    const char* what;
    std::uint32_t root;
    std::uint32_t count;     // header offset of the count (0: none)
    std::uint32_t lastLink;  // owner record offset
    std::uint16_t flag;      // flag every record carries (0: none)
    bool folders;
    bool messages;                // a user file's: message entry chains hang from the records
    bool sharedMessages = false;  // the directory's: a message index by ordinal under each record
};

std::uint32_t Get32(const Image& img, std::uint32_t at) { return bytes::GetLE32({img.At(at), 4}, 0); }
std::uint16_t Get16(const Image& img, std::uint32_t at) { return bytes::GetLE16({img.At(at), 2}, 0); }

// True only when the whole span lies past the new-file header area, ends at or before the end of
// data and is valid in the image; the sum is widened to 64 bits so an offset near 2^32 cannot wrap
// round and pass.
bool Fits(const Image& img, std::uint32_t at, std::uint32_t size, std::uint32_t eod) {
    return at >= kNewFileEndOfData && static_cast<std::uint64_t>(at) + size <= eod && img.Valid(at, size);
}

// A stored name of at most `limit` bytes ending in its zero; false for
// damage. Two-part member names (last, zero, first, zero) read joined.
bool ReadName(const Image& img, std::uint32_t lengthAt, std::uint32_t textAt, std::uint32_t limit, bool joinParts,
              std::string* name) {
    // The length counts the terminating zero, so "Inbox" is stored with length 6; length 0 reads
    // as an empty name and is accepted.
    const std::uint16_t length = Get16(img, lengthAt);
    const std::uint32_t text = Get32(img, textAt);
    name->clear();
    if (length == 0) return true;
    // Requiring the zero in the last counted byte keeps the string read below inside the checked
    // span.
    if (length > limit || !img.Valid(text, length) || img.At(text)[length - 1] != 0) return false;
    const char* bytes = reinterpret_cast<const char*>(img.At(text));
    *name = bytes;
    // For text "Smith\0John\0" with length 11, the first part is "Smith" (5 bytes), byte 6 is 'J',
    // so the name reads "Smith, John"; a second part that starts with a zero, or no room for one,
    // leaves the first part alone.
    if (joinParts && name->size() + 1 < length && bytes[name->size() + 1] != 0)
        *name += std::string(", ") + (bytes + name->size() + 1);
    return true;
}

// The engine's filing order: true when `b` may follow `a`.
bool SortsAfter(const std::string& a, const std::string& b) {
    // One is added to each size so the terminating zeros take part: a name that is a prefix of the
    // other sorts first.
    const std::size_t la = a.size() + 1, lb = b.size() + 1;
    for (std::size_t i = 0;; ++i) {
        if (i == lb) return false;  // equal
        if (i == la) return true;
        // Characters compare uppercased and as signed bytes, so bytes from 0x80 up sort before
        // ASCII; for a = "abc" and b = "ABD" the first difference is 'D' against 'C', so b may
        // follow. Names equal without case return false, so a repeated name also fails the order
        // check.
        const auto x = static_cast<std::int8_t>(CharUpper(b.c_str()[i]));
        const auto y = static_cast<std::int8_t>(CharUpper(a.c_str()[i]));
        if (x != y) return x > y;
    }
}

std::string Upper(std::string s) {
    for (char& c : s) c = CharUpper(c);
    return s;
}

class ContainerCheck {
public:
    ContainerCheck(Image& img, CheckReport& r, std::uint32_t eod, const std::set<std::int32_t>* entries)
        : img_(img), r_(r), eod_(eod), entries_(entries) {
        // A header link whose owner record does not fit in the data leaves owner_ at 0, which
        // turns off the last-link and totals checks and makes any nonempty chain an error.
        img_.Link(kHdrPostOfficeRecord, &owner_, "owner record");
        if (!Fits(img_, owner_, kOwnerSize, eod_)) owner_ = 0;
    }

    // The owner totals against the counting containers' counts: the engine
    // keeps them as a hint (not every change reaches them), so a difference
    // is a note.
    void OwnerTotals() {
        // Must run after every Chain call, since the counting containers' sums are gathered while
        // their message chains are walked.
        if (owner_ == 0) return;
        const std::uint32_t total = Get32(img_, owner_ + kOwnerMessageTotal);
        const std::uint32_t unread = Get32(img_, owner_ + kOwnerUnreadTotal);
        if (total != countedMessages_ || unread != countedUnread_)
            r_.notes.push_back("owner totals " + std::to_string(total) + " messages, " + std::to_string(unread) +
                               " unread; the containers count " + std::to_string(countedMessages_) + ", " +
                               std::to_string(countedUnread_));
    }

    void Chain(const ChainSpec& c) {
        const std::string what = c.what;
        std::vector<std::uint32_t> records;
        std::uint32_t at = 0, prev = c.root;
        // prev starts as the header offset itself, so the first record must link back to that
        // offset, not to 0.
        if (!img_.Link(c.root, &at, c.what)) return;
        std::set<std::uint32_t> visited;
        while (at != 0) {
            // Remembering each record's offset stops a looping chain after one round, with one
            // finding.
            if (!visited.insert(at).second) {
                if (!c.folders) img_.Error(what, ": the chain comes round to ", Hex(at), " again (a cycle)");
                return;
            }
            // The folder chain's links are the folder check's.
            if (!Fits(img_, at, kRecordUsed, eod_)) {
                if (!c.folders) img_.Error(what, ": record ", Hex(at), " lies outside the data");
                return;
            }
            const std::uint32_t back = Get32(img_, at + 30);
            if (back != prev && !c.folders)
                img_.Error(what, ": record ", Hex(at), " links back to ", Hex(back), ", expected ", Hex(prev));
            records.push_back(at);
            prev = at;
            at = Get32(img_, at);
        }
        // With no owner record the tail cannot be checked; an empty chain needs none, so only a
        // nonempty one is reported.
        if (owner_ == 0) {
            if (!records.empty()) img_.Error(what, ": the owner record lies outside the data");
        } else if (!c.folders) {
            const std::uint32_t last = Get32(img_, owner_ + c.lastLink);
            // An empty chain needs a last link of 0.
            const std::uint32_t tail = records.empty() ? 0 : records.back();
            if (last != tail) img_.Error(what, ": the last link names ", Hex(last), ", the chain ends at ", Hex(tail));
        }
        // The count is a 16-bit header word compared with the number of records reached, so a walk
        // cut short by damage also shows here.
        if (c.count) {
            std::uint16_t count = 0;
            if (img_.Word(c.count, &count, c.what) && count != records.size())
                img_.Error(what, ": count ", std::to_string(count), ", chained ", std::to_string(records.size()));
        }
        // For folders, the first `made` records are those the engine creates and files first,
        // outside name order.
        const std::size_t made = c.folders ? MadeFolders(records) : 0;
        std::set<std::string> seen;
        std::string before;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::uint32_t rec = records[i];
            std::string name;
            if (!ReadName(img_, rec + 4, rec + 6, kNameLimit, false, &name)) {
                img_.Error(what, ": record ", Hex(rec), " has a damaged name");
                continue;
            }
            if (!seen.insert(Upper(name)).second) img_.Error(what, ": the name \"", name, "\" is there twice");
            // Order is checked from record made + 1 on: record `made` follows a made folder (or
            // nothing when made is 0) and is not compared. A damaged name is skipped without
            // updating `before`, so the next name is compared with the last readable one.
            if (i > made && !SortsAfter(before, name))
                img_.Error(what, ": \"", name, "\" is filed after \"", before, "\"");
            before = name;
            if (c.flag && !(Get16(img_, rec + 28) & c.flag))
                img_.Error(what, ": \"", name, "\" lacks flag ", std::to_string(c.flag));
            // Folders carry no member chain, so members are walked only for containers and lists.
            if (!c.folders) Members(what + " \"" + name + "\"", rec);
            if (c.messages) Messages(what + " \"" + name + "\"", rec);
            if (c.sharedMessages) SharedMessages(what + " \"" + name + "\"", rec);
        }
    }

private:
    // The Inbox, and the Outbox a post-office session makes for the owner.
    std::size_t MadeFolders(const std::vector<std::uint32_t>& records) {
        // Returns 1 (the Inbox alone) unless the second record reads exactly "Outbox" and the
        // owner record has a nonzero word at 86; then 2.
        if (records.empty()) return 0;
        std::string second;
        if (records.size() < 2 || !ReadName(img_, records[1] + 4, records[1] + 6, kNameLimit, false, &second) ||
            second != "Outbox" || owner_ == 0 || Get32(img_, owner_ + kUserServiceLink) == 0)
            return 1;
        return 2;
    }

    void Members(const std::string& what, std::uint32_t rec) {
        const std::uint32_t link = rec + 12;
        // The first member must link back to the address of the link word in its record (rec +
        // 12), not to the record itself.
        std::uint32_t at = Get32(img_, link), prev = link, walked = 0;
        std::set<std::uint32_t> numbers, visited;
        std::string before;
        for (; at != 0; ++walked) {
            if (!visited.insert(at).second) {
                img_.Error(what, ": the member chain comes round to ", Hex(at), " again (a cycle)");
                return;
            }
            if (!Fits(img_, at, kMemberSize, eod_)) {
                img_.Error(what, ": member ", Hex(at), " lies outside the data");
                return;
            }
            if (Get32(img_, at + 10) != prev)
                img_.Error(what, ": member ", Hex(at), " links back to ", Hex(Get32(img_, at + 10)), ", expected ",
                           Hex(prev));
            const std::uint32_t number = Get32(img_, at + 4);
            if (!numbers.insert(number).second)
                img_.Error(what, ": entry number ", std::to_string(number), " is a member twice");
            // Against a directory, an unknown number is only a note; in a user file the numbers
            // are kept for CheckMembersAgainstEntries, which compares them with the directory.
            if (entries_) {
                if (!entries_->count(static_cast<std::int32_t>(number)))
                    r_.notes.push_back(what + ": member number " + std::to_string(number) + " names no entry");
            } else {
                r_.memberNumbers.push_back(static_cast<std::int32_t>(number));
            }
            std::string name;
            if (!ReadName(img_, at + 14, at + 16, kMemberNameLimit, true, &name)) {
                img_.Error(what, ": member ", Hex(at), " has a damaged name");
            } else {
                // Unlike Chain's order, this compares uppercased names bytewise as unsigned
                // characters and lets equal neighbours stand.
                if (walked > 0 && Upper(name) < Upper(before))
                    img_.Error(what, ": member \"", name, "\" is filed after \"", before, "\"");
                before = name;
            }
            prev = at;
            at = Get32(img_, at);
        }
        // Reached only after a whole walk: a cycle or a member outside the data returns first, so
        // the count is not compared then.
        const std::uint16_t count = Get16(img_, rec + 10);
        if (count != walked)
            img_.Error(what, ": member count ", std::to_string(count), ", chained ", std::to_string(walked));
    }

    void Messages(const std::string& what, std::uint32_t rec) {
        const std::uint32_t link = rec + 18;
        // Message entries hang from rec + 18 and must link back to that address first; removed
        // entries stay in the chain but are not counted.
        std::uint32_t at = Get32(img_, link), prev = link, walked = 0, live = 0, unread = 0;
        std::set<std::uint32_t> visited;
        for (; at != 0; ++walked) {
            if (!visited.insert(at).second) {
                img_.Error(what, ": the message chain comes round to ", Hex(at), " again (a cycle)");
                return;
            }
            if (!Fits(img_, at, kEntrySize, eod_)) {
                img_.Error(what, ": message entry ", Hex(at), " lies outside the data");
                return;
            }
            if (Get32(img_, at + 14) != prev)
                img_.Error(what, ": message entry ", Hex(at), " links back to ", Hex(Get32(img_, at + 14)),
                           ", expected ", Hex(prev));
            if (!(Get16(img_, at + 8) & kEntryRemoved)) {
                ++live;
                if (!(Get16(img_, at + 8) & kEntryRead)) ++unread;
                // Each live entry's number (at 4) and stamp (at 10) are kept for
                // CheckMessageCounts to match against the store.
                r_.messageEntries.push_back({Get32(img_, at + 4), Get32(img_, at + 10), what});
            }
            prev = at;
            at = Get32(img_, at);
        }
        const std::uint16_t count = Get16(img_, rec + 16);
        if (count != live)
            img_.Error(what, ": message count ", std::to_string(count), ", entries ", std::to_string(live));
        // The unread word is signed; a difference is only a note, while a wrong message count is
        // damage.
        const auto unreadCount = static_cast<std::int16_t>(Get16(img_, rec + 22));
        if (unreadCount != static_cast<std::int64_t>(unread))
            r_.notes.push_back(what + ": unread count " + std::to_string(unreadCount) + ", unread entries " +
                               std::to_string(unread));
        // For a counting container the stored counts, not the walked ones, go into the owner
        // totals, with a negative unread count taken as 0. A walk that returns early adds nothing.
        if (Get16(img_, rec + 28) & kCountingFlag) {
            countedMessages_ += count;
            countedUnread_ += static_cast<std::uint32_t>(std::max<std::int16_t>(unreadCount, 0));
        }
    }

    // A shared container's messages: 8-byte entries (number, stamp) by
    // ordinal up to the highest one given (word 22); a slot of number 0 is
    // empty. The live count (word 16) is the nonzero entries, none lies
    // above the highest ordinal, and a user's read mark (the index at 24)
    // above it is worth a note.
    void SharedMessages(const std::string& what, std::uint32_t rec) {
        const auto highest = static_cast<std::int16_t>(Get16(img_, rec + 22));
        std::int32_t live = 0;
        // A slot that cannot be found or holds number 0 is empty; ordinals from 1 to a highest of
        // 0 or below visit nothing.
        for (std::int32_t ordinal = 1; ordinal <= highest; ++ordinal) {
            const std::uint32_t at = img_.Find2(rec + 18, kSharedEntrySize, static_cast<std::uint32_t>(ordinal),
                                                "shared container message index");
            if (at == 0) continue;
            const std::uint32_t number = Get32(img_, at);
            if (number == 0) continue;
            ++live;
            r_.messageEntries.push_back({number, Get32(img_, at + 4), what});
        }
        // The rest of the highest ordinal's block is never filled.
        for (std::int32_t ordinal = highest + 1; highest > 0 && (ordinal - 1) % kSharedBlock != 0; ++ordinal) {
            const std::uint32_t at = img_.Find2(rec + 18, kSharedEntrySize, static_cast<std::uint32_t>(ordinal),
                                                "shared container message index");
            if (at != 0 && Get32(img_, at) != 0)
                img_.Error(what, ": ordinal ", std::to_string(ordinal), " above the highest ", std::to_string(highest),
                           " holds a message");
        }
        const auto count = static_cast<std::int16_t>(Get16(img_, rec + 16));
        if (count != live) img_.Error(what, ": live count ", std::to_string(count), ", entries ", std::to_string(live));
        if (!entries_) return;
        // Only entry numbers from 1 up are looked up; a user with no slot in the mark index reads
        // as mark 0.
        for (const std::int32_t user : *entries_) {
            if (user < 1) continue;
            const std::uint32_t at =
                img_.Find2(rec + 24, kReadMarkSize, static_cast<std::uint32_t>(user), "shared container read marks");
            const auto mark = at ? static_cast<std::int16_t>(Get16(img_, at)) : std::int16_t{0};
            if (mark > highest)
                r_.notes.push_back(what + ": user " + std::to_string(user) + " has read up to " + std::to_string(mark) +
                                   ", above the highest ordinal " + std::to_string(highest));
        }
    }

    Image& img_;
    CheckReport& r_;
    std::uint32_t eod_;
    const std::set<std::int32_t>* entries_;
    std::uint32_t owner_ = 0;
    std::uint32_t countedMessages_ = 0, countedUnread_ = 0;
};

}  // namespace

void CheckContainerChains(Image& img, CheckReport& r, std::uint32_t eod, const DirectoryChain* directory) {
    // The set holds the directory's chained entry numbers; a null directory means a user file is
    // being checked.
    std::set<std::int32_t> entries;
    if (directory)
        for (const auto& [entry, number] : directory->numberOf) entries.insert(number);
    ContainerCheck check(img, r, eod, directory ? &entries : nullptr);
    if (directory) {
        // The directory has only the shared chains; their message slots feed the count check and
        // their members are checked against the entries.
        check.Chain({"shared containers", 30, 28, 12, 0x0004, false, false, true});
        check.Chain({"shared lists", 24, 22, 8, 0x0002, false, false});
    } else {
        // A user file's folders are walked first so the made-folder rule applies; the totals check
        // comes last, after all message chains.
        check.Chain({"folders", 18, 0, 4, 0, true, true});
        check.Chain({"containers", 30, 28, 12, 0x0004, false, true});
        check.Chain({"lists", 24, 22, 8, 0x0002, false, false});
        check.OwnerTotals();
    }
}

// Needs the store report from the store check and each holder's messageEntries filled by
// CheckContainerChains; it writes findings into both the holders' reports and the store's.
void CheckMessageCounts(FileCheck* store, const std::vector<FileCheck*>& holders) {
    CheckReport& s = store->report;
    if (!s.storeChecked) return;
    std::map<std::uint32_t, std::uint32_t> named;        // number -> entries naming it (its stamp)
    std::map<std::uint32_t, std::uint32_t> interrupted;  // the same for unfinished records
    for (FileCheck* f : holders) {
        CheckReport& r = f->report;
        std::size_t findings = 0;
        for (const CheckReport::MessageEntry& e : r.messageEntries) {
            // After 20 findings the rest of that file's entries are not looked at.
            if (findings >= 20) break;  // one damaged file could give one per entry
            if (!s.messageNumbers.count(e.number)) {
                r.errors.push_back(e.where + ": an entry names message " + std::to_string(e.number) +
                                   ", which is not in use");
                ++findings;
                continue;
            }
            const auto live = s.liveMessages.find(e.number);
            if (live == s.liveMessages.end()) {
                const auto unfinished = s.unfinishedMessages.find(e.number);
                // An entry matches an unfinished record only with the record's stamp; such entries
                // are counted apart and never raise a finding.
                if (unfinished != s.unfinishedMessages.end() && unfinished->second == e.stamp) {
                    // The writer holds the record's lock until the count is
                    // written, and this check waited for every lock: it died.
                    ++interrupted[e.number];
                    continue;
                }
                r.errors.push_back(e.where + ": an entry names message " + std::to_string(e.number) +
                                   ", whose record cannot be read whole");
                ++findings;
                continue;
            }
            if (live->second.first != e.stamp) {
                r.errors.push_back(e.where + ": an entry names message " + std::to_string(e.number) + " with stamp " +
                                   std::to_string(e.stamp) + ", the message has stamp " +
                                   std::to_string(live->second.first));
                ++findings;
                continue;
            }
            ++named[e.number];
        }
        // Any finding marks the holder damaged, but an unreadable verdict stays as it is.
        if (findings && r.verdict != CheckVerdict::Unreadable) r.verdict = CheckVerdict::Damaged;
    }
    bool below = false, above = false;
    for (const auto& [number, live] : s.liveMessages) {
        const std::int32_t count = live.second;
        const auto it = named.find(number);
        const std::int64_t entries = it == named.end() ? 0 : it->second;
        // A count of 1 with 2 naming entries is damage, because removing one entry would free a
        // message still named. A count of 3 with 2 entries is leftovers. Each kind of finding
        // stops being recorded after 200, but the verdict still counts it.
        if (count < entries) {
            if (s.errors.size() < 200)
                s.errors.push_back("message " + std::to_string(number) + ": count " + std::to_string(count) + ", but " +
                                   std::to_string(entries) + " entries name it");
            below = true;
        } else if (count > entries) {
            if (s.notes.size() < 200)
                s.notes.push_back("message " + std::to_string(number) + ": count " + std::to_string(count) + ", " +
                                  std::to_string(entries) + " entries name it (an interrupted filing or removal)");
            above = true;
        }
    }
    for (const auto& [number, entries] : interrupted)
        if (s.notes.size() < 200)
            s.notes.push_back("message " + std::to_string(number) + ": its store ended before its count, " +
                              std::to_string(entries) + " entries name it (an interrupted store: the next " +
                              "store finishes it)");
    // Unfinished records named by entries make the verdict leftovers, since the next store
    // finishes them.
    if (!interrupted.empty()) above = true;
    // Damage outranks leftovers, and leftovers only replace a consistent verdict, so a damaged
    // store is never lowered.
    if (s.verdict == CheckVerdict::Unreadable) return;
    if (below)
        s.verdict = CheckVerdict::Damaged;
    else if (above && s.verdict == CheckVerdict::Consistent)
        s.verdict = CheckVerdict::Leftovers;
}

// Member numbers gathered from each user file's lists are checked against the directory's chained
// entries; nothing is checked when the directory itself could not be checked.
void CheckMembersAgainstEntries(FileCheck& directory,
                                const std::vector<std::pair<std::int32_t, FileCheck*>>& userFiles) {
    const CheckReport& d = directory.report;
    if (!d.directoryChecked) return;
    for (const auto& [number, f] : userFiles)
        for (const std::int32_t member : f->report.memberNumbers)
            if (!d.entryFlags.count(member))
                f->report.notes.push_back("a list's member number " + std::to_string(member) + " names no entry");
}

}  // namespace orvo::postoffice::check
