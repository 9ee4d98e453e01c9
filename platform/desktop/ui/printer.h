// The class library's printer object over the machine's printer
// (platform/desktop/printer): Printer() is the one object of the program. It holds
// the printer set-up's choice (printer, paper, orientation) from one job to
// the next, runs a document (beginDoc, newPage, endDoc, abort) and gives its
// canvas, whose font, text and stretched pictures go to the page in device
// units. "Arial" and every other face are measured and drawn with the
// bundled DejaVu Sans.
//
// A printer failure (the document cannot start, a page cannot be finished,
// the job cannot be written) ends the document with no job file and raises
// EPrinter "Printing failed on <printer>.". The printer set-up dialog runs
// through the answerer like every dialog. Interface thread only.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"
#include "platform/desktop/printer/printer.h"
#include "platform/desktop/ui/control.h"

namespace orvo::ui {

class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PrinterObject;

// The printer's canvas: valid while a document is open (measuring works at
// any time).
class PrinterCanvas {
public:
    struct FontSpec {
        std::string name = "Arial";
        graphics::Color color = graphics::kBlack;
        // Device units: positive is the cell height, negative the character
        // height. The default is 8 points at 300 dots per inch.
        int height = -33;
        bool bold = false;
    };
    FontSpec font;

    void textOut(int x, int y, std::string_view text);
    int textWidth(std::string_view text);
    int textHeight(std::string_view text);
    // The whole bitmap stretched into `r` (the plain stretch).
    void stretchDraw(const graphics::Rect& r, const graphics::Bitmap& bitmap);

private:
    friend class PrinterObject;
    explicit PrinterCanvas(PrinterObject& owner) : owner_(owner) {}
    printer::DeviceContext& device();
    PrinterObject& owner_;
};

class PrinterObject {
public:
    PrinterObject();
    PrinterObject(const PrinterObject&) = delete;
    PrinterObject& operator=(const PrinterObject&) = delete;

    // The set-up's choice; the orientation may change only between documents
    // (EPrinter "Printing in progress" otherwise).
    const printer::Settings& settings() const { return settings_; }
    void setSettings(const printer::Settings& s);
    printer::Orientation orientation() const { return settings_.orientation; }
    void setOrientation(printer::Orientation o);

    // The document's title (the job's title).
    std::string title;
    int pageWidth() const;
    int pageHeight() const;
    // The page being drawn, from 1; 0 between documents.
    int pageNumber() const { return page_; }
    bool printing() const;

    // Starts a document on its first page.
    void beginDoc();
    // Finishes the page and starts the next.
    void newPage();
    // Finishes the last page and writes the job.
    void endDoc();
    // Ends the document without a job file (nothing when none is open).
    void abort();
    PrinterCanvas& canvas() { return canvas_; }
    // The file the last endDoc wrote (native path).
    const std::string& lastJobFile() const { return lastJob_; }
    // After endDoc: the printer's job log and why the job's line could not
    // be added to it (empty when it was).
    const std::string& lastLogFailure() const { return lastLogFailure_; }

private:
    friend class PrinterCanvas;
    [[noreturn]] void failed();
    printer::Settings settings_;
    std::unique_ptr<printer::DeviceContext> dc_;  // a measuring one between documents
    PrinterCanvas canvas_{*this};
    int page_ = 0;
    std::string lastJob_, lastLogFailure_;
};

// The program's printer object.
PrinterObject& Printer();

// The system's printer set-up dialog: execute() runs a modal form
// "PrinterSetupDialog" ("Print Setup") with the combo boxes Printer and
// Paper and the radio group Orientation ("Portrait", "Landscape"), starting
// at Printer()'s settings, through the answerer (--fill Paper=A4 --answer
// OK). OK makes the choice Printer()'s (true); anything else changes
// nothing (false).
class PrinterSetupDialog : public Component {
public:
    PrinterSetupDialog(Component* owner, std::string name) : Component(owner, std::move(name)) {}
    const char* kind() const override { return "PrinterSetupDialog"; }
    bool execute();
};

}  // namespace orvo::ui
