// Runs the converter's text routines over arbitrary record bytes: a handheld
// text read within the record's size only (the sanitizer sees a read past
// it), every LF back as CR LF, and the text copied back to a record gives
// the handheld bytes it came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "conduits/framework/record_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orvo::conduits::CRecordConverter;
    CRecordConverter c(0);
    // Exactly the record's bytes, in a buffer of their own.
    std::vector<std::uint8_t> record(data, data + size);
    std::size_t at = 0;
    while (at <= record.size()) {
        std::size_t used = c.CopyTextFromRemote(record.data() + at, record.size() - at);
        if (used > record.size() - at) std::abort();
        std::size_t len = c.TextLength();
        // A handheld text with CRs of its own loses them on the way back.
        bool ownCr = used && std::memchr(record.data() + at, '\r', used) != nullptr;
        const char* text = c.TextBuffer();
        std::size_t crs = 0;
        for (std::size_t i = 0; i < len && !ownCr; ++i) {
            if (text[i] == '\r') {
                if (i + 1 >= len || text[i + 1] != '\n') std::abort();  // a CR only ever before an LF
                ++crs;
            }
        }
        if (ownCr) {
            if (used == 0) break;
            at += used;
            continue;
        }
        std::size_t handheld = len - crs;  // the text's bytes on the handheld
        if (handheld != (used && record[at + used - 1] == 0 ? used - 1 : used)) std::abort();
        std::vector<std::uint8_t> back(handheld + 1);
        if (CRecordConverter::CopyTextToRemote(text, back.data(), back.size()) != static_cast<int>(handheld + 1))
            std::abort();
        if (!std::equal(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(handheld),
                        record.begin() + static_cast<std::ptrdiff_t>(at)))
            std::abort();
        if (handheld > 0 && CRecordConverter::CopyTextToRemote(text, back.data(), handheld) != -1) std::abort();
        if (used == 0) break;
        at += used;
    }
    return 0;
}
