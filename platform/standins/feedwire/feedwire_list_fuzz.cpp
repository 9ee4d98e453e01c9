// Any bytes as a subscription list: a list that reads writes back to bytes
// that read as the same list (and are then written the same way); one that
// does not read leaves nothing behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/standins/feedwire/subsc_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::feedwire;
    std::vector<CSubInfo> list;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (!ParseSubscriptionList(in, &list)) {
        if (!list.empty()) std::abort();
        return 0;
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].index != static_cast<std::int32_t>(i)) std::abort();
    const std::string out = FormatSubscriptionList(list);
    std::vector<CSubInfo> again;
    if (!ParseSubscriptionList(out, &again) || again != list) std::abort();
    if (FormatSubscriptionList(again) != out) std::abort();
    for (const CSubInfo& r : list) (void)IsOneNamePart(r.logFile);
    return 0;
}
