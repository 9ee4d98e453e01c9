/*
 * Implements the seedable generator and the process-wide source built on it. Each Generator draw
 * advances its state by a fixed step and then mixes it, so equal seeds give equal sequences. The
 * free functions all take one mutex and draw from a single Generator seeded at first use.
 * SystemSource keeps that mutex locked for its whole life, so its draws need no lock of their own.
 */
#include "platform/base/random/random.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <unistd.h>

namespace orvo::random {

std::uint64_t Generator::Next64() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint32_t Generator::Below(std::uint32_t n) {
    if (n == 0) return 0;
    // Rejection keeps the result unbiased.
    std::uint32_t limit = UINT32_MAX - UINT32_MAX % n;
    std::uint32_t v;
    do v = Next32();
    while (v >= limit);
    return v % n;
}

namespace {
std::mutex g_mu;
Generator& System() {
    // Made on the first call; every caller already holds g_mu.
    static Generator g(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (static_cast<std::uint64_t>(getpid()) << 32));
    return g;
}
}  // namespace

std::uint32_t Next32() {
    std::lock_guard<std::mutex> l(g_mu);
    return System().Next32();
}
std::uint32_t Below(std::uint32_t n) {
    std::lock_guard<std::mutex> l(g_mu);
    return System().Below(n);
}
std::uint8_t Byte() {
    std::lock_guard<std::mutex> l(g_mu);
    return System().Byte();
}
void Fill(void* buf, std::size_t n) {
    std::lock_guard<std::mutex> l(g_mu);
    auto* p = static_cast<std::uint8_t*>(buf);
    for (std::size_t i = 0; i < n; ++i) p[i] = System().Byte();
}
void SeedSystem(std::uint64_t seed) {
    std::lock_guard<std::mutex> l(g_mu);
    System().Seed(seed);
}

SystemSource::SystemSource() : lock_(g_mu) {}
// No lock here: lock_ already holds g_mu. Because g_mu is not recursive, a thread holding a
// SystemSource must not call the free functions.
std::uint32_t SystemSource::Below(std::uint32_t n) { return System().Below(n); }

}  // namespace orvo::random
