// The Kadrix program run as a person runs it: the action driver's
// commands, the dump on the standard output and the boxes on the error
// output; the program placed beside Pictorin; no start without the install
// aide; and ImageMagick's bitmaps through the dialog and back, read again by
// ImageMagick and Pillow.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "converters/common/run_folders_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"
#include "platform/standins/kadrlib/kadrlib.h"
#include "platform/standins/placer/placer.h"

namespace orvo::converters {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Outcome of one Kadrix run: `code` is the status RunCommand returns (-1 until set), `out` is the
// captured standard output and `err` is the error output read back from a file.
struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// Runs Kadrix in `cwd` with the arguments (already quoted for the shell)
// under the C locale unless `locale` says otherwise.
ProgramRun RunKadrix(const fs::path& cwd, const std::string& args, const std::string& locale = "C") {
    // RunCommand captures only the standard output here, so the error output is redirected into a
    // file in a scratch folder that each run gets for itself.
    testing::ScratchDir logs("kadrix-log");
    const fs::path err = logs / "err";
    ProgramRun r;
    r.code = testing::RunCommand(
        "cd '" + cwd.string() + "' && LC_ALL=" + locale + " '" + KADRIX_EXE + "' " + args + " 2>'" + err.string() + "'",
        &r.out);
    // If `cd` fails, the shell never makes the redirection, so there is no file and `err` stays
    // empty instead of the read failing.
    const Bytes e = fs::exists(err) ? testing::ReadAll(err) : Bytes{};
    r.err.assign(e.begin(), e.end());
    return r;
}

// Only the names of the folder's direct entries, sorted so comparisons with a literal vector do
// not depend on the order the directory lists them.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(KadrixProgram, QueuesAFrameAndWritesItBackFromTheCommandLine) {
    testing::ScratchDir work("kadrix-work");
    // An 80×60 frame with every pixel 0xF81F, a value already in 5-6-5, so a round trip must give
    // back exactly the same pixels.
    testing::WriteAll(work / "frame.bmp",
                      kadrlib::EncodeFrameBitmap({80, 60, std::vector<std::uint16_t>(80 * 60, 0xF81F)}));
    const std::string bmp = (work / "frame.bmp").string();

    // Only the source edit (1011) is set, with no destination in 1013; `--dump` prints the dialog
    // after the click.
    ProgramRun r = RunKadrix(work.path(), "--set 1011='" + bmp + "' --click 'Bmp => Pdb' --dump");
    ASSERT_EQ(r.code, 0) << r.err;
    // `rfind(..., 0) == 0` checks that the dump begins with the form line, not merely that it
    // contains it.
    EXPECT_EQ(r.out.rfind("Form CKadrixDlg \"Kadrix\" icon=128\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  Edit 1012 text=\"frame\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("MessageBox \"Message\": \"Convert successfully!\""), std::string::npos) << r.err;
    std::string info;
    // The info tool's listing is expected to name frame.pdb even though, as checked below, no file
    // of that name is left in the work folder.
    ASSERT_EQ(testing::RunCommand(std::string("'") + ORVO_INFO_EXE + "'", &info), 0);
    EXPECT_NE(info.find("frame.pdb"), std::string::npos) << info;
    // Nothing is left in the current folder or the temporary folder.
    EXPECT_EQ(Entries(work.path()), std::vector<std::string>{"frame.bmp"});
    // The program's private temporary folder must be empty after the run as well.
    EXPECT_EQ(Entries(root::PrivateTemp()), std::vector<std::string>{});

    // "This File", then back to a bitmap, in Spanish.
    r = RunKadrix(work.path(),
                  "--set 1011='" + bmp + "' --set 1013='" + (work / "frame.pdb").string() +
                      "' --click 'Bmp => Pdb' --set 1008='" + (work / "frame.pdb").string() + "' --set 1009='" +
                      (work / "back").string() + "' --click 'Pdb => Bmp'",
                  "es_ES.UTF-8");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Entries(work.path()), (std::vector<std::string>{"back.bmp", "frame.bmp", "frame.pdb"}));
    kadrlib::FrameImage back;
    ASSERT_EQ(kadrlib::DecodeFrameBitmap(testing::ReadAll(work / "back.bmp"), &back), 0);
    EXPECT_EQ(back.pixels, std::vector<std::uint16_t>(80 * 60, 0xF81F));
    std::size_t successes = 0;
    // Counts every occurrence by restarting the search one byte past the last hit; each of the two
    // clicks must show its own success box in the Spanish wording.
    for (std::size_t at = r.err.find("Conversi\xC3\xB3n Exitosa!"); at != std::string::npos;
         at = r.err.find("Conversi\xC3\xB3n Exitosa!", at + 1))
        ++successes;
    EXPECT_EQ(successes, 2u) << r.err;
}

TEST(KadrixProgram, WithoutTheInstallAideItDoesNotStart) {
    // install::Ensure puts the install aide in place first, so removing the placer library
    // afterwards is the only thing missing when Kadrix starts.
    install::Ensure();
    ASSERT_TRUE(fs::remove(fs::path(root::DesktopFolder()) / placer::kLibraryName));
    testing::ScratchDir work("kadrix-work");
    const ProgramRun r = RunKadrix(work.path(), "--dump");
    // Refusing to start means exit status 1 and an empty standard output: the `--dump` never runs.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("\"Placer.dll could not be loaded; Kadrix cannot start.\""), std::string::npos) << r.err;
}

TEST(KadrixProgram, TheAboutBoxOpensFromTheSystemMenu) {
    testing::ScratchDir work("kadrix-work");
    // The system-menu entry is addressed by its German caption under the German locale; `--answer
    // OK` closes the About box and clicking E&xit ends the run.
    const ProgramRun de = RunKadrix(work.path(),
                                    "--click 'SystemMenu/\xC3\xBC"
                                    "ber Kadrix' --answer OK --click 'E&xit'",
                                    "de_DE.UTF-8");
    ASSERT_EQ(de.code, 0) << de.err;
    EXPECT_NE(de.err.find("Dialog CAboutDlg \"\xC3\xBC"
                          "ber Kadrix\"\n"),
              std::string::npos)
        << de.err;
    const ProgramRun en = RunKadrix(work.path(), "--click 'SystemMenu/About Kadrix...' --answer OK --click 'E&xit'");
    ASSERT_EQ(en.code, 0) << en.err;
    // Under the C locale the About box takes the English caption, which keeps its ampersand in the
    // dump.
    EXPECT_NE(en.err.find("Dialog CAboutDlg \"&About Kadrix...\"\n"
                          "  |   Icon -1 icon=128\n"
                          "  |   Label 1028 \"Kadrix Version 1.4\"\n"),
              std::string::npos)
        << en.err;
}

#ifdef KADRIX_BESIDE_PICTORIN
TEST(KadrixProgram, TheBuildPlacesItBesidePictorin) {
    ASSERT_TRUE(fs::exists(KADRIX_BESIDE_PICTORIN));
    // `cmp -s` gives 0 only when the copy placed beside Pictorin is byte for byte the built
    // executable.
    EXPECT_EQ(testing::RunCommand(std::string("cmp -s '") + KADRIX_BESIDE_PICTORIN + "' '" + KADRIX_EXE + "'"), 0);
}
#endif

// Bitmaps of every frame size in the three kinds ImageMagick writes go to
// frame databases through the dialog and back; ImageMagick and Pillow read
// the result as a 24-bit bitmap whose pixels are each source pixel through
// 5-6-5, widened by repeating the high bits.
TEST(KadrixProgram, ImageMagickBitmapsGoThroughAndPillowReadsThemBack) {
    // The test needs ImageMagick's convert and identify to make and inspect the bitmaps.
    graphics::testutil::RequireTool("convert", "imagemagick");
    // Pillow is the Debian package's, for the system's interpreter.
    ASSERT_EQ(testing::RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null"), 0)
        << "the Debian packages python3 and python3-pil are needed";
    testing::ScratchDir work("kadrix-work");
    // Four frame sizes crossed with three bitmap kinds make 12 source files.
    const struct { int w, h; } sizes[] = {{320, 240}, {160, 200}, {160, 160}, {80, 60}};
    // Each `format` is the ImageMagick output prefix placed before the file name: two 16-bit
    // subtypes and the plain 24-bit BMP3.
    const struct {
        const char* what;
        const char* format;
    } kinds[] = {{"5-6-5", "-define bmp:subtype=RGB565 BMP:"},
                 {"5-5-5", "-define bmp:subtype=RGB555 BMP:"},
                 {"24-bit", "BMP3:"}};
    // All 12 round trips are chained into one argument string, so a single Kadrix run performs 24
    // clicks; `pairs` remembers which result belongs to which source.
    std::string args;
    std::vector<std::pair<std::string, std::string>> pairs;  // source, result
    for (const auto& s : sizes) {
        for (const auto& k : kinds) {
            const std::string stem = std::to_string(s.w) + "x" + std::to_string(s.h) + "-" + k.what;
            const std::string src = (work / (stem + ".bmp")).string();
            // `-seed 7` makes the plasma fractal come out the same on every run, so a failure can
            // be reproduced.
            graphics::testutil::RunTool("convert -seed 7 -size " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                                        " plasma:fractal " + k.format + "'" + src + "'");
            const std::string pdb = (work / (stem + ".pdb")).string(), back = (work / (stem + "-back.bmp")).string();
            args += " --set 1011='" + src + "' --set 1013='" + pdb + "' --click 'Bmp => Pdb' --set 1008='" + pdb +
                    "' --set 1009='" + back + "' --click 'Pdb => Bmp'";
            pairs.emplace_back(src, back);
        }
    }
    // Exit status 0 means no conversion in the whole chain showed an error box.
    const ProgramRun r = RunKadrix(work.path(), args);
    ASSERT_EQ(r.code, 0) << r.err;
    // Also catches any "error" text written to the error output even when the exit status is 0.
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
    // The expected pixels come from the source file's own bytes, by the
    // documented rule; Pillow reads the result.
    const char* pillow =
        "import struct, sys\n"
        "from PIL import Image\n"
        "f = open(sys.argv[1], 'rb').read()\n"
        "off, = struct.unpack_from('<I', f, 10)\n"
        "hs, w, h, planes, bits, comp = struct.unpack_from('<IiiHHI', f, 14)\n"
        "masks = struct.unpack_from('<III', f, 54) if comp == 3 else (0x7C00, 0x3E0, 0x1F)\n"
        "stride = (w * bits + 31) // 32 * 4\n"
        "def widen(v, b): return (v << (8 - b) | v >> (2 * b - 8)) & 255\n"
        "def chan(p, m): return widen((p & m) >> ((m & -m).bit_length() - 1), bin(m).count('1'))\n"
        "want = []\n"
        "for y in range(abs(h)):\n"
        "    at = off + (y if h < 0 else abs(h) - 1 - y) * stride\n"
        "    for x in range(w):\n"
        "        if bits == 24:\n"
        "            b, g, r = f[at + 3 * x], f[at + 3 * x + 1], f[at + 3 * x + 2]\n"
        "        else:\n"
        "            p, = struct.unpack_from('<H', f, at + 2 * x)\n"
        "            r, g, b = (chan(p, m) for m in masks)\n"
        "        want.append((widen(r >> 3, 5), widen(g >> 2, 6), widen(b >> 3, 5)))\n"
        "back = Image.open(sys.argv[2])\n"
        "print(bits, back.format, back.mode, back.size == (w, abs(h)), list(back.getdata()) == want)\n";
    // check.py works out the expected pixels from the source's own bytes. It takes the pixel
    // offset and header, the bit masks when compression is 3 and 5-5-5 masks otherwise, and rows
    // padded to 4 bytes, read bottom-up unless the height is negative. Each channel is then cut to
    // 5-6-5 and widened: widen(31, 5) = 31<<3 | 31>>2 = 248 | 7 = 255. It prints the source depth,
    // the result's format and mode, and whether size and pixels match.
    testing::WriteAll(work / "check.py", std::string(pillow));
    for (const auto& [src, back] : pairs) {
        SCOPED_TRACE(src);
        // The result must be an 8-bit-per-channel sRGB BMP3, whatever kind of source it came from.
        EXPECT_EQ(graphics::testutil::ToolOutput("identify -format '%m %z %[channels]' '" + back + "'"), "BMP3 8 srgb");
        // The first field is the source's bit depth, so it is 24 only for the BMP3 sources and 16
        // for both 16-bit subtypes.
        EXPECT_EQ(graphics::testutil::ToolOutput("/usr/bin/python3 '" + (work / "check.py").string() + "' '" + src +
                                                 "' '" + back + "'"),
                  std::string(src.find("24-bit") != std::string::npos ? "24" : "16") + " BMP RGB True True\n");
    }
}

// A run killed earlier left its private folder: the next start removes it,
// and leaves the folders of runs that still live and names not of its kind.
TEST(KadrixProgram, TheNextStartRemovesTheFoldersOfKilledRuns) {
    testing::ScratchDir work("kadrix-work");
    // The shared helper plants folders of killed runs and of live runs, then calls this lambda to
    // make the next start.
    converters::test::ExpectTheNextStartRemovesKilledRunFolders("kadrix", [&] {
        const ProgramRun r = RunKadrix(work.path(), "--dump");
        ASSERT_EQ(r.code, 0) << r.err;
    });
}

// A typed name the system's characters cannot hold is refused with a box
// naming the file, not "Open file error!".
TEST(KadrixProgram, ANameOutsideWindows1252IsRefusedNamed) {
    testing::ScratchDir work("kadrix-work");
    // The file name holds a character that Windows-1252 cannot represent, written here as its
    // UTF-8 bytes.
    const std::string bmp = (work / "\xE4\xB8\xAD.bmp").string();
    testing::WriteAll(bmp, kadrlib::EncodeFrameBitmap({80, 60, std::vector<std::uint16_t>(80 * 60, 0xF81F)}));
    ProgramRun r =
        RunKadrix(work.path(), "--set 1011='" + bmp + "' --set 1013=" + work.str() + "/out.pdb --click 'Bmp => Pdb'");
    ASSERT_EQ(r.code, 1) << r.err;
    // In the box the path shows "?" in place of the character that cannot be represented.
    EXPECT_NE(r.err.find("MessageBox \"Message\": \"The name of the file " + work.str() +
                         "/?.bmp holds characters this "
                         "program can not use !"),
              std::string::npos)
        << r.err;
    // The refusal comes before any output file is created.
    EXPECT_FALSE(fs::exists(work / "out.pdb"));
}

// A conversion that fails keeps its box and names the file and the reason
// on the error output, and the run ends with exit status 1; the later
// actions still run, as a person goes on after the box.
TEST(KadrixProgram, AFailedConversionNamesTheFileAndTheReasonAndExits1) {
    testing::ScratchDir work("kadrix-work");
    const std::string w = work.str();
    testing::WriteAll(work / "frame.bmp",
                      kadrlib::EncodeFrameBitmap({80, 60, std::vector<std::uint16_t>(80 * 60, 0xF81F)}));
    testing::WriteAll(work / "text.bmp", std::string("not a bitmap"));
    testing::WriteAll(work / "text.pdb", std::string("not a database"));
    testing::WriteAll(work / "ro.pdb", std::string("old"));
    // Read-only for everyone, so creating over it fails and its three bytes must survive.
    fs::permissions(work / "ro.pdb", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Folders named like a source, a bitmap and a database, to check that a folder is refused
    // under its name as given, with or without an extension.
    for (const char* folder : {"frames", "frames.bmp", "frames.pdb"}) fs::create_directory(work / folder);
    // Only a RIFF tag, so the file exists and can be read but is neither kind the program
    // converts.
    testing::WriteAll(work / "damaged.wav", std::string("RIFF"));
    const struct {
        const char* what;
        std::string args;
        int code;
        std::string box;    // the message box the program shows, word for word ("" none)
        std::string error;  // the error output's line about the file ("" none)
    } cases[] = {
        {"done", "--set 1011=" + w + "/frame.bmp --set 1013=" + w + "/new.pdb --click 'Bmp => Pdb'", 0,
         "Convert successfully!", ""},
        {"missing bitmap", "--set 1011=" + w + "/missing.bmp --set 1013=" + w + "/x.pdb --click 'Bmp => Pdb'", 1,
         "Open file error!", "Kadrix: " + w + "/missing.bmp: The system cannot find the file specified.\n"},
        {"not a bitmap", "--set 1011=" + w + "/text.bmp --set 1013=" + w + "/x.pdb --click 'Bmp => Pdb'", 1,
         "File format error!",
         "Kadrix: " + w + "/text.bmp: not a bitmap of the frame library's, or its headers or pixels are damaged\n"},
        {"read-only destination", "--set 1011=" + w + "/frame.bmp --set 1013=" + w + "/ro.pdb --click 'Bmp => Pdb'", 1,
         "Create file error!", "Kadrix: " + w + "/ro.pdb: Access is denied.\n"},
        {"missing bitmap without extension",
         "--set 1011=" + w + "/gone --set 1013=" + w + "/x.pdb --click 'Bmp => Pdb'", 1, "Bmp file isn't existed!",
         "Kadrix: " + w + "/gone.bmp: The system cannot find the file specified.\n"},
        {"missing database", "--set 1008=" + w + "/missing.pdb --set 1009=" + w + "/back.bmp --click 'Pdb => Bmp'", 1,
         "Open file error!", "Kadrix: " + w + "/missing.pdb: The system cannot find the file specified.\n"},
        {"not a database", "--set 1008=" + w + "/text.pdb --set 1009=" + w + "/back.bmp --click 'Pdb => Bmp'", 1,
         "PDB local ChunkID error!",
         "Kadrix: " + w + "/text.pdb: a damaged frame database (a chunk missing, cut short or of the wrong length)\n"},
        // What the person gave is named as given, whatever the extension.
        {"a folder as the bitmap", "--set 1011=" + w + "/frames.bmp --set 1013=" + w + "/x.pdb --click 'Bmp => Pdb'", 1,
         "Open file error!", "Kadrix: " + w + "/frames.bmp: it is a folder\n"},
        {"a folder as the bitmap, without extension",
         "--set 1011=" + w + "/frames --set 1013=" + w + "/x.pdb --click 'Bmp => Pdb'", 1, "Open file error!",
         "Kadrix: " + w + "/frames: it is a folder\n"},
        {"a folder as the database",
         "--set 1008=" + w + "/frames.pdb --set 1009=" + w + "/back.bmp --click 'Pdb => Bmp'", 1, "Open file error!",
         "Kadrix: " + w + "/frames.pdb: it is a folder\n"},
        {"a folder as the database, without extension",
         "--set 1008=" + w + "/frames --set 1009=" + w + "/back.bmp --click 'Pdb => Bmp'", 1, "Open file error!",
         "Kadrix: " + w + "/frames: it is a folder\n"},
        {"a sound as the database",
         "--set 1008=" + w + "/damaged.wav --set 1009=" + w + "/back.bmp --click 'Pdb => Bmp'", 1, "File format error!",
         "Kadrix: " + w + "/damaged.wav: not a .pdb file\n"},
        {"a sound as the bitmap", "--set 1011=" + w + "/damaged.wav --set 1013=" + w + "/x.pdb --click 'Bmp => Pdb'", 1,
         "File format error!", "Kadrix: " + w + "/damaged.wav: not a .bmp file\n"},
    };
    // Each case is a separate run ending in `--dump`, which shows that the actions after a failure
    // still take place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun r = RunKadrix(work.path(), c.args + " --dump");
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find("MessageBox \"Message\": \"" + c.box + "\""), std::string::npos) << r.err;
        // A successful case must write no "Kadrix: " line at all.
        if (c.error.empty()) {
            EXPECT_EQ(r.err.find("Kadrix: "), std::string::npos) << r.err;
        } else {
            // The leading newline makes sure the expected text begins a line of its own.
            EXPECT_NE(r.err.find("\n" + c.error), std::string::npos) << r.err;
        }
        EXPECT_NE(r.out.find("Form CKadrixDlg"), std::string::npos) << "the later --dump ran";
    }
    // None of the failing cases overwrote the read-only destination or left a partial x.pdb or
    // back.bmp behind.
    EXPECT_EQ(testing::ReadAll(work / "ro.pdb"), Bytes({'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(work / "x.pdb"));
    EXPECT_FALSE(fs::exists(work / "back.bmp"));
    // An extension is never added to a name that already has one, whether it names a folder or a
    // file of the wrong kind.
    for (const char* never : {"frames.bmp.pdb", "damaged.wav.pdb", "damaged.wav.bmp"})
        EXPECT_FALSE(fs::exists(work / never));
}

}  // namespace
}  // namespace orvo::converters
