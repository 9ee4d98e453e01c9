// Feeds arbitrary bytes as a note record's data through the note entry,
// the sketch decoder, drawing, the list row's title cut and the clipboard: no input may read out of
// bounds, crash or hang. The first byte picks the flags word so that every
// layout is reached often.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/notepad/note_list.h"
#include "modules/notepad/note_window.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/text/text.h"
#include "platform/desktop/clipboard/clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo;
    using namespace orvo::notepad;
    if (size == 0) return 0;
    std::vector<std::uint8_t> record(data + 1, data + size);
    if (record.size() >= 30) record[29] = static_cast<std::uint8_t>(data[0] & 7);

    std::vector<std::uint8_t> out(kSketchBytes);
    DecodeSketch(out.data(), record);

    CDbRecord r;
    // Any record: the entry reads what it holds.
    (void)r.SetData(static_cast<std::uint32_t>(record.size()), record.data());
    r.SetPrivate(data[0] & 8 ? 1 : 0);
    CNoteEntry entry(&r);
    char title[kTitleBufferSize];
    entry.GetTitle(title, sizeof title);
    entry.GetTitle(title, 1 + data[0] % 8);
    entry.DecodeNoteDateTime();
    std::unique_ptr<NoteSketch> sketch;
    entry.DecodeNoteRecord(&sketch);

    // A list holding this one note, as the list model holds it.
    NoteList list;
    list.open = 1;
    list.notes.push_back(std::make_unique<CNoteEntry>(&r));
    list.noteCount = 1;
    list.unlocked = data[0] & 16 ? 1 : 0;
    list.unlockedNote = 0;
    graphics::Bitmap full(170, 360), half(91, 91);
    graphics::Canvas fc(full), hc(half);
    DrawSketch(&list, 0, fc, -3, 5, -1, -1, true);
    DrawSketch(&list, 0, hc, 0, 0, 91, 91, false);
    // The list row's title cut, in a double-byte code page too: the cut
    // text is a prefix of the title and never ends on a lead byte.
    std::string shown = NoteTitleOrTime(&list, 0);
    BlankControlChars(shown.data());
    const auto width = [](const std::string& t) { return static_cast<int>(t.size()) * 5; };
    for (int cp : {1252, 932}) {
        text::SetSystemCodePage(cp);
        const std::string cut = CutNoteTitle(shown, data[0] * 2, "...", width);
        const bool whole = cut == shown;
        const std::string kept = whole ? cut : cut.substr(0, cut.size() - 3);
        if (kept.size() > shown.size() || shown.compare(0, kept.size(), kept) != 0) __builtin_trap();
        std::size_t i = 0;
        while (i < kept.size())
            i += text::IsLeadByte(static_cast<std::uint8_t>(kept[i])) && i + 1 < shown.size() ? 2 : 1;
        if (!whole && i != kept.size()) __builtin_trap();
    }
    text::SetSystemCodePage(1252);
    NoteDateText(&list, 0);
    int owner = 0;
    CopyNoteToClipboard(&list, 0, &owner);
    clipboard::ResetForTesting();
    return 0;
}
