// The preloaded step counter: which calls of a program are its steps, and
// that a run ended at a step ends before that call acts. The program is a
// short Python script (without byte-code files, so its start makes no step
// of its own) given the file it works on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/testing/testing.h"

namespace orvo::testing {
namespace {

std::string Script(const std::string& code, const std::string& path) {
    return "exec python3 -B -c 'import os, sys; p = sys.argv[1]; " + code + "' " + path;
}

struct Case {
    const char* what;
    const char* code;  // Python, on the file `p` made before
    long steps;
    // True while the file is as it was made: what a kill before the step leaves.
    std::function<bool(const std::string& path)> untouched;
};

bool Missing(const std::string& path) { return !std::filesystem::exists(path); }
bool HoldsData(const std::string& path) { return std::filesystem::file_size(path) == 4; }
bool ModeAsMade(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == 0600;
}
bool GroupAsMade(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_gid == ::getgid();
}
bool NoAttribute(const std::string& path) { return ::getxattr(path.c_str(), "user.orvo", nullptr, 0) < 0; }

TEST(StepKillPreload, FileChangesAreStepsAndAKillFallsBeforeThem) {
    const Case cases[] = {
        {"a file made", "os.remove(p); os.close(os.open(p, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600))", 2, Missing},
        {"a file emptied", "os.close(os.open(p, os.O_WRONLY | os.O_TRUNC))", 1, HoldsData},
        {"a mode", "os.fchmod(os.open(p, os.O_RDONLY), 0o644)", 1, ModeAsMade},
        {"an owner", "os.fchown(os.open(p, os.O_RDONLY), -1, 1234)", 1, GroupAsMade},
        {"an attribute", "os.setxattr(os.open(p, os.O_RDONLY), \"user.orvo\", b\"1\")", 1, NoAttribute},
        {"an attribute by name", "os.setxattr(p, \"user.orvo\", b\"1\")", 1, NoAttribute},
        {"a file read", "os.read(os.open(p, os.O_RDONLY), 4)", 0, HoldsData},
        {"a file made that is there", "os.close(os.open(p, os.O_WRONLY | os.O_CREAT, 0o600))", 0, HoldsData},
        {"a device emptied", "os.close(os.open(\"/dev/null\", os.O_WRONLY | os.O_TRUNC))", 0, HoldsData},
    };
    // Files on the disk, and on the memory file system below /dev, where
    // files are steps as anywhere and only the devices are none.
    for (const std::string& base : {std::string(), std::string("/dev/shm")})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in " + (base.empty() ? "the scratch folder" : base));
            ScratchDir dir("steps", base);
            const std::string p = (dir / "f").string();
            auto make = [&p] {  // a new file: no group or attribute of a run before
                std::filesystem::remove(p);
                WriteAll(p, "data");
                ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
            };
            make();
            int status = -1;
            EXPECT_EQ(CountSteps(Script(c.code, p), &status), c.steps);
            EXPECT_EQ(status, 0);
            if (c.steps == 0) continue;
            EXPECT_FALSE(c.untouched(p)) << "the whole run changed nothing";
            make();
            EXPECT_TRUE(RunKilledAtStep(Script(c.code, p), c.steps));
            EXPECT_TRUE(c.untouched(p)) << "the killed step acted";
        }
}

}  // namespace
}  // namespace orvo::testing
