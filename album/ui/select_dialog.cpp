/*
 * Builds the pattern dialog, runs it modally and matches names against a pattern. AskSelectPattern
 * creates a TFSelected, reads Edit1 only after OK, then destroys the dialog. MatchWildcard
 * upper-cases both strings and compares them position by position.
 */
#include "album/ui/select_dialog.h"

#include <algorithm>

#include "platform/base/text/text.h"

namespace orvo::album {

TFSelected::TFSelected() : Form("TFSelected") {
    caption = "Expand Selection";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::MainFormCenter;
    setBounds(0, 0, 260, 120);
    Label1.setBounds(8, 12, 120, 13);
    Edit1.setBounds(8, 30, 236, 21);
    Edit1.maxLength = kSelectPatternMaxLength;
    Button1.setBounds(44, 62, 75, 25);
    Button1.isDefault = true;
    Button2.setBounds(136, 62, 75, 25);
    Button2.isCancel = true;
}

std::optional<std::string> AskSelectPattern() {
    TFSelected dialog;
    dialog.create();
    const ui::Result r = dialog.showModal();
    std::optional<std::string> pattern;
    if (r == ui::Result::Ok) pattern = dialog.Edit1.text();
    // The dialog is destroyed after either answer, so the edit's text has to be read before this
    // call.
    dialog.destroy();
    return pattern;
}

bool MatchWildcard(const std::string& nameIn, const std::string& patternIn) {
    const std::string name = text::Upper(nameIn), pattern = text::Upper(patternIn);
    // Only the first min(name, pattern) positions are compared one to one; whatever is longer is
    // judged after the loop.
    const std::size_t common = std::min(name.size(), pattern.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (pattern[i] == '*') return true;
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    // Example: "ABC" against "A?" passes the loop but fails here because the name is longer; "A"
    // against "A*?" matches through the tail check.
    if (pattern.size() < name.size()) return false;
    return std::all_of(pattern.begin() + static_cast<std::ptrdiff_t>(common), pattern.end(),
                       [](char c) { return c == '*' || c == '?'; });
}

}  // namespace orvo::album
