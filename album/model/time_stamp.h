// The time stamp a picture can carry: its date drawn into the JPEG file in
// bold yellow near the bottom right corner. A pure function over one file.
#pragma once

#include <string>

namespace orvo::album {

// Where the stamp's text cell starts, from the picture's right and bottom
// edges.
inline constexpr int kStampRight = 68;
inline constexpr int kStampBottom = 16;

// Draws `text` (Windows-1252) into the JPEG file: bold DejaVu Sans at the
// canvas's default size, yellow on a transparent background, its top-left
// corner at (width - 68, height - 16); the file is saved again as JPEG at
// quality 90 through a temporary file renamed over it, its attributes
// kept. False, with the file as it was, when it is missing, cannot be
// decoded or cannot be written.
bool StampTextOnJpeg(const std::string& file, const std::string& text);

}  // namespace orvo::album
