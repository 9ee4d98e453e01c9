// Any bytes as a handheld database file: the reader stays inside the file,
// every record it gives lies between the entries' end and the file's end in
// order, and the header and records it read build a file that reads back to
// the same header fields and records.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/pdb/pdb.h"
#include "platform/base/text/text.h"

using namespace orvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bytes::ConstSpan file(data, size);
    pdb::PdbHeader header;
    std::vector<pdb::PdbRecord> records;
    if (pdb::ParsePdb(file, &header, &records) != pdb::PdbParse::kOk) {
        if (!records.empty()) std::abort();
        return 0;
    }
    if (records.size() != header.recordCount) std::abort();
    std::size_t previous = pdb::kPdbHeaderSize + pdb::kPdbEntrySize * records.size();
    for (const pdb::PdbRecord& r : records) {
        if (r.offset < previous || r.data.data() != data + r.offset || r.offset + r.data.size() > size) std::abort();
        previous = r.offset;
    }
    // The header alone round-trips through its codec (a name that filled
    // all 32 bytes keeps 31 of them, as every written one does).
    const std::string name = text::CutBytes(header.name, pdb::kPdbNameSize - 1);
    const pdb::PdbHeader again = pdb::DecodePdbHeader(pdb::EncodePdbHeader(header));
    if (again.name != name || again.type != header.type || again.creator != header.creator ||
        again.recordCount != header.recordCount || again.appInfoOffset != header.appInfoOffset)
        std::abort();

    pdb::PdbBuilder builder;
    builder.header() = header;
    for (const pdb::PdbRecord& r : records)
        builder.AddRecord(bytes::Bytes(r.data.begin(), r.data.end()), r.attributes, r.uniqueId);
    const bytes::Bytes built = builder.Build();
    pdb::PdbHeader builtHeader;
    std::vector<pdb::PdbRecord> back;
    if (pdb::ParsePdb(built, &builtHeader, &back) != pdb::PdbParse::kOk || back.size() != records.size() ||
        builtHeader.name != name || builtHeader.creator != header.creator)
        std::abort();
    for (std::size_t i = 0; i < back.size(); ++i) {
        if (back[i].attributes != records[i].attributes || back[i].uniqueId != records[i].uniqueId ||
            !std::equal(back[i].data.begin(), back[i].data.end(), records[i].data.begin(), records[i].data.end()))
            std::abort();
    }
    return 0;
}
