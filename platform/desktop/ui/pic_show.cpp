/*
 * Runs the transition surface headlessly: execute() builds one white frame the size of the client
 * area and draws the picture at the corner or centred. It stores what it showed in fields kept
 * apart from picture and style, so later changes only affect the next execute(). Each call is also
 * appended to a bounded log.
 */
#include "platform/desktop/ui/pic_show.h"

#include <algorithm>

#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::ui {

std::string PicShow::effectName(int effect) {
    if (effect < 0 || effect > kLastEffect) return {};
    return "Effect " + std::to_string(effect);
}

PicShow::PicShow(Control* parent, std::string name) : Control(parent, std::move(name)) {}

void PicShow::Picture::loadFromFile(const std::string& file) {
    graphics::Bitmap b = graphics::LoadPicture(file);
    // The picture is loaded into a local first, so a throw from LoadPicture leaves the old bitmap
    // and file as they were.
    bitmap_ = std::move(b);
    file_ = file;
}

void PicShow::Picture::assign(graphics::Bitmap bitmap) {
    bitmap_ = std::move(bitmap);
    file_.clear();
}

void PicShow::setStyle(int effect) { style_ = std::clamp(effect, 0, kLastEffect); }

void PicShow::clear() {
    frame_ = graphics::Bitmap();
    shown_ = false;
}

void PicShow::execute() {
    if (onStart) onStart();
    const graphics::Bitmap& pic = picture.bitmap();
    frame_ = graphics::Bitmap(std::max(0, width()), std::max(0, height()));
    int x = 0, y = 0;
    if (center) {
        // Centring a 4x3 picture in a 10x8 surface puts it at (3, 2); an 11-wide picture gives (10
        // - 11) / 2 = 0.
        x = (frame_.width() - pic.width()) / 2;
        y = (frame_.height() - pic.height()) / 2;
    }
    graphics::Canvas(frame_).Draw(x, y, pic);
    shown_ = true;
    shownFile_ = picture.file();
    shownWidth_ = pic.width();
    shownHeight_ = pic.height();
    shownEffect_ = style_;
    // The oldest entry is dropped before the new one is appended, so the log never holds more than
    // kLogLimit entries.
    if (log_.size() >= kLogLimit) log_.pop_front();
    log_.push_back(Execution{picture.file(), style_, step, delay, threaded});
}

std::string PicShow::dumpState() const {
    if (!shown_) return "empty";
    std::string s = shownFile_.empty() ? std::string("bitmap") : "picture=" + Quote(text::FileNamePart(shownFile_));
    return s + " " + std::to_string(shownWidth_) + "x" + std::to_string(shownHeight_) +
           " effect=" + std::to_string(shownEffect_);
}

}  // namespace orvo::ui
