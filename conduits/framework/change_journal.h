// The change journal of a conduit: which handheld records the record passes
// of the main database added, modified or removed, in the order they did.
// After the run the driver writes it to the secondary database ("AddrSyncDB")
// for the handheld application to read.
//
// One journal per conduit module (the framework is compiled into each), kept
// across the engine's life; the conduit clears it when OpenConduit starts
// and after the run, the desktop-overwrites-handheld pass when it starts.
// Used on the manager's thread only; not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo::conduits {

// Change codes of journal entries.
inline constexpr std::uint32_t kJournalAdded = 0;
inline constexpr std::uint32_t kJournalModified = 2;
inline constexpr std::uint32_t kJournalRemoved = 8;

struct JournalEntry {
    std::uint32_t code = 0;
    std::uint32_t recordId = 0;
};

class CChangeJournal {
public:
    void Add(std::uint32_t code, std::uint32_t recordId) { entries_.push_back({code, recordId}); }
    void Clear() { entries_.clear(); }
    const std::vector<JournalEntry>& Entries() const { return entries_; }

private:
    std::vector<JournalEntry> entries_;
};

// The module's journal.
CChangeJournal& ChangeJournal();

}  // namespace orvo::conduits
