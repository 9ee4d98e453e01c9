// The desktop host's settings as the expense module reads them: the host's
// main window answers message 0xBECA with a pointer to its settings block,
// of which the module reads five 32-bit values (ask before deleting,
// archive deleted records by default, private records shown, private
// records masked, first day of the week). A host without a main window or
// without a block gives the defaults 1, 0, 1, 0, 0. Interface thread only.
#pragma once

#include <cstdint>

#include "platform/base/bytes/bytes.h"

namespace orvo::expense {

struct HostSettings {
    std::int32_t confirm = 1;
    std::int32_t archive = 0;
    std::int32_t showPrivate = 1;
    std::int32_t maskPrivate = 0;
    std::int32_t firstDay = 0;
};

// The bytes of the block the module reads.
inline constexpr std::size_t kHostSettingsBytes = 44;

// The values of a block (at least kHostSettingsBytes long).
HostSettings ParseHostSettings(bytes::ConstSpan block);
// Asks the module's main window (the host's) for its block.
HostSettings ReadHostSettings();

}  // namespace orvo::expense
