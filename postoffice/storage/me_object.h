// CMeObject: the root of every engine object handed to a host. Its first two
// operations are the deleting destructor and Kind (a 32-bit number naming
// the object's kind); it keeps the object's 32-bit last-error word that
// MeGetLastError reports. Used by one thread at a time (the engine lock).
#pragma once

#include <cstdint>

namespace orvo::postoffice {

inline constexpr std::uint32_t kKindDefault = 0x200000;

class CMeObject {
public:
    virtual ~CMeObject() = default;
    virtual std::uint32_t Kind() const { return kKindDefault; }
    std::uint32_t LastErrorWord() const { return lastErrorWord_; }
    void SetLastErrorWord(std::uint32_t v) { lastErrorWord_ = v; }

private:
    std::uint32_t lastErrorWord_ = 0;
};

}  // namespace orvo::postoffice
