/*
 * Implements the Get paths of the stream family. The base class passes every call to an optional
 * inner stream. CContentByteStream serves an item's stored PCX part as one header read, followed
 * by a buffered walk over 512-byte blocks. The two line streams run-length code or decode one
 * picture line by pulling single bytes from a source stream. In CContentByteStream, Get, Seek and
 * Tell share one cursor: left_ counts content not yet read into block_, inBlock_ counts the unread
 * bytes there, and read_ is the next index.
 */
#include "postoffice/objects/byte_stream.h"

#include <algorithm>
#include <cstring>

#include "postoffice/objects/item_store.h"

namespace orvo::postoffice {

std::int16_t CByteStream::Open(std::uint16_t mode, std::int32_t part) { return inner_ ? inner_->Open(mode, part) : 0; }

std::int16_t CByteStream::Close(std::int32_t part) { return inner_ ? inner_->Close(part) : 0; }

std::int16_t CByteStream::Create(std::int32_t part) { return inner_ ? inner_->Create(part) : 0; }

std::int16_t CByteStream::Get(std::uint32_t operation, std::uint16_t length, void* target) {
    // With no inner stream, the whole length is reported as moved, yet target is never touched.
    return inner_ ? inner_->Get(operation, length, target) : static_cast<std::int16_t>(length);
}

std::int16_t CByteStream::Put(std::uint32_t operation, std::uint16_t length, const void* source) {
    return inner_ ? inner_->Put(operation, length, source) : static_cast<std::int16_t>(length);
}

// ---- CContentByteStream ----------------------------------------------------

CContentByteStream::CContentByteStream(CObjectList* itemList)
    : owned_(std::make_unique<CItemStore>(itemList)), store_(owned_.get()) {}

CContentByteStream::CContentByteStream(CItemStore* store) : store_(store) {}

CContentByteStream::~CContentByteStream() = default;

// Runs on every header read and on the first word or byte read, so each restart measures the part
// again. On failure total_ becomes 0, so a later Seek fails and the word or byte path refuses the
// part.
bool CContentByteStream::OpenFirstPart() {
    if (!store_ || store_->First() == 0 || store_->OpenEntry() == 0) {
        total_ = 0;
        sized_ = true;
        return false;
    }
    total_ = store_->ContentSize();
    sized_ = true;
    return true;
}

bool CContentByteStream::NextByte(std::uint8_t* byte) {
    // Refills only once the buffer is empty. After a Seek past the data inBlock_ can be negative,
    // and that also counts as empty.
    if (inBlock_ <= 0) {
        if (left_ <= 0) return false;
        // Reads one block at most, and less near the end: with left_ at 700, the first refill asks
        // for 512 and the next for 188.
        const auto want = static_cast<std::uint16_t>(std::min<std::int32_t>(left_, kContentBlockSize));
        const std::uint16_t got = store_->ReadScrambled(want, block_);
        read_ = 0;
        inBlock_ = static_cast<std::int16_t>(got);
        // A short block is the last: its valid bytes are served, then nothing.
        left_ = got < want ? 0 : left_ - got;
        if (got == 0) return false;
    }
    *byte = block_[read_++];
    --inBlock_;
    return true;
}

std::int16_t CContentByteStream::Get(std::uint32_t operation, std::uint16_t length, void* target) {
    if (!store_ || !target) return 0;
    switch (operation) {
        case kStreamHeader: {
            if (length != kPcxHeaderSize) return 0;
            // The header is read from offset 0 straight into the caller's buffer, without going
            // through block_.
            if (!OpenFirstPart() || store_->Seek(0, 0) != 0) return 0;
            const std::uint16_t got = store_->ReadScrambled(kPcxHeaderSize, target);
            // started_ is not touched here. Before the first word or byte request it is still
            // unset, so that request reopens the part and seeks to offset 128 before serving.
            left_ = static_cast<std::int32_t>(std::min<std::uint32_t>(total_, 0x7FFFFFFF));
            return static_cast<std::int16_t>(got);
        }
        case kStreamWord:
        case kStreamByte: {
            if (length != (operation == kStreamWord ? 4 : 1)) return 0;
            if (!started_) {
                started_ = 1;
                inBlock_ = 0;
                left_ = 0;
                // started_ is set before these checks. A part that fails to open, or holds only a
                // header, leaves left_ and inBlock_ at 0, so word and byte requests answer 0
                // without reading the store until a header or Seek call changes the cursor.
                if (!OpenFirstPart() || total_ <= kPcxHeaderSize || store_->Seek(kPcxHeaderSize, 0) != 0) return 0;
                left_ = static_cast<std::int32_t>(std::min<std::uint32_t>(total_ - kPcxHeaderSize, 0x7FFFFFFF));
            }
            auto* out = static_cast<std::uint8_t*>(target);
            if (operation == kStreamByte) return NextByte(out) ? 1 : 0;
            // A word needs four valid bytes; fewer give 0 and are kept.
            if (std::max<std::int32_t>(inBlock_, 0) + left_ < 4) return 0;
            for (int i = 0; i < 4; ++i)
                if (!NextByte(out + i)) return 0;
            return 4;
        }
        // Reads from wherever the store stands, bypassing block_ and leaving the buffered cursor
        // as it was.
        case kStreamRaw: return static_cast<std::int16_t>(store_->ReadScrambled(length, target));
        default: return 0;
    }
}

std::int16_t CContentByteStream::Seek(std::uint32_t position) {
    if (!store_) return -1;
    // Measures the part only if no header, word or byte request has done so yet, so that total_
    // holds a real bound for the check below.
    if (!sized_) OpenFirstPart();
    // Whatever happens below, a failure serves nothing afterwards.
    const auto fail = [this] {
        started_ = 1;
        inBlock_ = 0;
        left_ = 0;
        return std::int16_t{-1};
    };
    if (position < kPcxHeaderSize) return fail();
    // Rounds down to the same block grid that word and byte reads use after the header: position
    // 700 gives start 640, which is 128 + 1 × 512.
    const std::uint32_t start = kPcxHeaderSize + (position - kPcxHeaderSize) / kContentBlockSize * kContentBlockSize;
    if (start >= total_ || store_->Seek(start, 0) != 0) return fail();
    const std::uint32_t after = total_ - start;
    const auto length = static_cast<std::uint16_t>(std::min<std::uint32_t>(after, kContentBlockSize));
    const std::uint16_t got = store_->ReadScrambled(length, block_);
    // The block must read whole, because inBlock_ and Tell assume that all length bytes are
    // buffered.
    if (got < length) return fail();
    started_ = 1;
    left_ = static_cast<std::int32_t>(std::min<std::uint32_t>(after - length, 0x7FFFFFFF));
    // Continuing with position 700 and total_ 1000: after is 360, length 360, read_ 60, inBlock_
    // 300 and left_ 0. A position past the end but inside the last block makes inBlock_ negative,
    // so nothing is served.
    read_ = static_cast<std::uint16_t>((position - kPcxHeaderSize) % kContentBlockSize);
    inBlock_ = static_cast<std::int16_t>(length - read_);
    return 0;
}

std::uint32_t CContentByteStream::Tell() const {
    // The store's position less the bytes still unread in block_. With the store standing after a
    // 360-byte block read at 640 and inBlock_ at 300, this gives 700.
    return store_ ? static_cast<std::uint32_t>(static_cast<std::int64_t>(store_->Tell()) - inBlock_) : 0;
}

// ---- CMemoryStream ---------------------------------------------------------

std::int16_t CMemoryStream::Get(std::uint32_t operation, std::uint16_t length, void* target) {
    // Only operation 1 codes anything. A zero length gives 0 before the source is read.
    if (operation != kStreamLine || !source_ || !target || length == 0) return 0;
    auto* out = static_cast<std::uint8_t*>(target);
    std::uint16_t written = 0;
    std::uint8_t current = 0;
    if (source_->Get(kStreamRawByte, 1, &current) != 1) return 0;
    // consumed counts source bytes taken, so a line never draws more than length bytes.
    std::uint16_t consumed = 1;
    for (;;) {
        std::uint8_t run = 1;
        std::uint8_t next = 0;
        bool more = false;
        while (consumed < length) {
            // The source's end drops the run being gathered.
            if (source_->Get(kStreamRawByte, 1, &next) != 1) return static_cast<std::int16_t>(written);
            ++consumed;
            // A count stops at 63, the most six bits can hold. A 64th equal byte starts a new run
            // of the same value.
            if (next == current && run < 63) {
                ++run;
            } else {
                more = true;
                break;
            }
        }
        // A lone byte below 0xC0 is written bare. A run, or any byte with both top bits set, gets
        // a count byte first so that it cannot be read as a count. Each source byte therefore
        // costs at most two code bytes.
        if (run > 1 || current >= 0xC0) out[written++] = static_cast<std::uint8_t>(0xC0 + run);
        out[written++] = current;
        // more is false once the line's length is reached, so the run just written was the last
        // one.
        if (!more) return static_cast<std::int16_t>(written);
        // next has already been counted in consumed and becomes the first byte of the new run.
        current = next;
    }
}

// ---- CBufferStream ---------------------------------------------------------

std::int16_t CBufferStream::Get(std::uint32_t operation, std::uint16_t length, void* target) {
    // Operation 1 keeps the coding and operation 10 expands it. Both read code from the source one
    // byte at a time through operation 6.
    if ((operation != kStreamLine && operation != kStreamDecodedLine) || !source_ || !target) return 0;
    const bool copy = operation == kStreamLine;
    auto* out = static_cast<std::uint8_t*>(target);
    std::uint32_t decoded = 0, written = 0;
    // length bounds the decoded bytes, not the output bytes. In copy mode the output may reach 2 ×
    // length.
    while (decoded < length) {
        std::uint8_t code = 0;
        // The end of the source ends the line short, and what was gathered so far is returned.
        if (source_->Get(kStreamByte, 1, &code) != 1) break;
        if (code < 0xC0) {
            out[written++] = code;
            ++decoded;
            continue;
        }
        std::uint8_t value = 0;
        // A count byte with no value byte after it is dropped.
        if (source_->Get(kStreamByte, 1, &value) != 1) break;
        // A zero-length run ends the line; one past the line is cut to it.
        const std::uint32_t run = std::min<std::uint32_t>(code & 0x3F, length - decoded);
        if (run == 0) break;
        if (copy) {
            // The count written is the cut one, so a copied line decodes to exactly length bytes:
            // 0xC5 7 on a 3-byte line is copied as 0xC3 7.
            out[written++] = static_cast<std::uint8_t>(0xC0 + run);
            out[written++] = value;
        } else {
            std::memset(out + written, value, run);
            written += run;
        }
        decoded += run;
    }
    return static_cast<std::int16_t>(copy ? written : decoded);
}

}  // namespace orvo::postoffice
