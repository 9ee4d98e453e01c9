#include "platform/standins/vim/password.h"

#include <crypt.h>
#include <string.h>

#include <memory>
#include <stdexcept>

#include "platform/base/text/text.h"

namespace orvo::vim::password {
namespace {

constexpr char kPrefix[] = "$6$";

// The hash of `password` under the salt `setting`; "" when it cannot be
// made. A password with a zero byte cannot be hashed: crypt takes C texts.
std::string Compute(std::string_view password, const std::string& setting) {
    if (password.find('\0') != std::string_view::npos) return {};
    auto data = std::make_unique<crypt_data>();
    const std::string pw(password);
    const char* out = ::crypt_rn(pw.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
    std::string result = out && out[0] != '*' ? std::string(out) : std::string();
    // The work area held the password: leave nothing of it behind.
    ::explicit_bzero(data.get(), sizeof(crypt_data));
    return result;
}

}  // namespace

std::string Hash(std::string_view password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // No random bytes given: the library draws them from the system.
    if (!::crypt_gensalt_rn(kPrefix, 0, nullptr, 0, setting, sizeof setting))
        throw std::runtime_error("cannot make a password salt");
    std::string h = Compute(password, setting);
    if (h.empty()) throw std::runtime_error("cannot hash the password");
    return h;
}

bool Matches(std::string_view password, const std::string& stored) {
    if (stored.rfind(kPrefix, 0) != 0) return false;
    const std::string h = Compute(password, stored);
    return !h.empty() && text::EqualsConstantTime(h, stored);
}

}  // namespace orvo::vim::password
