// A control's stream block from anywhere: loading either fails cleanly or
// gives values that save back to a block that loads to the same values.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/mfc/propexchange.h"

using namespace orvo::mfc;

namespace {
struct Props {
    std::uint32_t version = 0;
    std::int32_t number = 0;
    bool flag = false;
    std::string text;
    void Exchange(CPropExchange* px) {
        px->ExchangeVersion(version, 0x00010000, false);
        PX_Long(px, "Number", number, 3);
        PX_Bool(px, "Flag", flag, true);
        PX_String(px, "Text", text, "x");
        PX_Long(px, "_ExtentX", number, 0);
    }
    bool operator==(const Props&) const = default;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Props loaded;
    CStreamLoadExchange load(std::vector<std::uint8_t>(data, data + size));
    loaded.Exchange(&load);
    if (load.failed()) return 0;
    CStreamSaveExchange save;
    Props saved = loaded;
    saved.Exchange(&save);
    std::vector<std::uint8_t> bytes = save.Bytes();
    Props again;
    CStreamLoadExchange reload(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end()));
    again.Exchange(&reload);
    if (reload.failed() || !(again == saved)) __builtin_trap();
    return 0;
}
