/*
 * Exercises the conduit manager's C calls on a registrations file under a test root: installing,
 * editing and removing creators, reading texts back through caller buffers, a damaged file,
 * injected faults and the host path. Each test starts from install::Ensure(), so the three default
 * registrations exist, and tests that need an empty list call RemoveDefaults first. The tests pin
 * the buffer rule: on success the length comes back without the terminating zero, and on
 * kErrBufferTooSmall it comes back as the size needed with the zero. A call log and a one-shot
 * fault switch let a test see which calls ran and force one call's status.
 */
#include "platform/standins/ductmgr/ductmgr.h"

#include <gtest/gtest.h>

#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"

namespace orvo::ductmgr {
namespace {

// Each test starts on an installed root (the note pad's and the two
// conduits' registrations in it).
class ConduitManager : public ::testing::Test {
protected:
    void SetUp() override { install::Ensure(); }
    // Removes a fresh root's own registrations.
    static void RemoveDefaults() {
        // An ASSERT failure in this static helper returns only from the helper, so the calling
        // test still runs on after a failed removal.
        ASSERT_EQ(CmRemoveConduitByCreatorID(install::kNotePadCreator), kOk);
        ASSERT_EQ(CmRemoveConduitByCreatorID(install::kAddressCreator), kOk);
        ASSERT_EQ(CmRemoveConduitByCreatorID(install::kExpenseCreator), kOk);
    }
};

TEST_F(ConduitManager, RegistrationsPersistInInstallOrder) {
    RemoveDefaults();
    EXPECT_EQ(CmGetConduitCount(), 0);
    // The defaults were removed, so "ADDR" is installed fresh here; creators are compared by their
    // exact bytes.
    ASSERT_EQ(CmInstallCreator("ADDR", 1), kOk);
    ASSERT_EQ(CmInstallCreator("BXAB", 1), kOk);
    // Installing a creator a second time is refused, and the existing registration stays.
    EXPECT_EQ(CmInstallCreator("BXAB", 1), kErrCreatorExists);
    EXPECT_EQ(CmSetCreatorName("BXAB", "BXAlbum.dll"), kOk);
    EXPECT_EQ(CmSetCreatorPriority("BXAB", 1), kOk);
    EXPECT_EQ(CmSetCreatorDirectory("BXAB", "Album"), kOk);
    EXPECT_EQ(CmSetCreatorRemote("BXAB", "MyPhotos"), kOk);
    EXPECT_EQ(CmSetCreatorTitle("BXAB", "Album V1.0"), kOk);
    EXPECT_EQ(CmSetCreatorIntegrate("BXAB", 0), kOk);
    EXPECT_EQ(CmSetCreatorTitle("NONE", "x"), kErrUnknownCreator);
    // "TOOLONG" is rejected for its length before any lookup, so it answers kErrBadArgument rather
    // than kErrUnknownCreator.
    EXPECT_EQ(CmSetCreatorTitle("TOOLONG", "x"), kErrBadArgument);
    EXPECT_EQ(CmGetConduitCount(), 2);

    std::vector<Registration> regs;
    // ReadAll returns registrations in install order, so ADDR is first and BXAB second.
    ASSERT_TRUE(ReadAll(regs));
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].creator, "ADDR");
    EXPECT_EQ(regs[1].name, "BXAlbum.dll");
    EXPECT_EQ(regs[1].directory, "Album");
    EXPECT_EQ(regs[1].remote, "MyPhotos");
    EXPECT_EQ(regs[1].title, "Album V1.0");
    EXPECT_EQ(regs[1].priority, 1);

    char dir[256];
    int len = 256;
    ASSERT_EQ(CmGetCreatorDirectory("BXAB", dir, &len), kOk);
    EXPECT_STREQ(dir, "Album");
    len = 256;
    EXPECT_EQ(CmGetCreatorDirectory("ZZZZ", dir, &len), kErrUnknownCreator);
    // The module's file name, with the identifier's length rules.
    char name[12];
    len = 12;
    // "BXAlbum.dll" is 11 characters, so a 12-byte buffer holds it with its zero, and the length
    // comes back as 11.
    ASSERT_EQ(CmGetCreatorName("BXAB", name, &len), kOk);
    EXPECT_STREQ(name, "BXAlbum.dll");
    EXPECT_EQ(len, 11);
    // The unchanged length of 11 is one byte short of the 12 needed.
    EXPECT_EQ(CmGetCreatorName("BXAB", name, &len), kErrBufferTooSmall);
    len = 12;
    EXPECT_EQ(CmGetCreatorName("ZZZZ", name, &len), kErrUnknownCreator);
    // Removing one of the two registrations leaves a count of 1.
    EXPECT_EQ(CmRemoveConduitByCreatorID("ADDR"), kOk);
    EXPECT_EQ(CmGetConduitCount(), 1);
}

TEST_F(ConduitManager, CreatorLengthComesBackWithoutTheZero) {
    RemoveDefaults();
    ASSERT_EQ(CmInstallCreator("ADDR", 1), kOk);
    ASSERT_EQ(CmInstallCreator("BXAB", 1), kOk);
    char buf[8];
    int len = 8;
    // A length of 8 goes in and 4 comes out, the length of "ADDR" without its zero.
    ASSERT_EQ(CmGetConduitCreatorID(0, buf, &len), kOk);
    EXPECT_STREQ(buf, "ADDR");
    EXPECT_EQ(len, 4);
    // Passing the length on unchanged leaves no room for the zero.
    EXPECT_EQ(CmGetConduitCreatorID(1, buf, &len), kErrBufferTooSmall);
    // The needed size counts the zero: 4 characters plus 1 gives 5.
    EXPECT_EQ(len, 5);
    len = 8;
    ASSERT_EQ(CmGetConduitCreatorID(1, buf, &len), kOk);
    EXPECT_STREQ(buf, "BXAB");
    len = 8;
    // There are two registrations, so index 2 is out of range.
    EXPECT_EQ(CmGetConduitCreatorID(2, buf, &len), kErrIndexOutOfRange);
    // A null buffer is refused even when the length is large enough.
    EXPECT_EQ(CmGetConduitCreatorID(0, nullptr, &len), kErrBadArgument);
}

TEST_F(ConduitManager, DamagedFileIsNeverOverwrittenAndFaultsAreInjectable) {
    std::string file = root::Sub("conduits") + "/registrations";
    testing::WriteAll(file, "garbage\n");
    // A file without the expected header makes every call answer kErrCannotAccess.
    EXPECT_EQ(CmGetConduitCount(), kErrCannotAccess);
    EXPECT_EQ(CmInstallCreator("BXAB", 1), kErrCannotAccess);
    // The refused install leaves the damaged bytes exactly as written.
    EXPECT_EQ(testing::ReadAll(file), std::vector<std::uint8_t>({'g', 'a', 'r', 'b', 'a', 'g', 'e', '\n'}));
    // The header line alone reads as a valid empty list.
    testing::WriteAll(file, "ORVO-CONDUITS 1\n");
    ClearCallLogForTesting();
    FailNextCallForTesting(-7);
    // The injected fault answers only the next call; the following call gives the real count of 0.
    EXPECT_EQ(CmGetConduitCount(), -7);
    EXPECT_EQ(CmGetConduitCount(), 0);
    // Both calls are logged, including the one the fault answered.
    EXPECT_EQ(CallLogForTesting(), (std::vector<std::string>{"CmGetConduitCount", "CmGetConduitCount"}));
}

TEST_F(ConduitManager, AFreshRootRegistersTheNotePadAndBothConduitsAndFileNamesReadBack) {
    struct Case {
        int (*read)(const char*, char*, int*);
        const char* creator;
        const char* want;
    } cases[] = {
        {CmReadCreatorFolder, "npad", "Notes"},
        {CmReadCreatorFile, "npad", "Notes.dat"},
        {CmReadCreatorRemote, "npad", "NoteDB"},
        {CmGetCreatorDirectory, "npad", "Notes"},
        {CmGetCreatorName, "addr", install::kAddressModule},
        {CmGetCreatorDirectory, "addr", "Address"},
        {CmReadCreatorFile, "addr", "Address.dat"},
        {CmReadCreatorRemote, "addr", "AddressDB"},
        {CmGetCreatorName, "xpns", install::kExpenseModule},
        {CmGetCreatorDirectory, "xpns", "Expense"},
        {CmReadCreatorFile, "xpns", "Expense.dat"},
        {CmReadCreatorRemote, "xpns", "ExpenseDB"},
    };
    for (const auto& c : cases) {
        char buf[256];
        int len = 256;
        // Streaming c.want into the assertion names the failing case in the test output.
        ASSERT_EQ(c.read(c.creator, buf, &len), kOk) << c.want;
        EXPECT_STREQ(buf, c.want);
        EXPECT_EQ(len, static_cast<int>(std::string(c.want).size()));
        len = 256;
        EXPECT_EQ(c.read("ZZZZ", buf, &len), kErrUnknownCreator);
        // A three-character creator breaks the length rule and answers kErrBadArgument.
        EXPECT_EQ(c.read("npa", buf, &len), kErrBadArgument);
        len = 3;
        EXPECT_EQ(c.read(c.creator, buf, &len), kErrBufferTooSmall);
        // With a 3-byte buffer, the call reports the text's length plus its zero; for "Notes" that
        // is 6.
        EXPECT_EQ(len, static_cast<int>(std::string(c.want).size()) + 1);
    }

    // Seeding again keeps what is there.
    ASSERT_EQ(CmSetCreatorFile("npad", "Mine.dat"), kOk);
    // Seeding a root that already holds registrations keeps the edited file name and the order
    // npad, addr, xpns.
    install::SeedConduits(root::Path());
    std::vector<Registration> regs;
    ASSERT_TRUE(ReadAll(regs));
    ASSERT_EQ(regs.size(), 3u);
    EXPECT_EQ(regs[0].file, "Mine.dat");
    EXPECT_EQ(regs[1].creator, "addr");
    EXPECT_EQ(regs[2].creator, "xpns");
    // A null value is refused for a known creator.
    EXPECT_EQ(CmSetCreatorFile("npad", nullptr), kErrBadArgument);
    EXPECT_EQ(CmSetCreatorFile("none", "x"), kErrUnknownCreator);
}

TEST_F(ConduitManager, RegistrationsWrittenBeforeFileNamesReadThemEmpty) {
    const std::string file = root::Sub("conduits") + "/registrations";
    testing::WriteAll(file, std::string("ORVO-CONDUITS 1\n"
                                        "R =BXAB 1 =BXAlbum.dll 1 =Album =MyPhotos =Album\\20V1.0 0\n"));
    char buf[64];
    int len = 64;
    ASSERT_EQ(CmReadCreatorFile("BXAB", buf, &len), kOk);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(len, 0);
    // Setting the file name on such a registration works and reads back afterwards.
    ASSERT_EQ(CmSetCreatorFile("BXAB", "Album.dat"), kOk);
    len = 64;
    ASSERT_EQ(CmReadCreatorFile("BXAB", buf, &len), kOk);
    EXPECT_STREQ(buf, "Album.dat");
    len = 64;
    ASSERT_EQ(CmReadCreatorRemote("BXAB", buf, &len), kOk);
    EXPECT_STREQ(buf, "MyPhotos");
    // A line with more fields than known is damage, not silently cut.
    testing::WriteAll(file, std::string("ORVO-CONDUITS 1\nR =BXAB 1 =a 1 =b =c =d 0 =e =f\n"));
    // Two extra trailing fields make the whole file unreadable.
    EXPECT_EQ(CmGetConduitCount(), kErrCannotAccess);
}

TEST_F(ConduitManager, HostPathIsTheSuitesProgramAndAShortBufferLearnsTheSize) {
    const std::string want = text::Utf8ToAnsi(root::DesktopFolder()) + "\\OrvoDesktop.exe";
    const int need = static_cast<int>(want.size()) + 1;
    // Sizes 0, 1 and one short of the need each answer kErrHostPathShort, set n to the need and
    // write nothing into the buffer.
    for (int size : {0, 1, need - 1}) {
        std::string buf(static_cast<std::size_t>(need), 'x');
        int n = size;
        EXPECT_EQ(CmReadHostPath(buf.data(), &n), kErrHostPathShort) << size;
        EXPECT_EQ(n, need);
        EXPECT_EQ(buf, std::string(static_cast<std::size_t>(need), 'x'));  // nothing written
    }
    std::vector<char> buf(static_cast<std::size_t>(need));
    int n = need;
    ASSERT_EQ(CmReadHostPath(buf.data(), &n), kOk);
    EXPECT_EQ(std::string(buf.data()), want);
    // On success, n comes back as the path's length without its zero.
    EXPECT_EQ(n, need - 1);
    EXPECT_EQ(CmReadHostPath(nullptr, &n), kErrBadArgument);
    EXPECT_EQ(CmReadHostPath(buf.data(), nullptr), kErrBadArgument);
    ClearCallLogForTesting();
    FailNextCallForTesting(-1001);
    n = need;
    EXPECT_EQ(CmReadHostPath(buf.data(), &n), -1001);
    // The faulted call is still logged, with the size it was passed.
    EXPECT_EQ(CallLogForTesting(), (std::vector<std::string>{"CmReadHostPath " + std::to_string(need)}));
}

}  // namespace
}  // namespace orvo::ductmgr
