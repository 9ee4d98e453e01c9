/*
 * Wraps a printer device context in a job sequence: beginDoc starts the document and its first
 * page, newPage ends one page and starts the next, and endDoc closes both. A device failure aborts
 * the job and raises EPrinter. Settings change only between jobs, and each change rebuilds the
 * device context. PrinterCanvas reaches the context through its owner on every call and sets its
 * font first, and the set-up dialog edits the settings of the shared Printer() object.
 */
#include "platform/desktop/ui/printer.h"

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::ui {

// ---- canvas --------------------------------------------------------------------------

printer::DeviceContext& PrinterCanvas::device() {
    // The context is looked up through the owner on each call, so the canvas follows a context
    // rebuilt by setSettings; the font is set only when it differs from the device's.
    printer::DeviceContext& dc = *owner_.dc_;
    const printer::Font want{font.name, font.color, font.height, font.bold};
    if (!(dc.CurrentFont() == want)) dc.SetFont(want);
    return dc;
}

void PrinterCanvas::textOut(int x, int y, std::string_view text) { device().TextOut(x, y, text); }
int PrinterCanvas::textWidth(std::string_view text) { return device().TextWidth(text); }
int PrinterCanvas::textHeight(std::string_view text) { return device().TextHeight(text); }
void PrinterCanvas::stretchDraw(const graphics::Rect& r, const graphics::Bitmap& bitmap) {
    device().StretchBitmap(r, bitmap);
}

// ---- printer object ------------------------------------------------------------------

PrinterObject::PrinterObject() : dc_(std::make_unique<printer::DeviceContext>(settings_)) {}

bool PrinterObject::printing() const { return dc_->Printing(); }

// Replacing the context below is why a job in progress is refused first.
void PrinterObject::setSettings(const printer::Settings& s) {
    if (printing()) throw EPrinter("Printing in progress");
    settings_ = s;
    dc_ = std::make_unique<printer::DeviceContext>(settings_);
}

// Goes through setSettings, so it also throws while printing.
void PrinterObject::setOrientation(printer::Orientation o) {
    printer::Settings s = settings_;
    s.orientation = o;
    setSettings(s);
}

int PrinterObject::pageWidth() const { return dc_->PageWidth(); }
int PrinterObject::pageHeight() const { return dc_->PageHeight(); }

void PrinterObject::failed() {
    dc_->AbortDoc();
    page_ = 0;
    const std::string& why = dc_->FailureReason();
    // With reason R the message reads "Printing failed on P. R", where P is the printer name; with
    // no reason it ends after the period.
    throw EPrinter("Printing failed on " + settings_.printer + "." + (why.empty() ? "" : " " + why));
}

void PrinterObject::beginDoc() {
    if (printing()) throw EPrinter("Printing in progress");
    // The page count becomes 1 only when both steps succeed; otherwise failed() leaves it at 0 and
    // throws.
    if (!dc_->StartDoc(title) || !dc_->StartPage()) failed();
    page_ = 1;
}

void PrinterObject::newPage() {
    if (!printing()) throw EPrinter("Printer is not currently printing");
    if (!dc_->EndPage() || !dc_->StartPage()) failed();
    ++page_;
}

void PrinterObject::endDoc() {
    if (!printing()) throw EPrinter("Printer is not currently printing");
    // The job file and the log failure are recorded only after the document has ended without
    // failure.
    if (!dc_->EndPage() || !dc_->EndDoc()) failed();
    page_ = 0;
    lastJob_ = dc_->JobFile();
    lastLogFailure_ = dc_->LogFailure();
}

void PrinterObject::abort() {
    // Does not check printing(), so it can be called with no job running.
    dc_->AbortDoc();
    page_ = 0;
}

PrinterObject& Printer() {
    static PrinterObject* object = new PrinterObject;  // lives as long as the program
    return *object;
}

// ---- printer set-up dialog ------------------------------------------------------------

bool PrinterSetupDialog::execute() {
    PrinterObject& p = Printer();
    Form dialog("PrinterSetupDialog");
    dialog.caption = "Print Setup";
    dialog.borderStyle = BorderStyle::Dialog;
    dialog.position = Position::MainFormCenter;
    dialog.setBounds(0, 0, 420, 260);
    Label printerLabel{&dialog, "PrinterLabel", "&Name:"};
    ComboBox printerBox{&dialog, "Printer"};
    printerBox.items = printer::PrinterNames();
    Label paperLabel{&dialog, "PaperLabel", "Si&ze:"};
    ComboBox paperBox{&dialog, "Paper"};
    for (const printer::Paper& paper : printer::Papers()) paperBox.items.push_back(paper.name);
    RadioGroup orientationGroup{&dialog, "Orientation", "Orientation", {"P&ortrait", "L&andscape"}};
    Button ok{&dialog, "OK", "OK", Result::Ok};
    Button cancel{&dialog, "Cancel", "Cancel", Result::Cancel};
    ok.isDefault = true;
    cancel.isCancel = true;

    auto indexOf = [](const std::vector<std::string>& items, const std::string& item) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i] == item) return static_cast<int>(i);
        // A name that is not in the list selects the first entry.
        return 0;
    };
    printerBox.setItemIndex(indexOf(printerBox.items, p.settings().printer));
    paperBox.setItemIndex(indexOf(paperBox.items, p.settings().paper));
    orientationGroup.setItemIndex(p.orientation() == printer::Orientation::Landscape ? 1 : 0);
    // Any result other than OK leaves the settings as they were.
    if (dialog.showModal() != Result::Ok) return false;

    printer::Settings chosen = p.settings();
    // Boxes left with no selection keep the current printer or paper.
    if (printerBox.itemIndex() >= 0) chosen.printer = printerBox.items[printerBox.itemIndex()];
    if (paperBox.itemIndex() >= 0) chosen.paper = paperBox.items[paperBox.itemIndex()];
    chosen.orientation =
        orientationGroup.itemIndex() == 1 ? printer::Orientation::Landscape : printer::Orientation::Portrait;
    // Throws EPrinter if a job is in progress, even though the dialog has already closed with OK.
    p.setSettings(chosen);
    return true;
}

}  // namespace orvo::ui
