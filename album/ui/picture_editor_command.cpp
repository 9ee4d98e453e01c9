#include "album/ui/picture_editor_command.h"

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
#include "album/ui/password_dialog.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/text/text.h"

namespace orvo::album {
namespace {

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
    explicit ReadOnlyLifted(std::string file) : file_(std::move(file)) {
        const std::uint32_t attrs = files::GetAttributes(file_);
        if (attrs == files::kInvalidAttributes || !(attrs & files::kAttrReadOnly)) return;
        saved_ = attrs;
        if (!files::SetAttributes(file_, attrs & ~files::kAttrReadOnly)) saved_ = 0;
    }
    ~ReadOnlyLifted() { restore(); }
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
    std::uint32_t saved_ = 0;
};

}  // namespace

PictureEditorCommand::PictureEditorCommand(TMainConvFrame& f)
    : session_(f.session),
      store_(f.session.store),
      pictureList_(f.pictureList),
      thumbView_(f.thumbView),
      previewPanel_(f.previewPanel),
      pictures_(f.pictures),
      views_(f.views),
      slideShow_(f.slideShow),
      zumlink_(f.zumlink) {}

void PictureEditorCommand::Edit1Click() {
    if (session_.IsSplashAlbum) return;
    if (session_.ViewMode == 0)
        views_.ListView1DblClick();
    else
        views_.ImgThumbViewDblClick();
}

void PictureEditorCommand::EditImageClick() {
    // Not while a synchronisation runs.
    if (zumlink_.IsSyncRunning()) {
        ConfirmBox(kNoEditWhileSync);
        return;
    }
    // A picture the preview could not show is not edited.
    if (session_.PreviewFailed) return;
    // A running show stops.
    slideShow_.StopSlideShow();
    // A backup album is not edited.
    if (session_.IsBackupTab) {
        ConfirmBox(kNoEditBackup);
        return;
    }
    // The picture file is not held open.
    if (session_.PictureFile.valid()) (void)session_.PictureFile.Close();
    // The name of the picture chosen in the view on show.
    std::string name;
    if (session_.ViewMode != 0) {
        const std::string file = thumbView_.selectedFile();
        if (file.empty()) return;
        name = WithoutLastFour(text::Utf8ToAnsi(text::FileNamePart(file)));
    } else {
        const ui::ListItem* row = pictureList_.selected();
        if (!row) {
            InfoBox(kSelectToEdit);
            return;
        }
        name = row->caption;
    }
    // Its entry; a GIF is not edited.
    int index = -1;
    for (int i = 0; i < kMaxPictures; ++i) {
        const TPictureEntry& e = store_.PictureTable[static_cast<std::size_t>(i)];
        if (!e.file.empty() && text::EqualsNoCase(e.name, name)) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    TPictureEntry& entry = store_.PictureTable[static_cast<std::size_t>(index)];
    if (IsGifFile(entry.file)) {
        InfoBox(kNoGifEdit);
        return;
    }
    // A private picture while private pictures are not shown needs the password.
    if (entry.isPrivate && session_.ShowRecord != 0 && UserHasPassword(session_.CurrentUserName) &&
        !AskUserPassword(session_.CurrentUserName))
        return;
    // The editor, with the album's frames and names.
    session_.PictureChanged = session_.FrameChanged = false;
    store_.RewrittenFile.clear();
    auto editor = std::make_unique<TImageConv>();
    editor->create();
    editor->BindChangeMarks(session_.PictureChanged, session_.FrameChanged);
    editor->FrameFolder = store_.FrameFolder;
    for (int i = 0; i < store_.PictureCount && i < kMaxPictures; ++i)
        editor->AlbumNames.push_back(store_.PictureTable[static_cast<std::size_t>(i)].name);
    // The editor works on the unframed, unstamped copy when there is one.
    const std::string unframed = text::JoinPath(store_.NoFrameFolder, text::FileNamePart(entry.file));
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
    // The frame, name, title and private mark.
    editor->OldFrameFile = editor->NewFrameFile = entry.frameFile;
    editor->Memo1.setText(entry.name);
    editor->Memo2.setText(entry.title.empty() ? std::string(kNoTitle) : entry.title);
    editor->FlatCheckBox1.setChecked(entry.isPrivate != 0);
    // The file's own marks come back unless the write-back sets them.
    store_.SelectedFile = editor->ImageFile;
    const std::uint32_t savedAttrs = files::GetAttributes(store_.SelectedFile);
    bool restoreAttrs = false;
    if (savedAttrs != files::kInvalidAttributes && savedAttrs != files::kAttrNormal) {
        if (!files::SetAttributes(store_.SelectedFile, files::kAttrNormal)) {
            ShowSystemError("E0009:");
            editor->destroy();
            return;
        }
        restoreAttrs = true;
    }
    const std::string editedFile = store_.SelectedFile;
    // The editor; OK writes back.
    bool written = false;
    try {
        if (editor->showModal() == ui::Result::Ok) written = WriteBackEdit(*editor, index);
    } catch (const std::exception& e) {
        // A copy or a save that failed: the album stays as it was.
        ErrorBox(e.what());
    }
    if (!written && restoreAttrs) (void)files::SetAttributes(editedFile, savedAttrs);
    // The editor goes; a changed picture is shown again.
    editor->destroy();
    editor.reset();
    if (previewPanel_.showing() && (session_.PictureChanged || session_.FrameChanged) && !store_.SelectedFile.empty())
        views_.ShowStill(store_.SelectedFile);
}

bool PictureEditorCommand::WriteBackEdit(TImageConv& editor, int index) {
    TPictureEntry& entry = store_.PictureTable[static_cast<std::size_t>(index)];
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

    // The name, title and frame name the rewrite writes.
    store_.EditedName = editor.Memo1.text();
    store_.EditedTitle = editor.Memo2.text() == kNoTitle ? std::string() : editor.Memo2.text();
    store_.EditedFrameName = editor.NewFrameFile.empty()
                                 ? std::string()
                                 : WithoutLastFour(text::Utf8ToAnsi(text::FileNamePart(editor.NewFrameFile)));
    std::string imageFile = editor.ImageFile;
    const std::string albumCopy = text::JoinPath(store_.AlbumTempFolder, text::FileNamePart(imageFile));
    // A changed picture or frame: the album's copy is written again.
    if (session_.PictureChanged || session_.FrameChanged) {
        // The copy is written even when it is read-only.
        ReadOnlyLifted lifted(albumCopy);
        // The edited pixels, and the shown copy when a frame or stamp goes on it.
        if (session_.PictureChanged) {
            pictures_.SaveEditedAsJpeg(editor.bImage.picture, imageFile);
            if (!entry.frameFile.empty() || !entry.stampText.empty()) CopyFileBlocks(imageFile, albumCopy);
        }
        // A new frame: the unframed copy kept for it.
        if (session_.FrameChanged) {
            if (!entry.frameFile.empty()) {
                CopyFileBlocks(imageFile, albumCopy);
            } else {
                const std::string unframed = text::JoinPath(store_.NoFrameFolder, text::FileNamePart(imageFile));
                if (imageFile != unframed) {
                    MakeFolder(store_.NoFrameFolder);
                    CopyFileBlocks(imageFile, unframed);
                    imageFile = unframed;
                }
            }
            entry.frameFile = editor.NewFrameFile;
        }
        // The frame put on the shown copy.
        if (!entry.frameFile.empty() && !CombineFrameFile(entry.file, entry.frameFile, "")) WarningBox(kCombineFailed);
        store_.SelectedFile = albumCopy;
        // The time stamp put on it again.
        if (!entry.stampText.empty() && !StampTextOnJpeg(entry.file, entry.stampText)) WarningBox(kStampFailed);
        lifted.restore();
    }
    // The mark goes on the copy the views list. A picture that changes
    // its name is renamed by the rewrite, which a read-only file refuses:
    // it gets its mark once it carries the new name.
    const bool makePrivate = editor.FlatCheckBox1.checked();
    const bool renaming = store_.EditedName != before.name;
    auto markPrivate = [&](const std::string& file, bool on) {
        const std::uint32_t attrs = files::GetAttributes(file);
        if (on) {
            const std::uint32_t own = attrs == files::kAttrNormal || attrs == files::kInvalidAttributes ? 0 : attrs;
            if (!files::SetAttributes(file, own | PrivatePictureAttributes(session_.ShowRecord)))
                ShowSystemError("E0010:");
        } else if (attrs != files::kAttrNormal) {
            if (!files::SetAttributes(file, files::kAttrNormal)) ShowSystemError("E0010:");
        }
    };
    markPrivate(albumCopy, makePrivate && !renaming);
    // The album rewritten with the edited picture.
    store_.EditedPrivate = makePrivate;
    if (store_.RewriteAlbum(kRewriteReplace, {imageFile}) != kStoreOk) {
        // The album is as it was: so is the copy's mark.
        markPrivate(albumCopy, before.isPrivate != 0);
        ErrorBox(kModifyFailed);
        return false;
    }
    if (renaming && makePrivate) markPrivate(store_.RewrittenFile.empty() ? albumCopy : store_.RewrittenFile, true);
    guard.keep = true;
    // The thumbnails show the rewritten picture, and the detail list its row.
    if (thumbView_.showing() && !store_.RewrittenFile.empty()) {
        thumbView_.setDirectory(store_.AlbumTempFolder);
        const std::vector<std::string>& shown = thumbView_.files();
        auto at = std::find(shown.begin(), shown.end(), store_.RewrittenFile);
        if (at != shown.end()) {
            thumbView_.setSelectedIndex(static_cast<int>(at - shown.begin()));
        } else if (!shown.empty()) {
            // Now hidden as a private picture: the first one is selected.
            thumbView_.setSelectedIndex(0);
            store_.SelectedFile = thumbView_.selectedFile();
        } else {
            session_.ThumbRefreshPending = true;
        }
    }
    if (pictureList_.showing()) pictures_.FillPictureList();
    return true;
}

}  // namespace orvo::album
