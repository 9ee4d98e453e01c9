// The preloaded step counter: which calls of a program are its steps, and
// that a run ended at a step ends before that call acts. The program is a
// short Python script (without byte-code files, so its start makes no step
// of its own) given the file it works on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

// The failed call of a class: the program meets the errno at the chosen
// call of the class on a file under the scope, the calls before it act, and
// a file outside the scope is neither failed nor counted. The script ends
// with the errno it met (0: none).
struct FaultCase {
    const char* fault;  // ORVO_FAULT_CALL
    const char* code;   // Python, on the file `p` (4 bytes) and `q` outside the scope
    int exitErrno;
    int line;  // of the count file: 3 open, 4 read, 5 write, 6 flush, 7 rename (from 0)
    long calls;
    bool fileAsMade;  // the failed call changed nothing
};

TEST(StepKillPreload, FailsTheChosenCallOfAClassInsideTheScope) {
    const FaultCase cases[] = {
        {"open:2:EACCES",
         "os.close(os.open(q, os.O_RDONLY)); os.close(os.open(p, os.O_RDONLY)); os.open(p, os.O_WRONLY)", EACCES, 3, 2,
         true},
        {"read:2:EIO",
         "f = os.open(p, os.O_RDONLY); os.read(os.open(q, os.O_RDONLY), 1); assert os.read(f, 1) == b\"d\"; "
         "os.read(f, 1)",
         EIO, 4, 2, true},
        {"write:1:ENOSPC",
         "f = os.open(p, os.O_WRONLY); os.write(os.open(q, os.O_WRONLY), b\"x\"); os.write(f, b\"x\")", ENOSPC, 5, 1,
         true},
        {"write:2:EIO", "f = os.open(p, os.O_WRONLY); os.pwrite(f, b\"x\", 0); os.pwrite(f, b\"y\", 1)", EIO, 5, 2,
         false},
        {"flush:1:EIO", "os.fsync(os.open(q, os.O_RDONLY)); os.fsync(os.open(p, os.O_RDONLY))", EIO, 6, 1, true},
        {"rename:1:ENOSPC", "os.rename(p, p + \"2\")", ENOSPC, 7, 1, true},
        {"read:5:EIO", "os.read(os.open(p, os.O_RDONLY), 4)", 0, 4, 1, true},  // fewer calls: none failed
    };
    ScratchDir dir("faults"), outside("outside");
    const std::string p = (dir / "f").string(), q = (outside / "g").string(), tallies = (outside / "count").string();
    auto text = [](const std::string& path) {
        const std::vector<std::uint8_t> bytes = ReadAll(path);
        return std::string(bytes.begin(), bytes.end());
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        WriteAll(p, "data");
        WriteAll(q, "data");
        std::filesystem::remove(p + "2");
        const std::string code = "import os, sys\np, q = sys.argv[1], sys.argv[2]\ntry:\n    " + std::string(c.code) +
                                 "\nexcept OSError as e:\n    sys.exit(e.errno)\n";
        // The count file of this line's program, where the test reads it.
        int status = -1;
        CountSteps("ORVO_STEP_COUNT_FILE=" + tallies + " ORVO_FAULT_SCOPE=" + dir.path().string() +
                       " ORVO_FAULT_CALL=" + c.fault + " exec python3 -B -c '" + code + "' " + p + " " + q,
                   &status);
        EXPECT_EQ(status, c.exitErrno);
        std::istringstream lines(text(tallies));
        std::vector<long> counted(8, -1);
        for (long& n : counted) lines >> n;
        EXPECT_EQ(counted[static_cast<std::size_t>(c.line)], c.calls);
        EXPECT_EQ(text(q).size(), 4u);
        if (c.fileAsMade)
            EXPECT_EQ(text(p), "data");
        else
            EXPECT_NE(text(p), "data");
    }
}

}  // namespace
}  // namespace orvo::testing
