// The album's message boxes (album/model/messages.h) shown by the toolkit:
// ui::ShowMessage, which the installed answerer answers, with the
// application's title for a box asked without a caption.
#pragma once

namespace orvo::album {

// Installs the toolkit's boxes as the album's box handler (process-wide;
// the program calls it at start, before any box can show).
void ShowBoxesThroughToolkit();

}  // namespace orvo::album
