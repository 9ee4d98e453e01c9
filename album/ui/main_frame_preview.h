// The main window's preview as its picture views and the slide show share it
// (defined in main_frame_views.cpp): the size texts, the still picture in
// Image2, the GIF in the player, and the PictureTable entry of a file or of a
// detail row. Interface thread only.
#pragma once

#include <string>

#include "album/ui/main_frame.h"

namespace orvo::album {

inline constexpr char kSizeText[] = "Image size : %d X %d Pixels";
inline constexpr char kSizeFailed[] = "Read Image width and height failed !";
inline constexpr char kSelectionText[] = "Total seleted %d file(s),total size: %d bytes";

// "Image size : W X H Pixels".
std::string SizeText(int w, int h);
// The file's name ends in ".gif" (any case).
bool IsGifFile(const std::string& file);
// A still picture into Image2 (made visible; the player and the transition
// surface hidden) with its size text; a file that cannot be read shows the
// "Bad Image !" bitmap and its text instead (false).
bool ShowStill(TMainConvFrame& f, const std::string& file);
// A GIF into the player, playing, with the size of its first frame (Image2
// emptied and hidden); with `play` false (GIFs not supported) the player is
// emptied and the size text cleared. A GIF that cannot be read gives the
// error "Unsupported Gif format !" (false).
bool ShowGif(TMainConvFrame& f, const std::string& file, bool play);
// The entry whose temporary file is `file`; -1 none.
int EntryOfFile(const TMainConvFrame& f, const std::string& file);

}  // namespace orvo::album
