#include "postoffice/api/export_frame.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "postoffice/storage/disk_file.h"

namespace orvo::postoffice::exports {
namespace {

struct Entry {
    const void* basis;
    std::uint64_t order;  // when it was handed out
};

// Read and written under the engine lock only.
std::unordered_map<const void*, Entry>& Handles() {
    static std::unordered_map<const void*, Entry> handles;
    return handles;
}

std::uint64_t& NextOrder() {
    static std::uint64_t order = 0;
    return order;
}

// The handles built on `handle`, directly or not, newest first.
std::vector<const void*> BuiltOn(const void* handle) {
    std::vector<std::pair<std::uint64_t, const void*>> found;
    std::vector<const void*> bases{handle};
    while (!bases.empty()) {
        const void* base = bases.back();
        bases.pop_back();
        for (const auto& [h, e] : Handles())
            if (e.basis == base) {
                found.emplace_back(e.order, h);
                bases.push_back(h);
            }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const void*> out;
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

void Delete(CMeObject* object) {
    if (auto* file = dynamic_cast<CDiskFile*>(object); file && file->IsOpen()) (void)file->Close();
    delete object;
}

}  // namespace

CMeObject* Register(CMeObject* object, const void* basis) {
    if (object) Handles()[object] = Entry{Handles().contains(basis) ? basis : nullptr, ++NextOrder()};
    return object;
}

void Unregister(const void* handle) {
    if (!Handles().contains(handle)) return;
    for (const void* dependent : BuiltOn(handle)) {
        CMeObject* object = Registered(dependent);
        Handles().erase(dependent);
        Delete(object);
    }
    Handles().erase(handle);
}

CMeObject* Registered(const void* handle) {
    if (!handle || !Handles().contains(handle)) return nullptr;
    // The address was handed out as this very pointer, so the cast back is
    // the one the registration made.
    return static_cast<CMeObject*>(const_cast<void*>(handle));
}

void Destroy(CMeObject* object) {
    if (!object) return;
    Unregister(object);
    Delete(object);
}

}  // namespace orvo::postoffice::exports
