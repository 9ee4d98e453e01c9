// A bevel: a sunken or raised line or frame that only separates parts of a
// window; it fires nothing. Interface thread only.
#pragma once

#include <string>

#include "platform/desktop/ui/control.h"

namespace orvo::ui {

class Bevel : public Control {
public:
    enum class Shape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine };
    enum class Style { Lowered, Raised };
    Bevel(Control* parent, std::string name, Shape shape = Shape::Box, Style style = Style::Lowered)
        : Control(parent, std::move(name)), shape(shape), style(style) {
        tabStop = false;
    }
    const char* kind() const override { return "Bevel"; }
    Shape shape;
    Style style;
    // "shape=TopLine lowered".
    std::string dumpState() const override;
};

}  // namespace orvo::ui
