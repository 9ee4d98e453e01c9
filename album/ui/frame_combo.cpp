/*
 * The frame picker's behaviour: the constructor lays out the dialog and routes each event to a
 * member. FormShow lists the readable .bmp files of FrameFolder whose height equals the photo's
 * class height, then selects CurrentFrame by file name when it is listed. FrameListClick loads the
 * selected frame into FrameBitmap, shows its thumbnail and, when it combines, the framed photo.
 * btDeleteClick returns to the bare photo and sets WithoutFrame. After OK the caller reads the
 * outcome through FrameChoice, which depends on WithoutFrame and the list selection together.
 */
#include "album/ui/frame_combo.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "album/imaging/effect_preview.h"
#include "album/imaging/photo_frames.h"
#include "album/model/messages.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/text/text.h"

namespace orvo::album {
namespace {

// Used as both the width and the height of the thumbnail box handed to DrawEffectPreview; the
// tests expect a thumbnail 100 wide.
constexpr int kThumbBox = 100;
constexpr graphics::Color kThumbFill{0, 0, 255};

// A frame file as a bitmap; none when it cannot be read.
std::optional<graphics::Bitmap> LoadFrame(const std::string& path) {
    // Any std::exception from LoadPicture becomes an empty result, so one damaged file is reported
    // and skipped by the caller instead of ending the listing.
    try {
        return graphics::LoadPicture(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Only the width picks the class, except at 160, where the height also counts. Examples: 320 x 100
// gives 240, 160 x 120 gives 160, 640 x 480 gives 60, and an empty 0 x 0 photo gives 60.
int FrameClassHeight(int photoWidth, int photoHeight) {
    if (photoWidth == 320) return 240;
    if (photoWidth == 160) return photoHeight == 200 ? 200 : 160;
    return 60;
}

TFrameCombo::TFrameCombo() : Form("TFrameCombo") {
    caption = "Photo Frame Picker";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::OwnerFormCenter;
    setBounds(0, 0, 478, 301);
    Panel1.setBounds(8, 8, 324, 244);
    Panel1.bevelOuter = ui::BevelKind::Lowered;
    Image1.setBounds(2, 2, 320, 240);
    Label1.setBounds(340, 8, 130, 13);
    FrameList.setBounds(340, 24, 130, 100);
    Panel2.setBounds(340, 128, 128, 128);
    Panel2.bevelOuter = ui::BevelKind::Lowered;
    Image2.setBounds(2, 2, 124, 124);
    Image2.stretch = true;
    btDelete.setBounds(8, 264, 120, 25);
    btSave.setBounds(300, 264, 75, 25);
    btCancel.setBounds(388, 264, 75, 25);
    btSave.isDefault = true;
    btCancel.isCancel = true;

    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    onDestroy = [this] { FormDestroy(); };
    FrameList.onClick = [this] { FrameListClick(); };
    btDelete.onClick = [this] { btDeleteClick(); };
    btSave.onClick = [this] { btSaveClick(); };
    btCancel.onClick = [this] { btCancelClick(); };
}

void TFrameCombo::FormCreate() {
    // All three bitmaps start empty; WithoutFrame stays false until FormShow finds nothing to
    // select.
    for (graphics::Bitmap* b : {&PhotoBitmap, &FrameBitmap, &CombinedBitmap}) b->reset(0, 0);
    WithoutFrame = false;
}

void TFrameCombo::ShowPhoto() {
    if (PhotoBitmap.empty())
        Image1.clear();
    else
        Image1.setBitmap(PhotoBitmap);
}

void TFrameCombo::FormShow() {
    // The photo and the frame size it takes.
    ShowPhoto();
    const int wanted = FrameClassHeight(PhotoBitmap.width(), PhotoBitmap.height());
    // Every frame file, hidden or read-only ones too, in name order.
    FrameList.clear();
    std::vector<files::FindData> found = files::FindAll(text::JoinPath(FrameFolder, "*.bmp"), 0xFF);
    // Case is ignored, so "a.bmp" sorts before "B.bmp" and then "h.bmp".
    std::sort(found.begin(), found.end(), [](const files::FindData& a, const files::FindData& b) {
        return text::CompareNoCase(a.name, b.name) < 0;
    });
    for (const files::FindData& f : found) {
        // A directory whose name matches *.bmp is not a frame.
        if (f.attributes & files::kAttrDirectory) continue;
        std::optional<graphics::Bitmap> frame = LoadFrame(text::JoinPath(FrameFolder, f.name));
        // The error names the file, and the scan goes on with the next one.
        if (!frame) {
            ErrorBox(WithName(kReadFrameFailed, text::Utf8ToAnsi(f.name)));
            continue;
        }
        // Only the height is compared, so a 300 x 240 frame is listed for a 320 x 240 photo even
        // though it will not combine. Items are kept in the system code page and turned back into
        // UTF-8 when joined into a path.
        if (frame->height() == wanted) FrameList.items.push_back(text::Utf8ToAnsi(f.name));
    }
    // No frame: the photo alone.
    if (FrameList.items.empty() || CurrentFrame.empty()) {
        // Also reached when frames are listed but the picture has none; the list then stays
        // unselected and "Without the frame" is disabled.
        WithoutFrame = true;
        btDelete.setEnabled(false);
        FrameList.setItemIndex(-1);
        return;
    }
    // The current frame, named in any case.
    const std::string current = text::Utf8ToAnsi(text::FileNamePart(CurrentFrame));
    // Only file names are compared, so "/elsewhere/b.BMP" matches the listed "B.bmp". With no
    // match nothing is selected, WithoutFrame stays false and FrameChoice later returns the
    // current frame unchanged.
    for (std::size_t i = 0; i < FrameList.items.size(); ++i) {
        if (text::EqualsNoCase(FrameList.items[i], current)) {
            FrameList.setItemIndex(static_cast<int>(i));
            // Loads and shows the frame for the entry just selected.
            FrameListClick();
            break;
        }
    }
    btDelete.setEnabled(true);
}

void TFrameCombo::FrameListClick() {
    const int i = FrameList.itemIndex();
    // With nothing selected (-1) the display is left as it is.
    if (i < 0) return;
    // The frame chosen replaces the one shown.
    WithoutFrame = false;
    // Cleared first, so a frame that fails to load leaves FrameBitmap empty and no new thumbnail
    // is drawn.
    FrameBitmap.reset(0, 0);
    CombinedBitmap.reset(0, 0);
    FrameFileName = text::JoinPath(FrameFolder, text::AnsiToUtf8(FrameList.items[static_cast<std::size_t>(i)]));
    if (std::optional<graphics::Bitmap> frame = LoadFrame(FrameFileName)) FrameBitmap = std::move(*frame);
    // Its thumbnail.
    if (!FrameBitmap.empty()) {
        graphics::Bitmap thumb;
        DrawEffectPreview(FrameBitmap, &thumb, kThumbBox, kThumbBox, true, kThumbFill, true);
        Image2.setBitmap(std::move(thumb));
    }
    // A frame of another size leaves the picture as it was.
    if (CombineFrameBitmap(&PhotoBitmap, &FrameBitmap, &CombinedBitmap)) Image1.setBitmap(CombinedBitmap);
    // It can be taken off again.
    btDelete.setEnabled(true);
}

// The selection is cleared and WithoutFrame set, so FrameChoice returns an empty path; the button
// stays enabled.
void TFrameCombo::btDeleteClick() {
    FrameList.setItemIndex(-1);
    Image2.clear();
    ShowPhoto();
    WithoutFrame = true;
}

// Only ends the dialog; the caller reads the choice through FrameChoice.
void TFrameCombo::btSaveClick() { modalResult = ui::Result::Ok; }

void TFrameCombo::btCancelClick() { modalResult = ui::Result::Cancel; }

void TFrameCombo::FormDestroy() {
    for (graphics::Bitmap* b : {&PhotoBitmap, &FrameBitmap, &CombinedBitmap}) b->reset(0, 0);
}

// The checks run in this order. With a.bmp selected, an oldFrameFile of "/old/place/B.bmp" gives
// "/old/place/a.bmp", and an empty oldFrameFile gives FrameFolder joined with "a.bmp".
std::string TFrameCombo::FrameChoice(const std::string& oldFrameFile, const std::string& current) const {
    if (WithoutFrame) return {};
    const int i = FrameList.itemIndex();
    if (i < 0) return current;
    const std::string item = text::AnsiToUtf8(FrameList.items[static_cast<std::size_t>(i)]);
    return text::JoinPath(oldFrameFile.empty() ? FrameFolder : text::FolderPart(oldFrameFile), item);
}

}  // namespace orvo::album
