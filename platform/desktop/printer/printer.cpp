/*
 * Prints to PDF files with cairo. A DeviceContext, given the page settings, draws text,
 * rectangles, lines and bitmaps in device dots scaled to points; StartDoc, StartPage, EndPage and
 * EndDoc must come in that order. Pages stream through a write callback into a replacement file
 * that EndDoc commits, named job-NNNN.pdf in the printer's job folder when no output is given, and
 * entered in jobs.log. Text uses one bundled font opened once through FreeType, whose Windows cell
 * metrics turn font heights into em sizes; under code page 1252, widths come from cached per-byte
 * advances. A process-wide hook set can fail StartDoc or EndPage and record document and drawing
 * calls for tests.
 */
#include "platform/desktop/printer/printer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <freetype/freetype.h>
#include <freetype/tttables.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/base/faults/faults.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/codepage.h"
#include "platform/base/text/text.h"

namespace orvo::printer {
namespace {

// Device units to points.
constexpr double kPointsPerDot = 72.0 / kDotsPerInch;

// ---- faults and the recording -----------------------------------------------------

struct Hooks {
    // Guards the fail switches and `calls`; the recording flag is atomic and read without it.
    std::mutex mu;
    faults::FailSwitch<> failStartDoc;
    faults::FailSwitch<> failEndPage;
    // Read without the lock on every call: recording is off in production.
    std::atomic<bool> recording{false};
    // Cleared at each recorded StartDoc, so it holds the calls of the last document begun.
    std::vector<Call> calls;
};
Hooks& TheHooks() {
    static Hooks h;
    return h;
}

// ---- the bundled font ------------------------------------------------------------------

// One face of the bundled font, for cairo and for its metrics. Made once and
// kept for the process (cairo's font caches refer to it).
struct Face {
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo = nullptr;
    // A face that opens overwrites all three values, so these remain only on a face that did not
    // open, which face() refuses.
    double unitsPerEm = 2048;
    double ascent = 1901, descent = 483;  // the system's cell: its ascent and descent
};

class Fonts {
public:
    static Fonts& Get() {
        static Fonts* fonts = new Fonts;  // never destroyed: cairo may hold the faces until the end
        return *fonts;
    }
    const Face& face(bool bold) const {
        const Face& f = bold ? bold_ : regular_;
        if (!f.cairo)
            throw std::runtime_error(std::string("the printer's font is missing: ") + graphics::FontFilePath());
        return f;
    }
    cairo_font_options_t* options() const { return options_; }

private:
    Fonts() {
        // If FreeType cannot start, no face opens and every face() call throws.
        if (FT_Init_FreeType(&lib_) != 0) return;
        Open(regular_, graphics::FontFilePath());
        Open(bold_, graphics::BoldFontFilePath());
        options_ = cairo_font_options_create();
        // With hinting and hinted metrics off, advances scale linearly with size and add up glyph
        // by glyph, which the byte-advance tables rely on.
        cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    }
    void Open(Face& f, const char* path) {
        if (FT_New_Face(lib_, path, 0, &f.ft) != 0) {
            f.ft = nullptr;
            return;
        }
        f.unitsPerEm = f.ft->units_per_EM;
        // The system's cell is the OS/2 table's Windows ascent and descent.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.ft, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
            f.ascent = os2->usWinAscent;
            f.descent = os2->usWinDescent;
        } else {
            f.ascent = f.ft->ascender;
            f.descent = -f.ft->descender;
        }
        // The cairo face keeps using the FreeType face, and neither is released.
        f.cairo = cairo_ft_font_face_create_for_ft_face(f.ft, 0);
    }
    FT_Library lib_ = nullptr;
    Face regular_, bold_;
    cairo_font_options_t* options_ = nullptr;
};

// The em size of a font in device units.
double EmOf(const Font& font, const Face& face) {
    // A positive height is a cell height (ascent plus descent) and is scaled to the em. With 2048
    // units, 1901 ascent and 483 descent, 100 gives 100 * 2048 / 2384 ≈ 85.9. A negative height is
    // the em itself: -50 gives 50.
    if (font.height >= 0) return font.height * face.unitsPerEm / (face.ascent + face.descent);
    return -static_cast<double>(font.height);
}

int CellHeightOf(const Font& font, const Face& face) {
    if (font.height >= 0) return font.height;
    // The reverse of EmOf: -50 gives 50 * 2384 / 2048 ≈ 58.2, so 58.
    return static_cast<int>(std::lround(-font.height * (face.ascent + face.descent) / face.unitsPerEm));
}

void ApplyFont(cairo_t* cr, const Font& font) {
    const Fonts& fonts = Fonts::Get();
    const Face& face = fonts.face(font.bold);
    cairo_set_font_face(cr, face.cairo);
    // The size is in device dots, since the document's context is scaled from dots to points.
    cairo_set_font_size(cr, EmOf(font, face));
    cairo_set_font_options(cr, fonts.options());
}

// A context of its own for measuring text, unscaled, in device units.
std::mutex& MeasureLock() {
    static std::mutex mu;  // device contexts of several threads share it
    return mu;
}
double MeasureWidthLocked(const Font& font, std::string_view utf8) {
    // A 1 x 1 surface and context made once and reused; callers must hold MeasureLock.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    ApplyFont(cr, font);
    cairo_text_extents_t ext;
    const std::string z(utf8);
    cairo_text_extents(cr, z.c_str(), &ext);
    // The advance, not the ink box, so trailing spaces count toward the width.
    return ext.x_advance;
}
double MeasureWidth(const Font& font, std::string_view text) {
    std::lock_guard<std::mutex> lock(MeasureLock());
    // The text arrives in the system code page and is measured as UTF-8.
    return MeasureWidthLocked(font, text::SystemToUtf8(text));
}

// ---- the job folder ------------------------------------------------------------------

// The number after the highest "job-NNNN.pdf" in the folder.
int NextJobNumber(const std::string& folder) {
    int highest = 0;
    for (const files::FindData& e : files::FindAll(text::JoinPath(folder, "job-*.pdf"), 0)) {
        int n = 0;
        // Names that do not parse are skipped. job-0003.pdf and job-0010.pdf give 11; a folder
        // with no jobs gives 1.
        if (std::sscanf(e.name.c_str(), "job-%d.pdf", &n) == 1 && n > highest) highest = n;
    }
    return highest + 1;
}

Call MakeCall(Call::Kind kind, graphics::Rect rect = {}, std::string text = {}) {
    Call c;
    c.kind = kind;
    c.rect = rect;
    c.text = std::move(text);
    return c;
}

const Paper& PaperOf(const Settings& s) {
    const Paper* p = FindPaper(s.paper);
    // An unknown paper name falls back to the first paper, Letter.
    return p ? *p : Papers().front();
}

}  // namespace

const std::vector<Paper>& Papers() {
    // Sizes in device dots, then in points: 612 / 72 = 8.5 inches, and 2550 / 8.5 = 300 dots an
    // inch.
    static const std::vector<Paper> papers = {
        {"Letter", 2550, 3300, 612.0, 792.0},
        {"A4", 2480, 3508, 595.276, 841.89},
    };
    return papers;
}

const Paper* FindPaper(std::string_view name) {
    for (const Paper& p : Papers())
        if (text::EqualsNoCase(name, p.name)) return &p;
    return nullptr;
}

std::vector<std::string> PrinterNames() { return {kPrinterName}; }

std::string JobFolder() {
    std::string folder = text::JoinPath(root::Sub("printers"), kPrinterName);
    // The last check covers a folder that another process made between the first check and the
    // create.
    if (!files::DirectoryExists(folder) && !files::CreateDirectories(folder, 0700) && !files::DirectoryExists(folder))
        throw std::runtime_error("the printer's job folder cannot be made: " + folder);
    return folder;
}

// ---- the device context ---------------------------------------------------------------

// A document: the PDF goes to a temporary file beside where the job will
// lie as cairo finishes each page (so memory does not grow with the
// pages), and takes the job's place at EndDoc; a document that does not
// end well leaves no file.
struct DeviceContext::Doc {
    std::string title;
    std::string output;
    std::string folder;
    int copies = 1;
    // The job's file, written beside its place; dropped unfinished, it goes.
    files::Replacement file;
    bool writeFailed = false;
    std::uint32_t writeError = 0;  // the file layer's code for the write that failed
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // True between StartPage and EndPage; drawing is done only while it is.
    bool pageOpen = false;
    int pages = 0;
    // The font last set on `cr`: set again only when another is drawn with.
    bool fontSet = false;
    Font font;
    // An unfinished document closes here and its uncommitted replacement file goes with it.
    ~Doc() { Close(); }
    // Ends the drawing and the PDF; false when it could not all be written.
    bool Close() {
        // The context is destroyed first. Finishing the surface then emits the last PDF bytes
        // through Write, so a write failure there still shows in the result.
        if (cr) cairo_destroy(cr);
        cr = nullptr;
        bool ok = true;
        if (surface) {
            cairo_surface_finish(surface);
            ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        // A failed write counts even when cairo's own status is success.
        return ok && !writeFailed;
    }
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
        auto* doc = static_cast<Doc*>(closure);
        // Once a write fails, later chunks are refused without writing, so the file never has a
        // gap with later bytes after it. Only the first failure's code is kept.
        if (doc->writeFailed || !files::WriteFully(doc->file.file(), data, length)) {
            if (!doc->writeFailed) doc->writeError = files::GetLastError();
            doc->writeFailed = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }
};

// Unhinted text advances add up glyph by glyph (the toy text calls place
// each glyph at the sum of the advances before it, with no kerning), so a
// text's width in a single-byte code page is the sum of its bytes'.
struct ByteAdvances {
    // Indexed by the byte's value in the system code page; each entry is in device dots.
    std::array<double, 256> of{};
};

namespace {

// The byte advances of a font, made once per face and size and kept.
const ByteAdvances* AdvancesOf(const Font& font) {
    const Face& face = Fonts::Get().face(font.bold);
    // Keyed by weight and em size, so a positive and a negative height that give the same em share
    // one table.
    const auto key = std::make_pair(font.bold, EmOf(font, face));
    // Held for the whole build: MeasureWidthLocked uses the shared context, and the same lock
    // guards the map.
    std::lock_guard<std::mutex> lock(MeasureLock());
    static std::map<std::pair<bool, double>, std::unique_ptr<ByteAdvances>> made;
    // The first lookup of a key inserts a null entry, which is then filled below.
    std::unique_ptr<ByteAdvances>& a = made[key];
    if (!a) {
        a = std::make_unique<ByteAdvances>();
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            a->of[static_cast<std::size_t>(b)] = MeasureWidthLocked(font, text::SystemToUtf8(std::string_view(&c, 1)));
        }
    }
    // Tables are never freed, so the pointer a DeviceContext caches in `advances_` stays valid.
    return a.get();
}

bool Recording() { return TheHooks().recording.load(std::memory_order_relaxed); }

}  // namespace

DeviceContext::DeviceContext(const Settings& settings) : settings_(settings) {}

DeviceContext::~DeviceContext() {
    // Destroying a context that is still printing aborts the document: AbortDoc is recorded and no
    // file is left.
    if (doc_) AbortDoc();
}

int DeviceContext::PageWidth() const {
    const Paper& p = PaperOf(settings_);
    // Landscape swaps the paper's width and height.
    return settings_.orientation == Orientation::Landscape ? p.height : p.width;
}

int DeviceContext::PageHeight() const {
    const Paper& p = PaperOf(settings_);
    return settings_.orientation == Orientation::Landscape ? p.width : p.height;
}

void DeviceContext::Record(Call c) {
    Hooks& h = TheHooks();
    // Recording is checked before the lock, so calls cost no locking while it is off.
    if (!Recording()) return;
    std::lock_guard<std::mutex> lock(h.mu);
    if (c.kind == Call::Kind::StartDoc) h.calls.clear();
    h.calls.push_back(std::move(c));
}

// Drops the document without recording AbortDoc; the unfinished file goes with it.
void DeviceContext::Fail() { doc_.reset(); }

bool DeviceContext::Printing() const { return doc_ != nullptr; }
int DeviceContext::PagesDone() const { return doc_ ? doc_->pages : 0; }

bool DeviceContext::StartDoc(const std::string& title, const std::string& outputFile, int copies) {
    // One document at a time. A second StartDoc fails and leaves the earlier failure text as it
    // was.
    if (doc_) return false;
    failure_.clear();
    logFailure_.clear();
    // Recorded even when the fault switch then fails the start.
    Record(MakeCall(Call::Kind::StartDoc, {}, title));
    {
        Hooks& h = TheHooks();
        std::lock_guard<std::mutex> lock(h.mu);
        // Take uses up the armed failure, so a retry can succeed.
        if (h.failStartDoc.Take()) return false;
    }
    auto doc = std::make_unique<Doc>();
    doc->title = title;
    doc->output = outputFile;
    // A count of zero or less becomes 1; copies only reach the log.
    doc->copies = copies > 0 ? copies : 1;
    try {
        // JobFolder throws when it cannot make the folder, and its message becomes the failure
        // text.
        doc->folder = outputFile.empty() ? JobFolder() : text::FolderPart(outputFile);
    } catch (const std::exception& e) {
        failure_ = e.what();
        return false;
    }
    // An output given without a folder part, such as "out.pdf", goes to the current folder.
    if (doc->folder.empty()) doc->folder = ".";
    // A job of the folder's own is numbered once it is whole (EndDoc).
    doc->file = files::Replacement::Begin(
        text::JoinPath(doc->folder, outputFile.empty() ? std::string("job.pdf") : text::FileNamePart(outputFile)));
    // A replacement that cannot begin gives the system's error text.
    if (!doc->file) return SystemFailure();
    const Paper& p = PaperOf(settings_);
    const bool landscape = settings_.orientation == Orientation::Landscape;
    // The page size in points, swapped for landscape. The closure is the Doc itself, which stays
    // at the same address after its owner moves into `doc_`.
    doc->surface = cairo_pdf_surface_create_for_stream(Doc::Write, doc.get(), landscape ? p.heightPt : p.widthPt,
                                                       landscape ? p.widthPt : p.heightPt);
    cairo_pdf_surface_set_metadata(doc->surface, CAIRO_PDF_METADATA_TITLE, text::SystemToUtf8(title).c_str());
    cairo_pdf_surface_set_metadata(doc->surface, CAIRO_PDF_METADATA_CREATOR, kPrinterName);
    doc->cr = cairo_create(doc->surface);
    // The local document is destroyed on return, taking its file; the failure text stays empty.
    if (cairo_status(doc->cr) != CAIRO_STATUS_SUCCESS) return false;
    // From here on, every drawing coordinate is in device dots.
    cairo_scale(doc->cr, kPointsPerDot, kPointsPerDot);
    doc_ = std::move(doc);
    // Cleared only when a document starts, so a failed start keeps the last job's file name.
    jobFile_.clear();
    return true;
}

bool DeviceContext::StartPage() {
    // A StartPage while a page is open fails.
    if (!doc_ || doc_->pageOpen) return false;
    Record(MakeCall(Call::Kind::StartPage));
    doc_->pageOpen = true;
    return true;
}

bool DeviceContext::EndPage() {
    if (!doc_ || !doc_->pageOpen) return false;
    Record(MakeCall(Call::Kind::EndPage));
    {
        Hooks& h = TheHooks();
        std::lock_guard<std::mutex> lock(h.mu);
        if (h.failEndPage.Take()) {
            // An injected failure ends printing, so later page and document calls fail.
            Fail();
            return false;
        }
    }
    // cairo writes each finished page through Write, so memory does not hold the whole document.
    cairo_show_page(doc_->cr);
    doc_->pageOpen = false;
    ++doc_->pages;
    return true;
}

bool DeviceContext::EndDoc() {
    if (!doc_) return false;
    Record(MakeCall(Call::Kind::EndDoc));
    // Moved out first, so every return below ends printing; returning with it destroys the
    // uncommitted file.
    std::unique_ptr<Doc> doc = std::move(doc_);
    // Ending with a page still open fails and discards the document.
    if (doc->pageOpen) return false;
    if (!doc->Close()) {
        // Only a write failure sets the failure text; a cairo error leaves it empty.
        if (doc->writeError != 0) failure_ = files::ErrorText(doc->writeError);
        return false;
    }
    // Nothing was printed: no job (a PDF always has a page, which would be
    // a blank one the log does not count).
    if (doc->pages == 0) return true;

    const std::string& folder = doc->folder;
    // A lock file in the job folder makes the numbering, the commit and the log update one step
    // against other processes.
    files::StateLock lock(text::JoinPath(folder, ".lock"), true);
    if (!lock.ok()) return SystemFailure();
    if (doc->output.empty()) {
        char name[32];
        // At least four digits: 7 gives job-0007.pdf and 12345 gives job-12345.pdf; both fit the
        // buffer.
        std::snprintf(name, sizeof name, "job-%04d.pdf", NextJobNumber(folder));
        if (!doc->file.CommitAsNew(name)) return SystemFailure();
    } else if (!doc->file.Commit()) {
        return SystemFailure();
    }
    // Either the committed numbered file or the output path the caller gave.
    const std::string target = doc->output.empty() ? doc->file.target() : doc->output;
    // A person reads the log; a job is in it only once its file is whole.
    const std::string log = text::JoinPath(folder, "jobs.log");
    std::string lines;
    // A log that cannot be read is left as it is, never rewritten with
    // this line alone; the job itself is done either way.
    const bool read = files::ReadWholeFile(log, &lines) || files::IsNotFound(files::GetLastError());
    if (!read) lines.clear();
    // For example: job-0007.pdf title=<escaped title> pages=2 copies=1.
    lines += text::FileNamePart(target) + " title=" + root::EscapeText(doc->title) +
             " pages=" + std::to_string(doc->pages) + " copies=" + std::to_string(doc->copies) + "\n";
    // A log failure goes to `logFailure_` while EndDoc still returns true, since the job's file is
    // already committed.
    if (!read || !files::WriteWholeFile(log, lines))
        logFailure_ =
            log + (read ? " cannot be written: " : " cannot be read: ") + files::ErrorText(files::GetLastError());
    jobFile_ = target;
    return true;
}

bool DeviceContext::SystemFailure() {
    // Reads the last error at once, before anything else can change it.
    failure_ = files::ErrorText(files::GetLastError());
    return false;
}

void DeviceContext::AbortDoc() {
    if (!doc_) return;
    Record(MakeCall(Call::Kind::AbortDoc));
    // Resetting drops the uncommitted file.
    doc_.reset();
}

void DeviceContext::SetFont(const Font& font) {
    // Only weight and height select the face and size, so only they invalidate the cached
    // advances; the name and colour do not.
    if (!(font.bold == font_.bold && font.height == font_.height)) advances_ = nullptr;
    font_ = font;
    // The font name is recorded but never used for drawing.
    if (!Recording()) return;
    Call c = MakeCall(Call::Kind::Font, {}, font.name);
    c.fontHeight = font.height;
    Record(std::move(c));
}

int DeviceContext::TextWidth(std::string_view text) const {
    // Outside code page 1252, bytes do not map one to one to glyphs, so the whole text is measured
    // under the shared lock.
    if (text::SystemCodePage() != 1252) return static_cast<int>(std::lround(MeasureWidth(font_, text)));
    if (!advances_) advances_ = AdvancesOf(font_);
    double width = 0;
    for (unsigned char c : text) {
        // Counting stops at the first NUL byte.
        if (c == 0) break;  // where the text calls' texts end
        width += advances_->of[c];
    }
    // Rounded once at the end: three bytes of 10.4 dots give 31.2, so 31, not 30.
    return static_cast<int>(std::lround(width));
}

// Every text gives the cell height, whatever its content.
int DeviceContext::TextHeight(std::string_view) const { return CellHeightOf(font_, Fonts::Get().face(font_.bold)); }

void DeviceContext::TextOut(int x, int y, std::string_view text) {
    const Face& face = Fonts::Get().face(font_.bold);
    if (Recording()) {
        const int cell = CellHeightOf(font_, face);
        // The recorded box spans the measured width and the cell height, even when nothing is
        // printed.
        Call c = MakeCall(Call::Kind::Text, {x, y, x + TextWidth(text), y + cell}, std::string(text));
        c.fontHeight = cell;
        Record(std::move(c));
    }
    if (!doc_ || !doc_->pageOpen || text.empty()) return;
    cairo_t* cr = doc_->cr;
    // The font is set on the context only when weight or height differ from the last one set.
    if (!doc_->fontSet || doc_->font.bold != font_.bold || doc_->font.height != font_.height) {
        ApplyFont(cr, font_);
        doc_->fontSet = true;
        doc_->font = font_;
    }
    cairo_set_source_rgb(cr, font_.color.r / 255.0, font_.color.g / 255.0, font_.color.b / 255.0);
    // `y` is the cell's top, so the baseline is one scaled ascent below it. At height 100, 85.9 *
    // 1901 / 2048 ≈ 79.7, so 80.
    const double ascent = std::round(EmOf(font_, face) * face.ascent / face.unitsPerEm);
    cairo_move_to(cr, x, y + ascent);
    const std::string utf8 = text::SystemToUtf8(text);
    cairo_show_text(cr, utf8.c_str());
}

void DeviceContext::StretchBitmap(const graphics::Rect& r, const graphics::Bitmap& bitmap) {
    // Recorded before any check, with the bitmap's own size.
    Call c = MakeCall(Call::Kind::Image, r);
    c.imageWidth = bitmap.width();
    c.imageHeight = bitmap.height();
    Record(std::move(c));
    // Nothing is drawn for an empty bitmap or a rectangle with no area.
    if (!doc_ || !doc_->pageOpen || bitmap.empty() || r.width() <= 0 || r.height() <= 0) return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap.width(), bitmap.height());
    // A surface that could not be made is destroyed, and nothing is drawn.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    // Flushed before its pixel bytes are written directly, and marked dirty afterward, so cairo
    // sees the new data.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* src = bitmap.row(y);
        // Each cairo row starts at `stride`. The source's three bytes per pixel are taken as blue,
        // green, red, and packed into the 0x00RRGGBB word of RGB24.
        auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < bitmap.width(); ++x, src += 3)
            dst[x] = (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[1]} << 8) | src[0];
    }
    cairo_surface_mark_dirty(image);
    cairo_t* cr = doc_->cr;
    cairo_save(cr);
    cairo_translate(cr, r.left, r.top);
    // Maps the bitmap's pixel grid onto the target rectangle.
    cairo_scale(cr, static_cast<double>(r.width()) / bitmap.width(), static_cast<double>(r.height()) / bitmap.height());
    cairo_set_source_surface(cr, image, 0, 0);
    // Nearest sampling keeps scaled pixels as sharp blocks.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, bitmap.width(), bitmap.height());
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

void DeviceContext::Rectangle(const graphics::Rect& r) {
    // An empty or inverted rectangle is neither recorded nor drawn, unlike a line.
    if (r.right <= r.left || r.bottom <= r.top) return;
    Call c = MakeCall(Call::Kind::Rectangle, r);
    // A negative pen width is recorded as 0.
    c.penWidth = pen_.width > 0 ? pen_.width : 0;
    c.filled = !brush_.hollow;
    if (c.filled) c.brush = brush_.color;
    Record(std::move(c));
    if (!doc_ || !doc_->pageOpen) return;
    cairo_t* cr = doc_->cr;
    if (!brush_.hollow) {
        cairo_set_source_rgb(cr, brush_.color.r / 255.0, brush_.color.g / 255.0, brush_.color.b / 255.0);
        cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
        cairo_fill(cr);
    }
    if (pen_.width > 0) {
        // The frame lies inside the rectangle, as the system's inside pens.
        const double w = std::min({static_cast<double>(pen_.width), r.width() / 2.0, r.height() / 2.0});
        cairo_set_source_rgb(cr, pen_.color.r / 255.0, pen_.color.g / 255.0, pen_.color.b / 255.0);
        cairo_set_line_width(cr, w);
        cairo_rectangle(cr, r.left + w / 2, r.top + w / 2, r.width() - w, r.height() - w);
        cairo_stroke(cr);
    }
}

void DeviceContext::Line(int x0, int y0, int x1, int y1) {
    Call c = MakeCall(Call::Kind::Line, {x0, y0, x1, y1});
    c.penWidth = pen_.width > 0 ? pen_.width : 0;
    Record(std::move(c));
    // A line with no pen width is still recorded but not drawn.
    if (!doc_ || !doc_->pageOpen || pen_.width <= 0) return;
    cairo_t* cr = doc_->cr;
    cairo_set_source_rgb(cr, pen_.color.r / 255.0, pen_.color.g / 255.0, pen_.color.b / 255.0);
    cairo_set_line_width(cr, pen_.width);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

namespace {

// The lines of a text as DrawText breaks them into `width`.
std::vector<std::string> BreakLines(const DeviceContext& dc, std::string_view text, int width, unsigned flags) {
    std::string t;
    for (char ch : text) {
        // A tab becomes eight spaces with DT_EXPANDTABS, else one space; carriage returns are
        // dropped.
        if (ch == '\t')
            t += (flags & DT_EXPANDTABS) ? "        " : " ";
        else if (ch != '\r')
            t += ch;
    }
    std::vector<std::string> lines;
    // Single-line text turns newlines into spaces and is never broken, however wide.
    if (flags & DT_SINGLELINE) {
        for (char& ch : t)
            if (ch == '\n') ch = ' ';
        lines.push_back(t);
        return lines;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = t.find('\n', start);
        const std::string para = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Without DT_WORDBREAK, each paragraph is one line however wide.
        if (!(flags & DT_WORDBREAK) || dc.TextWidth(para) <= width) {
            lines.push_back(para);
        } else {
            std::string line;
            std::size_t i = 0;
            while (i < para.size()) {
                // Words are split at single spaces, so a run of spaces gives empty words.
                std::size_t end = para.find(' ', i);
                if (end == std::string::npos) end = para.size();
                const std::string word = para.substr(i, end - i);
                const std::string joined = line.empty() ? word : line + " " + word;
                if (dc.TextWidth(joined) <= width) {
                    line = joined;
                } else if (!line.empty()) {
                    lines.push_back(line);
                    line.clear();
                    // `i` is unchanged, so the same word is tried again on the emptied line.
                    continue;  // the word again, on a line of its own
                } else {
                    // A word wider than the line: as many characters as fit (at least one).
                    std::size_t n = 1;
                    while (n < word.size() && dc.TextWidth(word.substr(0, n + 1)) <= width) ++n;
                    lines.push_back(word.substr(0, n));
                    i += n;
                    continue;
                }
                // Skips the space after the word.
                i = end + 1;
            }
            // The last partial line is kept; an empty one only when no line has been made yet.
            if (!line.empty() || lines.empty()) lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

std::vector<std::string> DeviceContext::BreakText(std::string_view text, int width, unsigned flags) const {
    return BreakLines(*this, text, width, flags);
}

int DeviceContext::DrawText(std::string_view text, graphics::Rect& r, unsigned flags) {
    // Every line advances by the cell height.
    const int lineHeight = TextHeight("X");
    const std::vector<std::string> lines = BreakLines(*this, text, r.width(), flags);
    const int height = lineHeight * static_cast<int>(lines.size());
    if (flags & DT_CALCRECT) {
        int widest = 0;
        for (const std::string& l : lines) widest = std::max(widest, TextWidth(l));
        // Broken multi-line text keeps the rectangle's width; otherwise the width becomes that of
        // the widest line.
        if (!(flags & DT_WORDBREAK) || (flags & DT_SINGLELINE)) r.right = r.left + widest;
        r.bottom = r.top + height;
        // DT_CALCRECT only measures and draws nothing.
        return height;
    }
    int y = r.top;
    if (flags & DT_SINGLELINE) {
        // Vertical placement applies only to single-line text: height 100 with lines of 58 gives
        // top + 21.
        if (flags & DT_VCENTER)
            y = r.top + (r.height() - lineHeight) / 2;
        else if (flags & DT_BOTTOM)
            y = r.bottom - lineHeight;
    }
    for (const std::string& l : lines) {
        // Without DT_NOCLIP, drawing stops at the first line that would cross the bottom, but the
        // first line is always drawn.
        if (!(flags & DT_NOCLIP) && !(flags & DT_SINGLELINE) && y + lineHeight > r.bottom && y != r.top) break;
        const int w = TextWidth(l);
        int x = r.left;
        if (flags & DT_CENTER)
            x = r.left + (r.width() - w) / 2;
        else if (flags & DT_RIGHT)
            x = r.right - w;
        TextOut(x, y, l);
        y += lineHeight;
    }
    // The height of all lines, even when clipping stopped drawing early.
    return height;
}

int DeviceContext::GetDeviceCaps(int index) const {
    switch (index) {
        case HORZRES: return PageWidth();
        case VERTRES: return PageHeight();
        case LOGPIXELSX:
        case LOGPIXELSY: return kDotsPerInch;
        // Any other index gives 0.
        default: return 0;
    }
}

// ---- test hooks -------------------------------------------------------------------------

void FailNextStartDocForTesting() {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> lock(h.mu);
    h.failStartDoc.FailNext(true);
}

void FailNthEndPageForTesting(int n) {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> lock(h.mu);
    h.failEndPage.FailNth(true, n);
}

// Turning recording off does not clear what was recorded.
void RecordCallsForTesting(bool on) { TheHooks().recording = on; }

void ResetFaultsForTesting() {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> lock(h.mu);
    h.failStartDoc.Clear();
    h.failEndPage.Clear();
}

std::vector<Call> LastDocCallsForTesting() {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> lock(h.mu);
    // A copy taken under the lock, so recording can go on while the caller reads it.
    return h.calls;
}

}  // namespace orvo::printer
