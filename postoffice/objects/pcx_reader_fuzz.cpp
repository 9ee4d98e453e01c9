// Arbitrary bytes as a stored picture item: the input after its first byte
// is written as a PCX part is (the first 128 bytes as one scrambled piece,
// then 512-byte pieces) into an item of a message being composed, and read
// back through the PCX reader: preparing, the header (7), lines (1), PCX
// data in pieces (9), the file (3), the stored data (12), and the content
// stream's Seek and Tell. The first byte picks the order and the lengths.
// No input may write past a buffer, read out of bounds or hang.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/objects/pcx_reader.h"

namespace orvo::postoffice {
namespace {

const std::string& Folder() {
    static const orvo::testing::ScratchDir dir("po-pcx");
    static const std::string path = [] {
        setenv("TMPDIR", dir.str().c_str(), 1);
        return dir.str();
    }();
    return path;
}

void Read(CObjectList& items, std::uint8_t choice) {
    CPcxReader reader(&items);
    std::vector<std::uint8_t> buffer(8192);
    const std::string out = Folder() + "/out.pcx";
    std::vector<char> name(out.begin(), out.end());
    name.push_back('\0');
    if (choice & 1) reader.Seek(static_cast<std::uint32_t>(choice) * 37);
    (void)reader.Tell();
    if (choice & 2) {
        if (reader.Get(kStreamHeader, 128, buffer.data()) == 128) {
            const std::uint16_t perLine = static_cast<std::uint16_t>(buffer[66] | buffer[67] << 8);
            // Exactly a line's room: a longer write is caught.
            std::vector<std::uint8_t> line(perLine);
            for (int i = 0; i < 3000 && !line.empty(); ++i)
                if (reader.Get(kStreamLine, perLine, line.data()) <= 0) break;
        }
    }
    std::uint16_t flag = 0;
    reader.Get(kStreamDoubleFlag, sizeof flag, &flag);
    if (choice & 4) {
        const std::uint16_t length = choice & 8 ? 4096 : 200;
        for (int i = 0; i < 3000; ++i)
            if (reader.Get(kStreamRaw, length, buffer.data()) <= 0) break;
    }
    (void)reader.Tell();
    reader.Get(choice & 16 ? kStreamStored : kStreamWriteFile, static_cast<std::uint16_t>(name.size()), name.data());
    reader.Get(choice & 32 ? kStreamWriteFile : kStreamStored, static_cast<std::uint16_t>(name.size()), name.data());
    reader.Get(kStreamLine, 8192, buffer.data());
    reader.Get(kStreamRaw, 8192, buffer.data());
    if (choice & 64) reader.Seek(128 + choice);
    (void)reader.Tell();
}

}  // namespace
}  // namespace orvo::postoffice

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "pcx_reader_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::postoffice;
    if (size < 1 || size > 200000) return 0;
    (void)Folder();
    testsupport::FakeDirectorySession session;
    session.name = "Lia Ortega";
    CComposeRecord message(&session);
    CItemList items(&message);
    CRefString name("fax");
    if (items.Add(nullptr, 0, &name) != 0) return 0;
    {
        CItemStore store(&items);
        if (store.Add(nullptr, 0, nullptr) != 0) return 0;
        const std::uint8_t* at = data + 1;
        std::size_t left = size - 1;
        for (std::uint16_t piece = kPcxHeaderSize; left > 0; piece = kContentBlockSize) {
            const auto n = static_cast<std::uint16_t>(left < piece ? left : piece);
            if (store.WriteScrambled(n, at) != n) return 0;
            at += n;
            left -= n;
        }
    }
    Read(items, data[0]);
    return 0;
}
