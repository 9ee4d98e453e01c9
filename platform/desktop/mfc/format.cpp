/*
 * Replaces "%1" to "%9" in a message with the given arguments in one left-to-right pass; each
 * other character is copied as is.
 */
#include "platform/desktop/mfc/format.h"

#include <vector>

namespace orvo::mfc {

std::string AfxFormatStrings(const std::string& format, std::initializer_list<std::string> args) {
    const std::vector<std::string> list(args);
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
            // The digit picks the argument: "%2 of %1" with {"a", "b"} gives "b of a"; a digit
            // past the list leaves "%" and the digit in the text.
            std::size_t n = static_cast<std::size_t>(format[i + 1] - '1');
            if (n < list.size()) {
                out += list[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace orvo::mfc
