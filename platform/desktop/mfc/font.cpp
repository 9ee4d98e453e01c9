/*
 * Keeps a copy of a LOGFONT as a font object that can be made once, read back and deleted, and
 * builds the description of a dialog font from a face and point size.
 */
#include "platform/desktop/mfc/font.h"

#include <cstring>

namespace orvo::mfc {

bool CFont::CreateFontIndirect(const LOGFONT* lf) {
    if (!lf || created_) return false;
    lf_ = *lf;
    // The copied face name is always ended, even if the caller's was not.
    lf_.lfFaceName[LF_FACESIZE - 1] = '\0';
    created_ = true;
    return true;
}

int CFont::GetLogFont(LOGFONT* lf) const {
    if (!lf || !created_) return 0;
    *lf = lf_;
    return static_cast<int>(sizeof(LOGFONT));
}

bool CFont::DeleteObject() {
    if (!created_) return false;
    created_ = false;
    lf_ = LOGFONT{};
    return true;
}

LOGFONT DialogLogFont(const std::string& face, int pointSize) {
    LOGFONT lf;
    // Points to pixels at 96 per inch, rounded as MulDiv rounds.
    lf.lfHeight = -((pointSize * 96 + 36) / 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return lf;
}

}  // namespace orvo::mfc
