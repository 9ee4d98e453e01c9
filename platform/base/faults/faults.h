// The two ways a test reaches into code to make it fail or stop: the "fail
// the next call" switch (FailSwitch: a test sets it, the code takes it at
// the chosen call) and the hook on the steps of an operation (StepHook: the
// code says each step it reaches, a test may watch them to stop or end the
// process there). The call log of every stand-in keeps a FailSwitch;
// library code keeps one per thing a test may make fail and one StepHook
// per kind of operation whose steps a test stops at.
//
// Neither locks: a FailSwitch's owner locks where it is shared (CallLog
// does), or keeps a LockedFailSwitch where the switch is all it shares; a
// StepHook is set by a test while nothing runs through it.
#pragma once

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
    // Nothing fails.
    void Clear() { fail_.reset(); }
    // Counts one call: the failure set for it (cleared after its last
    // call), or nothing.
    std::optional<Fault> Take() {
        if (!fail_ || skip_-- > 0) return std::nullopt;
        if (--times_ > 0) return fail_;
        auto f = std::move(fail_);
        fail_.reset();
        return f;
    }

private:
    std::optional<Fault> fail_;
    int skip_ = 0;
    int times_ = 0;
};

// A FailSwitch that a test sets from one thread while the code takes it on
// another.
template <typename Fault = bool>
class LockedFailSwitch {
public:
    void FailNext(Fault f, int skip = 0, int times = 1) {
        std::lock_guard<std::mutex> lock(mu_);
        switch_.FailNext(std::move(f), skip, times);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mu_);
        switch_.Clear();
    }
    std::optional<Fault> Take() {
        std::lock_guard<std::mutex> lock(mu_);
        return switch_.Take();
    }

private:
    std::mutex mu_;
    FailSwitch<Fault> switch_;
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
        return it == switches_.end() ? std::nullopt : it->second.Take();
    }
    // Nothing fails.
    void Clear() { switches_.clear(); }

private:
    std::map<Key, FailSwitch<Fault>, std::less<>> switches_;
};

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
