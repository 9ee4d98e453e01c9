// Any bytes as the head of an expense archive: the reader stays in bounds,
// and a head it calls good starts with the archive's value.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modules/expense/archive_head.h"
#include "platform/base/bytes/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo;
    std::vector<std::uint8_t> head(data, data + size);
    expense::HeadParse p = expense::ParseExpenseArchiveHead(head);
    if (p == expense::HeadParse::Good && (size < 6 || bytes::GetLE32(head, 0) != expense::kExpenseArchiveMagic))
        std::abort();
    // A good head stays good with more bytes behind it; a bad one stays bad.
    if (p != expense::HeadParse::Short) {
        head.push_back(0x5A);
        if (expense::ParseExpenseArchiveHead(head) != p) std::abort();
    }
    return 0;
}
