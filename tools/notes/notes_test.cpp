// The notes tool run as a person runs it, on the test's own data root,
// cross-checked with ImageMagick and netpbm.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo {
namespace {

struct Outcome {
    int code = -1;
    std::string out;
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class NotesTool : public ::testing::Test {
protected:
    Outcome Run(const std::string& args) {
        Outcome r;
        r.code = testing::RunCommand("cd '" + dir.str() + "' && '" + std::string(NOTES_PROGRAM) + "' " + args + " 2>&1",
                                     &r.out);
        return r;
    }
    std::string Shell(const std::string& cmd) {
        std::string out;
        EXPECT_EQ(0, testing::RunCommand("cd '" + dir.str() + "' && " + cmd, &out)) << cmd;
        return out;
    }
    void Write(const std::string& name, const std::string& text) { testing::WriteAll(dir / name, text); }
    // Grey pixels of a picture file, one byte each.
    std::string Gray(const std::string& file) {
        return Shell("convert '" + file + "' -depth 8 gray:- | od -An -tx1 -v");
    }

    void MakeSketches() {
        Shell(
            "convert -size 160x352 xc:white -fill black -draw 'circle 80,100 80,140' "
            "-draw 'rectangle 10,300 60,340' -draw 'line 0,0 159,351' full.pbm");
        Shell("convert -size 100x60 xc:white -fill black -draw 'rectangle 3,4 40,50' small.pbm");
        Write("notes.txt",
              "# two categories and four notes\n"
              "category 0 Unfiled\n"
              "category 1 Personal\n"
              "category 2 Business\n"
              "note category=1 time=\"2001-12-10 10:05:30\" title=\"Shopping list\" sketch=full.pbm\n"
              "note category=2 time=\"2001-12-10 10:05:30\" sketch=full.pbm raw\n"
              "note category=1 private title=Secret sketch=small.pbm\n"
              "note time=\"2002-01-02 23:59:00\" title=\"No sketch\"\n");
        ASSERT_EQ(0, Run("load notes.txt").code);
    }

    testing::ScratchDir dir{"notes"};
};

TEST_F(NotesTool, SketchesComeBackPixelForPixelCodedAndRaw) {
    MakeSketches();
    for (const char* n : {"0", "1"}) {
        const Outcome r = Run(std::string("sketch ") + n + " out" + n + ".pbm");
        ASSERT_EQ(0, r.code) << r.out;
        EXPECT_EQ(Gray("full.pbm"), Gray(std::string("out") + n + ".pbm")) << "note " << n;
    }
    // The small sketch (listed with --private) keeps its own size, but the
    // private check leaves it blank.
    ASSERT_EQ(0, Run("--private sketch 2 small-out.pbm").code);
    EXPECT_EQ("100 60", Shell("identify -format '%w %h' small-out.pbm"));
    EXPECT_EQ(Gray("small-out.pbm").find("00"), std::string::npos) << "all white";
    // Half size in a box.
    ASSERT_EQ(0, Run("sketch 0 half.pbm --box 91 91").code);
    EXPECT_EQ("91 91", Shell("identify -format '%w %h' half.pbm"));
    EXPECT_NE(1, Run("sketch 3 none.pbm").code == 0) << "a note without a sketch draws nothing";
}

TEST_F(NotesTool, CopyPutsTheBitmapAndTitleOnTheClipboardAndNetpbmReadsIt) {
    MakeSketches();
    Outcome r = Run("copy 0 --bmp copy.bmp");
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("format 8 (bitmap): 7088 bytes")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("format 1 (text): 14 bytes: Shopping list")) << r.out;
    EXPECT_EQ(7102u, testing::ReadAll(dir / "copy.bmp").size());
    Shell("bmptopnm copy.bmp > copy.pnm");
    EXPECT_EQ(Gray("full.pbm"), Gray("copy.pnm"));

    r = Run("copy 1");
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("bytes: 10:05 AM")) << "no title: the time text\n" << r.out;
    r = Run("copy 2");
    EXPECT_EQ(1, r.code) << "note 2 of the list without private notes has no sketch\n" << r.out;
}

TEST_F(NotesTool, ListDeleteAndRefusals) {
    MakeSketches();
    Outcome r = Run("--private list");
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Categories: All, Business, Personal, Unfiled\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("0  Shopping list  12/10/2001  10:05 AM  Personal\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("2  Secret  ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("  Personal  private\n")) << r.out;
    r = Run("--category personal list");
    EXPECT_EQ(std::string::npos, r.out.find("Secret")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("0  Shopping list")) << r.out;

    r = Run("--private delete 3 0");
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("note 3: deleted\nnote 0: deleted\nclosed: status 0\n")) << r.out;
    r = Run("list");
    EXPECT_EQ(std::string::npos, r.out.find("Shopping")) << r.out;
    EXPECT_EQ(1, Run("delete 9").code);

    // A bad line is refused with its place and reason; nothing is written.
    Write("bad.txt", "category 1 Personal\nnote category=16\n");
    r = Run("load bad.txt");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("bad.txt:2: the category must be 0 to 15; nothing written")) << r.out;
    Write("bad2.txt", "note sketch=missing.pbm\n");
    EXPECT_NE(std::string::npos, Run("load bad2.txt").out.find("bad2.txt:1: cannot read"));
    Write("bad3.txt", "note title=\"open\n");
    EXPECT_NE(std::string::npos, Run("load bad3.txt").out.find("bad3.txt:1: a quote is not closed"));
    r = Run("list");
    EXPECT_NE(std::string::npos, r.out.find("Business")) << "the earlier file is still there\n" << r.out;

    // An unknown user is refused by every command alike, touching nothing.
    for (const char* command : {"list", "delete 0", "copy 0", "sketch 0 o.pbm", "load notes.txt"}) {
        r = Run(std::string("--user Nobody ") + command);
        EXPECT_EQ(1, r.code) << command << ": " << r.out;
        EXPECT_EQ(r.out, "notes: no desktop user is named Nobody\n") << command;
    }
    // A wrong command line is named, with the usage.
    for (const char* args :
         {"list --bmp x", "list --empty", "sketch 0 o.pbm --box 3", "--user a --user b list", "frob", ""}) {
        r = Run(args);
        EXPECT_EQ(2, r.code) << args << ": " << r.out;
        EXPECT_NE(std::string::npos, r.out.find("\nusage: notes")) << args << ": " << r.out;
    }

    // A note file the store refuses is reported with its path and kept.
    const std::string path = Shell("ls \"$ORVO_ROOT\"/users/OrvoUser/Notes/Notes.dat | tr -d '\\n'");
    testing::WriteAll(path, std::string("broken"));
    r = Run("list");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("cannot open " + path + " (status 4380)")) << r.out;
    EXPECT_EQ(6u, testing::ReadAll(path).size());
    // The window says the same on the error output, shows no notes and
    // ends as failed.
    r = Run("window --dump");
    EXPECT_EQ(1, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("notes: cannot open " + path + " (status 4380); it is left as it was\n"))
        << r.out;
    EXPECT_EQ(6u, testing::ReadAll(path).size());
}

// A description without notes (empty, blank, or categories alone) would
// write no notes over the user's: it is refused unless --empty asks for that.
TEST_F(NotesTool, ADescriptionWithoutNotesIsRefusedUnlessAskedFor) {
    MakeSketches();
    const std::string path = Shell("ls \"$ORVO_ROOT\"/users/OrvoUser/Notes/Notes.dat | tr -d '\\n'");
    const auto before = testing::ReadAll(path);
    for (const char* content : {"", "\n\n", "# nothing yet\n", "category 0 Unfiled\ncategory 1 Personal\n"}) {
        Write("empty.txt", content);
        const Outcome r = Run("load empty.txt");
        EXPECT_EQ(1, r.code) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("notes: empty.txt: the description holds no note; nothing written "
                                                "(--empty writes a note file without notes)"))
            << content << "\n"
            << r.out;
        EXPECT_EQ(testing::ReadAll(path), before) << content;
    }
    const Outcome r = Run("load empty.txt --empty");
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("wrote 0 notes in 2 categories")) << r.out;
    EXPECT_EQ(Run("--private list").out, "Categories: All, Personal, Unfiled\n");
}

// A description is read as UTF-16 (either order) or UTF-8 by its
// byte-order mark, as UTF-8 by its UTF-8 sequences, else as Windows-1252; a
// title Windows-1252 cannot hold, and a line of bytes that are no character
// of the file's form, is refused with its line and nothing is written.
TEST_F(NotesTool, DescriptionsAreReadAsUtf16OrUtf8OrWindows1252) {
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        {"UTF-8 with the mark", "\xEF\xBB\xBFnote title=\"Caf\xC3\xA9 M\xC3\xBCller\"\n"},
        {"UTF-8 without it", "note title=\"Caf\xC3\xA9 M\xC3\xBCller\"\n"},
        {"Windows-1252", "note title=\"Caf\xE9 M\xFCller\"\n"},
        {"UTF-16 little-endian", testing::Utf16Text(u"note title=\"Caf\u00E9 M\u00FCller\"\r\n", false)},
        {"UTF-16 big-endian", testing::Utf16Text(u"note title=\"Caf\u00E9 M\u00FCller\"\r\n", true)},
    };
    for (const Case& c : cases) {
        Write("utf.txt", c.content);
        Outcome r = Run("load utf.txt");
        ASSERT_EQ(0, r.code) << c.what << ": " << r.out;
        r = Run("list");
        EXPECT_NE(std::string::npos, r.out.find("0  Caf\xC3\xA9 M\xC3\xBCller  ")) << c.what << ": " << r.out;
    }
    Write("wide.txt", "note title=\"Caf\xC3\xA9\"\nnote title=\"\xE6\x97\xA5\"\n");
    const Outcome r = Run("load wide.txt");
    EXPECT_EQ(1, r.code) << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find("wide.txt:2: the title holds characters Windows-1252 cannot keep; nothing written"))
        << r.out;
    const struct {
        const char* file;
        std::string content;
        const char* refusal;
    } broken[] = {
        {"marked.txt", "\xEF\xBB\xBFnote title=A\nnote title=\"Caf\xE9\"\n",
         "marked.txt:2: it holds bytes that are not UTF-8; nothing written"},
        {"lone.txt", testing::Utf16Text(u"note title=A\n", false) + std::string("\x00\xD8", 2),
         "lone.txt:2: it holds bytes that are not UTF-16"},
    };
    for (const auto& b : broken) {
        Write(b.file, b.content);
        const Outcome refused = Run(std::string("load ") + b.file);
        EXPECT_EQ(1, refused.code) << refused.out;
        EXPECT_NE(std::string::npos, refused.out.find(b.refusal)) << refused.out;
    }
    EXPECT_NE(std::string::npos, Run("list").out.find("0  Caf\xC3\xA9 M\xC3\xBCller  ")) << "the notes stay";
}

// A damaged note file is refused by every command, loading a new one
// included: a header that counts fewer records than it holds (or more), a
// record in a category outside the 16 slots, a header of another type.
// Each command names the file and leaves it, and its backup copy, as they
// were; no save drops or writes back what the file may not hold.
TEST_F(NotesTool, ADamagedNoteFileIsRefusedAndKeptByEveryCommand) {
    MakeSketches();
    const std::string path = Shell("ls \"$ORVO_ROOT\"/users/OrvoUser/Notes/Notes.dat | tr -d '\\n'");
    const std::string backup = path.substr(0, path.size() - 4) + ".BAK";
    ASSERT_EQ(0, Run("--private delete 3").code);  // a save, and so a backup copy
    const std::vector<std::uint8_t> saved = testing::ReadAll(path), savedBackup = testing::ReadAll(backup);
    ASSERT_EQ(saved, savedBackup);
    auto le32 = [&saved](std::size_t at) {
        return static_cast<std::size_t>(saved[at] | saved[at + 1] << 8 | saved[at + 2] << 16 | saved[at + 3] << 24);
    };
    constexpr std::size_t kCountAt = 72;
    ASSERT_EQ(saved[kCountAt], 4);  // the deleted note is kept, marked
    // The first record's category, after the header and the two blocks.
    const std::size_t categoryAt = 84 + le32(76) + le32(80) + 28;
    ASSERT_LT(le32(categoryAt), 16u);
    const struct {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
        int status;
    } damages[] = {
        {"a count one short", kCountAt, {3}, 4383},
        {"a count of none", kCountAt, {0}, 4383},
        {"a count one over", kCountAt, {5}, 4383},
        {"a record in category 0xFFFFFFFF", categoryAt, {0xFF, 0xFF, 0xFF, 0xFF}, 4383},
        {"a record in category 16", categoryAt, {16, 0, 0, 0}, 4383},
        {"a header of type 7", 4, {7, 0}, 4380},
    };
    Write("more.txt", "note title=More\n");
    for (const auto& d : damages) {
        std::vector<std::uint8_t> damaged = saved;
        std::copy(d.bytes.begin(), d.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(d.at));
        testing::WriteAll(path, damaged);
        const std::string refusal =
            "cannot open " + path + " (status " + std::to_string(d.status) + "); it is left as it was";
        for (const char* command : {"list", "--private delete 0",
                                    "window --select 1004=#0 --click Edit/Delete --answer OK", "load more.txt"}) {
            const Outcome r = Run(command);
            EXPECT_NE(0, r.code) << d.what << ", " << command << ": " << r.out;
            EXPECT_NE(std::string::npos, r.out.find(refusal)) << d.what << ", " << command << ": " << r.out;
            EXPECT_EQ(std::string::npos, r.out.find("deleted")) << d.what << ", " << command << ": " << r.out;
            EXPECT_EQ(std::string::npos, r.out.find("wrote")) << d.what << ", " << command << ": " << r.out;
            EXPECT_EQ(testing::ReadAll(path), damaged) << d.what << ", " << command;
            EXPECT_EQ(testing::ReadAll(backup), savedBackup) << d.what << ", " << command;
        }
    }
    // Records and bytes past the counted ones alike.
    std::vector<std::uint8_t> padded = saved;
    padded.push_back(0);
    testing::WriteAll(path, padded);
    const Outcome r = Run("--private delete 0");
    EXPECT_EQ(1, r.code) << r.out;
    EXPECT_EQ(testing::ReadAll(path), padded);
}

// A note file the user's name cannot reach (links that loop, a link into a
// folder that does not exist) is no empty file: every command says the
// system's reason and leaves the link as it was, making nothing. A link to
// a missing file in a folder that exists is no notes yet.
TEST_F(NotesTool, ANoteFileThatCannotBeReachedIsRefusedWithTheSystemsReason) {
    MakeSketches();
    const std::string path = Shell("ls \"$ORVO_ROOT\"/users/OrvoUser/Notes/Notes.dat | tr -d '\\n'");
    const std::string folder = path.substr(0, path.rfind('/'));
    const struct {
        const char* what;
        const char* target;
        const char* why;
    } links[] = {
        {"links that loop", "Notes.dat", "The name of the file cannot be resolved by the system."},
        {"a link into a missing folder", "gone/Notes.dat", "The system cannot find the path specified."},
    };
    for (const auto& l : links) {
        Shell("rm -f '" + path + "' && ln -s '" + l.target + "' '" + path + "'");
        const std::string listing = Shell("ls -A '" + folder + "'");
        const std::string refusal = "cannot open " + path + " (status 4373): " + l.why + " It is left as it was.";
        for (const char* command : {"list", "delete 0", "load notes.txt", "sketch 0 o.pbm", "copy 0",
                                    "window --select 1004=#0 --click Edit/Delete --answer OK"}) {
            const Outcome r = Run(command);
            EXPECT_NE(0, r.code) << l.what << ", " << command << ": " << r.out;
            EXPECT_NE(std::string::npos, r.out.find(refusal)) << l.what << ", " << command << ": " << r.out;
            EXPECT_EQ(Shell("readlink '" + path + "'"), std::string(l.target) + "\n") << l.what << ", " << command;
            EXPECT_EQ(Shell("ls -A '" + folder + "'"), listing) << l.what << ", " << command;
        }
    }
    Shell("mkdir '" + folder + "/gone'");
    const Outcome r = Run("list");
    EXPECT_EQ(0, r.code) << r.out;
    EXPECT_EQ(r.out, "Categories: All\n");
    ASSERT_EQ(0, Run("load notes.txt").code);
    EXPECT_NE(std::string::npos, Run("list").out.find("Shopping list")) << "written at the link's end";
    EXPECT_EQ(Shell("readlink '" + path + "'"), "gone/Notes.dat\n");
}

// Two deletes at once: each reports its delete only once it is saved; one
// that finds the file saved by the other since it read it says so and
// deletes nothing; and no delete reported done is lost.
TEST_F(NotesTool, OfTwoDeletesAtOnceNoneIsLost) {
    Write("six.txt",
          "category 0 Unfiled\nnote title=A\nnote title=B\nnote title=C\nnote title=D\nnote title=E\n"
          "note title=F\n");
    int refused = 0;
    for (int round = 0; round < 8; ++round) {
        ASSERT_EQ(0, Run("load six.txt").code);
        const std::string notes = "'" + std::string(NOTES_PROGRAM) + "'";
        Shell("{ (" + notes + " delete 0 >a.out 2>&1; echo $? >a.rc) & (" + notes +
              " delete 0 >b.out 2>&1; echo $? >b.rc) & wait; }");
        int deleted = 0;
        for (const char* who : {"a", "b"}) {
            const std::string out = Shell(std::string("cat ") + who + ".out");
            const std::string rc = Shell(std::string("cat ") + who + ".rc");
            if (rc == "0\n") {
                EXPECT_EQ(out, "note 0: deleted\nclosed: status 0\n");
                ++deleted;
            } else {
                ++refused;
                EXPECT_EQ(rc, "1\n") << out;
                EXPECT_NE(std::string::npos, out.find("(status 4384): Another program changed the note file since it "
                                                      "was read. No note was deleted."))
                    << out;
                EXPECT_EQ(std::string::npos, out.find("deleted\n")) << out;
            }
        }
        const std::string list = Run("list").out;
        EXPECT_EQ(static_cast<std::size_t>(6 - deleted), Count(list, "  Unfiled\n")) << list;
    }
    std::printf("%d of 16 deletes found the file changed\n", refused);
}

TEST_F(NotesTool, TheWindowMasksAPrivateNoteUntilThePasswordThenDeletesIt) {
    MakeSketches();
    {
        userstore::User u;
        ASSERT_EQ(userstore::kOk, userstore::FindUserByName("Orvo User", u));
        ASSERT_GE(userstore::SetPassword(u.id, "sesame"), 0);
    }
    // Mask mode: the private note (row 2) masked, the preview white.
    Outcome r =
        Run("window --click \"View/Mask Private Records\" --select 1004=#2 --snapshot Preview masked.bmp --dump");
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("row 2 masked selected focused")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Preview Preview current=2 masked")) << r.out;
    EXPECT_EQ("1\n", Shell("convert masked.bmp -format '%[fx:minima.intensity]\\n' info:"));

    // A wrong password says so; the right one shows the note, whose preview
    // is the sketch's top 152 columns.
    r =
        Run("window --click \"View/Mask Private Records\" --select 1004=#2 --dblclick 1004 --fill 1001=wrong "
            "--answer OK --answer OK --fill 1001=SESAME --answer OK --snapshot Preview p.bmp --dump");
    // The wrong password's warning box ends the run as failed, though the
    // right one then opened the note.
    ASSERT_EQ(1, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("The password is not correct.")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("(the dialog stays open)")) << r.out;
    EXPECT_EQ(1u, Count(r.out, "Dialog PasswordDialog")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("SESAME")) << "the typed text is never shown";
    EXPECT_NE(std::string::npos, r.out.find("\"3. Secret\" selected focused")) << r.out;
    const std::string size = Shell("identify -format '%w %h' p.bmp");
    ASSERT_EQ("152 ", size.substr(0, 4)) << size;
    const std::string height = size.substr(4);
    Shell("convert small.pbm -background white -extent 152x" + height + " ref.pbm");
    EXPECT_TRUE(Gray("p.bmp") == Gray("ref.pbm")) << "the preview is the sketch";
    EXPECT_FALSE(Gray("masked.bmp") == Gray("ref.pbm"));

    // Unlocked, the note is deleted without a password; closing saves.
    r =
        Run("window --click \"View/Mask Private Records\" --select 1004=#2 --dblclick 1004 --fill 1001=sesame "
            "--answer OK --click Edit/Delete --answer OK --dump");
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Delete the selected notes?")) << r.out;
    r = Run("--private list");
    EXPECT_EQ(std::string::npos, r.out.find("Secret")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Shopping list")) << r.out;

    // The cards, the status bar, the context menu.
    r = Run("window --cards --rclick NoteCardView --click \"ContextMenu/Edit/Select All\" --dump");
    ASSERT_EQ(0, r.code) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("card 2 \"3. No sketch\" category=\"Unfiled\" selected")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("simple=\"1/3\"")) << r.out;
    // A window the snapshot cannot paint, or none, stops the run.
    EXPECT_EQ(2, Run("window --snapshot 1003 x.bmp").code);
    EXPECT_EQ(2, Run("window --rclick Nothing").code);
}

}  // namespace
}  // namespace orvo
