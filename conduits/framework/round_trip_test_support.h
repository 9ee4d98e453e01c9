// The conduits' converter benchmarks' work: every handheld record converted
// to a desktop record and back, as a sync's round trip does. Header-only.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::conduits {

// Both conversions of each record of `handheld` through `converter` and
// `record`, writing into `buf`; a record that does not come back the same
// length skips the benchmark's row.
template <typename Converter, typename Record>
void ConvertEachBothWays(benchmark::State& state, Converter& converter, Record& record,
                         std::vector<std::vector<std::uint8_t>>& handheld, std::vector<std::uint8_t>& buf) {
    for (auto& h : handheld) {
        syncmgr::RemoteRecordBlock in{};
        in.data = h.data();
        in.bufferSize = static_cast<std::uint16_t>(h.size());
        in.recordSize = static_cast<std::uint32_t>(h.size());
        (void)converter.ConvertFromRemote(record, in);
        syncmgr::RemoteRecordBlock out{};
        out.data = buf.data();
        out.bufferSize = static_cast<std::uint16_t>(buf.size());
        if (converter.ConvertToRemote(record, out) != 0 || out.recordSize != h.size())
            state.SkipWithError("round trip");
        // A copy: the block is packed, so its fields are not aligned.
        const std::uint32_t written = out.recordSize;
        benchmark::DoNotOptimize(written);
    }
}

}  // namespace orvo::conduits
