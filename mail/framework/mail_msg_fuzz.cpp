// Arbitrary bytes as a stored message record, a body to reflow and a
// scrambled password: nothing may read out of bounds or leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mail/framework/mail_msg.h"
#include "mail/framework/mail_text.h"
#include "mail/framework/scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::mail;
    try {
        // Only CMsg and CId records can be read; any archive::Error ends the loop and is caught
        // below.
        orvo::archive::Archive ar(orvo::bytes::ConstSpan(data, size), {&CMsg::kClass, &CId::kClass});
        while (!ar.AtEnd()) {
            auto obj = ar.ReadObject();
            // Objects that are not messages are read and dropped.
            if (auto* msg = dynamic_cast<CMsg*>(obj.get())) {
                MailMsg* block = nullptr;
                if (msg->Flatten(&block) == kStatusOk) {
                    (void)MailMsgImage(*block);
                    // Converting back reads through the block's own pointers; the block is then
                    // freed through a one-entry array.
                    CMsg back(*block);
                    MailMsg** arr = NewMailMsgArray(1);
                    arr[0] = block;
                    FreeMailMsg(arr, 1);
                }
            }
        }
    } catch (const orvo::archive::Error&) {
    }
    const char* text = reinterpret_cast<const char*>(data);
    // The size + 1 leaves room for the NUL that ReflowBody writes.
    std::vector<char> out(size + 1);
    ReflowBody(out.data(), text, size);
    const std::string s(text, size);
    (void)UnscramblePassword(s, ScramblerSetting::BuiltIn());
    // A copy is used because NormaliseRecipientList rewrites its argument.
    std::string list = s;
    NormaliseRecipientList(list);
    (void)GetAddressPart(s);
    (void)GetDisplayNamePart(s);
    (void)IsInternetAddress(s);
    return 0;
}
