/*
 * Holds MIDI events in a doubly linked list kept in tick order, and reads and writes Standard MIDI
 * Files around it. The Add functions allocate an event and insert it by tick. The reader walks a
 * file image through a shared MidiReadState (position, bytes left in the current chunk, error
 * text, work counts), builds one list per track and merges them. The writer streams a list into a
 * byte vector through a MidiTrackWriter, which counts chunk bytes, tracks running status and
 * patches each chunk length at the end. Results are kMidiOk, kMidiFormatError or kMidiNoMemory,
 * with allocation failures caught and turned into the last.
 */
#include "converters/audio/midi.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace orvo::audio {

// ---- the list ----------------------------------------------------------------

MidiEventList::MidiEventList(MidiEventList&& o) noexcept
    : first_(std::exchange(o.first_, nullptr)),
      last_(std::exchange(o.last_, nullptr)),
      hint_(std::exchange(o.hint_, nullptr)),
      size_(std::exchange(o.size_, 0)) {}

// The self check keeps Clear from deleting the very events about to be taken. Otherwise the
// current events are freed first, then the other list's are taken and the other is left empty.
MidiEventList& MidiEventList::operator=(MidiEventList&& o) noexcept {
    if (this != &o) {
        Clear();
        first_ = std::exchange(o.first_, nullptr);
        last_ = std::exchange(o.last_, nullptr);
        hint_ = std::exchange(o.hint_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

void MidiEventList::Clear() {
    // A loop, not recursion: lists of millions of events must not use the stack.
    MidiEvent* e = first_;
    while (e) {
        MidiEvent* n = e->next;
        delete e;
        e = n;
    }
    // The hint is cleared too, so no later Insert starts its walk from a freed event.
    first_ = last_ = hint_ = nullptr;
    size_ = 0;
}

// Constant time; the caller must know the tick is not below the last one, as Insert checks. The
// new node becomes the hint for the next Insert.
void MidiEventList::Append(MidiEvent* node) {
    node->next = nullptr;
    node->previous = last_;
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    hint_ = node;
    ++size_;
}

// Keeps ticks non-decreasing and puts a new event after all events of the same tick, so events
// given in order keep that order. Example: with ticks 0, 5, 5, 9, a new 5 lands between the second
// 5 and the 9. Only a tick strictly below the first goes to the front.
void MidiEventList::Insert(MidiEvent* node) {
    if (!first_ || node->tick >= last_->tick) {
        Append(node);
        return;
    }
    // Every path below links the node in, so the count is raised once here.
    ++size_;
    if (node->tick < first_->tick) {
        node->previous = nullptr;
        node->next = first_;
        first_->previous = node;
        first_ = node;
        hint_ = node;
        return;
    }
    // Here first.tick <= tick < last.tick: find the last event with a tick
    // not above the new one, walking from the previous insertion.
    MidiEvent* p = hint_ ? hint_ : first_;
    // From a hint at or below the tick the walk goes forward, otherwise backward. Events added
    // near each other therefore cost short walks rather than a scan from the front.
    if (p->tick <= node->tick) {
        while (p->next && p->next->tick <= node->tick) p = p->next;
    } else {
        while (p->tick > node->tick) p = p->previous;  // stops: first.tick <= tick
    }
    node->previous = p;
    node->next = p->next;
    p->next->previous = node;  // p is not the last: last.tick > tick
    p->next = node;
    hint_ = node;
}

// A stable merge in linear time: on equal ticks this list's event comes first, because b is taken
// only when strictly earlier. All of later's nodes move here without allocation, leaving later
// empty. The hint is dropped, so the next Insert starts from the front.
void MidiEventList::MergeFrom(MidiEventList& later) {
    if (later.empty()) return;
    if (empty()) {
        *this = std::move(later);
        return;
    }
    MidiEvent* a = first_;
    MidiEvent* b = later.first_;
    MidiEvent* head = nullptr;
    MidiEvent* tail = nullptr;
    auto take = [&](MidiEvent*& from) {
        MidiEvent* n = from;
        from = from->next;
        n->previous = tail;
        n->next = nullptr;
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
    };
    while (a && b) take(b->tick < a->tick ? b : a);
    while (a) take(a);
    while (b) take(b);
    first_ = head;
    last_ = tail;
    size_ += later.size_;
    hint_ = nullptr;
    later.first_ = later.last_ = later.hint_ = nullptr;
    later.size_ = 0;
}

// The number of data bytes after a channel status. It is 2 for note off, note on, key pressure,
// control change and pitch bend, and 1 for program change and channel pressure. It is 0 for system
// bytes F0..FF and for bytes below 0x80, which are no status at all. Example: 0xC5 gives 1.
int MidiChannelDataLength(std::uint8_t status) {
    switch (status >> 4) {
        case 0x8:
        case 0x9:
        case 0xA:
        case 0xB:
        case 0xE: return 2;
        case 0xC:
        case 0xD: return 1;
        default: return 0;
    }
}

// ---- building ------------------------------------------------------------------

namespace {
// If copying the data throws, the half-built event is deleted before the exception goes on, so
// nothing leaks; on success the caller receives the event to own.
MidiEvent* NewEvent(std::uint32_t tick, std::uint8_t status, std::uint8_t kind, std::uint8_t channel,
                    bytes::ConstSpan data) {
    auto* e = new MidiEvent;
    e->kind = kind;
    e->tick = tick;
    e->status = status;
    e->channel = channel;
    try {
        e->data.assign(data.begin(), data.end());
    } catch (...) {
        delete e;
        throw;
    }
    return e;
}
}  // namespace

// Ownership of the new event passes to the list; only allocation failure is turned into
// kMidiNoMemory.
int MidiInsertEvent(std::uint32_t tick, std::uint8_t status, std::uint8_t kind, std::uint8_t channel,
                    bytes::ConstSpan data, MidiEventList& list) {
    try {
        list.Insert(NewEvent(tick, status, kind, channel, data));
        return kMidiOk;
    } catch (const std::bad_alloc&) {
        return kMidiNoMemory;
    }
}

int MidiAddEvent(std::uint32_t tick, std::uint8_t status, std::uint8_t kind, std::uint8_t channel,
                 bytes::ConstSpan data, MidiEventList& list) {
    return MidiInsertEvent(tick, status, kind, channel, data, list);
}

namespace {
// n says how many of a and b are kept: 1 for program change and channel pressure, 2 otherwise. The
// status is stored as the bare type nibble, and the channel is masked to 0..15 and stored apart
// from it.
int AddChannel(std::uint32_t tick, std::uint8_t status, std::uint8_t channel, std::uint8_t a, std::uint8_t b, int n,
               MidiEventList& list) {
    const std::uint8_t d[2] = {a, b};
    return MidiInsertEvent(tick, status, kMidiChannel, channel & 0x0F, bytes::ConstSpan(d, n), list);
}
}  // namespace

int MidiAddNoteOff(std::uint32_t t, std::uint8_t c, std::uint8_t k, std::uint8_t v, MidiEventList& l) {
    return AddChannel(t, 0x80, c, k, v, 2, l);
}
int MidiAddNoteOn(std::uint32_t t, std::uint8_t c, std::uint8_t k, std::uint8_t v, MidiEventList& l) {
    return AddChannel(t, 0x90, c, k, v, 2, l);
}
int MidiAddKeyPressure(std::uint32_t t, std::uint8_t c, std::uint8_t k, std::uint8_t p, MidiEventList& l) {
    return AddChannel(t, 0xA0, c, k, p, 2, l);
}
int MidiAddControlChange(std::uint32_t t, std::uint8_t c, std::uint8_t n, std::uint8_t v, MidiEventList& l) {
    return AddChannel(t, 0xB0, c, n, v, 2, l);
}
int MidiAddProgramChange(std::uint32_t t, std::uint8_t c, std::uint8_t p, MidiEventList& l) {
    return AddChannel(t, 0xC0, c, p, 0, 1, l);
}
int MidiAddChannelPressure(std::uint32_t t, std::uint8_t c, std::uint8_t p, MidiEventList& l) {
    return AddChannel(t, 0xD0, c, p, 0, 1, l);
}
int MidiAddPitchBend(std::uint32_t t, std::uint8_t c, std::uint8_t lo, std::uint8_t hi, MidiEventList& l) {
    return AddChannel(t, 0xE0, c, lo, hi, 2, l);
}

int MidiAddMetaEvent(std::uint32_t tick, std::uint8_t type, bytes::ConstSpan data, MidiEventList& list) {
    return MidiInsertEvent(tick, type, kMidiMeta, 0, data, list);
}
int MidiAddSequenceNumber(std::uint32_t tick, std::uint16_t number, MidiEventList& list) {
    // Two bytes, high first.
    const std::uint8_t d[2] = {static_cast<std::uint8_t>(number >> 8), static_cast<std::uint8_t>(number)};
    return MidiAddMetaEvent(tick, 0x00, d, list);
}
int MidiAddTempo(std::uint32_t tick, std::uint32_t us, MidiEventList& list) {
    // Only the low 24 bits of us are kept; e.g. 500000 becomes 07 A1 20.
    const std::uint8_t d[3] = {static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
                               static_cast<std::uint8_t>(us)};
    return MidiAddMetaEvent(tick, 0x51, d, list);
}
int MidiAddSmpteOffset(std::uint32_t tick, const std::uint8_t (&five)[5], MidiEventList& list) {
    return MidiAddMetaEvent(tick, 0x54, five, list);
}
int MidiAddTimeSignature(std::uint32_t tick, const std::uint8_t (&four)[4], MidiEventList& list) {
    return MidiAddMetaEvent(tick, 0x58, four, list);
}
int MidiAddKeySignature(std::uint32_t tick, std::uint8_t sf, std::uint8_t mi, MidiEventList& list) {
    const std::uint8_t d[2] = {sf, mi};
    return MidiAddMetaEvent(tick, 0x59, d, list);
}
// The data is the whole message starting with its status byte. The writer sends data[0] first and
// then the length of the rest, as the F0-led array in MidiWriteMasterVolume shows.
int MidiAddSysEx(std::uint32_t tick, bytes::ConstSpan data, MidiEventList& list) {
    return MidiInsertEvent(tick, 0xF0, kMidiSysEx, 0, data, list);
}

void MidiFreeEventList(MidiEventList& list) { list.Clear(); }

// ---- reading ---------------------------------------------------------------------

void MidiReportError(MidiReadState& s, std::string_view text) {
    // The report is optional; each error overwrites the previous text, so the last failure is the
    // one kept.
    if (s.report) s.report->assign(text);
}

std::uint32_t MidiPack32(std::span<const std::uint8_t, 4> four) { return bytes::GetBE32(four, 0); }
std::uint16_t MidiPack16(std::span<const std::uint8_t, 2> two) { return bytes::GetBE16(two, 0); }

namespace {
// A byte of the file outside any track chunk.
bool FileByte(MidiReadState& s, std::uint8_t& b) {
    if (s.pos >= s.image.size()) return false;
    b = s.image[s.pos++];
    return true;
}
}  // namespace

bool MidiRead32(MidiReadState& s, std::uint32_t& v) {
    // pos above the size is tested first so that size - pos cannot wrap.
    if (s.pos > s.image.size() || s.image.size() - s.pos < 4) return false;
    v = MidiPack32(s.image.subspan(s.pos).first<4>());
    s.pos += 4;
    return true;
}

bool MidiRead16(MidiReadState& s, std::uint16_t& v) {
    if (s.pos > s.image.size() || s.image.size() - s.pos < 2) return false;
    v = MidiPack16(s.image.subspan(s.pos).first<2>());
    s.pos += 2;
    return true;
}

int MidiExpectTag(MidiReadState& s, const char* tag) {
    // Bytes are consumed up to the mismatch; tag must have at least four characters.
    for (int i = 0; i < 4; ++i) {
        std::uint8_t b;
        if (!FileByte(s, b) || b != static_cast<std::uint8_t>(tag[i])) {
            MidiReportError(s, std::string("expecting ") + tag);
            return kMidiFormatError;
        }
    }
    return kMidiOk;
}

bool MidiReadTrackByte(MidiReadState& s, std::uint8_t& b) {
    // The chunk's length was checked against the file when it was entered;
    // the file bound is checked again all the same.
    if (s.remaining == 0 || s.pos >= s.image.size()) return false;
    --s.remaining;
    b = s.image[s.pos++];
    return true;
}

bool MidiReadVarLen(MidiReadState& s, std::uint32_t& v) {
    // At most four bytes: a fifth would carry more than 28 bits, and an
    // endless run of continuation bytes must end.
    v = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t b;
        if (!MidiReadTrackByte(s, b)) return false;
        // Example: the bytes 81 10 give (1 << 7) | 0x10 = 144.
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    MidiReportError(s, "variable-length quantity too long");
    return false;
}

// Capacity is rounded up to a whole multiple of 128: needing 129 reserves 256. The max_size - 127
// test keeps that rounding from overflowing. The largest capacity reached is recorded so callers
// can see what a file cost.
int MidiBufferGrow(bytes::Bytes& buffer, std::size_t needed, MidiReadState& s) {
    if (needed <= buffer.capacity()) return kMidiOk;
    if (needed > buffer.max_size() - 127) {
        MidiReportError(s, "malloc\terror!");
        return kMidiNoMemory;
    }
    try {
        buffer.reserve((needed + 127) / 128 * 128);  // whole 128-byte steps
    } catch (const std::exception&) {
        MidiReportError(s, "malloc\terror!");
        return kMidiNoMemory;
    }
    s.work.largestBuffer = std::max(s.work.largestBuffer, buffer.capacity());
    return kMidiOk;
}

int MidiBufferAppend(bytes::Bytes& buffer, bytes::ConstSpan data, MidiReadState& s) {
    // Checks that size + data.size() cannot overflow before that sum is computed.
    if (data.size() > buffer.max_size() - buffer.size()) {
        MidiReportError(s, "malloc\terror!");
        return kMidiNoMemory;
    }
    if (int r = MidiBufferGrow(buffer, buffer.size() + data.size(), s)) return r;
    buffer.insert(buffer.end(), data.begin(), data.end());
    return kMidiOk;
}

int MidiReadHeaderChunk(MidiReadState& s, MidiHeader& h) {
    if (int r = MidiExpectTag(s, "MThd")) return r;
    std::uint32_t len;
    // A length under 6 or beyond the file is refused, which also guarantees the six bytes the
    // three unchecked 16-bit reads below need.
    if (!MidiRead32(s, len) || len < 6 || len > s.image.size() - s.pos) {
        MidiReportError(s, "bad header length");
        return kMidiFormatError;
    }
    const std::size_t end = s.pos + len;
    MidiRead16(s, h.format);
    MidiRead16(s, h.tracks);
    MidiRead16(s, h.division);
    // Example: a declared length of 8 skips the two bytes after the division.
    s.pos = end;  // bytes beyond the sixth are skipped
    return kMidiOk;
}

// Rebuilds a channel event from its combined status byte. Statuses outside 0x80..0xEF give
// kMidiFormatError without adding anything.
int MidiAddChannelMessage(std::uint32_t tick, std::uint8_t status, std::uint8_t first, std::uint8_t second,
                          MidiEventList& list) {
    const std::uint8_t ch = status & 0x0F;
    switch (status & 0xF0) {
        case 0x80: return MidiAddNoteOff(tick, ch, first, second, list);
        case 0x90: return MidiAddNoteOn(tick, ch, first, second, list);
        case 0xA0: return MidiAddKeyPressure(tick, ch, first, second, list);
        case 0xB0: return MidiAddControlChange(tick, ch, first, second, list);
        case 0xC0: return MidiAddProgramChange(tick, ch, first, list);
        case 0xD0: return MidiAddChannelPressure(tick, ch, first, list);
        case 0xE0: return MidiAddPitchBend(tick, ch, first, second, list);
        default: return kMidiFormatError;
    }
}

int MidiAddMetaFromFile(std::uint32_t tick, std::uint8_t type, bytes::ConstSpan d, MidiEventList& list) {
    // The fixed-size types keep their fixed byte count: missing bytes read
    // as 0, extra ones are dropped.
    auto at = [&](std::size_t i) -> std::uint8_t { return i < d.size() ? d[i] : 0; };
    switch (type) {
        case 0x00: return MidiAddSequenceNumber(tick, static_cast<std::uint16_t>(at(0) << 8 | at(1)), list);
        case 0x2F: return kMidiOk;  // one end of track closes the written track
        // Example: a tempo event carrying only 07 A1 becomes 0x07A100.
        case 0x51: return MidiAddTempo(tick, std::uint32_t{at(0)} << 16 | at(1) << 8 | at(2), list);
        case 0x54: {
            const std::uint8_t f[5] = {at(0), at(1), at(2), at(3), at(4)};
            return MidiAddSmpteOffset(tick, f, list);
        }
        case 0x58: {
            const std::uint8_t f[4] = {at(0), at(1), at(2), at(3)};
            return MidiAddTimeSignature(tick, f, list);
        }
        case 0x59: return MidiAddKeySignature(tick, at(0), at(1), list);
        default: return MidiAddMetaEvent(tick, type, d, list);
    }
}

namespace {
// n data bytes of the current chunk appended to `into`.
int ReadData(MidiReadState& s, std::uint32_t n, bytes::Bytes& into) {
    // Both bounds are checked: n must fit in what is left of the chunk and in what is left of the
    // file.
    if (n > s.remaining || n > s.image.size() - s.pos) {
        MidiReportError(s, "length beyond the chunk");
        return kMidiFormatError;
    }
    if (int r = MidiBufferAppend(into, s.image.subspan(s.pos, n), s)) return r;
    s.pos += n;
    s.remaining -= n;
    return kMidiOk;
}
}  // namespace

// Reads one MTrk chunk into list, each event at its absolute tick. Time is summed in 64 bits, so a
// run of large deltas is caught by the range test before it can wrap. Running status is set only
// by channel statuses. A data byte where a status is expected reuses the running status, and that
// byte is then the message's first data byte.
int MidiReadTrackChunk(MidiReadState& s, MidiEventList& list) {
    if (int r = MidiExpectTag(s, "MTrk")) return r;
    std::uint32_t len;
    if (!MidiRead32(s, len) || len > s.image.size() - s.pos) {
        MidiReportError(s, "track length beyond the file");
        return kMidiFormatError;
    }
    s.remaining = len;
    std::uint64_t time = 0;
    std::uint8_t running = 0;
    bytes::Bytes data;
    while (s.remaining > 0) {
        // Counts each event begun, including one that then fails.
        ++s.work.events;
        std::uint32_t delta;
        if (!MidiReadVarLen(s, delta)) return kMidiFormatError;
        time += delta;
        if (time > kMidiMaxVarLen) {
            // Beyond this no delta of the merged track could be written.
            MidiReportError(s, "track time out of range");
            return kMidiFormatError;
        }
        const auto tick = static_cast<std::uint32_t>(time);
        std::uint8_t b;
        if (!MidiReadTrackByte(s, b)) return kMidiFormatError;
        std::uint8_t status;
        bool haveFirst = false;
        if (b & 0x80) {
            status = b;
            if (b < 0xF0) running = b;
        } else {
            if (running == 0) {
                MidiReportError(s, "unexpected running status");
                return kMidiFormatError;
            }
            status = running;
            haveFirst = true;
        }
        // The buffer is reused for every event, so its capacity only grows to the largest event.
        data.clear();
        if (status < 0xF0) {
            const int n = MidiChannelDataLength(status);
            // Zeroing d lets a one-byte message pass the high-bit test and store 0 as its unused
            // second byte.
            std::uint8_t d[2] = {0, 0};
            if (haveFirst)
                d[0] = b;
            else if (!MidiReadTrackByte(s, d[0]))
                return kMidiFormatError;
            if (n == 2 && !MidiReadTrackByte(s, d[1])) return kMidiFormatError;
            // A data byte with its high bit set would be read back as a
            // status byte once written: the file is corrupt.
            if ((d[0] | d[1]) & 0x80) {
                MidiReportError(s, "status byte inside a channel message");
                return kMidiFormatError;
            }
            if (int r = MidiAddChannelMessage(tick, status, d[0], d[1], list)) return r;
        } else if (status == 0xF0 || status == 0xF7) {
            std::uint32_t n;
            // data holds the status byte and then the payload, the layout that MidiAddSysEx and
            // the writer use.
            if (int r = MidiBufferAppend(data, bytes::ConstSpan(&status, 1), s)) return r;
            if (!MidiReadVarLen(s, n)) return kMidiFormatError;
            if (int r = ReadData(s, n, data)) return r;
            // An F7 packet is kept only when it ends a divided message.
            if (status == 0xF0 || (n > 0 && data.back() == 0xF7))
                if (int r = MidiInsertEvent(tick, 0xF0, kMidiSysEx, 0, data, list)) return r;
        } else if (status == 0xFF) {
            std::uint8_t type;
            std::uint32_t n;
            // The type byte and length are read, then the data; a length past the chunk fails in
            // ReadData.
            if (!MidiReadTrackByte(s, type) || !MidiReadVarLen(s, n)) return kMidiFormatError;
            if (int r = ReadData(s, n, data)) return r;
            if (int r = MidiAddMetaFromFile(tick, type, data, list)) return r;
        } else {
            MidiReportError(s, "unknown status");
            return kMidiFormatError;
        }
    }
    return kMidiOk;
}

namespace {
// Reads into local lists and a local header, so a failing chunk returns before list or header are
// touched. Events already in list are put first, so on equal ticks they precede the file's events,
// and earlier tracks precede later ones. The reserve leaves room for that extra list.
int ReadHeaderAndTracks(MidiReadState& s, MidiEventList& list, MidiHeader& header) {
    MidiHeader h;
    if (int r = MidiReadHeaderChunk(s, h)) return r;
    try {
        // Each track is read into a list of its own (appends only, as ticks
        // within a track never go back), then the tracks are merged pairwise:
        // linear per level, so many long tracks never cost quadratic time.
        std::vector<MidiEventList> runs;
        runs.reserve(std::size_t{h.tracks} + 1);
        for (unsigned t = 0; t < h.tracks; ++t) {
            runs.emplace_back();
            if (int r = MidiReadTrackChunk(s, runs.back())) return r;
        }
        if (!list.empty()) runs.insert(runs.begin(), std::move(list));
        // Each round merges neighbours 0+1, 2+3 and so on, then packs the results to the front: 5
        // lists become 3, then 2, then 1.
        while (runs.size() > 1) {
            std::size_t out = 0;
            for (std::size_t i = 0; i < runs.size(); i += 2) {
                if (i + 1 < runs.size()) runs[i].MergeFrom(runs[i + 1]);
                if (out != i) runs[out] = std::move(runs[i]);
                ++out;
            }
            runs.resize(out);
        }
        if (!runs.empty()) list = std::move(runs.front());
    } catch (const std::bad_alloc&) {
        MidiReportError(s, "malloc\terror!");
        return kMidiNoMemory;
    }
    header = h;
    return kMidiOk;
}
}  // namespace

int MidiReadFile(bytes::ConstSpan image, MidiEventList& list, MidiHeader& header, std::string* report,
                 MidiReadWork* work) {
    MidiReadState s(image, report);
    const int r = ReadHeaderAndTracks(s, list, header);
    // work receives the counts even when reading fails, showing how far the reader got.
    if (work) *work = s.work;
    return r;
}

// ---- writing -------------------------------------------------------------------------

void MidiWriteByte(std::uint8_t b, MidiTrackWriter& w) {
    // counter counts bytes since BeginTrackChunk reset it and becomes the chunk length. push_back
    // may throw bad_alloc, which MidiWriteFile catches.
    w.out->push_back(b);
    ++w.counter;
}

void MidiWrite16(std::uint16_t v, MidiTrackWriter& w) {
    MidiWriteByte(static_cast<std::uint8_t>(v >> 8), w);
    MidiWriteByte(static_cast<std::uint8_t>(v), w);
}

void MidiWrite32(std::uint32_t v, MidiTrackWriter& w) {
    MidiWrite16(static_cast<std::uint16_t>(v >> 16), w);
    MidiWrite16(static_cast<std::uint16_t>(v), w);
}

// Collects 7-bit groups low first and writes them high first, with the top bit set on every group
// but the last. Example: 144 gives groups 0x10, 0x01 and writes 81 10; 0 writes a single 00.
// Values past kMidiMaxVarLen are refused before anything is written.
int MidiWriteVarLen(std::uint32_t value, MidiTrackWriter& w) {
    if (value > kMidiMaxVarLen) return kMidiFormatError;
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (n > 1) MidiWriteByte(groups[--n] | 0x80, w);
    MidiWriteByte(groups[0], w);
    return kMidiOk;
}

namespace {
void WriteTag(const char* tag, MidiTrackWriter& w) {
    for (int i = 0; i < 4; ++i) MidiWriteByte(static_cast<std::uint8_t>(tag[i]), w);
}
void WriteData(bytes::ConstSpan d, MidiTrackWriter& w) {
    for (std::uint8_t b : d) MidiWriteByte(b, w);
}
}  // namespace

void MidiWriteHeaderChunk(std::uint16_t format, std::uint16_t tracks, std::uint16_t division, MidiTrackWriter& w) {
    WriteTag("MThd", w);
    MidiWrite32(6, w);
    MidiWrite16(format, w);
    MidiWrite16(tracks, w);
    MidiWrite16(division, w);
}

std::size_t BeginTrackChunk(MidiTrackWriter& w) {
    // The length is written as 0 and filled in later by MidiPatchTrackLength. The counter is reset
    // after the tag and length, so only the chunk body is counted. Running status, last meta type
    // (-1 for none) and the end-of-track flag start fresh for each chunk. Returns where the chunk
    // begins.
    const std::size_t start = w.out->size();
    WriteTag("MTrk", w);
    MidiWrite32(0, w);
    w.counter = 0;
    w.runningStatus = 0;
    w.lastMetaType = -1;
    w.lastWasEndOfTrack = false;
    return start;
}

void MidiPatchTrackLength(std::size_t chunkStart, MidiTrackWriter& w) {
    // The length field sits 4 bytes after the chunk start, behind the MTrk tag.
    bytes::PutBE32(*w.out, chunkStart + 4, w.counter);
}

int MidiWriteChannelEvent(std::uint32_t delta, std::uint8_t status, std::uint8_t channel, bytes::ConstSpan data,
                          MidiTrackWriter& w) {
    // Anything but a channel status with its own number of data bytes would
    // make the rest of the track unreadable.
    const int n = MidiChannelDataLength(status);
    if (n == 0 || data.size() != static_cast<std::size_t>(n)) return kMidiFormatError;
    if (int r = MidiWriteVarLen(delta, w)) return r;
    const std::uint8_t sc = (status & 0xF0) | (channel & 0x0F);
    // The status is left out when the same type and channel was written last: two note-ons on
    // channel 0 with delta 0 give 00 90 3C 7F then 00 3C 7F.
    if (sc != w.runningStatus) MidiWriteByte(sc, w);
    WriteData(data, w);
    w.runningStatus = sc;
    w.lastWasEndOfTrack = false;
    return kMidiOk;
}

int MidiWriteMetaEvent(std::uint32_t delta, std::uint8_t type, bytes::ConstSpan data, MidiTrackWriter& w) {
    if (data.size() > kMidiMaxVarLen) return kMidiFormatError;
    if (int r = MidiWriteVarLen(delta, w)) return r;
    MidiWriteByte(0xFF, w);
    MidiWriteByte(type, w);
    (void)MidiWriteVarLen(static_cast<std::uint32_t>(data.size()), w);  // the size is checked above
    WriteData(data, w);
    // 1 can never equal a channel status (0x80..0xEF), so after a meta event the next channel
    // event always writes its status byte.
    w.runningStatus = 1;
    w.lastMetaType = type;
    w.lastWasEndOfTrack = type == 0x2F;
    return kMidiOk;
}

int MidiWriteSysExEvent(std::uint32_t delta, bytes::ConstSpan data, MidiTrackWriter& w) {
    // data[0] is the status byte, written as given; the length that follows counts only the rest.
    if (data.empty() || data.size() - 1 > kMidiMaxVarLen) return kMidiFormatError;
    if (int r = MidiWriteVarLen(delta, w)) return r;
    MidiWriteByte(data[0], w);
    (void)MidiWriteVarLen(static_cast<std::uint32_t>(data.size() - 1), w);  // the size is checked above
    WriteData(data.subspan(1), w);
    // 0 likewise makes the next channel event write its status byte.
    w.runningStatus = 0;
    w.lastWasEndOfTrack = false;
    return kMidiOk;
}

int MidiWriteTempo(std::uint32_t delta, std::uint32_t us, MidiTrackWriter& w) {
    const std::uint8_t d[3] = {static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
                               static_cast<std::uint8_t>(us)};
    return MidiWriteMetaEvent(delta, 0x51, d, w);
}

int MidiWriteMasterVolume(std::uint32_t delta, std::uint8_t level, MidiTrackWriter& w) {
    // The universal real-time master volume message, with level as the low byte and 0 as the high
    // byte. Example: level 12 at delta 0 writes 00 F0 07 7F 7F 04 01 0C 00 F7.
    const std::uint8_t d[8] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, level, 0x00, 0xF7};
    return MidiWriteSysExEvent(delta, d, w);
}

// A delta of 0 and no data: nothing MidiWriteMetaEvent could refuse.
void MidiWriteEndOfTrack(MidiTrackWriter& w) { (void)MidiWriteMetaEvent(0, 0x2F, {}, w); }

int MidiWriteEvents(const MidiEventList& list, MidiTrackWriter& w) {
    std::uint32_t prev = 0;
    for (const MidiEvent* e = list.first(); e; e = e->next) {
        // Deltas are tick differences and are never negative, because the list is in tick order;
        // e.g. ticks 0, 91, 96 give deltas 0, 91, 5.
        const std::uint32_t delta = e->tick - prev;
        prev = e->tick;
        int r;
        switch (e->kind) {
            case kMidiChannel: r = MidiWriteChannelEvent(delta, e->status, e->channel, e->data, w); break;
            case kMidiMeta: r = MidiWriteMetaEvent(delta, e->status, e->data, w); break;
            case kMidiSysEx: r = MidiWriteSysExEvent(delta, e->data, w); break;
            default: r = kMidiFormatError; break;
        }
        // The first failing event stops the loop and leaves the bytes written so far.
        if (r) return r;
    }
    return kMidiOk;
}

int MidiWriteTrack(const MidiEventList& list, MidiTrackWriter& w) {
    const std::size_t start = BeginTrackChunk(w);
    int r = MidiWriteEvents(list, w);
    // An end of track is added only after a clean run that did not already end with one. The
    // length is patched in every case, so the chunk counts exactly what was written.
    if (r == kMidiOk && !w.lastWasEndOfTrack) MidiWriteEndOfTrack(w);
    MidiPatchTrackLength(start, w);
    return r;
}

int MidiWriteFile(std::uint16_t format, std::uint16_t tracks, std::uint16_t division, bytes::Bytes& out,
                  const MidiEventList& list) {
    try {
        MidiTrackWriter w(out);
        MidiWriteHeaderChunk(format, tracks, division, w);
        // Every track chunk is written from the same whole list. After a failure, out can hold a
        // partial file.
        for (unsigned t = 0; t < tracks; ++t)
            if (int r = MidiWriteTrack(list, w)) return r;
        return kMidiOk;
    } catch (const std::bad_alloc&) {
        return kMidiNoMemory;
    }
}

int ConvertMidiToFormat0(bytes::ConstSpan source, bytes::Bytes& out) {
    MidiEventList list;
    MidiHeader h;
    if (int r = MidiReadFile(source, list, h)) return r;
    bytes::Bytes image;
    // The file is written into a local image and moved into out only on success, so out is
    // unchanged on failure and replaced, not appended to, on success. The result is one track
    // chunk holding every event of every source track, with the source division.
    if (int r = MidiWriteFile(0, 1, h.division, image, list)) return r;
    out = std::move(image);
    return kMidiOk;
}

}  // namespace orvo::audio
