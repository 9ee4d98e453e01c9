// The Edit command: the picture editor opened on the selected picture and,
// after OK, its pixels, frame, name, title and private mark written back
// into the album's files and the album itself.
#include <algorithm>
#include <exception>
#include <memory>

#include "album/imaging/photo_frames.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/model/passwords.h"
#include "album/model/time_stamp.h"
#include "album/ui/image_conv.h"
#include "album/ui/main_frame.h"
#include "album/ui/main_frame_preview.h"
#include "platform/files/files.h"
#include "platform/graphics/jpeg.h"
#include "platform/text/text.h"

namespace orvo::album {
namespace {

// Messages of the Edit command; kFrameLost takes the lost frame file's name through WithName.
constexpr const char* kNoEditWhileSync = "Can not Edit picture in the Zumlink is running!";
constexpr const char* kNoEditBackup = "Can not edit a backup album!";
constexpr const char* kSelectToEdit = "Please selected a photo to edit";
constexpr const char* kNoGifEdit = "Do not support edit a GIF file!";
constexpr const char* kFrameLost = "The frame of Picture is lost: %s";
constexpr const char* kCombineFailed = "Combination of Frame and Photo failed !";
constexpr const char* kStampFailed = "Add TimeStamp failed !";
constexpr const char* kModifyFailed = "Modified picture failed !";

// A name without its last 4 characters (the extension of a file name).
std::string WithoutLastFour(const std::string& s) { return s.size() > 4 ? s.substr(0, s.size() - 4) : std::string(); }

// Takes a file's read-only mark off for as long as it lives and puts it
// back on every way out.
class ReadOnlyLifted {
public:
    // Lifts the mark only from a file that exists and is read-only; when the lift fails, saved_
    // goes back to 0 so nothing is put back later.
    explicit ReadOnlyLifted(std::string file) : file_(std::move(file)) {
        const std::uint32_t attrs = files::GetAttributes(file_);
        if (attrs == files::kInvalidAttributes || !(attrs & files::kAttrReadOnly)) return;
        saved_ = attrs;
        if (!files::SetAttributes(file_, attrs & ~files::kAttrReadOnly)) saved_ = 0;
    }
    ~ReadOnlyLifted() { restore(); }
    // Reads the attributes again because the file may have been rewritten meanwhile; a plain
    // file's kAttrNormal counts as 0 before read-only is added. Clearing saved_ makes a second
    // call, such as the destructor's after an explicit restore, do nothing.
    void restore() {
        if (saved_ == 0) return;
        const std::uint32_t now = files::GetAttributes(file_);
        if (now != files::kInvalidAttributes)
            (void)files::SetAttributes(file_, (now == files::kAttrNormal ? 0 : now) | files::kAttrReadOnly);
        saved_ = 0;
    }
    ReadOnlyLifted(const ReadOnlyLifted&) = delete;
    ReadOnlyLifted& operator=(const ReadOnlyLifted&) = delete;

private:
    std::string file_;
    // Zero means there is no mark to put back.
    std::uint32_t saved_ = 0;
};

}  // namespace

void TMainConvFrame::SaveEditedAsJpeg(const graphics::Bitmap& bitmap, const std::string& target) {
    // Written beside the target and renamed over it once complete: a failed
    // save leaves the picture that was there.
    graphics::SaveJpeg(bitmap, target);
}

// Edit goes through the double-click handler of the view on show: the detail list when ViewMode is
// 0, otherwise the thumbnails. The splash album is never edited.
void TMainConvFrame::Edit1Click() {
    if (IsSplashAlbum) return;
    if (ViewMode == 0) ListView1DblClick();
    else ImgThumbViewDblClick();
}

// Refuses while the conduit runs, after a failed size, and on the backup tab. It then finds the
// picture's table entry, asks for the password where needed, runs the editor and writes back only
// after OK.
void TMainConvFrame::EditImageClick() {
    // 1.
    if (IsSyncRunning()) {
        ConfirmBox(kNoEditWhileSync);
        return;
    }
    // 2.
    if (StatusBar1.panel(0).text == kSizeFailed) return;
    // 3.
    StopSlideShow();
    // 4.
    if (IsBackupTab) {
        ConfirmBox(kNoEditBackup);
        return;
    }
    // 5.
    if (PictureFile.valid()) (void)PictureFile.Close();
    // 6.
    std::string name;
    // Thumbnails give a file, and its name without the extension is the table name, so "Beach.jpg"
    // becomes "Beach". A name of four characters or fewer becomes empty and matches no entry.
    if (ViewMode != 0) {
        const std::string file = ImgThumbView.selectedFile();
        if (file.empty()) return;
        name = WithoutLastFour(text::Utf8ToAnsi(text::FileNamePart(file)));
    } else {
        const ui::ListItem* row = ListView1.selected();
        if (!row) {
            InfoBox(kSelectToEdit);
            return;
        }
        name = row->caption;
    }
    // 7.
    int index = -1;
    // The first used slot whose name matches, ignoring case, wins. With no match the command ends
    // silently.
    for (int i = 0; i < kMaxPictures; ++i) {
        const TPictureEntry& e = PictureTable[static_cast<std::size_t>(i)];
        if (!e.file.empty() && text::EqualsNoCase(e.name, name)) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    TPictureEntry& entry = PictureTable[static_cast<std::size_t>(index)];
    if (IsGifFile(entry.file)) {
        InfoBox(kNoGifEdit);
        return;
    }
    // 8.
    if (entry.isPrivate && ShowRecord != 0 && UserHasPassword(CurrentUserName) && !AskUserPassword(CurrentUserName))
        return;
    // 9.
    PictureChanged = FrameChanged = false;
    RewrittenFile.clear();
    // The editor sets PictureChanged and FrameChanged through the bound marks; WriteBackEdit reads
    // them after OK.
    auto editor = std::make_unique<TImageConv>();
    editor->create();
    editor->BindChangeMarks(PictureChanged, FrameChanged);
    editor->FrameFolder = FrameFolder;
    for (int i = 0; i < PictureCount && i < kMaxPictures; ++i)
        editor->AlbumNames.push_back(PictureTable[static_cast<std::size_t>(i)].name);
    // 10.
    const std::string unframed = text::JoinPath(NoFrameFolder, text::FileNamePart(entry.file));
    // A framed picture whose frame file exists, or a stamped one, is edited from its unframed copy
    // in NoFrameFolder, so the frame or stamp is not edited into the pixels. When the frame file
    // is gone, the album's framed file is edited after a notice.
    if (!entry.frameFile.empty() && files::FileExists(entry.frameFile)) {
        editor->ImageFile = unframed;
    } else if (!entry.frameFile.empty()) {
        ConfirmBox(WithName(kFrameLost, text::Utf8ToAnsi(text::FileNamePart(entry.frameFile))));
        editor->ImageFile = entry.file;
    } else if (!entry.stampText.empty()) {
        editor->ImageFile = unframed;
    } else {
        editor->ImageFile = entry.file;
    }
    // 11.
    editor->OldFrameFile = editor->NewFrameFile = entry.frameFile;
    editor->Memo1.setText(entry.name);
    editor->Memo2.setText(entry.title.empty() ? std::string(kNoTitle) : entry.title);
    editor->FlatCheckBox1.setChecked(entry.isPrivate != 0);
    // 12. The file's own marks come back unless the write-back sets them.
    SelectedFile = editor->ImageFile;
    // The edited file is made plain so the editor can save it. Its old marks come back at the end
    // unless the write-back succeeded.
    const std::uint32_t savedAttrs = files::GetAttributes(SelectedFile);
    bool restoreAttrs = false;
    if (savedAttrs != files::kInvalidAttributes && savedAttrs != files::kAttrNormal) {
        if (!files::SetAttributes(SelectedFile, files::kAttrNormal)) {
            ShowSystemError("E0009:");
            editor->destroy();
            return;
        }
        restoreAttrs = true;
    }
    const std::string editedFile = SelectedFile;
    // 13.
    bool written = false;
    // Copies and saves throw; the message is shown and written stays false.
    try {
        if (editor->showModal() == ui::Result::Ok) written = WriteBackEdit(*editor, index);
    } catch (const std::exception& e) {
        // A copy or a save that failed: the album stays as it was.
        ErrorBox(e.what());
    }
    if (!written && restoreAttrs) (void)files::SetAttributes(editedFile, savedAttrs);
    // 14.
    editor->destroy();
    editor.reset();
    // The still preview is redrawn only when it is on show and the picture or frame changed.
    if (Panel5.showing() && (PictureChanged || FrameChanged) && !SelectedFile.empty()) ShowStill(*this, SelectedFile);
}

bool TMainConvFrame::WriteBackEdit(TImageConv& editor, int index) {
    TPictureEntry& entry = PictureTable[static_cast<std::size_t>(index)];
    // EntryGuard puts this copy back into the table on every return before keep is set, thrown
    // exceptions included.
    const TPictureEntry before = entry;
    // The table goes back with the album when a step fails.
    struct EntryGuard {
        TPictureEntry& entry;
        const TPictureEntry& before;
        bool keep = false;
        ~EntryGuard() {
            if (!keep) entry = before;
        }
    } guard{entry, before};

    // 1.
    EditedName = editor.Memo1.text();
    // The "No Title" placeholder becomes an empty title again.
    EditedTitle = editor.Memo2.text() == kNoTitle ? std::string() : editor.Memo2.text();
    EditedFrameName =
        editor.NewFrameFile.empty() ? std::string() : WithoutLastFour(text::Utf8ToAnsi(text::FileNamePart(editor.NewFrameFile)));
    std::string imageFile = editor.ImageFile;
    // The album's working copy of the picture has the same file name in AlbumTempFolder.
    const std::string albumCopy = text::JoinPath(AlbumTempFolder, text::FileNamePart(imageFile));
    // 2.
    if (PictureChanged || FrameChanged) {
        // 3.
        ReadOnlyLifted lifted(albumCopy);
        // 4.
        if (PictureChanged) {
            // Framed or stamped pictures are edited from the unframed copy, so the saved pixels
            // are copied over the working copy before the frame and stamp go on again.
            SaveEditedAsJpeg(editor.bImage.picture, imageFile);
            if (!entry.frameFile.empty() || !entry.stampText.empty()) CopyFileBlocks(imageFile, albumCopy);
        }
        // 5.
        if (FrameChanged) {
            // With a frame before, the copy starts again from the unframed file. With no frame
            // before, the album's file is first kept as the unframed copy, and the rewrite then
            // gets that unframed file.
            if (!entry.frameFile.empty()) {
                CopyFileBlocks(imageFile, albumCopy);
            } else {
                const std::string unframed = text::JoinPath(NoFrameFolder, text::FileNamePart(imageFile));
                if (imageFile != unframed) {
                    MakeFolder(NoFrameFolder);
                    CopyFileBlocks(imageFile, unframed);
                    imageFile = unframed;
                }
            }
            // The new frame may be empty, which takes the frame off.
            entry.frameFile = editor.NewFrameFile;
        }
        // 6.
        if (!entry.frameFile.empty() && !CombineFrameFile(entry.file, entry.frameFile, "")) WarningBox(kCombineFailed);
        SelectedFile = albumCopy;
        // 7.
        if (!entry.stampText.empty() && !StampTextOnJpeg(entry.file, entry.stampText)) WarningBox(kStampFailed);
        lifted.restore();
    }
    // 8. The mark goes on the copy the views list. A picture that changes
    // its name is renamed by the rewrite, which a read-only file refuses:
    // it gets its mark once it carries the new name.
    const bool makePrivate = editor.FlatCheckBox1.checked();
    const bool renaming = EditedName != before.name;
    auto markPrivate = [&](const std::string& file, bool on) {
        const std::uint32_t attrs = files::GetAttributes(file);
        if (on) {
            // kAttrNormal must stand alone, so it counts as 0 before the private attributes are
            // added.
            const std::uint32_t own = attrs == files::kAttrNormal || attrs == files::kInvalidAttributes ? 0 : attrs;
            if (!files::SetAttributes(file, own | PrivatePictureAttributes(ShowRecord))) ShowSystemError("E0010:");
        } else if (attrs != files::kAttrNormal) {
            if (!files::SetAttributes(file, files::kAttrNormal)) ShowSystemError("E0010:");
        }
    };
    markPrivate(albumCopy, makePrivate && !renaming);
    // 9.
    EditedPrivate = makePrivate;
    // On failure the copy's mark goes back to the entry's earlier private state, and EntryGuard
    // restores the table entry.
    if (RewriteAlbum(kRewriteReplace, {imageFile}) != kStoreOk) {
        // The album is as it was: so is the copy's mark.
        markPrivate(albumCopy, before.isPrivate != 0);
        ErrorBox(kModifyFailed);
        return false;
    }
    // The file as renamed by the rewrite, or the working copy when the rewrite reported no new
    // file.
    if (renaming && makePrivate) markPrivate(RewrittenFile.empty() ? albumCopy : RewrittenFile, true);
    guard.keep = true;
    // 10.
    if (ImgThumbView.showing() && !RewrittenFile.empty()) {
        // The thumbnails are reloaded and the selection follows the rewritten file. If that file
        // is missing from the reloaded list, the first picture is chosen instead. With no pictures
        // at all, a refresh is left pending.
        ImgThumbView.setDirectory(AlbumTempFolder);
        const std::vector<std::string>& shown = ImgThumbView.files();
        auto at = std::find(shown.begin(), shown.end(), RewrittenFile);
        if (at != shown.end()) {
            ImgThumbView.setSelectedIndex(static_cast<int>(at - shown.begin()));
        } else if (!shown.empty()) {
            // Now hidden as a private picture: the first one is selected.
            ImgThumbView.setSelectedIndex(0);
            SelectedFile = ImgThumbView.selectedFile();
        } else {
            ThumbRefreshPending = true;
        }
    }
    // The detail list is filled again so it shows the new name, title and mark.
    if (ListView1.showing()) FillPictureList();
    return true;
}

}  // namespace orvo::album
