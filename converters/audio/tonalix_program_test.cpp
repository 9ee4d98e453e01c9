// The Tonalix program run as a person runs it: the README's commands in
// both modes (the dump on the standard output, the answered boxes on the
// error output, the queue as orvo-info lists it), no start without the
// install aide, the German captions, and the About box from the system menu.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "converters/audio/adpcm.h"
#include "converters/audio/sound_test_support.h"
#include "converters/common/run_folders_test_support.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/pdb/pdb.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"
#include "platform/standins/placer/placer.h"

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
    const ProgramRun r = RunTonalix(work.path(),
                                    "--click Add --pick song.mid tune.imy voice.wav --click 1012 "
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
    EXPECT_NE(r.err.find("MessageBox \"Hint\" (confirmation): \"iMelody format file(s) is(are) found!"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::FolderEntries(work.path()),
              (std::vector<std::string>{"song.mid", "song.pdb", "tune.imy", "tune.pdb", "voice.pdb", "voice.wav"}));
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
    for (const char* name : {"song.pdb", "tune.pdb", "voice.pdb"})
        EXPECT_NE(info.find(name), std::string::npos) << info;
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
    const ProgramRun de =
        RunTonalix(work.path(), "--click 'SystemMenu/Hinweis Tonalix' --answer OK --dump", "de_DE.UTF-8");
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

// A run killed earlier left its private folder: the next start removes it,
// and leaves the folders of runs that still live and names not of its kind.
TEST(TonalixProgram, TheNextStartRemovesTheFoldersOfKilledRuns) {
    testing::ScratchDir work("tonalix-work");
    converters::test::ExpectTheNextStartRemovesKilledRunFolders("tonalix", [&] {
        const ProgramRun r = RunTonalix(work.path(), "--dump");
        ASSERT_EQ(r.code, 0) << r.err;
    });
}

// WAV files whose data size a streaming writer left (0, 0xFFFFFFFF), that
// a cut made too large, or that is shorter than what follows: each is
// converted with the samples ffmpeg reads from it. A rate no handheld sound has
// is refused with its reason in the status box, and nothing is written.
TEST(TonalixProgram, WavDataSizesAsFfmpegReadsThemAndRefusalsInTheStatusBox) {
    testing::ScratchDir work("tonalix-work");
    ASSERT_EQ(testing::RunCommand("sox -R -D -n -r 8000 -c 1 -b 16 '" + (work / "tone.wav").string() +
                                  "' synth 0.25 sine 440 2>&1"),
              0);
    const std::vector<std::uint8_t> tone = testing::ReadAll(work / "tone.wav");
    ASSERT_EQ(std::string(tone.begin() + 36, tone.begin() + 40), "data");
    const std::uint32_t dataSize = bytes::GetLE32(tone, 40);
    const struct {
        const char* name;
        std::uint32_t size;         // the data chunk's size field
        std::size_t keep;           // bytes of the file kept (0: all)
        std::uint32_t rate = 8000;  // the fmt chunk's rate
        const char* refusal = nullptr;
    } cases[] = {
        {"zero", 0, 0},
        {"streamed", 0xFFFFFFFFu, 0},
        {"cut", dataSize, tone.size() - 301},
        {"short", dataSize / 2, 0},
        {"fast", dataSize, 0, 400000, "a sample rate of 400000 Hz (1 Hz to 384 kHz are taken)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> wav = tone;
        bytes::PutLE32(wav, 40, c.size);
        bytes::PutLE32(wav, 24, c.rate);
        if (c.keep) wav.resize(c.keep);
        const std::string file = c.name + std::string(".wav");
        testing::WriteAll(work / file, wav);
        const ProgramRun r =
            RunTonalix(work.path(), "--click Add --pick " + file + " --click 1012 --click Convert --dump");
        ASSERT_EQ(r.code, c.refusal ? 1 : 0) << r.err;
        const fs::path pdb = work / (c.name + std::string(".pdb"));
        if (c.refusal) {
            EXPECT_NE(r.out.find("/" + file + ": " + c.refusal + "\\r\\n"), std::string::npos) << r.out;
            EXPECT_FALSE(fs::exists(pdb));
            continue;
        }
        EXPECT_NE(r.out.find("/" + file + " ...\\r\\nConvert successfully!\\r\\n"), std::string::npos) << r.out;
        pdb::PdbHeader header;
        std::vector<pdb::PdbRecord> records;
        const std::vector<std::uint8_t> database = testing::ReadAll(pdb);  // the records point into it
        ASSERT_EQ(pdb::ParsePdb(database, &header, &records), pdb::PdbParse::kOk);
        std::vector<std::uint8_t> adpcm;
        for (const auto& rec : records) adpcm.insert(adpcm.end(), rec.data.begin(), rec.data.end());
        audio::PcmSound sound;
        std::string why;
        ASSERT_TRUE(audio::DecodeImaAdpcmWav(adpcm, sound, why)) << why;
        // What ffmpeg reads of it, as 16-bit mono samples.
        std::string peerBytes;
        ASSERT_EQ(testing::RunCommand(
                      "ffmpeg -v error -i '" + (work / file).string() + "' -f s16le - 2>/dev/null | wc -c", &peerBytes),
                  0);
        EXPECT_EQ(std::to_string(sound.frames() * 2) + "\n", peerBytes);
    }
}

// A picked name the system's characters cannot hold is refused with a box
// naming the file; the others are listed.
TEST(TonalixProgram, APickedNameOutsideWindows1252IsRefusedNamed) {
    testing::ScratchDir work("tonalix-work");
    MakeSources(work.path());
    fs::copy_file(work / "voice.wav", work / "\xE4\xB8\xAD.wav");
    const ProgramRun r = RunTonalix(work.path(), "--click Add --pick '\xE4\xB8\xAD.wav' voice.wav --dump");
    ASSERT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("\"The name of the file " + work.str() + "/?.wav holds characters this program can not use !"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find(work.str() + "/voice.wav"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("?.wav"), std::string::npos) << r.out;
}

// An action that does not succeed keeps what the dialog shows for it (no
// row for a file that is not there, the status line of a failed
// conversion) and names the file and the reason on the error output; the
// run then ends with exit status 1, and its later actions still run.
TEST(TonalixProgram, FailedActionsNameTheFileAndTheReasonAndExit1) {
    testing::ScratchDir work("tonalix-work");
    MakeSources(work.path());
    const std::string w = work.str();
    fs::create_directory(work / "folder.wav");
    testing::WriteAll(work / "song.pdb", std::string("old"));
    fs::permissions(work / "song.pdb", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const struct {
        const char* what;
        std::string args;
        int code;
        std::string shown;  // in the dump: the list or the status box
        std::string error;  // the error output's line about the file ("" none)
    } cases[] = {
        {"done", "--click Add --pick tune.imy --click Convert --answer Yes", 0,
         "Convert " + w + "/tune.imy ...\\r\\nConvert successfully!\\r\\n\"", ""},
        {"missing picked file", "--click Add --pick missing.wav", 1,
         "ListView 1000 columns=\"File Name\",\"File Size\" count=0",
         "Tonalix: " + w + "/missing.wav: The system cannot find the file specified.\n"},
        {"picked folder", "--click Add --pick folder.wav voice.wav", 1, "count=1\n    \"" + w + "/voice.wav\"",
         "Tonalix: " + w + "/folder.wav: it is a folder\n"},
        {"read-only destination", "--click Add --pick song.mid --click 1012 --click Convert", 1,
         "Convert " + w + "/song.mid ...\\r\\nCreate file error!\\r\\n\"",
         "Tonalix: " + w + "/song.pdb: Access is denied.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = RunTonalix(work.path(), c.args + " --dump");
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        if (c.error.empty()) {
            EXPECT_EQ(r.err.find("Tonalix: "), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find("\n" + c.error), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(testing::ReadAll(work / "song.pdb"), std::vector<std::uint8_t>({'o', 'l', 'd'}));
}

}  // namespace
}  // namespace orvo::converters::sound
