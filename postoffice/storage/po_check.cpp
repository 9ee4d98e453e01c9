/*
 * Checks a post office's files for consistency and turns the findings into reports, verdicts, text
 * and exit statuses. Each database file is read whole, from a snapshot taken under every writer's
 * lock when one can be had, and otherwise alone with retries. Its blocks are then decrypted with
 * the key record, untransposed and verified against their check values, and the plain image goes
 * into check::Image, through which CheckDirectory, CheckSettings, CheckFolders and the check::
 * helpers add errors and notes to one CheckReport. The message store is decrypted with the
 * directory's key record and checked against the directory's image. CheckPostOfficeFolder runs
 * these checks over clandata, mlandata and the user files and, for a whole folder, cross-checks
 * them against the directory's report.
 */
#include "postoffice/storage/po_check.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/directory_format.h"
#include "postoffice/storage/name_hash.h"
#include "postoffice/storage/po_check_image.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {

using check::Hex;
using check::Image;

namespace {

// Directory entries as CheckDirectory reads them: next link at 0, name length at 4, name text link
// at 6, number at 10, flags at 28 and back link at 34.
constexpr std::uint32_t kEntrySize = 38;
constexpr std::uint16_t kDeletedFlag = 0x2000;
// How long a folder check waits for a moment when no writer holds any of
// the post office's files (a writer's update lasts milliseconds; a writer
// waits 20 s for a lock before it gives up).
constexpr std::chrono::milliseconds kCheckPatience{30000};

// Works on a copy, so raw stays as read; the block's file offset is the cipher position, and the
// block is untransposed after decryption. raw and plain must each hold 512 bytes.
void Decode(const std::uint8_t* raw, std::uint8_t* plain, std::uint32_t offset, CryptState& state) {
    std::uint8_t piece[512];
    std::memcpy(piece, raw, 512);
    if (state.mode != kCryptNone) {
        state.position = offset;
        CryptBuffer(piece, 512, state, CryptDirection::Reading);
    }
    Untranspose(piece, plain, 512);
}

// Walks the entry chain, then checks the header's entry count, the name hash and the number bitmap
// against it. walked receives the entries in chain order and their numbers, which the later checks
// of CheckDatabaseAt use. A damaged link ends the walk with an error rather than reading past the
// image.
void CheckDirectory(Image& img, CheckReport& r, std::uint32_t eod, check::DirectoryChain* walked) {
    // The chain in name order, with back links at entry offset 34.
    std::map<std::uint32_t, std::int32_t>& numberOf = walked->numberOf;  // entry address -> number
    std::set<std::int32_t> numbers;
    std::uint32_t at = 0, prev = kHdrFirstEntry;
    if (!img.Link(kHdrFirstEntry, &at, "directory chain")) return;
    // No chain of 38-byte entries below eod can hold more than eod / 38 of them, plus one for
    // slack; for example, eod 3800 allows 101 entries before the walk is taken for a cycle.
    const std::uint32_t limit = eod / kEntrySize + 1;
    std::vector<std::uint32_t>& chain = walked->entries;
    while (at != 0) {
        if (chain.size() > limit) {
            img.Error("directory chain: longer than the data allows (a cycle)");
            break;
        }
        // An entry must start at or after kNewFileEndOfData and fit before eod; the walk stops
        // here because its next link cannot be read.
        if (at < kNewFileEndOfData || at >= eod || !img.Valid(at, kEntrySize)) {
            img.Error("directory chain: entry ", Hex(at), " lies outside the data");
            break;
        }
        std::uint32_t back = 0, next = 0, text = 0;
        std::uint16_t len = 0, flags = 0;
        img.Link(at + 34, &back, "directory entry");
        // The first entry's back link is the header link kHdrFirstEntry itself; each later entry's
        // back link names the entry before it.
        if (back != prev) img.Error("directory entry ", Hex(at), ": back link ", Hex(back), ", expected ", Hex(prev));
        img.Word(at + 4, &len, "directory entry");
        img.Link(at + 6, &text, "directory entry");
        img.Word(at + 28, &flags, "directory entry");
        std::int32_t number = static_cast<std::int32_t>(bytes::GetLE32({img.At(at), kEntrySize}, 10));
        if (flags & kDeletedFlag) img.Error("directory entry ", Hex(at), ": marked deleted but still chained");
        // A name must be 1..kMaxStoredName bytes long, lie inside the image and end in its zero
        // byte, the form HashKeyOf needs.
        if (len == 0 || len > kMaxStoredName || !img.Valid(text, len) || img.At(text)[len - 1] != 0)
            img.Error("directory entry ", Hex(at), ": bad name (length ", std::to_string(len), ")");
        if (number < 1) img.Error("directory entry ", Hex(at), ": bad number ", std::to_string(number));
        // A repeated or bad number is reported but still recorded, so the walk and the later
        // checks go on.
        if (!numbers.insert(number).second) img.Error("directory entry number ", std::to_string(number), " used twice");
        numberOf[at] = number;
        chain.push_back(at);
        prev = at;
        img.Link(at, &next, "directory chain");
        at = next;
    }
    r.entries = static_cast<std::uint32_t>(chain.size());

    std::uint16_t low = 0;
    img.Word(kHdrEntryCount, &low, "entry count");
    r.headerCount = low;
    std::uint32_t po = 0;
    img.Link(kHdrPostOfficeRecord, &po, "post-office record");
    // A header count of 0xFFFF means the rest lies at offset 78 of the post-office record: 0xFFFF
    // with 5 there gives 65540.
    if (low == 0xFFFF && po) {
        std::uint32_t rest = 0;
        if (img.Link(po + 78, &rest, "entry count")) r.headerCount = 0xFFFFu + rest;
    }
    if (r.headerCount != r.entries)
        img.Error("entry count ", std::to_string(r.headerCount), " but ", std::to_string(r.entries),
                  " entries in the chain");

    // The name hash: every chained name is found; every used slot names a
    // chained entry under the right hash.
    std::uint16_t buckets = 0;
    std::uint32_t bucketRoot = 0;
    img.Word(kHdrBucketCount, &buckets, "name hash");
    img.Link(kHdrBucketIndex, &bucketRoot, "name hash");
    // buckets & (buckets - 1) is zero only for powers of two: 16 & 15 = 0, but 12 & 11 = 8.
    if (bucketRoot != 0 && (buckets == 0 || buckets > 16384 || (buckets & (buckets - 1))))
        img.Error("name hash: bucket count ", std::to_string(buckets), " is not a power of two up to 16384");
    std::map<std::uint32_t, std::uint16_t> hashedAt;  // entry -> hash of its slot
    if (bucketRoot != 0 && buckets != 0) {
        // Buckets are numbered from 1, and a hash h belongs in bucket h % buckets + 1.
        for (std::uint32_t b = 1; b <= buckets; ++b) {
            std::uint32_t bucket = img.Find2(kHdrBucketIndex, 8, b, "name hash");
            if (!bucket) continue;
            std::uint32_t used = 0, seen = 0;
            img.Link(bucket + 4, &used, "name hash");
            // A slot holds a 16-bit hash at 0 and an entry link at 2; WalkLimit bounds the loop
            // when a damaged used count is huge.
            for (std::uint32_t n = 1; n <= used && n <= img.WalkLimit(); ++n) {
                std::uint32_t slot = img.Find2(bucket, 6, n, "name hash");
                if (!slot) {
                    img.Error("name hash: bucket ", std::to_string(b), " slot ", std::to_string(n), " missing");
                    break;
                }
                std::uint16_t h = 0;
                std::uint32_t entry = 0;
                img.Word(slot, &h, "name hash");
                img.Link(slot + 2, &entry, "name hash");
                // A zero link is a free slot and counts toward nothing.
                if (entry == 0) continue;
                ++seen;
                if (!numberOf.count(entry)) {
                    img.Error("name hash: slot points at ", Hex(entry), ", which is not a chained entry");
                    continue;
                }
                // Example: hash 0x1234 with 16 buckets leaves 4, so its slot belongs in bucket 5.
                if (static_cast<std::uint32_t>(h % buckets) + 1u != b)
                    img.Error("name hash: entry ", Hex(entry), " in the wrong bucket");
                if (!hashedAt.emplace(entry, h).second) img.Error("name hash: entry ", Hex(entry), " hashed twice");
            }
            r.hashedNames += seen;
        }
    }
    // This pass checks the other direction: each chained entry with a well-formed name must have
    // been seen in a slot carrying NameHash of its key. Malformed names were reported above and
    // are skipped here.
    for (std::uint32_t e : chain) {
        std::uint16_t len = bytes::GetLE16({img.At(e), kEntrySize}, 4);
        std::uint32_t text = bytes::GetLE32({img.At(e), kEntrySize}, 6);
        std::string key;
        if (!img.Valid(text, len) || !HashKeyOf(img.At(text), len, &key)) continue;
        auto it = hashedAt.find(e);
        if (it == hashedAt.end())
            img.Error("name hash: chained entry ", Hex(e), " is not found");
        else if (it->second != NameHash(key))
            img.Error("name hash: entry ", Hex(e), " filed under a wrong hash");
    }

    // Bitmap against the number index.
    std::uint32_t bitmapRoot = 0;
    img.Link(kHdrEntryBitmap, &bitmapRoot, "number bitmap");
    std::vector<std::int32_t> inBitmap;  // ascending: words and bits are read in order
    for (std::uint32_t w = 1; bitmapRoot && w <= img.WalkLimit(); ++w) {
        std::uint32_t word = img.Find2(kHdrEntryBitmap, 4, w, "number bitmap");
        if (!word) break;
        std::uint32_t v = bytes::GetLE32({img.At(word), 4}, 0);
        for (std::uint32_t bit = 0; bit < 32; ++bit)
            if (v & (1u << bit)) inBitmap.push_back(static_cast<std::int32_t>(32 * (w - 1) + bit + 1));
    }
    r.numbersInUse = static_cast<std::uint32_t>(inBitmap.size());
    std::set<std::int32_t> chainedNumbers;
    for (const auto& [entry, n] : numberOf) chainedNumbers.insert(n);
    for (std::int32_t n : inBitmap) {
        std::uint32_t slot = img.Find2(kHdrEntryIndex, 4, static_cast<std::uint32_t>(n), "number index");
        std::uint32_t entry = slot ? bytes::GetLE32({img.At(slot), 4}, 0) : 0;
        auto it = numberOf.find(entry);
        // An index slot that exists but holds no entry, for a number no chained entry has, counts
        // as a leftover rather than damage.
        if (entry == 0 && slot != 0 && !chainedNumbers.count(n)) {
            // Deleted in deferred mode: the number is released at the
            // session's logout (or was left by a session that was killed).
            ++r.unheldNumbers;
            r.notes.push_back("number " + std::to_string(n) + " is in use but no entry holds it: a deferred release");
            continue;
        }
        if ((entry == 0 || it == numberOf.end() || it->second != n) && img.Room())
            img.Error("number ", std::to_string(n), " is in use but the index does not lead to its entry");
    }
    // binary_search needs inBitmap to be ascending, which the word-by-word, bit-by-bit fill gives.
    for (const auto& [entry, n] : numberOf) {
        if (!std::binary_search(inBitmap.begin(), inBitmap.end(), n))
            img.Error("entry ", Hex(entry), ": number ", std::to_string(n), " not in the bitmap");
    }
}

// The settings root is 64 bytes, with its next link at 54, kind at 58 and length at 62, and it
// must be kind 0 with length 54. Each further record has a 10-byte head: next at 0, kind at 4 and
// data length at 8.
void CheckSettings(Image& img, CheckReport& r, std::uint32_t eod) {
    std::uint32_t root = 0;
    if (!img.Link(kHdrSettingsRoot, &root, "settings") || root == 0) return;
    if (root < kNewFileEndOfData || root + 64 > eod || !img.Valid(root, 64)) {
        img.Error("settings: root record ", Hex(root), " lies outside the data");
        return;
    }
    std::uint16_t kind = bytes::GetLE16({img.At(root), 64}, 58), len = bytes::GetLE16({img.At(root), 64}, 62);
    if (kind != 0 || len != 54) img.Error("settings: root record has kind ", std::to_string(kind));
    r.settings = 1;
    std::set<std::uint16_t> kinds = {0};
    std::uint32_t at = bytes::GetLE32({img.At(root), 64}, 54);
    while (at != 0) {
        // r.settings counts the records walked, root included, so it doubles as the cycle bound.
        if (r.settings > img.WalkLimit()) {
            img.Error("settings: chain longer than the data allows (a cycle)");
            return;
        }
        if (at < kNewFileEndOfData || at + 10 > eod || !img.Valid(at, 10)) {
            img.Error("settings: record ", Hex(at), " lies outside the data");
            return;
        }
        std::uint16_t l = bytes::GetLE16({img.At(at), 10}, 8);
        // An overrun is reported, but the walk still follows the next link.
        if (!img.Valid(at, 10u + l)) img.Error("settings: record ", Hex(at), " runs past its block");
        // One record per kind: the engine finds the first and never sees a second.
        const std::uint16_t k = bytes::GetLE16({img.At(at), 10}, 4);
        if (!kinds.insert(k).second)
            img.Error("settings: record ", Hex(at), " is a second record of kind ", std::to_string(k));
        ++r.settings;
        at = bytes::GetLE32({img.At(at), 10}, 0);
    }
}

// Folder records of a user file (38 bytes: next at 0, name length and text at
// 4 and 6, previous at 30; the first's previous is the header link 18).
constexpr std::uint32_t kFolderSize = 38;
constexpr std::uint32_t kFirstFolderLink = 18;
constexpr std::uint32_t kFolderPrev = 30;
// The user record sits at the header's post-office record link; its last-folder link is at 4.
constexpr std::uint32_t kUserRecordSize = 128;
constexpr std::uint32_t kUserLastFolder = 4;

bool FolderFits(Image& img, std::uint32_t at, std::uint32_t eod) {
    return at >= kNewFileEndOfData && at + kFolderSize <= eod && img.Valid(at, kFolderSize);
}

// Walks the folder chain forward from header link 18, collecting the names into r.folders, then
// walks it back from the user record's last folder along the previous links. The two walks must
// meet the same folders in reverse order, and the backward walk must reach the header link only
// after covering every folder.
void CheckFolders(Image& img, CheckReport& r, std::uint32_t eod) {
    std::vector<std::uint32_t> chain;
    std::uint32_t at = 0, prev = kFirstFolderLink;
    if (!img.Link(kFirstFolderLink, &at, "folder chain")) return;
    const std::uint32_t limit = eod / kFolderSize + 1;
    while (at != 0) {
        if (chain.size() > limit) {
            img.Error("folder chain: longer than the data allows (a cycle)");
            return;
        }
        if (!FolderFits(img, at, eod)) {
            img.Error("folder chain: folder ", Hex(at), " lies outside the data");
            return;
        }
        std::uint32_t back = 0, text = 0, next = 0;
        std::uint16_t len = 0;
        img.Link(at + kFolderPrev, &back, "folder");
        if (back != prev) img.Error("folder ", Hex(at), ": back link ", Hex(back), ", expected ", Hex(prev));
        img.Word(at + 4, &len, "folder");
        img.Link(at + 6, &text, "folder");
        // The zero byte checked here is what lets the name be read as a C string below.
        if (len == 0 || !img.Valid(text, len) || img.At(text)[len - 1] != 0) {
            img.Error("folder ", Hex(at), ": bad name (length ", std::to_string(len), ")");
            // The placeholder keeps r.folders at one name per chained folder.
            r.folders.push_back("?");
        } else {
            r.folders.push_back(reinterpret_cast<const char*>(img.At(text)));
        }
        chain.push_back(at);
        prev = at;
        img.Link(at, &next, "folder chain");
        at = next;
    }
    if (chain.empty()) {
        img.Error("user file: no folders (the Inbox is missing)");
        return;
    }
    if (r.folders.front() != "Inbox")
        img.Error("user file: the first folder is \"", r.folders.front(), "\", not the Inbox");

    // Backwards from the user record's last folder to the header link.
    std::uint32_t user = 0, last = 0;
    img.Link(kHdrPostOfficeRecord, &user, "user record");
    if (user < kNewFileEndOfData || user + kUserRecordSize > eod || !img.Valid(user, kUserRecordSize)) {
        img.Error("user record ", Hex(user), " lies outside the data");
        return;
    }
    img.Link(user + kUserLastFolder, &last, "user record");
    std::size_t i = chain.size();
    for (at = last; at != kFirstFolderLink;) {
        // The walk stops with an error when it runs past the chain's head, leaves the data, or
        // meets a folder other than the one the forward chain has at the same place from the end.
        if (i == 0 || !FolderFits(img, at, eod) || chain[i - 1] != at) {
            img.Error("folder chain: walking back from the last folder ", Hex(last), " meets ", Hex(at),
                      " where the forward chain has ", (i ? Hex(chain[i - 1]) : std::string("its head")));
            return;
        }
        --i;
        img.Link(at + kFolderPrev, &at, "folder");
    }
    // Reaching the header link before the first folder means the back links skip part of the
    // chain.
    if (i != 0)
        img.Error("folder chain: walking back ends after ", std::to_string(chain.size() - i), " of ",
                  std::to_string(chain.size()), " folders");
}

// The entry number a user file's name gives ("usr00042", "usrA0000"); 0 when
// the name is not one.
std::int32_t NumberOfUserFileName(const std::string& path) {
    // Only the last path component counts, after either separator; it must be eight characters and
    // start with usr or USR, and mixed case gives 0.
    const std::size_t cut = path.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.size() != 8 || (name.compare(0, 3, "usr") != 0 && name.compare(0, 3, "USR") != 0)) return 0;
    const std::string digits = name.substr(3);
    // All-decimal digits are read as decimal: usr00042 gives 42, while usr00000 gives 0 and so is
    // not taken as a user file.
    if (digits.find_first_not_of("0123456789") == std::string::npos) return std::stoi(digits);
    const std::optional<std::uint64_t> hex = text::ParseHexNumber(digits);
    if (!hex) return 0;
    // Otherwise the five characters are read as hex and offset down: A0000 is 655360, minus 555360
    // gives 100000, and hex names below that give 0.
    const auto n = static_cast<std::int32_t>(*hex) - 555360;
    return n >= 100000 ? n : 0;
}

// A user file built beside its place by a creation that did not finish
// (the entry has no user file yet, or had one before), or set aside by a
// deletion that did not finish; nothing refers to either.
void NoteUnfinishedUserFiles(const std::string& folder, CheckReport& r) {
    // Each mark pairs the suffix of a set-aside file with the note it gets.
    const std::pair<const char*, const char*> marks[] = {
        {kUserFileBuildingMark,
         ": a user file whose creation did not finish (the next creation of its number "
         "replaces it)"},
        {kUserFileDeletingMark,
         ": a user file whose deletion did not finish (its messages' uses may still be "
         "counted)"},
    };
    bool any = false;
    for (const auto& [markText, note] : marks) {
        const std::string mark = markText;
        std::vector<std::string> found;
        for (const files::FindData& f :
             files::FindAll(text::JoinPath(folder, "usr?????" + mark), files::kAttrNormal | files::kAttrArchive))
            if (NumberOfUserFileName(f.name.substr(0, f.name.size() - mark.size())) != 0) found.push_back(f.name);
        std::sort(found.begin(), found.end());
        for (const std::string& name : found) r.notes.push_back(name + note);
        any = any || !found.empty();
    }
    // Leftovers only raise a Consistent verdict; Damaged and Unreadable stay as they are.
    if (any && r.verdict == CheckVerdict::Consistent) r.verdict = CheckVerdict::Leftovers;
}

}  // namespace

const char* VerdictName(CheckVerdict v) {
    switch (v) {
        case CheckVerdict::Consistent: return "consistent";
        case CheckVerdict::Leftovers: return "consistent, with leftovers of an interrupted client";
        case CheckVerdict::Damaged: return "damaged";
        case CheckVerdict::Unreadable: return "unreadable";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

namespace check {

namespace {

// The rest of an open file, from its start.
bool ReadWhole(files::File& f, std::vector<std::uint8_t>* out) {
    // Reads from the current position until a read returns no bytes. A failed read returns false,
    // leaving out with what came before it.
    out->clear();
    std::uint8_t buf[65536];
    for (;;) {
        std::size_t got = 0;
        if (!f.Read(buf, sizeof buf, &got)) return false;
        if (got == 0) return true;
        out->insert(out->end(), buf, buf + got);
    }
}

// What a file's writers lock: the message store, record by record anywhere
// in it (and past its end, where new records go); a database file, its
// update lock.
std::uint64_t WriterLockLength(const std::string& path, const std::string& storePath) {
    // The store's lock covers 4 GiB from 0, every offset a record can have; a database file's lock
    // covers kLockSize from 0.
    return path == storePath ? 0x1'0000'0000ull : kLockSize;
}

enum class Try { Read, Busy, Failed };

// One try of ReadAtOnce: every lock taken without waiting, then every file
// read through the handle holding its lock.
Try ReadAllLocked(const std::vector<std::string>& paths, const std::string& storePath, Snapshot* out) {
    // The handles stay open in held, so every lock lasts until the last file is read.
    std::vector<files::File> held;
    std::vector<std::string> heldPaths;
    for (const std::string& path : paths) {
        files::File f = files::File::Open(path, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
        if (!f) {
            const std::uint32_t e = files::GetLastError();
            if (e == files::kErrorFileNotFound) continue;  // a user file deleted meanwhile
            // A sharing violation from another opener is Busy and will be retried; any other error
            // ends the read.
            return e == files::kErrorSharingViolation ? Try::Busy : Try::Failed;
        }
        // A lock refused because another holder has it is Busy; a lock that fails for any other
        // reason does not stop the file from being read.
        if (!f.Lock(0, WriterLockLength(path, storePath)) && files::GetLastError() == files::kErrorLockViolation)
            return Try::Busy;
        held.push_back(std::move(f));
        heldPaths.push_back(path);
    }
    Snapshot images;
    for (std::size_t i = 0; i < held.size(); ++i) {
        // images[heldPaths[i]] creates the entry that ReadWhole fills; a read refused by a lock
        // also counts as Busy.
        if (!ReadWhole(held[i], &images[heldPaths[i]]))
            return files::GetLastError() == files::kErrorLockViolation ? Try::Busy : Try::Failed;
    }
    *out = std::move(images);
    return Try::Read;  // the handles close, and their locks go, here
}

}  // namespace

// A file in the snapshot is copied from it. Otherwise the file is opened and read up to 100 times,
// 100 ms apart (about 10 s), as long as reads fail with a lock violation; a failed open or any
// other error returns false at once.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out, const Snapshot* snapshot) {
    if (snapshot) {
        const auto it = snapshot->find(path);
        if (it != snapshot->end()) {
            *out = it->second;
            return true;
        }
    }
    // A writer's lock on block 0 refuses reads for the length of its update.
    for (int attempt = 0; attempt < 100; ++attempt) {
        files::File f = files::File::Open(path, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
        if (!f) return false;
        std::vector<std::uint8_t> data;
        if (ReadWhole(f, &data)) {
            *out = std::move(data);
            return true;
        }
        if (files::GetLastError() != files::kErrorLockViolation) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Retries ReadAllLocked until it reads the files or fails for a reason other than a lock. At the
// deadline it sets the last error to a lock violation, which is how CheckPostOfficeFolder tells a
// busy folder from an unreadable one.
bool ReadAtOnce(const std::vector<std::string>& paths, const std::string& storePath, Snapshot* out,
                std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Pauses of a few milliseconds, spread so that two checkers do not
    // keep meeting; writers refused meanwhile wait 100 ms before their next
    // try, which leaves the next one room.
    std::minstd_rand spread(static_cast<std::uint32_t>(::getpid()));
    for (int round = 0;; ++round) {
        switch (ReadAllLocked(paths, storePath, out)) {
            case Try::Read: return true;
            case Try::Failed: return false;
            case Try::Busy: break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            files::SetLastError(files::kErrorLockViolation);
            return false;
        }
        // The pause is 1 + spread() % most ms: round 0 gives 1 or 2 ms, and from round 18 on it is
        // up to 20 ms.
        const int most = std::min(2 + round, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + spread() % static_cast<unsigned>(most)));
    }
}

// Fills plain with the decoded image and fileKey with the key record found in block 1, leaving
// fileKey empty when none is used. It returns false only when the file cannot be read or is
// shorter than one block, and only after pushing an error; every other fault is reported while
// decoding goes on. A trailing partial block is reported and left out.
bool DecodeDatabase(const std::string& path, const KeyRecord* creator, CheckReport& r, std::vector<std::uint8_t>* plain,
                    KeyRecord* fileKey, const Snapshot* snapshot) {
    *fileKey = KeyRecord{};
    std::vector<std::uint8_t> raw;
    if (!ReadFile(path, &raw, snapshot)) {
        r.errors.push_back("cannot read " + path + ": " + files::ErrorText(files::GetLastError()));
        return false;
    }
    r.fileSize = static_cast<std::uint32_t>(raw.size());
    if (raw.size() < 512) {
        r.errors.push_back("file shorter than its header block");
        return false;
    }
    if (raw.size() % 512)
        r.errors.push_back("file size " + std::to_string(raw.size()) + " is not a whole number of blocks");
    const std::size_t nBlocks = raw.size() / 512;

    // The key block, through the creator's state.
    const KeyRecord outer = creator ? *creator : KeyRecord::Default();
    CryptState state;
    if (outer.mode != kCryptNone) SetKey(state, outer);
    if (nBlocks >= 2 && outer.mode != kCryptNone) {
        std::uint8_t key[512];
        // The key block is decoded with a copy of the state, so state itself is unchanged; block
        // 1's offset, 512, is its position.
        CryptState s = state;
        Decode(raw.data() + 512, key, 512, s);
        if (VerifyBlock(key) == kGoodBlock) {
            // The key record starts at the offset held in byte 508 of the decoded block.
            KeyRecord record = KeyRecord::Load(std::span<const std::uint8_t>(key + key[508], kKeyRecordSize));
            // A mode above kCryptCipher leaves the rest of the file read without protection.
            if (record.mode <= kCryptCipher) {
                SetKey(state, record);
                *fileKey = record;
            } else {
                state.mode = kCryptNone;
            }
        } else {
            // The engine then reads the file without protection, which on a
            // post office without encryption reads every other block right:
            // the flip itself is damage all the same.
            r.errors.push_back("the key block fails its check value: the file is read without protection");
            state.mode = kCryptNone;
        }
    } else {
        state.mode = kCryptNone;
        // Without protection the engine never reads the key block, yet it is
        // a block with its check value like any other: a flip there is damage.
        if (nBlocks >= 2) {
            std::uint8_t key[512];
            Decode(raw.data() + 512, key, 512, state);
            if (VerifyBlock(key) != kGoodBlock) r.errors.push_back("the key block fails its check value");
        }
    }

    // plain is zero-filled first, so block 1, which is never decoded into it, stays zero.
    plain->assign(nBlocks * 512, 0);
    for (std::size_t b = 0; b < nBlocks; ++b)
        if (b != 1) Decode(raw.data() + b * 512, plain->data() + b * 512, static_cast<std::uint32_t>(b * 512), state);
    r.endOfData = bytes::GetLE32(*plain, kHdrEndOfData);
    r.formatLevel = bytes::GetLE16(*plain, kHdrFormatLevel);
    if (r.endOfData > raw.size())
        r.errors.push_back("end of data " + Hex(r.endOfData) + " lies past the end of the file");
    // Check values are verified from format level 3 on. A block is committed when it is block 0 or
    // starts before the end of data: with an end of data of 2048, blocks 0 to 3 are committed and
    // block 4 is a leftover, whose failure is only a note.
    if (r.formatLevel >= 3) {
        std::uint32_t leftovers = 0;
        for (std::size_t b = 0; b < nBlocks; ++b) {
            if (b == 1) continue;
            const bool committed = b == 0 || b * 512 < r.endOfData;
            if (!committed) ++r.leftoverBlocks;
            if (VerifyBlock(plain->data() + b * 512) == kGoodBlock) {
                if (committed) ++r.blocks;
                continue;
            }
            if (committed)
                r.errors.push_back("block " + std::to_string(b) + " fails its check value");
            else
                ++leftovers;
        }
        if (leftovers)
            r.notes.push_back(std::to_string(leftovers) + " block(s) past the end of data fail their check value");
    }
    // Everything past the end of data is out of bounds for links.
    plain->resize(std::min<std::size_t>(plain->size(), (r.endOfData + 511) / 512 * 512));
    return true;
}

}  // namespace check

namespace {

// Any error makes the report Damaged, whatever leftovers it also has.
void SetVerdict(CheckReport& r, bool leftovers) {
    if (!r.errors.empty())
        r.verdict = CheckVerdict::Damaged;
    else if (leftovers)
        r.verdict = CheckVerdict::Leftovers;
    else
        r.verdict = CheckVerdict::Consistent;
}

}  // namespace

namespace {

// The checks of the public functions below, on files read now or taken
// from a snapshot of the folder.
CheckReport CheckDatabaseAt(const std::string& path, const KeyRecord* creator, const check::Snapshot* snapshot) {
    // CheckDirectory must run first, because the chain it fills is what CheckDirectoryIndexes and
    // CheckContainerChains compare against. Deferred number releases and uncommitted blocks count
    // as leftovers, not damage.
    CheckReport r;
    std::vector<std::uint8_t> plain;
    KeyRecord fileKey;
    if (!check::DecodeDatabase(path, creator, r, &plain, &fileKey, snapshot)) {
        r.verdict = CheckVerdict::Unreadable;
        return r;
    }
    check::Image img(std::move(plain), &r);
    check::DirectoryChain chain;
    CheckDirectory(img, r, r.endOfData, &chain);
    check::CheckDirectoryIndexes(img, r, r.endOfData, chain);
    CheckSettings(img, r, r.endOfData);
    check::CheckContainerChains(img, r, r.endOfData, &chain);
    SetVerdict(r, r.leftoverBlocks != 0 || r.unheldNumbers != 0);
    return r;
}

// Only the key record is wanted: the decode's errors are dropped, and an unreadable directory
// gives an empty key record.
KeyRecord DirectoryKeyRecordAt(const std::string& directoryPath, const check::Snapshot* snapshot) {
    CheckReport ignored;
    std::vector<std::uint8_t> plain;
    KeyRecord key;
    if (!check::DecodeDatabase(directoryPath, nullptr, ignored, &plain, &key, snapshot)) return KeyRecord{};
    return key;
}

// A user file gets the same entry and settings checks as any database file. Beyond those, its
// header's owner number must match the number in the file's name, and its folder chain is walked.
// Its container chains are checked without a directory chain.
CheckReport CheckUserFileAt(const std::string& path, const KeyRecord& directoryKey, const check::Snapshot* snapshot) {
    CheckReport r;
    r.userFileChecked = true;
    std::vector<std::uint8_t> plain;
    KeyRecord fileKey;
    if (!check::DecodeDatabase(path, &directoryKey, r, &plain, &fileKey, snapshot)) {
        r.verdict = CheckVerdict::Unreadable;
        return r;
    }
    check::Image img(std::move(plain), &r);
    check::DirectoryChain chain;
    CheckDirectory(img, r, r.endOfData, &chain);
    CheckSettings(img, r, r.endOfData);
    std::uint32_t owner = 0;
    img.Link(kHdrOwner, &owner, "owner");
    r.owner = static_cast<std::int32_t>(owner);
    const std::int32_t named = NumberOfUserFileName(path);
    // A name that is not a user file's name gives 0, which skips the comparison.
    if (named != 0 && named != r.owner)
        img.Error("owner number ", std::to_string(r.owner), " but the file's name says ", std::to_string(named));
    CheckFolders(img, r, r.endOfData);
    check::CheckContainerChains(img, r, r.endOfData, nullptr);
    SetVerdict(r, r.leftoverBlocks != 0);
    return r;
}

CheckReport CheckMessageStoreAt(const std::string& directoryPath, const std::string& storePath,
                                const KeyRecord* creator, const check::Snapshot* snapshot) {
    CheckReport r;
    r.storeChecked = true;
    CheckReport directory;
    std::vector<std::uint8_t> plain;
    KeyRecord fileKey;
    std::vector<std::uint8_t> store;
    if (!check::DecodeDatabase(directoryPath, creator, directory, &plain, &fileKey, snapshot)) {
        // Every false return of DecodeDatabase follows a pushed error, so front() has one.
        r.errors.push_back("cannot decode the directory database: " + directory.errors.front());
        r.verdict = CheckVerdict::Unreadable;
        return r;
    }
    if (!check::ReadFile(storePath, &store, snapshot)) {
        r.errors.push_back("cannot read " + storePath + ": " + files::ErrorText(files::GetLastError()));
        r.verdict = CheckVerdict::Unreadable;
        return r;
    }
    r.fileSize = static_cast<std::uint32_t>(store.size());
    // The store has no key block: the directory's key record protects it
    // with the keystream and the block cipher, block by block.
    if (fileKey.mode != kCryptNone) {
        CryptState state;
        SetKey(state, fileKey);
        state.mode = kCryptCipher;
        state.position = 0;
        CryptBuffer(store.data(), store.size(), state, CryptDirection::Reading);
    }
    CheckMessageStoreImages(std::move(plain), store, r);
    return r;
}

}  // namespace

// The public functions read their files now, without a snapshot.
CheckReport CheckDatabaseFile(const std::string& path, const KeyRecord* creator) {
    return CheckDatabaseAt(path, creator, nullptr);
}

KeyRecord DirectoryKeyRecord(const std::string& directoryPath) { return DirectoryKeyRecordAt(directoryPath, nullptr); }

CheckReport CheckUserFile(const std::string& path, const KeyRecord& directoryKey) {
    return CheckUserFileAt(path, directoryKey, nullptr);
}

CheckReport CheckMessageStore(const std::string& directoryPath, const std::string& storePath,
                              const KeyRecord* creator) {
    return CheckMessageStoreAt(directoryPath, storePath, creator, nullptr);
}

// Numbers or bytes held without a valid head count as leftovers.
void CheckMessageStoreImages(std::vector<std::uint8_t> directory, const std::vector<std::uint8_t>& store,
                             CheckReport& r) {
    r.storeChecked = true;
    check::Image img(std::move(directory), &r);
    check::CheckStore(img, store, r);
    SetVerdict(r, r.leakedNumbers != 0 || r.leakedBytes != 0);
}

// Errors come first, then notes. A store report gets its own summary and returns early; a database
// report gets the file and entry lines, followed by the directory and user-file lines when those
// checks ran.
std::string FormatCheckReport(const CheckReport& r) {
    std::string out;
    // Appended in place: a damaged file gives hundreds of lines.
    for (const auto& e : r.errors) out.append("error: ").append(e).append("\n");
    for (const auto& n : r.notes) out.append("note: ").append(n).append("\n");
    if (r.storeChecked) {
        out += "store " + std::to_string(r.fileSize) + " bytes, end of store " + std::to_string(r.storeEnd) +
               ", last stamp " + std::to_string(r.lastStamp) + "\n";
        out += "messages " + std::to_string(r.messages) + " (header " + std::to_string(r.headerMessages) + "), live " +
               std::to_string(r.liveRecords) + ", references " + std::to_string(r.references) + ", bytes in use " +
               std::to_string(r.bytesInUse) + " (live " + std::to_string(r.liveBytes) + "), free extents " +
               std::to_string(r.freeExtents) + " (" + std::to_string(r.freeBytes) + " bytes)\n";
        if (r.leakedNumbers || r.leakedBytes)
            out += "leftovers: " + std::to_string(r.leakedNumbers) + " number(s) and " + std::to_string(r.leakedBytes) +
                   " byte(s) held without a valid head\n";
        out += std::string("verdict: ") + VerdictName(r.verdict) + "\n";
        return out;
    }
    out += "file " + std::to_string(r.fileSize) + " bytes, end of data " + std::to_string(r.endOfData) +
           ", format level " + std::to_string(r.formatLevel) + ", " + std::to_string(r.blocks) + " blocks checked, " +
           std::to_string(r.leftoverBlocks) + " past the end of data\n";
    out += "entries " + std::to_string(r.entries) + " (header " + std::to_string(r.headerCount) + "), hashed " +
           std::to_string(r.hashedNames) + ", numbers in use " + std::to_string(r.numbersInUse) + ", settings " +
           std::to_string(r.settings) + "\n";
    if (r.directoryChecked) {
        out += "non-local " + std::to_string(r.nonLocal) + " (header " + std::to_string(r.headerNonLocal) +
               "), post offices " + std::to_string(r.postOffices) + " (header " + std::to_string(r.headerPostOffices) +
               "), references " + std::to_string(r.referenceRecords) + " (header " +
               std::to_string(r.headerReferences) + "), prefix slots " + std::to_string(r.prefixSlots) + "\n";
        if (r.missingUserFiles)
            out += "leftovers: " + std::to_string(r.missingUserFiles) + " entr" +
                   (r.missingUserFiles == 1 ? "y" : "ies") + " without a user file\n";
    }
    if (r.userFileChecked) {
        std::string names;
        for (const std::string& f : r.folders) names += (names.empty() ? "" : ", ") + f;
        out +=
            "user " + std::to_string(r.owner) + ", folders " + std::to_string(r.folders.size()) + " (" + names + ")\n";
    }
    out += std::string("verdict: ") + VerdictName(r.verdict) + "\n";
    return out;
}

namespace {

// The folder's files by name: "clandata", "mlandata" when present and
// every user file ("usr" and five characters), in that order.
std::vector<std::string> PostOfficeFileNames(const std::string& folder) {
    // clandata is listed even when absent, so a failure to read it gets reported; user files are
    // sorted by name.
    std::vector<std::string> names{"clandata"};
    if (files::FileExists(text::JoinPath(folder, "mlandata"))) names.push_back("mlandata");
    std::vector<std::string> users;
    for (const files::FindData& f :
         files::FindAll(text::JoinPath(folder, "usr?????"), files::kAttrNormal | files::kAttrArchive))
        if (NumberOfUserFileName(f.name) != 0) users.push_back(f.name);
    std::sort(users.begin(), users.end());
    names.insert(names.end(), users.begin(), users.end());
    return names;
}

}  // namespace

// An empty names list checks the whole folder, and an empty directoryPath uses the folder's
// clandata as the directory.
std::vector<FileCheck> CheckPostOfficeFolder(const std::string& folder, std::vector<std::string> names,
                                             const std::string& directoryPath) {
    const std::string directory = directoryPath.empty() ? text::JoinPath(folder, "clandata") : directoryPath;
    const bool wholeFolder = names.empty();
    if (names.empty()) names = PostOfficeFileNames(folder);
    // Live clients may be writing: the files are read at one moment, under
    // their writers' locks, so no half-made update shows as damage.
    check::Snapshot snapshot;
    // The directory is read first, in the same snapshot, even when it is not among names, because
    // the store and user-file checks decode it too; it is never added twice.
    std::vector<std::string> paths{directory};
    for (const std::string& name : names)
        if (text::JoinPath(folder, name) != directory) paths.push_back(text::JoinPath(folder, name));
    // mlandata's path tells ReadAllLocked which file takes the store's whole-range lock.
    const bool atOnce = check::ReadAtOnce(paths, text::JoinPath(folder, "mlandata"), &snapshot, kCheckPatience);
    // Taken at once, before other calls can change the last error.
    const std::uint32_t busyError = files::GetLastError();
    std::vector<FileCheck> out;
    // names is never empty here, since a whole-folder list always holds clandata.
    if (!atOnce && busyError == files::kErrorLockViolation) {
        CheckReport r;
        r.errors.push_back("other clients held the post office's files for " +
                           std::to_string(kCheckPatience.count() / 1000) +
                           " s without a pause: nothing was checked; try again");
        r.verdict = CheckVerdict::Unreadable;
        out.push_back({names.front(), std::move(r)});
        return out;
    }
    // A file that could not be read at once is read (and reported) alone.
    const check::Snapshot* at = atOnce ? &snapshot : nullptr;
    KeyRecord key;
    bool keyRead = false;
    for (const std::string& name : names) {
        const std::string path = text::JoinPath(folder, name);
        // A creation marker beside clandata makes its report Damaged unless it is Unreadable; the
        // marker's error goes in front of the file's own errors.
        if (name == "clandata" && files::FileExists(text::JoinPath(folder, kCreationMarkerName))) {
            // Whatever the file holds, it is not a whole post office.
            CheckReport r = CheckDatabaseAt(path, nullptr, at);
            r.errors.insert(r.errors.begin(), std::string("the post office's creation did not finish (") +
                                                  kCreationMarkerName + " is present): a new creation replaces it");
            if (r.verdict != CheckVerdict::Unreadable) r.verdict = CheckVerdict::Damaged;
            out.push_back({name, std::move(r)});
        } else if (name == "mlandata") {
            out.push_back({name, CheckMessageStoreAt(directory, path, nullptr, at)});
        } else if (NumberOfUserFileName(name) != 0) {
            if (at && !snapshot.count(path)) continue;  // deleted before it could be read
            // The directory's key record is decoded once, at the first user file, and reused for
            // the rest.
            if (!keyRead) key = DirectoryKeyRecordAt(directory, at);
            keyRead = true;
            out.push_back({name, CheckUserFileAt(path, key, at)});
        } else {
            out.push_back({name, CheckDatabaseAt(path, nullptr, at)});
        }
    }
    // Only the whole folder tells which user files are missing.
    if (wholeFolder && directoryPath.empty() && !out.empty()) {
        std::vector<std::pair<std::int32_t, FileCheck*>> userFiles;
        for (FileCheck& c : out)
            if (const std::int32_t number = NumberOfUserFileName(c.name)) userFiles.emplace_back(number, &c);
        check::CheckUserFilesAgainstEntries(out.front(), userFiles);
        check::CheckMembersAgainstEntries(out.front(), userFiles);
        NoteUnfinishedUserFiles(folder, out.front().report);
        FileCheck* store = nullptr;
        std::vector<FileCheck*> holders;
        for (FileCheck& c : out) {
            if (c.name == "mlandata")
                store = &c;
            else
                holders.push_back(&c);
        }
        // Message counts are checked only when mlandata was present.
        if (store) check::CheckMessageCounts(store, holders);
    }
    return out;
}

// For each wanted message number and its stamp, counts the entries in the directory and user files
// that name that number with that stamp; numbers named nowhere get 0. It returns nullopt when no
// file was checked or any file is damaged or unreadable. Because names are passed, the
// whole-folder cross-checks do not run.
std::optional<std::map<std::uint32_t, std::uint32_t>> EntriesNaming(
    const std::string& folder, const std::map<std::uint32_t, std::uint32_t>& wanted) {
    // The files that hold entries, read at one moment under their update
    // locks; the store is left out: a writer holds a record's lock for as
    // long as it writes, and no entry lies there.
    std::vector<std::string> holders = PostOfficeFileNames(folder);
    holders.erase(std::remove(holders.begin(), holders.end(), std::string("mlandata")), holders.end());
    const std::vector<FileCheck> checks = CheckPostOfficeFolder(folder, holders);
    // Leftovers still give counts; Damaged and Unreadable do not.
    if (checks.empty() || WorstVerdict(checks) > CheckVerdict::Leftovers) return std::nullopt;
    std::map<std::uint32_t, std::uint32_t> named;
    for (const auto& [number, stamp] : wanted) named[number] = 0;
    for (const FileCheck& c : checks)
        for (const CheckReport::MessageEntry& e : c.report.messageEntries) {
            const auto it = wanted.find(e.number);
            // An entry with the right number but another stamp is not counted.
            if (it != wanted.end() && it->second == e.stamp) ++named[e.number];
        }
    return named;
}

// An empty list gives Consistent.
CheckVerdict WorstVerdict(const std::vector<FileCheck>& checks) {
    CheckVerdict worst = CheckVerdict::Consistent;
    // The enumeration is in order of gravity.
    for (const FileCheck& c : checks) worst = std::max(worst, c.report.verdict);
    return worst;
}

// Consistent gives 0, Leftovers 1, and Damaged or Unreadable 2; a value outside the enumerators
// also gives 2.
int VerdictExitStatus(CheckVerdict v) {
    switch (v) {
        case CheckVerdict::Consistent: return 0;
        case CheckVerdict::Leftovers: return 1;
        case CheckVerdict::Damaged:
        case CheckVerdict::Unreadable: return 2;
    }
    return 2;
}

}  // namespace orvo::postoffice
