// A rich edit: a multi-line text in one font, possibly read-only, with its
// scroll bars; it can take a text file's bytes as they are (texts are in the
// system code page, so a file in the language's own code page shows as that
// language). Changes from code fire onChange when the text differs.
// Interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/desktop/ui/control.h"

namespace orvo::ui {

enum class ScrollBars { None, Horizontal, Vertical, Both };

class RichEdit : public Control {
public:
    RichEdit(Control* parent, std::string name) : Control(parent, std::move(name)) {}
    const char* kind() const override { return "RichEdit"; }
    const std::string& text() const { return text_; }
    void setText(std::string t);
    // Replaces the text with the file's bytes. False (the text stays) when
    // the file cannot be read; the file layer's last error tells why.
    bool loadFromFile(const std::string& path);
    // A person typing over the whole text; refused when read-only.
    bool type(const std::string& t);
    bool readOnly = false;
    ScrollBars scrollBars = ScrollBars::None;
    std::string fontName = "MS Sans Serif";
    std::function<void()> onChange;
    // `font="Arial" readOnly scrollBars=Vertical text="..."`.
    std::string dumpState() const override;
    Drive typeText(const std::string& t) override { return DriveOf(type(t)); }

private:
    std::string text_;
};

}  // namespace orvo::ui
