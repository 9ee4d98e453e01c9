// The printer of this machine: one printer, "Orvo Printer", with Letter and
// A4 paper at 300 dots per inch, in portrait or landscape. A document drawn
// on its device context becomes one PDF file, written through the file
// layer's durable replacement when the document ends, as
// "<data root>/printers/Orvo Printer/job-NNNN.pdf" (the next free number),
// with a line for it appended to "jobs.log" beside it. A document that fails
// or is aborted leaves no file; one that ends without a page leaves none
// either (its EndDoc succeeds).
//
// Device units are printer dots: a Letter page is 2550 x 3300 (portrait) or
// 3300 x 2550 (landscape) units, 612 x 792 points. Text is real PDF text in
// the bundled DejaVu Sans (every face name maps to it), measured and drawn
// unhinted, so widths are the same on every machine. A bitmap stretched into
// a rectangle is embedded once at its own size and scaled without filtering
// (nearest neighbour, as the plain stretch).
//
// While a test asks for it, every call a device context takes is recorded
// (the last document's calls); faults can be injected: the next StartDoc,
// or the n-th EndPage from now, fails.
//
// Texts are in the system code page. A DeviceContext belongs to one thread;
// the font, its measures, the recording and the faults are process-wide and
// locked.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"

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
    enum class Kind { StartDoc, StartPage, EndPage, EndDoc, AbortDoc, Font, Text, Image, Rectangle, Line };
    Kind kind = Kind::StartDoc;
    graphics::Rect rect;                  // Text: its cell (left, top, left + width, top + height); Image: the target
    std::string text;                     // StartDoc: the title; Text: the text; Font: the face name
    int fontHeight = 0;                   // Font: the height as set; Text: the cell height it was drawn with
    int imageWidth = 0, imageHeight = 0;  // Image: the bitmap's size
    int penWidth = 0;                     // Rectangle, Line: the pen's width (0: no pen)
    bool filled = false;                  // Rectangle: filled with a brush
    graphics::Color brush{};              // Rectangle: the brush's colour when filled
};

// A pen as the system's: solid, `width` device units wide; width 0 draws
// nothing.
struct Pen {
    int width = 1;
    graphics::Color color = graphics::kBlack;
};
// A brush: solid in `color`, or hollow (fills nothing).
struct Brush {
    bool hollow = false;
    graphics::Color color{255, 255, 255};
};

// DrawText's flags, with the system's values.
inline constexpr unsigned DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                          DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
                          DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_EDITCONTROL = 0x2000;
// GetDeviceCaps's indexes.
inline constexpr int HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90;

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
    // `outputFile` (native path) replaces the job folder's next file;
    // `copies` (below 1 counts as 1) is noted in the job's log line, the
    // file holding the pages once.
    [[nodiscard]] bool StartDoc(const std::string& title, const std::string& outputFile = "", int copies = 1);
    [[nodiscard]] bool StartPage();
    [[nodiscard]] bool EndPage();
    [[nodiscard]] bool EndDoc();
    void AbortDoc();
    // A document is open (StartDoc done, EndDoc or AbortDoc not yet).
    bool Printing() const;
    int PagesDone() const;
    // The file the last EndDoc wrote (native path); empty before.
    const std::string& JobFile() const { return jobFile_; }
    // Why the last StartDoc or EndDoc failed, in the system's words
    // ("There is not enough space on the disk."); empty when no call of
    // the system failed (a document drawn wrongly, a fault a test set).
    const std::string& FailureReason() const { return failure_; }
    // Set when the last EndDoc wrote its job but not the job's line in
    // "jobs.log": the log's path and the reason. The log is then as it was.
    const std::string& LogFailure() const { return logFailure_; }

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

    // The pen and brush Rectangle and Line draw with; a new context has a
    // 1-unit black pen and a white brush.
    void SetPen(const Pen& pen) { pen_ = pen; }
    void SetBrush(const Brush& brush) { brush_ = brush; }
    const Pen& CurrentPen() const { return pen_; }
    const Brush& CurrentBrush() const { return brush_; }
    // The rectangle filled with the brush and framed with the pen, the
    // frame inside `r`; an empty rectangle draws nothing.
    void Rectangle(const graphics::Rect& r);
    void Line(int x0, int y0, int x1, int y1);
    // Text in `r` as the system's DrawText: one line (DT_SINGLELINE,
    // aligned left, centred or right, and top, centred or bottom), or lines
    // broken at "\n" and, with DT_WORDBREAK, between words (a word wider
    // than `r` is broken between characters); tabs become spaces. Gives the
    // height of the text; with DT_CALCRECT draws nothing and sets `r`'s
    // bottom (and its right, to the widest line) to what the text needs.
    int DrawText(std::string_view text, graphics::Rect& r, unsigned flags);
    // The lines DrawText makes of `text` in `width` with `flags`.
    std::vector<std::string> BreakText(std::string_view text, int width, unsigned flags) const;
    // HORZRES and VERTRES: the page; LOGPIXELSX and LOGPIXELSY: the dots
    // per inch; 0 for any other index.
    int GetDeviceCaps(int index) const;

private:
    struct Doc;
    void Record(Call c);
    void Fail();
    Settings settings_;
    Font font_;
    // The current font's advance of each byte, while the system code page
    // has one character a byte; null until first asked for.
    mutable const struct ByteAdvances* advances_ = nullptr;
    Pen pen_;
    Brush brush_;
    std::unique_ptr<Doc> doc_;
    std::string jobFile_;
    std::string failure_, logFailure_;
    // Keeps the last error's text as the failure's reason; false.
    bool SystemFailure();
};

// ---- test hooks ---------------------------------------------------------------------
// The next StartDoc fails.
void FailNextStartDocForTesting();
// The n-th EndPage from now (1 = the next) fails.
void FailNthEndPageForTesting(int n);
void ResetFaultsForTesting();
// Recording on (off at the start, and after ResetFaultsForTesting is not
// changed): every call from now on is recorded.
void RecordCallsForTesting(bool on);
// The calls of the last document started (from its StartDoc on) while
// recording was on.
std::vector<Call> LastDocCallsForTesting();
// Recording on for as long as it lives.
class ScopedCallRecordingForTesting {
public:
    ScopedCallRecordingForTesting() { RecordCallsForTesting(true); }
    ~ScopedCallRecordingForTesting() { RecordCallsForTesting(false); }
    ScopedCallRecordingForTesting(const ScopedCallRecordingForTesting&) = delete;
    ScopedCallRecordingForTesting& operator=(const ScopedCallRecordingForTesting&) = delete;
};

}  // namespace orvo::printer
