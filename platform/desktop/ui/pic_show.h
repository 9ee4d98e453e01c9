// The transition surface: a control that shows a picture with one of 151
// numbered transition effects (0 to 150, named "Effect 0" to "Effect 150"),
// as the class library's pack component does on the real system.
//
// Headless, execute() runs at once on the interface thread whatever
// `threaded` says (so busy() is false after it): it clears the surface's
// frame (its client size, white) and draws the picture unscaled at
// ((W - w) / 2, (H - h) / 2), truncated toward zero, when `center` is set,
// else at (0, 0). That is the last frame of every transition; the frames
// between are the effect's own and are not drawn. `step` and `delay` are
// taken as given and only logged. Every execute() is logged (file, effect,
// step, delay, threaded), the oldest entries dropped past kLogLimit; the dump
// shows `picture="NAME" WxH effect=N` for the frame on show.
//
// The surface owns its picture and frame. Interface thread only.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/ui/control.h"

namespace orvo::ui {

class PicShow : public Control {
public:
    static constexpr int kLastEffect = 150;
    static constexpr std::size_t kLogLimit = 4096;
    // "Effect N" for 0..150, "" otherwise.
    static std::string effectName(int effect);

    PicShow(Control* parent, std::string name);
    const char* kind() const override { return "PicShow"; }

    // The picture the next execute() shows.
    class Picture {
    public:
        // Reads any picture the graphics layer reads; raises
        // graphics::PictureError, keeping what it held, when it cannot.
        void loadFromFile(const std::string& file);
        // A picture made in memory (no file).
        void assign(graphics::Bitmap bitmap);
        const graphics::Bitmap& bitmap() const { return bitmap_; }
        const std::string& file() const { return file_; }
        bool empty() const { return bitmap_.empty(); }

    private:
        graphics::Bitmap bitmap_;
        std::string file_;
    };
    Picture picture;

    bool threaded = true;
    int step = 4;
    int delay = 10;
    bool center = false;
    // The effect the next execute() uses; set values are kept inside 0..150.
    int style() const { return style_; }
    void setStyle(int effect);

    bool busy() const { return false; }
    void stop() {}
    // The surface shows nothing until the next execute().
    void clear();
    void repaint() {}
    // Shows the picture with the current effect (see above). onStart fires
    // first, as the component's start event does.
    void execute();
    std::function<void()> onStart;

    // The frame on show (empty after clear()), the picture and effect it
    // shows.
    const graphics::Bitmap& frame() const { return frame_; }
    bool empty() const { return !shown_; }

    struct Execution {
        std::string file;  // "" for a picture made in memory
        int effect = 0;
        int step = 0;
        int delay = 0;
        bool threaded = false;
        bool operator==(const Execution&) const = default;
    };
    const std::deque<Execution>& executions() const { return log_; }
    void clearExecutionsForTesting() { log_.clear(); }

    std::string dumpState() const override;

private:
    int style_ = 0;
    graphics::Bitmap frame_;
    bool shown_ = false;
    std::string shownFile_;
    int shownWidth_ = 0, shownHeight_ = 0, shownEffect_ = 0;
    std::deque<Execution> log_;
};

}  // namespace orvo::ui
