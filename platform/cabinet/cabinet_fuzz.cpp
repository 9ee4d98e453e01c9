// Arbitrary bytes as a frame pack: extraction must never crash, hang, read
// out of bounds or write outside its folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cabinet/cabinet.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Base() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "cabinet-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return fs::path(tmpl);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path cab = Base() / "in.cab";
    const fs::path out = Base() / "out";
    std::ofstream(cab, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    fs::remove_all(out);
    fs::create_directory(out);
    orvo::cabinet::ExtractResult r = orvo::cabinet::ExtractAll(cab.string(), out.string());
    for (const std::string& p : r.written)
        if (p.rfind(out.string() + "/", 0) != 0) std::abort();
    // Nothing may appear beside the target folder.
    for (const auto& e : fs::directory_iterator(Base()))
        if (e.path() != cab && e.path() != out) std::abort();
    std::vector<orvo::cabinet::EntryInfo> entries;
    orvo::cabinet::ListEntries(cab.string(), entries);
    return 0;
}
