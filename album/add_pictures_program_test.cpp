// Adding pictures end to end: the real Pictorin run in a folder of pictures
// through the action driver, as the README shows it, on albums it cannot
// write or that are damaged; what it leaves is read back with the reader of
// the album format and compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "album/album_format_reader_test_util.h"
#include "platform/files/files.h"
#include "platform/graphics/jpeg.h"
#include "platform/graphics/picture_test_util.h"
#include "platform/graphics/test_picture.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/testing/testing.h"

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

    AddRun r = RunPictorinIn(pics.str(),
                           "--select ListView2=MyPhotos.dat --click 'File/Add Picture...' --pick *.jpg *.png *.gif --dump");
    ASSERT_EQ(r.code, 0) << r.out;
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
    EXPECT_EQ(r.code, 0) << r.out;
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
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\"Read Picture b failed !\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"The album MyPhotos.dat is damaged: not all of its pictures can be read.\\r\\n"
                         "No picture was added to it.\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Label Label2 \"There are 1 picture(s) in current album\""), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(MyPhotosFile()), bytes);
}

}  // namespace
}  // namespace orvo::album
