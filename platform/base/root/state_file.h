// Small helpers the stand-ins share for their own line-based state files
// under the data root: the version line every such file starts with,
// splitting a file into lines and fields, the byte-exact escape for texts
// written into such files, hex digits, and the name of a state folder's
// lock file. (The files themselves are read, replaced and locked through
// platform/base/files: files::StateLock on StateLockFile(folder) around every
// read-change-write.)
//
// None of these throw. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo::root {

// ---- version lines -----------------------------------------------------------------
// A state file's first line names its kind and format version: "<kind> <n>"
// ("ORVO-USERS 1"). With its line end.
std::string VersionLine(std::string_view kind, int version);

// The lines of a line-based state file after its first line, which must be
// `magic` (a version line); false when it is not or the last line lacks its
// line end (a file cut short). An empty file gives no lines.
[[nodiscard]] bool SplitStateLines(const std::string& data, std::string_view magic, std::vector<std::string>* lines);

// For a kind whose first files had no version line: a file starting with
// "<kind> " gives its version (1 to `newest`) and the rest after that line
// as its body; any other file is one of those first files, version 1, all
// of it body. False for a version line whose number is not one of 1 to
// `newest` or that lacks its line end.
[[nodiscard]] bool TakeVersionLine(std::string_view data, std::string_view kind, int newest, int* version,
                                   std::string_view* body);
// TakeVersionLine with the body split into lines; also false when the last
// line lacks its line end. An empty file is version 1 with no lines.
[[nodiscard]] bool SplitVersionedLines(std::string_view data, std::string_view kind, int newest, int* version,
                                       std::vector<std::string>* lines);

// The space-separated fields of a line (empty fields kept).
std::vector<std::string> SplitFields(const std::string& line);

// ---- texts -------------------------------------------------------------------------
// Escapes every byte that could break a line-and-space format ('%', space,
// '=', '[', ']', '"', control bytes and DEL) as %XX; bytes 0x80-0xFF stay as
// they are, so Windows-1252 texts keep their exact bytes.
std::string EscapeText(std::string_view s);
// The reverse; false on a malformed escape or a byte EscapeText would have
// escaped.
[[nodiscard]] bool UnescapeText(std::string_view s, std::string& out);
// The reverse for files whose writers left '=', '[', ']' and '"' as they
// are (they escaped only '%', blanks, control bytes and what a later
// EscapeText escapes): those bytes are taken as they stand. False on a
// malformed escape, a blank or a control byte.
[[nodiscard]] bool UnescapeLooseText(std::string_view s, std::string& out);

// ---- locks -------------------------------------------------------------------------
// The lock file of the state a folder holds: "<folder>/.lock". Readers hold
// it shared and writers exclusively (files::StateLock) for a whole
// read-change-write, so threads and processes never lose an update.
std::string StateLockFile(std::string_view folder);

}  // namespace orvo::root
