// Adding pictures end to end: the real Pictorin run in a folder of pictures
// through the action driver, as the README shows it, on albums it cannot
// write or that are damaged; what it leaves is read back with the reader of
// the album format and compared byte for byte.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "album/model/album_format_reader_test_support.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using orvo::testing::ReadAll;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

struct AddRun {
    int code = -1;
    std::string out;  // the dump, then the driver's log
};

// One start of the program in `folder` with these actions (a shell expands
// the patterns, as for a person).
AddRun RunPictorinIn(const std::string& folder, const std::string& actions) {
    AddRun r;
    r.code = testing::RunCommand("cd '" + folder + "' && '" + PICTORIN_EXE + "' " + actions + " 2>&1", &r.out);
    return r;
}

std::string MyPhotosFile() { return userstore::RootFolder() + "/OrvoUser/Album/MyPhotos.dat"; }

std::vector<std::string> FolderListing(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

void CameraJpeg(const fs::path& path, int w, int h, int seed) {
    WriteAll(path, graphics::EncodeJpeg(graphics::testutil::CameraLike(w, h, seed, 8)));
}

// The README's add-a-folder command on a folder that also holds a subfolder
// the patterns match and a picture whose name has no Windows-1252 form: the
// other pictures go in, each refusal is a box, the run ends normally.
TEST(AddPicturesProgram, TheReadmeCommandAddsAFolderWithASubfolderAndAnUnusableName) {
    graphics::testutil::RequireTool("convert", "imagemagick");
    ScratchDir pics("pics");
    CameraJpeg(pics / "a.jpg", 1200, 900, 2);
    graphics::testutil::RunTool("convert -size 300x200 gradient:yellow-navy '" + (pics / "b.png").string() + "'");
    graphics::testutil::RunTool("convert -size 120x90 gradient:white-red '" + (pics / "c.gif").string() + "'");
    fs::create_directories(pics / "2004.jpg");
    CameraJpeg(pics / "\xE7\x85\xA7\xE7\x89\x87.jpg", 60, 40, 3);  // a name in Chinese characters

    AddRun r = RunPictorinIn(
        pics.str(), "--select ListView2=MyPhotos.dat --click 'File/Add Picture...' --pick *.jpg *.png *.gif --dump");
    // A refusal box is a step not done: the run ends with 1.
    ASSERT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("\"Can not open file " + (pics / "2004.jpg").string() + ": it is a folder !\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"The name of the file " + pics.str() +
                         "/??.jpg holds characters this program can not use !\\r\\nRename it to add it.\""),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Error Jpeg Format!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Label Label2 \"There are 3 picture(s) in current album\""), std::string::npos) << r.out;

    albumformat::Album a;
    std::string why;
    ASSERT_TRUE(albumformat::ReadAlbum(ReadAll(MyPhotosFile()), &a, &why)) << why;
    std::vector<std::string> names;
    for (const auto& rec : a.records) names.push_back(rec.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

// An album the program cannot write: adding prepares the picture in the
// album's own temporary folder only, so the current folder (which holds a
// file of the prepared picture's name, and others) is not touched at all.
TEST(AddPicturesProgram, AnUnwritableAlbumLeavesTheCurrentFolderUntouched) {
    ScratchDir pics("pics");
    const std::string precious = "not a picture, and nobody's to replace";
    WriteAll(pics / "alpha.jpg", precious);
    graphics::testutil::RequireTool("convert", "imagemagick");
    graphics::testutil::RunTool("convert -size 200x100 gradient:red-blue '" + (pics / "alpha.png").string() + "'");
    graphics::testutil::RunTool("convert -size 200x100 gradient:green-white '" + (pics / "beta.png").string() + "'");
    AddRun first = RunPictorinIn(pics.str(), "--dump");
    ASSERT_EQ(first.code, 0) << first.out;
    const auto album = ReadAll(MyPhotosFile());
    ASSERT_TRUE(files::SetAttributes(MyPhotosFile(), files::kAttrReadOnly));
    const auto listing = FolderListing(pics.path());
    const auto stamp = fs::last_write_time(pics.path());

    AddRun r = RunPictorinIn(pics.str(), "--click 'File/Add Picture...' --pick alpha.png beta.png --dump");
    // A refusal box is a step not done: the run ends with 1.
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("\"Add Image file error !\""), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(pics / "alpha.jpg"), std::vector<std::uint8_t>(precious.begin(), precious.end()));
    EXPECT_EQ(FolderListing(pics.path()), listing);
    EXPECT_EQ(fs::last_write_time(pics.path()), stamp) << "a file was made or deleted in the current folder";
    EXPECT_EQ(ReadAll(MyPhotosFile()), album);
}

// An album cut inside a record: it opens showing the pictures it can read,
// and an add is refused with a box naming it, nothing written.
TEST(AddPicturesProgram, ADamagedAlbumRefusesTheAddAndKeepsItsBytes) {
    ScratchDir pics("pics");
    CameraJpeg(pics / "a.jpg", 300, 200, 1);
    CameraJpeg(pics / "b.jpg", 300, 200, 2);
    CameraJpeg(pics / "c.jpg", 300, 200, 3);
    AddRun add = RunPictorinIn(pics.str(), "--click 'File/Add Picture...' --pick a.jpg b.jpg --dump");
    ASSERT_EQ(add.code, 0) << add.out;
    auto bytes = ReadAll(MyPhotosFile());
    albumformat::Album whole;
    std::string why;
    ASSERT_TRUE(albumformat::ReadAlbum(bytes, &whole, &why)) << why;
    ASSERT_EQ(whole.records.size(), 2u);
    bytes.resize(bytes.size() - whole.records[1].picture.size() / 2);  // the middle of b's picture
    WriteAll(MyPhotosFile(), bytes);

    AddRun r = RunPictorinIn(pics.str(), "--click 'File/Add Picture...' --pick c.jpg --dump");
    // A refusal box is a step not done: the run ends with 1.
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("\"Read Picture b failed !\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"The album MyPhotos.dat is damaged: not all of its pictures can be read.\\r\\n"
                         "No picture was added to it.\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Label Label2 \"There are 1 picture(s) in current album\""), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(MyPhotosFile()), bytes);

    // Opening it stops at the damage before the detail list is filled: the
    // default view lists nothing; the icon view shows the picture read
    // before the damage.
    AddRun shown = RunPictorinIn(pics.str(), "--dump --click 'View/Show Icon' --dump");
    // A refusal box is a step not done: the run ends with 1.
    EXPECT_EQ(shown.code, 1) << shown.out;
    EXPECT_NE(shown.out.find("ListView ListView1 columns=\"Name\",\"Date/Time\",\"Size\",\"Description\" count=0"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("ThumbView ImgThumbView count=1"), std::string::npos) << shown.out;
    EXPECT_EQ(ReadAll(MyPhotosFile()), bytes);
}

// What one album record holds, read with the album format's own reader.
std::vector<albumformat::Record> Records(const std::string& album) {
    albumformat::Album a;
    std::string why;
    EXPECT_TRUE(albumformat::ReadAlbum(ReadAll(album), &a, &why)) << why;
    return a.records;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A GIF is stored as it is only when giflib reads every frame of it; a text
// file, an empty file and a cut GIF named ".gif" get the bad-picture box
// (the error output names each file and why) and leave the album as an
// outside reader can read it.
TEST(AddPicturesProgram, AGifIsKeptAsItIsOnlyWhenItDecodes) {
    graphics::testutil::RequireTool("convert", "imagemagick");
    ScratchDir pics("pics");
    graphics::testutil::RunTool("convert -size 90x60 gradient:white-red -delay 10 -size 90x60 gradient:blue-yellow '" +
                                (pics / "good.gif").string() + "'");
    const auto good = ReadAll(pics / "good.gif");
    ASSERT_GT(good.size(), 40u);
    WriteAll(pics / "text.gif", std::string("not a picture\n"));
    WriteAll(pics / "empty.gif", std::string());
    WriteAll(pics / "cut.gif",
             std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
    WriteAll(pics / "tail.gif", std::vector<std::uint8_t>(good.begin(), good.end() - 1));  // no end record

    AddRun r = RunPictorinIn(
        pics.str(), "--click 'File/Add Picture...' --pick good.gif text.gif empty.gif cut.gif tail.gif --dump");
    // The good one is added; the refused ones fail the run.
    ASSERT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(Count(r.out, "MessageBox \"Error\" (error): \"Error Jpeg Format!\""), 4u) << r.out;
    for (const char* bad : {"text.gif", "empty.gif", "cut.gif", "tail.gif"})
        EXPECT_EQ(Count(r.out, "Pictorin: " + (pics / bad).string() + ": GIF: "), 1u) << bad << "\n" << r.out;
    const auto records = Records(MyPhotosFile());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "good");
    EXPECT_EQ(records[0].type, 4);
    EXPECT_EQ(records[0].picture, good);
}

// The size of a JPEG as its own header states it.
std::pair<int, int> JpegSize(const std::vector<std::uint8_t>& data) {
    graphics::JpegInfo info = graphics::ReadJpegInfo(data);
    return {info.width, info.height};
}

// A JPEG cut short, and a picture gone before it is read, are refused with
// the bad-picture box, the error output naming the file and why; a valid one
// beyond the pixel limit and a progressive one are added, fitted into the box.
TEST(AddPicturesProgram, ACutJpegIsRefusedAndLargeAndProgressiveOnesFit) {
    ScratchDir pics("pics");
    const auto whole = graphics::EncodeJpeg(graphics::testutil::CameraLike(1600, 1200, 4, 8));
    WriteAll(pics / "whole.jpg", whole);
    WriteAll(pics / "cut.jpg",
             std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 5)));
    WriteAll(pics / "big.jpg", graphics::testutil::UniformGreyJpeg(12000, 9000));
    graphics::JpegEncodeOptions progressive;
    progressive.progressive = true;
    WriteAll(pics / "tall.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(1200, 1600, 5, 8), progressive));

    AddRun r = RunPictorinIn(pics.str(),
                             "--click 'File/Add Picture...' --pick whole.jpg cut.jpg gone.jpg big.jpg tall.jpg --dump");
    // A refusal box is a step not done: the run ends with 1.
    ASSERT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(Count(r.out, "\"Error Jpeg Format!\""), 2u) << r.out;
    EXPECT_EQ(Count(r.out, "Pictorin: " + (pics / "cut.jpg").string() + ": JPEG: the file ends before the picture\n"),
              1u)
        << r.out;
    EXPECT_EQ(Count(r.out, "Pictorin: " + (pics / "gone.jpg").string() + ": the file does not exist\n"), 1u) << r.out;
    const auto records = Records(MyPhotosFile());
    ASSERT_EQ(records.size(), 3u);
    const std::pair<const char*, std::pair<int, int>> want[] = {
        {"whole", {320, 240}}, {"big", {320, 240}}, {"tall", {300, 400}}};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(want[k].first);
        EXPECT_EQ(records[k].name, want[k].first);
        EXPECT_EQ(records[k].type, 3);
        EXPECT_EQ(JpegSize(records[k].picture), want[k].second);
    }
    // The large grey picture stays the grey it is.
    graphics::Bitmap grey = graphics::DecodeJpeg(records[1].picture);
    EXPECT_TRUE(
        std::all_of(grey.pixels().begin(), grey.pixels().end(), [](std::uint8_t v) { return v >= 127 && v <= 129; }));
}

// Every picture file of the album temporary folders under the private
// temporary folder, whatever data root they belong to.
std::size_t PreparedPictures() {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root::PrivateTemp(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".jpg" && it->path().parent_path().filename() == "MyPhotos") ++n;
    return n;
}

// Two data roots, one TMPDIR: a program started on root B while the one on
// root A is adding pictures empties only its own temporary folders, so both
// end with every picture added.
TEST(AddPicturesProgram, TwoDataRootsAddingAtOnceUnderOneTmpdirBothAddEverything) {
    ScratchDir pics("pics"), rootA("root-a"), rootB("root-b"), logs("logs");
    std::string many;
    for (int k = 0; k < 60; ++k) {
        const std::string name = "p" + std::to_string(k) + ".jpg";
        CameraJpeg(pics / name, 800, 600, k + 1);
        many += " " + name;
    }
    const std::string exe = std::string("'") + PICTORIN_EXE + "'";
    const std::string runA = "cd '" + pics.str() + "' && ORVO_ROOT='" + rootA.str() + "' " + exe +
                             " --click 'File/Add Picture...' --pick" + many + " --dump >'" + (logs / "a").string() +
                             "' 2>&1";
    pid_t a = fork();
    ASSERT_GE(a, 0);
    if (a == 0) {
        execl("/bin/sh", "sh", "-c", runA.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // B starts once A is preparing its pictures.
    int status = 0;
    bool aEnded = false;
    while (PreparedPictures() == 0) {
        if (waitpid(a, &status, WNOHANG) == a) {
            aEnded = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string outB;
    const int codeB = testing::RunCommand("cd '" + pics.str() + "' && ORVO_ROOT='" + rootB.str() + "' " + exe +
                                              " --click 'File/Add Picture...' --pick p1.jpg p2.jpg p3.jpg --dump 2>&1",
                                          &outB);
    if (!aEnded) {
        ASSERT_EQ(waitpid(a, &status, 0), a);
    }
    const auto logA = ReadAll(logs / "a");
    const std::string outA(logA.begin(), logA.end());
    EXPECT_FALSE(aEnded) << "A ended before B started; the overlap was not tried\n" << outA;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << outA;
    EXPECT_EQ(codeB, 0) << outB;
    EXPECT_EQ(outA.find("Add Image file error !"), std::string::npos) << outA;
    EXPECT_EQ(outB.find("Add Image file error !"), std::string::npos) << outB;
    EXPECT_EQ(Records(rootA.str() + "/users/OrvoUser/Album/MyPhotos.dat").size(), 60u);
    EXPECT_EQ(Records(rootB.str() + "/users/OrvoUser/Album/MyPhotos.dat").size(), 3u);
}

}  // namespace
}  // namespace orvo::album
