// Feeds arbitrary bytes to the table file head reader: no input may read out
// of bounds, and an accepted head must lie inside the input.
#include <cstdint>
#include <cstdlib>

#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/table_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::rectables;
    TableHead head;
    if (ReadTableHead(orvo::bytes::ConstSpan(data, size), &head) == kOk &&
        (head.size > size || head.size < 6 + head.kindName.size() + head.version.size()))
        std::abort();
    return 0;
}
