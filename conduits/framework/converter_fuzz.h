// Fuzz support for the conduits' record converters: a handheld record of
// arbitrary bytes converted into a desktop record, checked against the rule
// every converter keeps for a damaged record. Fuzz code only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "conduits/framework/record_converter.h"
#include "conduits/framework/sync_codes.h"

namespace orvo::conduits {

// Converts the handheld record of exactly `size` bytes at `data` with these
// attributes into `record` and returns the converter's status. Aborts
// unless a record that is not deleted and shorter than `fixedBytes` (its
// fixed fields), and only such a one, is refused as damaged and sets
// nothing; `*damaged` tells whether it was.
inline int ConvertHandheldBytes(CRecordConverter& converter, rectables::CBaseRecord& record, const std::uint8_t* data,
                                std::size_t size, std::uint8_t attributes, std::size_t fixedBytes, bool* damaged) {
    std::vector<std::uint8_t> bytes(data, data + size);  // no byte beyond them to read
    syncmgr::RemoteRecordBlock b{};
    b.attributes = attributes;
    b.data = bytes.data();
    b.bufferSize = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 65535));
    b.recordSize = static_cast<std::uint32_t>(bytes.size());
    b.recordId = 0x123456;
    const int st = converter.ConvertFromRemote(record, b);
    *damaged = !(attributes & syncmgr::kRecDeleted) && size < fixedBytes;
    if ((st == kErrDamagedRecord) != *damaged || (*damaged && record.GetRecordId() == b.recordId)) std::abort();
    return st;
}

}  // namespace orvo::conduits
