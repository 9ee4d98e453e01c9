/*
 * Implements the UI helpers: date text formatted from the locale settings, a start counter, the
 * language folder under the install root, and profile lookups in the registry.
 */
#include "platform/suite/orvoui/orvoui.h"

#include <cstring>
#include <string>

#include "platform/clock/clock.h"
#include "platform/clock/locale.h"
#include "platform/registry/registry.h"
#include "platform/root/root.h"
#include "platform/suite/pictoreg/pictoreg.h"
#include "platform/text/text.h"

namespace orvo::orvoui {

int GetShortDateString(std::int64_t time, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    buffer[0] = 0;
    const std::string text = locale::FormatDate(clock::ToLocal(time), locale::Get().shortDateFormat);
    // The buffer needs the text's length plus one byte for the zero. A 10-character date fails
    // with size 10 and fits with 11; on failure the buffer is left emptied.
    if (static_cast<int>(text.size()) >= size) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

namespace {
int g_initCount = 0;
}

void UILibraryInit() { ++g_initCount; }
int UILibraryInitCount() { return g_initCount; }

std::string GetOrvoLangDllDirectory() {
    try {
        return text::Utf8ToAnsi(text::JoinPath(root::DesktopFolder(), "Lang"));
    } catch (const std::exception&) {
        return {};  // no data root: no suite
    }
}

std::string OUIGetProfileString(const std::string& section, const std::string& key, const std::string& def) {
    // The current user's value wins; only the Core/DesktopPath pair, matched without regard to
    // case, falls back to the machine-wide install path.
    if (auto v = registry::GetString(registry::Hive::CurrentUser, "Software\\Orvo\\OrvoUI\\" + section, key)) return *v;
    if (text::EqualsNoCase(section, "Core") && text::EqualsNoCase(key, "DesktopPath"))
        if (auto v = registry::GetString(registry::Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue))
            return *v;
    return def;
}

}  // namespace orvo::orvoui
