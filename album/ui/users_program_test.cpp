// The users end to end: the real Pictorin driven from its command line, and
// passwords set with orvo-info, each run as a person runs them.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "album/model/album_format_reader_test_support.h"
#include "album/ui/password_dialog.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out, err;
};

// Runs a shell command line (the programs named by their paths), keeping
// its standard output and error apart.
Outcome Shell(const std::string& line) {
    testing::ScratchDir dir("err");
    Outcome r;
    r.code = testing::RunCommand(line + " 2>'" + (dir / "err").string() + "'", &r.out);
    auto bytes = testing::ReadAll(dir / "err");
    r.err.assign(bytes.begin(), bytes.end());
    return r;
}

std::string Pictorin(const std::string& args) { return std::string("'") + PICTORIN_EXE + "' " + args; }
std::string OrvoInfo(const std::string& args) { return std::string("'") + ORVO_INFO_EXE + "' " + args; }

// The user combo's entries as the dump lists them, in order.
std::vector<std::string> ComboEntries(const std::string& dump) {
    std::vector<std::string> out;
    auto at = dump.find("ComboBox UserList");
    if (at == std::string::npos) return out;
    std::size_t pos = dump.find('\n', at) + 1;
    while (pos < dump.size()) {
        std::size_t nl = dump.find('\n', pos);
        std::string line = dump.substr(pos, nl - pos);
        auto q = line.find('"');
        if (q == std::string::npos || line.find_first_not_of(' ') != q) break;
        out.push_back(line.substr(q + 1, line.find('"', q + 1) - q - 1));
        pos = nl + 1;
    }
    return out;
}

TEST(UsersProgram, EditorAddsAUserWhoseFirstAlbumReadsBack) {
    install::Ensure();
    Outcome edit = Shell(
        Pictorin(R"(--click "Setup/User..." --answer "New..." --fill Edit1=Anna --answer OK --answer OK --dump)"));
    EXPECT_EQ(edit.code, 0) << edit.err;
    EXPECT_EQ(ComboEntries(edit.out), (std::vector<std::string>{"Orvo User", "Anna", "Edit User ..."})) << edit.out;
    EXPECT_NE(edit.err.find("Dialog TFUser \"User\""), std::string::npos) << edit.err;
    EXPECT_NE(edit.err.find("The User List has been changed!,Please reselect!"), std::string::npos) << edit.err;

    Outcome info = Shell(OrvoInfo(""));
    EXPECT_EQ(info.code, 0);
    EXPECT_NE(info.out.find("  Anna  id 2  folder Anna\n"), std::string::npos) << info.out;

    // Anna's first album list writes her "MyPhotos.dat" from the template.
    Outcome anna = Shell(Pictorin("--select UserList=Anna --dump"));
    EXPECT_EQ(anna.code, 0) << anna.err;
    EXPECT_NE(anna.out.find("\"MyPhotos.dat\" \"MyPhotos\" \"No Title\""), std::string::npos) << anna.out;
    auto bytes = testing::ReadAll(userstore::RootFolder() + "/Anna/Album/MyPhotos.dat");
    albumformat::Album album;
    std::string error;
    ASSERT_TRUE(albumformat::ReadAlbum(bytes, &album, &error)) << error;
    EXPECT_EQ(bytes.size(), albumformat::kHeaderBytes);
    EXPECT_EQ(album.header.name, "MyPhotos");
    EXPECT_EQ(album.header.creator, "BXAB");
    EXPECT_EQ(album.header.kind, "albm");
    EXPECT_EQ(album.header.count, 0);
    EXPECT_EQ(album.header.title, "");
    EXPECT_EQ(album.header.changedMark, 0);
    // 2003-05-30 01:30:26 UTC.
    EXPECT_EQ(album.header.created, 1054258226);
    EXPECT_EQ(album.header.modified, 1054258226);
    EXPECT_TRUE(album.records.empty());
}

TEST(UsersProgram, PasswordSetFromTheCommandLineGatesStartAndSwitch) {
    install::Ensure();
    ASSERT_EQ(userstore::AddUser("Alice"), 0);
    Outcome set = Shell("printf 'Sesame\\n' | " + OrvoInfo("--set-password \"Orvo User\""));
    EXPECT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(set.out, "Password set for \"Orvo User\".\n");
    Outcome setAlice = Shell("printf 'Open Door\\n' | " + OrvoInfo("--set-password Alice"));
    EXPECT_EQ(setAlice.code, 0) << setAlice.err;
    std::vector<Outcome> runs = {set, setAlice};

    // Refused at start, then the editor cancelled (so answered, or by no
    // answer): no main window, and the actions given were not run, which
    // the exit status and the error output say.
    for (const char* actions : {"--answer Cancel --answer Cancel --dump", "--check ListView1=a --dump"}) {
        Outcome refused = Shell(Pictorin(actions));
        EXPECT_EQ(refused.code, 3) << actions << "\n" << refused.err;
        EXPECT_EQ(refused.out.find("Form TMainConvFrame"), std::string::npos) << refused.out;
        EXPECT_NE(refused.err.find("Dialog TfPwform \"Input Password\""), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("Dialog TFUser \"User\""), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("\nPictorin: no user was opened; the actions on this command line were not run\n"),
                  std::string::npos)
            << actions << "\n"
            << refused.err;
        runs.push_back(refused);
    }

    // A wrong text is refused and asked again; the right one in any case opens.
    Outcome wrong =
        Shell(Pictorin("--fill Edit1=Sesam --answer OK --answer OK --fill Edit1=SESAME --answer OK --dump"));
    // The refusal box is a step not done: the run ends with 1.
    EXPECT_EQ(wrong.code, 1) << wrong.err;
    EXPECT_NE(wrong.err.find("Invaild password,Enter again!"), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.out.find("\"MyPhotos.dat\" \"MyPhotos\" \"No Title\""), std::string::npos) << wrong.out;
    runs.push_back(wrong);

    Outcome opened = Shell(Pictorin("--fill Edit1=sesame --answer OK --dump"));
    EXPECT_EQ(opened.code, 0) << opened.err;
    EXPECT_NE(opened.out.find("\"MyPhotos.dat\" \"MyPhotos\" \"No Title\""), std::string::npos) << opened.out;
    runs.push_back(opened);

    // The user switch asks for Alice's password; Cancel keeps the user on show.
    Outcome kept = Shell(Pictorin("--fill Edit1=sesame --answer OK --select UserList=Alice --answer Cancel --dump"));
    EXPECT_EQ(kept.code, 0) << kept.err;
    EXPECT_NE(kept.out.find("ComboBox UserList text=\"Orvo User\""), std::string::npos) << kept.out;
    runs.push_back(kept);
    Outcome switched = Shell(Pictorin(
        "--fill Edit1=sesame --answer OK --select UserList=Alice --fill \"Edit1=open door\" --answer OK --dump"));
    EXPECT_EQ(switched.code, 0) << switched.err;
    EXPECT_NE(switched.out.find("ComboBox UserList text=\"Alice\""), std::string::npos) << switched.out;
    runs.push_back(switched);

    for (const Outcome& r : runs)
        for (const char* secret : {"Sesame", "sesame", "SESAME", "Sesam", "Open Door", "open door"}) {
            EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << " in\n" << r.out;
            EXPECT_EQ(r.err.find(secret), std::string::npos) << secret << " in\n" << r.err;
        }
}

// Saves killed in an earlier run left their temporary files beside the
// albums: the next start removes those of writers that are gone.
TEST(UsersProgram, TheStartRemovesWhatKilledSavesLeftBesideTheAlbums) {
    install::Ensure();
    Outcome first = Shell(Pictorin("--dump"));
    ASSERT_EQ(first.code, 0) << first.err;
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(dead, &status, 0), dead);
    const fs::path album = fs::path(userstore::RootFolder()) / "OrvoUser" / "Album";
    const fs::path killed = album / (".MyPhotos.dat.~" + std::to_string(dead) + "-0");
    const fs::path killedBackup = album / "Backup" / (".MyPhotos.dat.~" + std::to_string(dead) + "-1");
    const fs::path living = album / (".MyPhotos.dat.~" + std::to_string(::getpid()) + "-0");
    for (const fs::path& p : {killed, killedBackup, living}) testing::WriteAll(p, std::string("part"));
    Outcome again = Shell(Pictorin("--dump"));
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(killedBackup));
    EXPECT_TRUE(fs::exists(living));
}

// A user name with characters Windows-1252 cannot hold reaches the editor
// with "?" in their place: adding or renaming to it is refused with a box,
// and the store keeps its users as they were.
TEST(UsersProgram, NamesOutsideTheCodePageAreRefusedWithABox) {
    install::Ensure();
    const struct {
        const char* name;
        std::string actions;
    } cases[] = {
        {"new", R"(--click "Setup/User..." --answer "New..." --fill Edit1=日本 --answer OK --answer OK --dump)"},
        {"rename",
         R"(--click "Setup/User..." --answer "Rename..." --fill Edit1="Anna 日本" --answer OK --answer OK --dump)"},
    };
    const std::string usersBefore = Shell(OrvoInfo("")).out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome edit = Shell(Pictorin(c.actions));
        // The refusal box is a step not done: the run ends with 1.
        EXPECT_EQ(edit.code, 1) << edit.err;
        EXPECT_NE(edit.err.find(" holds characters this program can not use !\" -> OK"), std::string::npos) << edit.err;
        EXPECT_EQ(ComboEntries(edit.out), (std::vector<std::string>{"Orvo User", "Edit User ..."})) << edit.out;
        EXPECT_EQ(Shell(OrvoInfo("")).out, usersBefore);
    }
}

}  // namespace
}  // namespace orvo::album
