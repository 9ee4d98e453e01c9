// Bitmap resources and image lists of the class-library facade. A module
// registers its pictures by number (as it registers strings and dialogs);
// FindBitmapResource loads one the way LoadBitmap does, from the current
// state's resource file (its language library once loaded) first. A
// CImageList holds pictures of one size, each with a mask made from a
// transparent colour when it was added; Draw copies the pixels the mask
// keeps. Interface thread only; the pictures a table holds live as long as
// the module that registered it.
#pragma once

#include <map>
#include <vector>

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"

namespace orvo::mfc {

// A module's pictures by number.
using BitmapTable = std::map<int, graphics::Bitmap>;
void RegisterModuleBitmaps(const BitmapTable* table, const void* inModule);
// Picture `id` from the current state's resource file, else the module's
// own; null when neither has it.
const graphics::Bitmap* FindBitmapResource(int id);

inline constexpr unsigned ILC_MASK = 0x0001, ILC_COLOR24 = 0x0018;

class CImageList {
public:
    // An empty list of `cx` x `cy` pictures; false for a size below 1.
    bool Create(int cx, int cy, unsigned flags);
    // Adds a picture of the list's size; pixels of `transparent` are left
    // out of its mask (with ILC_MASK). The new index, or -1 for a picture
    // of another size or a list not made.
    int Add(const graphics::Bitmap& picture, graphics::Color transparent);
    int GetImageCount() const { return static_cast<int>(images_.size()); }
    int width() const { return cx_; }
    int height() const { return cy_; }
    // Picture `i` as added (null beyond the list).
    const graphics::Bitmap* Image(int i) const;
    // Whether pixel (x, y) of picture `i` is drawn.
    bool Opaque(int i, int x, int y) const;
    // Draws picture `i` with its top-left corner at (x, y); false for an
    // index beyond the list.
    bool Draw(graphics::Canvas& canvas, int i, int x, int y) const;

private:
    struct Entry {
        graphics::Bitmap picture;
        std::vector<bool> mask;  // row by row, true: drawn
    };
    int cx_ = 0, cy_ = 0;
    unsigned flags_ = 0;
    std::vector<Entry> images_;
};

}  // namespace orvo::mfc
