// Frame databases that the handheld's backup brought to the desktop, turned
// into the frame bitmaps the albums' pictures name. The folder is the
// suite's backup of every handheld database, so only the frame library's own
// databases (type and creator at header offsets 60 and 64) are converted;
// the others are passed over without a word.
//
// Plain functions over files; no state. Interface thread (the failure
// callback shows a box).
#pragma once

#include <functional>
#include <string>

namespace orvo::album {

// Every "*.pdb" file of `backupFolder` (by name, ignoring case) that is a
// frame database becomes `frameFolder`/<its database name>.bmp through the
// frame library. The database name is the first 32 bytes up to the first
// zero, a Windows-1252 text mapped to a file name by the album files' safe
// mapping, so it never leaves `frameFolder`. `failed` gets the file name
// (Windows-1252) of each database that cannot be opened, holds fewer than
// 32 bytes, has an empty name or one the mapping refuses (nothing is written
// for those), or that the library answers with -1, -4 or -9 to -11; an
// error the library raises goes to `failed` too and is passed on. Empty
// folder names convert nothing.
void ConvertHandheldFrames(const std::string& backupFolder, const std::string& frameFolder,
                           const std::function<void(const std::string& fileName)>& failed);

}  // namespace orvo::album
