// Files a host names, taken into a message being composed. The input after
// its first byte is written as a host file; bit 0 of the first byte picks
// the way in: clear, it is stored as a picture item by PcxStoreItem (bit 1:
// with the header check, or without it as a fax gateway stores), and the
// item is then read through the PCX reader; set, the item file import
// (CFileItemStream::Import) takes it in as the part of kind 1, 2, -1 or 8
// (bits 1-2). Every answer is one the function names; a part kept holds the
// file byte for byte, a refusal keeps no part; the header check refuses
// exactly the headers PcxCheckHeader refuses. No input may read or write
// out of bounds or hang.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/objects/pcx_reader.h"

namespace orvo::postoffice {
namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// A short scratch folder: the engine keeps a file's whole path in 80
// characters.
const std::string& Folder() {
    static const orvo::testing::ScratchDir dir("hf", orvo::testing::ShortTempBase());
    static const std::string path = [] {
        setenv("TMPDIR", dir.str().c_str(), 1);
        return dir.str();
    }();
    return path;
}

// The parts of the current item.
std::int32_t Parts(CObjectList& items) { return CItemStore(&items).Count(); }

// Part `number`'s bytes as the host reads them back.
std::vector<std::uint8_t> PartBytes(CObjectList& items, std::int32_t number, std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size + 1);
    if (ReadPartToMemory(&items, number, bytes.data()) != 0) return {};
    bytes.resize(size);
    return bytes;
}

void StorePicture(CItemList& items, const std::string& file, const std::vector<std::uint8_t>& content, bool check) {
    const std::int16_t status = PcxStoreItem(&items, file.c_str(), check);
    Check(status == 0 || status == kGeneral || status == kNoSpace || status == kWrongFormat);
    if (content.size() < kPcxHeaderSize) Check(status == kGeneral);
    if (content.size() >= kPcxHeaderSize) Check((status == kWrongFormat) == (check && !PcxCheckHeader(content.data())));
    if (status != 0) {
        Check(Parts(items) == 0);
        return;
    }
    Check(Parts(items) == 1);
    std::uint32_t size = 0;
    Check(MeGetAttribute(&items, kRequestSize0, &size) == 0 && size == content.size());
    CPcxReader reader(&items);
    std::vector<std::uint8_t> buffer(kPcxLineBufferSize);
    if (reader.Get(kStreamHeader, kPcxHeaderSize, buffer.data()) != kPcxHeaderSize) return;
    // Never more lines than the header gives, whatever data follows.
    const std::uint32_t height = (buffer[10] | buffer[11] << 8) - (buffer[6] | buffer[7] << 8) + 1u;
    std::uint32_t lines = 0;
    while (reader.Get(kStreamLine, kPcxLineBufferSize, buffer.data()) > 0) Check(++lines <= height);
}

void Import(CItemList& items, const std::string& file, const std::vector<std::uint8_t>& content, std::uint8_t choice) {
    static constexpr std::uint32_t kKinds[] = {1, 2, 0xFFFFFFFFu, 8};
    const std::uint32_t kind = kKinds[(choice >> 1) & 3];
    CAttrValueStream inner(&items);
    CFileItemStream stream(&inner);
    const std::int16_t status = stream.Put(kind, 0, file.c_str());
    Check(status <= 0);
    if (status != 0) return;
    const std::int32_t part = kind == 1 ? 1 : kind == 0xFFFFFFFFu ? -1 : 0;
    const std::uint32_t request = part == 1 ? kRequestSize1 : part == -1 ? kRequestSizeMinus1 : kRequestSize0;
    std::uint32_t size = 0;
    Check(MeGetAttribute(&items, request, &size) == 0 && size == content.size());
    Check(PartBytes(items, part, size) == content);
}

}  // namespace
}  // namespace orvo::postoffice

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvo::files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "host_file_import_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::postoffice;
    if (size < 1 || size > 100000) return 0;
    const std::string file = Folder() + "/in.pcx";
    const std::vector<std::uint8_t> content(data + 1, data + size);
    if (!orvo::files::WriteWholeFile(file, content)) std::abort();
    testsupport::FakeDirectorySession session;
    session.name = "Lia Ortega";
    CComposeRecord message(&session);
    CItemList items(&message);
    CRefString name("in");
    if (items.Add(nullptr, 0, &name) != 0) return 0;
    if (data[0] & 1)
        Import(items, file, content, data[0]);
    else
        StorePicture(items, file, content, data[0] & 2);
    (void)message.DiscardParts();
    return 0;
}
