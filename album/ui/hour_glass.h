// The hour-glass cursor for as long as a long operation runs: the
// application's cursor before it comes back on every way out. Interface
// thread only.
#pragma once

#include "platform/desktop/ui/application.h"

namespace orvo::album {

class HourGlass {
public:
    HourGlass() {
        if (ui::Application* app = ui::Application::current()) {
            saved_ = app->cursor;
            app->cursor = ui::Cursor::HourGlass;
        }
    }
    ~HourGlass() {
        if (ui::Application* app = ui::Application::current()) app->cursor = saved_;
    }
    HourGlass(const HourGlass&) = delete;
    HourGlass& operator=(const HourGlass&) = delete;

private:
    ui::Cursor saved_ = ui::Cursor::Default;
};

}  // namespace orvo::album
