// The agreement text's loading and its display in each code page the
// launcher uses: arbitrary bytes as the file on the disc.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/codepage.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo;
    static const std::string file = orvo::text::JoinPath(root::PrivateTemp(), "agreement_fuzz.txt");
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!files::WriteWholeFile(file, std::vector<std::uint8_t>(data, data + size))) return 0;
    launcher::TForm1 form;
    if (!form.RichEdit1.loadFromFile(file) || form.RichEdit1.text() != bytes) __builtin_trap();
    for (int cp : {1252, 936, 950}) {
        text::SetSystemCodePage(cp);
        (void)text::Utf8ToCodePage(bytes, cp);  // the bytes as UTF-8 typed into the page
        std::string utf8 = text::CodePageToUtf8(bytes, cp);
        std::string back = text::Utf8ToCodePage(utf8, cp);
        // What a page holds survives the way there and back.
        if (text::CodePageToUtf8(back, cp) != utf8 && utf8.find("\xEF\xBF\xBD") == std::string::npos && cp != 1252)
            __builtin_trap();
        (void)ui::DumpText(form);
    }
    text::SetSystemCodePage(1252);
    return 0;
}
