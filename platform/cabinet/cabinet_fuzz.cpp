// Arbitrary bytes, or a damaged valid pack, as a frame pack: extraction must
// never crash, hang, read out of bounds or write outside its folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// A valid pack with a subfolder entry: random bytes rarely get past the
// header, so half of the inputs are patches to this one instead.
const std::vector<std::uint8_t>& Valid() {
    static const std::vector<std::uint8_t> cab = [] {
        orvo::cabinet::FileToStore a, b;
        a.name = "Frame01.bmp";
        a.data.assign(300, 0x5A);
        b.name = "sub\\Wood.bmp";
        b.data.assign(40000, 0xA5);
        return orvo::cabinet::WriteStored({a, b});
    }();
    return cab;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path cab = Base() / "in.cab";
    const fs::path out = Base() / "out";
    std::vector<std::uint8_t> bytes(data, data + size);
    if (size > 0 && (data[0] & 1)) {
        // Then: (offset low, offset high, value) triples over the valid pack;
        // a trailing byte cuts it to that fraction of its length.
        bytes = Valid();
        std::size_t i = 1;
        for (; i + 3 <= size; i += 3) {
            std::size_t at = (data[i] | (data[i + 1] << 8)) % bytes.size();
            bytes[at] = data[i + 2];
        }
        if (i < size) bytes.resize(bytes.size() * data[i] / 255);
    }
    std::ofstream(cab, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::remove_all(out);
    fs::create_directory(out);
    orvo::cabinet::ExtractResult r = orvo::cabinet::ExtractAll(cab.string(), out.string());
    for (const std::string& p : r.written)
        if (p.rfind(out.string() + "/", 0) != 0) std::abort();
    // Nothing may appear beside the target folder.
    for (const auto& e : fs::directory_iterator(Base()))
        if (e.path() != cab && e.path() != out) std::abort();
    std::vector<orvo::cabinet::EntryInfo> entries;
    (void)orvo::cabinet::ListEntries(cab.string(), entries);  // any answer: the fuzzer looks for faults
    return 0;
}
