// Runs the address converter over arbitrary bytes. First byte even: the rest
// is a handheld record (the second byte its attributes), read within its
// own size; one shorter than its fixed fields is refused as damaged, and
// what any other gave the desktop must go back into a record of the
// budget. First byte odd: the rest is application information (the second
// byte picks the sync type and first-synchronisation value) reconciled with
// desktop labels; the renamed mask must end cleared and the block at least
// as long as the last custom label's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "conduits/address/address_converter.h"
#include "conduits/framework/converter_fuzz.h"
#include "conduits/framework/sync_engine.h"
#include "platform/standins/rectables/address_table.h"

using namespace orvo;
using namespace orvo::conduits::address;

namespace {

void Record(const std::uint8_t* data, std::size_t size, std::uint8_t attributes) {
    rectables::CAddressTable table;
    rectables::CAddressRecord r(table);
    if (table.AppendBlankRecord(r) != 0) std::abort();
    CAddressConverter c(0);
    bool damaged = false;
    const int st = conduits::ConvertHandheldBytes(c, r, data, size, attributes, kRecordHeaderSize, &damaged);
    if (damaged) return;
    if (st != 0) std::abort();
    std::vector<std::uint8_t> out(9000);
    syncmgr::RemoteRecordBlock o{};
    o.data = out.data();
    o.bufferSize = static_cast<std::uint16_t>(out.size());
    if (c.ConvertToRemote(r, o) != 0 || o.recordSize > out.size() || o.recordSize < kRecordHeaderSize) std::abort();
}

void AppInfo(const std::uint8_t* data, std::size_t size, std::uint8_t pick) {
    std::vector<std::uint8_t> info(conduits::CSyncEngine::kAppInfoSize, 0);
    std::copy(data, data + std::min(size, info.size()), info.begin());
    syncmgr::AppInfoBlock block{};
    block.data = info.data();
    block.size = static_cast<std::uint16_t>(std::min(size, info.size()));
    rectables::CAddressTable table;
    for (int n = 1; n <= 4; ++n) {
        (void)table.SetCustomLabel(n, std::string(static_cast<std::size_t>(n * 6), static_cast<char>('a' + n)));
        (void)table.SetCustomLabelDirty(n, (pick >> (3 + n)) & 1);
    }
    CAddressConverter c(0, [](const std::string& a, const std::string& b) {
        if (a.size() >= kLabelSize || b.size() >= kLabelSize) std::abort();
    });
    c.SyncAppInfoExtras(block, &table, pick & 3, (pick >> 2) & 3);
    for (std::size_t i = 0; i < 4; ++i)
        if (info[kRenamedMaskOffset + i] != 0) std::abort();
    if (block.size < kAppInfoMinimum) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    if (data[0] & 1)
        AppInfo(data + 2, size - 2, data[1]);
    else
        Record(data + 2, size - 2, data[1]);
    return 0;
}
