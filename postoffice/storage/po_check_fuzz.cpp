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

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/storage/po_check.h"

using namespace orvo::postoffice;

// Each input allocates and frees a few hundred kilobytes (block caches,
// file images): behind AddressSanitizer's default 256 MB quarantine every
// allocation lands on fresh pages, and their faults took most of the run.
// 16 MB still holds what the last few dozen inputs freed, so a use after
// free within an input is caught as before. ASAN_OPTIONS can still set it.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

// A fuzzer's scratch files never need to reach the disk: the file layer's
// flushes are off for the process (its switch for fuzzers and benchmarks).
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
            // In place: a scratch file only this process reads needs no
            // replacement (its temporary file, folder scan and rename cost
            // more than the check of a small input).
            orvo::testing::WriteAll(path, bytes);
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
