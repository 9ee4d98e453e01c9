// CAttrObject: an engine object that answers attributes. After the two
// operations of CMeObject (deleting destructor, Kind) come GetAttribute and
// SetAttribute, which MeGetAttribute and MeSetAttribute call. An attribute id
// carries its value type in its top four bits (1 text, 2 16-bit, 4 32-bit).
// Used under the engine lock.
#pragma once

#include <cstdint>

#include "postoffice/storage/me_object.h"

namespace orvo::postoffice {

class CAttrObject : public CMeObject {
public:
    // The caller's buffer holding the value, or null when the object does not
    // answer the id (MeGetAttribute then gives -40).
    virtual void* GetAttribute(std::uint32_t id, void* buffer) = 0;
    // 0, or a negative status.
    virtual std::int16_t SetAttribute(std::uint32_t id, const void* buffer) = 0;
};

}  // namespace orvo::postoffice
