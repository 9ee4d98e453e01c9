/*
 * Converts iMelody text into a standard MIDI file with one track at 96 ticks a quarter note,
 * written after whatever the caller's buffer already holds. The Converter walks the text with one
 * cursor. It finds the prologue and header keys, writes the header chunk and a tempo event, turns
 * each melody token into events, and then closes and length-patches the track. Events are timed by
 * two shared ticks: now_ is the melody's absolute time and last_ is the time of the last event
 * written, so rests and silent tails only move now_ and land in the next event's delta. Repeat
 * blocks are played by jumping the cursor back, with caps on output size and on replayed text, and
 * ConvertIMelodyToMidi cuts the buffer back if an allocation fails.
 */
#include "converters/audio/imelody.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "converters/audio/midi.h"

namespace orvo::audio {

namespace {

// Ticks per quarter note, passed to the header chunk; the duration table is built on the same 96.
constexpr int kDivision = 96;

// Keywords of the melody line, matched in this order.
enum ImyToken {
    kRest = 0,
    kVolume,
    kRepeatStart,
    kRepeatEnd,
    kRepeatCount,
    kLedOff,
    kLedOn,
    kVibeOff,
    kVibeOn,
    kBackOff,
    kBackOn,
    kEnd,
    kNote,
    kNone,
};
struct Keyword {
    std::string_view text;
    ImyToken kind;
};
// NextMelodyToken tries these first to last and the first prefix match wins, so every "r" is a
// rest, and the end keywords with their line break are tried before the body loop would skip that
// break as a blank.
constexpr Keyword kKeywords[] = {
    {"r", kRest},
    {"V", kVolume},
    {"(", kRepeatStart},
    {")", kRepeatEnd},
    {"@", kRepeatCount},
    {"ledoff", kLedOff},
    {"ledon", kLedOn},
    {"vibeoff", kVibeOff},
    {"vibeon", kVibeOn},
    {"backoff", kBackOff},
    {"backon", kBackOn},
    {"\r\nEND:IMELODY", kEnd},
    {"\nEND:IMELODY", kEnd},
    {"\\nEND:IMELODY", kEnd},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Ticks of a whole to a thirty-second note at 96 ticks a quarter note,
// computed in floating point and truncated.
constexpr auto ImyDurationTable = [] {
    // Digit d gives 384 / 2^d, exactly: 384, 192, 96, 48, 24, 12 for d = 0..5.
    std::array<int, 6> t{};
    for (int d = 0; d < 6; ++d) t[d] = static_cast<int>(96.0 * 4.0 / static_cast<double>(1 << d));
    return t;
}();

// MIDI key of semitone s in column k: s + 12k, 0 where that exceeds 127.
constexpr auto ImyNoteTable = [] {
    // For example, semitone 0 in column 5 gives 60, and semitone 8 in column 10 would be 128, so
    // it is stored as 0.
    std::array<std::array<std::uint8_t, 11>, 12> t{};
    for (int s = 0; s < 12; ++s)
        for (int k = 0; k < 11; ++k) t[s][k] = static_cast<std::uint8_t>(s + 12 * k > 127 ? 0 : s + 12 * k);
    return t;
}();

// The characters that may follow a duration digit.
enum ImyDurationModifier : char { kDotted = '.', kDoubleDotted = ':', kTriplet = ';' };

// Sounding : silent parts of a note by style.
constexpr int ImyStyleWeights[3][2] = {{20, 1}, {1, 0}, {1, 1}};

// A note letter maps to its semitone above c, and any other character maps to -1. NextMelodyToken
// also relies on this to tell a note from other text.
int SemitoneOf(char letter) {
    switch (letter) {
        case 'c': return 0;
        case 'd': return 2;
        case 'e': return 4;
        case 'f': return 5;
        case 'g': return 7;
        case 'a': return 9;
        case 'b': return 11;
        default: return -1;
    }
}

// Holds the cursor into the text, the output buffer and its writer, the parsed header, the running
// times and the repeat-block state. That state is set only by initializers, so each conversion
// needs a fresh object.
class Converter {
public:
    Converter(std::string_view text, bytes::Bytes& out) : t_(text), out_(out), w_(out) {}

    // Returns kMidiFormatError before writing anything when the prologue or header is bad.
    // Otherwise it always closes the track, even when the body fails, and returns the body's
    // status.
    int Run() {
        if (!ReadIMelodyPrologue() || !ReadIMelodyHeaderKeys()) return kMidiFormatError;
        // Marks where this melody's bytes start, so the output cap in ConvertMelodyBody counts
        // only what this run adds.
        base_ = out_.size();
        volume_ = header_.volume;
        MidiWriteHeaderChunk(0, 1, kDivision, w_);
        const std::size_t chunk = BeginTrackChunk(w_);
        // The writers below refuse only a delta past kMidiMaxVarLen, and the
        // time never advances past it (checked before every step), so their
        // statuses need no look.
        (void)MidiWriteTempo(0, TempoFromBeat(header_.beat), w_);
        const int r = ConvertMelodyBody();
        // The end of track carries the time still pending, so a melody keeps
        // its trailing silence.
        (void)MidiWriteMetaEvent(now_ - last_, 0x2F, {}, w_);
        // The track length is known only now; chunk is the value BeginTrackChunk returned for this
        // patch.
        MidiPatchTrackLength(chunk, w_);
        return r;
    }

    // Counts characters consumed by the melody body, replays included; ConvertIMelodyToMidi reads
    // it even after a failure.
    std::size_t scanned() const { return scanned_; }

private:
    bool AtEnd() const { return pos_ >= t_.size(); }
    bool StartsWith(std::string_view lit) const { return t_.substr(pos_).starts_with(lit); }

    // Moves the cursor past the first occurrence of lit at or after it, and everything skipped is
    // ignored. On a miss the cursor stays put.
    bool FindTextForward(std::string_view lit) {
        const std::size_t p = t_.find(lit, pos_);
        if (p == std::string_view::npos) return false;
        pos_ = p + lit.size();
        return true;
    }

    // Reads up to a CR, LF or backslash and returns that text without the terminator.
    std::string ReadValueToLineEnd() {
        const std::size_t start = pos_;
        while (!AtEnd() && t_[pos_] != '\r' && t_[pos_] != '\n' && t_[pos_] != '\\') ++pos_;
        std::string v(t_.substr(start, pos_ - start));
        if (AtEnd()) return v;
        // A CR consumes two characters, the CR and whatever follows it, clipped at the end; an LF
        // consumes one. A backslash is consumed only with a following "n"; otherwise the cursor
        // stays on it.
        if (t_[pos_] == '\r')
            pos_ = std::min(t_.size(), pos_ + 2);
        else if (t_[pos_] == '\n')
            ++pos_;
        else if (pos_ + 1 < t_.size() && t_[pos_ + 1] == 'n')
            pos_ += 2;
        return v;
    }

    // The characters up to and including the next ":"; empty when there is none.
    std::string_view ReadKeyName() {
        const std::size_t p = t_.find(':', pos_);
        if (p == std::string_view::npos) return {};
        // The key is everything from the cursor, so any text before the name makes it match none
        // of the known keys, and that ends the header.
        std::string_view key = t_.substr(pos_, p + 1 - pos_);
        pos_ = p + 1;
        return key;
    }

    // Reads an optional sign, digits and an optional fraction, and stops at the first other
    // character without error. With no digits it gives 0, and "1.25x" gives 1.25 with the cursor
    // left on "x".
    double ParseDecimalFraction() {
        double sign = 1, v = 0;
        if (!AtEnd() && (t_[pos_] == '-' || t_[pos_] == '+')) sign = t_[pos_++] == '-' ? -1 : 1;
        while (!AtEnd() && IsDigit(t_[pos_])) v = v * 10 + (t_[pos_++] - '0');
        if (!AtEnd() && t_[pos_] == '.') {
            ++pos_;
            double scale = 0.1;
            while (!AtEnd() && IsDigit(t_[pos_])) {
                v += (t_[pos_++] - '0') * scale;
                scale /= 10;
            }
        }
        return sign * v;
    }

    // Each marker is searched for anywhere after the previous one, so text between them is
    // skipped. VERSION is parsed loosely and FORMAT is kept as raw text.
    bool ReadIMelodyPrologue() {
        if (!FindTextForward("BEGIN:IMELODY") || !FindTextForward("VERSION:")) return false;
        header_.version = ParseDecimalFraction();
        if (!FindTextForward("FORMAT:")) return false;
        header_.format = ReadValueToLineEnd();
        return true;
    }

    // BEAT: optional blanks, digits, optional blanks; its tempo must fit
    // the three bytes of the tempo event.
    static bool ParseBeat(std::string_view v, std::uint16_t* beat) {
        std::size_t i = 0;
        while (i < v.size() && IsBlank(v[i])) ++i;
        const std::size_t digits = i;
        while (i < v.size() && IsDigit(v[i])) ++i;
        const std::string_view number = v.substr(digits, i - digits);
        while (i < v.size() && IsBlank(v[i])) ++i;
        std::uint32_t n = 0;
        // BEAT 3 gives 60000000 / 3 = 20000000, which is above 0xFFFFFF (16777215) and is refused.
        // BEAT 4 gives 15000000 and is the smallest beat taken. A blank inside the digits leaves i
        // short of the end and fails.
        if (i != v.size() || !ParseRadixNumber(number, 10, &n) || n == 0 || n > 0xFFFF || 60000000u / n > 0xFFFFFF)
            return false;
        *beat = static_cast<std::uint16_t>(n);
        return true;
    }

    // Header keys come in any order, and a later one overwrites an earlier one. The first key not
    // listed here is taken as the melody's own key, and the body starts after its colon.
    bool ReadIMelodyHeaderKeys() {
        for (;;) {
            std::string_view key = ReadKeyName();
            if (key.empty()) return false;  // no melody line at all
            if (key == "NAME:") {
                header_.name = ReadValueToLineEnd();
            } else if (key == "COMPOSER:") {
                header_.composer = ReadValueToLineEnd();
            } else if (key == "BEAT:") {
                if (!ParseBeat(ReadValueToLineEnd(), &header_.beat)) return false;
            } else if (key == "STYLE:") {
                const std::string v = ReadValueToLineEnd();  // "S0" .. "S2"
                // Only the second character is checked and the first may be anything, so "S1"
                // gives style 1.
                if (v.size() < 2 || v[1] < '0' || v[1] > '2') return false;
                header_.style = static_cast<std::uint8_t>(v[1] - '0');
            } else if (key == "VOLUME:") {
                const std::string v = ReadValueToLineEnd();  // "V0" .. "V15"
                // Digits are read from the second character, so "V12" gives 12 and "V" or "Vx"
                // fails. Text after the digits is ignored.
                std::size_t end = 1;
                while (end < v.size() && IsDigit(v[end])) ++end;
                std::uint32_t n = 0;
                if (end <= 1 || !ParseRadixNumber(std::string_view(v).substr(1, end - 1), 10, &n) || n > 15)
                    return false;
                header_.volume = static_cast<std::uint8_t>(n);
            } else {
                return true;  // the melody starts right after this key
            }
        }
    }

    ImyToken NextMelodyToken() {
        for (const Keyword& k : kKeywords)
            if (StartsWith(k.text)) {
                pos_ += k.text.size();
                return k.kind;
            }
        // The body loop has already checked AtEnd, so this read is in range. A note starts with an
        // octave prefix, a sharp or flat, or a letter.
        const char c = t_[pos_];
        if (c == '*' || c == '#' || c == '&' || SemitoneOf(c) >= 0) return kNote;
        return kNone;
    }

    // The optional modifier character after a duration digit.
    int ApplyDurationModifier(int ticks) {
        if (!AtEnd() && (t_[pos_] == kDotted || t_[pos_] == kDoubleDotted || t_[pos_] == kTriplet))
            return DurationModifierTicks(ticks, t_[pos_++]);
        return ticks;
    }

    // A duration digit and an optional modifier; -1 when the digit is bad.
    int ReadDuration() {
        if (AtEnd()) return -1;
        // A non-digit gives a value outside 0..5, so DurationTicks returns -1.
        const int ticks = DurationTicks(t_[pos_] - '0');
        if (ticks < 0) return -1;
        ++pos_;
        return ApplyDurationModifier(ticks);
    }

    bool Advance(int ticks) {
        // The sum is taken in 64 bits, so a long duration cannot wrap before the compare.
        if (now_ + static_cast<std::uint64_t>(ticks) > kMidiMaxVarLen) return false;
        now_ += static_cast<std::uint32_t>(ticks);
        return true;
    }

    // "*" and one digit set the current octave; false for another character.
    bool ReadOctavePrefix() {
        // Without "*" the octave set by an earlier note stays in force; it starts at 4.
        if (t_[pos_] != '*') return true;
        ++pos_;
        if (AtEnd() || !IsDigit(t_[pos_])) return false;
        octave_ = t_[pos_++] - '0';
        return true;
    }

    int ReadNoteToken() {
        if (!ReadOctavePrefix()) return kMidiFormatError;
        int shift = 0;
        if (!AtEnd() && (t_[pos_] == '#' || t_[pos_] == '&')) shift = t_[pos_++] == '#' ? 1 : -1;
        if (AtEnd()) return kMidiFormatError;
        const int semitone = SemitoneOf(t_[pos_]);
        if (semitone < 0) return kMidiFormatError;
        ++pos_;
        // Column 10 ends at g: a note beyond it has no key (0 in the table,
        // which no octave 0..9 gives otherwise), and a sharp or flat must
        // stay inside 0..127.
        const int plain = NoteNumber(semitone, octave_ + 1);
        const int key = plain + shift;
        if (plain == 0 || key < 0 || key > 127) return kMidiFormatError;
        const int length = ReadDuration();
        if (length < 0) return kMidiFormatError;
        return WriteMelodyNote(static_cast<std::uint8_t>(key), length);
    }

    int WriteMelodyNote(std::uint8_t key, int length) {
        int sounding, silent;
        SplitNoteDuration(length, header_.style, &sounding, &silent);
        // The whole length is checked before anything is written, so a refused note leaves no
        // half-written event.
        if (now_ + static_cast<std::uint64_t>(length) > kMidiMaxVarLen) return kMidiFormatError;
        // Writes the note-on on channel 0 at full velocity, delayed by any rest or silent tail
        // still pending since the last event.
        WriteNoteOn(now_ - last_, 0, key, 127);
        last_ = now_;
        now_ += static_cast<std::uint32_t>(sounding);
        // Must directly follow WriteNoteOn, because the note-off reuses the note-on's status byte
        // as running status.
        WriteNoteOffRunning(static_cast<std::uint32_t>(sounding), key);
        last_ = now_;
        // The silent part stays pending and becomes part of the next event's delta.
        now_ += static_cast<std::uint32_t>(silent);
        return kMidiOk;
    }

    void WriteNoteOn(std::uint32_t delta, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity) {
        const std::uint8_t d[2] = {key, velocity};
        (void)MidiWriteChannelEvent(delta, 0x90, channel, d, w_);
    }

    // The note-off of the note just started: a note-on of velocity 0 under
    // the running status, so no status byte.
    void WriteNoteOffRunning(std::uint32_t delta, std::uint8_t key) {
        (void)MidiWriteVarLen(delta, w_);
        MidiWriteByte(key, w_);
        MidiWriteByte(0, w_);
    }

    int ReadVolumeCommand() {
        if (AtEnd()) return kMidiFormatError;
        int level;
        const char c = t_[pos_];
        // "+" and "-" step from the current level, and a digit sets it. "1" followed by 0..5 reads
        // as 10..15, so "V16" takes 1 and leaves "6", which the body then refuses.
        if (c == '+' || c == '-') {
            ++pos_;
            level = volume_ + (c == '+' ? 1 : -1);
        } else if (IsDigit(c)) {
            ++pos_;
            level = c - '0';
            if (c == '1' && !AtEnd() && t_[pos_] >= '0' && t_[pos_] <= '5') level = 10 + (t_[pos_++] - '0');
        } else {
            return kMidiFormatError;
        }
        // "V+" at 15 gives 16 and fails, and "V-" at 0 gives -1 and fails.
        if (level < 0 || level > 15) return kMidiFormatError;
        volume_ = static_cast<std::uint8_t>(level);
        (void)MidiWriteMasterVolume(now_ - last_, volume_, w_);
        last_ = now_;
        return kMidiOk;
    }

    void WriteLedVibeEvent(std::uint8_t key, std::uint8_t velocity) {
        // LED and vibration become note-ons on channel 9 with fixed keys; "off" is velocity 0.
        WriteNoteOn(now_ - last_, 9, key, velocity);
        last_ = now_;
    }

    // "@n" up to the next ")": the block is played n more times (@0 once more).
    int ReadRepeatCount() {
        if (!inBlock_) return kMidiFormatError;
        const std::size_t close = t_.find(')', pos_);
        if (close == std::string_view::npos || close == pos_) return kMidiFormatError;
        std::uint32_t n = 0;
        if (!ParseRadixNumber(t_.substr(pos_, close - pos_), 10, &n)) return kMidiFormatError;
        // Only the first pass records the count. Replays read "@n" again, and recording it each
        // time would never let it run down. So "(c4@2)" plays the block three times, and "@0"
        // plays it twice.
        if (!countRead_) {
            replaysLeft_ = n == 0 ? 1 : std::min<std::uint32_t>(n, 0xFFFF);
            countRead_ = true;
        }
        // Leaves the cursor on ")", so the next token closes the block.
        pos_ = close;
        return kMidiOk;
    }

    int EndRepeatBlock() {
        // A block must give its count before ")", so "(c4)" fails.
        if (!inBlock_ || !countRead_) return kMidiFormatError;
        // A pass that wrote nothing and took no time would change nothing
        // when replayed.
        const bool idle = out_.size() == passBytes_ && now_ == passNow_;
        if (replaysLeft_ > 0 && !idle) {
            // A long block that writes little per pass would otherwise be
            // rescanned up to 65535 times.
            replayedText_ += pos_ - blockStart_;
            // Adds the text the replay will scan again, ")" included; "(c4@2)" adds 5 per replay.
            if (replayedText_ > kIMelodyMaxReplayText) return kMidiNoMemory;
            --replaysLeft_;
            // Jumps back to just after "(", and passBytes_ and passNow_ mark the new pass for the
            // idle test.
            pos_ = blockStart_;
            passBytes_ = out_.size();
            passNow_ = now_;
        } else {
            inBlock_ = false;
        }
        return kMidiOk;
    }

    int ConvertMelodyBody() {
        for (;;) {
            // Checked before each token, so a run overshoots the cap by at most one token's
            // output.
            if (out_.size() - base_ > kIMelodyMaxOutput) return kMidiNoMemory;
            if (AtEnd()) return kMidiFormatError;  // no end keyword
            int r = kMidiOk;
            const std::size_t at = pos_;
            switch (NextMelodyToken()) {
                case kNote: r = ReadNoteToken(); break;
                case kRest: {
                    const int len = ReadDuration();
                    if (len < 0 || !Advance(len)) r = kMidiFormatError;
                    break;
                }
                case kVolume: r = ReadVolumeCommand(); break;
                case kRepeatStart:
                    if (inBlock_) return kMidiFormatError;  // no nesting
                    inBlock_ = true;
                    countRead_ = false;
                    blockStart_ = pos_;
                    passBytes_ = out_.size();
                    passNow_ = now_;
                    break;
                case kRepeatEnd: r = EndRepeatBlock(); break;
                case kRepeatCount: r = ReadRepeatCount(); break;
                case kLedOff: WriteLedVibeEvent(96, 0); break;
                case kLedOn: WriteLedVibeEvent(96, 127); break;
                case kVibeOff: WriteLedVibeEvent(101, 0); break;
                case kVibeOn: WriteLedVibeEvent(101, 127); break;
                case kBackOff:
                case kBackOn: break;  // no event; the pending time carries on
                case kEnd: return inBlock_ ? kMidiFormatError : kMidiOk;
                case kNone:
                    // Blanks and line breaks are skipped one character at a time; a "\r\n" before
                    // END is taken by the keyword table instead.
                    if (IsBlank(t_[pos_]) || t_[pos_] == '\r' || t_[pos_] == '\n') {
                        ++pos_;
                        break;
                    }
                    return kMidiFormatError;
            }
            if (pos_ > at) scanned_ += pos_ - at;  // a replay jumps back and is counted again
            if (r) return r;
        }
    }

    std::string_view t_;
    std::size_t pos_ = 0;
    bytes::Bytes& out_;
    MidiTrackWriter w_;
    ImyHeader header_;
    std::size_t base_ = 0;
    // now_ is the melody's absolute tick and last_ the tick of the last event written, so each
    // delta is now_ - last_.
    std::uint32_t now_ = 0, last_ = 0;
    // Set by "*" prefixes and used as column octave_ + 1 of ImyNoteTable, so the default 4 puts c
    // at key 60.
    int octave_ = 4;
    std::uint8_t volume_ = 7;
    // inBlock_ holds between "(" and its final ")"; countRead_ is set once "@n" has been read in
    // the block.
    bool inBlock_ = false, countRead_ = false;
    // blockStart_ is the offset just after "(". passBytes_ and passNow_ are the output size and
    // time when the current pass began. replayedText_ sums rescanned characters over every block
    // and is never reset.
    std::size_t blockStart_ = 0, passBytes_ = 0, replayedText_ = 0;
    std::uint32_t passNow_ = 0, replaysLeft_ = 0;
    std::size_t scanned_ = 0;
};

}  // namespace

// Only digits 0..5 are durations; anything else gives -1.
int DurationTicks(int digit) {
    if (digit < 0 || digit > 5) return -1;
    return ImyDurationTable[static_cast<std::size_t>(digit)];
}

int DurationModifierTicks(int ticks, char modifier) {
    switch (modifier) {
        // The added part is truncated: a dotted 12 gives 18, a double-dotted 12 gives 21, and a
        // double-dotted 96 gives 168.
        case kDotted: return ticks + static_cast<int>(ticks * 0.5);
        case kDoubleDotted: return ticks + static_cast<int>(ticks * 0.75);
        // Truncated after a float multiply: 96 gives 63 and 12 gives 7.
        case kTriplet: return static_cast<int>(static_cast<float>(ticks) * 0.66666597f);
        default: return ticks;
    }
}

int NoteNumber(int semitone, int column) {
    // Out-of-range input gives 0, the same value the table holds for keys past 127.
    if (semitone < 0 || semitone > 11 || column < 0 || column > 10) return 0;
    return ImyNoteTable[static_cast<std::size_t>(semitone)][static_cast<std::size_t>(column)];
}

void SplitNoteDuration(int ticks, int style, int* sounding, int* silent) {
    // Style 0 with 96 ticks gives round(91.43) = 91 sounding and 5 silent. Style 1 sounds all 96
    // ticks, and style 2 with 21 ticks gives round(10.5) = 11 sounding and 10 silent. An
    // out-of-range style is treated as 0.
    if (style < 0 || style > 2) style = 0;
    const int w1 = ImyStyleWeights[style][0], sum = w1 + ImyStyleWeights[style][1];
    *sounding = static_cast<int>(RoundHalfAway(static_cast<double>(ticks) * w1 / sum));
    // The rest of the note, so a split never adds a tick.
    *silent = ticks - *sounding;
}

// std::round takes halves away from zero, so 10.5 gives 11.
double RoundHalfAway(double v) { return std::round(v); }

bool ParseRadixNumber(std::string_view digits, unsigned base, std::uint32_t* value) {
    // Takes only digits and upper-case letters; lower case, signs and blanks fail.
    if (digits.empty() || base < 2 || base > 36) return false;
    std::uint64_t v = 0;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'Z')
            d = static_cast<unsigned>(c - 'A') + 10;
        else
            return false;
        if (d >= base) return false;
        v = v * base + d;
        // Checked after every digit, so the 64-bit sum cannot wrap however many digits follow.
        if (v > 0xFFFFFFFFu) return false;
    }
    *value = static_cast<std::uint32_t>(v);
    return true;
}

// Gives microseconds per quarter note, so beat 120 gives 500000; a beat of 0 gives 0 instead of
// dividing.
std::uint32_t TempoFromBeat(std::uint16_t beat) { return beat ? 60000000u / beat : 0; }

int ConvertIMelodyToMidi(std::string_view text, bytes::Bytes& out, IMelodyWork* work) {
    const std::size_t before = out.size();
    Converter converter(text, out);
    int r;
    // Only std::bad_alloc is caught, and it cuts the buffer back to its size before the call.
    // Format errors keep whatever was written.
    try {
        r = converter.Run();
    } catch (const std::bad_alloc&) {
        out.resize(before);
        r = kMidiNoMemory;
    }
    // Filled on every path, failures and allocation failures included.
    if (work) work->charactersScanned = converter.scanned();
    return r;
}

}  // namespace orvo::audio
