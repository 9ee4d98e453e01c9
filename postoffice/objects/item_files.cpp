/*
 * Copies a message item's parts between host files and the item's part store, and answers the
 * attribute calls that ask for this. MeGetAttribute and MeSetAttribute send content requests on an
 * item list with a current item to ContentCopy, FilePut, ThreePartIn or PcxStoreItem, and send
 * every other request to the object's own attribute calls. CFileItemStream wraps a
 * CAttrValueStream, which finds parts by number in its CItemStore and reads or writes their
 * content in pieces, scrambled for every code but kPartCodeMinus1. An export checks the name and
 * the folder's free space. If the part starts with kDocumentSignature it is converted through
 * ConvertDocument; otherwise it is copied as stored. An import creates the part and fills it from
 * the host file, and a part must be opened before it is read or written and closed afterwards.
 */
#include "postoffice/objects/item_files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/directory_session.h"
#include "postoffice/objects/host_file.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/item_stream.h"
#include "postoffice/objects/pcx_reader.h"
#include "postoffice/storage/disk_file.h"

namespace orvo::postoffice {

// clang-format off
const std::uint8_t kEbcdicText[192] = {
    0x20, 0x20, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x5B, 0x2E, 0x3C, 0x28, 0x2B, 0x21,  // 40
    0x26, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x5D, 0x24, 0x2A, 0x29, 0x3B, 0x5E,  // 50
    0x2D, 0x2F, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x7C, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,  // 60
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,  // 70
    0x2E, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,  // 80
    0x2E, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xCD, 0xE1, 0xCC, 0x26, 0x26, 0x26,  // 90
    0x2E, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x2E, 0x2E, 0x2E, 0x26, 0x26, 0x26,  // A0
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x5E, 0x2E,  // B0
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,  // C0
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,  // D0
    0x5C, 0x2E, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,  // E0
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,  // F0
};
// clang-format on

namespace {

// Every copy here moves at most this many bytes at a time, and the conversion's output buffer and
// input block have this size, so each file write or part read covers one piece or less.
constexpr std::uint16_t kPiece = kContentBlockSize;
// Part -1 as an unsigned code; casting it back to std::int32_t gives -1, which is how Export and
// Import reach part -1 through FindPart and Create.
constexpr std::uint32_t kPartCodeMinus1 = 0xFFFFFFFFu;
// The value given to part 1 whenever Create makes it, alone or together with part 0.
constexpr std::uint16_t kPart1Value = 0x70;
// The bitmap picture file's prefix: a version word, the mark, the header size.
constexpr std::uint8_t kBitmapPrefix[kBitmapPrefixSize] = {0x00, 0x01, 0x90, 0x81, 0x8E, 0x93, 0xB6, 0x00};
// Temporary-folder space is asked through a name that is never made.
constexpr const char* kSpaceProbe = "DUMMY";

// Views an entry as kPartEntryDataSize bytes, from which the readers below take little-endian
// fields at kPartNumber, kPartSize and kPartValue; e must point at a whole entry, as CurrentEntry
// returns.
std::span<const std::uint8_t> Entry(const std::uint8_t* e) { return {e, kPartEntryDataSize}; }
std::int16_t EntryNumber(const std::uint8_t* e) {
    // The number is stored as 16 unsigned bits and read back signed, so a stored 0xFFFF compares
    // equal to part -1.
    return static_cast<std::int16_t>(bytes::GetLE16(Entry(e), kPartNumber));
}
std::uint32_t EntrySize(const std::uint8_t* e) { return bytes::GetLE32(Entry(e), kPartSize); }
std::uint16_t EntryValue(const std::uint8_t* e) { return bytes::GetLE16(Entry(e), kPartValue); }

// A host's file name the file layer can take: at most 80 characters. The
// last error says why not, as for a file that failed (host_file.h).
bool UsableName(const char* name) {
    // A null or empty name is refused with kErrorInvalidName.
    if (!name || name[0] == '\0') {
        files::SetLastError(files::kErrorInvalidName);
        return false;
    }
    // A name of exactly kMaxNameLength characters still passes; one more sets
    // kErrorFilenameTooLong.
    if (std::strlen(name) > static_cast<std::size_t>(kMaxNameLength)) {
        files::SetLastError(files::kErrorFilenameTooLong);
        return false;
    }
    return true;
}

// The free space of the named file's folder; nullopt when there is no such
// folder (the file cannot be made: not a question of space; the last
// error says so).
std::optional<std::uint64_t> FolderFreeSpace(CObjectList* list, const char* name) {
    // The disk file is built only to split the name and ask for free space; nothing is opened
    // here. Without a list it has no session.
    CDiskFile probe(list ? list->Session() : nullptr, name);
    std::string folder;
    probe.SplitPath(&folder, nullptr);
    const std::string native = text::AnsiToUtf8(text::ToNative(folder));
    // A bare file name gives an empty folder, which is checked as the current folder "." instead.
    if (!files::DirectoryExists(native.empty() ? "." : native)) {
        files::SetLastError(files::kErrorPathNotFound);
        return std::nullopt;
    }
    return probe.FreeSpace();
}

// Every part code reads and writes scrambled content except kPartCodeMinus1, so part -1 is stored
// as given.
bool Scrambled(std::uint32_t code) { return code != kPartCodeMinus1; }
// kPartCodeMinus1 has every bit set, kPartCodeNoCopy included, so it is excluded by name; for
// other codes with that bit, Get and Put report the whole length without moving a byte.
bool MovesNothing(std::uint32_t code) { return code != kPartCodeMinus1 && (code & kPartCodeNoCopy) != 0; }

// The document conversion's output: a 512-byte buffer written out when full.
class DocumentOut {
public:
    // Holds the conversion's output until kPiece bytes gather; the io it writes to must outlive
    // it.
    explicit DocumentOut(CDocumentIo& io) : io_(io) {}
    // The buffer is flushed only when a further byte arrives, so a full piece is written just
    // before the next byte and the last partial piece waits for Flush.
    bool Put(std::uint8_t b) {
        if (fill_ == kPiece && !Flush()) return false;
        buffer_[fill_++] = b;
        return true;
    }
    // Stops at the first byte that cannot be put; the bytes before it stay buffered.
    bool Put(std::initializer_list<std::uint8_t> run) {
        for (const std::uint8_t b : run)
            if (!Put(b)) return false;
        return true;
    }
    // A failed write keeps fill_, so a later Flush retries the same bytes; nothing is written when
    // the buffer is empty.
    bool Flush() {
        if (fill_ > 0 && !io_.Write(buffer_, fill_)) return false;
        fill_ = 0;
        return true;
    }

private:
    CDocumentIo& io_;
    std::uint8_t buffer_[kPiece] = {};
    std::uint16_t fill_ = 0;
};

// More means the record was handled and the next one may follow; End means the input ran out;
// Failed means a read or write failed.
enum class Step { More, End, Failed };

// One record's text bytes (`left` of them) translated into `out`.
Step TranslateText(CDocumentIo& io, DocumentOut& out, std::uint32_t left) {
    std::uint8_t b = 0;
    bool held = false;  // a byte the look-ahead after 0x3A left to be read next
    // left counts the record's unread bytes and drops only for a byte actually read; a negative
    // result from Next is a failure and zero the end of input.
    const auto next = [&](std::uint8_t* to) -> Step {
        const int r = io.Next(to);
        if (r < 0) return Step::Failed;
        if (r == 0) return Step::End;
        --left;
        return Step::More;
    };
    // A held byte is handled even when left is already zero, since it was counted when the
    // look-ahead read it.
    while (held || left > 0) {
        if (!held) {
            const Step s = next(&b);
            if (s != Step::More) return s;
        }
        held = false;
        bool ok = true;
        // Bytes from 0x40 to 0xFF index the 192-byte kEbcdicText from its start, 0x40 being index
        // 0 and 0xFF index 191.
        if (b >= 0x40) {
            ok = out.Put(kEbcdicText[b - 0x40]);
        } else if (b == 0x2B) {
            // A control sequence: its byte, a count c and (c - 1) mod 256 more,
            // cut at the record's end.
            std::uint8_t dropped = 0;
            // When the record ends right after 0x2B, the sequence is cut there and break leaves
            // the loop with More, so the next record follows.
            if (left == 0) break;
            if (Step s = next(&dropped); s != Step::More) return s;
            if (left == 0) break;
            std::uint8_t count = 0;
            if (Step s = next(&count); s != Step::More) return s;
            // Example: a count of 3 drops 2 more bytes, a count of 1 drops none, and a count of 0
            // wraps to 255, cut to what is left of the record.
            std::uint32_t more = std::min<std::uint32_t>(static_cast<std::uint8_t>(count - 1), left);
            while (more-- > 0)
                if (Step s = next(&dropped); s != Step::More) return s;
        } else if (b == 0x05 || b == 0x39) {
            ok = out.Put(0x09);
        } else if (b == 0x06 || b == 0x0D || b == 0x15 || b == 0x33) {
            ok = out.Put({0x0D, 0x0A});
        } else if (b == 0x0C) {
            ok = out.Put({0x0C, 0x0D, 0x0A});
        } else if (b == 0x3A) {
            // Written like 0x0C, then one byte of look-ahead while the record still has bytes.
            ok = out.Put({0x0C, 0x0D, 0x0A});
            // A form feed right behind it is the same page break.
            if (ok && left > 0) {
                if (Step s = next(&b); s != Step::More) return s;
                // A following 0x0C is swallowed; any other byte stays in b for the next turn of
                // the loop, which then skips its read.
                held = b != 0x0C;
            }
        }
        // Bytes below 0x40 not named above leave ok true and produce no output.
        if (!ok) return Step::Failed;
    }
    // Reached when the record's bytes are used up, including a control sequence cut at its end, so
    // the caller reads the next record head.
    return Step::More;
}

}  // namespace

// Reads records one after another, each with a 4-byte head: a big-endian length that counts the
// head, then two type bytes. E8 07 records are translated, E1 06 ends the document, and any other
// record is read and dropped. Example: the head 03 EC E8 07 gives length 1004, so 1000 text bytes
// follow.
std::int16_t ConvertDocument(CDocumentIo& io) {
    DocumentOut out(io);
    // Ending by End or More flushes the buffered output and returns 0; a failure or a failed flush
    // gives kGeneral.
    const auto finish = [&out](Step s) -> std::int16_t {
        if (s == Step::Failed || !out.Flush()) return kGeneral;
        return 0;
    };
    for (;;) {
        std::uint8_t head[4];
        for (std::uint8_t& b : head) {
            const int r = io.Next(&b);
            // A read failure returns kGeneral at once, leaving buffered output unwritten.
            if (r < 0) return kGeneral;
            // Running out of input anywhere in a head, even after some of its bytes, ends the
            // document as a success.
            if (r == 0) return finish(Step::End);
        }
        const std::uint32_t length = (std::uint32_t{head[0]} << 8) | head[1];
        // The end record stops conversion whatever its length field says, and nothing after it is
        // read.
        if (head[2] == 0xE1 && head[3] == 0x06) return finish(Step::End);
        // A length that does not even cover the head leaves nothing to trust.
        if (length < 4) return finish(Step::End);
        std::uint32_t left = length - 4;
        Step s = Step::More;
        if (head[2] == 0xE8 && head[3] == 0x07) {
            s = TranslateText(io, out, left);
        } else {
            // A record of another type is read and thrown away byte by byte, with End or a failure
            // ending the loop early.
            for (std::uint8_t skipped = 0; s == Step::More && left > 0; --left) {
                const int r = io.Next(&skipped);
                s = r < 0 ? Step::Failed : r == 0 ? Step::End : Step::More;
            }
        }
        // An End in the middle of a record also finishes as a success after a flush.
        if (s != Step::More) return finish(s);
    }
}

// ---- CAttrValueStream --------------------------------------------------------------

CAttrValueStream::CAttrValueStream(CObjectList* itemList)
    : list_(itemList), store_(std::make_unique<CItemStore>(itemList)) {}

CAttrValueStream::~CAttrValueStream() = default;

// Parts 2 and 8 both stand for part number 0; other values are part numbers, and one outside the
// 16-bit signed range is treated as missing.
std::uint8_t* CAttrValueStream::FindPart(std::int32_t part) {
    const std::int32_t number = part == 2 || part == 8 ? 0 : part;
    if (number < -32768 || number > 32767) return nullptr;
    if (!GoToPartNumbered(*store_, static_cast<std::int16_t>(number))) return nullptr;
    return store_->CurrentEntry();
}

// A missing part and an empty one both give 0.
std::uint32_t CAttrValueStream::PartSize(std::int32_t part) {
    const std::uint8_t* e = FindPart(part);
    return e ? EntrySize(e) : 0;
}

// Any content still open in the store is closed before the found entry is opened, so reading
// starts at the part's first byte.
std::int16_t CAttrValueStream::Open(std::uint16_t mode, std::int32_t part) {
    if (!FindPart(part)) return kNoSuchPart;
    (void)store_->CloseContent();
    (void)store_->OpenEntry();
    return CByteStream::Open(mode, part);
}

// Positions run from 1 to Count; 0, negatives and positions past the end give kNoSuchPart before
// the store moves.
std::int16_t CAttrValueStream::OpenPosition(std::int32_t position) {
    if (position <= 0 || position > store_->Count()) return kNoSuchPart;
    store_->SetPosition(position);
    if (!store_->CurrentEntry()) return kNoSuchPart;
    (void)store_->CloseContent();
    (void)store_->OpenEntry();
    return 0;
}

// The base Close runs only when the store's content closed; either one failing gives kGeneral.
std::int16_t CAttrValueStream::Close(std::int32_t part) {
    return store_->CloseContent() == 0 && CByteStream::Close(part) == 0 ? 0 : kGeneral;
}

// Makes the part named by a request: 8 as number 0 with kItemTypeFile, 0 and 2 as part 0 together
// with part 1, and 1, 3 and -1 alone; any other value gives kUnknownPart and makes nothing. Part 0
// made through 0 and through 2 differs only in the last argument, 0 against kItemTypeThreePart.
std::int16_t CAttrValueStream::Create(std::int32_t part) {
    switch (part) {
        case 8: return MakeItemPart(*store_, 0, kItemTypeFile, 1);
        case 0:
        case 2:
            return MakePartZeroWithPartOne(list_, *store_, kItemTypeThreePart, kPart1Value,
                                           part == 0 ? 0 : kItemTypeThreePart);
        case 1: return MakeItemPart(*store_, 1, kItemTypeThreePart, kPart1Value);
        case 3: return MakeItemPart(*store_, 3, kItemTypeFile, 0);
        case -1: return MakeItemPart(*store_, -1, kItemTypeThreePart, 0);
        default: return kUnknownPart;
    }
}

std::int16_t CAttrValueStream::Get(std::uint32_t part, std::uint16_t length, void* target) {
    // Capped at 0x7FFF so the count read still fits the std::int16_t result.
    length = std::min<std::uint16_t>(length, 0x7FFF);
    if (MovesNothing(part)) return static_cast<std::int16_t>(length);
    // A null target reads nothing and returns 0, which the copy loops take as the end.
    if (!target) return 0;
    return static_cast<std::int16_t>(store_->ReadContent(length, target, Scrambled(part)));
}

std::int16_t CAttrValueStream::Put(std::uint32_t part, std::uint16_t length, const void* source) {
    length = std::min<std::uint16_t>(length, 0x7FFF);
    if (MovesNothing(part)) return static_cast<std::int16_t>(length);
    // A null source writes nothing and returns 0, which Import's loop sees as a short write.
    if (!source) return 0;
    return static_cast<std::int16_t>(store_->WriteContent(length, source, Scrambled(part)));
}

// ---- CFileItemStream ----------------------------------------------------------------

CFileItemStream::CFileItemStream(CAttrValueStream* inner) : CByteStream(inner), stream_(inner) {}

// The length is ignored. Value kinds copy part 0's or part 1's 16-bit entry value into target; the
// part kinds export to the host file named by target.
std::int16_t CFileItemStream::Get(std::uint32_t kind, std::uint16_t, void* target) {
    if (!target || !stream_) return kGeneral;
    switch (kind) {
        case kFileKindValue0:
        case kFileKindValue1: {
            const std::uint8_t* e = stream_->FindPart(kind == kFileKindValue0 ? 0 : 1);
            if (!e) return kNoSuchPart;
            const std::uint16_t value = EntryValue(e);
            std::memcpy(target, &value, sizeof value);
            return 0;
        }
        case 1:
        case 2:
        case kPartCodeMinus1:
        case kFileKindConverted:
        case kFileKindUnconverted: return Export(kind, static_cast<const char*>(target));
        default: return kGeneral;
    }
}

// Value kinds write part 0's or part 1's 16-bit value into its entry; the part kinds import the
// host file named by source. kFileKindUnconverted is only for export and gives kGeneral here.
std::int16_t CFileItemStream::Put(std::uint32_t kind, std::uint16_t, const void* source) {
    if (!source || !stream_) return kGeneral;
    switch (kind) {
        case kFileKindValue0:
        case kFileKindValue1: {
            std::uint8_t* e = stream_->FindPart(kind == kFileKindValue0 ? 0 : 1);
            // FindPart comes first, so a missing part reports kNoSuchPart even for a stored
            // message.
            if (!e) return kNoSuchPart;
            // A stored message's parts are only read.
            if (stream_->Store()->RecordStored()) return kGeneral;
            std::uint16_t value = 0;
            std::memcpy(&value, source, sizeof value);
            // The value goes straight into the entry bytes FindPart returned, with no open or
            // close of the part.
            bytes::PutLE16(std::span<std::uint8_t>(e, kPartEntryDataSize), kPartValue, value);
            return 0;
        }
        case 1:
        case 2:
        case kPartCodeMinus1:
        case kFileKindConverted: return Import(kind, static_cast<const char*>(source));
        default: return kGeneral;
    }
}

std::int16_t CFileItemStream::Export(std::uint32_t kind, const char* name) {
    CItemStore& store = *stream_->Store();
    // The unconverted kind reads with the converted kind's code, so both read the same part the
    // same way and differ only in whether conversion is tried.
    const bool convert = kind == kFileKindConverted;
    const std::uint32_t code = kind == kFileKindUnconverted ? kFileKindConverted : kind;
    // Kind 8 (and 10) takes the item's first part whatever its number.
    const std::uint8_t* e = nullptr;
    // For any other code the part is found by number: code 2 finds part 0, 1 finds part 1, and
    // kPartCodeMinus1 finds part -1.
    if (code == kFileKindConverted) {
        if (store.Count() > 0) {
            store.SetPosition(1);
            e = store.CurrentEntry();
        }
    } else {
        e = stream_->FindPart(static_cast<std::int32_t>(code));
    }
    if (!e) return kNoSuchPart;
    const std::uint32_t size = EntrySize(e);
    // Kept because the conversion attempt reads through the store; the store is set back to it
    // before the plain copy.
    const std::int32_t position = store.Current();
    if (!UsableName(name)) return kGeneral;
    const std::optional<std::uint64_t> space = FolderFreeSpace(stream_->ItemList(), name);
    if (!space) return kGeneral;
    // Compared with the part's stored size, even when the output will be converted.
    if (*space < size) return kNoSpace;
    if (convert) {
        bool converted = false;
        const std::int16_t status = ConvertInto(name, size, &converted);
        // A part that held a document is finished either way; otherwise the same part is copied as
        // stored.
        if (converted) return status;
        store.SetPosition(position);
    }
    // Opens the part afresh, so the copy starts at its first byte even after the signature check
    // read some.
    if (stream_->OpenPosition(position) != 0) return kNoSuchPart;
    CHostOutFile out(name);
    std::uint32_t copied = 0;
    bool whole = out.Made();
    std::uint8_t piece[kPiece];
    // Get returning 0 or less ends the copy, whether the part ran out or a read failed; the size
    // check below tells them apart.
    while (whole) {
        const std::int16_t got = stream_->Get(code, kPiece, piece);
        if (got <= 0) break;
        whole = out.Write(piece, static_cast<std::size_t>(got));
        copied += static_cast<std::uint32_t>(got);
    }
    const bool closed = stream_->Close(0) == 0;
    // Commit runs only when every write succeeded, the part closed and exactly the entry's size
    // was copied.
    return whole && closed && copied == size && out.Commit() ? 0 : kGeneral;
}

namespace {

// The conversion's side of the part (GetByte's 512-byte blocks) and the file.
class PartDocumentIo : public CDocumentIo {
public:
    // Feeds the conversion one byte at a time from the store through GetByte, which fills block_ a
    // piece at a time and counts left_ down from the part's size; state_ starts at kPiece.
    PartDocumentIo(CItemStore& store, std::uint32_t size, CHostOutFile* out) : store_(store), left_(size), out_(out) {}
    int Next(std::uint8_t* byte) override {
        if (store_.GetByte(byte, &state_, &left_, block_) == 1) return 1;
        // Short of the part's end, the read failed.
        return store_.Tell() < store_.ContentSize() ? -1 : 0;
    }
    // Without an output set, writes fail; the signature check runs before the file exists and only
    // reads.
    bool Write(const std::uint8_t* data, std::size_t n) override { return out_ && out_->Write(data, n); }
    // Lets the same io, already past the signature, write into the file made after the check, so
    // the signature bytes are not converted.
    void SetOut(CHostOutFile* out) { out_ = out; }

private:
    CItemStore& store_;
    std::uint16_t state_ = kPiece;
    std::uint32_t left_;
    CHostOutFile* out_;
    std::uint8_t block_[kPiece] = {};
};

}  // namespace

// Tries to convert the part at the store's current position into the named file. converted stays
// false, with status 0 and no file made, unless every byte of kDocumentSignature is read and
// matches; then the status returned is final.
std::int16_t CFileItemStream::ConvertInto(const char* name, std::uint32_t size, bool* converted) {
    *converted = false;
    CItemStore& store = *stream_->Store();
    if (stream_->OpenPosition(store.Current()) != 0) return kNoSuchPart;
    PartDocumentIo io(store, size, nullptr);
    // A short part or the first differing byte ends the check, and the part is closed so Export
    // can open it again.
    for (const std::uint8_t want : kDocumentSignature) {
        std::uint8_t b = 0;
        if (io.Next(&b) != 1 || b != want) {
            (void)stream_->Close(0);
            return 0;
        }
    }
    *converted = true;
    CHostOutFile out(name);
    io.SetOut(&out);
    // The stream is closed whether or not the file was made or the conversion worked.
    const std::int16_t status = out.Made() ? ConvertDocument(io) : kGeneral;
    const bool closed = stream_->Close(0) == 0;
    return status == 0 && closed && out.Commit() ? 0 : kGeneral;
}

// Imports the named host file into a part made for kind, reading the file in pieces and writing
// each one into the new part.
std::int16_t CFileItemStream::Import(std::uint32_t kind, const char* name) {
    CObjectList* list = stream_->ItemList();
    if (!UsableName(name)) return kGeneral;
    CDiskFile file(list ? list->Session() : nullptr, name);
    // Opened for reading with deny-none sharing; every return below goes through done, which
    // closes it.
    if (!file.Open(kModeRead | kShareDenyNone)) return kGeneral;
    const auto done = [&file](std::int16_t status) {
        (void)file.Close();
        return status;
    };
    // A file no part can hold is refused before anything is copied.
    const std::uint64_t fullSize = file.FullSize();
    // Checked on the full size before narrowing, so a file over kMaxPartSize cannot wrap in the
    // 32-bit size.
    if (fullSize > kMaxPartSize) return done(kNoSpace);
    const auto size = static_cast<std::uint32_t>(fullSize);
    // Free temporary space is asked through kSpaceProbe, not the file's name, and must cover the
    // whole file.
    if (TempFreeSpace(list ? list->Session() : nullptr, kSpaceProbe) < size) return done(kNoSpace);
    const auto part = static_cast<std::int32_t>(kind);
    // The part is made before any byte is copied; a failed Create returns its own status.
    if (const std::int16_t made = stream_->Create(part); made != 0) return done(made);
    // Kind 2 writes with code 0; other kinds use their own value as the code.
    const std::uint32_t code = kind == 2 ? 0 : kind;
    std::uint32_t copied = 0;
    std::uint8_t piece[kPiece];
    for (;;) {
        // Read returns 0 at the end of the file or when it fails; either stops the loop, and the
        // size check below tells them apart.
        const std::uint16_t got = file.Read(kPiece, piece);
        if (got == 0) break;
        const std::int16_t put = stream_->Put(code, got, piece);
        // A short or failed Put stops the loop, and only the bytes it reports are counted.
        if (put > 0) copied += static_cast<std::uint32_t>(put);
        if (put != static_cast<std::int16_t>(got)) break;
    }
    const bool closed = stream_->Close(0) == 0;
    // Success needs the close and a copy of exactly the size measured before copying, so a file
    // that grew or shrank meanwhile gives kGeneral.
    return done(closed && copied == size ? 0 : kGeneral);
}

// ---- CBitmapByteStream --------------------------------------------------------------

CBitmapByteStream::CBitmapByteStream(CObjectList* itemList)
    : list_(itemList), store_(std::make_unique<CItemStore>(itemList)) {}

CBitmapByteStream::~CBitmapByteStream() = default;

// Answers only kStreamBitmapFile with a non-null name; the length is ignored.
std::int16_t CBitmapByteStream::Get(std::uint32_t operation, std::uint16_t, void* target) {
    if (operation != kStreamBitmapFile || !target) return kGeneral;
    return WriteFile(static_cast<const char*>(target));
}

// Writes kBitmapPrefix, a header of kBitmapHeaderSize bytes and then the data part, in that order,
// into the named file.
std::int16_t CBitmapByteStream::WriteFile(const char* name) {
    CItemStore& store = *store_;
    const std::int32_t count = store.Count();
    if (count <= 0) return kNoSuchPart;
    store.SetPosition(1);
    const std::uint8_t* first = store.CurrentEntry();
    if (!first) return kNoSuchPart;
    // A first part numbered -1 is the header; else the first part is the
    // data and the second, when there is one, the header.
    const bool headerFirst = EntryNumber(first) == -1;
    // Example: parts numbered -1 and 0 give header 1 and data 2; a single part numbered 0 gives
    // data 1 and no header part; a lone part -1 gives no data and kNoSuchPart.
    const std::int32_t dataAt = headerFirst ? (count >= 2 ? 2 : 0) : 1;
    const std::int32_t headerAt = headerFirst ? 1 : (count >= 2 ? 2 : 0);
    if (dataAt == 0) return kNoSuchPart;
    store.SetPosition(dataAt);
    const std::uint8_t* data = store.CurrentEntry();
    if (!data) return kNoSuchPart;
    const std::uint32_t size = EntrySize(data);
    const std::int16_t dataNumber = EntryNumber(data);
    const std::uint16_t dataValue = EntryValue(data);
    if (!UsableName(name)) return kGeneral;
    const std::optional<std::uint64_t> space = FolderFreeSpace(list_, name);
    if (!space) return kGeneral;
    // The file needs room for the data plus the prefix and the header, summed in 64 bits.
    if (*space < std::uint64_t{size} + kBitmapPrefixSize + kBitmapHeaderSize) return kNoSpace;

    // A short header part is padded with zeros: the prefix says 182.
    std::uint8_t header[kBitmapHeaderSize] = {};
    if (headerAt != 0) {
        store.SetPosition(headerAt);
        (void)store.CloseContent();
        // OpenEntry counts as opened here when nonzero; a header part that does not open leaves
        // the all-zero header.
        if (store.OpenEntry() != 0) {
            std::uint16_t have = 0;
            // got starts at 1 so the first read runs; reading stops when the header is full or a
            // read gives 0.
            for (std::uint16_t got = 1; got > 0 && have < kBitmapHeaderSize;
                 have = static_cast<std::uint16_t>(have + got))
                got = store.ReadContent(static_cast<std::uint16_t>(kBitmapHeaderSize - have), header + have, false);
        }
    } else {
        // With no header part, one is built from the data part's number and value.
        BuildDefaultPictureHeader(dataNumber, dataValue, header);
    }

    CHostOutFile out(name);
    // Prefix and header go out before any data; on a failure the content is closed and Commit is
    // not reached.
    if (!out.Made() || !out.Write(kBitmapPrefix, sizeof kBitmapPrefix) || !out.Write(header, sizeof header)) {
        (void)store.CloseContent();
        return kGeneral;
    }
    store.SetPosition(dataAt);
    (void)store.CloseContent();
    std::uint32_t copied = 0;
    // An empty data part counts as whole even when it cannot be opened.
    bool whole = store.OpenEntry() != 0 || size == 0;
    std::uint8_t piece[kPiece];
    // Stops at the entry's size even if the content holds more.
    while (whole && copied < size) {
        const std::uint16_t got = store.ReadContent(kPiece, piece, false);
        if (got == 0) break;
        whole = out.Write(piece, got);
        copied += got;
    }
    (void)store.CloseContent();
    return whole && copied == size && out.Commit() ? 0 : kGeneral;
}

// ---- memory reads and the attribute calls --------------------------------------------

std::int16_t ReadPartToMemory(CObjectList* itemList, std::int32_t part, void* buffer) {
    if (!buffer) return kGeneral;
    CAttrValueStream stream(itemList);
    const std::uint32_t size = stream.PartSize(part);
    if (const std::int16_t opened = stream.Open(0, part); opened != 0) return opened;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t total = 0;
    // Part -1 becomes kPartCodeMinus1 here, so it is read unscrambled while the other parts are
    // read scrambled.
    const auto code = static_cast<std::uint32_t>(part);
    // Never more than the part's size: the buffer was sized by it.
    while (total < size) {
        // Example: a 1300-byte part is read as 512, 512 and 276 bytes when a piece is 512 bytes.
        const auto want = static_cast<std::uint16_t>(std::min<std::uint32_t>(kPiece, size - total));
        const std::int16_t got = stream.Get(code, want, out + total);
        if (got <= 0) break;
        total += static_cast<std::uint32_t>(got);
    }
    if (const std::int16_t closed = stream.Close(0); closed != 0) return closed;
    return total == size ? 0 : kGeneral;
}

namespace {

// Index i matches across both arrays and the record's slots: part0 is reached by kind 2 or part 0,
// part1 by 1, and partMinus1 by kPartCodeMinus1 or -1.
constexpr std::uint32_t kThreePartKinds[3] = {2, 1, kPartCodeMinus1};
constexpr std::int32_t kThreePartParts[3] = {0, 1, -1};

// Each call builds its own pair of streams over the list and drops them on return.
std::int16_t FileGet(CObjectList* list, std::uint32_t kind, void* target) {
    CAttrValueStream inner(list);
    CFileItemStream file(&inner);
    return file.Get(kind, 0, target);
}

std::int16_t FilePut(CObjectList* list, std::uint32_t kind, const void* source) {
    CAttrValueStream inner(list);
    CFileItemStream file(&inner);
    return file.Put(kind, 0, source);
}

// For kRequestThreePart each non-null slot names a host file to export to; for other requests it
// is a buffer filled from the part. Null slots are skipped.
std::int16_t ThreePartOut(CObjectList* list, std::uint32_t request, ThreePartRecord* record) {
    void** slots[3] = {&record->part0, &record->part1, &record->partMinus1};
    for (int i = 0; i < 3; ++i) {
        if (!*slots[i]) continue;
        const std::int16_t status = request == kRequestThreePart
                                        ? FileGet(list, kThreePartKinds[i], *slots[i])
                                        : ReadPartToMemory(list, kThreePartParts[i], *slots[i]);
        // A missing part is no error: the host sees a null pointer.
        if (status == kNoSuchPart)
            *slots[i] = nullptr;
        else if (status != 0)
            return status;
    }
    // value1 is fetched and stored before value0 is asked for, so a failure on value0 still leaves
    // value1 written.
    std::uint16_t value1 = 0;
    if (const std::int16_t status = FileGet(list, kFileKindValue1, &value1); status != 0) return status;
    // Only the low byte of part 1's value is kept.
    record->value1 = static_cast<std::uint8_t>(value1 & 0xFF);
    std::uint16_t value0 = 0;
    const std::int16_t status = FileGet(list, kFileKindValue0, &value0);
    if (status == 0) record->value0 = value0;
    return status;
}

// Imports the named parts in the order part0, part1, partMinus1, then writes the two values; the
// first failure returns, and parts already imported stay.
std::int16_t ThreePartIn(CObjectList* list, const ThreePartRecord* record) {
    const void* names[3] = {record->part0, record->part1, record->partMinus1};
    for (int i = 0; i < 3; ++i) {
        if (!names[i]) continue;
        if (const std::int16_t status = FilePut(list, kThreePartKinds[i], names[i]); status != 0) return status;
    }
    // Values go after the parts because a value is written into an existing entry: without part 0,
    // the value0 write gives kNoSuchPart.
    const std::uint16_t value0 = record->value0;
    if (const std::int16_t status = FilePut(list, kFileKindValue0, &value0); status != 0) return status;
    const std::uint16_t value1 = record->value1;
    if (const std::int16_t status = FilePut(list, kFileKindValue1, &value1); status != 0) return status;
    return 0;
}

// Picks the copy by the current item's type; an item whose type cannot be read, or whose type is
// not listed, is not answered.
std::int16_t ContentCopy(CObjectList* list, std::uint32_t request, void* buffer) {
    std::uint16_t type = 0;
    if (!list->GetAttribute(kItemAttrType, &type)) return kNotAnswered;
    switch (type) {
        case kItemTypeThreePart:
            // A file request on a three-part item exports part 0 by kind 2 into the named file.
            if (request == kRequestFile) return FileGet(list, 2, buffer);
            if (!buffer) return kGeneral;
            return ThreePartOut(list, request, static_cast<ThreePartRecord*>(buffer));
        case kItemTypeBitmap: {
            CBitmapByteStream bitmap(list);
            return bitmap.Get(kStreamBitmapFile, 0, buffer);
        }
        case kItemTypeFile:
            // The raw memory request exports unconverted; every other request exports with
            // kFileKindConverted, which converts a document part, with buffer taken as a file
            // name.
            return FileGet(list, request == kRequestMemoryRaw ? kFileKindUnconverted : kFileKindConverted, buffer);
        case kItemTypePcx: {
            if (!buffer) return kGeneral;
            CPcxReader reader(list);
            return reader.Get(kStreamWriteFile, 0, buffer);
        }
        default: return kNotAnswered;
    }
}

}  // namespace

namespace {

// Tells whether id is a content request for this direction: three-part and file both ways, sizes
// and memory reads on get only, raw import and pcx on set only.
bool ContentRequest(std::uint32_t id, bool get) {
    switch (id) {
        case kRequestThreePart:
        case kRequestFile: return true;
        case kRequestSize0:
        case kRequestSize1:
        case kRequestSizeMinus1:
        case kRequestMemory:
        case kRequestMemoryRaw: return get;
        case kRequestImportRaw:
        case kRequestPcx: return !get;
        default: return false;
    }
}

}  // namespace

// Content requests on item lists are answered here; other requests, and every object that is not
// an item list, go to the object's own GetAttribute.
std::int16_t MeGetAttribute(CAttrObject* object, std::uint32_t id, void* buffer) {
    if (!object) return kNotAnswered;
    if (object->Kind() == kKindItems && ContentRequest(id, true)) {
        auto* list = static_cast<CObjectList*>(object);
        // Without a current item the part store would see the whole message.
        if (list->Current() == 0) return kNotAnswered;
        switch (id) {
            case kRequestSize0:
            case kRequestSize1:
            case kRequestSizeMinus1: {
                if (!buffer) return kGeneral;
                CAttrValueStream stream(list);
                // A missing part reports size 0, the same as an empty one.
                const std::uint32_t size = stream.PartSize(id == kRequestSize0 ? 0 : id == kRequestSize1 ? 1 : -1);
                // The size goes out as a raw std::uint32_t, so buffer must hold 4 bytes.
                std::memcpy(buffer, &size, sizeof size);
                return 0;
            }
            case kRequestThreePart:
            case kRequestFile:
            case kRequestMemory:
            case kRequestMemoryRaw: return ContentCopy(list, id, buffer);
            default: break;
        }
    }
    void* answered = object->GetAttribute(id, buffer);
    // Answered only when GetAttribute returns the very buffer it was given; null or any other
    // pointer gives kNotAnswered.
    return answered != nullptr && answered == buffer ? 0 : kNotAnswered;
}

std::int16_t MeSetAttribute(CAttrObject* object, std::uint32_t id, const void* buffer) {
    // A null object gives kGeneral here, not kNotAnswered as on the get side.
    if (!object) return kGeneral;
    if (object->Kind() == kKindItems && ContentRequest(id, false)) {
        auto* list = static_cast<CObjectList*>(object);
        if (list->Current() == 0) return kNotAnswered;
        switch (id) {
            case kRequestImportRaw:
            case kRequestFile: return FilePut(list, id, buffer);
            case kRequestPcx: return PcxStoreItem(list, static_cast<const char*>(buffer));
            case kRequestThreePart:
                if (!buffer) return kGeneral;
                return ThreePartIn(list, static_cast<const ThreePartRecord*>(buffer));
            default: break;
        }
    }
    // Everything that is not a set-side content request on an item list goes to the object's own
    // SetAttribute, whose status is returned as it is.
    return object->SetAttribute(id, buffer);
}

}  // namespace orvo::postoffice
