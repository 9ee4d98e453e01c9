// The album program's About box, TfAbout: the program's version facts read
// from its version block, and a short report of the machine (computer and
// user name, processor speed, system version and build, physical memory);
// "System Info" starts the system-information tool. Also the version block
// Pictorin registers at its start. Interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

class TfAbout : public ui::Form {
public:
    TfAbout();

    // Drawn at this opacity of 255, over the picture BackgroundTile repeated
    // from the box's top left corner.
    int AlphaBlendValue = 230;
    graphics::Bitmap BackgroundTile;
    ui::Panel Panel1{this, "Panel1"};  // sunken, around the picture
    ui::Image Image1{&Panel1, "Image1"};
    ui::Label Label1{this, "Label1"};
    ui::Label Label2{this, "Label2"};
    ui::Label Label3{this, "Label3"};
    ui::Label Label5{this, "Label5"};
    ui::Label Label6{this, "Label6"};
    ui::Label Label7{this, "Label7"};
    ui::Label Label8{this, "Label8"};
    ui::Label Label9{this, "Label9"};
    ui::Label Label10{this, "Label10"};
    ui::Button Button1{this, "Button1", "&OK", ui::Result::Ok};
    ui::Button Button2{this, "Button2", "System Info"};

    void FormCreate();
    void Button2Click();

    // The box's background as the screen shows it where the box covers
    // `behind` (what lies under the box, as large as the box): the tile
    // repeated, blended over `behind` at AlphaBlendValue.
    graphics::Bitmap BackgroundOver(const graphics::Bitmap& behind) const;
};

// One value of the running program's version block ("CompanyName",
// "ProductVersion", ...) in its first translation; "" when missing.
std::string ReadVersionValue(const std::string& name);
// The processor's speed in MHz from its time-stamp counter over 500 ms.
std::uint32_t MeasureCpuSpeed();
// The system's name from its version information (and, on the NT line, its
// product type).
std::string WindowsVersionText();
// The system-information tool's path from the registry; true when that
// file exists.
bool FindSystemInfoTool(std::string* path);

// Registers Pictorin's version block under the running program's file.
void RegisterPictorinVersion();

}  // namespace orvo::album
