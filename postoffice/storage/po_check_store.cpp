// The message-store half of the post-office checker (see po_check.h).
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/po_check_image.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice::check {
namespace {

struct Span {
    std::uint64_t at, size;
    std::string what;
};

struct Bookkeeping {
    std::uint32_t end = 0, count = 0, inUse = 0, lastStamp = 0, freeCount = 0;
};

std::string Num(std::uint64_t v) { return std::to_string(v); }

std::uint32_t LongAt(Image& img, std::uint32_t offset) { return bytes::GetLE32({img.At(offset), 4}, 0); }

// Numbers set in the message bitmap.
std::vector<std::uint32_t> NumbersInUse(Image& img) {
    std::vector<std::uint32_t> numbers;
    std::uint32_t root = 0;
    if (!img.Link(kHdrMessageBitmap, &root, "message bitmap") || root == 0) return numbers;
    for (std::uint32_t w = 1; w <= img.WalkLimit(); ++w) {
        const std::uint32_t word = img.Find2(kHdrMessageBitmap, 4, w, "message bitmap");
        if (!word) break;
        const std::uint32_t v = LongAt(img, word);
        for (std::uint32_t bit = 0; bit < 32; ++bit)
            if (v & (1u << bit)) numbers.push_back(32 * (w - 1) + bit + 1);
    }
    return numbers;
}

// True when the fields of a record's first part (from the head to its
// first-part end) and of its trailing part each end exactly at their part's
// end, and the first part agrees with what the head says of it (its counts,
// the places of its contents), as a reader loading the record asks: the
// record reads whole.
bool FieldsReadWhole(const std::vector<std::uint8_t>& store, std::uint32_t at, const std::uint8_t* head) {
    const std::span<const std::uint8_t> h(head, kRecordHeadSize);
    const std::uint32_t l1 = bytes::GetLE16(h, kHeadFirstPartEnd);
    const std::uint32_t total = bytes::GetLE32(h, kHeadTotal), trailingAt = bytes::GetLE32(h, kHeadTrailingOffset);
    const std::uint32_t trailing = total - trailingAt;  // the head's check keeps it below 4096 - l1
    const std::uint32_t from = bytes::GetLE16(h, kHeadKind) == kRecordKindEnclosed ? l1 : trailingAt;
    auto whole = [&](std::uint64_t offset, std::uint32_t n, bool first) {
        if (offset + n > store.size()) return false;
        std::vector<std::uint8_t> part(n);
        if (n) Untranspose(store.data() + offset, part.data(), n);
        std::uint32_t pos = 0;
        while (pos + 2 <= n && part[pos + 1] <= kMaxFieldData) pos += 2u + part[pos + 1];
        return pos == n && (!first || FirstPartAgreesWithHead(head, part.data(), n));
    };
    return whole(static_cast<std::uint64_t>(at) + kRecordHeadSize, l1 - kRecordHeadSize, true) &&
           whole(static_cast<std::uint64_t>(at) + from, trailing, false);
}

std::uint32_t StampOf(const std::uint8_t* head) {
    return bytes::GetLE32(std::span<const std::uint8_t>(head, kRecordHeadSize), kHeadStamp);
}

// A head that says unfinished over a record that is there whole: what a
// store that ended between its first filing and its count leaves.
bool WrittenButUnfinished(const std::vector<std::uint8_t>& store, const Bookkeeping& b, std::uint32_t at,
                          const std::uint8_t* head) {
    const std::span<const std::uint8_t> h(head, kRecordHeadSize);
    if (static_cast<std::int16_t>(bytes::GetLE16(h, kHeadRefCount)) != kUnfinishedRefCount) return false;
    std::uint8_t counted[kRecordHeadSize];
    std::memcpy(counted, head, kRecordHeadSize);
    bytes::PutLE16(std::span<std::uint8_t>(counted, kRecordHeadSize), kHeadRefCount, 1);
    if (!IsValidRecordHead(counted, 0) || StampOf(head) > b.lastStamp) return false;
    const std::uint64_t size = (static_cast<std::uint64_t>(bytes::GetLE32(h, kHeadTotal)) + 511) / 512 * 512;
    return at + size <= b.end && at + size <= store.size() && FieldsReadWhole(store, at, counted);
}

// Each number in use leads to a live record, or is held without one (or
// with one that does not read whole: no reader can use it). A record is
// checked against the file's size as well as the store's end: a head or a
// record the file cannot hold is set aside in *pastFile.
struct PastFile {
    std::uint32_t number, at;
    bool headInFile;  // only the rest of the record lies past the end
};
void CheckRecords(Image& img, const std::vector<std::uint8_t>& store, const Bookkeeping& b,
                  const std::vector<std::uint32_t>& numbers, CheckReport& r, std::vector<Span>* spans,
                  std::vector<std::uint32_t>* leakedAt, std::vector<PastFile>* pastFile) {
    std::set<std::uint32_t> stamps;
    for (std::uint32_t n : numbers) {
        const std::string what = "message " + Num(n);
        const std::uint32_t slot = img.Find2(kHdrMessageIndex, 4, n, "message index");
        if (!slot) {
            img.Error(what, " is in use but not indexed");
            continue;
        }
        const std::uint32_t at = LongAt(img, slot);
        if (at == 0xFFFFFFFFu) {
            img.Error(what, " is in use but indexed as freed");
            continue;
        }
        if (at % 512 || at >= b.end) {
            img.Error(what, ": offset ", Hex(at), " lies outside the store or off a block");
            continue;
        }
        std::uint8_t head[kRecordHeadSize];
        if (static_cast<std::uint64_t>(at) + kRecordHeadSize > store.size()) {
            pastFile->push_back({n, at, false});
            continue;
        }
        Untranspose(store.data() + at, head, kRecordHeadSize);
        if (!IsValidRecordHead(head, 0)) {
            ++r.leakedNumbers;
            leakedAt->push_back(at);
            if (WrittenButUnfinished(store, b, at, head)) r.unfinishedMessages[n] = StampOf(head);
            continue;
        }
        const std::span<const std::uint8_t> h(head, kRecordHeadSize);
        const std::uint64_t size = (static_cast<std::uint64_t>(bytes::GetLE32(h, kHeadTotal)) + 511) / 512 * 512;
        if (at + size > b.end) {
            img.Error(what, ": its record runs past the end of the store");
            continue;
        }
        if (at + size > store.size()) {
            pastFile->push_back({n, at, true});
            continue;
        }
        if (!FieldsReadWhole(store, at, head)) {
            ++r.leakedNumbers;
            leakedAt->push_back(at);
            r.unreadableMessages.insert(n);
            continue;
        }
        const std::uint32_t stamp = bytes::GetLE32(h, kHeadStamp);
        if (stamp > b.lastStamp) img.Error(what, ": stamp ", Num(stamp), " was never given out");
        if (!stamps.insert(stamp).second) img.Error(what, ": stamp ", Num(stamp), " is used twice");
        ++r.liveRecords;
        r.liveBytes += static_cast<std::uint32_t>(size);
        const auto count = static_cast<std::int16_t>(bytes::GetLE16(h, kHeadRefCount));
        r.references += static_cast<std::uint32_t>(count);
        r.liveMessages[n] = {stamp, count};
        spans->push_back({at, size, what});
    }
}

// Heads or records the file cannot hold. A client writes its record at
// once after taking the space, and holds one allocation at a time: one such
// number is what a client killed in between leaves at the end, or a power
// cut while it wrote (the head may reach the disk before the rest): held
// without a record that reads whole, damage only when an entry names it.
// More than one means records that were written are gone: the file was cut.
void CheckPastFile(Image& img, const std::vector<std::uint8_t>& store, const std::vector<PastFile>& pastFile,
                   CheckReport& r, std::vector<std::uint32_t>* leakedAt) {
    if (pastFile.size() == 1) {
        ++r.leakedNumbers;
        leakedAt->push_back(pastFile.front().at);
        r.unreadableMessages.insert(pastFile.front().number);
        return;
    }
    std::vector<std::uint32_t> heads;  // numbers whose head itself lies past the end
    for (const PastFile& p : pastFile) {
        if (!p.headInFile)
            heads.push_back(p.number);
        else
            img.Error("message ", Num(p.number), ": its record runs past the end of the file (", Num(store.size()),
                      " bytes): the store was cut");
    }
    if (!heads.empty())
        img.Error("message ", Num(heads.front()), " and ", Num(heads.size() - 1),
                  " more lie past the end of the file (", Num(store.size()), " bytes): the store was cut");
}

void CheckFreeExtents(Image& img, const Bookkeeping& b, CheckReport& r, std::vector<Span>* spans) {
    if (b.freeCount > img.WalkLimit()) {
        img.Error("free extents: ", Num(b.freeCount), " are more than the directory could hold");
        return;
    }
    for (std::uint32_t i = 1; i <= b.freeCount; ++i) {
        const std::string what = "free extent " + Num(i);
        const std::uint32_t entry = img.Find2(kHdrFreeExtentIndex, 8, i, "free extents");
        if (!entry || !img.Valid(entry, 8)) {
            img.Error(what, " is not in the index");
            return;
        }
        const std::uint32_t size = LongAt(img, entry), at = LongAt(img, entry + 4);
        if (size == 0 || size % 512 || at % 512 || size > 0x7FFFFFFFu || at > 0x7FFFFFFFu) {
            img.Error(what, ": size ", Num(size), " at ", Hex(at), " is not whole positive blocks");
            continue;
        }
        if (static_cast<std::uint64_t>(at) + size > b.end) {
            img.Error(what, " runs past the end of the store");
            continue;
        }
        r.freeBytes += size;
        spans->push_back({at, size, what});
    }
}

}  // namespace

void CheckStore(Image& img, const std::vector<std::uint8_t>& store, CheckReport& r) {
    Bookkeeping b;
    img.Link(kHdrStoreEnd, &b.end, "store end");
    img.Link(kHdrMessageCount, &b.count, "message count");
    img.Link(kHdrStoreInUse, &b.inUse, "bytes in use");
    img.Link(kHdrLastStamp, &b.lastStamp, "last stamp");
    img.Link(kHdrFreeExtentCount, &b.freeCount, "free extents");
    r.storeEnd = b.end;
    r.headerMessages = b.count;
    r.bytesInUse = b.inUse;
    r.lastStamp = b.lastStamp;
    r.freeExtents = b.freeCount;
    if (b.end % 512) img.Error("end of store ", Hex(b.end), " is not a whole number of blocks");

    const std::vector<std::uint32_t> numbers = NumbersInUse(img);
    r.messages = static_cast<std::uint32_t>(numbers.size());
    r.messageNumbers.insert(numbers.begin(), numbers.end());
    if (r.messages != b.count) img.Error("message count ", Num(b.count), " but ", Num(r.messages), " numbers in use");
    std::vector<Span> spans;
    std::vector<std::uint32_t> leakedAt;
    std::vector<PastFile> pastFile;
    CheckRecords(img, store, b, numbers, r, &spans, &leakedAt, &pastFile);
    CheckPastFile(img, store, pastFile, r, &leakedAt);
    // The engine writes the store in whole blocks; only the record a client
    // was writing at a power cut may end the file off a block.
    if (store.size() % 512 && !(pastFile.size() == 1 && store.size() > pastFile.front().at))
        img.Error("the store file is ", Num(store.size()), " bytes, not a whole number of blocks: it was cut");
    CheckFreeExtents(img, b, r, &spans);

    // Live records and free extents lie apart; a number held without a
    // record points at space that is neither.
    std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.at < y.at; });
    bool apart = true;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i - 1].at + spans[i - 1].size <= spans[i].at) continue;
        img.Error(spans[i - 1].what, " and ", spans[i].what, " overlap");
        apart = false;
    }
    for (std::uint32_t at : leakedAt)
        for (const Span& s : spans)
            if (at >= s.at && at < s.at + s.size) img.Error("a number held without a record points into ", s.what);

    // What is in use beyond the live records is held without a head; it
    // must be exactly the store's space that is neither live nor free.
    if (b.inUse < r.liveBytes) {
        img.Error("bytes in use ", Num(b.inUse), " but the live records take ", Num(r.liveBytes));
        return;
    }
    const std::uint64_t held = b.inUse - r.liveBytes;
    const std::uint64_t covered = static_cast<std::uint64_t>(r.liveBytes) + r.freeBytes;
    if (apart && (covered > b.end || b.end - covered != held))
        img.Error("bytes in use ", Num(b.inUse), " do not account for the store: live ", Num(r.liveBytes), ", free ",
                  Num(r.freeBytes), ", end ", Num(b.end));
    // Space is held only with a number: what the lost records of a cut file
    // took is no one's leftover.
    r.leakedBytes = r.leakedNumbers ? static_cast<std::uint32_t>(held) : 0;
}

}  // namespace orvo::postoffice::check
