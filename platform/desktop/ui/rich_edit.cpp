/*
 * Implements the rich edit's text changes, file loading and dump line, and also Bevel's dump line.
 */
#include "platform/desktop/ui/rich_edit.h"

#include <cstdint>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/desktop/ui/bevel.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::ui {

std::string Bevel::dumpState() const {
    // Indexed by the enum's value, so the names must follow the Shape order.
    static const char* const kShapes[] = {"Box", "Frame", "TopLine", "BottomLine", "LeftLine", "RightLine"};
    return std::string("shape=") + kShapes[static_cast<int>(shape)] +
           (style == Style::Lowered ? " lowered" : " raised");
}

void RichEdit::setText(std::string t) {
    // Equal text returns early, so onChange fires only on a real difference, even when a file is
    // reloaded.
    if (t == text_) return;
    text_ = std::move(t);
    if (onChange) onChange();
}

bool RichEdit::loadFromFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!files::ReadWholeFile(path, &bytes)) return false;
    // The bytes are taken unchanged, embedded zeros included; after a failed read the text is
    // untouched.
    setText(std::string(bytes.begin(), bytes.end()));
    return true;
}

bool RichEdit::type(const std::string& t) {
    if (readOnly || !showing() || !effectivelyEnabled()) return false;
    setText(t);
    return true;
}

std::string RichEdit::dumpState() const {
    static const char* const kBars[] = {"None", "Horizontal", "Vertical", "Both"};
    std::string s = "font=" + Quote(fontName);
    if (readOnly) s += " readOnly";
    if (scrollBars != ScrollBars::None) s += std::string(" scrollBars=") + kBars[static_cast<int>(scrollBars)];
    return s + " text=" + Quote(text_);
}

}  // namespace orvo::ui
