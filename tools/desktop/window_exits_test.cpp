// The exit of every program that drives a window, run as a person runs it:
// a step that failed (said in an error or warning box, with the system's
// reason) ends the run with 1, the data as it was and the next run clean; a
// question answered No does not fail the run. Faults come from the system
// itself: a folder that cannot be written, a missing file, or one call
// answered by strace in the system's place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/root/root.h"
#include "platform/base/testing/system_call_fault.h"
#include "platform/base/testing/testing.h"

namespace orvo {
namespace {

struct Outcome {
    int code = -1;
    std::string out;
};

class WindowExits : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(testing::RequireStrace());
        ASSERT_EQ(Shell("convert -size 32x24 gradient:red-blue a.jpg && convert -size 24x32 gradient:red-green b.jpg"),
                  0);
        ASSERT_EQ(Run(Rectable("date=2024-03-04 type=23 amount=32 vendor=Cab category=Paris")).code, 0);
        ASSERT_EQ(Run(Rectable("date=2024-03-10 type=5 amount=18 vendor=Deli category=Paris")).code, 0);
        const Outcome added = Run(Pictorin("--click 'File/Add Picture...' --pick a.jpg"));
        ASSERT_EQ(added.code, 0) << added.out;
        album = Root() + "/users/OrvoUser/Album/MyPhotos.dat";
        printerFolder = Root() + "/printers/Orvo Printer";
    }

    std::string Root() const { return std::getenv("ORVO_ROOT"); }
    std::string Path(const std::string& name) const { return dir.str() + "/" + name; }
    static std::string Rectable(const std::string& fields) {
        return std::string(RECTABLE_PROGRAM) + " --add trip.dat " + fields;
    }
    static std::string Pictorin(const std::string& actions) { return "'" + std::string(PICTORIN_EXE) + "' " + actions; }
    // Commands hold single quotes only: RunWithFolderUnwritable runs them
    // inside double ones.
    std::string Spendix(const std::string& steps) const {
        return "env TZ=UTC '" + std::string(ORVO_DESKTOP_PROGRAM) + "' --install " + SPENDIX_MODULE +
               " --module SPENDIX.SpendixCtrl.1 --user 'Orvo User' --data '" + Path("trip.dat") + "' " + steps;
    }
    Outcome Run(const std::string& cmd) const {
        Outcome r;
        r.code = testing::RunCommand("cd '" + dir.str() + "' && " + cmd + " 2>&1", &r.out);
        return r;
    }
    int Shell(const std::string& cmd) const { return testing::RunCommand("cd '" + dir.str() + "' && " + cmd); }
    std::string Bytes(const std::string& path) const {
        std::string out;
        (void)testing::RunCommand("cat '" + path + "' 2>/dev/null | od -An -tx1 | md5sum", &out);
        return out;
    }

    testing::ScratchDir dir{"window-exits"};
    std::string album, printerFolder;
};

TEST_F(WindowExits, AStepThatFailedEndsTheRunWithOneAndNamesTheReason) {
    ASSERT_EQ(Shell("mkdir -p \"" + printerFolder + "\" && printf 'job-0001.pdf title=Old\\n' > \"" + printerFolder +
                    "/jobs.log\""),
              0);
    struct Row {
        const char* what;
        std::string command;
        int code;
        std::vector<std::string> said;
        std::string kept;        // a file that keeps its bytes
        std::string unwritable;  // a folder the run may not write in
    };
    const Row rows[] = {
        {"Spendix export into a missing folder",
         Spendix("--command 18327 --range 1 --pick '" + Path("none/out.csv") + "' --answer OK"),
         1,
         {"The folder of " + Path("none/out.csv") + " does not exist."},
         Path("trip.dat"),
         ""},
        {"Spendix export into a folder that cannot be written",
         Spendix("--command 18327 --range 1 --pick '" + Path("ro/out.csv") + "' --answer OK"),
         1,
         {"The file " + Path("ro/out.csv") + " could not be written: "},
         Path("trip.dat"),
         Path("ro")},
        {"Spendix import of a missing file",
         Spendix("--command 18329 --pick '" + Path("none.csv") + "' --answer OK"),
         1,
         {"The file " + Path("none.csv") + " could not be imported. The system cannot find the file specified."},
         Path("trip.dat"),
         ""},
        {"Spendix printing into a printer folder that cannot be written",
         Spendix("--command 57607 --fill 18439=1 --answer OK"),
         1,
         {"Printing failed on Orvo Printer. "},
         printerFolder + "/jobs.log",
         printerFolder},
        {"Spendix printing while the printer's log cannot be read",
         testing::WithCallAnswered(printerFolder + "/jobs.log", "openat", "error=EIO",
                                   Spendix("--command 57607 --fill 18439=1 --answer OK")),
         1,
         {"The job was printed, but " + printerFolder + "/jobs.log cannot be read: "},
         printerFolder + "/jobs.log",
         ""},
        {"Pictorin adding a missing file",
         Pictorin("--click 'File/Add Picture...' --pick none.jpg"),
         1,
         {"\"Error Jpeg Format!\""},
         album,
         ""},
        {"Pictorin adding on a full disk",
         testing::WithCallAnswered(album, "pwrite64", "error=ENOSPC",
                                   Pictorin("--click 'File/Add Picture...' --pick b.jpg")),
         1,
         {"There is not enough space on the disk."},
         album,
         ""},
        {"Pictorin printing into a printer folder that cannot be written",
         Pictorin("--select ListView1=a --click 'File/Print...' --answer OK"),
         1,
         {"Printing failed on Orvo Printer. "},
         printerFolder + "/jobs.log",
         printerFolder},
        {"Pictorin's delete answered No",
         Pictorin("--check ListView1=a --click 'File/Delete Picture...' --answer No"),
         0,
         {"\"Ensure delete selected pictures ?\" -> No"},
         album,
         ""},
    };
    ASSERT_EQ(Shell("mkdir ro"), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string before = Bytes(row.kept);
        Outcome r;
        if (row.unwritable.empty()) {
            r = Run(row.command);
        } else {
            // The output goes to a file: the run's own is not handed back.
            std::string reason;
            ASSERT_TRUE(testing::RunWithFolderUnwritable(
                row.unwritable, "cd '" + dir.str() + "' && " + row.command + " > '" + Path("said.txt") + "' 2>&1",
                &r.code, &reason));
            (void)testing::RunCommand("cat '" + Path("said.txt") + "'", &r.out);
        }
        EXPECT_EQ(r.code, row.code) << r.out;
        for (const std::string& s : row.said) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
        EXPECT_EQ(Bytes(row.kept), before) << row.kept;
        EXPECT_EQ(Shell("ls -A '" + dir.str() + "' | grep -q '^\\.'"), 1) << "a temporary file is left";
    }
    EXPECT_EQ(Shell("test -e ro/out.csv || test -e none"), 1);
    // The next runs, with nothing failing, do the steps.
    for (const std::string& command :
         {Spendix("--command 18327 --range 1 --pick '" + Path("ro/out.csv") + "' --answer OK"),
          Spendix("--command 57607 --fill 18439=1 --answer OK"),
          Pictorin("--click 'File/Add Picture...' --pick b.jpg")}) {
        const Outcome r = Run(command);
        EXPECT_EQ(r.code, 0) << command << "\n" << r.out;
    }
    EXPECT_EQ(Shell("grep -q ^Date, ro/out.csv"), 0);
    EXPECT_EQ(Shell("test $(wc -l < \"" + printerFolder + "/jobs.log\") -eq 2"), 0);
}

// The note window on a note file it cannot open says so and ends the run
// as failed, the file as it was.
TEST_F(WindowExits, TheNoteWindowOnADamagedNoteFileEndsAsFailed) {
    ASSERT_EQ(Shell("printf 'category 0 Unfiled\\nnote title=One\\n' > n.txt && '" + std::string(NOTES_PROGRAM) +
                    "' load n.txt >/dev/null"),
              0);
    const std::string notes = Root() + "/users/OrvoUser/Notes/Notes.dat";
    ASSERT_EQ(Shell("printf 'garbage' > '" + notes + "'"), 0);
    const std::string before = Bytes(notes);
    const Outcome r = Run("'" + std::string(NOTES_PROGRAM) + "' window --dump");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("notes: cannot open " + notes), std::string::npos) << r.out;
    EXPECT_EQ(Bytes(notes), before);
}

// Data first: an export that fails leaves no file it did not finish, and
// a template that cannot be read stops the export instead of changing its
// format; the next run, with nothing failing, writes the whole file.
TEST_F(WindowExits, AnExportThatFailsLeavesNoFileAndTheNextOneIsWhole) {
    // Pictorin: the album's working copy of a.jpg, made as the album is
    // loaded for the export, cannot be written whole (a full disk).
    const std::string copy = root::RootTemp() + "/Album/OrvoUser/MyPhotos/a.jpg";
    ASSERT_EQ(Shell("mkdir out"), 0);
    const std::string exportA =
        Pictorin("--check ListView1=a --click 'File/Export Picture....' --pick-folder '" + Path("out") + "'");
    Outcome r = Run(testing::WithCallAnswered(copy, "pwrite64", "error=ENOSPC", exportA));
    // The copy's error ends the export's handler, which the driver counts
    // as an action not done.
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("E0003::There is not enough space on the disk."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Can not open file " + copy + ": The system cannot find the file specified."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Shell("test -e out/a.jpg"), 1) << "a picture not finished was exported";
    EXPECT_EQ(Shell("ls -A out | grep -q ."), 1) << "something is left in the export folder";
    r = Run(exportA);
    EXPECT_EQ(r.code, 0) << r.out;
    std::string size;
    EXPECT_EQ(testing::RunCommand("identify -format %wx%h '" + Path("out/a.jpg") + "'", &size), 0);
    EXPECT_EQ(size, "32x24");

    // Spendix: the comma type's template cannot be read.
    const std::string tpe = Root() + "/suite/Orvo Desktop/Templates/01Comma.TPE";
    const std::string exportCsv = Spendix("--command 18327 --range 1 --pick '" + Path("out.csv") + "' --answer OK");
    r = Run(testing::WithCallAnswered(tpe, "openat", "error=EIO", exportCsv));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("The template " + tpe + " cannot be read: "), std::string::npos) << r.out;
    EXPECT_EQ(Shell("test -e out.csv"), 1) << "exported in another format";
    r = Run(exportCsv);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Shell("grep -q '^Date,Type,Amount' out.csv"), 0);
}

}  // namespace
}  // namespace orvo
