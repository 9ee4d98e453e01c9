// The description file `notes load` writes a user's note file from, and its
// pieces the program shares. One line a category ("category SLOT NAME") or
// a note ("note" and words: "category=N", "time=YYYY-MM-DD HH:MM:SS",
// "title=TEXT", "sketch=FILE.pbm", "private", "raw"); words split at blanks,
// with "..." parts; blank lines and lines starting with "#" skipped. The
// file is UTF-8, UTF-16 or Windows-1252 as text::ReadImportedText finds it;
// its texts must be ones Windows-1252 can hold. Sketches are P1 or P4 bitmaps
// of at most 160 x 352 pixels, named relative to the description's folder.
// Plain functions; thread-safe as the file layer is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modules/notepad/note_writer.h"

namespace orvo::notes {

struct Description {
    std::vector<notepad::NoteFileCategory> categories;
    std::vector<notepad::NoteFileRecord> records;
};

// Reads a whole description (the file's bytes) into `d`; empty when every
// line read, else "LINE: why" of the first line that did not (`d` then
// holds the lines before it).
std::string ParseDescription(const std::string& file, const std::string& baseFolder, Description* d);

// Why `path` could not be read, the file layer's last error `code` given:
// a pipe, socket or device named as such (only files are read), else the
// system's text.
std::string WhyNotRead(const std::string& path, std::uint32_t code);

// A P1 or P4 bitmap read into a 160 x 352 sketch picture (top row first):
// empty, or why not.
std::string ReadPbm(const std::string& path, notepad::NoteContent* note);

// A decimal number within [lo, hi] and nothing else; none otherwise.
std::optional<long> Number(const std::string& s, long lo, long hi);
// A text of the file (UTF-8) as the note file's Windows-1252; false when
// Windows-1252 cannot hold it.
bool ToAnsi(const std::string& utf8, std::string* ansi);

}  // namespace orvo::notes
