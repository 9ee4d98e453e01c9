// Power-cut recording (tests; one member of the family of fault hooks that
// platform/base/faults/faults.h describes): while on, the file layer keeps every change
// it makes to files, in order: the bytes of each write, each resize, each
// file made, deleted or renamed, and each flush that reaches for the disk (a
// flush with nothing written since the last is none).
// platform/base/files/power_cut_test_support.h turns such a record into the disk
// images a power cut could leave. Process-wide; paths are full paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::files {

namespace powercut {
enum class Change { Create, Write, Resize, Flush, Delete, Rename };
struct Event {
    Change change = Change::Write;
    std::string path;
    std::string to;                   // Rename: the new name
    std::int64_t offset = 0;          // Write: where the bytes went; Resize: the new size
    std::vector<std::uint8_t> bytes;  // Write
};
// On: starts an empty record. Off: stops recording, keeping the record.
void Record(bool on);
// What was recorded (also while recording goes on).
std::vector<Event> Recorded();
}  // namespace powercut

}  // namespace orvo::files
