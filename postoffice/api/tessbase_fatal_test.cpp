// A fatal error through the loaded library, as a host meets it: the
// session's error procedure, then the process's fatal procedure, then the
// end of the process; the export never returns.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/tessbase_host.h"
#include "postoffice/api/tessbase_test_post_office.h"

namespace {

using orvo::cmdline::kExitEngineFatal;
using orvo::postoffice::testing::CreatePostOffice;

MeHandle g_fatalSession = nullptr;

// Callbacks run with the engine lock held and may call exports: the session
// is already marked invalid when its procedure runs.
void SessionProc(int32_t status, int32_t, int32_t) {
    std::fprintf(stderr, "session %d valid %d;", status, TB(MeIsValidSession)(g_fatalSession));
}
void FatalProc(int32_t status, int32_t, int32_t) { std::fprintf(stderr, "fatal %d;", status); }

enum class Login { None, Guest };

struct FatalCase {
    const char* what;
    Login login;
    uint32_t openType;
    bool sessionProc;
    const char* expected;
};

TEST(TessbaseFatalTest, AListWithoutTheLoginItNeedsEndsTheProcessThroughBothProcedures) {
    orvo::testing::ScratchDir dir("po");
    const std::string folder = dir.str();
    ASSERT_NO_FATAL_FAILURE(CreatePostOffice(folder));
    const FatalCase cases[] = {
        {"directory list before any login", Login::None, 128, true, "^session -22 valid 0;fatal -22;$"},
        {"folder list of a guest", Login::Guest, 130, true, "^session -22 valid 0;fatal -22;$"},
        {"no session procedure", Login::None, 128, false, "^fatal -22;$"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.what);
        MeHandle session = TB(MeOpenSession)(folder.c_str());
        ASSERT_NE(session, nullptr);
        if (c.login == Login::Guest) {
            ASSERT_EQ(TB(MeLoginGuestSession)(session), 0);
        }
        g_fatalSession = session;
        if (c.sessionProc) TB(MeSetSessionErrorProc)(session, &SessionProc);
        TB(MeSetFatalErrorProc)(&FatalProc);
        EXPECT_EXIT(
            {
                MeHandle list = TB(MeOpen)(session, nullptr, c.openType);
                std::fprintf(stderr, "returned %p;", list);
            },
            ::testing::ExitedWithCode(kExitEngineFatal), c.expected);
        // This process never ran the open: the session is as it was.
        EXPECT_EQ(TB(MeIsValidSession)(session), 1);
        TB(MeSetFatalErrorProc)(nullptr);
        TB(MeCloseSession)(session);
    }
}

}  // namespace
