// Small helpers the stand-ins share for their own state files under the data
// root: a lock on a companion lock file (flock, so it holds between threads
// and processes alike), whole-file reads, replacement through a temporary
// file in the same folder renamed over the old one, and a byte-exact escape
// for texts written into line-based files.
//
// None of these throw. Thread-safe: each call works on its own descriptors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo::root {

// Holds a shared or exclusive flock on `lockPath` (created when missing,
// mode 0600) for the object's lifetime. ok() is false when the lock could
// not be taken.
class StateLock {
public:
    StateLock(const std::string& lockPath, bool exclusive);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

enum class ReadResult { Ok, Missing, Failed };
// Reads the whole file into `out`.
ReadResult ReadWholeFile(const std::string& path, std::string& out);
// Writes `data` to a temporary file beside `path` (mode 0600), flushes it
// and renames it over `path`. On failure the old file is left as it was.
bool ReplaceWholeFile(const std::string& path, std::string_view data);

// The lines of a line-based state file after its first line, which must be
// `magic`; false when it is not or the last line lacks its line end (a file
// cut short). An empty file gives no lines.
bool SplitStateLines(const std::string& data, std::string_view magic, std::vector<std::string>* lines);
// The space-separated fields of a line (empty fields kept).
std::vector<std::string> SplitFields(const std::string& line);

// Escapes every byte that could break a line-and-space format ('%', space,
// '=', '[', ']', '"', control bytes and DEL) as %XX; bytes 0x80-0xFF stay as
// they are, so Windows-1252 texts keep their exact bytes.
std::string EscapeText(std::string_view s);
// The reverse; false on a malformed escape.
bool UnescapeText(std::string_view s, std::string& out);

}  // namespace orvo::root
