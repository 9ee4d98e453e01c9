/*
 * Keeps one atomic counter per Call kind and turns them into SystemCalls readings. The first
 * CountedSystemCalls switches counting on, and each call copies every counter; subtracting an
 * earlier reading from a later one gives the calls made in between, and += sums such differences.
 * Loads are relaxed, so a reading taken while other threads work is not one consistent snapshot
 * across kinds.
 */
#include "platform/base/files/system_calls.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/base/files/files_internal.h"

namespace orvo::files {

namespace internal {

// Indexed by Call and sized by Call::Kinds; starts at zero.
std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Call::Kinds)> gCalls{};
// Stays false until CountedSystemCalls first runs.
std::atomic<bool> gCounting{false};

}  // namespace internal

using namespace internal;

// Sums all eleven fields.
std::uint64_t SystemCalls::Total() const {
    return open + close + read + write + seek + stat + lock + lockProbe + flush + resize + attributes;
}

// Expects a later reading minus an earlier one; the fields are unsigned, so the other order wraps
// around.
SystemCalls SystemCalls::operator-(const SystemCalls& e) const {
    SystemCalls d;
    d.open = open - e.open;
    d.close = close - e.close;
    d.read = read - e.read;
    d.write = write - e.write;
    d.seek = seek - e.seek;
    d.stat = stat - e.stat;
    d.lock = lock - e.lock;
    d.lockProbe = lockProbe - e.lockProbe;
    d.flush = flush - e.flush;
    d.resize = resize - e.resize;
    d.attributes = attributes - e.attributes;
    return d;
}

SystemCalls& SystemCalls::operator+=(const SystemCalls& m) {
    open += m.open;
    close += m.close;
    read += m.read;
    write += m.write;
    seek += m.seek;
    stat += m.stat;
    lock += m.lock;
    lockProbe += m.lockProbe;
    flush += m.flush;
    resize += m.resize;
    attributes += m.attributes;
    return *this;
}

SystemCalls CountedSystemCalls() {
    gCounting.store(true, std::memory_order_relaxed);
    auto n = [](Call c) { return gCalls[static_cast<std::size_t>(c)].load(std::memory_order_relaxed); };
    SystemCalls s;
    s.open = n(Call::Open);
    s.close = n(Call::Close);
    s.read = n(Call::Read);
    s.write = n(Call::Write);
    s.seek = n(Call::Seek);
    s.stat = n(Call::Stat);
    s.lock = n(Call::Lock);
    s.lockProbe = n(Call::LockProbe);
    s.flush = n(Call::Flush);
    s.resize = n(Call::Resize);
    s.attributes = n(Call::Attributes);
    return s;
}

}  // namespace orvo::files
