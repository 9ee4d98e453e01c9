// Text-to-number coercion of event arguments: any text gives a number or a
// failure; numbers written as text read back as the same value.
#include <cstdint>
#include <string>

#include "platform/desktop/com/automation.h"

using namespace orvo::com;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    VARIANT in = VarBstr(AllocAnsi(text));
    for (VARTYPE vt : {VT_I2, VT_I4, VT_R8, VT_BOOL}) {
        VARIANT out;
        if (SUCCEEDED(VariantChangeType(&out, &in, 0, vt)) && vt != VT_BOOL) {
            VARIANT asText, back;
            if (SUCCEEDED(VariantChangeType(&asText, &out, 0, VT_BSTR)) &&
                SUCCEEDED(VariantChangeType(&back, &asText, 0, vt)) && back.raw != out.raw)
                __builtin_trap();
            VariantClear(&asText);
        }
        VariantClear(&out);
    }
    VariantClear(&in);
    return 0;
}
