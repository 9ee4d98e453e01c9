// pocheck: verifies a post office's database files and message store
// without changing them.
//
//   pocheck FOLDER [FILE...]
//
// Checks FOLDER/clandata and, when there is one, the message store
// FOLDER/mlandata; or the named files of FOLDER (for example usr00001, or
// mlandata, which is read with the key record of clandata). Prints the
// findings and a verdict per file; the exit status is 0 when every file is
// consistent, 1 when some file holds only leftovers (of an interrupted
// update, or space and numbers a killed client held), 2 when some file is
// damaged, 3 when one cannot be read. Database files are read through the
// built-in default key record.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/po_check.h"

int main(int argc, char** argv) {
    using namespace orvo::postoffice;
    if (argc < 2) {
        std::fprintf(stderr, "usage: pocheck FOLDER [FILE...]\n");
        return 3;
    }
    const std::string folder = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) names.push_back(argv[i]);
    if (names.empty()) {
        names.push_back("clandata");
        if (orvo::files::FileExists(folder + "/" + kMessageStoreName)) names.push_back(kMessageStoreName);
    }
    int worst = 0;
    for (const std::string& name : names) {
        const CheckReport r = name == kMessageStoreName
                                  ? CheckMessageStore(folder + "/clandata", folder + "/" + name)
                                  : CheckDatabaseFile(folder + "/" + name);
        std::printf("%s:\n%s", name.c_str(), FormatCheckReport(r).c_str());
        const int status = r.verdict == CheckVerdict::Consistent ? 0
                           : r.verdict == CheckVerdict::Leftovers ? 1
                           : r.verdict == CheckVerdict::Damaged   ? 2
                                                                  : 3;
        if (status > worst) worst = status;
    }
    return worst;
}
