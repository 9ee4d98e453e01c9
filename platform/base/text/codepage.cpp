#include "platform/base/text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "platform/base/text/text.h"

namespace orvo::text {
namespace {

const char* IconvName(int cp) {
    switch (cp) {
        case 932: return "CP932";
        case 936: return "CP936";
        case 949: return "CP949";
        case 950: return "CP950";
        default: throw std::invalid_argument("unsupported code page " + std::to_string(cp));
    }
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("no converter from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; at a sequence the source does not define, `bad` is
    // appended, `skip` gives how many input bytes to drop, and it goes on.
    template <typename Skip>
    std::string Run(std::string_view in, std::string_view bad, Skip skip) {
        std::string out;
        char buffer[256];
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (cut short at the end): drop what cannot be read.
            out.append(bad);
            std::size_t n = skip(std::string_view(src, left));
            src += n;
            left -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        return out;
    }

private:
    iconv_t cd_;
};

// The length of the UTF-8 sequence at the start of `s` when it is well
// formed, else 1 (the byte that is skipped).
std::size_t Utf8Skip(std::string_view s) {
    auto c = static_cast<unsigned char>(s[0]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (n > s.size()) return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
    return n;
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes, int cp) {
    if (cp == 1252) return AnsiToUtf8(bytes);
    Converter c("UTF-8", IconvName(cp));
    return c.Run(bytes, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t{1}; });
}

std::string Utf8ToCodePage(std::string_view utf8, int cp) {
    if (cp == 1252) return Utf8ToAnsi(utf8);
    Converter c(IconvName(cp), "UTF-8");
    return c.Run(utf8, "?", Utf8Skip);
}

std::string SystemToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, SystemCodePage()); }
std::string Utf8ToSystem(std::string_view utf8) { return Utf8ToCodePage(utf8, SystemCodePage()); }

}  // namespace orvo::text
