// A program file's version block (stand-in for the version resource and its
// reading calls). This machine's program files carry no version resource, so
// a program registers its version facts at start (RegisterVersionInfo); the
// block is then given in the published VS_VERSIONINFO layout (16-bit
// lengths and types, UTF-16 keys and texts, 32-bit alignment, the fixed file
// information, a StringFileInfo with one table per translation and a
// VarFileInfo with the "Translation" list) by GetFileVersionInfoSize and
// GetFileVersionInfo, and read back by VerQueryValue, which checks every
// length against the block, so a damaged or cut block reads as missing
// values, never past its end.
//
// The registrations are process-wide; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvo::version {

struct VersionInfo {
    std::uint16_t language = 0x0409;
    std::uint16_t codePage = 0x04E4;
    // File and product version numbers of the fixed information (major,
    // minor, build, revision).
    std::uint16_t fileVersion[4] = {0, 0, 0, 0};
    std::uint16_t productVersion[4] = {0, 0, 0, 0};
    // Name and value pairs of the string table, in order (Windows-1252).
    std::vector<std::pair<std::string, std::string>> strings;
};

// The block of `info` in the published layout.
std::vector<std::uint8_t> BuildVersionBlock(const VersionInfo& info);

// Registers the version facts of the program file `path` (compared by its
// file name, without regard to case; a later registration replaces one).
void RegisterVersionInfo(const std::string& path, const VersionInfo& info);
void ClearVersionInfoForTesting();
// Registers a block as it is (damaged ones included).
void RegisterVersionBlockForTesting(const std::string& path, std::vector<std::uint8_t> block);

// The size of the program file's block; 0 when it has none (last error 1813,
// the resource type is not found).
std::uint32_t GetFileVersionInfoSize(const std::string& path);
// Copies at most `size` bytes of the block into `data`; false when the file
// has no block.
[[nodiscard]] bool GetFileVersionInfo(const std::string& path, std::uint32_t size, void* data);

// Finds `subBlock` in the block of `size` bytes at `block` (the size the
// caller holds; the block's own length bounds it further): "\" the fixed
// file information (52 bytes), "\VarFileInfo\Translation" the list of
// translations (a 32-bit value each: language in the low word, code page in
// the high one), "\StringFileInfo\<lang><cp>\<name>" a text (UTF-16, `len`
// in characters with its terminator). Names compare without regard to
// case. False for anything missing or not whole inside the block.
[[nodiscard]] bool VerQueryValue(const void* block, std::size_t size, const std::string& subBlock, const void** value,
                                 std::uint32_t* len);

}  // namespace orvo::version
