// The error a stand-in raises for one of its stored files that does not
// read: which file (as the stand-in names it) and why. Stand-ins that
// answer with exceptions throw it; those that answer with status codes turn
// it into theirs. Header-only and exported, so a module and its host catch
// the same type whichever shared library threw it. Plain value; no state.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/base/standin/export.h"

namespace orvo::standin {

class ORVO_EXPORT Damaged : public std::runtime_error {
public:
    Damaged(std::string file, std::string reason)
        : std::runtime_error(file + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_, reason_;
};

}  // namespace orvo::standin
