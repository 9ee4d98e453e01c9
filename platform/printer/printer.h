// The printer of this machine: one printer, "Orvo Printer", with Letter and
// A4 paper at 300 dots per inch, in portrait or landscape. A document drawn
// on its device context becomes one PDF file, written through the file
// layer's durable replacement when the document ends, as
// "<data root>/printers/Orvo Printer/job-NNNN.pdf" (the next free number),
// with a line for it appended to "jobs.log" beside it. A document that fails
// or is aborted leaves no file.
//
// Device units are printer dots: a Letter page is 2550 x 3300 (portrait) or
// 3300 x 2550 (landscape) units, 612 x 792 points. Text is real PDF text in
// the bundled DejaVu Sans (every face name maps to it), measured and drawn
// unhinted, so widths are the same on every machine. A bitmap stretched into
// a rectangle is embedded once at its own size and scaled without filtering
// (nearest neighbour, as the plain stretch).
//
// Every call a device context takes is recorded for tests (the last
// document's calls), and faults can be injected: the next StartDoc, or the
// n-th EndPage from now, fails.
//
// Texts are in the system code page. A DeviceContext belongs to one thread;
// the font, the recording and the faults are process-wide and locked.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"

namespace orvo::printer {

inline constexpr const char* kPrinterName = "Orvo Printer";
inline constexpr int kDotsPerInch = 300;

// A paper size, portrait: device units and points.
struct Paper {
    const char* name;
    int width, height;
    double widthPt, heightPt;
};
// Letter first (the default), then A4.
const std::vector<Paper>& Papers();
// nullptr for a name that is none of them (case ignored).
const Paper* FindPaper(std::string_view name);
std::vector<std::string> PrinterNames();

// The system's orientation numbers.
enum class Orientation { Portrait = 1, Landscape = 2 };

// What the printer set-up chooses.
struct Settings {
    std::string printer = kPrinterName;
    std::string paper = "Letter";
    Orientation orientation = Orientation::Portrait;
    bool operator==(const Settings&) const = default;
};

// A font as a device context takes it. `height` in device units: positive
// is the cell height (ascent plus descent), negative the character height
// (the em), as the system's logical fonts have it.
struct Font {
    std::string name = "Arial";
    graphics::Color color = graphics::kBlack;
    int height = -50;
    bool bold = false;
    bool operator==(const Font&) const = default;
};

// One call on a device context, as recorded.
struct Call {
    enum class Kind { StartDoc, StartPage, EndPage, EndDoc, AbortDoc, Font, Text, Image };
    Kind kind = Kind::StartDoc;
    graphics::Rect rect;  // Text: its cell (left, top, left + width, top + height); Image: the target
    std::string text;     // StartDoc: the title; Text: the text; Font: the face name
    int fontHeight = 0;   // Font: the height as set; Text: the cell height it was drawn with
    int imageWidth = 0, imageHeight = 0;  // Image: the bitmap's size
};

// The printer's job folder, created on demand.
std::string JobFolder();

class DeviceContext {
public:
    explicit DeviceContext(const Settings& settings);
    // Aborts a document still open.
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    const Settings& settings() const { return settings_; }
    // The page in device units, after the orientation.
    int PageWidth() const;
    int PageHeight() const;

    // A document: StartDoc, then pages (StartPage ... EndPage), then EndDoc,
    // which writes the job file. Each gives false on failure; after one the
    // document is over (nothing more is drawn, no file is written).
    // `outputFile` (native path) replaces the job folder's next file.
    [[nodiscard]] bool StartDoc(const std::string& title, const std::string& outputFile = "");
    [[nodiscard]] bool StartPage();
    [[nodiscard]] bool EndPage();
    [[nodiscard]] bool EndDoc();
    void AbortDoc();
    // A document is open (StartDoc done, EndDoc or AbortDoc not yet).
    bool Printing() const;
    int PagesDone() const;
    // The file the last EndDoc wrote (native path); empty before.
    const std::string& JobFile() const { return jobFile_; }

    void SetFont(const Font& font);
    const Font& CurrentFont() const { return font_; }
    // Text with its cell's top-left corner at (x, y), in the font's colour.
    void TextOut(int x, int y, std::string_view text);
    int TextWidth(std::string_view text) const;
    // The cell height of the font (as the system gives any text's extent).
    int TextHeight(std::string_view text) const;
    // The whole bitmap stretched into `r`; an empty or inverted rectangle
    // or an empty bitmap draws nothing.
    void StretchBitmap(const graphics::Rect& r, const graphics::Bitmap& bitmap);

private:
    struct Doc;
    void Record(Call c);
    void Fail();
    Settings settings_;
    Font font_;
    std::unique_ptr<Doc> doc_;
    std::string jobFile_;
};

// ---- test hooks ---------------------------------------------------------------------
// The next StartDoc fails.
void FailNextStartDocForTesting();
// The n-th EndPage from now (1 = the next) fails.
void FailNthEndPageForTesting(int n);
void ResetFaultsForTesting();
// The calls of the last document started (from its StartDoc on).
std::vector<Call> LastDocCallsForTesting();

}  // namespace orvo::printer
