// Shared pieces of the storage tests: a short scratch folder (file names of
// the engine are limited to 80 characters), a session stand-in that records
// raised statuses, and a fixture that turns the process ending of a fatal
// error into an exception, pins the clock and resets the engine's counters.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/storage/disk_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"

namespace orvo::postoffice::testsupport {

struct Raised {
    std::int16_t status;
};

inline void ThrowOnEnd(std::int16_t status) { throw Raised{status}; }

// The reason a test cannot run when `folder` leaves no room below it for a
// name of `room` characters (the engine keeps a file's full path in 81
// bytes: at most 80 characters, or the file stays nameless and never
// opens); empty when there is room.
inline std::string TooDeepFor(const std::string& folder, std::size_t room) {
    if (folder.size() + 1 + room <= static_cast<std::size_t>(kMaxNameLength)) return {};
    return "temporary folder too deep for the engine's 80-character names: " + folder;
}

// A scratch folder inside the test's own temporary folder, short enough to
// leave room for the engine's file names below it. When the temporary folder
// is too deep for that, tooDeep() gives the reason and a fixture holding one
// skips its tests with it (ORVO_SKIP_IF_TOO_DEEP in SetUp); a folder that
// cannot be made throws (the test fails).
class ShortDir {
public:
    ShortDir() : path_(dir_.str()) {
        constexpr std::size_t kRoomForNames = 16;  // "nfterror.log", "usr00042"
        tooDeep_ = TooDeepFor(path_, kRoomForNames);
    }
    std::string operator/(const std::string& name) const { return text::JoinPath(path_, name); }
    const std::string& str() const { return path_; }
    const std::string& tooDeep() const { return tooDeep_; }

private:
    testing::ScratchDir dir_{"po"};
    std::string path_;
    std::string tooDeep_;
};

// Skips the running test (from SetUp or the test body) with the reason when
// `dir`, a ShortDir, is too deep for the engine's names.
#define ORVO_SKIP_IF_TOO_DEEP(dir) \
    if (!(dir).tooDeep().empty()) GTEST_SKIP() << (dir).tooDeep()

class FakeSession : public CSessionLink {
public:
    [[noreturn]] void RaiseError(std::int16_t status) override {
        raised.push_back(status);
        ReportFatalError(status);
    }
    std::vector<std::int16_t> raised;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVO_SKIP_IF_TOO_DEEP(dir_);
        clock::Install(&fake_);
        files::fault::Reset();
        ResetWaitCursor();
        SetPauseHook(nullptr);
        SetProcessEndHook(&ThrowOnEnd);
        files::SetMandatoryLockEmulation(true);
    }
    void TearDown() override {
        SetProcessEndHook(nullptr);
        SetPauseHook(nullptr);
        files::fault::Reset();
        SetFatalErrorProc(nullptr);
        SetNftErrorProc(nullptr);
        SetMessageProc(nullptr);
        clock::Install(nullptr);
    }
    // Runs f and gives the status it raised (0 when it returned).
    template <typename F>
    std::int16_t RaisedBy(F&& f) {
        try {
            f();
        } catch (const Raised& r) {
            return r.status;
        }
        return 0;
    }

    clock::FakeSource fake_;
    ShortDir dir_;
};

}  // namespace orvo::postoffice::testsupport
