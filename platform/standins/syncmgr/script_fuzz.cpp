// Feeds arbitrary bytes to the handheld script reader: nothing may read out
// of bounds, and what it accepts must keep its rules, write back to a
// script that reads the same, and read the same with its first database's
// content passed over, less that content.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "platform/standins/syncmgr/handheld.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::syncmgr;
    Handheld h;
    ScriptError err;
    if (!ParseScript(std::string_view(reinterpret_cast<const char*>(data), size), &h, &err)) {
        if (err.line < 1 || err.reason.empty()) std::abort();
        return 0;
    }
    if (UsedBytes(h) > h.device.capacity) std::abort();
    for (const HandheldDatabase& db : h.databases) {
        if (db.name.empty() || db.name.size() > kMaxNameBytes) std::abort();
        std::set<std::uint32_t> ids;
        for (const HandheldRecord& r : db.records)
            if (r.id == 0 || r.id > kMaxRecordId || r.category > 15 || !ids.insert(r.id).second) std::abort();
    }
    Handheld again;
    if (!ParseScript(FormatScript(h), &again, &err) || !(again == h)) std::abort();
    if (!h.databases.empty()) {
        ScriptReader reader;
        reader.PassOverContentOf(h.databases[0].name);
        (void)reader.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
        Handheld passed;
        if (!reader.Finish(&passed, &err)) std::abort();
        h.databases[0].records.clear();
        h.databases[0].appInfo.reset();
        if (!(passed == h)) std::abort();
    }
    return 0;
}
