// Image::loadFromFile apart from the other controls: it is what brings the
// picture decoders (and the image libraries they use) into a program, so a
// program whose windows never load a picture file does not map those
// libraries at every start.
#include "platform/base/graphics/picture.h"
#include "platform/desktop/ui/controls.h"

namespace orvo::ui {

void Image::loadFromFile(const std::string& file) {
    graphics::Bitmap b = graphics::LoadPicture(file);
    picture = std::move(b);
    file_ = file;
    pw_ = picture.width();
    ph_ = picture.height();
}

}  // namespace orvo::ui
