/*
 * Tells an expense archive from other files by its head. ParseExpenseArchiveHead reads the value
 * and both texts through the archive reader. ReadExpenseArchiveHead feeds it the file's first 4096
 * bytes, then 8192, and so on. Each round it parses the whole prefix again, and it stops once the
 * answer is not Short or the file ends.
 */
#include "modules/expense/archive_head.h"

#include <vector>

#include "platform/base/archive/archive.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::expense {

HeadParse ParseExpenseArchiveHead(bytes::ConstSpan data) {
    archive::Archive ar(data, {});
    try {
        if (ar.GetU32() != kExpenseArchiveMagic) return HeadParse::Bad;
        // A text whose bytes run past the end throws. When the value matched, the catch reports
        // that as Short.
        for (int text = 0; text < 2; ++text) (void)ar.GetBytes(ar.GetStringLength());
        return HeadParse::Good;
    } catch (const archive::Error&) {
        // Only the value decides; a wide-string marker is a text the class
        // library's own reader would refuse.
        return data.size() >= 4 && bytes::GetLE32(data, 0) != kExpenseArchiveMagic ? HeadParse::Bad : HeadParse::Short;
    }
}

bool ReadExpenseArchiveHead(const std::string& path) {
    files::File f = files::File::Open(text::ToNative(text::AnsiToUtf8(path)), files::kReadWrite, files::kShareRead,
                                      files::Disposition::OpenExisting);
    if (!f) return false;
    constexpr std::size_t kPiece = 4096;
    std::vector<std::uint8_t> head;
    for (;;) {
        std::size_t at = head.size();
        head.resize(at + kPiece);
        std::size_t got = 0;
        if (!f.Read(head.data() + at, kPiece, &got)) return false;
        head.resize(at + got);
        HeadParse p = ParseExpenseArchiveHead(head);
        if (p != HeadParse::Short) return p == HeadParse::Good;
        if (got == 0) return false;  // the file ended inside the head
    }
}

}  // namespace orvo::expense
