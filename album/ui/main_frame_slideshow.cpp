// The slide show of the main window: the options dialog opened from "Slide
// Show Options..." starts it, Timer1 moves it on (in the detail list or among
// the thumbnails; forward, reverse or at random), each picture is shown in
// Image2 or, with transitions, on the transition surface Image1 with the next
// chosen effect, and StopSlideShow ends it and puts the selected picture back
// into the plain preview. The show runs on the application's program time.
#include <exception>

#include "album/model/messages.h"
#include "album/ui/main_frame.h"
#include "album/ui/main_frame_preview.h"
#include "album/ui/slide_show.h"
#include "platform/random/random.h"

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

bool ThumbnailsShown(const TMainConvFrame& f) { return f.ViewMode != 0; }

int EntryCount(const TMainConvFrame& f) {
    return ThumbnailsShown(f) ? static_cast<int>(f.ImgThumbView.files().size()) : f.ListView1.count();
}

int SelectedPosition(const TMainConvFrame& f) {
    return ThumbnailsShown(f) ? f.ImgThumbView.selectedIndex() : f.ListView1.selectedIndex();
}

// The entries a show would go through: the thumbnails, or the detail rows
// whose picture is not private (every row while private pictures show). The
// check marks of the detail list are cleared with the selection they made.
int PrepareEntries(TMainConvFrame& f) {
    if (ThumbnailsShown(f)) return EntryCount(f);
    int count = 0;
    for (int i = 0; i < f.ListView1.count(); ++i) {
        ui::ListItem* row = f.ListView1.item(i);
        if (row->checked()) row->setChecked(false);
        const TPictureEntry* e = f.PictureOfRow(row);
        if (f.ShowRecord == 0 || (e && !e->isPrivate)) ++count;
    }
    f.SelectedCount = 0;
    f.SelectedSize = 0;
    f.StatusBar1.panel(1).text = WithCount(WithCount(kSelectionText, 0), 0);
    return count;
}

// A show starts on the picture chosen; with none chosen, on the first entry
// of the view (the selection handler of the detail list shows it).
void ChooseStartPicture(TMainConvFrame& f) {
    if (SelectedPosition(f) >= 0) return;
    if (ThumbnailsShown(f)) {
        f.ImgThumbView.setSelectedIndex(0);
        f.SelectedFile = f.ImgThumbView.selectedFile();
    } else {
        f.ListView1.setSelected(f.ListView1.item(0));
    }
}

// The surface of the show's style in the preview: Image1 for transitions,
// else Image2 (they fill the same panel).
void ShowSurface(TMainConvFrame& f) {
    f.Image1.setVisible(f.SlideShowTransitions);
    f.Image2.setVisible(!f.SlideShowTransitions);
}

void EndSlideShow(TMainConvFrame& f) {
    f.Timer1.setEnabled(false);
    f.SlideShowRunning = false;
    f.PopupMenu2.autoPopup = true;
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

// The picture loaded into Image1, with the current effect, on the cleared
// surface, and its size in the status bar.
void ShowLoadedSlide(TMainConvFrame& f) {
    if (EntryCount(f) == 0) return;
    if (f.Image1.busy()) f.Image1.stop();
    f.Image1.clear();
    f.Image1.repaint();
    f.Image1.center = true;
    const graphics::Bitmap& pic = f.Image1.picture.bitmap();
    f.StatusBar1.panel(0).text = SizeText(pic.width(), pic.height());
    f.Image1.execute();
}

// A picture that cannot be read keeps the previous one on show; the show
// goes on without a box.
bool LoadSlide(TMainConvFrame& f, const std::string& file) {
    try {
        if (f.SlideShowTransitions) f.Image1.picture.loadFromFile(file);
        else f.Image2.loadFromFile(file);
        return true;
    } catch (const std::exception&) {
        f.StatusBar1.panel(0).text = kSizeFailed;
        return false;
    }
}

void ShowStillSlide(TMainConvFrame& f, bool hiddenPrivate) {
    f.ShowGIF.stop();
    f.ShowGIF.hide();
    ShowSurface(f);
    if (hiddenPrivate || !LoadSlide(f, f.SelectedFile)) return;
    if (f.SlideShowTransitions) {
        f.ShowNextSlide();
    } else {
        f.StatusBar1.panel(0).text = SizeText(f.Image2.pictureWidth(), f.Image2.pictureHeight());
    }
}

void ShowGifSlide(TMainConvFrame& f, bool hiddenPrivate) {
    f.ShowGIF.show();
    if (f.SlideShowTransitions) f.Image1.hide();
    else f.Image2.clear();
    if (!f.SupportGIF) {
        f.ShowGIF.clear();
        return;
    }
    if (hiddenPrivate) return;
    if (!f.ShowGIF.loadFromFile(f.SelectedFile)) {
        f.StatusBar1.panel(0).text = kSizeFailed;
        return;
    }
    f.ShowGIF.play();
    f.StatusBar1.panel(0).text = SizeText(f.ShowGIF.pictureWidth(), f.ShowGIF.pictureHeight());
}

}  // namespace

// ---- the options dialog --------------------------------------------------------

void TMainConvFrame::ShowPhotoOptions1Click() {
    // 1.
    if (IsSyncRunning() || ViewMode == 2) return;
    // 2. A running show stops; the preview stays as it is.
    EndSlideShow(*this);
    // 3.
    TfSlideShow dlg;
    dlg.create();
    LoadDialog(dlg, Settings.get());
    // 4.
    if (dlg.showModal() != ui::Result::Ok || PictureCount == 0) return;
    // 5a-c.
    const int entries = PrepareEntries(*this);
    DeletePicture1.enabled = false;
    btRemove.setEnabled(false);
    if (entries == 0) return;
    ChooseStartPicture(*this);
    // 5d.
    SlideShowRepeat = dlg.CheckRepeat.checked();
    SlideShowOrder = dlg.order();
    SlideShowTransitions = dlg.transitions();
    ShowSurface(*this);
    // 5e.
    if (SlideShowTransitions) {
        SlideShowEffects.assign(ui::PicShow::kLastEffect + 1, 0);
        for (int k = 1; k <= ui::PicShow::kLastEffect; ++k)
            SlideShowEffects[static_cast<std::size_t>(k)] = dlg.EffectList.checked(k) ? 1 : 0;
        if (Image1.busy()) Image1.stop();
        Image1.threaded = dlg.ThreadCheck.checked();
        Image1.delay = dlg.sDelay.value();
        Image1.step = dlg.sStep.value();
        Image1.center = true;
        if (LoadSlide(*this, SelectedFile)) ShowLoadedSlide(*this);
        // The second picture takes the first chosen effect after this one,
        // as every later picture does.
        Image1.setStyle(NextEffect(Image1.style(), SlideShowEffects));
    }
    // 5f.
    SaveDialog(dlg, Settings.get());
    // 5g.
    Timer1.setInterval(static_cast<unsigned>(dlg.ShowPause.value()) * 1000u);
    Timer1.setEnabled(true);
    SlideShowStartIndex = SelectedPosition(*this);
    SlideShowRunning = true;
    PopupMenu2.autoPopup = false;
}

// ---- one step of the show ------------------------------------------------------

void TMainConvFrame::Timer1Timer() {
    const int n = EntryCount(*this);
    if (n == 0) {
        EndSlideShow(*this);
        return;
    }
    // 1. The detail list's selection handler checks for the end; it runs
    // only when the selection changes, so a list of one checks here.
    const int s = SelectedPosition(*this);
    const int next = NextPosition(SlideShowOrder, s, n);
    const bool thumbnails = ThumbnailsShown(*this);
    if (thumbnails) {
        ImgThumbView.setSelectedIndex(next);
    } else if (next != s) {
        ListView1.setSelected(ListView1.item(next));
    } else if (SlideShowRunning && next == SlideShowStartIndex && !SlideShowRepeat) {
        EndSlideShow(*this);
    }
    // 2.
    const TPictureEntry* entry = nullptr;
    if (thumbnails) {
        SelectedFile = ImgThumbView.selectedFile();
        SelectedIndex = EntryOfFile(*this, SelectedFile);
        if (SelectedIndex >= 0) entry = &PictureTable[static_cast<std::size_t>(SelectedIndex)];
    } else {
        SlideListIndex = next;
        entry = PictureOfRow(ListView1.item(next));
        if (entry) {
            SelectedFile = entry->file;
            SelectedIndex = entry->index;
        }
    }
    // 3-5. A private picture that is not shown leaves the previous one.
    ShowSurface(*this);
    const bool hiddenPrivate = entry && entry->isPrivate && ShowRecord != 0;
    if (!thumbnails && !entry) {
        // A row without a picture shows nothing new.
    } else if (!IsGifFile(SelectedFile)) {
        ShowStillSlide(*this, hiddenPrivate);
    } else {
        ShowGifSlide(*this, hiddenPrivate);
    }
    // 6. The thumbnail view's end.
    if (thumbnails && SlideShowRunning && ImgThumbView.selectedIndex() == SlideShowStartIndex && !SlideShowRepeat)
        EndSlideShow(*this);
}

void TMainConvFrame::ShowNextSlide() {
    // Ticks must not pile up while a transition starts.
    const bool timerWasOn = Timer1.enabled();
    if (timerWasOn) Timer1.setEnabled(false);
    ShowLoadedSlide(*this);
    if (SlideShowRunning) {
        Image1.setStyle(NextEffect(Image1.style(), SlideShowEffects));
    } else {
        Image1.setStyle(0);
        Image1.delay = 0;
    }
    if (timerWasOn) Timer1.setEnabled(true);
}

// ---- stopping ------------------------------------------------------------------------

void TMainConvFrame::StopSlideShow() {
    if (!SlideShowRunning && !Timer1.enabled()) return;
    Timer1.setEnabled(false);
    if (SlideShowRunning) {
        if (Image1.busy()) Image1.stop();
        Image1.hide();
        SlideShowRunning = false;
    }
    // The picture pop-up opens by itself again once no show runs.
    PopupMenu2.autoPopup = true;
    if (SelectedFile.empty()) return;
    if (IsGifFile(SelectedFile)) ShowGif(*this, SelectedFile, SupportGIF);
    else ShowStill(*this, SelectedFile);
}

}  // namespace orvo::album
