#include "album/ui/print_commands.h"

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
#include "album/ui/password_dialog.h"
#include "album/ui/print_dialog.h"
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/printer.h"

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
bool NeedsPassword(const AlbumSession& session, const TPictureEntry& e) {
    return e.isPrivate && session.ShowRecord != 0 && UserHasPassword(session.CurrentUserName);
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
    RunningJob(ui::Form& window, ui::ProgressDialog& progressDialog)
        : window_(window), progressDialog_(progressDialog), savedCloseQuery_(window.onCloseQuery) {
        window.onCloseQuery = [](bool& canClose) { canClose = false; };
    }
    ~RunningJob() {
        if (progressDialog_.showing()) progressDialog_.close();
        ui::Printer().abort();
        window_.onCloseQuery = savedCloseQuery_;
    }
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

private:
    ui::Form& window_;
    ui::ProgressDialog& progressDialog_;
    std::function<void(bool&)> savedCloseQuery_;
};

}  // namespace

PrintCommands::PrintCommands(TMainConvFrame& f)
    : session_(f.session),
      store_(f.session.store),
      app_(f.application()),
      window_(f),
      albumList_(f.albumList),
      progressDialog_(f.progressDialog),
      printerSetupDialog_(f.printerSetupDialog),
      slideShow_(f.slideShow),
      zumlink_(f.zumlink) {}

void PrintCommands::PrintImageClick() {
    ui::PrinterObject& printer = ui::Printer();
    if (printer.printing()) return;  // a job runs (the album print lets a click through)
    // A picture on show that can be read, and no synchronisation running.
    if (store_.PictureCount == 0) return;
    slideShow_.StopSlideShow();
    if (zumlink_.IsSyncRunning()) {
        ConfirmBox(kNoPrintWhileSync);
        return;
    }
    if (store_.SelectedFile.empty() || !files::FileExists(store_.SelectedFile)) {
        ErrorBox(kNoImage);
        return;
    }
    std::optional<graphics::Bitmap> selected = LoadForPrint(store_.SelectedFile);
    if (!selected || selected->empty()) {
        ErrorBox(kLoadFailed);
        return;
    }
    // The options, with the album's name and title as header and footer.
    TFormPrint options;
    options.create();
    const int albumIndex = std::max(0, session_.SelectedAlbumIndex);
    if (const ui::ListItem* album = albumIndex < albumList_.count() ? albumList_.item(albumIndex) : nullptr) {
        options.EditHeaderLabel.setText(album->subItems.size() > 0 ? album->subItems[0] : "");
        options.EditFooterLabel.setText(album->subItems.size() > 1 ? album->subItems[1] : "");
    }
    if (options.showModal() != ui::Result::Ok) return;
    const bool wholeAlbum = options.RadioGroup1.itemIndex() == TFormPrint::kAlbum;

    // Private pictures not shown: the password once for the job.
    bool privateGranted = true;
    bool asked = false;
    auto granted = [&](const TPictureEntry& e) {
        if (!NeedsPassword(session_, e)) return true;
        if (!asked) privateGranted = AskUserPassword(session_.CurrentUserName);
        asked = true;
        return privateGranted;
    };
    const int count = std::min(store_.PictureCount, static_cast<std::int32_t>(store_.PictureTable.size()));
    if (!wholeAlbum) {
        for (int i = 0; i < count; ++i) {
            const TPictureEntry& e = store_.PictureTable[static_cast<std::size_t>(i)];
            if (e.file == store_.SelectedFile && !granted(e)) return;
        }
    } else {
        for (int i = 0; i < count; ++i) granted(store_.PictureTable[static_cast<std::size_t>(i)]);
    }

    AlbumStore::AlbumOperation operation(store_);  // a synchronisation's notices wait for the job
    RunningJob running(window_, progressDialog_);
    PrintJob job(printer, options);
    std::string failedPicture;
    try {
        if (!wholeAlbum) {
            // The selected picture alone.
            job.Begin(PrintedName(store_.SelectedFile));
            job.PlaceAlone(*selected, PrintedName(store_.SelectedFile));
            job.End();
            return;
        }
        // Every picture of the album in the grid.
        HourGlass busy;
        job.Begin(options.EditHeaderLabel.text());
        progressDialog_.min = 0;
        progressDialog_.max = count;
        progressDialog_.setPosition(1);
        progressDialog_.text = kAlbumProgress;
        progressDialog_.show();
        for (int i = 0; i < count; ++i) {
            const TPictureEntry& e = store_.PictureTable[static_cast<std::size_t>(i)];
            if (!NeedsPassword(session_, e) || privateGranted) {
                std::optional<graphics::Bitmap> bitmap = LoadForPrint(e.file);
                if (!bitmap || bitmap->empty()) {
                    failedPicture = text::Utf8ToAnsi(text::FileNamePart(e.file));
                    break;
                }
                job.PlaceInGrid(*bitmap, PrintedName(e.file));
            }
            app_.processMessages();
            if (progressDialog_.showing()) progressDialog_.stepIt();
        }
        progressDialog_.close();
        job.End();
    } catch (const ui::EPrinter& e) {
        progressDialog_.close();
        printer.abort();
        ErrorBox(e.what());
        return;
    }
    // The job is printed; a log line it lacks is said, not passed over.
    if (!printer.lastLogFailure().empty()) WarningBox("The job was printed, but " + printer.lastLogFailure());
    // The pages printed before a picture that cannot be read are the job.
    if (!failedPicture.empty()) ErrorBox(std::string(kLoadFailed) + "\n" + failedPicture);
}

void PrintCommands::PrinterSetup1Click() {
    if (ui::Printer().printing()) return;
    printerSetupDialog_.execute();
}

}  // namespace orvo::album
