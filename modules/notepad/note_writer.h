// The writing side of notes, as the outside note conduit does it: a note's
// record data (time, flags, title, sketch with or without run-length
// coding) and a whole note file with its categories and records. Used by
// the notes tool, tests and benchmarks; the note pad itself only reads
// notes and marks them deleted. Pure functions apart from the file written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/clock/clock.h"

namespace orvo::notepad {

struct NoteContent {
    clock::LocalTime time;
    bool hasTitle = false;
    std::string title;  // system code page, without the zero
    bool hasSketch = false;
    bool compressed = true;
    std::uint32_t width = 160;
    std::uint32_t height = 352;
    std::vector<std::uint8_t> picture;  // top row first, 20-byte rows, at most 7040 bytes
};

// Run-length pairs (count, fill) of `bytes`, ended by a pair with count 0.
std::vector<std::uint8_t> EncodeSketchRle(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> EncodeNoteRecord(const NoteContent& note);

struct NoteFileCategory {
    std::uint8_t index = 0;  // slot 0 to 15
    std::string name;        // at most 15 bytes are kept
};
struct NoteFileRecord {
    std::uint8_t category = 0;
    bool isPrivate = false;
    std::vector<std::uint8_t> data;
};

// Writes the note file `folder` + "\" + `fileName` (system texts; the folder
// is created when missing) through the file layer's durable replace; 0 or a
// store status (4357 for a bad category slot). `why`, when given, gets the
// file layer's reason for a write that failed ("Access is denied.").
[[nodiscard]] std::int32_t WriteNoteFile(const std::string& folder, const std::string& fileName,
                                         const std::string& dbName, const std::vector<NoteFileCategory>& categories,
                                         const std::vector<NoteFileRecord>& records, std::string* why = nullptr);

}  // namespace orvo::notepad
