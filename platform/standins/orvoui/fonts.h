// The UI library's two fonts (stand-in): the standard font its lists and
// texts use (ordinal 116) and the bold label font (ordinal 119), both of
// the bundled face, with their text measures. Plain values; thread-safe.
#pragma once

#include <string_view>

namespace orvo::orvoui {

struct COrvoFont {
    int points = 8;
    bool bold = false;
};

COrvoFont OUIGetStandardFont();
COrvoFont OUIGetLabelFont();
int OUITextWidth(const COrvoFont& font, std::string_view text);
int OUITextHeight(const COrvoFont& font, std::string_view text);

}  // namespace orvo::orvoui
