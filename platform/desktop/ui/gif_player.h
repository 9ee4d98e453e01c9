// The GIF player: a control that shows the frames of a GIF file one after
// another, each for its own delay, in the application's program time (so
// Application::advance and the action driver's --wait move it on). It holds
// the frames the graphics layer composes from the file; its picture size is
// the first frame's. The player owns its frames and a timer of the form it
// lies on; a player made while no application lives changes frames only
// through its timer's fire(). Interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/ui/control.h"
#include "platform/desktop/ui/controls.h"

namespace orvo::ui {

class GifPlayer : public Control {
public:
    // Frames whose file gives no delay (or one below this) are shown this
    // long, as common players do.
    static constexpr int kDefaultDelayMs = 100;
    static constexpr int kShortestDelayMs = 20;

    GifPlayer(Control* parent, std::string name);
    const char* kind() const override { return "GifPlayer"; }

    // Reads every frame of a GIF file; the player stops and shows the first
    // frame. False when the file cannot be read as a GIF: the player is
    // emptied and lastError() says why.
    bool loadFromFile(const std::string& file);
    // Empties the player (stopped, no frames).
    void clear();
    bool empty() const { return frames_.empty(); }
    const std::string& lastError() const { return lastError_; }
    const std::string& pictureFile() const { return file_; }

    // Starts or stops the animation; a single frame shows without a timer.
    void play();
    void stop();
    bool playing() const { return playing_; }

    int frameCount() const { return static_cast<int>(frames_.size()); }
    int frameIndex() const { return index_; }
    // The frame on show; an empty bitmap when the player is empty.
    const graphics::Bitmap& currentFrame() const;
    // How long each frame shows, in milliseconds.
    const std::vector<int>& delays() const { return delays_; }
    // The first frame's size; 0 when empty.
    int pictureWidth() const;
    int pictureHeight() const;

    std::string dumpState() const override;

private:
    void nextFrame();

    Timer timer_;
    std::vector<graphics::Bitmap> frames_;
    std::vector<int> delays_;
    std::string file_;
    std::string lastError_;
    int index_ = 0;
    bool playing_ = false;
};

}  // namespace orvo::ui
