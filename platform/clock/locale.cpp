#include "platform/clock/locale.h"

#include <mutex>

namespace orvo::locale {
namespace {
std::mutex g_mu;
Settings& Current() {
    static Settings s;
    return s;
}
}  // namespace

const Settings& Get() {
    std::lock_guard<std::mutex> l(g_mu);
    return Current();
}
void Set(const Settings& s) {
    std::lock_guard<std::mutex> l(g_mu);
    Current() = s;
}
void Reset() { Set(Settings{}); }

}  // namespace orvo::locale
