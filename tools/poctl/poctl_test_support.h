// The poctl program's tests on a post office they seed: Alma Reed and Nora
// Ives with user files and no password policy, and poctl run as a user would
// run it with an empty password line. Used on the test's thread only.
#pragma once

#include <string>

#include "platform/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"

namespace orvo::postoffice::testsupport {

class PoctlUsersTest : public TwoUsersTest {
protected:
    // Runs poctl with ARGS (in the post office's folder when told, so host
    // file names stay short); its exit status, its output in *out.
    int Run(const std::string& args, std::string* out, bool inFolder = false) {
        out->clear();
        const std::string cd = inFolder ? "cd " + path_ + " && " : "";
        return testing::RunCommand(cd + "printf '\\n' | " + std::string(POCTL_PROGRAM) + " " + args + " 2>&1", out);
    }
};

}  // namespace orvo::postoffice::testsupport
