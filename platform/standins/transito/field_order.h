// The import library's field-order text (stand-in): the descriptors of an
// import field list in import order, separated by "|", each written
// "<column>,<skip>" (the source column and the skip flag, 1 = not
// imported). Reading follows "%d,%d" piece by piece: each piece goes into
// the next descriptor, a number that does not read leaves that value as it
// was, and pieces past the last descriptor are ignored.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"

namespace orvo::transito {

// One descriptor of an import field list.
struct CImportField {
    std::string name;   // the desktop field it feeds
    int column = 0;     // source column, from 0
    int skip = 0;       // non-zero: not imported
    int maxLength = 0;  // longest text taken, in bytes
    bool operator==(const CImportField&) const = default;
};

// Reads `text` into `fields` as above. An empty text changes nothing.
ORVO_EXPORT void ReadFieldOrder(std::string_view text, std::vector<CImportField>& fields);
// The field-order text of `fields`.
ORVO_EXPORT std::string FormatFieldOrder(const std::vector<CImportField>& fields);

}  // namespace orvo::transito
