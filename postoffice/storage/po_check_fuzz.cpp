// Any bytes through the post-office checker: as a database file (first byte
// 0), as a user file read with that file's own key record (1), or as a
// decoded directory image and message store image split where the next two
// bytes say (2). Whatever the bytes, the checker gives a report with a
// verdict, never a crash, a hang or the engine's fatal path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "postoffice/storage/po_check.h"
#include "platform/testing/testing.h"

using namespace orvo::postoffice;

// Each input is written through the durable replacement: without its
// flushes the run is not held up by the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "po_check_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScratchDir dir("po-check");  // every file of the run lives here
    if (size == 0) return 0;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    CheckReport report;
    switch (data[0] % 3) {
        case 0:
        case 1: {
            const std::string path = dir.str() + (data[0] % 3 == 0 ? "/clandata" : "/usr00001");
            if (!orvo::files::WriteWholeFile(path, bytes)) std::abort();
            report = data[0] % 3 == 0 ? CheckDatabaseFile(path) : CheckUserFile(path, DirectoryKeyRecord(path));
            break;
        }
        case 2: {
            if (bytes.size() < 2) return 0;
            const std::size_t cut = std::min<std::size_t>(bytes[0] | (bytes[1] << 8), bytes.size() - 2) + 2;
            CheckMessageStoreImages(std::vector<std::uint8_t>(bytes.begin() + 2, bytes.begin() + cut),
                                    std::vector<std::uint8_t>(bytes.begin() + cut, bytes.end()), report);
            break;
        }
    }
    if (FormatCheckReport(report).empty()) std::abort();  // a report always ends with its verdict line
    return 0;
}
