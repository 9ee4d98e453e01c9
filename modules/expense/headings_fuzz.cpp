// Any bytes as a "Heading" text: the reader stays in bounds, names every
// column at most once, keeps within the column count and the width range,
// and what it read, written again, reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "modules/expense/headings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::expense;
    constexpr int kColumns = 11;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Headings h = ParseHeadings(text, kColumns);
    std::vector<bool> seen(kColumns, false);
    for (const auto* list : {&h.shown, &h.hidden})
        for (const HeadingEntry& e : *list) {
            if (e.id < 0 || e.id >= kColumns || seen[static_cast<std::size_t>(e.id)]) std::abort();
            if (e.width < -1 || e.width > kMaxHeadingWidth) std::abort();
            seen[static_cast<std::size_t>(e.id)] = true;
        }
    if (!h.countRead && (!h.shown.empty() || !h.hidden.empty())) std::abort();
    if (h.countRead) {
        const Headings again = ParseHeadings(FormatHeadings(h.shown, h.hidden), kColumns);
        if (!again.countRead || again.shown != h.shown) std::abort();
        if (!h.shown.empty() && again.hidden != h.hidden) std::abort();
    }
    return 0;
}
