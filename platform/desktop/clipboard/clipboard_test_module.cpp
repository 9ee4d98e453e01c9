// A loadable module that puts a text on the clipboard, for the test that
// host and module share one clipboard.
#include <cstring>

#include "platform/desktop/clipboard/clipboard.h"

extern "C" __attribute__((visibility("default"))) int PutTextFromModule(const char* text) {
    using namespace orvo::clipboard;
    if (!OpenClipboard(nullptr)) return 0;
    bool ok = EmptyClipboard();
    HGLOBAL h = ok ? GlobalAlloc(GHND, std::strlen(text) + 1) : nullptr;
    if (h) {
        std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
        GlobalUnlock(h);
        if (SetClipboardData(CF_TEXT, h) == nullptr) {
            GlobalFree(h);
            h = nullptr;
        }
    }
    ok = CloseClipboard() && ok;
    return ok && h != nullptr;
}
