/*
 * Registers and finds a module's bitmaps through the module resource tables, and keeps image lists
 * of same-sized pictures with per-pixel masks. Create sets the size and clears the list; Add
 * copies a picture and builds its mask; Draw and Opaque read that mask, so a list must be created
 * before pictures are added.
 */
#include "platform/desktop/mfc/image_list.h"

#include "platform/desktop/mfc/module_state.h"

namespace orvo::mfc {

void RegisterModuleBitmaps(const BitmapTable* table, const void* inModule) {
    RegisterModuleResourceTable("bitmaps", table, inModule);
}

const graphics::Bitmap* FindBitmapResource(int id) { return FindModuleResource<BitmapTable>("bitmaps", id); }

bool CImageList::Create(int cx, int cy, unsigned flags) {
    images_.clear();
    // A failed Create leaves a size of 0, which makes every later Add return -1.
    if (cx < 1 || cy < 1) {
        cx_ = cy_ = 0;
        return false;
    }
    cx_ = cx, cy_ = cy;
    flags_ = flags;
    return true;
}

int CImageList::Add(const graphics::Bitmap& picture, graphics::Color transparent) {
    if (cx_ == 0 || picture.width() != cx_ || picture.height() != cy_) return -1;
    // The mask starts all true, so without ILC_MASK every pixel is drawn.
    Entry image{picture, std::vector<bool>(static_cast<std::size_t>(cx_) * static_cast<std::size_t>(cy_), true)};
    if (flags_ & ILC_MASK) {
        for (int y = 0; y < cy_; ++y) {
            const std::uint8_t* p = picture.row(y);
            for (int x = 0; x < cx_; ++x, p += 3)
                if (p[2] == transparent.r && p[1] == transparent.g && p[0] == transparent.b)
                    image.mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(cx_) +
                               static_cast<std::size_t>(x)] = false;
        }
    }
    images_.push_back(std::move(image));
    // The new picture is last, so its index is the count less one.
    return GetImageCount() - 1;
}

const graphics::Bitmap* CImageList::Image(int i) const {
    if (i < 0 || i >= GetImageCount()) return nullptr;
    return &images_[static_cast<std::size_t>(i)].picture;
}

bool CImageList::Opaque(int i, int x, int y) const {
    if (i < 0 || i >= GetImageCount() || x < 0 || y < 0 || x >= cx_ || y >= cy_) return false;
    return images_[static_cast<std::size_t>(i)]
        .mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(cx_) + static_cast<std::size_t>(x)];
}

bool CImageList::Draw(graphics::Canvas& canvas, int i, int x, int y) const {
    const graphics::Bitmap* picture = Image(i);
    if (!picture) return false;
    for (int py = 0; py < cy_; ++py) {
        const std::uint8_t* p = picture->row(py);
        for (int px = 0; px < cx_; ++px, p += 3)
            if (Opaque(i, px, py)) canvas.SetPixel(x + px, y + py, graphics::Color{p[2], p[1], p[0]});
    }
    return true;
}

}  // namespace orvo::mfc
