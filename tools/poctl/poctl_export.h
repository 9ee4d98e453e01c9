// poctl's item file requests (poctl_export.cpp): `send --import FILE [--kind
// 2|8]` and `--three-part FILE0 FILE1 FILEM1 VALUE0 VALUE1` take files in
// as new items of the message being sent through the item list's content
// requests; `export` copies an item of a message out to files through them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice {
class CObjectList;
}

namespace orvo::postoffice::poctl {

struct ItemImport {
    // 2 or 8: `files[0]` imported with that request; 3: the three-part
    // record of files[0..2] ("-" for none) and the two values.
    std::uint32_t request = 8;
    std::vector<std::string> files;
    std::uint16_t value0 = 0, value1 = 0;
};

// The import of --three-part's five words; throws cmdline::UsageError.
ItemImport ParseThreePart(const std::vector<std::string>& words);

// Adds a new item for each import, in the order given, and runs its
// request, printing "import FILE: request R, status S (MEANING)" or
// "three-part: status S (MEANING)". False at the first refusal (the item is
// not kept).
bool ImportItems(CObjectList& message, const std::vector<ItemImport>& imports);

// The meaning of a content request's status.
const char* ItemFileMeaning(std::int16_t status);

bool IsExportCommand(const std::string& command);
// poctl export FOLDER NAME KIND CONTAINER N ITEM OUT [--request 3|8|9|10];
// throws cmdline::UsageError on a wrong command line. 0 only for status 0.
int RunExportCommand(const std::vector<std::string>& words, const std::optional<std::string>& request,
                     const Front& front);

}  // namespace orvo::postoffice::poctl
