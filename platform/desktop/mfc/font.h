// Fonts of the class-library facade: LOGFONT, the font object CFont, and the
// font of a dialog (its template's face and point size). A window keeps a
// pointer to the font set on it (CWnd::SetFont); the font object must live
// as long as the window uses it, as with the system. A label shown in a font
// of weight 700 or more is drawn bold (the dump says "bold").
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::mfc {

inline constexpr int LF_FACESIZE = 32;
inline constexpr int FW_NORMAL = 400, FW_BOLD = 700;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;

struct LOGFONT {
    std::int32_t lfHeight = 0;  // negative: the character height in pixels
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

class CFont {
public:
    // False for a null description or a font already made.
    bool CreateFontIndirect(const LOGFONT* lf);
    // The description; 0 (nothing written) when no font was made.
    int GetLogFont(LOGFONT* lf) const;
    bool DeleteObject();
    bool IsCreated() const { return created_; }

private:
    LOGFONT lf_;
    bool created_ = false;
};

// The description of a dialog font: face, point size at 96 pixels per inch
// (height negative), normal weight, default character set.
LOGFONT DialogLogFont(const std::string& face, int pointSize);

}  // namespace orvo::mfc
