// Subjects through the reply subject. The first byte splits off the
// engine's two strings: 0 takes "Re" and ":", else the first (byte & 15)
// bytes are the prefix string and the next (byte >> 4) the colon string;
// the rest is the answered subject. The reply subject never passes 60
// characters and always starts with the prefix string (up to 7 of its
// characters, as far as 60 allow).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "postoffice/objects/reply_message.h"

using namespace orvo::postoffice;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const auto* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    std::string re = "Re", colon = ":", subject(text, n);
    if (data[0] != 0) {
        const std::size_t a = std::min<std::size_t>(data[0] & 15, n), b = std::min<std::size_t>(data[0] >> 4, n - a);
        re.assign(text, a);
        colon.assign(text + a, b);
        subject.assign(text + a + b, n - a - b);
    }
    const std::string made = ReplySubject(subject, re, colon);
    if (made.size() > kSubjectLimit) std::abort();
    const std::string head = re.substr(0, std::min(kReplyStringLimit, kSubjectLimit));
    if (made.compare(0, head.size(), head) != 0) std::abort();
    return 0;
}
