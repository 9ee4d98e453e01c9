// Seedable random numbers. `Generator` is a small deterministic generator
// (splitmix64) owned by its user; `System()` is the process-wide source that
// code uses when the design says "random" and that tests seed. Neither
// touches the C library's rand(). The process-wide source is guarded by a
// mutex; a Generator is a plain value.
#pragma once

#include <cstdint>
#include <mutex>

namespace orvo::random {

class Generator {
public:
    explicit Generator(std::uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed) {}
    std::uint64_t Next64();
    std::uint32_t Next32() { return static_cast<std::uint32_t>(Next64() >> 32); }
    // Uniform in [0, n); n == 0 gives 0.
    std::uint32_t Below(std::uint32_t n);
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next64() >> 56); }
    void Seed(std::uint64_t seed) { state_ = seed; }

private:
    std::uint64_t state_;
};

// The process-wide source, seeded from the clock and process id at first use.
std::uint32_t Next32();
std::uint32_t Below(std::uint32_t n);
std::uint8_t Byte();
void Fill(void* buf, std::size_t n);
// Tests pin the process-wide source.
void SeedSystem(std::uint64_t seed);

// Holds the process-wide source for a run of many draws under one lock; the
// draws continue the sequence Below() gives. Keep it short-lived: every
// other user of the source waits meanwhile.
class SystemSource {
public:
    SystemSource();
    SystemSource(const SystemSource&) = delete;
    SystemSource& operator=(const SystemSource&) = delete;
    std::uint32_t Below(std::uint32_t n);

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace orvo::random
