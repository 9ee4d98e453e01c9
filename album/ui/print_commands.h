// PrintCommands: printing pictures. The selected picture alone, centred on a
// landscape page, or every picture of the album on show as a grid of
// columns over as many landscape pages as needed, with the album's name
// above, the date, time and album title below and page numbers (the
// annotations). Pages go to the program's printer object; the printer
// set-up chooses its printer, paper and orientation. Holds the session, the
// window (which refuses to close while a job runs) and the controls it
// drives; calls the slide show and the Zumlink commands. Interface thread
// only.
#pragma once

#include "album/model/album_session.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/printer.h"

namespace orvo::album {

class TMainConvFrame;
class SlideShowRunner;
class ZumlinkCommands;

class PrintCommands {
public:
    explicit PrintCommands(TMainConvFrame& frame);

    void PrintImageClick();
    // The system's printer set-up ("P&rinter Setup ..."): its choice is the
    // printer object's from then on.
    void PrinterSetup1Click();

private:
    AlbumSession& session_;
    AlbumStore& store_;
    ui::Application& app_;
    ui::Form& window_;
    ui::ListView& albumList_;
    ui::ProgressDialog& progressDialog_;
    ui::PrinterSetupDialog& printerSetupDialog_;
    SlideShowRunner& slideShow_;
    ZumlinkCommands& zumlink_;
};

}  // namespace orvo::album
