/*
 * Formats result codes and GUIDs as text, converts GUIDs to and from their 16-byte memory layout,
 * and keeps the process-wide live object count and the test fault switches. Both live in one State
 * made on first use by TheState, and every accessor holds its mutex. Object constructors and
 * destructors adjust the count through CountObject. FailForTesting arms a failure per operation
 * name, and FaultFor takes it when that operation runs.
 */
#include "platform/desktop/com/com.h"

#include <map>
#include <mutex>
#include <string_view>

#include "platform/base/faults/faults.h"
#include "platform/base/text/hex.h"

namespace orvo::com {
namespace {

// The mutex guards both fields: the count and the fault switches.
struct State {
    std::mutex mu;
    long objects = 0;
    faults::FailSwitches<std::string, HRESULT> failing;  // by operation
};

// A function-local static is built on the first call, whatever the initialization order across
// translation units.
State& TheState() {
    static State s;
    return s;
}

}  // namespace

// The cast to unsigned keeps failures from printing as negative numbers. E_FAIL becomes
// 0x80004005, padded to 8 digits.
std::string ResultText(HRESULT hr) { return "0x" + text::HexNumber(static_cast<std::uint32_t>(hr), 8); }

// Data1 to Data3 are written as numbers, most significant digit first. The first 2 bytes of Data4
// form the fourth group and the other 6 form the fifth.
std::string GuidText(const GUID& g) {
    const std::string_view last(reinterpret_cast<const char*>(g.Data4.data()), g.Data4.size());
    return "{" + text::HexNumber(g.Data1, 8) + "-" + text::HexNumber(g.Data2, 4) + "-" + text::HexNumber(g.Data3, 4) +
           "-" + text::Hex(last.substr(0, 2), text::HexCase::kUpper) + "-" +
           text::Hex(last.substr(2), text::HexCase::kUpper) + "}";
}

// Data1 0x54193A73 gives b[0..3] = 73 3A 19 54. Data4 is copied unchanged.
std::array<std::uint8_t, 16> GuidBytes(const GUID& g) {
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(g.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(g.Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[static_cast<std::size_t>(6 + i)] = static_cast<std::uint8_t>(g.Data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(8 + i)] = g.Data4[static_cast<std::size_t>(i)];
    return b;
}

// This is the inverse of GuidBytes: GuidFromBytes(GuidBytes(g)) == g.
GUID GuidFromBytes(const std::array<std::uint8_t, 16>& b) {
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
              static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    g.Data2 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    g.Data3 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i) g.Data4[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(8 + i)];
    return g;
}

long LiveObjects() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.objects;
}

void CountObject(int delta) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mu);
    s.objects += delta;
}

void FailForTesting(const std::string& operation, HRESULT hr, int skip) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mu);
    s.failing.FailNext(operation, hr, skip);
}

void ClearFaultsForTesting() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mu);
    s.failing.Clear();
}

// An operation with nothing armed gets S_OK and goes ahead.
HRESULT FaultFor(const std::string& operation) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.failing.Take(operation).value_or(S_OK);
}

}  // namespace orvo::com
