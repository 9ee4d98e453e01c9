// Albums and pictures managed end to end: the real Pictorin driven from its
// command line exactly as the README shows it, each album it leaves read
// back with the reader of the album format.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "album/model/album_format_reader_test_support.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {
namespace {

using orvo::testing::ReadAll;
using orvo::testing::RunCommand;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

struct Outcome {
    int code = -1;
    std::string out;
};

// One start of the program with these actions (run in `folder` when given);
// its log goes with its dump.
Outcome Pictorin(const std::string& actions, const std::string& folder = "") {
    Outcome r;
    std::string cmd = std::string("'") + PICTORIN_EXE + "' " + actions + " 2>&1";
    if (!folder.empty()) cmd = "cd '" + folder + "' && " + cmd;
    r.code = testing::RunCommand(cmd, &r.out);
    return r;
}

albumformat::Album Read(const std::string& path) {
    albumformat::Album a;
    std::string error;
    EXPECT_TRUE(albumformat::ReadAlbum(ReadAll(path), &a, &error)) << path << ": " << error;
    return a;
}

// The dump line of a control ("ListView ListView1 ..."), "" when missing.
std::string DumpLine(const std::string& dump, const std::string& start) {
    auto at = dump.find(start);
    if (at == std::string::npos) return "";
    return dump.substr(at, dump.find('\n', at) - at);
}

TEST(AlbumManageProgram, RemovesRetitlesMovesBetweenUsersAndSendsToTheBackupSet) {
    // An album with the pictures a and b.
    ScratchDir pics("pics");
    WriteAll(pics / "a.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(64, 48, 1, 4)));
    WriteAll(pics / "b.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(64, 48, 2, 4)));
    Outcome add = Pictorin("--click \"File/Add Picture...\" --pick a.jpg b.jpg --dump", pics.str());
    ASSERT_EQ(add.code, 0) << add.out;
    const std::string users = userstore::RootFolder();
    const std::string album = users + "/OrvoUser/Album/MyPhotos.dat";
    const auto before = Read(album);
    ASSERT_EQ(before.records.size(), 2u);

    // a removed, then the album's information given a title.
    Outcome removed = Pictorin(
        "--check ListView1=a --click \"File/Delete Picture...\" --answer Yes --dblclick ListView2 "
        "--fill AlbumNote=\"Summer 2004\" --answer OK --dump");
    ASSERT_EQ(removed.code, 0) << removed.out;
    EXPECT_NE(removed.out.find("\"Ensure delete selected pictures ?\" -> Yes"), std::string::npos) << removed.out;
    EXPECT_NE(removed.out.find("Dialog TAlbumEdit \"Album Information \""), std::string::npos) << removed.out;
    EXPECT_NE(removed.out.find("Label Label2 \"There are 1 picture(s) in current album\""), std::string::npos);
    EXPECT_NE(DumpLine(removed.out, "ListView ListView1").find("count=1"), std::string::npos) << removed.out;
    EXPECT_NE(removed.out.find("\"MyPhotos.dat\" \"MyPhotos\" \"Summer 2004\""), std::string::npos) << removed.out;
    auto titled = Read(album);
    ASSERT_EQ(titled.records.size(), 2u);
    EXPECT_EQ(titled.records[0].name, "a");
    EXPECT_EQ(titled.records[0].flags, 2);
    EXPECT_EQ(titled.records[0].picture, before.records[0].picture);
    EXPECT_EQ(titled.records[1].flags, 8);
    EXPECT_EQ(titled.header.title, "Summer 2004");
    EXPECT_EQ(titled.header.changedMark, 1024);

    // A second user, then b cut from the first user's album and pasted
    // into hers.
    Outcome anna =
        Pictorin("--click \"Setup/User...\" --answer \"New...\" --fill Edit1=Anna --answer OK --answer OK --dump");
    ASSERT_EQ(anna.code, 0) << anna.out;
    Outcome moved =
        Pictorin("--check ListView1=b --click \"Edit/Cut\" --select UserList=Anna --click \"Edit/Paste\" --dump");
    ASSERT_EQ(moved.code, 0) << moved.out;
    EXPECT_NE(moved.out.find("ComboBox UserList text=\"Anna\""), std::string::npos) << moved.out;
    EXPECT_NE(moved.out.find("\"b\""), std::string::npos) << moved.out;
    auto annas = Read(users + "/Anna/Album/MyPhotos.dat");
    ASSERT_EQ(annas.records.size(), 1u);
    EXPECT_EQ(annas.records[0].name, "b");
    EXPECT_EQ(annas.records[0].flags, 8);
    EXPECT_EQ(annas.records[0].picture, before.records[1].picture);
    auto left = Read(album);
    ASSERT_EQ(left.records.size(), 2u);
    EXPECT_EQ(left.records[1].flags, 2);
    EXPECT_EQ(left.records[1].picture, before.records[1].picture);

    // The program opens on the user last on show (Anna): her album sent to
    // her backup set, which then lists it.
    Outcome sent = Pictorin(
        "--check ListView2=MyPhotos.dat --click \"PopupMenu3/Send to Backup Album\" --select PageControl1=\"Backup Album\" "
        "--dump");
    ASSERT_EQ(sent.code, 0) << sent.out;
    EXPECT_NE(sent.out.find("ComboBox UserList text=\"Anna\""), std::string::npos) << sent.out;
    EXPECT_NE(sent.out.find("TabSheet TabSheet2 \"Backup Album\""), std::string::npos) << sent.out;
    EXPECT_NE(sent.out.find("\"MyPhotos.dat\" \"MyPhotos\" \"No Title\""), std::string::npos) << sent.out;
    EXPECT_NE(sent.out.find("Label Label1 \"There are 1 album(s) in current user\""), std::string::npos) << sent.out;
    const std::string annasAlbum = users + "/Anna/Album/MyPhotos.dat";
    EXPECT_EQ(ReadAll(users + "/Anna/Album/Backup/MyPhotos.dat"), ReadAll(annasAlbum));
    EXPECT_EQ(Read(users + "/Anna/Album/Backup/MyPhotos.dat").records.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(users + "/OrvoUser/Album/Backup/MyPhotos.dat"));
}

// The first status panel's text in a dump.
std::string FirstStatusPanel(const std::string& dump) {
    auto at = dump.find("StatusBar StatusBar1\n");
    if (at == std::string::npos) return "(no status bar)";
    return DumpLine(dump.substr(at), "[0] ");
}

// Deleting every picture of the album leaves no picture's size in the
// status bar.
TEST(AlbumManageProgram, DeletingEveryPictureClearsThePictureSize) {
    ScratchDir pics("pics");
    WriteAll(pics / "a.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(640, 480, 1, 4)));
    WriteAll(pics / "b.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(64, 48, 2, 4)));
    Outcome add = Pictorin("--click \"File/Add Picture...\" --pick a.jpg b.jpg --dump", pics.str());
    ASSERT_EQ(add.code, 0) << add.out;
    EXPECT_EQ(FirstStatusPanel(add.out).find("[0] \"Image size : "), 0u) << add.out;
    Outcome gone =
        Pictorin("--check ListView1=a --check ListView1=b --click \"File/Delete Picture...\" --answer Yes --dump");
    ASSERT_EQ(gone.code, 0) << gone.out;
    EXPECT_NE(DumpLine(gone.out, "ListView ListView1").find("count=0"), std::string::npos) << gone.out;
    EXPECT_EQ(FirstStatusPanel(gone.out).rfind("[0] \"\" ", 0), 0u) << gone.out;
}

// An album the program cannot open (read-only) shows no pictures, as any
// album it cannot open, and the status bar says why; nothing is written.
TEST(AlbumManageProgram, AnAlbumThatCannotBeOpenedSaysWhyInTheStatusBar) {
    ScratchDir pics("pics");
    WriteAll(pics / "a.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(64, 48, 1, 4)));
    Outcome add = Pictorin("--click \"File/Add Picture...\" --pick a.jpg --dump", pics.str());
    ASSERT_EQ(add.code, 0) << add.out;
    const std::string album = userstore::RootFolder() + "/OrvoUser/Album/MyPhotos.dat";
    const auto bytes = ReadAll(album);
    ASSERT_TRUE(files::SetAttributes(album, files::kAttrReadOnly));
    Outcome shown = Pictorin("--dump");
    ASSERT_EQ(shown.code, 0) << shown.out;
    EXPECT_NE(DumpLine(shown.out, "ListView ListView1").find("count=0"), std::string::npos) << shown.out;
    EXPECT_EQ(
        FirstStatusPanel(shown.out).rfind("[0] \"The album MyPhotos.dat can not be opened: Access is denied.\"", 0), 0u)
        << shown.out;
    EXPECT_EQ(shown.out.find("MessageBox"), std::string::npos) << "said once, in the status bar:\n" << shown.out;
    ASSERT_TRUE(files::SetAttributes(album, files::kAttrNormal));
    EXPECT_EQ(ReadAll(album), bytes);
    // Readable again, it shows its picture and no reason.
    Outcome again = Pictorin("--dump");
    EXPECT_NE(DumpLine(again.out, "ListView ListView1").find("count=1"), std::string::npos) << again.out;
    EXPECT_EQ(FirstStatusPanel(again.out).find("can not be opened"), std::string::npos) << again.out;
}

// An album file whose name Windows-1252 cannot hold is left out of the list
// with one line naming it; the others are listed and it keeps its bytes.
TEST(AlbumManageProgram, AnAlbumNameOutsideTheCodePageIsLeftOutWithOneLine) {
    ASSERT_EQ(Pictorin("--dump").code, 0);
    const std::string folder = userstore::RootFolder() + "/OrvoUser/Album/";
    const auto copy = ReadAll(folder + "MyPhotos.dat");
    ASSERT_FALSE(copy.empty());
    WriteAll(folder + "\xE6\x97\xA5\xE6\x9C\xAC.dat", copy);  // "日本.dat"
    WriteAll(folder + "Trip.dat", copy);
    Outcome r = Pictorin("--dump");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(DumpLine(r.out, "ListView ListView2").find("count=2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Trip.dat\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("??.dat"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Label Label1 \"There are 2 album(s) in current user\""), std::string::npos) << r.out;
    const std::string line = "Pictorin: " + folder + "\xE6\x97\xA5\xE6\x9C\xAC.dat: the album's name holds characters";
    ASSERT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(line, r.out.find(line) + 1), std::string::npos) << "one line only";
    EXPECT_EQ(ReadAll(folder + "\xE6\x97\xA5\xE6\x9C\xAC.dat"), copy);
}

// ---- moving a backup album over the active one --------------------------------------

constexpr const char* kMoveToActive =
    "--select PageControl1=\"Backup Album\" --check ListView2=MyPhotos.dat "
    "--click \"PopupMenu3/Move to Active Album\" --answer Yes";

struct MoveFixture {
    std::string album, backup, reinstall;
    std::vector<std::uint8_t> oldActive, oldBackup;
};

// An active album and a different backup album of the same name, the
// active one 0640 of owner and group 1234 (reached through a link to
// "Real.bin" beside it when `link`).
MoveFixture MakeMoveFixture(bool link) {
    MoveFixture f;
    const std::string folder = userstore::RootFolder() + "/OrvoUser/Album/";
    f.album = folder + "MyPhotos.dat";
    f.backup = folder + "Backup/MyPhotos.dat";
    f.reinstall = folder + "Reinstall/MyPhotos.dat";
    EXPECT_EQ(Pictorin("--check ListView2=MyPhotos.dat --click \"PopupMenu3/Send to Backup Album\"").code, 0);
    EXPECT_EQ(Pictorin("--dblclick ListView2 --fill AlbumNote=Other --answer OK").code, 0);
    std::string file = f.album;
    if (link) {
        file = folder + "Real.bin";
        std::filesystem::rename(f.album, file);
        std::filesystem::create_symlink("Real.bin", f.album);
    }
    EXPECT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(::chown(file.c_str(), 1234, 1234), 0);
    f.oldActive = ReadAll(f.album);
    f.oldBackup = ReadAll(f.backup);
    EXPECT_NE(f.oldActive, f.oldBackup);
    return f;
}

TEST(AlbumMoveProgram, TheMovedAlbumTakesTheActiveAlbumsModeOwnerAndGroup) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "through a link" : "plain file");
        testing::ScopedRoot root;
        const MoveFixture f = MakeMoveFixture(link);
        Outcome moved = Pictorin(kMoveToActive);
        ASSERT_EQ(moved.code, 0) << moved.out;
        EXPECT_EQ(ReadAll(f.album), f.oldBackup);
        EXPECT_EQ(ReadAll(f.reinstall), f.oldBackup);
        EXPECT_FALSE(std::filesystem::exists(f.backup));
        EXPECT_EQ(std::filesystem::is_symlink(f.album), link);
        struct stat st {};
        ASSERT_EQ(::stat(f.album.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 1234u);
    }
}

// Names beside the albums that a save left behind (".<name>.~<pid>-<n>").
std::vector<std::string> Leftovers(const std::string& albumFolder) {
    std::vector<std::string> out;
    for (const char* sub : {"", "Backup", "Reinstall"})
        for (const auto& e : std::filesystem::directory_iterator(albumFolder + "/" + sub))
            if (e.path().filename().string().rfind(".MyPhotos.dat.~", 0) == 0) out.push_back(e.path().string());
    return out;
}

// Killed at any step of the move, the next start leaves both copies as
// they were (the backup album still listed, so the move can be made again
// and then finishes both) or both finished; the reinstall copy is never
// lost and no temporary file stays.
TEST(AlbumMoveProgram, AMoveKilledAtAnyStepKeepsBothCopiesOrFinishesBoth) {
    const MoveFixture f = MakeMoveFixture(false);
    const std::string root = std::getenv("ORVO_ROOT");
    const std::string snapshot = root + ".snapshot";
    ASSERT_EQ(RunCommand("cp -a '" + root + "' '" + snapshot + "'"), 0);
    const std::string exe = std::string("exec '") + PICTORIN_EXE + "' ";
    // The steps of a start that shows the backup album without moving it
    // come before the move's own.
    const long before = testing::CountSteps(exe +
                                            "--select PageControl1=\"Backup Album\" "
                                            "--check ListView2=MyPhotos.dat >/dev/null 2>&1");
    ASSERT_EQ(RunCommand("rm -rf '" + root + "' && cp -a '" + snapshot + "' '" + root + "'"), 0);
    const long total = testing::CountSteps(exe + kMoveToActive + " >/dev/null 2>&1");
    ASSERT_GT(before, 0);
    ASSERT_GT(total, before);
    const std::string folder = userstore::RootFolder() + "/OrvoUser/Album";
    int killed = 0;
    for (long step = before; step <= total; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(total));
        ASSERT_EQ(RunCommand("rm -rf '" + root + "' && cp -a '" + snapshot + "' '" + root + "'"), 0);
        if (!testing::RunKilledAtStep(exe + kMoveToActive + " >/dev/null 2>&1", step)) continue;
        ++killed;
        Outcome next = Pictorin("--select PageControl1=\"Backup Album\" --dump");
        ASSERT_EQ(next.code, 0) << next.out;
        EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
        ASSERT_TRUE(std::filesystem::exists(f.reinstall)) << "the reinstall copy is lost";
        EXPECT_EQ(ReadAll(f.reinstall), f.oldBackup);
        if (!std::filesystem::exists(f.backup)) {
            EXPECT_EQ(ReadAll(f.album), f.oldBackup) << "the backup went before the active album was whole";
            continue;
        }
        // Not finished: the backup is as it was and listed, and the move
        // made again finishes both copies.
        EXPECT_EQ(ReadAll(f.backup), f.oldBackup);
        EXPECT_NE(next.out.find("\"MyPhotos.dat\""), std::string::npos) << next.out;
        const auto active = ReadAll(f.album);
        EXPECT_TRUE(active == f.oldActive || active == f.oldBackup);
        Outcome again = Pictorin(kMoveToActive);
        ASSERT_EQ(again.code, 0) << again.out;
        EXPECT_EQ(ReadAll(f.album), f.oldBackup);
        EXPECT_FALSE(std::filesystem::exists(f.backup));
    }
    EXPECT_GT(killed, 0);
    ASSERT_EQ(RunCommand("rm -rf '" + snapshot + "'"), 0);
}

// A looping or dangling album file is named with the reason, never left
// out unseen; the good album beside it is listed. Where the album tab
// would get its first album, the reason is told too.
TEST(AlbumManageProgram, ALoopingOrDanglingAlbumIsNamedWithItsReason) {
    ASSERT_EQ(Pictorin("--dump").code, 0);
    const std::string folder = userstore::RootFolder() + "/OrvoUser/Album/";
    const struct {
        const char* what;
        std::string target, reason;
    } cases[] = {
        {"loop", "Trip.dat", "it is a symbolic link that loops"},
        {"dangling", "/nonexistent/Trip.dat", "it is a symbolic link to /nonexistent/Trip.dat, which does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_symlink(c.target, folder + "Trip.dat");
        Outcome r = Pictorin("--dump");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("Pictorin: " + folder + "Trip.dat: the album can not be read: " + c.reason +
                             "; it is not listed"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\"MyPhotos.dat\""), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("There are 1 album(s) in current user"), std::string::npos) << r.out;
        std::filesystem::remove(folder + "Trip.dat");
    }
    // The only album a loop: the new album cannot be made, and why.
    std::filesystem::rename(folder + "MyPhotos.dat", folder + "Kept.bin");
    std::filesystem::create_symlink("MyPhotos.dat", folder + "MyPhotos.dat");
    Outcome r = Pictorin("--dump");
    EXPECT_NE(r.out.find("Can not create file " + folder + "MyPhotos.dat: it is a symbolic link that loops"),
              std::string::npos)
        << r.out;
}

// A run killed leaves its window's registration; the next start takes
// back those of processes that ended.
TEST(AlbumManageProgram, AKilledRunsWindowRegistrationGoesAtTheNextStart) {
    ASSERT_EQ(Pictorin("--dump").code, 0);
    const std::string windows = std::string(std::getenv("ORVO_ROOT")) + "/run/windows";
    // A process number no process has (beyond the system's limit).
    // Of a class this start never looks for.
    WriteAll(windows + "/999999999-1", "TOtherProgram\torvo-window-x\t999999999\n");
    ASSERT_EQ(Pictorin("--dump").code, 0);
    EXPECT_FALSE(std::filesystem::exists(windows + "/999999999-1"));
}

}  // namespace
}  // namespace orvo::album
