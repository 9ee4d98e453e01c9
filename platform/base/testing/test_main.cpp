// The main of every test program: each test runs inside its own fresh data
// root and temporary folder, so no test sees another's files or the real
// user's data.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/testing/testing.h"

namespace {
class FreshRootListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { root_ = std::make_unique<orvo::testing::ScopedRoot>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { root_.reset(); }
    std::unique_ptr<orvo::testing::ScopedRoot> root_;
};
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    unit.listeners().Append(new FreshRootListener);
    int failed = RUN_ALL_TESTS();
    // ctest runs a whole suite per process: 77 tells it every test that ran
    // skipped itself (none passed, none failed), so the suite shows as
    // skipped; a suite with some skipped tests passes, naming them.
    if (failed == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0) return 77;
    return failed;
}
