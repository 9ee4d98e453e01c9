// The fault hooks of the tree, one family: how a test makes code fail,
// stop or end at a point it chooses. Its members, and what each is for:
//  - the fail switches (here: FailSwitch, FailSwitches and their Locked
//    forms): "fail the n-th call" of one thing a test may make fail, a
//    stand-in's call, an allocation, a dialog, one switch per thing (or per
//    name); the call log of every stand-in keeps one;
//  - the file layer's fault table (files::fault, in
//    platform/base/files/fault_injection.h): a fail switch per file
//    operation (fail, or end the process, at its n-th call or from it on),
//    short reads and writes, a full disk, folders that act as another file
//    system, calls on a path that fail, and the calls counted;
//  - the power-cut recording (files::powercut, in
//    platform/base/files/power_cut.h): every change the file layer makes,
//    kept in order, from which a test builds the disks a power cut could
//    leave;
//  - the step hooks (here: StepHook): code says each step of an operation
//    it reaches; a test watches them to stop there or end the process;
//  - the preloaded step counter (platform/base/testing/step_kill_preload.c,
//    run by testing::CountSteps and testing::RunKilledAtStep): the kill
//    points of a program a test runs as a process of its own, whose calls
//    that change files it counts, ending the program before the chosen one.
//
// What production pays for them: while nothing is armed, one relaxed atomic
// load per hook for the Locked switches, the file layer's fault table and
// the power-cut recording, no lock and no lookup; a StepHook asks whether a
// hook is set; the step counter is not loaded at all. A switch on a path
// that runs often (every file call, allocation or record) is a Locked one
// for that, even where one thread alone takes it.
//
// Thread safety: FailSwitch and FailSwitches do not lock; their owner
// locks where they are shared (CallLog does). A Locked switch is set by a
// test on one thread while code takes it on another. A StepHook is set by a
// test while nothing runs through it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace orvo::faults {

template <typename Fault = bool>
class FailSwitch {
public:
    // The `times` calls after the next `skip` calls fail with `f`.
    void FailNext(Fault f, int skip = 0, int times = 1) {
        if (times <= 0) return Clear();
        fail_ = std::move(f);
        skip_ = skip;
        times_ = times;
    }
    // The n-th call from now (1 = the next) fails with `f`; none when n < 1.
    void FailNth(Fault f, int n) {
        if (n < 1) return Clear();
        FailNext(std::move(f), n - 1);
    }
    // Every call from the n-th from now on fails with `f`, until Clear (or
    // another setting); none when n < 1.
    void FailFrom(Fault f, int n) {
        if (n < 1) return Clear();
        FailNext(std::move(f), n - 1);
        times_ = kEveryCall;
    }
    // Nothing fails.
    void Clear() { fail_.reset(); }
    // True while a failure is set for a call to come.
    bool Armed() const { return fail_.has_value(); }
    // Counts one call: the failure set for it (cleared after its last
    // call), or nothing.
    std::optional<Fault> Take() {
        if (!fail_) return std::nullopt;
        if (skip_ > 0) {
            --skip_;
            return std::nullopt;
        }
        if (times_ == kEveryCall || --times_ > 0) return fail_;
        auto f = std::move(fail_);
        fail_.reset();
        return f;
    }

private:
    static constexpr int kEveryCall = -1;
    std::optional<Fault> fail_;
    int skip_ = 0;
    int times_ = 0;
};

// A FailSwitch per name (an operation, a call, a number): the calls of each
// name count apart.
template <typename Key, typename Fault = bool>
class FailSwitches {
public:
    void FailNext(Key key, Fault f, int skip = 0) { switches_[std::move(key)].FailNext(std::move(f), skip); }
    // Counts one call of `key`: the failure set for it, or nothing.
    template <typename K>
    std::optional<Fault> Take(const K& key) {
        auto it = switches_.find(key);
        if (it == switches_.end()) return std::nullopt;
        std::optional<Fault> f = it->second.Take();
        if (!it->second.Armed()) switches_.erase(it);
        return f;
    }
    // Nothing fails.
    void Clear() { switches_.clear(); }
    // True while a failure is set for a call of any name.
    bool Armed() const { return !switches_.empty(); }

private:
    std::map<Key, FailSwitch<Fault>, std::less<>> switches_;
};

// A switch (a FailSwitch or FailSwitches) that a test sets from one thread
// while the code takes it on another. While nothing is set, a Take is one
// relaxed atomic load: the lock is taken only when a failure may be due.
// A setting made before the code's thread starts (or is told to go on) is
// seen by its next Take.
template <typename Switch>
class Locked {
public:
    template <typename... Args>
    void FailNext(Args&&... args) {
        Change([&](Switch& s) { s.FailNext(std::forward<Args>(args)...); });
    }
    template <typename... Args>
    void FailNth(Args&&... args) {
        Change([&](Switch& s) { s.FailNth(std::forward<Args>(args)...); });
    }
    template <typename... Args>
    void FailFrom(Args&&... args) {
        Change([&](Switch& s) { s.FailFrom(std::forward<Args>(args)...); });
    }
    void Clear() {
        Change([](Switch& s) { s.Clear(); });
    }
    // Counts one call (of a name, for FailSwitches): the failure set for
    // it, or nothing.
    template <typename... Key>
    auto Take(const Key&... key) -> decltype(std::declval<Switch&>().Take(key...)) {
        if (!armed_.load(std::memory_order_relaxed)) return std::nullopt;
        std::lock_guard<std::mutex> lock(mu_);
        auto f = switch_.Take(key...);
        armed_.store(switch_.Armed(), std::memory_order_relaxed);
        return f;
    }

private:
    template <typename F>
    void Change(F change) {
        std::lock_guard<std::mutex> lock(mu_);
        change(switch_);
        armed_.store(switch_.Armed(), std::memory_order_relaxed);
    }

    std::mutex mu_;
    std::atomic<bool> armed_{false};
    Switch switch_;
};

template <typename Fault = bool>
using LockedFailSwitch = Locked<FailSwitch<Fault>>;
template <typename Key, typename Fault = bool>
using LockedFailSwitches = Locked<FailSwitches<Key, Fault>>;

template <typename Step>
class StepHook {
public:
    // `hook` sees every step reached from now on (nullptr: none).
    void Set(std::function<void(Step)> hook) { hook_ = std::move(hook); }
    void Reach(Step step) const {
        if (hook_) hook_(step);
    }

private:
    std::function<void(Step)> hook_;
};

}  // namespace orvo::faults
