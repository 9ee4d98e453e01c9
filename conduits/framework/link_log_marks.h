// The marks a run makes in the file links' logs (the record ids a link's
// next import keeps). One link's log stays loaded from one mark to the next
// of the same link and is written when another link's is wanted or by Save,
// so a pass that marks a whole category reads and writes its log once. A
// log that does not load takes no mark. The logs are files of the conduit
// folder given at construction. Owned by a run's engine; not thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/standins/feedwire/subsc_file.h"

namespace orvo::conduits {

class CLinkLogMarks {
public:
    explicit CLinkLogMarks(std::string folder) : folder_(std::move(folder)) {}

    // Marks a record id in `link`'s log.
    void Mark(const feedwire::CSubInfo& link, std::uint32_t recordId);
    // Writes the log held, if a mark changed it, and lets it go. Code that
    // loads a link log itself calls it first.
    void Save();

private:
    std::string folder_;
    // The link whose log is held loaded (its log file name, "" for none),
    // whether it loaded, and whether a mark changed it.
    feedwire::CSubInfo link_;
    bool loaded_ = false;
    bool changed_ = false;
};

}  // namespace orvo::conduits
