// Any bytes as a note file read field by field with the record-level
// readers, in an order the input chooses: the first byte gives the number of
// reads, the next bytes pick each read (and a text's buffer size), the rest is
// the file. No read may run past the file or its buffer; a text too large for
// its buffer asks for the size it needs and reads with that size.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/notepad/db_file_manager.h"
#include "modules/notepad/store_status.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

using namespace orvo::notepad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvo::testing::ScratchDir dir("note-reader");  // every file of the run lives here
    if (size == 0) return 0;
    const std::size_t reads = std::min<std::size_t>(data[0] % 32, size - 1);
    const std::uint8_t* picks = data + 1;
    const std::string body(reinterpret_cast<const char*>(data) + 1 + reads, size - 1 - reads);
    if (!orvo::files::WriteWholeFile(orvo::text::JoinPath(dir.str(), kDefaultNoteFileName), body)) std::abort();
    CNoteDbFileManager m(nullptr, 3, "MemoDB", "", dir.str(), 6, false);
    if (m.OpenForTransfer() != kOk) std::abort();
    CGlobalTextBuffer buffer;
    for (std::size_t i = 0; i < reads; ++i) {
        std::uint8_t u8 = 0;
        std::uint16_t u16 = 0;
        std::uint32_t u32 = 0;
        switch (picks[i] % 5) {
            case 0: (void)m.ReadU8(&u8); break;  // any status: an end of file is an answer here
            case 1: (void)m.ReadU16(&u16); break;
            case 2: (void)m.ReadU32(&u32); break;
            case 3: {
                std::uint32_t room = static_cast<std::uint32_t>(picks[i] / 5) * 7;
                std::vector<char> text(room + 1, '\x7f');
                std::int32_t st = m.ReadText(text.data(), &room);
                if (st == kBufferTooSmall) {
                    if (room > 65536) std::abort();
                    const std::uint32_t needed = room;
                    text.assign(needed, '\x7f');
                    st = m.ReadText(text.data(), &room);
                    if (st == kBufferTooSmall || (st == kOk && room + 1 != needed)) std::abort();
                }
                if (st == kOk && text[room] != 0) std::abort();
                break;
            }
            case 4:
                if (m.ReadTextToBuffer(&buffer) == kOk && buffer.Size() == 0) std::abort();
                break;
        }
    }
    (void)m.CloseFile();  // nothing written: closing has no failure here
    return 0;
}
