// pocheck: verifies a post office's database files and message store
// without changing them (see kUsage; postoffice/storage/po_check.h says what
// it verifies).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "postoffice/storage/po_check.h"

namespace {

using namespace orvo;

// Exit statuses rank the verdicts: consistent 0, leftovers 1, damage, unreadable files and usage
// errors 2.
const cmdline::Program kProgram("pocheck",
                                "usage: pocheck [--directory CLANDATA] FOLDER [FILE...]\n"
                                "\n"
                                "Checks FOLDER/clandata, the message store FOLDER/mlandata when there is\n"
                                "one and every user file (usr00001, ..., usrA0000, ...); or the named files\n"
                                "of FOLDER. User files and the store are read with the key record of the\n"
                                "directory database beside them (FOLDER/clandata, or the one given with\n"
                                "--directory), as the engine makes them; other files with the built-in\n"
                                "default key record. Prints the findings and a verdict per file.\n"
                                "Exit status: 0 every file is consistent; 1 some file holds only leftovers\n"
                                "(of an interrupted update, or space and numbers a killed client held);\n"
                                "2 some file is damaged or cannot be read, or a wrong command line.\n");

}  // namespace

int main(int argc, char** argv) {
    using namespace orvo::postoffice;
    return kProgram.Run([&] {
        const cmdline::Args args =
            cmdline::Parse(cmdline::Arguments(argc, argv), {{{"--directory", cmdline::Takes::One}}});
        if (args.help()) return kProgram.Help();
        if (args.words().empty()) throw cmdline::UsageError("no folder given");
        const std::string folder = args.words()[0];
        // A missing folder takes the damaged status, 2, before any file is read.
        if (!files::DirectoryExists(folder)) return kProgram.FailFile(folder, "no such folder", cmdline::kExitDamaged);
        const std::vector<std::string> names(args.words().begin() + 1, args.words().end());
        // Names after the folder restrict the check to those files. The --directory value chooses
        // the key record's source.
        const std::vector<FileCheck> checks = CheckPostOfficeFolder(folder, names, args.Value("--directory"));
        // Each report is printed under its file name and a colon, as the tests search for
        // "usr00005:\n".
        for (const FileCheck& c : checks) std::printf("%s:\n%s", c.name.c_str(), FormatCheckReport(c.report).c_str());
        // The exit status follows the worst verdict across all checked files.
        return VerdictExitStatus(WorstVerdict(checks));
    });
}
