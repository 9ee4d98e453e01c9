#include "album/ui/slide_show_runner.h"

#include <exception>

#include "album/model/messages.h"
#include "album/ui/main_frame.h"
#include "album/ui/slide_show.h"
#include "platform/base/random/random.h"

namespace orvo::album {
namespace {

// The settings of the show under the settings key, with their defaults.
constexpr std::int32_t kDefaultDelay = 8;
constexpr bool kDefaultUseThread = true;
constexpr std::int32_t kDefaultShowStep = 4;
constexpr std::int32_t kDefaultShowDelay = 10;

std::int32_t ReadSetting(const TSettingsFile* s, const char* name, std::int32_t def) {
    return s ? s->ReadInteger(name, def) : def;
}

// Puts the stored settings into the dialog. A style other than 1 is the
// basic show and an order other than 1 or 2 is forward; the spin edits keep
// numbers inside their limits.
void LoadDialog(TfSlideShow& d, const TSettingsFile* s) {
    (ReadSetting(s, "Style", 0) == 1 ? d.FlatRadioButton5 : d.FlatRadioButton4).setChecked(true);
    switch (ReadSetting(s, "Order", 0)) {
        case 1: d.FlatRadioButton2.setChecked(true); break;
        case 2: d.FlatRadioButton3.setChecked(true); break;
        default: d.FlatRadioButton1.setChecked(true); break;
    }
    d.CheckRepeat.setChecked(ReadSetting(s, "Repeat", 0) == 1);
    d.ShowPause.setValue(ReadSetting(s, "Delay", kDefaultDelay));
    d.ThreadCheck.setChecked(s ? s->ReadBool("UseThread", kDefaultUseThread) : kDefaultUseThread);
    d.sStep.setValue(ReadSetting(s, "ShowStep", kDefaultShowStep));
    d.sDelay.setValue(ReadSetting(s, "ShowDelay", kDefaultShowDelay));
}

void SaveDialog(const TfSlideShow& d, TSettingsFile* s) {
    if (!s) return;
    // A settings write that fails leaves the stored values; the show runs.
    (void)s->WriteInteger("Style", d.transitions() ? 1 : 0);
    (void)s->WriteInteger("Order", d.order());
    (void)s->WriteInteger("Repeat", d.CheckRepeat.checked() ? 1 : 0);
    (void)s->WriteInteger("Delay", d.ShowPause.value());
    (void)s->WriteBool("UseThread", d.ThreadCheck.checked());
    (void)s->WriteInteger("ShowStep", d.sStep.value());
    (void)s->WriteInteger("ShowDelay", d.sDelay.value());
}

// The position after `s` among `n` entries in the show's order.
int NextPosition(int order, int s, int n) {
    switch (order) {
        case 1: return s < 1 ? n - 1 : s - 1;
        case 2: {
            if (n < 2) return s < 0 ? 0 : s;
            int r;
            do r = static_cast<int>(random::Below(static_cast<std::uint32_t>(n)));
            while (r == s);
            return r;
        }
        default: return s >= n - 1 ? 0 : s + 1;
    }
}

// The first chosen effect after `current`, counting 1..150 round; `current`
// itself when no other is chosen.
int NextEffect(int current, const std::vector<std::int32_t>& chosen) {
    int k = current;
    for (int i = 0; i < ui::PicShow::kLastEffect; ++i) {
        k = k >= ui::PicShow::kLastEffect ? 1 : k + 1;
        if (static_cast<std::size_t>(k) < chosen.size() && chosen[static_cast<std::size_t>(k)]) return k;
    }
    return current;
}

bool ThumbnailsShown(const AlbumSession& session) { return session.ViewMode != 0; }

}  // namespace

SlideShowRunner::SlideShowRunner(TMainConvFrame& f)
    : session_(f.session),
      store_(f.session.store),
      statusBar_(f.statusBar),
      slideShowTimer_(f.slideShowTimer),
      slideSurface_(f.slideSurface),
      stillPreview_(f.stillPreview),
      gifPlayer_(f.gifPlayer),
      pictureList_(f.pictureList),
      thumbView_(f.thumbView),
      picturePopup_(f.picturePopup),
      removeButton_(f.removeButton),
      deletePictureItem_(f.deletePictureItem),
      views_(f.views),
      zumlink_(f.zumlink) {}

int SlideShowRunner::EntryCount() const {
    return ThumbnailsShown(session_) ? static_cast<int>(thumbView_.files().size()) : pictureList_.count();
}

int SlideShowRunner::SelectedPosition() const {
    return ThumbnailsShown(session_) ? thumbView_.selectedIndex() : pictureList_.selectedIndex();
}

// The entries a show would go through: the thumbnails, or the detail rows
// whose picture is not private (every row while private pictures show). The
// check marks of the detail list are cleared with the selection they made.
int SlideShowRunner::PrepareEntries() {
    if (ThumbnailsShown(session_)) return EntryCount();
    int count = 0;
    for (int i = 0; i < pictureList_.count(); ++i) {
        ui::ListItem* row = pictureList_.item(i);
        if (row->checked()) row->setChecked(false);
        const TPictureEntry* e = views_.PictureOfRow(row);
        if (session_.ShowRecord == 0 || (e && !e->isPrivate)) ++count;
    }
    session_.SelectedCount = 0;
    session_.SelectedSize = 0;
    statusBar_.panel(1).text = WithCount(WithCount(kSelectionText, 0), 0);
    return count;
}

// A show starts on the picture chosen; with none chosen, on the first entry
// of the view (the selection handler of the detail list shows it).
void SlideShowRunner::ChooseStartPicture() {
    if (SelectedPosition() >= 0) return;
    if (ThumbnailsShown(session_)) {
        thumbView_.setSelectedIndex(0);
        store_.SelectedFile = thumbView_.selectedFile();
    } else {
        pictureList_.setSelected(pictureList_.item(0));
    }
}

// The surface of the show's style in the preview: slideSurface for
// transitions, else stillPreview (they fill the same panel).
void SlideShowRunner::ShowSurface() {
    slideSurface_.setVisible(session_.SlideShowTransitions);
    stillPreview_.setVisible(!session_.SlideShowTransitions);
}

void SlideShowRunner::EndSlideShow() {
    slideShowTimer_.setEnabled(false);
    session_.SlideShowRunning = false;
    picturePopup_.autoPopup = true;
}

// The picture loaded into slideSurface, with the current effect, on the cleared
// surface, and its size in the status bar.
void SlideShowRunner::ShowLoadedSlide() {
    if (EntryCount() == 0) return;
    if (slideSurface_.busy()) slideSurface_.stop();
    slideSurface_.clear();
    slideSurface_.repaint();
    slideSurface_.center = true;
    const graphics::Bitmap& pic = slideSurface_.picture.bitmap();
    views_.ShowPreviewSize(pic.width(), pic.height());
    slideSurface_.execute();
}

// A picture that cannot be read keeps the previous one on show; the show
// goes on without a box.
bool SlideShowRunner::LoadSlide(const std::string& file) {
    try {
        if (session_.SlideShowTransitions)
            slideSurface_.picture.loadFromFile(file);
        else
            stillPreview_.loadFromFile(file);
        return true;
    } catch (const std::exception&) {
        views_.ShowPreviewFailed();
        return false;
    }
}

void SlideShowRunner::ShowStillSlide(bool hiddenPrivate) {
    gifPlayer_.stop();
    gifPlayer_.hide();
    ShowSurface();
    if (hiddenPrivate || !LoadSlide(store_.SelectedFile)) return;
    if (session_.SlideShowTransitions) {
        ShowNextSlide();
    } else {
        views_.ShowPreviewSize(stillPreview_.pictureWidth(), stillPreview_.pictureHeight());
    }
}

void SlideShowRunner::ShowGifSlide(bool hiddenPrivate) {
    gifPlayer_.show();
    if (session_.SlideShowTransitions)
        slideSurface_.hide();
    else
        stillPreview_.clear();
    if (!session_.SupportGIF) {
        gifPlayer_.clear();
        return;
    }
    if (hiddenPrivate) return;
    if (!gifPlayer_.loadFromFile(store_.SelectedFile)) {
        views_.ShowPreviewFailed();
        return;
    }
    gifPlayer_.play();
    views_.ShowPreviewSize(gifPlayer_.pictureWidth(), gifPlayer_.pictureHeight());
}

// ---- the options dialog --------------------------------------------------------

void SlideShowRunner::ShowPhotoOptions1Click() {
    // Not while a synchronisation runs, nor for a splash album.
    if (zumlink_.IsSyncRunning() || session_.ViewMode == 2) return;
    // A running show stops; the preview stays as it is.
    EndSlideShow();
    // The options dialog with the stored settings.
    TfSlideShow dlg;
    dlg.create();
    LoadDialog(dlg, session_.Settings.get());
    // OK with pictures starts the show.
    if (dlg.showModal() != ui::Result::Ok || store_.PictureCount == 0) return;
    // The entries the show goes through; pictures are not removed while it runs.
    const int entries = PrepareEntries();
    deletePictureItem_.enabled = false;
    removeButton_.setEnabled(false);
    if (entries == 0) return;
    ChooseStartPicture();
    // The order, repeat and style chosen.
    session_.SlideShowRepeat = dlg.CheckRepeat.checked();
    session_.SlideShowOrder = dlg.order();
    session_.SlideShowTransitions = dlg.transitions();
    ShowSurface();
    // Transitions: the effects chosen and the first picture on the surface.
    if (session_.SlideShowTransitions) {
        session_.SlideShowEffects.assign(ui::PicShow::kLastEffect + 1, 0);
        for (int k = 1; k <= ui::PicShow::kLastEffect; ++k)
            session_.SlideShowEffects[static_cast<std::size_t>(k)] = dlg.EffectList.checked(k) ? 1 : 0;
        if (slideSurface_.busy()) slideSurface_.stop();
        slideSurface_.threaded = dlg.ThreadCheck.checked();
        slideSurface_.delay = dlg.sDelay.value();
        slideSurface_.step = dlg.sStep.value();
        slideSurface_.center = true;
        if (LoadSlide(store_.SelectedFile)) ShowLoadedSlide();
        // The second picture takes the first chosen effect after this one,
        // as every later picture does.
        slideSurface_.setStyle(NextEffect(slideSurface_.style(), session_.SlideShowEffects));
    }
    // The settings stored.
    SaveDialog(dlg, session_.Settings.get());
    // The timer runs from the picture chosen.
    slideShowTimer_.setInterval(static_cast<unsigned>(dlg.ShowPause.value()) * 1000u);
    slideShowTimer_.setEnabled(true);
    session_.SlideShowStartIndex = SelectedPosition();
    session_.SlideShowRunning = true;
    picturePopup_.autoPopup = false;
}

// ---- one step of the show ------------------------------------------------------

void SlideShowRunner::Timer1Timer() {
    const int n = EntryCount();
    if (n == 0) {
        EndSlideShow();
        return;
    }
    // The detail list's selection handler checks for the end; it runs
    // only when the selection changes, so a list of one checks here.
    const int s = SelectedPosition();
    const int next = NextPosition(session_.SlideShowOrder, s, n);
    const bool thumbnails = ThumbnailsShown(session_);
    if (thumbnails) {
        thumbView_.setSelectedIndex(next);
    } else if (next != s) {
        pictureList_.setSelected(pictureList_.item(next));
    } else if (session_.SlideShowRunning && next == session_.SlideShowStartIndex && !session_.SlideShowRepeat) {
        EndSlideShow();
    }
    // The picture of the new position.
    const TPictureEntry* entry = nullptr;
    if (thumbnails) {
        store_.SelectedFile = thumbView_.selectedFile();
        session_.SelectedIndex = session_.EntryOfFile(store_.SelectedFile);
        if (session_.SelectedIndex >= 0) entry = &store_.PictureTable[static_cast<std::size_t>(session_.SelectedIndex)];
    } else {
        session_.SlideListIndex = next;
        entry = views_.PictureOfRow(pictureList_.item(next));
        if (entry) {
            store_.SelectedFile = entry->file;
            session_.SelectedIndex = entry->index;
        }
    }
    // A private picture that is not shown leaves the previous one.
    ShowSurface();
    const bool hiddenPrivate = entry && entry->isPrivate && session_.ShowRecord != 0;
    if (!thumbnails && !entry) {
        // A row without a picture shows nothing new.
    } else if (!IsGifFile(store_.SelectedFile)) {
        ShowStillSlide(hiddenPrivate);
    } else {
        ShowGifSlide(hiddenPrivate);
    }
    // The thumbnail view's end.
    if (thumbnails && session_.SlideShowRunning && thumbView_.selectedIndex() == session_.SlideShowStartIndex &&
        !session_.SlideShowRepeat)
        EndSlideShow();
}

void SlideShowRunner::ShowNextSlide() {
    // Ticks must not pile up while a transition starts.
    const bool timerWasOn = slideShowTimer_.enabled();
    if (timerWasOn) slideShowTimer_.setEnabled(false);
    ShowLoadedSlide();
    if (session_.SlideShowRunning) {
        slideSurface_.setStyle(NextEffect(slideSurface_.style(), session_.SlideShowEffects));
    } else {
        slideSurface_.setStyle(0);
        slideSurface_.delay = 0;
    }
    if (timerWasOn) slideShowTimer_.setEnabled(true);
}

// ---- the splash album -------------------------------------------------------------------

void SlideShowRunner::Timer2Timer() {
    stillPreview_.show();
    if (!session_.SplashFrames || session_.SplashFrames->empty()) return;
    if (session_.SplashFrameIndex < 0 || session_.SplashFrameIndex >= static_cast<int>(session_.SplashFrames->size()))
        session_.SplashFrameIndex = 0;
    try {
        stillPreview_.loadFromFile((*session_.SplashFrames)[static_cast<std::size_t>(session_.SplashFrameIndex)]);
    } catch (const std::exception&) {
        // A frame that cannot be read is passed over; the animation goes on.
        stillPreview_.clear();
    }
    session_.SplashFrameIndex = (session_.SplashFrameIndex + 1) % static_cast<int>(session_.SplashFrames->size());
}

// ---- stopping ------------------------------------------------------------------------

void SlideShowRunner::StopSlideShow() {
    if (!session_.SlideShowRunning && !slideShowTimer_.enabled()) return;
    slideShowTimer_.setEnabled(false);
    if (session_.SlideShowRunning) {
        if (slideSurface_.busy()) slideSurface_.stop();
        slideSurface_.hide();
        session_.SlideShowRunning = false;
    }
    // The picture pop-up opens by itself again once no show runs.
    picturePopup_.autoPopup = true;
    if (store_.SelectedFile.empty()) return;
    if (IsGifFile(store_.SelectedFile))
        views_.ShowGif(store_.SelectedFile, session_.SupportGIF);
    else
        views_.ShowStill(store_.SelectedFile);
}

}  // namespace orvo::album
