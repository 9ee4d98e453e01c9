// Small helpers the stand-ins share for their own line-based state files
// under the data root: splitting a file into lines and fields, and a
// byte-exact escape for texts written into such files. (The files
// themselves are read, replaced and locked through platform/files.)
//
// None of these throw. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo::root {

// The lines of a line-based state file after its first line, which must be
// `magic`; false when it is not or the last line lacks its line end (a file
// cut short). An empty file gives no lines.
[[nodiscard]] bool SplitStateLines(const std::string& data, std::string_view magic, std::vector<std::string>* lines);
// The space-separated fields of a line (empty fields kept).
std::vector<std::string> SplitFields(const std::string& line);

// Escapes every byte that could break a line-and-space format ('%', space,
// '=', '[', ']', '"', control bytes and DEL) as %XX; bytes 0x80-0xFF stay as
// they are, so Windows-1252 texts keep their exact bytes.
std::string EscapeText(std::string_view s);
// The reverse; false on a malformed escape.
[[nodiscard]] bool UnescapeText(std::string_view s, std::string& out);

}  // namespace orvo::root
