#include "platform/base/files/fault_injection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/files/files_internal.h"

namespace orvo::files {

using namespace internal;

namespace {

constexpr int kOps = static_cast<int>(fault::Op::SetAttributes) + 1;

struct FaultRule {
    bool active = false;
    bool from = false;  // every call from `at` on, else only the call `at`
    int at = 0;         // absolute call number
    std::uint32_t error = 0;
    bool kill = false;  // the call ends the process instead of failing
};

struct FaultState {
    std::mutex m;
    std::array<int, kOps> count{};
    std::array<FaultRule, kOps> rule{};
    std::array<std::size_t, kOps> shortMax{};  // 0: no limit
    std::int64_t diskLeft = -1;
    std::vector<std::pair<std::string, std::string>> cross;
    std::vector<std::string> uncached;    // full paths of fault::UncachedReads folders
    std::vector<std::string> memoryOnly;  // and of fault::MemoryOnly folders
    struct PathRule {
        fault::Op op;
        std::string where;  // a full path: the path itself and everything below
        std::uint32_t error;
    };
    std::vector<PathRule> onPath;
};

FaultState& Faults() {
    static FaultState s;
    return s;
}

// The error a FailOn rule sets for `op` on `path`, 0 when none. The caller
// holds the faults' mutex.
std::uint32_t PathRuleError(const FaultState& f, fault::Op op, const std::string& path) {
    if (path.empty() || f.onPath.empty()) return 0;
    std::string full = FullPathOf(path);
    for (const auto& rule : f.onPath)
        if (rule.op == op && Below(full, rule.where)) return rule.error;
    return 0;
}

// True when `path` lies in one of `folders` (full paths), which `any` says
// are there at all.
bool InjectedBelow(const std::atomic<bool>& any, const std::vector<std::string> FaultState::*folders,
                   const std::string& path) {
    if (!any.load()) return false;
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    const std::string full = FullPath(path);
    for (const auto& folder : f.*folders)
        if (Below(full, folder)) return true;
    return false;
}

// Folders named by fault::UncachedReads and fault::MemoryOnly.
std::atomic<bool> gAnyUncached{false};
std::atomic<bool> gAnyMemoryOnly{false};

}  // namespace

namespace internal {

std::uint32_t Tick(fault::Op op, const std::string& path) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    int i = static_cast<int>(op);
    int n = ++f.count[i];
    const FaultRule& r = f.rule[i];
    if (r.active && r.kill && n == r.at) std::raise(SIGKILL);  // as a crash would, before the call acts
    if (r.active && (r.from ? n >= r.at : n == r.at)) return r.error;
    return PathRuleError(f, op, path);
}

std::uint32_t LockFileFault(const std::string& path) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    return PathRuleError(f, fault::Op::Open, path);
}

std::size_t ShortLimit(fault::Op op, std::size_t n) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    std::size_t m = f.shortMax[static_cast<int>(op)];
    return m && n > m ? m : n;
}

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

bool InjectedUncached(const std::string& path) { return InjectedBelow(gAnyUncached, &FaultState::uncached, path); }
bool InjectedMemoryOnly(const std::string& path) {
    return InjectedBelow(gAnyMemoryOnly, &FaultState::memoryOnly, path);
}

std::atomic<bool> gDiskBudget{false};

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

}  // namespace internal

namespace fault {

void FailNth(Op op, int n, std::uint32_t error) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    int i = static_cast<int>(op);
    f.rule[i] = FaultRule{true, false, f.count[i] + n, error};
}

void KillNth(Op op, int n) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    int i = static_cast<int>(op);
    f.rule[i] = FaultRule{true, false, f.count[i] + n, 0, true};
}

void FailFrom(Op op, int n, std::uint32_t error) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    int i = static_cast<int>(op);
    f.rule[i] = FaultRule{true, true, f.count[i] + n, error};
}

void ShortIo(Op op, std::size_t maxBytes) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.shortMax[static_cast<int>(op)] = maxBytes;
}

void DiskFull(std::int64_t bytesLeft) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.diskLeft = bytesLeft < 0 ? -1 : bytesLeft;
    gDiskBudget.store(f.diskLeft >= 0);
}

void CrossDevice(const std::string& folderA, const std::string& folderB) {
    std::string a = FullPath(folderA), b = FullPath(folderB);
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.cross.emplace_back(a, b);
}

namespace {
void AddFolder(std::vector<std::string> FaultState::*folders, std::atomic<bool>& any, const std::string& folder) {
    std::string full = FullPath(folder);
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    (f.*folders).push_back(full);
    any.store(true);
}
}  // namespace

void UncachedReads(const std::string& folder) { AddFolder(&FaultState::uncached, gAnyUncached, folder); }

void MemoryOnly(const std::string& folder) { AddFolder(&FaultState::memoryOnly, gAnyMemoryOnly, folder); }

void FailOn(Op op, const std::string& path, std::uint32_t error) {
    std::string full = FullPath(path);
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.onPath.push_back({op, full, error});
}

int Count(Op op) {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    return f.count[static_cast<int>(op)];
}

void Reset() {
    auto& f = Faults();
    std::lock_guard<std::mutex> g(f.m);
    f.count.fill(0);
    f.rule.fill(FaultRule{});
    f.shortMax.fill(0);
    f.diskLeft = -1;
    gDiskBudget.store(false);
    f.cross.clear();
    f.uncached.clear();
    gAnyUncached.store(false);
    f.memoryOnly.clear();
    gAnyMemoryOnly.store(false);
    f.onPath.clear();
}

}  // namespace fault

}  // namespace orvo::files
