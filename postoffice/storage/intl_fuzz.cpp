// Any bytes as the regional settings the engine formats dates and times
// with: up to six values split at zero bytes (iTime, iTLzero, sTime, s1159,
// s2359, sShortDate; a value starting with 0xFF is absent), read through a
// lookup (first byte even) or from the registry's regional-settings key
// (odd). The texts are cut to their sizes, and every date and time formats
// to a short text without reading outside the settings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/registry/registry.h"
#include "postoffice/storage/intl.h"

using namespace orvo;
using namespace orvo::postoffice;

namespace {

const char* const kKeys[] = {"iTime", "iTLzero", "sTime", "s1159", "s2359", "sShortDate"};

}  // namespace

// Each registry change replaces the hive file: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "intl_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const testing::ScopedRoot root;
    if (size == 0) return 0;
    std::vector<std::optional<std::string>> values;
    std::string piece;
    for (std::size_t i = 1; i <= size && values.size() < 6; ++i) {
        if (i == size || data[i] == 0) {
            if (!piece.empty() && static_cast<unsigned char>(piece[0]) == 0xFF)
                values.emplace_back();
            else
                values.emplace_back(piece);
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    values.resize(6);
    if (data[0] & 1) {
        registry::Batch b(registry::Hive::CurrentUser);
        b.DeleteKey("Control Panel\\International").CreateKey("Control Panel\\International");
        for (std::size_t k = 0; k < 6; ++k)
            if (values[k]) b.SetString("Control Panel\\International", kKeys[k], *values[k]);
        if (!b.Commit()) return 0;
        ReadIntlSettings();
    } else {
        ReadIntlSettings([&](const std::string& key) -> std::optional<std::string> {
            for (std::size_t k = 0; k < 6; ++k)
                if (key == kKeys[k]) return values[k];
            std::abort();  // a key the settings do not have
        });
    }
    const IntlSettings& s = Intl();
    if (s.sTime.size() > 1 || s.s1159.size() > 4 || s.s2359.size() > 4 || s.sShortDate.size() > 10) std::abort();
    for (int hour = 0; hour < 24; hour += 5)
        if (FormatTime(hour, hour * 2).size() > 16) std::abort();
    for (int year : {0, 99, 100, 204, -1900})
        if (FormatDate(1 + year % 28, 1 + (year / 10) % 12, year).size() > 32) std::abort();
    return 0;
}
