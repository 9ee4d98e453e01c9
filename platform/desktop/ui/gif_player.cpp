/*
 * Loads every frame of a GIF with its own delay and steps through the frames on a timer that is
 * re-armed with each new frame's delay. loadFromFile starts from clear(), so a failed load leaves
 * the player empty and stopped, with the exception text in lastError_. Delays under
 * kShortestDelayMs become kDefaultDelayMs, and delays_ is sized to frames_, so index_ is valid in
 * both vectors. play arms the timer only for two or more frames, and nextFrame wraps index_ past
 * the last frame back to 0.
 */
#include "platform/desktop/ui/gif_player.h"

#include "platform/base/graphics/picture.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::ui {

GifPlayer::GifPlayer(Control* parent, std::string name)
    : Control(parent, name), timer_(this, name + "Frames", kDefaultDelayMs, false) {
    // The timer's tick is the only thing that moves the player on to the next frame.
    timer_.onTimer = [this] { nextFrame(); };
}

bool GifPlayer::loadFromFile(const std::string& file) {
    clear();
    try {
        graphics::GifAnimation a = graphics::LoadGifAnimation(file);
        frames_ = std::move(a.frames);
        delays_.clear();
        // A file delay of 300 is kept, while 0 or 10 becomes 100; exactly 20 is kept, because the
        // test is strictly below.
        for (int d : a.delays) delays_.push_back(d < kShortestDelayMs ? kDefaultDelayMs : d);
        // Frames with no delay of their own get the default, and delays beyond the frame count are
        // dropped.
        delays_.resize(frames_.size(), kDefaultDelayMs);
        file_ = file;
        return true;
    } catch (const std::exception& e) {
        // Cleared again because the first clear() ran before anything was loaded, and this also
        // wipes any partly filled vectors; lastError_ is set after the clear, since clear()
        // empties it.
        clear();
        lastError_ = e.what();
        return false;
    }
}

void GifPlayer::clear() {
    stop();
    frames_.clear();
    delays_.clear();
    file_.clear();
    lastError_.clear();
    index_ = 0;
}

void GifPlayer::play() {
    // With nothing loaded, playing_ stays false.
    if (frames_.empty()) return;
    playing_ = true;
    // A single frame counts as playing but never arms the timer, so its index stays 0.
    if (frames_.size() > 1) {
        // Uses the current frame's delay, so after stop() and play() the frame on show gets its
        // full delay again.
        timer_.setInterval(static_cast<unsigned>(delays_[static_cast<std::size_t>(index_)]));
        timer_.setEnabled(true);
    }
}

void GifPlayer::stop() {
    playing_ = false;
    timer_.setEnabled(false);
}

void GifPlayer::nextFrame() {
    if (frames_.size() < 2) return;
    // With 3 frames, index 2 wraps to 0.
    index_ = (index_ + 1) % static_cast<int>(frames_.size());
    // The next tick comes after the new frame's own delay.
    timer_.setEnabled(false);
    timer_.setInterval(static_cast<unsigned>(delays_[static_cast<std::size_t>(index_)]));
    timer_.setEnabled(true);
}

const graphics::Bitmap& GifPlayer::currentFrame() const {
    // The empty bitmap is static, so the reference returned for an empty player stays valid.
    static const graphics::Bitmap kNone;
    return frames_.empty() ? kNone : frames_[static_cast<std::size_t>(index_)];
}

int GifPlayer::pictureWidth() const { return frames_.empty() ? 0 : frames_.front().width(); }
int GifPlayer::pictureHeight() const { return frames_.empty() ? 0 : frames_.front().height(); }

std::string GifPlayer::dumpState() const {
    if (frames_.empty()) return "empty";
    // The frame number is 1-based: index_ 1 of 3 prints "frame=2/3".
    std::string s = "picture=" + Quote(text::FileNamePart(file_)) + " " + std::to_string(pictureWidth()) + "x" +
                    std::to_string(pictureHeight()) + " frame=" + std::to_string(index_ + 1) + "/" +
                    std::to_string(frames_.size());
    if (playing_) s += " playing";
    return s;
}

}  // namespace orvo::ui
