// The album program's settings file: one key directly under the current
// user's hive, every value a string value in the key itself (integers as
// decimal text, Booleans as "0" or "1"), read with defaults the way the
// class library's registry-backed settings file reads them (a text that is
// not a number reads as the default). Opening creates the key when missing.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::album {

class TSettingsFile {
public:
    // Opens (creating when missing) `key` in the current user's hive; ok()
    // is false when the key cannot be made.
    explicit TSettingsFile(std::string key);
    bool ok() const { return ok_; }
    const std::string& key() const { return key_; }

    std::string ReadString(const std::string& name, const std::string& def) const;
    std::int32_t ReadInteger(const std::string& name, std::int32_t def) const;
    bool ReadBool(const std::string& name, bool def) const;
    // False when the hive cannot be written.
    bool WriteString(const std::string& name, const std::string& value);
    bool WriteInteger(const std::string& name, std::int32_t value);
    bool WriteBool(const std::string& name, bool value);

private:
    std::string key_;
    bool ok_ = false;
};

}  // namespace orvo::album
