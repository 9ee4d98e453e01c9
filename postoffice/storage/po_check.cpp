#include "postoffice/storage/po_check.h"

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "platform/bytes/bytes.h"
#include "platform/files/files.h"
#include "postoffice/storage/crc.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/name_hash.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kEntrySize = 38;
constexpr std::uint16_t kDeletedFlag = 0x2000;

std::string Hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

class Image {
public:
    Image(std::vector<std::uint8_t> plain, CheckReport* report) : plain_(std::move(plain)), r_(report) {}

    // A field of n bytes at offset, inside one block of data and outside the
    // key block.
    bool Valid(std::uint32_t offset, std::uint32_t n) const {
        if (n == 0 || n > 512) return false;
        if (offset % 512 + n > 512) return false;
        if (offset >= 512 && offset < 1024) return false;
        return static_cast<std::uint64_t>(offset) + n <= plain_.size();
    }
    bool Link(std::uint32_t offset, std::uint32_t* v, const char* what) {
        if (!Valid(offset, 4)) {
            Error(std::string(what) + ": link at " + Hex(offset) + " lies outside the data");
            return false;
        }
        *v = bytes::GetLE32(plain_, offset);
        return true;
    }
    bool Word(std::uint32_t offset, std::uint16_t* v, const char* what) {
        if (!Valid(offset, 2)) {
            Error(std::string(what) + ": field at " + Hex(offset) + " lies outside the data");
            return false;
        }
        *v = bytes::GetLE16(plain_, offset);
        return true;
    }
    const std::uint8_t* At(std::uint32_t offset) const { return plain_.data() + offset; }
    void Error(const std::string& e) {
        if (r_->errors.size() < 200) r_->errors.push_back(e);
    }
    std::uint32_t WalkLimit() const { return static_cast<std::uint32_t>(plain_.size() / 4 + 16); }

    // Index chains, never extending; 0 when missing (or damaged, reported).
    std::uint32_t Find1(std::uint32_t root, std::uint32_t entrySize, std::uint32_t n, const char* what) {
        std::uint32_t blocks = (n + 15) / 16, link = root, block = 0;
        for (std::uint32_t k = 0; k < blocks; ++k) {
            if (!Link(link, &block, what)) return 0;
            if (block == 0) return 0;
            if (!Valid(block, 4 + 16 * entrySize)) {
                Error(std::string(what) + ": index block " + Hex(block) + " lies outside the data");
                return 0;
            }
            link = block;
        }
        return block + 4 + entrySize * ((n - 1) % 16);
    }
    std::uint32_t Find2(std::uint32_t root, std::uint32_t entrySize, std::uint32_t n, const char* what) {
        std::uint32_t first = Find1(root, 4, (n - 1) / 16 + 1, what);
        if (!first) return 0;
        std::uint32_t block = 0;
        if (!Link(first, &block, what) || block == 0) return 0;
        if (!Valid(block, 4 + 16 * entrySize)) {
            Error(std::string(what) + ": index block " + Hex(block) + " lies outside the data");
            return 0;
        }
        return block + 4 + entrySize * ((n - 1) % 16);
    }

private:
    std::vector<std::uint8_t> plain_;
    CheckReport* r_;
};

bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out) {
    // A writer's lock on block 0 refuses reads for the length of its update.
    for (int attempt = 0; attempt < 100; ++attempt) {
        files::File f = files::File::Open(path, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
        if (!f) return false;
        std::vector<std::uint8_t> data;
        std::uint8_t buf[65536];
        bool ok = true;
        for (;;) {
            std::size_t got = 0;
            if (!f.Read(buf, sizeof buf, &got)) {
                ok = false;
                break;
            }
            if (got == 0) break;
            data.insert(data.end(), buf, buf + got);
        }
        if (ok) {
            *out = std::move(data);
            return true;
        }
        if (files::GetLastError() != files::kErrorLockViolation) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void Decode(const std::uint8_t* raw, std::uint8_t* plain, std::uint32_t offset, CryptState& state) {
    std::uint8_t piece[512];
    std::memcpy(piece, raw, 512);
    if (state.mode != kCryptNone) {
        state.position = offset;
        CryptBuffer(piece, 512, state, CryptDirection::Reading);
    }
    Untranspose(piece, plain, 512);
}

void CheckDirectory(Image& img, CheckReport& r, std::uint32_t eod) {
    // The chain in name order, with back links at entry offset 34.
    std::map<std::uint32_t, std::int32_t> numberOf;  // entry address -> number
    std::set<std::int32_t> numbers;
    std::uint32_t at = 0, prev = kHdrFirstEntry;
    if (!img.Link(kHdrFirstEntry, &at, "directory chain")) return;
    const std::uint32_t limit = eod / kEntrySize + 1;
    std::vector<std::uint32_t> chain;
    while (at != 0) {
        if (chain.size() > limit) {
            img.Error("directory chain: longer than the data allows (a cycle)");
            break;
        }
        if (at < kNewFileEndOfData || at >= eod || !img.Valid(at, kEntrySize)) {
            img.Error("directory chain: entry " + Hex(at) + " lies outside the data");
            break;
        }
        std::uint32_t back = 0, next = 0, text = 0;
        std::uint16_t len = 0, flags = 0;
        img.Link(at + 34, &back, "directory entry");
        if (back != prev) img.Error("directory entry " + Hex(at) + ": back link " + Hex(back) + ", expected " + Hex(prev));
        img.Word(at + 4, &len, "directory entry");
        img.Link(at + 6, &text, "directory entry");
        img.Word(at + 28, &flags, "directory entry");
        std::int32_t number = static_cast<std::int32_t>(bytes::GetLE32({img.At(at), kEntrySize}, 10));
        if (flags & kDeletedFlag) img.Error("directory entry " + Hex(at) + ": marked deleted but still chained");
        if (len == 0 || len > kMaxStoredName || !img.Valid(text, len) || img.At(text)[len - 1] != 0)
            img.Error("directory entry " + Hex(at) + ": bad name (length " + std::to_string(len) + ")");
        if (number < 1) img.Error("directory entry " + Hex(at) + ": bad number " + std::to_string(number));
        if (!numbers.insert(number).second) img.Error("directory entry number " + std::to_string(number) + " used twice");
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
    if (low == 0xFFFF && po) {
        std::uint32_t rest = 0;
        if (img.Link(po + 78, &rest, "entry count")) r.headerCount = 0xFFFFu + rest;
    }
    if (r.headerCount != r.entries)
        img.Error("entry count " + std::to_string(r.headerCount) + " but " + std::to_string(r.entries) +
                  " entries in the chain");

    // The name hash: every chained name is found; every used slot names a
    // chained entry under the right hash.
    std::uint16_t buckets = 0;
    std::uint32_t bucketRoot = 0;
    img.Word(kHdrBucketCount, &buckets, "name hash");
    img.Link(kHdrBucketIndex, &bucketRoot, "name hash");
    if (bucketRoot != 0 && (buckets == 0 || buckets > 16384 || (buckets & (buckets - 1))))
        img.Error("name hash: bucket count " + std::to_string(buckets) + " is not a power of two up to 16384");
    std::map<std::uint32_t, std::uint16_t> hashedAt;  // entry -> hash of its slot
    if (bucketRoot != 0 && buckets != 0) {
        for (std::uint32_t b = 1; b <= buckets; ++b) {
            std::uint32_t bucket = img.Find2(kHdrBucketIndex, 8, b, "name hash");
            if (!bucket) continue;
            std::uint32_t used = 0, seen = 0;
            img.Link(bucket + 4, &used, "name hash");
            for (std::uint32_t n = 1; n <= used && n <= img.WalkLimit(); ++n) {
                std::uint32_t slot = img.Find2(bucket, 6, n, "name hash");
                if (!slot) {
                    img.Error("name hash: bucket " + std::to_string(b) + " slot " + std::to_string(n) + " missing");
                    break;
                }
                std::uint16_t h = 0;
                std::uint32_t entry = 0;
                img.Word(slot, &h, "name hash");
                img.Link(slot + 2, &entry, "name hash");
                if (entry == 0) continue;
                ++seen;
                if (!numberOf.count(entry)) {
                    img.Error("name hash: slot points at " + Hex(entry) + ", which is not a chained entry");
                    continue;
                }
                if (static_cast<std::uint32_t>(h % buckets) + 1u != b) img.Error("name hash: entry " + Hex(entry) + " in the wrong bucket");
                if (!hashedAt.emplace(entry, h).second) img.Error("name hash: entry " + Hex(entry) + " hashed twice");
            }
            r.hashedNames += seen;
        }
    }
    for (std::uint32_t e : chain) {
        std::uint16_t len = bytes::GetLE16({img.At(e), kEntrySize}, 4);
        std::uint32_t text = bytes::GetLE32({img.At(e), kEntrySize}, 6);
        std::string key;
        if (!img.Valid(text, len) || !HashKeyOf(img.At(text), len, &key)) continue;
        auto it = hashedAt.find(e);
        if (it == hashedAt.end())
            img.Error("name hash: chained entry " + Hex(e) + " is not found");
        else if (it->second != NameHash(key))
            img.Error("name hash: entry " + Hex(e) + " filed under a wrong hash");
    }

    // Bitmap against the number index.
    std::uint32_t bitmapRoot = 0;
    img.Link(kHdrEntryBitmap, &bitmapRoot, "number bitmap");
    std::set<std::int32_t> inBitmap;
    for (std::uint32_t w = 1; bitmapRoot && w <= img.WalkLimit(); ++w) {
        std::uint32_t word = img.Find2(kHdrEntryBitmap, 4, w, "number bitmap");
        if (!word) break;
        std::uint32_t v = bytes::GetLE32({img.At(word), 4}, 0);
        for (std::uint32_t bit = 0; bit < 32; ++bit)
            if (v & (1u << bit)) inBitmap.insert(static_cast<std::int32_t>(32 * (w - 1) + bit + 1));
    }
    r.numbersInUse = static_cast<std::uint32_t>(inBitmap.size());
    for (std::int32_t n : inBitmap) {
        std::uint32_t slot = img.Find2(kHdrEntryIndex, 4, static_cast<std::uint32_t>(n), "number index");
        std::uint32_t entry = slot ? bytes::GetLE32({img.At(slot), 4}, 0) : 0;
        auto it = numberOf.find(entry);
        if (entry == 0 || it == numberOf.end() || it->second != n)
            img.Error("number " + std::to_string(n) + " is in use but the index does not lead to its entry");
    }
    for (const auto& [entry, n] : numberOf) {
        if (!inBitmap.count(n)) img.Error("entry " + Hex(entry) + ": number " + std::to_string(n) + " not in the bitmap");
    }
}

void CheckSettings(Image& img, CheckReport& r, std::uint32_t eod) {
    std::uint32_t root = 0;
    if (!img.Link(kHdrSettingsRoot, &root, "settings") || root == 0) return;
    if (root < kNewFileEndOfData || root + 64 > eod || !img.Valid(root, 64)) {
        img.Error("settings: root record " + Hex(root) + " lies outside the data");
        return;
    }
    std::uint16_t kind = bytes::GetLE16({img.At(root), 64}, 58), len = bytes::GetLE16({img.At(root), 64}, 62);
    if (kind != 0 || len != 54) img.Error("settings: root record has kind " + std::to_string(kind));
    r.settings = 1;
    std::uint32_t at = bytes::GetLE32({img.At(root), 64}, 54);
    while (at != 0) {
        if (r.settings > img.WalkLimit()) {
            img.Error("settings: chain longer than the data allows (a cycle)");
            return;
        }
        if (at < kNewFileEndOfData || at + 10 > eod || !img.Valid(at, 10)) {
            img.Error("settings: record " + Hex(at) + " lies outside the data");
            return;
        }
        std::uint16_t l = bytes::GetLE16({img.At(at), 10}, 8);
        if (!img.Valid(at, 10u + l)) img.Error("settings: record " + Hex(at) + " runs past its block");
        ++r.settings;
        at = bytes::GetLE32({img.At(at), 10}, 0);
    }
}

}  // namespace

const char* VerdictName(CheckVerdict v) {
    switch (v) {
        case CheckVerdict::Consistent: return "consistent";
        case CheckVerdict::Leftovers: return "consistent, with leftovers of an interrupted update";
        case CheckVerdict::Damaged: return "damaged";
        case CheckVerdict::Unreadable: return "unreadable";
    }
    return "?";
}

CheckReport CheckDatabaseFile(const std::string& path, const KeyRecord* creator) {
    CheckReport r;
    std::vector<std::uint8_t> raw;
    if (!ReadFile(path, &raw)) {
        r.errors.push_back("cannot read " + path + ": " + files::ErrorText(files::GetLastError()));
        r.verdict = CheckVerdict::Unreadable;
        return r;
    }
    r.fileSize = static_cast<std::uint32_t>(raw.size());
    if (raw.size() < 512) {
        r.errors.push_back("file shorter than its header block");
        r.verdict = CheckVerdict::Unreadable;
        return r;
    }
    if (raw.size() % 512) r.errors.push_back("file size " + std::to_string(raw.size()) + " is not a whole number of blocks");
    const std::size_t nBlocks = raw.size() / 512;

    // The key block, through the creator's state.
    const KeyRecord outer = creator ? *creator : KeyRecord::Default();
    CryptState state;
    if (outer.mode != kCryptNone) SetKey(state, outer);
    if (nBlocks >= 2 && outer.mode != kCryptNone) {
        std::uint8_t key[512];
        CryptState s = state;
        Decode(raw.data() + 512, key, 512, s);
        if (VerifyBlock(key) == kGoodBlock) {
            KeyRecord record = KeyRecord::Load(std::span<const std::uint8_t>(key + key[508], kKeyRecordSize));
            if (record.mode <= kCryptCipher)
                SetKey(state, record);
            else
                state.mode = kCryptNone;
        } else {
            r.notes.push_back("no readable key block: the file is read without protection");
            state.mode = kCryptNone;
        }
    } else {
        state.mode = kCryptNone;
    }

    std::vector<std::uint8_t> plain(nBlocks * 512);
    for (std::size_t b = 0; b < nBlocks; ++b)
        if (b != 1) Decode(raw.data() + b * 512, plain.data() + b * 512, static_cast<std::uint32_t>(b * 512), state);
    r.endOfData = bytes::GetLE32(plain, kHdrEndOfData);
    r.formatLevel = bytes::GetLE16(plain, kHdrFormatLevel);
    if (r.endOfData > raw.size()) r.errors.push_back("end of data " + Hex(r.endOfData) + " lies past the end of the file");
    if (r.formatLevel >= 3) {
        std::uint32_t leftovers = 0;
        for (std::size_t b = 0; b < nBlocks; ++b) {
            if (b == 1) continue;
            const bool committed = b == 0 || b * 512 < r.endOfData;
            if (!committed) ++r.leftoverBlocks;
            if (VerifyBlock(plain.data() + b * 512) == kGoodBlock) {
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
    Image img(std::vector<std::uint8_t>(plain.begin(), plain.begin() + static_cast<long>(std::min<std::size_t>(
                                                              plain.size(), (r.endOfData + 511) / 512 * 512))),
              &r);
    CheckDirectory(img, r, r.endOfData);
    CheckSettings(img, r, r.endOfData);

    if (!r.errors.empty())
        r.verdict = CheckVerdict::Damaged;
    else if (r.leftoverBlocks)
        r.verdict = CheckVerdict::Leftovers;
    return r;
}

std::string FormatCheckReport(const CheckReport& r) {
    std::string out;
    for (const auto& e : r.errors) out += "error: " + e + "\n";
    for (const auto& n : r.notes) out += "note: " + n + "\n";
    out += "file " + std::to_string(r.fileSize) + " bytes, end of data " + std::to_string(r.endOfData) +
           ", format level " + std::to_string(r.formatLevel) + ", " + std::to_string(r.blocks) +
           " blocks checked, " + std::to_string(r.leftoverBlocks) + " past the end of data\n";
    out += "entries " + std::to_string(r.entries) + " (header " + std::to_string(r.headerCount) + "), hashed " +
           std::to_string(r.hashedNames) + ", numbers in use " + std::to_string(r.numbersInUse) + ", settings " +
           std::to_string(r.settings) + "\n";
    out += std::string("verdict: ") + VerdictName(r.verdict) + "\n";
    return out;
}

}  // namespace orvo::postoffice
