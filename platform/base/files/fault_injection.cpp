/*
 * One process-wide fault table behind a mutex is filled by tests through the fault:: setters and
 * read by the file layer through the armed:: hooks. Every setter goes through Arm, which changes
 * the table under the lock and then raises gFaultsArmed. Tick is the main hook: it counts the
 * call, takes any n-th-call fault due for that operation, and otherwise applies the path rules.
 * The other hooks each answer one question: short I/O, cross-device moves, uncached or memory-only
 * folders, or the disk budget. Reset clears the table and lowers both flags, and Scope resets on
 * entry and on exit.
 */
#include "platform/base/files/fault_injection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/faults/faults.h"
#include "platform/base/files/files.h"
#include "platform/base/files/files_internal.h"

namespace orvo::files {

using namespace internal;

namespace {

// The arrays are sized from the last enumerator, SetAttributes, so an Op added after it must
// change this or its index would run past every per-operation array.
constexpr int kOps = static_cast<int>(fault::Op::SetAttributes) + 1;

// What the n-th call of an operation meets: a failure, or the end of the
// process.
struct CallFault {
    std::uint32_t error = 0;
    bool kill = false;
};

struct FaultState {
    std::mutex m;
    std::array<int, kOps> count{};
    std::array<faults::FailSwitch<CallFault>, kOps> calls;
    std::array<std::size_t, kOps> shortMax{};  // 0: no limit
    // -1 means no disk budget; any value of 0 or more is the bytes that files may still grow by.
    std::int64_t diskLeft = -1;
    std::vector<std::pair<std::string, std::string>> cross;
    std::vector<std::string> uncached;    // full paths of fault::UncachedReads folders
    std::vector<std::string> memoryOnly;  // and of fault::MemoryOnly folders
    struct PathRule {
        fault::Op op;
        std::string where;  // a full path: the path itself and everything below
        std::uint32_t error;
    };
    // Rules are tried in the order they were added, and the first rule that matches both the
    // operation and the path gives the error.
    std::vector<PathRule> onPath;
};

// The function-local static is built on first use, so a setter or hook may run before any other
// static is ready.
FaultState& Faults() {
    static FaultState s;
    return s;
}

// Changes the table under its lock and arms it: from now on the file
// layer's calls come to it.
template <typename F>
void Arm(F change) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    change(f);
    // The flag is raised only after the change is in the table, so a hook that sees it armed finds
    // the rule already set.
    gFaultsArmed.store(true, std::memory_order_relaxed);
}

// The error a FailOn rule sets for `op` on `path`, 0 when none. The caller
// holds the faults' mutex.
std::uint32_t PathRuleError(const FaultState& f, fault::Op op, const std::string& path) {
    // A call with no path can only meet n-th-call faults; it never meets a path rule.
    if (path.empty() || f.onPath.empty()) return 0;
    std::string full = FullPathOf(path);
    for (const auto& rule : f.onPath)
        if (rule.op == op && Below(full, rule.where)) return rule.error;
    return 0;
}

// True when `path` lies in one of `folders` (full paths).
bool InjectedBelow(const std::vector<std::string> FaultState::*folders, const std::string& path) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    if ((f.*folders).empty()) return false;
    const std::string full = FullPath(path);
    for (const auto& folder : f.*folders)
        if (Below(full, folder)) return true;
    return false;
}

}  // namespace

namespace internal {

std::atomic<bool> gFaultsArmed{false};
std::atomic<bool> gDiskBudget{false};

namespace armed {

// The count rises even when a fault is due, so Count includes failed calls. An n-th-call fault
// takes precedence over a path rule, and a kill raises SIGKILL before the call does anything.
std::uint32_t Tick(fault::Op op, const std::string& path) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    const int i = static_cast<int>(op);
    ++f.count[i];
    if (const std::optional<CallFault> due = f.calls[i].Take()) {
        if (due->kill) std::raise(SIGKILL);  // as a crash would, before the call acts
        return due->error;
    }
    return PathRuleError(f, op, path);
}

// Only path rules apply to a lock file, filed under Open; it is neither counted nor subject to
// n-th-call faults.
std::uint32_t LockFileFault(const std::string& path) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    return PathRuleError(f, fault::Op::Open, path);
}

// For example, with a limit of 4, a request of 10 bytes gets 4 and a request of 3 gets 3; a limit
// of 0 passes n unchanged.
std::size_t ShortLimit(fault::Op op, std::size_t n) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    std::size_t m = f.shortMax[static_cast<int>(op)];
    return m && n > m ? m : n;
}

// The check is symmetric: a move from under x to under y counts, and so does a move from under y
// to under x.
bool InjectedCrossDevice(const std::string& from, const std::string& to) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    if (f.cross.empty()) return false;
    std::string a = FullPath(from), b = FullPath(to);
    for (const auto& [x, y] : f.cross) {
        if ((Below(a, x) && Below(b, y)) || (Below(a, y) && Below(b, x))) return true;
    }
    return false;
}

bool InjectedUncached(const std::string& path) { return InjectedBelow(&FaultState::uncached, path); }
bool InjectedMemoryOnly(const std::string& path) { return InjectedBelow(&FaultState::memoryOnly, path); }

// This returns the growth allowed. For example, with 5 bytes left, a growth of 8 gets 5 and leaves
// 0, and a later growth of 3 gets 0. Without a budget, or for a growth of 0 or less, the growth
// passes unchanged, so shrinking a file never gives bytes back.
std::int64_t TakeDisk(std::int64_t growth) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    if (f.diskLeft < 0 || growth <= 0) return growth;
    std::int64_t take = std::min(growth, f.diskLeft);
    f.diskLeft -= take;
    return take;
}

std::int64_t InjectedDiskLeft() {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    return f.diskLeft;
}

}  // namespace armed

}  // namespace internal

namespace fault {

void FailNth(Op op, int n, std::uint32_t error) {
    Arm([&](FaultState& f) { f.calls[static_cast<int>(op)].FailNth(CallFault{error, false}, n); });
}

void KillNth(Op op, int n) {
    Arm([&](FaultState& f) { f.calls[static_cast<int>(op)].FailNth(CallFault{0, true}, n); });
}

void FailFrom(Op op, int n, std::uint32_t error) {
    Arm([&](FaultState& f) { f.calls[static_cast<int>(op)].FailFrom(CallFault{error, false}, n); });
}

void ShortIo(Op op, std::size_t maxBytes) {
    Arm([&](FaultState& f) { f.shortMax[static_cast<int>(op)] = maxBytes; });
}

void DiskFull(std::int64_t bytesLeft) {
    Arm([&](FaultState& f) {
        // Any negative value is stored as -1, and gDiskBudget mirrors whether a budget is now in
        // force.
        f.diskLeft = bytesLeft < 0 ? -1 : bytesLeft;
        gDiskBudget.store(f.diskLeft >= 0);
    });
}

void CrossDevice(const std::string& folderA, const std::string& folderB) {
    // The full paths are resolved before Arm takes the lock, so path resolution never runs while
    // the table is held.
    std::string a = FullPath(folderA), b = FullPath(folderB);
    Arm([&](FaultState& f) { f.cross.emplace_back(a, b); });
}

void UncachedReads(const std::string& folder) {
    std::string full = FullPath(folder);
    Arm([&](FaultState& f) { f.uncached.push_back(full); });
}

void MemoryOnly(const std::string& folder) {
    std::string full = FullPath(folder);
    Arm([&](FaultState& f) { f.memoryOnly.push_back(full); });
}

void FailOn(Op op, const std::string& path, std::uint32_t error) {
    std::string full = FullPath(path);
    Arm([&](FaultState& f) { f.onPath.push_back({op, full, error}); });
}

int Count(Op op) {
    int n = 0;
    // Reading goes through Arm so that a first Count also arms the table and counting starts from
    // there.
    Arm([&](FaultState& f) { n = f.count[static_cast<int>(op)]; });
    return n;
}

void Reset() {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    // The flag is lowered under the same lock that clears the table, so a hook never sees a
    // half-cleared table while armed.
    gFaultsArmed.store(false, std::memory_order_relaxed);
    f.count.fill(0);
    for (auto& calls : f.calls) calls.Clear();
    f.shortMax.fill(0);
    f.diskLeft = -1;
    gDiskBudget.store(false);
    f.cross.clear();
    f.uncached.clear();
    f.memoryOnly.clear();
    f.onPath.clear();
}

Scope::Scope() {
    Reset();
    // An empty change only raises the flag, which starts counting.
    Arm([](FaultState&) {});  // the calls are counted from here
}

Scope::~Scope() { Reset(); }

}  // namespace fault

}  // namespace orvo::files
