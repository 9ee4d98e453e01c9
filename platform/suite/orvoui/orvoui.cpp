#include "platform/suite/orvoui/orvoui.h"

#include <cstring>
#include <string>

#include "platform/clock/clock.h"
#include "platform/clock/locale.h"

namespace orvo::orvoui {

int GetShortDateString(std::int64_t time, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = 0;
    const std::string text = locale::FormatDate(clock::ToLocal(time), locale::Get().shortDateFormat);
    if (static_cast<int>(text.size()) >= size) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

}  // namespace orvo::orvoui
