// Feeds received-date texts and recipient fields, as a mail program hands
// them over, to the driver's readers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mail/smapi/smapi_app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    (void)orvo::mail::ParseMapiDate(in);
    // The first NUL splits address from name.
    const std::size_t cut = in.find('\0');
    const std::string_view address = in.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    (void)orvo::mail::FormatRecipient(address, name);
    (void)orvo::mail::FormatRecipient({}, in);
    (void)orvo::mail::FormatRecipient(in, {});
    return 0;
}
