// The registry stand-in: the current-user and machine hives with keys and
// typed values (strings and 32-bit numbers), persisted as files under the
// data root's "registry" folder so that values survive a restart. Key names
// are case-insensitive and use "\" between levels, as on Windows.
//
// Every call reads and writes the hive file (under a file lock), so two
// processes see each other's changes. Thread-safe.
//
// Storage: "<root>/registry/user.reg" and "machine.reg", each a line-based
// text file ("ORVO-REGISTRY 1", then "K <key>" lines each followed by its
// "S <name> <text>" and "D <name> <decimal>" lines), texts escaped byte by
// byte (%XX) so that Windows-1252 bytes come back exactly. Every call takes a
// flock on the folder's ".lock" file (shared to read, exclusive to change) and
// a change is written to a temporary file renamed over the hive; a call that
// leaves the hive's bytes as they were (a value set to what it holds) writes
// nothing. A hive file that cannot be parsed is never overwritten: every call
// on it fails.
//
// Keys: empty levels are ignored ("A\\B\" is "A\B"), "" is the hive's
// root, which always exists and cannot be deleted. A key keeps the spelling
// it was created with; creating a key creates its missing parents. Value
// names are case-insensitive too; "" is the key's default value. A value
// read with the other type's getter is absent. A call that cannot reach its
// hive (no data root, no lock, a damaged file) gives false, nothing or an
// empty list; nothing throws.
//
// Also: a profile (.ini) file reader and writer with sections and keys
// (case-insensitive), keeping the file's order and comments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::registry {

enum class Hive { CurrentUser, LocalMachine };

// The key `child` below `parent`, "parent\child" (either may hold several
// levels); `child` alone below the hive's root, "".
std::string JoinKey(std::string_view parent, std::string_view child);
template <typename... Rest>
std::string JoinKey(std::string_view a, std::string_view b, Rest... rest) {
    return JoinKey(JoinKey(a, b), rest...);
}

bool KeyExists(Hive hive, const std::string& key);
[[nodiscard]] bool CreateKey(Hive hive, const std::string& key);
// Removes a key with its values and subkeys.
[[nodiscard]] bool DeleteKey(Hive hive, const std::string& key);
// The names of the key's direct subkeys, sorted without regard to case.
std::vector<std::string> SubKeys(Hive hive, const std::string& key);
std::vector<std::string> ValueNames(Hive hive, const std::string& key);  // in the order written

// What a read of a value found: the value, nothing (no such key or value,
// or a hive file that is not there), or a hive that could not be read:
// `failure` names the file and the system's reason (a refused open, a read
// error, fewer bytes than its size) or its damage, with the file layer's
// code in `error`. A read that failed is never an absent value.
template <typename T>
struct Lookup {
    std::optional<T> value;
    std::string failure;
    std::uint32_t error = 0;
    bool failed() const { return !failure.empty(); }
};
Lookup<std::string> LookupString(Hive hive, const std::string& key, const std::string& name);
Lookup<std::uint32_t> LookupDword(Hive hive, const std::string& key, const std::string& name);
// The value alone, for callers to whom a hive that cannot be read means
// the same as a missing value (a preference with a default).
std::optional<std::string> GetString(Hive hive, const std::string& key, const std::string& name);
std::optional<std::uint32_t> GetDword(Hive hive, const std::string& key, const std::string& name);
// Create the key when missing.
[[nodiscard]] bool SetString(Hive hive, const std::string& key, const std::string& name, const std::string& value);
[[nodiscard]] bool SetDword(Hive hive, const std::string& key, const std::string& name, std::uint32_t value);
[[nodiscard]] bool DeleteValue(Hive hive, const std::string& key, const std::string& name);

// A profile (.ini) file, held in memory as its lines; Save writes them back
// each with the line end it had, and new lines with the first line's end
// ("\r\n" for a new file), so an unchanged profile saves byte for byte. Lines before the
// first section, lines starting with ";" and lines without "=" are kept as
// they are and never read as keys. Section and key names are trimmed and
// compared without regard to case; when a section appears twice, the first
// one is used. Values are trimmed of spaces and tabs, and one pair of
// matching quotes around a value is removed when read. Not thread-safe; one
// object per thread.
class Profile {
public:
    // Loads the file (a missing file is an empty profile; a file that exists
    // but cannot be read is an empty profile that refuses to Save, so that it
    // is never overwritten).
    explicit Profile(std::string path);
    const std::string& path() const { return path_; }
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    // Windows GetProfileInt rules: leading decimal digits (optional sign), def
    // when missing or not a number. Digits beyond 32 bits wrap as Windows'
    // do; text after the digits is ignored ("12ab" is 12).
    int GetInt(const std::string& section, const std::string& key, int def) const;
    // Replaces the key's line in place, or adds it after the section's last
    // key (adding the section at the end when missing). False, and nothing
    // changed, when a name is empty or a text would break the file (a line
    // break anywhere, "=" in the key, "]" in the section).
    [[nodiscard]] bool Set(const std::string& section, const std::string& key, const std::string& value);
    void Remove(const std::string& section, const std::string& key);
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(const std::string& section) const;
    // Writes through the file layer's durable replacement. A replaced file
    // keeps its mode; one made new gets `newFileMode` (0: the default for
    // new files; 0600 for a profile that holds private data). A file that
    // already holds these bytes is left as it is (true: what was set is
    // saved). False with the last error (the load's, for a file that could
    // not be read).
    [[nodiscard]] bool Save(unsigned newFileMode = 0) const;

private:
    // [begin, end) lines of the first section of that name; begin is the
    // header line. False when there is none.
    bool FindSection(const std::string& section, std::size_t& begin, std::size_t& end) const;
    // The line holding the key within the section, or npos.
    std::size_t FindKey(std::size_t begin, std::size_t end, const std::string& key) const;

    struct Line {
        std::string text;
        std::string end;  // "\r\n", "\n", or "" on a last line without an end
    };
    // Inserts a line before lines_[at] with the end new lines get.
    void InsertLine(std::size_t at, std::string text);

    std::string path_;
    std::vector<Line> lines_;
    bool crlf_ = true;  // new lines end in "\r\n"
    bool loadFailed_ = false;
    std::uint32_t loadError_ = 0;  // why the file could not be read
};

// A key and every key below it, read at once (one consistent view, one
// read of the hive file): each key's path relative to `key` ("" is the key
// itself), in the spelling it was created with, parents before children,
// with its values in the order written. Empty when the key is missing or
// the hive cannot be read.
struct TreeValue {
    std::string name;
    bool isDword = false;
    std::string text;
    std::uint32_t number = 0;
};
struct TreeKey {
    std::string path;
    std::vector<TreeValue> values;
};
std::vector<TreeKey> ReadTree(Hive hive, const std::string& key);

// Several changes to one hive made as one: Commit applies them in order
// under one lock and writes the hive once (one durable replace), so a
// reader sees all of them or none, and a registration of many values costs
// one write. Deleting what is not there changes nothing; a batch that
// changes nothing writes nothing. One object per thread.
class Batch {
public:
    explicit Batch(Hive hive) : hive_(hive) {}
    Batch& CreateKey(const std::string& key);
    Batch& SetString(const std::string& key, const std::string& name, const std::string& value);
    Batch& SetDword(const std::string& key, const std::string& name, std::uint32_t value);
    // Removes a key with its values and subkeys (the hive's root: Commit fails).
    Batch& DeleteKey(const std::string& key);
    Batch& DeleteValue(const std::string& key, const std::string& name);
    // Removes the key when it has neither values nor subkeys by then.
    Batch& PruneKey(const std::string& key);
    // False, and the hive as it was, when it cannot be reached or written.
    [[nodiscard]] bool Commit();
    std::size_t size() const { return ops_.size(); }

private:
    enum class Kind { CreateKey, SetString, SetDword, DeleteKey, DeleteValue, PruneKey };
    struct Op {
        Kind kind;
        std::string key, name, text;
        std::uint32_t number = 0;
    };
    Hive hive_;
    std::vector<Op> ops_;
};

}  // namespace orvo::registry
