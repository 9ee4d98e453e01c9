// Any bytes as a subscription log: a log that reads holds each id once and
// writes back to bytes that read as the same log; one that does not read
// leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/standins/feedwire/subsc_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::feedwire;
    std::vector<std::uint32_t> ids;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (!ParseSubscriptionLog(in, &ids)) {
        if (!ids.empty()) std::abort();
        return 0;
    }
    if (std::set<std::uint32_t>(ids.begin(), ids.end()).size() != ids.size()) std::abort();
    const std::string out = FormatSubscriptionLog(ids);
    std::vector<std::uint32_t> again;
    if (!ParseSubscriptionLog(out, &again) || again != ids) std::abort();
    return 0;
}
