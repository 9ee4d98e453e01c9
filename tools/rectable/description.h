// The reader of a table description: the text `rectable FILE` prints, read
// back into a new address or expense table (kind from the head line). Lines
// it does not need ("file:", a category's "file name", the counts, the
// texts shown beside numbers) are read over; every value goes through the
// library's setters and is refused when the library would not keep it as
// written. Nothing here touches a file. Not thread-safe (one table).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/standins/rectables/table.h"

namespace orvo::rectable {

struct DescriptionError {
    int line = 0;  // 1-based; 0 for the description as a whole
    std::string reason;
};

// The table the description stands for; false with the first fault.
[[nodiscard]] bool ReadDescription(std::string_view text, std::unique_ptr<rectables::CBaseTable>* table,
                                   DescriptionError* error);

}  // namespace orvo::rectable
