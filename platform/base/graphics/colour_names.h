// Colours written as text the way the class library writes them: the name
// of a standard colour ("clRed"), otherwise "$" and the eight upper-case
// hexadecimal digits of the value $00BBGGRR. Pure functions; thread-safe.
#pragma once

#include <string>

#include "platform/base/graphics/canvas.h"

namespace orvo::graphics {

// The 16 basic colours, clMoneyGreen, clSkyBlue, clCream and clMedGray by
// name; any other colour as "$00BBGGRR".
std::string ColorToString(Color c);

}  // namespace orvo::graphics
