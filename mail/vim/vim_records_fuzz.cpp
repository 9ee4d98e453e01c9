// Arbitrary bytes as the records the VIM library hands back (address
// records, items, dates, entry addresses) and as recipient entries the host
// hands in: no reader may step outside its record, no writer outside its
// field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mail/vim/vim_records.h"

namespace {

template <typename T>
T RecordOf(const std::uint8_t* data, std::size_t size) {
    T record{};
    std::memcpy(&record, data, std::min(size, sizeof record));
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo;
    using namespace orvo::mail::vimrec;
    // Exact-size copies: asan sees a read past any record's end.
    const auto address = RecordOf<vim::VimAddress>(data, size);
    (void)DisplayText(address);
    const auto item = RecordOf<vim::VimItem>(data, size);
    (void)ItemName(item);
    const auto date = RecordOf<vim::VimDate>(data, size);
    (void)DateToTime(date);
    std::vector<std::uint8_t> entry(vim::kEntryAddressSize);
    std::memcpy(entry.data(), data, std::min(size, entry.size()));
    const std::string entryAddress = EntryAddressText(entry.data());
    vim::VimRef ref{};
    (void)RefOfIdentifier(data, static_cast<std::uint32_t>(size), &ref);

    // The host's texts: split at the first NUL into an entry and a book hit.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = text.find('\0');
    const std::string entryText = text.substr(0, nul);
    const std::string found = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    (void)EntryDisplayText(found, entryAddress);
    const vim::VimAddress written = RecipientRecord(entryText, found, "gate");
    if (written.name[sizeof written.name - 1] != '\0' || written.address[sizeof written.address - 1] != '\0')
        __builtin_trap();  // a written text must leave its field's NUL
    return 0;
}
