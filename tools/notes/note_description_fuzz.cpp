// Any bytes as a note description file (up to the first zero byte, and
// whole) and the sketch bitmap "s.pbm" beside it (the rest): the reader
// either names the first line it cannot read or gives categories and notes
// whose records fit a note file, and a sketch it takes stays inside the
// sketch picture.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modules/notepad/note_db_file.h"
#include "modules/notepad/note_record.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "tools/notes/note_description.h"

using namespace orvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const testing::ScratchDir dir("note-description");  // every file of the run lives here
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = bytes.find('\0');
    if (!files::WriteWholeFile(dir.str() + "/s.pbm",
                               zero == std::string::npos ? std::string() : bytes.substr(zero + 1)))
        std::abort();
    // The part before the zero byte, and the whole input too: a UTF-16
    // description holds zero bytes of its own.
    for (const std::string& description : {bytes.substr(0, zero), bytes}) {
        notes::Description d;
        const std::string why = notes::ParseDescription(description, dir.str(), &d);
        if (!why.empty() && why.find(": ") == std::string::npos) std::abort();  // "LINE: why"
        for (const notepad::NoteFileRecord& r : d.records)
            if (r.data.size() > notepad::kMaxRecordData || r.category > 15) std::abort();
        for (const notepad::NoteFileCategory& c : d.categories)
            if (c.index > 15 || c.name.size() > 15) std::abort();
    }

    notepad::NoteContent sketch;
    if (notes::ReadPbm(dir.str() + "/s.pbm", &sketch).empty() &&
        (sketch.picture.size() != notepad::kSketchBytes || sketch.width < 1 || sketch.width > notepad::kSketchWidth ||
         sketch.height < 1 || sketch.height > notepad::kSketchHeight))
        std::abort();
    return 0;
}
