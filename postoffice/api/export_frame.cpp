#include "postoffice/api/export_frame.h"

#include <unordered_set>

namespace orvo::postoffice::exports {
namespace {

// Read and written under the engine lock only.
std::unordered_set<const void*>& Handles() {
    static std::unordered_set<const void*> handles;
    return handles;
}

}  // namespace

CMeObject* Register(CMeObject* object) {
    if (object) Handles().insert(object);
    return object;
}

void Unregister(const void* handle) { Handles().erase(handle); }

CMeObject* Registered(const void* handle) {
    if (!handle || !Handles().contains(handle)) return nullptr;
    // The address was handed out as this very pointer, so the cast back is
    // the one the registration made.
    return static_cast<CMeObject*>(const_cast<void*>(handle));
}

void Destroy(CMeObject* object) {
    if (!object) return;
    Unregister(object);
    delete object;
}

}  // namespace orvo::postoffice::exports
