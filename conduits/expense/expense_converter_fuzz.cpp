// Runs the expense converter over arbitrary bytes. First byte even: the rest
// is a handheld record (the second byte its attributes), read within its
// own size; one shorter than its fixed fields is refused as damaged, and
// what any other gave the desktop must go back into a record of the fixed
// buffer, all five texts present. First byte odd: the rest is
// application information (the second byte picks the sync type, the
// first-synchronisation value and the desktop dirty flags) reconciled with
// desktop custom currencies; the block must end at least as long as the
// last entry's end, every entry's fields zero-terminated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "conduits/expense/expense_converter.h"
#include "conduits/framework/converter_fuzz.h"
#include "conduits/framework/sync_engine.h"
#include "platform/standins/rectables/expense_table.h"

using namespace orvo;
using namespace orvo::conduits::expense;

namespace {

void Record(const std::uint8_t* data, std::size_t size, std::uint8_t attributes) {
    rectables::CExpenseTable table;
    rectables::CExpenseRecord r(table);
    if (table.AppendBlankRecord(r) != 0) std::abort();
    CExpenseConverter c(0);
    bool damaged = false;
    const int st = conduits::ConvertHandheldBytes(c, r, data, size, attributes, kRecordHeaderSize, &damaged);
    if (damaged) return;
    if (st != 0 && st != conduits::kErrDateBefore1970) std::abort();
    std::vector<std::uint8_t> out(9000);
    syncmgr::RemoteRecordBlock o{};
    o.data = out.data();
    o.bufferSize = static_cast<std::uint16_t>(out.size());
    if (c.ConvertToRemote(r, o) != 0) std::abort();
    const std::size_t written = o.recordSize;
    if (written > out.size() || written < kEmptyRecordSize) std::abort();
    if (std::count(out.begin() + kRecordHeaderSize, out.begin() + static_cast<std::ptrdiff_t>(written), 0) !=
        static_cast<std::ptrdiff_t>(kTextCount))
        std::abort();
}

void AppInfo(const std::uint8_t* data, std::size_t size, std::uint8_t pick) {
    std::vector<std::uint8_t> info(conduits::CSyncEngine::kAppInfoSize, 0);
    std::copy(data, data + std::min(size, info.size()), info.begin());
    syncmgr::AppInfoBlock block{};
    block.data = info.data();
    block.size = static_cast<std::uint16_t>(std::min(size, info.size()));
    rectables::CExpenseTable table;
    for (int n = 0; n < kCustomCurrencies; ++n) {
        const std::string s(static_cast<std::size_t>(n * 7), static_cast<char>('a' + n));
        (void)table.SetCustomCurrency(n, s, s.substr(0, static_cast<std::size_t>(n * 4)), 1031);
        (void)table.SetViewerCustomCurrency(n, s.substr(0, 3), "x");
        (void)table.SetCustomDirtyFlag(n, (pick >> (4 + n)) & 1);
    }
    CExpenseConverter c(0, [](const std::string& a, const std::string& b) {
        if (a == b || a.size() > kCountrySize + kSymbolSize || b.size() > kCountrySize + kSymbolSize) std::abort();
    });
    c.SyncAppInfoExtras(block, &table, pick & 3, (pick >> 2) & 3);
    const std::size_t grown = block.size;
    if (grown < kAppInfoMinimum) std::abort();
    for (int n = 0; n < kCustomCurrencies; ++n) {
        if (table.GetCustomDirtyFlag(n) != 0) std::abort();
        // Whatever the handheld gets back reads within its fields.
        const HandheldCurrency h = ReadCustomCurrency(info.data(), grown, n);
        if (h.country.size() >= kCountrySize || h.symbol.size() >= kSymbolSize) std::abort();
    }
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
