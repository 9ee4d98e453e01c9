/*
 * Exercises the album's file helpers on real scratch folders and checks both what remains on disk
 * and the exact text of each raised error. Failures, short transfers and cross-device moves come
 * from the file layer's fault injection, set up inside a files::fault::Scope that each test or
 * loop pass opens before injecting. Loops that reuse one scratch folder rewrite their inputs on
 * every pass. Picture tests build bitmaps with the graphics test support, and the palette case
 * needs an external conversion tool it checks for first.
 */
#include "album/model/file_utils.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "album/model/messages.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using orvo::testing::PatternBytes;
using orvo::testing::ReadAll;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

// S gives the string form of a path that the helpers take; Content reads a whole file back as text
// for comparison.
std::string S(const fs::path& p) { return p.string(); }
std::string Content(const fs::path& p) {
    auto v = ReadAll(p);
    return std::string(v.begin(), v.end());
}

TEST(DeleteFolderContents, WipesFilesWhateverTheirAttributes) {
    ScratchDir d;
    WriteAll(d / "plain.txt", "a");
    WriteAll(d / "locked.txt", "b");
    // Read-only plus hidden sends this file through the attribute-clearing branch before its
    // delete.
    ASSERT_TRUE(files::SetAttributes(S(d / "locked.txt"), files::kAttrReadOnly | files::kAttrHidden));
    EXPECT_TRUE(DeleteFolderContents(d.str(), true));
    EXPECT_TRUE(fs::is_empty(d.path()));
    EXPECT_TRUE(fs::exists(d.path()));  // it was not empty from the start
}

TEST(DeleteFolderContents, SubfolderRules) {
    ScratchDir d;
    fs::create_directories(d / "keep" / "deeper");
    WriteAll(d / "keep" / "f", "x");
    WriteAll(d / "keep" / "deeper" / "g", "y");
    fs::create_directories(d / "archived");
    WriteAll(d / "archived" / "inside", "z");
    ASSERT_TRUE(files::SetAttributes(S(d / "archived"), files::kAttrArchive));

    // remove=false: first-level folders stay, emptied; deeper ones go. A
    // folder with more attributes than "directory" is taken for a file, its
    // deletion fails and it stays with its content.
    EXPECT_FALSE(DeleteFolderContents(d.str(), false));
    EXPECT_TRUE(fs::is_directory(d / "keep"));
    EXPECT_TRUE(fs::is_empty(d / "keep"));
    EXPECT_TRUE(fs::exists(d / "archived" / "inside"));

    // With the archive mark gone the folder's attributes are exactly "directory", so it is wiped
    // and removed; "keep" is empty by now, so its own recursive call removes it and RemoveFolder
    // accepts finding it gone.
    ASSERT_TRUE(files::SetAttributes(S(d / "archived"), files::kAttrNormal));
    EXPECT_TRUE(DeleteFolderContents(d.str(), true));
    EXPECT_TRUE(fs::is_empty(d.path()));
}

TEST(DeleteFolderContents, LinksAreRemovedNotFollowed) {
    ScratchDir outside, d;
    WriteAll(outside / "precious", "keep me");
    // The link check runs before the directory check, so the directory link is deleted by name
    // instead of recursed into, which would wipe "precious".
    fs::create_directory_symlink(outside.path(), d / "link");
    fs::create_symlink(outside / "precious", d / "filelink");
    EXPECT_TRUE(DeleteFolderContents(d.str(), true));
    EXPECT_TRUE(fs::is_empty(d.path()));
    EXPECT_EQ("keep me", Content(outside / "precious"));
}

TEST(DeleteFolderContents, EmptyFolderIsRemovedAndMissingFolderRaises) {
    ScratchDir d;
    fs::create_directory(d / "empty");
    // An empty folder never sets hadEntries, so with removeSubfolders it removes itself.
    EXPECT_TRUE(DeleteFolderContents(S(d / "empty"), true));
    EXPECT_FALSE(fs::exists(d / "empty"));
    // A missing folder fails DirectoryExists and raises rather than returning false.
    EXPECT_THROW(DeleteFolderContents(S(d / "missing"), true), EInOutError);
}

TEST(CopyFileBlocks, CopiesEverySizeExactly) {
    ScratchDir d;
    // Sizes around the 8192-byte block: 0 gets nothing on the first read, 8191 is one short block,
    // 8192 one full block and then an empty read, 8193 a full block plus one byte, and 1 << 20 is
    // 128 full blocks.
    for (std::size_t n : {0u, 8191u, 8192u, 8193u, 1u << 20}) {
        auto data = PatternBytes(n, static_cast<std::uint32_t>(n + 1));
        WriteAll(d / "src", data);
        // The old content is longer than some sources, so a copy that kept the old tail would
        // differ; for n = 0 the target must end empty.
        WriteAll(d / "dst", "old content that is longer than nothing");
        CopyFileBlocks(S(d / "src"), S(d / "dst"));
        EXPECT_EQ(data, ReadAll(d / "dst")) << n;
    }
}

TEST(CopyFileBlocks, FolderTargetAndFailures) {
    ScratchDir d;
    fs::create_directory(d / "into");
    WriteAll(d / "pic.jpg", PatternBytes(100));
    // An existing folder as target gets the source's file name joined onto it.
    CopyFileBlocks(S(d / "pic.jpg"), S(d / "into"));
    EXPECT_EQ(PatternBytes(100), ReadAll(d / "into" / "pic.jpg"));

    try {
        CopyFileBlocks(S(d / "nope.jpg"), S(d / "x"));
        FAIL() << "no error";
    } catch (const EFileError& e) {
        // The text is Fmt's: the step, the path, ": " and the system's text for the last error.
        EXPECT_EQ("Can not open file " + S(d / "nope.jpg") + ": " + files::ErrorText(files::kErrorFileNotFound),
                  e.what());
    }

    // A copy onto itself is refused and leaves the file as it was.
    EXPECT_THROW(CopyFileBlocks(S(d / "pic.jpg"), S(d / "pic.jpg")), EFileError);
    EXPECT_EQ(PatternBytes(100), ReadAll(d / "pic.jpg"));

    // A failing write leaves no partial target.
    WriteAll(d / "big", PatternBytes(30000));
    {
        files::fault::Scope faults;
        // 30000 bytes is three full blocks and 5424 more, so the second write fails mid-copy and
        // the uncommitted replacement takes the partial file with it.
        files::fault::FailNth(files::fault::Op::Write, 2, files::kErrorDiskFull);
        try {
            CopyFileBlocks(S(d / "big"), S(d / "copy"));
            FAIL() << "no error";
        } catch (const EFileError& e) {
            EXPECT_EQ("Can not create file " + S(d / "copy") + ": " + files::ErrorText(files::kErrorDiskFull),
                      e.what());
        }
    }
    EXPECT_FALSE(fs::exists(d / "copy"));
}

TEST(MoveFileSafe, RenamesReplacesAndCopiesAcrossFileSystems) {
    ScratchDir a, b;
    WriteAll(a / "one", "1");
    MoveFileSafe(S(a / "one"), S(a / "two"));
    EXPECT_FALSE(fs::exists(a / "one"));
    EXPECT_TRUE(fs::exists(a / "two"));

    WriteAll(a / "three", "3");
    // If the plain move refuses the existing target, the already-exists path replaces it through
    // ReplaceFile.
    MoveFileSafe(S(a / "three"), S(a / "two"));  // existing target replaced
    EXPECT_EQ("3", Content(a / "two"));

    files::fault::Scope faults;
    // Moves between a and b now fail as across file systems, so MoveFileSafe falls back to
    // CopyFileBlocks and then deletes the source.
    files::fault::CrossDevice(a.str(), b.str());
    MoveFileSafe(S(a / "two"), S(b / "moved"));
    EXPECT_FALSE(fs::exists(a / "two"));
    EXPECT_TRUE(fs::exists(b / "moved"));

    WriteAll(a / "ro", "r");
    // A read-only source is not copied: the move's saved error is restored and raised, hence the
    // not-same-device text.
    ASSERT_TRUE(files::SetAttributes(S(a / "ro"), files::kAttrReadOnly));
    try {
        MoveFileSafe(S(a / "ro"), S(b / "ro"));
        FAIL() << "no error";
    } catch (const EFileError& e) {
        // The reason is the move's: the copy a read-only file would need is not made.
        EXPECT_EQ("Can not move file " + S(a / "ro") + ": " + files::ErrorText(files::kErrorNotSameDevice), e.what());
    }
    EXPECT_TRUE(fs::exists(a / "ro"));
    EXPECT_FALSE(fs::exists(b / "ro"));
}

// The expected reason is the error taken right after the copy and Commit and restored before Fmt,
// so closing the source cannot overwrite it.
TEST(CopyFileBlocks, AnyFailedStepRaisesAndLeavesNoTarget) {
    struct Case {
        const char* what;
        std::function<void()> inject;
        std::uint32_t reason;
    };
    const Case cases[] = {
        {"second read", [] { files::fault::FailNth(files::fault::Op::Read, 2, files::kErrorReadFault); },
         files::kErrorReadFault},
        {"first write", [] { files::fault::FailNth(files::fault::Op::Write, 1, files::kErrorWriteFault); },
         files::kErrorWriteFault},
        {"close", [] { files::fault::FailNth(files::fault::Op::Close, 1, files::kErrorWriteFault); },
         files::kErrorWriteFault},
        {"full disk", [] { files::fault::DiskFull(20000); }, files::kErrorDiskFull},
    };
    ScratchDir d;
    WriteAll(d / "src", PatternBytes(30000));
    for (const auto& c : cases) {
        files::fault::Scope faults;
        c.inject();
        try {
            CopyFileBlocks(S(d / "src"), S(d / "dst"));
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EFileError& e) {
            EXPECT_EQ("Can not create file " + S(d / "dst") + ": " + files::ErrorText(c.reason), e.what()) << c.what;
        }
        EXPECT_FALSE(fs::exists(d / "dst")) << c.what;
        // The source is only read, so it stays whole after every failure.
        EXPECT_EQ(PatternBytes(30000), ReadAll(d / "src")) << c.what;
    }
}

TEST(CopyFileBlocks, AFailedCopyOverAFileLeavesItAsItWas) {
    ScratchDir d;
    WriteAll(d / "src", PatternBytes(30000, 3));
    const auto old = PatternBytes(5000, 4);
    for (auto op :
         {files::fault::Op::Write, files::fault::Op::Flush, files::fault::Op::Close, files::fault::Op::Rename}) {
        WriteAll(d / "dst", old);
        {
            files::fault::Scope faults;
            files::fault::FailNth(op, 1, files::kErrorDiskFull);
            EXPECT_THROW(CopyFileBlocks(S(d / "src"), S(d / "dst")), EFileError) << static_cast<int>(op);
        }
        // However the copy fails, the target keeps its old 5000 bytes.
        EXPECT_EQ(ReadAll(d / "dst"), old) << static_cast<int>(op);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(d.path())) names.push_back(e.path().filename().string());
        // Only src and dst remain, so the temporary file beside the target was removed too.
        EXPECT_EQ(names.size(), 2u) << "no temporary file stays";
    }
    // A clean copy afterwards shows the failed passes left nothing in its way.
    CopyFileBlocks(S(d / "src"), S(d / "dst"));
    EXPECT_EQ(ReadAll(d / "dst"), PatternBytes(30000, 3));
}

TEST(CopyFileBlocks, ShortReadsAndWritesStillCopyEverything) {
    ScratchDir d;
    auto data = PatternBytes(20000, 7);
    WriteAll(d / "src", data);
    for (auto op : {files::fault::Op::Read, files::fault::Op::Write}) {
        files::fault::Scope faults;
        // Reads or writes return fewer bytes than asked; CopyBlocks stops only at a read giving
        // nothing and WriteFully writes all it is given, so the copy still ends complete.
        files::fault::ShortIo(op, 1000);
        CopyFileBlocks(S(d / "src"), S(d / "dst"));
        EXPECT_EQ(data, ReadAll(d / "dst")) << (op == files::fault::Op::Read ? "short reads" : "short writes");
    }
}

TEST(MoveFileSafe, FailedCopyAcrossFileSystemsKeepsTheSource) {
    ScratchDir a, b;
    WriteAll(a / "pic", PatternBytes(20000));
    files::fault::Scope faults;
    files::fault::CrossDevice(a.str(), b.str());
    files::fault::FailNth(files::fault::Op::Write, 2, files::kErrorDiskFull);
    // The fallback copy fails and raises before DeleteFile runs, so the source stays.
    EXPECT_THROW(MoveFileSafe(S(a / "pic"), S(b / "pic")), EFileError);
    EXPECT_EQ(PatternBytes(20000), ReadAll(a / "pic"));
    EXPECT_FALSE(fs::exists(b / "pic"));
}

TEST(GetSpecialFolder, GivesTheShellsFoldersAndNeverACutPath) {
    // The numbers the album program asks for: documents (5) and pictures (39).
    std::string docs, pics, untouched = "unchanged";
    ASSERT_TRUE(GetSpecialFolder(5, &docs));
    ASSERT_TRUE(GetSpecialFolder(39, &pics));
    EXPECT_NE(docs, pics);
    EXPECT_TRUE(fs::is_directory(docs));
    EXPECT_TRUE(fs::is_directory(pics));
    // The out string is assigned only on success, so a number the shell does not know leaves it as
    // it was.
    EXPECT_FALSE(GetSpecialFolder(12345, &untouched));
    EXPECT_EQ("unchanged", untouched);

    // A data root so deep that the folder's path passes 259 characters.
    ScratchDir deep;
    const char* old = std::getenv("ORVO_ROOT");
    std::string saved = old ? old : "";
    // The folder is expected to lie under ORVO_ROOT; this 240-character name pushes its ANSI
    // length past 259, which GetSpecialFolder reports as kErrorFilenameTooLong instead of handing
    // out the path.
    std::string longRoot = S(deep / std::string(240, 'r'));
    ::setenv("ORVO_ROOT", longRoot.c_str(), 1);
    EXPECT_FALSE(GetSpecialFolder(5, &untouched));
    EXPECT_EQ("unchanged", untouched);
    EXPECT_EQ(files::kErrorFilenameTooLong, files::GetLastError());
    ::setenv("ORVO_ROOT", saved.c_str(), 1);
}

TEST(FileFacts, DatesSizesAttributesAndTexts) {
    ScratchDir d;
    // A missing file returns 0 before any date is asked for.
    EXPECT_EQ(0, GetFileDateTime(S(d / "missing")));
    EXPECT_EQ(-1, FileSizeOf(S(d / "missing")));
    WriteAll(d / "f", PatternBytes(1234));
    EXPECT_EQ(1234, FileSizeOf(S(d / "f")));
    double now = GetFileDateTime(S(d / "f"));
    EXPECT_GT(now, 44000);  // after 2020
    EXPECT_TRUE(FileHasAttr(d.str(), files::kAttrDirectory));
    EXPECT_FALSE(FileHasAttr(S(d / "f"), files::kAttrDirectory));

    // strlen on c_str stops at the embedded NUL, so 7 bytes become 3.
    EXPECT_EQ("abc", TrimAtNul(std::string("abc\0def", 7)));
    // The last character starts at index 7, which is size - 1, and is a separator, so it goes.
    EXPECT_EQ("C:\\Temp", StripTrailingBackslash("C:\\Temp\\"));
    EXPECT_EQ("C:\\Temp", StripTrailingBackslash("C:\\Temp"));
    // The system's temporary folder is the data root's own inside the
    // private per-user one.
    std::string tmp = GetTempFolder();
    EXPECT_EQ(root::RootTemp(), tmp);
    EXPECT_EQ(tmp.rfind(std::string(std::getenv("TMPDIR")) + "/orvo-" + std::to_string(::geteuid()) + "/root-", 0), 0u);
    EXPECT_NE('/', tmp.back());
    // The temporary folder is open to its owner alone.
    EXPECT_EQ(fs::perms::owner_all, fs::status(tmp).permissions() & fs::perms::all);
}

TEST(FileFacts, TrailBytesThatLookLikeBackslashesStay) {
    // Code page 932 makes 0x95 a lead byte for IsLeadByte.
    text::SetSystemCodePage(932);
    // 0x95 0x5C is one double-byte character whose trail byte is "\".
    EXPECT_EQ("a\x95\x5C", StripTrailingBackslash("a\x95\x5C"));
    // Here the final backslash starts its own character at index 3, which is size - 1, and is
    // stripped.
    EXPECT_EQ("a\x95\x5C", StripTrailingBackslash("a\x95\x5C\\"));
    // The default page is put back for the tests that follow.
    text::SetSystemCodePage(1252);
}

TEST(ShowSystemError, ShowsCodeColonAndSystemText) {
    ScriptedBoxesForTesting answers;
    files::SetLastError(files::kErrorAccessDenied);
    // The code already ends in ":", and ShowSystemError adds another, hence the double colon
    // below.
    ShowSystemError("E0004:");
    ASSERT_EQ(1u, answers.boxes.size());
    EXPECT_EQ("E0004::Access is denied.", answers.boxes[0].text);
    EXPECT_EQ("", answers.boxes[0].caption) << "under the application's title";
    EXPECT_EQ(BoxIcon::Error, answers.boxes[0].icon);
    EXPECT_FALSE(answers.boxes[0].yesNo);
}

TEST(PictureTexts, FormatNamesAndInfo) {
    // A newly made bitmap reports 24 bits per pixel here.
    graphics::Bitmap b(320, 240);
    EXPECT_EQ("320x240 pixels :24 bit color", PictureInfoText(b));
    const std::pair<graphics::PixelFormat, const char*> names[] = {
        {graphics::PixelFormat::Device, "Device"},  {graphics::PixelFormat::Bit1, "1 bit"},
        {graphics::PixelFormat::Bit4, "4 bit"},     {graphics::PixelFormat::Bit8, "8 bit"},
        {graphics::PixelFormat::Bit15, "15 bit"},   {graphics::PixelFormat::Bit16, "16 bit"},
        {graphics::PixelFormat::Bit24, "24 bit"},   {graphics::PixelFormat::Bit32, "32 bit"},
        {graphics::PixelFormat::Custom, "Unknown"},
    };
    // Custom has no case of its own and falls to "Unknown".
    for (auto [f, n] : names) EXPECT_EQ(n, PixelFormatName(f));
}

TEST(LoadPictureBitmap, KeepsTheFilesFormatUnlessForcedTo24Bits) {
    ASSERT_NO_FATAL_FAILURE(graphics::testutil::RequireTool("convert", "imagemagick"));
    ScratchDir d;
    auto ppm = S(d / "src.ppm");
    WriteAll(ppm, graphics::testutil::ToPpm(graphics::testutil::CameraLike(31, 17)));
    auto bmp = S(d / "pal.bmp");
    // A 60-colour palette BMP loads as an 8-bit bitmap.
    ASSERT_NO_FATAL_FAILURE(graphics::testutil::RunTool("convert " + ppm + " -colors 60 -type Palette BMP3:" + bmp));
    auto plain = LoadPictureBitmap(bmp, false);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ("31x17 pixels :8 bit color", PictureInfoText(*plain));
    auto forced = LoadPictureBitmap(bmp, true);
    ASSERT_TRUE(forced.has_value());
    EXPECT_EQ("31x17 pixels :24 bit color", PictureInfoText(*forced));
    EXPECT_TRUE(*forced == *plain);  // the pixels were 24-bit in memory already

    EXPECT_FALSE(LoadPictureBitmap(S(d / "missing.bmp"), true).has_value());
    // Only a missing file gives none; a file that exists but does not decode raises from
    // LoadPicture.
    WriteAll(d / "broken.bmp", "BMxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    EXPECT_THROW(LoadPictureBitmap(S(d / "broken.bmp"), false), graphics::PictureError);
}

TEST(DrawBitmapStretched, StretchesTheWholeBitmapOntoTheRectangle) {
    graphics::Bitmap src = graphics::testutil::CameraLike(9, 6);
    graphics::Bitmap page(20, 20);
    graphics::Canvas canvas(page);
    // The rectangle spans 18 by 12, twice the 9 by 6 source, so each target pixel must match the
    // source pixel StretchSourceIndex picks.
    DrawBitmapStretched(canvas, graphics::Rect{2, 3, 20, 15}, src);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 18; ++x)
            ASSERT_EQ(canvas.Pixel(2 + x, 3 + y), graphics::Canvas(src).Pixel(graphics::StretchSourceIndex(x, 18, 9),
                                                                              graphics::StretchSourceIndex(y, 12, 6)));
    // The pixels just left of and just below the rectangle stay white, so its right and bottom
    // edges are not drawn.
    EXPECT_EQ(canvas.Pixel(1, 3), graphics::kWhite);
    EXPECT_EQ(canvas.Pixel(2, 15), graphics::kWhite);
}

}  // namespace
}  // namespace orvo::album
