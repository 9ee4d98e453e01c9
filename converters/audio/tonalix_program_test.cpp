// The Tonalix program run as a person runs it: the README's commands in
// both modes (the dump on the standard output, the answered boxes on the
// error output, the queue as orvo-info lists it), no start without the
// install aide, the German captions, and the About box from the system menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "converters/audio/test_support.h"
#include "platform/root/root.h"
#include "platform/suite/install/install.h"
#include "platform/suite/placer/placer.h"
#include "platform/testing/testing.h"

namespace orvo::converters::sound {
namespace {

namespace test = audio::test;

namespace fs = std::filesystem;

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// Runs Tonalix in `cwd` with the arguments (already quoted for the shell);
// `locale` is LANG, with LC_ALL and LC_MESSAGES unset.
ProgramRun RunTonalix(const fs::path& cwd, const std::string& args, const std::string& locale = "C") {
    testing::ScratchDir logs("tonalix-log");
    const fs::path err = logs / "err";
    ProgramRun r;
    r.code = testing::RunCommand("cd '" + cwd.string() + "' && env -u LC_ALL -u LC_MESSAGES LANG=" + locale + " '" +
                                     TONALIX_EXE + "' " + args + " 2>'" + err.string() + "'",
                                 &r.out);
    const std::vector<std::uint8_t> e = fs::exists(err) ? testing::ReadAll(err) : std::vector<std::uint8_t>{};
    r.err.assign(e.begin(), e.end());
    return r;
}

void MakeSources(const fs::path& work) {
    testing::WriteAll(work / "song.mid", audio::test::Hex("4D546864 00000006 0000 0001 0060 4D54726B 0000000C "
                                                          "00903C40 60803C00 00FF2F00"));
    testing::WriteAll(work / "tune.imy", std::string("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n"
                                                     "MELODY:c2d2e2\r\nEND:IMELODY\r\n"));
    ASSERT_EQ(testing::RunCommand("sox -R -D -n -r 8000 -c 1 -b 16 '" + (work / "voice.wav").string() +
                                  "' synth 0.5 sine 440 2>&1"),
              0);
}

const char* kConvertRun = "--click Add --pick song.mid tune.imy voice.wav --click Convert --answer Yes --dump";

TEST(TonalixProgram, ConvertsBesideTheSourcesFromTheCommandLine) {
    testing::ScratchDir work("tonalix-work");
    MakeSources(work.path());
    const ProgramRun r = RunTonalix(work.path(), "--click Add --pick song.mid tune.imy voice.wav --click 1012 "
                                                 "--click Convert --answer Yes --dump");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Form CTonalixDlg \"Tonalix\" icon=128\n", 0), 0u) << r.out;
    const std::string w = work.str();
    EXPECT_NE(r.out.find("  Memo 1006 text=\"Be ready for converting...\\r\\nConvert " + w +
                         "/song.mid ...\\r\\nConvert successfully!\\r\\nConvert " + w +
                         "/tune.imy ...\\r\\nConvert successfully!\\r\\nConvert " + w +
                         "/voice.wav ...\\r\\nConvert successfully!\\r\\n\" readOnly\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("MessageBox \"Hint\" (confirmation): \"iMelody format file(s) is(are) found!"), std::string::npos)
        << r.err;
    EXPECT_EQ(test::FolderEntries(work.path()), (std::vector<std::string>{"song.mid", "song.pdb", "tune.imy", "tune.pdb",
                                                              "voice.pdb", "voice.wav"}));
    EXPECT_EQ(test::FolderEntries(root::PrivateTemp()), std::vector<std::string>{});
}

TEST(TonalixProgram, QueuesForTheUserWhereOrvoInfoListsThem) {
    testing::ScratchDir work("tonalix-work");
    MakeSources(work.path());
    const ProgramRun r = RunTonalix(work.path(), kConvertRun);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("/voice.wav ...\\r\\nConvert successfully!\\r\\n\" readOnly\n"), std::string::npos) << r.out;
    std::string info;
    ASSERT_EQ(testing::RunCommand(std::string("'") + ORVO_INFO_EXE + "'", &info), 0);
    EXPECT_NE(info.find("Install queue (3):"), std::string::npos) << info;
    for (const char* name : {"song.pdb", "tune.pdb", "voice.pdb"}) EXPECT_NE(info.find(name), std::string::npos) << info;
    EXPECT_EQ(test::FolderEntries(work.path()), (std::vector<std::string>{"song.mid", "tune.imy", "voice.wav"}));
    EXPECT_EQ(test::FolderEntries(root::PrivateTemp()), std::vector<std::string>{});
}

TEST(TonalixProgram, WithoutTheInstallAideItShowsTheErrorAndEnds) {
    testing::ScratchDir work("tonalix-work");
    install::Ensure();
    ASSERT_TRUE(fs::remove(fs::path(root::DesktopFolder()) / placer::kLibraryName));
    const ProgramRun r = RunTonalix(work.path(), "--dump");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("MessageBox \"Error\": \"Initialize placer.dll error!\""), std::string::npos) << r.err;
}

TEST(TonalixProgram, SpeaksGermanAndOpensTheAboutBoxFromTheSystemMenu) {
    testing::ScratchDir work("tonalix-work");
    const ProgramRun de = RunTonalix(work.path(), "--click 'SystemMenu/Hinweis Tonalix' --answer OK --dump", "de_DE.UTF-8");
    ASSERT_EQ(de.code, 0) << de.err;
    EXPECT_NE(de.out.find("  Button 1001 \"Zuf\xC3\xBCgen\"\n"), std::string::npos) << de.out;
    EXPECT_NE(de.out.find("Bereit zur Umwandlung"), std::string::npos) << de.out;
    EXPECT_NE(de.err.find("Dialog CAboutDlg \"Hinweis Tonalix\"\n"), std::string::npos) << de.err;
    const ProgramRun en = RunTonalix(work.path(), "--click 'SystemMenu/About Tonalix' --answer OK --click Exit");
    ASSERT_EQ(en.code, 0) << en.err;
    EXPECT_NE(en.err.find("Dialog CAboutDlg \"About Tonalix\"\n"
                          "  |   Icon -1 icon=128\n"
                          "  |   Label 1020 \"Tonalix Version 1.5\"\n"
                          "  |   Label 1021 \"Copyright (C) 2004 Nuvex\"\n"),
              std::string::npos)
        << en.err;
}

}  // namespace
}  // namespace orvo::converters::sound
