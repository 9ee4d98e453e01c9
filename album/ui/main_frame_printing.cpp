// Printing pictures: the selected picture alone, centred on a landscape
// page, or every picture of the album on show as a grid of columns over as
// many landscape pages as needed, with the album's name above, the date,
// time and album title below and page numbers (the annotations). Pages go
// to the program's printer object; the printer set-up chooses its printer,
// paper and orientation.
//
// Every proportion of the layout is MulDiv of the page size in device units,
// so a page's layout is the same on every printer of that size.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "album/imaging/picture_fit.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/model/passwords.h"
#include "album/ui/hour_glass.h"
#include "album/ui/main_frame.h"
#include "album/ui/print_dialog.h"
#include "platform/clock/clock.h"
#include "platform/clock/locale.h"
#include "platform/files/files.h"
#include "platform/graphics/picture.h"
#include "platform/text/text.h"
#include "platform/ui/printer.h"

namespace orvo::album {
namespace {

constexpr char kNoPrintWhileSync[] = "Can not print picture in the Zumlink is running!";
constexpr char kNoImage[] = "Image not exists or not selected !";
constexpr char kLoadFailed[] = "Load Image Failed !";
constexpr char kAlbumProgress[] = "Print the Album ...";

// A picture file's name without its folders and its last four characters
// (the extension), in the system code page.
std::string PrintedName(const std::string& file) {
    const std::string name = text::Utf8ToAnsi(text::FileNamePart(file));
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

// The picture of `file`, none when it is missing or cannot be read.
std::optional<graphics::Bitmap> LoadForPrint(const std::string& file) {
    try {
        return LoadPictureBitmap(file, true);
    } catch (const graphics::PictureError&) {
        return std::nullopt;
    }
}

// A private picture while private pictures are not shown needs the user's
// password (when one is stored).
bool NeedsPassword(const TMainConvFrame& f, const TPictureEntry& e) {
    return e.isPrivate && f.ShowRecord != 0 && UserHasPassword(f.CurrentUserName);
}

// The state of one print job and the steps that lay out its pages.
class PrintJob {
public:
    PrintJob(ui::PrinterObject& printer, const TFormPrint& options)
        : printer_(printer),
          canvas_(printer.canvas()),
          columns_(std::max(1, options.SpinEditMaxColumns.value())),
          rowGap_(options.SpinEditRowGapPercentage.value()),
          annotations_(options.CheckBoxAnnotations.checked()),
          header_(options.EditHeaderLabel.text()),
          footer_(options.EditFooterLabel.text()) {}

    // Starts the document in landscape.
    void Begin(const std::string& title) {
        printer_.setOrientation(printer::Orientation::Landscape);
        printer_.title = title;
        printer_.beginDoc();
        W_ = printer_.pageWidth();
        H_ = printer_.pageHeight();
    }
    void End() { printer_.endDoc(); }

    // The picture in the next cell of the album's grid.
    void PlaceInGrid(const graphics::Bitmap& bitmap, const std::string& name) {
        if (newPage_) {
            StartPage();
            newPage_ = false;
        }
        const int cell = 980 / columns_;
        int x = MulDiv(W_, cell * column_ + 10, 1000);
        int w = MulDiv(W_, cell - 5, 1000);
        int h = MulDiv(w, bitmap.height(), bitmap.width());
        if (columns_ == 1) {
            // A row top past the middle leaves no height to cap to: the
            // picture goes to the next page instead of being drawn mirrored.
            if (H_ - 2 * y_ <= 0) StartPage();
            if (h > H_ - 2 * y_) {
                h = H_ - 2 * y_;
                w = MulDiv(h, bitmap.width(), bitmap.height());
                x = (W_ - w) / 2;
            }
        }
        greatest_ = std::max(greatest_, h);
        canvas_.stretchDraw({x, y_, x + w, y_ + h}, bitmap);
        if (annotations_) canvas_.textOut(x, y_ + h, name);
        if (++column_ == columns_) {
            column_ = 0;
            const int row = MulDiv(greatest_, rowGap_ + 100, 100);
            y_ += row;
            greatest_ = 0;
            if (y_ + row > MulDiv(H_, 96, 100)) newPage_ = true;
        }
    }

    // The picture alone, centred, with its name whatever the annotations.
    void PlaceAlone(const graphics::Bitmap& bitmap, const std::string& name) {
        PrintPageDecoration();
        const int cell = 980 / columns_;
        const int w = MulDiv(W_, cell - 5, 1000);
        const int h = MulDiv(w, bitmap.height(), bitmap.width());
        const int x = (W_ - w) / 2;
        const int y = (H_ - h) / 2;
        canvas_.stretchDraw({x, y, x + w, y + h}, bitmap);
        canvas_.textOut(x, y + h, name);
    }

private:
    // A new page unless none is drawn yet, then its decoration.
    void StartPage() {
        if (page_ != 0) printer_.newPage();
        PrintPageDecoration();
    }

    int CenterTextX(const std::string& text) { return (W_ - canvas_.textWidth(text)) / 2; }

    // Header, footer and page number (with the annotations), the first
    // row's top and the picture names' font.
    void PrintPageDecoration() {
        canvas_.font.name = "Arial";
        canvas_.font.color = graphics::kBlack;
        canvas_.font.height = MulDiv(H_, 3, 100);
        int y = MulDiv(H_, 4, 100);
        if (annotations_) canvas_.textOut(CenterTextX(header_), y, header_);
        canvas_.font.height = MulDiv(H_, 15, 1000);
        y = H_ - 2 * canvas_.textHeight("X");
        if (annotations_) canvas_.textOut(MulDiv(W_, column_ * 16 + 2, 100), y, NowText() + "  " + footer_);
        ++page_;
        if (annotations_) canvas_.textOut(W_ - canvas_.textWidth("Page XXXXXX"), y, "Page " + std::to_string(page_));
        y_ = MulDiv(H_, 8, 100);
        canvas_.font.height = MulDiv(H_, 1, 100);
    }

    // The local date and time as "m/d/yy h:nn" with the user's separators.
    static std::string NowText() {
        const clock::LocalTime now = clock::LocalNow();
        return locale::FormatDate(now, "M/d/yy") + " " + locale::FormatTime(now, "H:mm");
    }

    ui::PrinterObject& printer_;
    ui::PrinterCanvas& canvas_;
    const int columns_, rowGap_;
    const bool annotations_;
    const std::string header_, footer_;
    int W_ = 0, H_ = 0;
    int column_ = 0, page_ = 0, y_ = 0, greatest_ = 0;
    bool newPage_ = true;
};

// For as long as a print job runs the main window refuses to close (the
// album print lets messages through); what happens on every way out of a
// job: the progress closed, a document still open ended without a job file.
class RunningJob {
public:
    explicit RunningJob(TMainConvFrame& f) : f_(f), savedCloseQuery_(f.onCloseQuery) {
        f.onCloseQuery = [](bool& canClose) { canClose = false; };
    }
    ~RunningJob() {
        if (f_.JvProgressDlg1.showing()) f_.JvProgressDlg1.close();
        ui::Printer().abort();
        f_.onCloseQuery = savedCloseQuery_;
    }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

private:
    TMainConvFrame& f_;
    std::function<void(bool&)> savedCloseQuery_;
};

}  // namespace

void TMainConvFrame::PrintImageClick() {
    ui::PrinterObject& printer = ui::Printer();
    if (printer.printing()) return;  // a job runs (the album print lets a click through)
    // 1.-4.
    if (PictureCount == 0) return;
    StopSlideShow();
    if (IsSyncRunning()) {
        ConfirmBox(kNoPrintWhileSync);
        return;
    }
    if (SelectedFile.empty() || !files::FileExists(SelectedFile)) {
        ErrorBox(kNoImage);
        return;
    }
    std::optional<graphics::Bitmap> selected = LoadForPrint(SelectedFile);
    if (!selected || selected->empty()) {
        ErrorBox(kLoadFailed);
        return;
    }
    // 5.
    TFormPrint options;
    options.create();
    const int albumIndex = std::max(0, SelectedAlbumIndex);
    if (const ui::ListItem* album = albumIndex < ListView2.count() ? ListView2.item(albumIndex) : nullptr) {
        options.EditHeaderLabel.setText(album->subItems.size() > 0 ? album->subItems[0] : "");
        options.EditFooterLabel.setText(album->subItems.size() > 1 ? album->subItems[1] : "");
    }
    if (options.showModal() != ui::Result::Ok) return;
    const bool wholeAlbum = options.RadioGroup1.itemIndex() == TFormPrint::kAlbum;

    // Private pictures not shown: the password once for the job.
    bool privateGranted = true;
    bool asked = false;
    auto granted = [&](const TPictureEntry& e) {
        if (!NeedsPassword(*this, e)) return true;
        if (!asked) privateGranted = AskUserPassword(CurrentUserName);
        asked = true;
        return privateGranted;
    };
    const int count = std::min(PictureCount, static_cast<std::int32_t>(PictureTable.size()));
    if (!wholeAlbum) {
        for (int i = 0; i < count; ++i) {
            const TPictureEntry& e = PictureTable[static_cast<std::size_t>(i)];
            if (e.file == SelectedFile && !granted(e)) return;
        }
    } else {
        for (int i = 0; i < count; ++i) granted(PictureTable[static_cast<std::size_t>(i)]);
    }

    AlbumOperation operation(*this);  // a synchronisation's notices wait for the job
    RunningJob running(*this);
    PrintJob job(printer, options);
    std::string failedPicture;
    try {
        if (!wholeAlbum) {
            // 7.
            job.Begin(PrintedName(SelectedFile));
            job.PlaceAlone(*selected, PrintedName(SelectedFile));
            job.End();
            return;
        }
        // 6.
        HourGlass busy;
        job.Begin(options.EditHeaderLabel.text());
        JvProgressDlg1.min = 0;
        JvProgressDlg1.max = count;
        JvProgressDlg1.setPosition(1);
        JvProgressDlg1.text = kAlbumProgress;
        JvProgressDlg1.show();
        for (int i = 0; i < count; ++i) {
            const TPictureEntry& e = PictureTable[static_cast<std::size_t>(i)];
            if (!NeedsPassword(*this, e) || privateGranted) {
                std::optional<graphics::Bitmap> bitmap = LoadForPrint(e.file);
                if (!bitmap || bitmap->empty()) {
                    failedPicture = text::Utf8ToAnsi(text::FileNamePart(e.file));
                    break;
                }
                job.PlaceInGrid(*bitmap, PrintedName(e.file));
            }
            app_.processMessages();
            if (JvProgressDlg1.showing()) JvProgressDlg1.stepIt();
        }
        JvProgressDlg1.close();
        job.End();
    } catch (const ui::EPrinter& e) {
        JvProgressDlg1.close();
        printer.abort();
        ErrorBox(e.what());
        return;
    }
    // The pages printed before a picture that cannot be read are the job.
    if (!failedPicture.empty()) ErrorBox(std::string(kLoadFailed) + "\n" + failedPicture);
}

void TMainConvFrame::PrinterSetup1Click() {
    if (ui::Printer().printing()) return;
    PrinterSetupDialog1.execute();
}

}  // namespace orvo::album
