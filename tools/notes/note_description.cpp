/*
 * Turns a text description into notepad categories and encoded note records inside a Description.
 * ParseDescription reads the file as imported text, cuts it into lines and splits each into words
 * with Words, then hands "category" lines to ParseCategory and "note" lines to ParseNote.
 * ParseNote may load a sketch through ReadPbm from a path taken relative to baseFolder. Each
 * parser returns an empty string on success or a reason; ParseDescription stops at the first
 * reason and prefixes it with the line number, so entries added before that line remain in the
 * Description. Names and titles must convert exactly to Windows-1252.
 */
#include "tools/notes/note_description.h"

#include <cctype>
#include <cstdio>
#include <exception>

#include "modules/notepad/db_category.h"
#include "modules/notepad/note_db_file.h"
#include "modules/notepad/note_record.h"
#include "platform/base/clock/clock.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::notes {

using namespace orvo::notepad;

// Narrows cmdline::Integer to a long within [lo, hi]. Text that is not a number, or is out of
// range, gives nullopt.
std::optional<long> Number(const std::string& s, long lo, long hi) {
    const auto v = cmdline::Integer(s, lo, hi);
    return v ? std::optional<long>(static_cast<long>(*v)) : std::nullopt;
}

// When a character has no Windows-1252 form, *ansi is left untouched and false is returned.
bool ToAnsi(const std::string& utf8, std::string* ansi) {
    const std::optional<std::string> exact = text::Utf8ToAnsiExact(utf8);
    if (exact) *ansi = *exact;
    return exact.has_value();
}

// The caller must pass the code taken right after the failed read, because the checks below can
// change it.
std::string WhyNotRead(const std::string& path, std::uint32_t code) {
    if (files::Exists(path) && !files::IsRegularFile(path) && !files::DirectoryExists(path))
        return "it is a pipe, socket or device, not a file";
    return files::ErrorText(code);
}

std::string ReadPbm(const std::string& path, NoteContent* note) {
    std::vector<std::uint8_t> data;
    if (!files::ReadWholeFile(path, &data))
        return "cannot read " + path + ": " + WhyNotRead(path, files::GetLastError());
    std::size_t pos = 0;
    // Returns the next run of non-blank bytes, skipping blanks and "#" comments up to the end of
    // the line. At the end of the data it returns an empty token.
    auto token = [&]() {
        std::string t;
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
            } else if (std::isspace(data[pos])) {
                if (!t.empty()) break;
                ++pos;
            } else {
                t += static_cast<char>(data[pos++]);
            }
        }
        return t;
    };
    const std::string magic = token();
    if (magic != "P4" && magic != "P1") return path + " is not a PBM bitmap";
    // Width and height must be numbers from 1 to kSketchWidth and from 1 to kSketchHeight. A
    // missing or non-numeric token fails the same way.
    const auto w = Number(token(), 1, kSketchWidth), h = Number(token(), 1, kSketchHeight);
    if (!w || !h) return path + ": a sketch is at most 160 x 352 pixels";
    note->width = static_cast<std::uint32_t>(*w);
    note->height = static_cast<std::uint32_t>(*h);
    // The picture is always the full kSketchBytes, zeroed. Rows keep the fixed kSketchRowBytes
    // stride whatever the sketch width.
    note->picture.assign(kSketchBytes, 0);
    // Bits run most significant first. Example: x 10 falls in byte 1 of its row with mask 0x80 >>
    // 2, which is 0x20.
    auto set = [&](long x, long y) {
        note->picture[static_cast<std::size_t>(y) * kSketchRowBytes + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    };
    if (magic == "P4") {
        ++pos;  // the one blank after the height
        // Rows round up to whole bytes: a width of 10 takes 2 bytes per row.
        const std::size_t stride = static_cast<std::size_t>((*w + 7) / 8);
        // The length is checked before any pixel is read, so the loops below stay inside data.
        if (data.size() < pos + stride * static_cast<std::size_t>(*h)) return path + ": the bitmap is cut short";
        for (long y = 0; y < *h; ++y)
            for (long x = 0; x < *w; ++x)
                if (data[pos + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] &
                    (0x80 >> (x % 8)))
                    set(x, y);
    } else {
        // In P1, digits may be separated by blanks or not. Comments are not skipped inside the
        // pixel data.
        for (long y = 0; y < *h; ++y)
            for (long x = 0; x < *w; ++x) {
                while (pos < data.size() && std::isspace(data[pos])) ++pos;
                if (pos >= data.size() || (data[pos] != '0' && data[pos] != '1'))
                    return path + ": the bitmap is cut short";
                if (data[pos++] == '1') set(x, y);
            }
    }
    return {};
}

namespace {

// Splits a line into words; a word may hold "..." parts (quotes removed).
std::optional<std::vector<std::string>> Words(const std::string& line) {
    // A quote toggles quoting and is dropped, so note title="My day" gives the word title=My day.
    // The pair "" on its own gives an empty word, because any is set.
    std::vector<std::string> words;
    std::string w;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    // A quote left open makes the whole line invalid.
    if (quoted) return std::nullopt;
    if (any) words.push_back(w);
    return words;
}

// "YYYY-MM-DD HH:MM:SS"
bool ParseTime(const std::string& s, clock::LocalTime* t) {
    int y, mo, d, h, mi, se;
    char tail;
    // A match count of exactly 6 means nothing followed the seconds. Trailing text fills tail and
    // gives 7, which is refused.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6) return false;
    // Years must be 1904 to 9999. The day is checked only against 31, not against the length of
    // the month.
    if (y < 1904 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
    *t = clock::LocalTime{};
    t->year = y, t->month = mo, t->day = d, t->hour = h, t->minute = mi, t->second = se;
    // The weekday is computed from the date, not read from the text.
    t->weekday = clock::WeekDay(y, mo, d);
    return true;
}

std::string ParseCategory(const std::vector<std::string>& words, Description* d) {
    if (words.size() < 3) return "a category line is: category SLOT NAME";
    const auto slot = Number(words[1], 0, kCategorySlots - 1);
    if (!slot) return "the slot must be 0 to 15";
    std::string name;
    // The remaining words are joined with single blanks, so several blanks between unquoted words
    // become one.
    for (std::size_t i = 2; i < words.size(); ++i) name += (i > 2 ? " " : "") + words[i];
    std::string ansi;
    if (!ToAnsi(name, &ansi)) return "the name holds characters Windows-1252 cannot keep";
    // The limit counts Windows-1252 bytes after conversion, not UTF-8 bytes.
    if (ansi.size() > kCategoryNameBytes - 1) return "a category name holds at most 15 bytes";
    // A slot may be described only once.
    for (const auto& c : d->categories)
        if (c.index == *slot) return "slot " + words[1] + " is given twice";
    d->categories.push_back({static_cast<std::uint8_t>(*slot), ansi});
    return {};
}

std::string ParseNote(const std::vector<std::string>& words, const std::string& baseFolder, Description* d) {
    NoteContent note;
    // A note is stamped with the current local time unless a time= word is given.
    note.time = clock::ToLocal(clock::UtcNow());
    NoteFileRecord rec;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        const std::size_t eq = w.find('=');
        // The key is the text before the first '='. Words without '=' are accepted only as
        // "private" or "raw", and an empty value such as "title=" is allowed.
        const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        if (w == "private") {
            rec.isPrivate = true;
        } else if (w == "raw") {
            note.compressed = false;
        } else if (key == "category" && eq != std::string::npos) {
            const auto n = Number(value, 0, kCategorySlots - 1);
            if (!n) return "the category must be 0 to 15";
            rec.category = static_cast<std::uint8_t>(*n);
        } else if (key == "time" && eq != std::string::npos) {
            if (!ParseTime(value, &note.time)) return "the time is YYYY-MM-DD HH:MM:SS";
        } else if (key == "title" && eq != std::string::npos) {
            if (!ToAnsi(value, &note.title)) return "the title holds characters Windows-1252 cannot keep";
            if (note.title.find('\0') != std::string::npos || note.title.size() > 255)
                return "a title holds at most 255 bytes";
            note.hasTitle = true;
        } else if (key == "sketch" && eq != std::string::npos) {
            // Only a path starting with '/' is taken as it stands; any other path is relative to
            // baseFolder.
            const std::string path = value.starts_with('/') ? value : text::JoinPath(baseFolder, value);
            if (std::string why = ReadPbm(path, &note); !why.empty()) return why;
            note.hasSketch = true;
        } else {
            return "unknown word \"" + w + "\"";
        }
    }
    // The record is encoded after all its words are read, and its size is then checked against
    // kMaxRecordData.
    rec.data = EncodeNoteRecord(note);
    if (rec.data.size() > kMaxRecordData) return "the note does not fit in a record";
    d->records.push_back(std::move(rec));
    return {};
}

}  // namespace

std::string ParseDescription(const std::string& file, const std::string& baseFolder, Description* d) {
    const text::ImportedText imported = text::ReadImportedText(file);
    const std::string content = imported.BodyAsUtf8();
    std::size_t start = 0;
    // A last line without a newline is still parsed. A file ending in a newline gives one final
    // empty line, which is skipped as blank.
    for (int lineNo = 1; start <= content.size(); ++lineNo) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        // The '\r' of CRLF line ends is removed before the words are split.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto words = Words(line);
        std::string why;
        // Only a file read as UTF-8 or UTF-16 can hold bytes of no character.
        if (!text::IsWellFormedUtf8(line))
            why = imported.utf16 ? text::kNotUtf16 : text::kNotUtf8;
        else if (!words)
            why = "a quote is not closed";
        else if (words->empty() || (*words)[0].starts_with('#'))
            continue;
        else if ((*words)[0] == "category")
            why = ParseCategory(*words, d);
        else if ((*words)[0] == "note")
            why = ParseNote(*words, baseFolder, d);
        else
            why = "a line starts with category or note";
        // The first failing line ends parsing. Example: "3: the slot must be 0 to 15".
        if (!why.empty()) return std::to_string(lineNo) + ": " + why;
        if (end == content.size()) break;
    }
    return {};
}

}  // namespace orvo::notes
