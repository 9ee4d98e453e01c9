// The VIM post office's store-file readers on any bytes: a file is either
// refused with a reason or read into values that write back to a file that
// reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/standins/vim/store.h"

using namespace orvo::vim::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const Message m = ReadMessage(bytes);
        if (!(ReadMessage(WriteMessage(m)) == m)) std::abort();
    } catch (const Damaged&) {
    }
    try {
        const Directory d = ReadDirectory(bytes);
        if (!(ReadDirectory(WriteDirectory(d)) == d)) std::abort();
    } catch (const Damaged&) {
    }
    return 0;
}
