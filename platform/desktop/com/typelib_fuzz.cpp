// Any text as the type library name a host hands to LoadTypeLib: a module
// file, optionally followed by "\N" for its N-th library. With an odd first
// byte the rest follows the name of a module that holds two libraries. The
// answer is the library the name means (the first for "\0" and "\1", the
// second for "\2", "\02", ...), or TYPE_E_CANTLOADLIBRARY and no library.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/desktop/com/automation.h"

using namespace orvo::com;

namespace {

const TypeLibDesc kFirst{{}, 1, 0, 0, "First", "", {}, {}};
const TypeLibDesc kSecond{{}, 2, 0, 0, "Second", "", {}, {}};

const std::string& ModuleFile() {
    static const std::string file = [] {
        std::string f = RegisterModuleTypeLib(&kFirst, &kFirst);
        if (f.empty() || RegisterModuleTypeLib(&kSecond, &kFirst, 2) != f + "\\2") std::abort();
        return f;
    }();
    return file;
}

// The library a name should give.
const TypeLibDesc* Expected(const std::string& name, const std::string& file) {
    if (name == file) return &kFirst;
    if (name.size() <= file.size() + 1 || name.size() > file.size() + 4 || name.compare(0, file.size(), file) != 0 ||
        name[file.size()] != '\\')
        return nullptr;
    int n = 0;
    for (std::size_t i = file.size() + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return nullptr;
        n = n * 10 + (name[i] - '0');
    }
    return n <= 1 ? &kFirst : n == 2 ? &kSecond : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& file = ModuleFile();
    if (size == 0) return 0;
    std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) name = file + name;
    const TypeLibDesc* got = &kFirst;
    const HRESULT hr = LoadTypeLib(name, &got);
    const TypeLibDesc* want = Expected(name, file);
    if (want ? hr != S_OK || got != want : hr != TYPE_E_CANTLOADLIBRARY || got != nullptr) std::abort();
    return 0;
}
