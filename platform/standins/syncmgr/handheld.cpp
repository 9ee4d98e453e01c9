/*
 * Reads and writes the handheld script, a line-based text of one optional device line and then
 * database lines, each followed by its appinfo and record lines. Reading goes through
 * ScriptReader: Feed takes the text in pieces of any size, cuts them into lines and keeps an
 * unfinished one in `partial`, and Lines::Line parses each line by its first word. Any fault is
 * thrown as Bad and recorded once with its line number, and every later Feed then refuses.
 * ParseScriptFile reads a file block by block and takes its version line first. Writing runs the
 * same Put functions twice through AppendSized: once into a byte counter, then into a string sized
 * once to that count.
 */
#include "platform/standins/syncmgr/handheld.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/quote.h"
#include "platform/base/text/text.h"

namespace orvo::syncmgr {
namespace {

// The deleted attribute bit; ReadRecord refuses a record that has it and still carries data.
constexpr std::uint8_t kDeleted = 0x80;

struct FlagName {
    const char* name;
    std::uint8_t bit;
};
// Names of the attribute bits, used by both ParseFlags and PutFlags; their order is the order
// PutFlags writes them in, so 0xC0 is written "deleted,dirty".
constexpr FlagName kFlagNames[] = {
    {"deleted", 0x80}, {"dirty", 0x40}, {"busy", 0x20}, {"private", 0x10}, {"archived", 0x08}};

// A fault of the line being read.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Printable ASCII without space, quote, '=' and backslash: the bytes a bare four-character code
// may hold. CodeText and ParseCode share this test, so a code written bare reads back as the same
// code.
bool IsPrintable(unsigned char c) { return c > 0x20 && c < 0x7F && c != '"' && c != '=' && c != '\\'; }

// Texts in the script: every byte outside printable ASCII as \xHH.
constexpr text::QuoteStyle kScriptQuote{text::HexCase::kLower, false, true};

// Hex data into `out` (resized to its bytes, so a record's own text is
// filled without a temporary).
void ParseHexInto(std::string_view s, std::string& out) {
    // The length checks come before decoding, so an oversized value is refused without decoding
    // it; the size limit applies to the decoded bytes, half the hex length.
    if (s.size() % 2) throw Bad("hex data of an odd length");
    if (s.size() / 2 > kMaxDataBytes) throw Bad("more than 65535 data bytes");
    if (!text::ParseHex(s, out)) throw Bad("not a hex digit in data");
}

std::string ParseHex(std::string_view s) {
    std::string out;
    ParseHexInto(s, out);
    return out;
}

// Decimal, or hexadecimal after "0x"/"0X" (a bare "0x" falls through to the decimal loop and fails
// on the 'x'). At most 12 digits are taken, so the decimal sum cannot overflow 64 bits before the
// range check against `max`. "0x1F" gives 31; an empty text and a sign are refused.
std::uint32_t ParseNumber(std::string_view s, std::uint64_t max, const char* what) {
    std::uint64_t v = 0;
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) s.remove_prefix(2);
    if (s.empty() || s.size() > 12) throw Bad(std::string("not a number for ") + what);
    if (hex) {
        const auto n = text::ParseHexNumber(s);
        if (!n) throw Bad(std::string("not a number for ") + what);
        v = *n;
    } else {
        for (const char c : s) {
            if (c < '0' || c > '9') throw Bad(std::string("not a number for ") + what);
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    if (v > max) throw Bad(std::string(what) + " out of range");
    return static_cast<std::uint32_t>(v);
}

// The negative limit is one larger, so "-2147483648" reaches INT32_MIN through the 64-bit
// negation; "-0x10" gives -16.
std::int32_t ParseSigned(std::string_view s, const char* what) {
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.remove_prefix(1);
    std::uint32_t v = ParseNumber(s, neg ? 0x80000000u : 0x7FFFFFFFu, what);
    return neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::int32_t>(v);
}

// A quoted text at the start of `s` (Windows-1252 result); `s` moves past it.
// Literal runs are UTF-8; escaped bytes are taken as they are.
std::string ParseQuoted(std::string_view& s) {
    // Literal characters gather in `run` and are converted to Windows-1252 one run at a time. A
    // run that does not convert back to the same UTF-8 is refused. An escaped byte first flushes
    // the pending run and is then appended as it is, so the bytes keep their order.
    std::string out, run;
    // Once a fault is set, the callback ignores the rest of the text but lets ReadQuoted go on, so
    // a bad escape or a missing closing quote is still reported first.
    const char* bad = nullptr;  // the first fault in the text, told after its escapes are checked
    auto flush = [&] {
        if (run.empty()) return;
        std::string ansi = text::Utf8ToAnsi(run);
        if (text::AnsiToUtf8(ansi) != run) bad = "text not in Windows-1252";
        out += ansi;
        run.clear();
    };
    const text::QuoteFault fault = text::ReadQuoted(s, kScriptQuote, [&](char c, bool fromHex) {
        if (bad) return true;
        if (fromHex) {
            flush();
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            bad = "control byte in text";
        } else {
            run += c;
        }
        return true;
    });
    switch (fault) {
        case text::QuoteFault::kNone: break;
        case text::QuoteFault::kNotQuoted: throw Bad("a quoted text expected");
        case text::QuoteFault::kUnclosed: throw Bad("text without its closing quote");
        // Any other fault of ReadQuoted is reported as an unknown escape.
        default: throw Bad("unknown escape in text");
    }
    // The last run is flushed only while there is no fault yet, because a flush could replace the
    // message already set.
    if (!bad) flush();
    if (bad) throw Bad(bad);
    return out;
}

// Only spaces and tabs are skipped; a CR has already been cut off by Line.
std::string_view SkipSpaces(std::string_view s) {
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
    return s;
}

// The fields of a line after its first word, one "key=value" at a time.
class Fields {
public:
    // `tabs`: whether the text may hold a tab (asked once for a whole
    // block of lines); without one, a value's end is found by one search
    // for a space.
    Fields(std::string_view rest, bool tabs) : rest_(rest), tabs_(tabs) {}

    // The next field; false at the end. An unquoted value is a view into
    // the line; a quoted one is read into `*text` and viewed there.
    bool Next(std::string_view* key, std::string_view* value, std::string* text, bool* quoted) {
        // A reference to the member, so what is consumed here stays consumed for the next call.
        std::string_view& s = rest_;
        s = SkipSpaces(s);
        if (s.empty()) return false;
        std::size_t eq = 0;
        while (eq < s.size() && s[eq] != '=' && s[eq] != ' ' && s[eq] != '\t') ++eq;
        // The key ends at '=', space or tab, and only '=' is accepted there, so "flags dirty" is
        // refused. An empty key ("=x") passes here and is refused by the caller as an unknown
        // field.
        if (eq == s.size() || s[eq] != '=')
            throw Bad("\"key=value\" expected, not \"" + std::string(s.substr(0, eq)) + "\"");
        *key = s.substr(0, eq);
        s.remove_prefix(eq + 1);
        *quoted = !s.empty() && s[0] == '"';
        if (*quoted) {
            *text = ParseQuoted(s);
            *value = *text;
            // A quoted text must be followed by a space, a tab or the end of the line: `a="x"y` is
            // refused.
            if (!s.empty() && s[0] != ' ' && s[0] != '\t') throw Bad("space expected after a quoted text");
        } else {
            std::size_t end = 0;
            if (tabs_) {
                while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
            } else {
                // Searching for a space alone is enough only because the caller found no tab in
                // the text.
                const void* space = s.empty() ? nullptr : std::memchr(s.data(), ' ', s.size());
                end = space ? static_cast<std::size_t>(static_cast<const char*>(space) - s.data()) : s.size();
            }
            *value = s.substr(0, end);
            s.remove_prefix(end);
        }
        return true;
    }

private:
    std::string_view rest_;
    bool tabs_;
};

// Comma-separated names or numbers, OR'ed together: "dirty,0x01" gives 0x41. An empty value gives
// 0, while an empty item, as in "dirty,", goes to ParseNumber and is refused.
std::uint8_t ParseFlags(std::string_view v) {
    std::uint8_t bits = 0;
    std::size_t start = 0;
    while (start <= v.size() && !v.empty()) {
        std::size_t comma = v.find(',', start);
        std::string_view name =
            v.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        bool known = false;
        for (const FlagName& f : kFlagNames) {
            if (name == f.name) {
                bits |= f.bit;
                known = true;
            }
        }
        if (!known) bits |= static_cast<std::uint8_t>(ParseNumber(name, 0xFF, "flags"));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return bits;
}

// Fields may come in any order, and a repeated field overwrites the earlier one. An unquoted
// product skips the first branch and is reported as an unknown field.
void ReadDevice(std::string_view rest, bool tabs, Device& d) {
    std::string_view key, value;
    std::string text;
    bool quoted;
    Fields fields(rest, tabs);
    while (fields.Next(&key, &value, &text, &quoted)) {
        if (key == "product" && quoted) {
            if (value.size() > 255) throw Bad("product text longer than 255 bytes");
            d.product = std::string(value);
        } else if (quoted) {
            throw Bad("unexpected quoted text for " + std::string(key));
        } else if (key == "os") {
            d.osVersion = ParseNumber(value, 0xFFFFFFFF, "os");
        } else if (key == "capacity") {
            d.capacity = ParseNumber(value, 0xFFFFFFFF, "capacity");
        } else if (key == "remote") {
            d.remoteStatus = ParseSigned(value, "remote");
        } else {
            throw Bad("unknown device field \"" + std::string(key) + "\"");
        }
    }
}

void ReadDatabase(std::string_view rest, bool tabs, HandheldDatabase& db) {
    rest = SkipSpaces(rest);
    // The name comes first and must be quoted. Its length is checked after escapes are taken, and
    // a \x00 escape is the only way a zero byte could get in, which the next check refuses.
    db.name = ParseQuoted(rest);
    if (db.name.empty() || db.name.size() > kMaxNameBytes) throw Bad("database name of 1 to 31 bytes expected");
    if (db.name.find('\0') != std::string::npos) throw Bad("zero byte in a database name");
    std::string_view key, value;
    std::string text;
    bool quoted;
    Fields fields(rest, tabs);
    while (fields.Next(&key, &value, &text, &quoted)) {
        if (quoted) throw Bad("unexpected quoted text for " + std::string(key));
        if (key == "creator" || key == "type") {
            std::uint32_t code;
            // A bare four-character code or a 0x number, as ParseCode takes them.
            if (!ParseCode(value, &code)) throw Bad("four-character code expected for " + std::string(key));
            (key == "creator" ? db.creator : db.type) = code;
        } else if (key == "attributes") {
            db.attributes = static_cast<std::uint16_t>(ParseNumber(value, 0xFFFF, "attributes"));
        } else if (key == "version") {
            db.version = static_cast<std::uint16_t>(ParseNumber(value, 0xFFFF, "version"));
        } else if (key == "created") {
            db.created = ParseNumber(value, 0xFFFFFFFF, "created");
        } else if (key == "modified") {
            db.modified = ParseNumber(value, 0xFFFFFFFF, "modified");
        } else if (key == "backup") {
            db.backup = ParseNumber(value, 0xFFFFFFFF, "backup");
        } else if (key == "modnum") {
            db.modNumber = ParseNumber(value, 0xFFFFFFFF, "modnum");
        } else if (key == "seed") {
            db.idSeed = ParseNumber(value, kMaxRecordId, "seed");
        } else {
            throw Bad("unknown database field \"" + std::string(key) + "\"");
        }
    }
}

// Fields left out keep the HandheldRecord defaults. Only the id is required, and it must be
// non-zero and no larger than kMaxRecordId.
HandheldRecord ReadRecord(std::string_view rest, bool tabs) {
    HandheldRecord r;
    bool haveId = false;
    std::string_view key, value;
    std::string text;
    bool quoted;
    Fields fields(rest, tabs);
    while (fields.Next(&key, &value, &text, &quoted)) {
        if (quoted) throw Bad("unexpected quoted text for " + std::string(key));
        if (key == "id") {
            r.id = ParseNumber(value, kMaxRecordId, "id");
            if (r.id == 0) throw Bad("record id 0");
            haveId = true;
        } else if (key == "category") {
            r.category = static_cast<std::uint8_t>(ParseNumber(value, 15, "category"));
        } else if (key == "flags") {
            r.attributes = ParseFlags(value);
        } else if (key == "data") {
            // The hex is decoded straight into the record's data, with no temporary string.
            ParseHexInto(value, r.data);
        } else {
            throw Bad("unknown record field \"" + std::string(key) + "\"");
        }
    }
    if (!haveId) throw Bad("record without id");
    // Checked after all fields are read, so the order of flags and data on the line does not
    // matter.
    if ((r.attributes & kDeleted) && !r.data.empty()) throw Bad("a deleted record keeps no data");
    return r;
}

}  // namespace

// What the reader holds between lines.
struct ScriptReader::Lines {
    // The record ids of a database met so far. Ids mostly come in rising
    // order: those need no lookup; the first that does not turns on a set.
    class RecordIds {
    public:
        // While ids keep rising, a new id is larger than every id seen, so it is unique and a push
        // is enough. At the first id that does not rise, every id seen goes into the set, and the
        // set is used from then on. Example: after 1, 2, 5, the id 3 fills the set with {1, 2, 5}
        // and is added; a later 5 returns false.
        bool Insert(std::uint32_t id) {
            if (!useSet_) {
                if (seen_.empty() || id > seen_.back()) {
                    seen_.push_back(id);
                    return true;
                }
                set_.insert(seen_.begin(), seen_.end());
                useSet_ = true;
            }
            return set_.insert(id).second;
        }
        void clear() {
            seen_.clear();
            set_.clear();
            useSet_ = false;
        }

    private:
        bool useSet_ = false;
        std::vector<std::uint32_t> seen_;
        std::unordered_set<std::uint32_t> set_;
    };

    Handheld h;
    // Counts every line, blank and comment lines included, so the number in an error is the line's
    // position in the text fed to the reader.
    int lineNo = 0;
    bool sawDevice = false;
    // Database names must differ across the whole handheld, while record ids need only differ
    // within one database.
    std::set<std::string> names;
    RecordIds ids;
    bool sawAppInfo = false;
    std::string partial;  // a line whose end has not come yet
    // The first fault, kept once it is set; later Feed calls return false without parsing.
    std::optional<ScriptError> fault;
    std::uint64_t expected = 0;     // bytes of the whole text, 0 when not known
    std::uint64_t consumed = 0;     // bytes of the lines so far, the current one included
    std::uint64_t recordsFrom = 0;  // where the current database's first record line starts
    std::string passOver;           // the database whose content is not decoded
    bool passing = false;           // the current database is that one
    bool endMarked = false;         // the text must end with kScriptEndMark
    bool sawEnd = false;

    // After the first records of a database, room for as many more as the
    // bytes left hold at their length so far (a little over: a short guess
    // costs a copy of every record, a long one only address space).
    void ReserveRecords(std::vector<HandheldRecord>& records, std::uint64_t lineBytes) const {
        // This runs once per database, when the 65th record is about to be stored, and only when
        // the total size is known and bytes are left. Example: records of 50-byte lines starting
        // at byte 1000 give (4250 - 50 - 1000) / 64 = 50 bytes a record at the 65th line. With
        // 50000 bytes left, more = 1001, and the reservation is 64 + 1 + 1001 + 31 = 1097, capped
        // at kMaxRecords.
        constexpr std::size_t kSampleRecords = 64;
        if (records.size() != kSampleRecords || expected <= consumed) return;
        const std::uint64_t perRecord =
            std::max<std::uint64_t>((consumed - lineBytes - recordsFrom) / kSampleRecords, 1);
        const std::uint64_t more = (expected - consumed) / perRecord + 1;
        records.reserve(
            static_cast<std::size_t>(std::min<std::uint64_t>(kMaxRecords, records.size() + 1 + more + more / 32)));
    }

    // A line without its end; `tabs` false when it holds no tab.
    void Line(std::string_view line, bool tabs) {
        ++lineNo;
        // The line's newline is counted too, so `consumed` is an offset into the whole text.
        const std::uint64_t lineBytes = line.size() + 1;
        consumed += lineBytes;
        // One trailing CR is removed, so lines ending in CRLF read the same as lines ending in LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The end mark is compared before spaces are skipped, so it must match the whole line
        // exactly. Without RequireEndMark, the same line would be parsed as an ordinary one.
        if (endMarked && line == kScriptEndMark) {
            if (sawEnd) throw Bad("a second end line");
            sawEnd = true;
            return;
        }
        line = SkipSpaces(line);
        // Blank and comment lines are allowed anywhere, even after the end line.
        if (line.empty() || line[0] == '#') return;
        if (sawEnd) throw Bad("a line after the end line");
        std::size_t sp = 0;
        while (sp < line.size() && line[sp] != ' ' && line[sp] != '\t') ++sp;
        const std::string_view word = line.substr(0, sp);
        const std::string_view rest = line.substr(sp);
        if (word == "device") {
            // At most one device line, and it must come before the first database.
            if (sawDevice || !h.databases.empty()) throw Bad("one device line, before the databases");
            sawDevice = true;
            ReadDevice(rest, tabs, h.device);
        } else if (word == "database") {
            HandheldDatabase db;
            ReadDatabase(rest, tabs, db);
            if (!names.insert(db.name).second) throw Bad("database \"" + db.name + "\" named twice");
            // A passed-over database keeps its database line. Its appinfo and record lines are
            // skipped unparsed, so faults and duplicates in them are never seen.
            passing = !passOver.empty() && db.name == passOver;
            h.databases.push_back(std::move(db));
            ids.clear();
            sawAppInfo = false;
        } else if (word == "appinfo") {
            if (h.databases.empty()) throw Bad("appinfo before any database");
            if (passing) return;
            if (sawAppInfo) throw Bad("second appinfo line of a database");
            sawAppInfo = true;
            h.databases.back().appInfo = ParseHex(SkipSpaces(rest));
        } else if (word == "record") {
            if (h.databases.empty()) throw Bad("record before any database");
            if (passing) return;
            HandheldDatabase& db = h.databases.back();
            if (db.records.size() >= kMaxRecords) throw Bad("more than 65535 records in a database");
            HandheldRecord r = ReadRecord(rest, tabs);
            if (!ids.Insert(r.id)) throw Bad("record id used twice in a database");
            // Where this database's first record line starts, for ReserveRecords.
            if (db.records.empty()) recordsFrom = consumed - lineBytes;
            ReserveRecords(db.records, lineBytes);
            db.records.push_back(std::move(r));
        } else {
            throw Bad("unknown line \"" + std::string(word) + "\"");
        }
    }

    static bool HasTab(std::string_view s) { return !s.empty() && std::memchr(s.data(), '\t', s.size()); }

    // The tab test is made once for the whole piece; a line joined from the previous piece gets
    // its own test, since part of it lies outside this piece.
    void Feed(std::string_view text) {
        const bool tabs = HasTab(text);
        std::size_t pos = 0;
        if (!partial.empty()) {
            const std::size_t nl = text.find('\n');
            // No newline in this piece either, so the whole piece extends the unfinished line.
            if (nl == std::string_view::npos) {
                partial += text;
                return;
            }
            partial += text.substr(0, nl);
            Line(partial, HasTab(partial));
            partial.clear();
            pos = nl + 1;
        }
        while (pos < text.size()) {
            const std::size_t nl = text.find('\n', pos);
            if (nl == std::string_view::npos) {
                // The leftover is copied, because the caller's bytes may be reused before the next
                // Feed, as ParseScriptFile's block is.
                partial.assign(text.substr(pos));
                return;
            }
            Line(text.substr(pos, nl - pos), tabs);
            pos = nl + 1;
        }
    }

    void Finish() {
        // A last line without a newline is parsed here.
        if (!partial.empty()) Line(partial, HasTab(partial));
        partial.clear();
        if (endMarked && !sawEnd) throw Bad("the text ends before its end line: it was cut short");
        // Capacity is the device line's value, or Device's default when the script has none; only
        // appinfo and record data count against it.
        if (UsedBytes(h) > h.device.capacity) throw Bad("data past the handheld's capacity");
    }
};

ScriptReader::ScriptReader() : lines_(std::make_unique<Lines>()) {}
ScriptReader::~ScriptReader() = default;

void ScriptReader::ExpectBytes(std::uint64_t total) { lines_->expected = total; }

void ScriptReader::PassOverContentOf(std::string_view database) { lines_->passOver = database; }

void ScriptReader::RequireEndMark() { lines_->endMarked = true; }

// Only Bad is turned into a ScriptError; any other exception leaves this call.
bool ScriptReader::Feed(std::string_view bytes) {
    if (lines_->fault) return false;
    try {
        lines_->Feed(bytes);
    } catch (const Bad& e) {
        lines_->fault = ScriptError{lines_->lineNo, e.what()};
        return false;
    }
    return true;
}

// On failure `*out` is left untouched and the recorded fault goes to `error`, if one is given. On
// success the handheld is moved out of the reader.
bool ScriptReader::Finish(Handheld* out, ScriptError* error) {
    if (!lines_->fault) {
        try {
            lines_->Finish();
        } catch (const Bad& e) {
            lines_->fault = ScriptError{lines_->lineNo, e.what()};
        }
    }
    if (lines_->fault) {
        if (error) *error = *lines_->fault;
        return false;
    }
    *out = std::move(lines_->h);
    return true;
}

// Only appinfo and record data bytes count: names and headers are not counted, and a database with
// no appinfo adds nothing for it.
std::uint64_t UsedBytes(const Handheld& h) {
    std::uint64_t n = 0;
    for (const HandheldDatabase& db : h.databases) {
        if (db.appInfo) n += db.appInfo->size();
        for (const HandheldRecord& r : db.records) n += r.data.size();
    }
    return n;
}

// The four bytes of the code, high byte first. The code is written bare when all four are
// printable and do not start with "0x"/"0X", which ParseCode would read as a number; otherwise it
// is written as "0x" and eight hex digits. 0x61646472 is written "addr", and the bytes "0xab" are
// written as 0x30786162.
std::string CodeText(std::uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(code >> shift);
    bool printable = true;
    for (unsigned char c : s) printable = printable && IsPrintable(c);
    // A code that reads like a number is written as one.
    if (printable && !(s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) return s;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", code);
    return buf;
}

// Text with a 0x prefix is read as a number up to 0xFFFFFFFF; any other text must be exactly four
// printable bytes, packed high byte first.
bool ParseCode(std::string_view s, std::uint32_t* code) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        try {
            *code = ParseNumber(s, 0xFFFFFFFF, "code");
            return true;
        } catch (const Bad&) {
            return false;
        }
    }
    if (s.size() != 4) return false;
    std::uint32_t v = 0;
    for (unsigned char c : s) {
        if (!IsPrintable(c)) return false;
        v = v << 8 | c;
    }
    *code = v;
    return true;
}

// The whole text is known, so its size is given up front for ReserveRecords. The Feed result is
// not needed, since Finish reports the same fault.
bool ParseScript(std::string_view text, Handheld* out, ScriptError* error) {
    ScriptReader reader;
    reader.ExpectBytes(text.size());
    (void)reader.Feed(text);
    return reader.Finish(out, error);
}

bool ParseScriptFile(const std::string& path, std::string_view versionKind, int newestVersion, Handheld* out,
                     ScriptError* error, std::string_view passOver, int markedFrom) {
    auto unreadable = [&](const char* reason) {
        if (error) *error = {0, reason};
        return false;
    };
    files::File f = files::File::Open(path, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!f) return unreadable("the file cannot be read");
    // One block, read into again and again; never zero-filled, as every
    // byte used is read.
    // (Reading the whole file in one call was measured slower: its fresh
    // memory costs more than the calls it saves.)
    constexpr std::size_t kBlock = 64 * 1024;
    const std::unique_ptr<char[]> block(new char[kBlock]);
    ScriptReader reader;
    if (const std::int64_t size = f.Size(); size > 0) reader.ExpectBytes(static_cast<std::uint64_t>(size));
    reader.PassOverContentOf(passOver);
    std::string head;  // the start of the file while its first line is not whole in one block
    // With no version kind, no version line is expected and the bytes go straight to the reader.
    bool headDone = versionKind.empty();
    for (bool fed = true; fed;) {
        std::size_t got = 0;
        if (!f.Read(block.get(), kBlock, &got)) return unreadable("the file cannot be read");
        std::string_view piece(block.get(), got);
        // With a version line expected, a file that gives no bytes at all is taken as cut short.
        if (!headDone && got == 0 && head.empty()) return unreadable("the file is empty: it was cut short");
        if (!headDone) {
            std::string_view start = piece;
            // TakeVersionLine needs the whole first line. When the first block holds no newline,
            // blocks are gathered in `head` until one does or the file ends; at the end of the
            // file, `head` is passed as it is.
            if (!head.empty() || (got != 0 && piece.find('\n') == std::string_view::npos)) {
                head.append(piece);
                if (got != 0 && head.find('\n') == std::string::npos) continue;
                start = head;
            }
            int version = 0;
            std::string_view body;
            if (!root::TakeVersionLine(start, versionKind, newestVersion, &version, &body))
                return unreadable("the file's version line is not one this program reads");
            headDone = true;
            // Files of version `markedFrom` or later must end with the end mark; a `markedFrom` of
            // 0 or less never asks for one.
            if (markedFrom > 0 && version >= markedFrom) reader.RequireEndMark();
            fed = reader.Feed(body);
        } else if (got != 0) {
            fed = reader.Feed(piece);
        }
        // The end of the file ends the loop only after a first line still held in `head` has been
        // handled above. A failed Feed also ends the loop, and Finish then reports its fault.
        if (got == 0) break;
    }
    // A failed close makes the whole read fail, even when every line parsed.
    if (!f.Close()) return unreadable("the file cannot be read");
    return reader.Finish(out, error);
}

namespace {

// Where the writer puts the script: first a count of its bytes, then the
// bytes themselves into a text of exactly that size. The same code does
// both, so the two cannot disagree.
class CountSink {
public:
    void Put(std::string_view s) { n_ += s.size(); }
    void Put(char) { ++n_; }
    // Two hex digits for each byte, the same count WriteSink::Hex writes.
    void Hex(std::string_view bytes) { n_ += bytes.size() * 2; }
    std::size_t size() const { return n_; }

private:
    std::size_t n_ = 0;
};

// Has no bound of its own: the room comes from AppendSized, which sizes the string by the
// CountSink pass.
class WriteSink {
public:
    explicit WriteSink(char* at) : p_(at) {}
    void Put(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void Put(char c) { *p_++ = c; }
    void Hex(std::string_view bytes) {
        text::HexInto(bytes, p_);
        p_ += 2 * bytes.size();
    }

private:
    char* p_;
};

// Decimal digits (to_chars rather than a formatted print: the script of
// many records spends much of its time here).
template <typename Sink, typename Int>
void PutNumber(Sink& out, Int v) {
    // 24 characters hold any 64-bit integer with its sign.
    char buf[24];
    out.Put(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
}

// Lower-case hexadecimal digits, at least `width` (at most 8) of them.
template <typename Sink>
void PutHexNumber(Sink& out, std::uint32_t v, std::size_t width) {
    char buf[8];
    // A number that fits an even width (a record id mostly) goes in digit
    // pairs by table.
    if (width % 2 == 0 && width >= 2 && width <= 8 && (width == 8 || v >> (4 * width) == 0)) {
        const char be[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                            static_cast<char>(v)};
        out.Hex(std::string_view(be + 4 - width / 2, width / 2));
        return;
    }
    const std::size_t n = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v, 16).ptr - buf);
    if (n < width) out.Put(std::string_view("00000000", width - n));
    out.Put(std::string_view(buf, n));
}

template <typename Sink>
void PutQuoted(Sink& out, std::string_view s) {
    out.Put(text::Quoted(s, kScriptQuote));
}

template <typename Sink>
void PutFlags(Sink& out, std::uint8_t bits) {
    // Each known bit writes its name and is cleared; whatever bits are left are written as one
    // "0x" byte, so 0x41 becomes "dirty,0x01", which ParseFlags reads back as 0x41.
    bool first = true;
    for (const FlagName& f : kFlagNames) {
        if (bits & f.bit) {
            if (!first) out.Put(',');
            out.Put(f.name);
            first = false;
            bits &= static_cast<std::uint8_t>(~f.bit);
        }
    }
    if (bits) {
        if (!first) out.Put(',');
        out.Put("0x");
        out.Hex(std::string_view(reinterpret_cast<const char*>(&bits), 1));
    }
}

template <typename Sink>
void PutDatabase(Sink& out, const HandheldDatabase& db) {
    out.Put("database ");
    PutQuoted(out, db.name);
    out.Put(" creator=");
    out.Put(CodeText(db.creator));
    out.Put(" type=");
    out.Put(CodeText(db.type));
    // Zero fields are left out of the line. On reading, a member that is left out keeps
    // HandheldDatabase's own default.
    auto num = [&](std::string_view key, std::uint32_t v) {
        if (!v) return;
        out.Put(key);
        PutNumber(out, v);
    };
    num(" attributes=", db.attributes);
    num(" version=", db.version);
    num(" created=", db.created);
    num(" modified=", db.modified);
    num(" backup=", db.backup);
    num(" modnum=", db.modNumber);
    num(" seed=", db.idSeed);
    out.Put('\n');
    // An appinfo that is present but empty is still written, as "appinfo " with no digits, and
    // reads back as an empty text. A database with no appinfo writes no line at all.
    if (db.appInfo) {
        out.Put("appinfo ");
        out.Hex(*db.appInfo);
        out.Put('\n');
    }
    for (const HandheldRecord& r : db.records) {
        out.Put("record id=0x");
        // At least six hex digits after "0x"; category, flags and data are written only when
        // non-zero or non-empty.
        PutHexNumber(out, r.id, 6);
        if (r.category) {
            out.Put(" category=");
            PutNumber(out, static_cast<unsigned>(r.category));
        }
        if (r.attributes) {
            out.Put(" flags=");
            PutFlags(out, r.attributes);
        }
        if (!r.data.empty()) {
            out.Put(" data=");
            out.Hex(r.data);
        }
        out.Put('\n');
    }
}

template <typename Sink>
void PutScript(Sink& out, const Handheld& h, bool withDevice) {
    // The device line is optional; when written, the product is always quoted, even when empty,
    // and remote appears only when it is non-zero.
    if (withDevice) {
        out.Put("device os=0x");
        PutHexNumber(out, h.device.osVersion, 8);
        out.Put(" capacity=");
        PutNumber(out, h.device.capacity);
        out.Put(" product=");
        PutQuoted(out, h.device.product);
        if (h.device.remoteStatus) {
            out.Put(" remote=");
            PutNumber(out, h.device.remoteStatus);
        }
        out.Put('\n');
    }
    for (const HandheldDatabase& db : h.databases) PutDatabase(out, db);
}

// Writes what `put` writes at the end of `out`, which grows once to its
// final size.
template <typename Put>
void AppendSized(std::string& out, Put put) {
    // `put` runs twice, first counting and then writing, and both runs must produce the same
    // bytes. The output goes after whatever `out` already holds, with a single resize.
    CountSink count;
    put(count);
    const std::size_t at = out.size();
    out.resize(at + count.size());
    WriteSink write(out.data() + at);
    put(write);
}

}  // namespace

std::string FormatDatabase(const HandheldDatabase& db) {
    std::string out;
    AppendSized(out, [&](auto& sink) { PutDatabase(sink, db); });
    return out;
}

std::string FormatScript(const Handheld& h, bool withDevice) {
    std::string out;
    AppendScript(out, h, withDevice);
    return out;
}

// Appends to what `out` already holds, unlike FormatScript, which starts from an empty text.
void AppendScript(std::string& out, const Handheld& h, bool withDevice) {
    AppendSized(out, [&](auto& sink) { PutScript(sink, h, withDevice); });
}

}  // namespace orvo::syncmgr
