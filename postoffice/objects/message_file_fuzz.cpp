// Arbitrary bytes as a message file: the list is opened on them, walked
// forwards and backwards, counted, refreshed, set to positions the input's
// first words name (each loaded) and asked for the message attributes of
// every record it lands on. The list must answer a status it knows (0, -4,
// -46), stay on positions inside the file, and never crash; the file layer
// underneath never hands out bytes past the file's end. The fatal path is
// caught, though nothing here should take it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/message_file_list.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"
#include "postoffice/storage/restamp_test_support.h"

using namespace orvo::postoffice;

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

using testsupport::Ended;

const std::uint32_t kAttributes[] = {0x10000020, 0x10000002, 0x2000000D, 0x2000000E, 0x2000000F, 0x20000011,
                                     0x40000003, 0x40000004, 0x40000005, 0x40000007, 0x40000010, 0x10000008,
                                     0x0800001C, 0x0800001D, 0x20400000, 0x8000,     0x100000,   3};

bool Known(std::int16_t status) { return status == 0 || status == kWrongFormat || status == kBadRecord; }

void Attributes(CMessageFileList& list) {
    for (std::uint32_t id : kAttributes) {
        std::uint8_t buffer[kAttributeBufferSize] = {};
        (void)list.GetAttribute(id, buffer);
    }
}

void Inside(CMessageFileList& list, std::int32_t at, std::uint32_t size) {
    if (at < 0 || static_cast<std::uint32_t>(at) > size) std::abort();
    if (!Known(list.Status())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    static orvo::testing::ScratchDir* dir = new orvo::testing::ScratchDir("po-msgfile");
    static testsupport::FakeDirectorySession* session = [] {
        testsupport::PrepareEngineForFuzzing();
        auto* s = new testsupport::FakeDirectorySession;
        s->name = "Fuzz";
        return s;
    }();
    const std::string name = dir->str() + "/input.msg";
    orvo::testing::WriteAll(name, std::vector<std::uint8_t>(data, data + size));
    try {
        CMessageFileList list(session, name.c_str());
        if (!Known(list.Status()) && list.Status() != kGeneral) std::abort();
        if (list.Status() != 0) return 0;
        const auto fileSize = static_cast<std::uint32_t>(size);
        // Every record is longer than its head: a walk has at most this many steps.
        const std::uint32_t bound = fileSize / 33 + 2;
        std::uint32_t steps = 0;
        for (std::int32_t at = list.First(); at != 0; at = list.Next()) {
            Inside(list, at, fileSize);
            Attributes(list);
            if (++steps > bound) std::abort();
        }
        if (list.Count() < 0 || static_cast<std::uint32_t>(list.Count()) > bound) std::abort();
        steps = 0;
        for (std::int32_t at = list.Last(); at != 0; at = list.Prev()) {
            Inside(list, at, fileSize);
            if (++steps > bound) std::abort();
        }
        (void)list.Refresh(0);
        (void)list.StepForward();
        (void)list.StepBack();
        // Positions the input names, anywhere in the file.
        for (std::size_t i = 0; i + 4 <= std::min<std::size_t>(size, 16); i += 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, data + i, sizeof word);
            const auto position = static_cast<std::int32_t>(1 + word % fileSize);
            list.SetPosition(position);
            Attributes(list);
            if (!Known(list.Status())) std::abort();
            (void)list.Next();
            Inside(list, list.Current(), fileSize);
        }
    } catch (const Ended&) {
    }
    return 0;
}
