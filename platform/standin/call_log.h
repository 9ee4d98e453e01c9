// The call log and "fail the next call" switch that every stand-in of an
// outside library keeps for tests: each call records one line and takes the
// failure set for it, if any. One object per stand-in, process-wide;
// thread-safe.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvo::standin {

template <typename Fault>
class CallLog {
public:
    // Records a call and hands back the failure set for it (then cleared).
    std::optional<Fault> Enter(std::string line) {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.push_back(std::move(line));
        if (!fail_ || skip_-- > 0) return std::nullopt;
        auto f = fail_;
        fail_.reset();
        return f;
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(mu_);
        return lines_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.clear();
    }
    // The call after the next `skip` calls fails with `f`.
    void FailNext(Fault f, int skip = 0) {
        std::lock_guard<std::mutex> lock(mu_);
        fail_ = f;
        skip_ = skip;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
    std::optional<Fault> fail_;
    int skip_ = 0;
};

}  // namespace orvo::standin
