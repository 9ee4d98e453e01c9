// The checker's directory half beyond the chain and the name hash (see
// po_check.h): name order, counts, the last-entry link, the name-prefix
// index, address targets, the reference chain, and the folder's user files
// against the entries.
#include <set>

#include "platform/base/bytes/bytes.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/directory_format.h"
#include "postoffice/storage/name_hash.h"
#include "postoffice/storage/po_check_image.h"

namespace orvo::postoffice::check {
namespace {

// Sizes that Fits checks before a record is read: an address record is read only at +6, for its
// 4-byte target number, and the post-office record only at the `rest` and last-entry offsets used
// below. The flags sit at entry+28: 0x0001 and 0x0002 are tallied against the header counts,
// 0x0080 must be set on any entry an address record targets, and 0x8000 excuses an entry from
// having a user file.
constexpr std::uint32_t kAddressRecordSize = 22;
constexpr std::uint32_t kPostOfficeRecordSize = 128;
constexpr std::uint16_t kNonLocal = 0x0001;
constexpr std::uint16_t kPostOffice = 0x0002;
constexpr std::uint16_t kIsTarget = 0x0080;
constexpr std::uint16_t kNoUserFile = 0x8000;

// A record of `size` bytes lies where records are made: past the header's
// first 128 bytes, below the end of data, inside one block.
bool Fits(const Image& img, std::uint32_t at, std::uint32_t size, std::uint32_t eod) {
    // The sum is widened to 64 bits so that a huge `at` cannot wrap: with at = 0xFFFFFFF0 and size
    // 22, a 32-bit sum would wrap to 6 and pass the end-of-data test, while the 64-bit sum,
    // 0x100000006, fails it.
    return at >= kNewFileEndOfData && static_cast<std::uint64_t>(at) + size <= eod && img.Valid(at, size);
}

// No bounds check here. Callers read inside a record that Fits or Valid admitted, or a field of a
// chained entry.
std::uint32_t Get32(const Image& img, std::uint32_t at) { return bytes::GetLE32({img.At(at), 4}, 0); }
std::uint16_t Get16(const Image& img, std::uint32_t at) { return bytes::GetLE16({img.At(at), 2}, 0); }

// Only a Name with a nonzero length is compared: a zero length makes the order checks skip that
// entry.
struct Name {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;  // 0: unreadable (the chain check reported it)
};

// The length is the 16-bit word at entry+4 and the text link is at entry+6. A length of zero or
// above kMaxStoredName, or text not lying inside one block, gives the empty Name.
Name NameOf(const Image& img, std::uint32_t entry) {
    const std::uint16_t length = Get16(img, entry + 4);
    const std::uint32_t text = Get32(img, entry + 6);
    if (length == 0 || length > kMaxStoredName || !img.Valid(text, length)) return {};
    return {img.At(text), length};
}

// Checks one decoded directory image against the chain walked earlier, writing its tallies and
// counts into the report. The image, report and chain are held by reference, so each must outlive
// Run.
class DirectoryCheck {
public:
    DirectoryCheck(Image& img, CheckReport& r, std::uint32_t eod, const DirectoryChain& chain)
        : img_(img), r_(r), eod_(eod), chain_(chain) {
        // Inverts the chain's entry-to-number map, because address records and reference records
        // name entries by number. If two entries share a number, the one with the higher offset
        // wins, since the map is walked in offset order.
        for (const auto& [entry, number] : chain.numberOf) entryOf_[number] = entry;
        // If the header link itself is unreadable, Link reports it and po_ stays 0.
        img_.Link(kHdrPostOfficeRecord, &po_, "post-office record");
        // A post-office record outside the data is reported here once and then dropped. Total then
        // takes every rest as 0, and LastEntry skips its check.
        if (po_ != 0 && !Fits(img_, po_, kPostOfficeRecordSize, eod_)) {
            img_.Error("post-office record ", Hex(po_), " lies outside the data");
            po_ = 0;
        }
    }

    // The order matters: Counts compares the header against the tallies that NameOrderAndFlags
    // makes. directoryChecked is what CheckUserFilesAgainstEntries waits for.
    void Run() {
        r_.directoryChecked = true;
        NameOrderAndFlags();
        Counts();
        LastEntry();
        PrefixIndex();
        References();
    }

private:
    // One pass in chain order does several jobs. It records each entry's flags under its number,
    // tallies the non-local and post-office flags, requires each name to sort strictly after the
    // one before it, and checks the entry's address record.
    void NameOrderAndFlags() {
        Name before;
        std::uint32_t previous = 0;
        for (std::uint32_t e : chain_.entries) {
            const std::uint16_t flags = Get16(img_, e + 28);
            r_.entryFlags[chain_.numberOf.at(e)] = flags;
            if (flags & kNonLocal) ++r_.nonLocal;
            if (flags & kPostOffice) ++r_.postOffices;
            const Name name = NameOf(img_, e);
            // `before` takes the unreadable name too. So for the names A, (unreadable), B, B is
            // never compared with A.
            if (name.length && before.length) {
                const int order = CompareStoredNames(before.bytes, before.length, name.bytes, name.length);
                // order > 0 means the earlier entry's name sorts after this one's. 0 means the two
                // names are equal.
                if (order > 0)
                    img_.Error("directory chain: entry ", Hex(e), " sorts before entry ", Hex(previous),
                               ", which comes first");
                if (order == 0)
                    img_.Error("directory chain: entries ", Hex(previous), " and ", Hex(e), " bear the same name");
            }
            before = name;
            previous = e;
            AddressTarget(e);
        }
    }

    // The address record link is at entry+30, and 0 means the entry has none. The target is a
    // signed entry number at record+6, and 0 means no target. A nonzero target must be a chained
    // entry that carries 0x0080.
    void AddressTarget(std::uint32_t e) {
        const std::uint32_t address = Get32(img_, e + 30);
        if (address == 0) return;
        if (!Fits(img_, address, kAddressRecordSize, eod_)) {
            img_.Error("directory entry ", Hex(e), ": address record ", Hex(address), " lies outside the data");
            return;
        }
        const auto target = static_cast<std::int32_t>(Get32(img_, address + 6));
        if (target == 0) return;
        const auto it = entryOf_.find(target);
        if (it == entryOf_.end()) {
            img_.Error("directory entry ", Hex(e), ": its address target ", std::to_string(target),
                       " names no chained entry");
        } else if (!(Get16(img_, it->second + 28) & kIsTarget)) {
            img_.Error("directory entry ", Hex(e), ": its target ", Hex(it->second), " lacks flag 0x0080");
        }
    }

    // A count's total: the header's low part plus the post-office record's
    // rest, which is 0 while the low part is below 0xFFFF.
    std::uint32_t Total(std::uint32_t header, std::uint32_t rest, const char* what) {
        std::uint16_t low = 0;
        // If the header word cannot be read, low stays 0 and the failure is already reported.
        img_.Word(header, &low, what);
        const std::uint32_t more = po_ ? Get32(img_, po_ + rest) : 0;
        if (low < kCountLowFull && more != 0)
            img_.Error(std::string(what), ": a rest of ", std::to_string(more), " beside a low part of ",
                       std::to_string(low));
        // The sum is returned even after the error. For example, low 2 and rest 5 give 7, which
        // Counts then also finds unequal to the tally.
        return low + more;
    }

    void Counts() {
        r_.headerNonLocal = Total(kHdrNonLocalCount, kPoNonLocalCountRest, "non-local count");
        if (r_.headerNonLocal != r_.nonLocal)
            img_.Error("non-local count ", std::to_string(r_.headerNonLocal), " but ", std::to_string(r_.nonLocal),
                       " chained entries with flag 0x0001");
        (void)Total(kHdrEntryCount, kPoEntryCountRest, "entry count");
        std::uint16_t offices = 0;
        // The post-office count has only the 16-bit header word and no rest in the post-office
        // record.
        img_.Word(kHdrPostOfficeCount, &offices, "post-office count");
        r_.headerPostOffices = offices;
        if (r_.headerPostOffices != r_.postOffices)
            img_.Error("post-office count ", std::to_string(offices), " but ", std::to_string(r_.postOffices),
                       " chained entries with flag 0x0002");
    }

    void LastEntry() {
        if (po_ == 0) return;
        const std::uint32_t last = Get32(img_, po_ + kPoLastEntry);
        const std::uint32_t tail = chain_.entries.empty() ? 0 : chain_.entries.back();
        // A last-entry link of 0 is accepted. For an empty chain the tail is 0, so any nonzero
        // link is reported.
        if (last != 0 && last != tail)
            img_.Error("post-office record: last-entry link ", Hex(last), " is not the chain's last entry ", Hex(tail));
    }

    // Walks the index breadth first from the header's root table. Each 8-byte slot holds a link to
    // a next-level table, then an entry, and every nonzero entry is counted in prefixSlots.
    void PrefixIndex() {
        std::uint32_t root = 0;
        if (!img_.Link(kHdrPrefixIndex, &root, "name-prefix index") || root == 0) return;
        std::vector<std::uint32_t> tables{root};
        std::set<std::uint32_t> seen{root};
        // Indexed by k rather than by iterator, because push_back below grows `tables` during the
        // walk.
        for (std::size_t k = 0; k < tables.size(); ++k) {
            const std::uint32_t table = tables[k];
            if (!Fits(img_, table, kPrefixTableBytes, eod_)) {
                img_.Error("name-prefix index: table ", Hex(table), " lies outside the data");
                // A table outside the data is skipped whole, so the tables below it are never
                // queued.
                continue;
            }
            for (std::uint32_t s = 0; s < kPrefixTableSlots; ++s) {
                const std::uint32_t next = Get32(img_, table + 8 * s), entry = Get32(img_, table + 8 * s + 4);
                if (entry != 0) {
                    ++r_.prefixSlots;
                    if (!chain_.numberOf.count(entry))
                        img_.Error("name-prefix index: slot ", std::to_string(s), " of table ", Hex(table), " names ",
                                   Hex(entry), ", which is not a chained entry");
                }
                if (next == 0) continue;
                // `seen` starts with the root, so a slot leading back to the root is also reported
                // here.
                if (!seen.insert(next).second) {
                    img_.Error("name-prefix index: table ", Hex(next), " is reached twice");
                    continue;
                }
                tables.push_back(next);  // each table once: the walk ends
            }
        }
    }

    void References() {
        std::uint16_t count = 0;
        std::uint32_t at = 0;
        // If the header fields cannot be read, `at` stays 0 and the walk does nothing. The count
        // of 0 is then compared with 0 records.
        img_.Word(kHdrReferenceCount, &count, "reference chain");
        img_.Link(kHdrFirstReference, &at, "reference chain");
        r_.headerReferences = count;
        std::uint32_t prev = 0;
        ReferenceKeys prevKeys;
        Name prevName;
        // A record met again ends the walk at once: going round the cycle
        // would only repeat the same findings.
        std::set<std::uint32_t> seen;
        for (; at != 0; ++r_.referenceRecords) {
            // Besides a repeated record, the walk stops once it has gone past WalkLimit records.
            if (!seen.insert(at).second || r_.referenceRecords > img_.WalkLimit()) {
                img_.Error("reference chain: record ", Hex(at), " is reached again (a cycle)");
                return;
            }
            if (!Fits(img_, at, kReferenceRecordSize, eod_)) {
                img_.Error("reference chain: record ", Hex(at), " lies outside the data");
                return;
            }
            if (Get32(img_, at + kReferencePrev) != prev)
                img_.Error("reference record ", Hex(at), ": back link ", Hex(Get32(img_, at + kReferencePrev)),
                           ", expected ", Hex(prev));
            ReferenceKeys keys;
            keys.key32 = Get32(img_, at + kReferenceKey32);
            keys.key16 = Get16(img_, at + kReferenceKey16);
            keys.kind = img_.At(at + kReferenceKind)[0];
            // A signed entry number. A number that no chained entry has leaves `name` empty (null
            // bytes, length 0), and that empty name is still passed to the order comparison.
            const auto number = static_cast<std::int32_t>(Get32(img_, at + kReferenceEntryNumber));
            Name name;
            const auto it = entryOf_.find(number);
            if (it == entryOf_.end())
                img_.Error("reference record ", Hex(at), " refers to number ", std::to_string(number),
                           ", which no chained entry has");
            else
                name = NameOf(img_, it->second);
            // The first record has no predecessor, so its order is not checked.
            if (prev != 0 &&
                CompareReferences(prevKeys, prevName.bytes, prevName.length, keys, name.bytes, name.length) > 0)
                img_.Error("reference chain: record ", Hex(at), " belongs before record ", Hex(prev));
            prev = at;
            prevKeys = keys;
            prevName = name;
            // A next link of 0 ends the walk normally. The early returns above skip the count
            // comparison below.
            at = Get32(img_, at + kReferenceNext);
        }
        if (r_.referenceRecords != count)
            img_.Error("reference count ", std::to_string(count), " but ", std::to_string(r_.referenceRecords),
                       " records in the chain");
    }

    Image& img_;
    CheckReport& r_;
    std::uint32_t eod_;
    const DirectoryChain& chain_;
    std::map<std::int32_t, std::uint32_t> entryOf_;  // number -> chained entry
    // 0 when the header has no post-office record or the record lies outside the data.
    std::uint32_t po_ = 0;
};

}  // namespace

void CheckDirectoryIndexes(Image& img, CheckReport& r, std::uint32_t eod, const DirectoryChain& chain) {
    // A temporary checker, so its references to the caller's objects are held only during Run.
    DirectoryCheck(img, r, eod, chain).Run();
}

void CheckUserFilesAgainstEntries(FileCheck& directory,
                                  const std::vector<std::pair<std::int32_t, FileCheck*>>& userFiles) {
    CheckReport& d = directory.report;
    // Nothing is compared until the directory half has run, because entryFlags is filled only
    // then.
    if (!d.directoryChecked) return;
    std::set<std::int32_t> withFiles;
    for (const auto& [number, f] : userFiles) {
        withFiles.insert(number);
        // A user file whose number no entry has gets a note on its own report, not an error.
        if (!d.entryFlags.count(number))
            f->report.notes.push_back("no directory entry has number " + std::to_string(number) +
                                      ": the file of a removed entry");
    }
    for (const auto& [number, flags] : d.entryFlags) {
        // entryFlags holds only chained entries, so an entry that is off the chain is never asked
        // for a file.
        if ((flags & kNoUserFile) || withFiles.count(number)) continue;
        ++d.missingUserFiles;
        d.notes.push_back("entry number " + std::to_string(number) +
                          " has no user file and no flag 0x8000: an interrupted creation");
    }
    // Only Consistent is lowered to Leftovers. Any other verdict is left as it is.
    if (d.missingUserFiles && d.verdict == CheckVerdict::Consistent) d.verdict = CheckVerdict::Leftovers;
}

}  // namespace orvo::postoffice::check
