// Arbitrary bytes, then (for inputs that are not themselves cabinets) a
// damaged valid pack, as a frame pack: extraction must never crash, hang, read
// out of bounds or write outside its folder. Raw bytes always go first, so the
// seeds (stored and MSZIP cabinets made by gcab, in fuzz/corpus/cabinet_fuzz)
// reach every decompressor the reader has.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/cabinet/cabinet.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Base() {
    static const orvo::testing::ScratchDir dir("cabinet-fuzz");  // removed at the run's end
    return dir.path();
}

// A valid pack with a subfolder entry: random bytes rarely get past the
// header, so inputs that are not cabinets also patch this one.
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

void Check(const std::vector<std::uint8_t>& bytes) {
    const fs::path cab = Base() / "in.cab";
    const fs::path out = Base() / "out";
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
}

}  // namespace

// Every input writes its files anew in a scratch folder that no crash needs
// to find whole: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "cabinet_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Check(std::vector<std::uint8_t>(data, data + size));
    if (size == 0 || (size >= 4 && data[0] == 'M' && data[1] == 'S' && data[2] == 'C' && data[3] == 'F')) return 0;
    // Otherwise also: (offset low, offset high, value) triples over the valid
    // pack; a trailing byte cuts it to that fraction of its length.
    std::vector<std::uint8_t> bytes = Valid();
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        std::size_t at = (data[i] | (data[i + 1] << 8)) % bytes.size();
        bytes[at] = data[i + 2];
    }
    if (i < size) bytes.resize(bytes.size() * data[i] / 255);
    Check(bytes);
    return 0;
}
