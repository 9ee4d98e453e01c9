// pocheck: verifies a post office's database files and message store
// without changing them.
//
//   pocheck [--directory CLANDATA] FOLDER [FILE...]
//
// Checks FOLDER/clandata, the message store FOLDER/mlandata when there is
// one and every user file (usr00001, ..., usrA0000, ...); or the named files
// of FOLDER. User files and the store are read with the key record of the
// directory database beside them (FOLDER/clandata, or the one given with
// --directory), as the engine makes them; other files with the built-in
// default key record. Prints the findings and a verdict per file; the exit
// status is 0 when every file is consistent, 1 when some file holds only
// leftovers (of an interrupted update, or space and numbers a killed client
// held), 2 when some file is damaged, 3 when one cannot be read.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "postoffice/storage/po_check.h"

int main(int argc, char** argv) {
    using namespace orvo::postoffice;
    std::string directory;
    int at = 1;
    if (at + 1 < argc && std::strcmp(argv[at], "--directory") == 0) {
        directory = argv[at + 1];
        at += 2;
    }
    if (at >= argc) {
        std::fprintf(stderr, "usage: pocheck [--directory CLANDATA] FOLDER [FILE...]\n");
        return 3;
    }
    const std::string folder = argv[at++];
    std::vector<std::string> names;
    for (; at < argc; ++at) names.push_back(argv[at]);
    const std::vector<FileCheck> checks = CheckPostOfficeFolder(folder, names, directory);
    for (const FileCheck& c : checks) std::printf("%s:\n%s", c.name.c_str(), FormatCheckReport(c.report).c_str());
    return VerdictExitStatus(WorstVerdict(checks));
}
