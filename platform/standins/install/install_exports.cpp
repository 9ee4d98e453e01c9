// The first-run installation as a module: programs that would rather not
// link every stand-in with a seed load it only when a root lacks its mark
// (platform/standins/install/firstrun).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>

#include "platform/base/standin/export.h"
#include "platform/standins/install/install.h"

// install::Ensure(): 0 when the root is initialised, else 1 with the reason
// in `error` (cut to `size` bytes, zero included).
extern "C" ORVO_EXPORT int OrvoInstallEnsure(char* error, std::size_t size) {
    try {
        (void)orvo::install::Ensure();
        return 0;
    } catch (const std::exception& e) {
        if (error && size > 0) {
            const std::size_t n = std::min(std::strlen(e.what()), size - 1);
            std::memcpy(error, e.what(), n);
            error[n] = '\0';
        }
        return 1;
    }
}
