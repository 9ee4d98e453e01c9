#include "album/ui/album_pictures.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "album/imaging/photo_frames.h"
#include "album/model/album_records.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/model/time_stamp.h"
#include "album/ui/image_conv.h"
#include "album/ui/main_frame.h"
#include "album/ui/rename_dialog.h"
#include "platform/base/cmdline/interrupt.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/report/report.h"
#include "platform/base/text/text.h"

namespace orvo::album {
namespace {

constexpr char kAlbumFull[] = "The number of Image records has reached the maximum number allowed in an album !";
constexpr char kAddFailed[] = "Add Image file error !";
constexpr char kBadPicture[] = "Error Jpeg Format!";
constexpr std::size_t kMaxPictureName = 31;
constexpr char kPictureFilter[] =
    "All pictures|*.jpg;*.jpeg;*.gif;*.bmp;*.png;*.ico|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|GIF (*.gif)|*.gif|"
    "Bitmaps (*.bmp)|*.bmp|PNG (*.png)|*.png|Icons (*.ico)|*.ico";

// Paths from the dialogs and the drop are the system's texts (Windows-1252).
std::vector<std::string> NativePaths(const std::vector<std::string>& ansi) {
    std::vector<std::string> out;
    out.reserve(ansi.size());
    for (const std::string& p : ansi) out.push_back(text::AnsiToUtf8(p));
    return out;
}

// The picture name a file gets: its name without the extension when that
// fits 31 characters, else the first 31 characters of the file name.
std::string PictureNameOf(const std::string& nativePath) {
    std::string base = text::Utf8ToAnsi(text::BaseNameOf(nativePath));
    if (base.size() <= kMaxPictureName) return base;
    return text::CutBytes(text::Utf8ToAnsi(text::FileNamePart(nativePath)), kMaxPictureName);
}

// The target of a picture name in `folder`; none when the name cannot be a
// file name there.
std::optional<std::string> TargetOf(const std::string& folder, const std::string& ansiName, const std::string& ext) {
    auto safe = SafeFileName(ansiName + ext);
    if (!safe) return std::nullopt;
    return text::JoinPath(folder, *safe);
}

class BatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when giflib reads every frame of the file; a file that cannot be
// read raises, as any read failure of the batch does.
bool DecodesAsGif(const std::string& file, std::string* why) {
    std::vector<std::uint8_t> data;
    try {
        data = graphics::ReadPictureFile(file);
    } catch (const std::exception&) {
        throw BatchError("Can not read file " + text::Utf8ToAnsi(file));
    }
    try {
        (void)graphics::DecodeGifFrames(data);
        return true;
    } catch (const std::exception& e) {
        *why = e.what();
        return false;
    }
}

// The box says only "Error Jpeg Format!", for a missing file too: a person
// running the program reads the file and the reason on the error output.
void RefusePicture(const std::string& file, const std::string& why) {
    report::Report("Pictorin: " + file + ": " + why);
    ErrorBox(kBadPicture);
}

}  // namespace

AlbumPictures::AlbumPictures(TMainConvFrame& f)
    : session_(f.session),
      store_(f.session.store),
      app_(f.application()),
      progressDialog_(f.progressDialog),
      pictureCountLabel_(f.pictureCountLabel),
      pictureList_(f.pictureList),
      thumbView_(f.thumbView),
      gifPlayer_(f.gifPlayer),
      stillPreview_(f.stillPreview),
      splashTimer_(f.splashTimer),
      picturePopup_(f.picturePopup),
      addButton_(f.addButton),
      removeButton_(f.removeButton),
      addPictureItem_(f.addPictureItem),
      deletePictureItem_(f.deletePictureItem),
      iconListItem_(f.iconListItem),
      slideShowItem_(f.slideShowItem),
      views_(f.views),
      slideShow_(f.slideShow),
      zumlink_(f.zumlink) {}

// ---- guards ------------------------------------------------------------------

bool AlbumPictures::MayAddPictures() {
    if (session_.ViewMode == 2) {
        ConfirmBox("Can not add a picture to a splash album !");
        return false;
    }
    if (store_.PictureCount >= kMaxPictures) {
        ConfirmBox(kAlbumFull);
        return false;
    }
    return true;
}

// ---- the add command and dropped files ---------------------------------------------

void AlbumPictures::btAddFileClick() {
    if (zumlink_.IsSyncRunning()) {
        ConfirmBox("Can not add pictures to the Album in the Zumlink is running!");
        return;
    }
    slideShow_.StopSlideShow();
    if (!MayAddPictures()) return;
    ui::FileDialogRequest req;
    req.title = "Open";
    req.initialFolder = text::Utf8ToAnsi(session_.DefaultPictureFolder);
    req.filter = kPictureFilter;
    req.multiSelect = true;
    std::vector<std::string> chosen = ui::CurrentAnswerer().openFiles(req);
    if (chosen.empty()) return;
    AddPictureFiles(NativePaths(chosen), false);
}

void AlbumPictures::AddDroppedFiles(const std::vector<std::string>& files) {
    slideShow_.StopSlideShow();
    if (zumlink_.IsSyncRunning()) {
        ConfirmBox("Can not add pictures to the Album in the Zumlink is running!");
        return;
    }
    if (!MayAddPictures()) return;
    if (files.empty()) return;
    AddPictureFiles(NativePaths(files), false);
}

// ---- the batch ----------------------------------------------------------------------

void AlbumPictures::AddPictureFiles(const std::vector<std::string>& list, bool copyAsIs) {
    AddPictureFiles(list, copyAsIs, {});
}

std::vector<std::string> AlbumPictures::AddPictureFiles(const std::vector<std::string>& list, bool copyAsIs,
                                                        const std::vector<std::uint8_t>& privateMarks) {
    if (list.empty()) return {};
    AlbumStore::AlbumOperation operation(store_);
    // Every file the batch prepares or deletes lies in the album's own
    // temporary folder: without it nothing is touched.
    if (!AlbumTempFolderUsable()) return {};
    // The hour glass, and the hidden editor that fits each picture.
    const ui::Cursor savedCursor = app_.cursor;
    app_.cursor = ui::Cursor::HourGlass;
    auto editor = std::make_unique<TImageConv>();
    editor->create();
    ImageConv = editor.get();
    // The progress over the files that can still go in.
    const int n = static_cast<int>(list.size());
    progressDialog_.min = 0;
    progressDialog_.max = n + store_.PictureCount < kMaxPictures + 1 ? n : kMaxPictures;
    progressDialog_.setPosition(1);
    progressDialog_.text = "Add New Pictures and Adjust size...";
    progressDialog_.show();

    std::vector<std::string> prepared;
    std::vector<std::size_t> preparedFrom;  // the input each prepared file came from
    // Every prepared file that does not end in the album goes again, so the
    // temporary folder holds only the album's pictures.
    auto dropPrepared = [](const std::vector<std::string>& files) {
        // Best effort: what stays is removed with the temporary folder.
        for (const std::string& f : files) {
            (void)files::SetAttributes(f, files::kAttrNormal);
            (void)files::DeleteFile(f);
        }
    };
    auto finish = [&] {
        progressDialog_.close();
        ImageConv = nullptr;
        editor->destroy();
        editor.reset();
    };

    // Each file prepared in the album's temporary folder.
    try {
        for (std::size_t input = 0; input < list.size(); ++input) {
            // Ctrl-C ends the batch between two pictures: those prepared go
            // in, whole, and the rest is not read.
            if (cmdline::Interrupted()) break;
            const std::string& file = list[input];
            if (store_.PictureCount + static_cast<int>(prepared.size()) > kMaxPictures - 1) {
                ConfirmBox(kAlbumFull);
                break;
            }
            // A name the dialog could not give in the system's characters
            // comes with "?" in their place, which no file name holds: it
            // could name another file, so it is refused.
            if (text::FileNamePart(file).find('?') != std::string::npos) {
                ErrorBox("The name of the file " + text::Utf8ToAnsi(file) +
                         " holds characters this program can not use !\r\nRename it to add it.");
                progressDialog_.stepIt();
                continue;
            }
            // A folder named like a picture (a pattern of the open dialog
            // matched it) is no picture; the batch goes on without it.
            if (files::DirectoryExists(file)) {
                ErrorBox("Can not open file " + text::Utf8ToAnsi(file) + ": it is a folder !");
                progressDialog_.stepIt();
                continue;
            }
            std::string name = PictureNameOf(file);
            const bool gif = text::EqualsNoCase(text::ExtensionOf(file), ".gif");
            if (gif) {
                // Only the size is needed, so a read-only picture is fine.
                files::File f =
                    files::File::Open(file, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
                if (!f) throw BatchError("Can not open file " + text::Utf8ToAnsi(file));
                const std::int64_t size = f.Size();
                (void)f.Close();  // only read
                if (size < 0) throw BatchError("Can not read file " + text::Utf8ToAnsi(file));
                if (size > static_cast<std::int64_t>(kMaxPictureBytes)) {
                    WarningBox("The size of picture large than 64K bytes!\rso this picture can not add in!");
                    continue;
                }
                // A GIF is stored as it is, so it must be one: any reader of
                // the album (the handheld's among them) refuses a record of
                // GIF type that does not decode to its last frame.
                if (std::string why; !DecodesAsGif(file, &why)) {
                    RefusePicture(file, why);
                    continue;
                }
            }
            // A pasted bitmap record stays a bitmap.
            const bool bmp = copyAsIs && text::EqualsNoCase(text::ExtensionOf(file), ".bmp");
            const std::string ext = gif ? ".gif" : bmp ? ".bmp" : ".jpg";
            // A name that is taken (or cannot be a file name) asks for
            // another one.
            std::optional<std::string> target = TargetOf(store_.AlbumTempFolder, name, ext);
            bool skipped = false;
            // Names are taken ignoring case, as on the handheld.
            while (!target || files::FileExists(files::ResolveCase(*target))) {
                TRename rename;
                rename.create();
                rename.Edit2.setText(name);
                rename.Edit1.setText(name);
                if (rename.showModal() != ui::Result::Ok) {
                    skipped = true;
                    break;
                }
                name = rename.Edit1.text();
                target = TargetOf(store_.AlbumTempFolder, name, ext);
            }
            if (skipped) {
                progressDialog_.stepIt();
                continue;
            }
            // A GIF or a pasted picture is copied; any other is fitted and saved as JPEG.
            if (gif || copyAsIs) {
                CopyFileBlocks(file, *target);
            } else {
                bool fitted = false;
                std::string why;
                try {
                    ImageConv->ImageFile = file;
                    fitted = ImageConv->LoadAndFitPicture(session_.ImageSizeType);
                    why = ImageConv->LoadFailure;
                } catch (const std::exception& e) {
                    fitted = false;
                    why = e.what();
                }
                if (!fitted) {
                    RefusePicture(file, why.empty() ? "the picture cannot be read" : why);
                    continue;
                }
                try {
                    SaveEditedAsJpeg(*target);
                } catch (...) {
                    (void)files::DeleteFile(*target);  // a partial picture; the error goes on
                    throw;
                }
            }
            // Prepared: it goes into the album with the others.
            prepared.push_back(*target);
            preparedFrom.push_back(input);
            progressDialog_.stepIt();
        }
    } catch (const std::exception& e) {
        // A file that cannot be read or written ends the batch; nothing is
        // appended. The box names the file and the reason.
        ErrorBox(std::string(kAddFailed) + " " + e.what());
        dropPrepared(prepared);
        finish();
        app_.cursor = savedCursor;
        return {};
    }
    // The editor goes; the prepared pictures have no title.
    finish();
    store_.EditedTitle.clear();
    // The prepared pictures appended at once; those that did not arrive go.
    std::vector<std::string> arrived;
    if (!prepared.empty()) {
        std::vector<std::uint8_t> marks;
        for (std::size_t input : preparedFrom) marks.push_back(input < privateMarks.size() ? privateMarks[input] : 0);
        const int before = store_.PictureCount;
        if (AppendPicturesToAlbum(prepared, marks) != 0) ErrorBox(kAddFailed);
        std::set<std::string> appended;
        for (int i = before; i < store_.PictureCount; ++i)
            appended.insert(store_.PictureTable[static_cast<std::size_t>(i)].file);
        std::vector<std::string> left;
        for (std::size_t k = 0; k < prepared.size(); ++k) {
            if (appended.count(prepared[k]))
                arrived.push_back(list[preparedFrom[k]]);
            else
                left.push_back(prepared[k]);
        }
        dropPrepared(left);
    }
    // The cursor back.
    app_.cursor = savedCursor;
    slideShowItem_.enabled = store_.PictureCount > 1;
    return arrived;
}

bool AlbumPictures::AlbumTempFolderUsable() {
    const std::string& folder = store_.AlbumTempFolder;
    if (folder.empty() || folder.front() != '/') {
        ErrorBox("The temporary folder of the album " + text::Utf8ToAnsi(text::FileNamePart(store_.AlbumPath)) +
                 " is not known !");
        return false;
    }
    if (!MakeFolder(folder) || !files::IsOwnFolder(folder)) {
        ErrorBox("Can not create temp directory " + text::Utf8ToAnsi(folder) + " !");
        return false;
    }
    return true;
}

void AlbumPictures::SaveEditedAsJpeg(const std::string& target) {
    if (!ImageConv) throw EFileError("No picture to save");
    SaveEditedAsJpeg(ImageConv->bImage.picture, target);
}

void AlbumPictures::SaveEditedAsJpeg(const graphics::Bitmap& bitmap, const std::string& target) {
    // Written beside the target and renamed over it once complete: a failed
    // save leaves the picture that was there.
    graphics::SaveJpeg(bitmap, target);
}

// ---- the album's pictures in the window ---------------------------------------------

int AlbumPictures::AppendPicturesToAlbum(const std::vector<std::string>& list) {
    return AppendPicturesToAlbum(list, {});
}

int AlbumPictures::AppendPicturesToAlbum(const std::vector<std::string>& list,
                                         const std::vector<std::uint8_t>& privateMarks) {
    const int before = store_.PictureCount;
    const int result = store_.AppendPicturesToAlbum(list, privateMarks);
    for (int i = before; i < store_.PictureCount; ++i) {
        const TPictureEntry& e = store_.PictureTable[static_cast<std::size_t>(i)];
        if (e.isPrivate) {
            // A private picture's file carries the private mode, as a loaded
            // one does; hidden, it has no thumbnail, and hiding leaves its row
            // out.
            // (A mark that cannot be set changes only how the working copy is listed.)
            (void)files::SetAttributes(e.file, PrivatePictureAttributes(session_.ShowRecord));
            const bool shown = session_.ViewMode == 0 ? session_.ShowRecord != 2 : session_.ShowRecord == 0;
            if (!shown) continue;
        }
        if (session_.ViewMode == 1) {
            std::vector<std::string> shown = thumbView_.files();
            shown.push_back(e.file);
            thumbView_.setFiles(std::move(shown));
        } else {
            store_.SelectedFile = e.file;
            session_.SelectedIndex = i;
            AddPictureRow(e);
        }
    }
    pictureCountLabel_.caption = WithCount("There are %d picture(s) in current album", store_.PictureCount);
    views_.UpdateCommands();
    if (store_.PictureCount > before) {
        if (session_.ViewMode == 1) {
            thumbView_.setSelectedIndex(static_cast<int>(thumbView_.files().size()) - 1);
            views_.ShowSelectedPicture();
        } else if (pictureList_.count() > 0) {
            pictureList_.setSelected(pictureList_.item(pictureList_.count() - 1));
        }
    }
    return result;
}

void AlbumPictures::AddPictureRow(const TPictureEntry& e) {
    ui::ListItem* row =
        pictureList_.add(e.name, {e.dateText, std::to_string(e.size), e.title.empty() ? "No Title" : e.title});
    row->imageIndex = e.isPrivate ? 26 : e.type == kTypeGif ? 27 : 28;
    row->data = e.index;
}

int AlbumPictures::FillPictureList() {
    pictureList_.clear();
    session_.SelectedCount = 0;
    session_.SelectedSize = 0;
    for (int i = 0; i < store_.PictureCount; ++i) {
        const TPictureEntry& e = store_.PictureTable[static_cast<std::size_t>(i)];
        if (e.isPrivate && session_.ShowRecord == 2) continue;
        AddPictureRow(e);
    }
    addButton_.setEnabled(true);
    if (pictureList_.count() == 0) {
        gifPlayer_.clear();
        stillPreview_.clear();
    } else {
        pictureList_.setSelected(pictureList_.item(0));
    }
    if (session_.RemoveList) session_.RemoveList->clear();
    return store_.PictureCount;
}

// ---- opening an album -----------------------------------------------------------------

void AlbumPictures::ListView2SelectItem(ui::ListItem* item, bool selected) {
    if (!item || !selected) return;
    // A running show stops.
    slideShow_.StopSlideShow();
    picturePopup_.autoPopup = true;
    // The album chosen, under the hour glass.
    session_.SelectedAlbumIndex = item->index();
    iconListItem_.enabled = true;
    const ui::Cursor saved = app_.cursor;
    app_.cursor = ui::Cursor::HourGlass;
    // A splash album shows its animation; another album the view it had.
    if (item->column(2) == "My Splash") {
        if (session_.ViewMode != 2) {
            session_.SavedViewMode = session_.ViewMode;
            session_.ViewMode = 2;
        }
    } else {
        session_.ViewMode = session_.SavedViewMode;
    }
    session_.IsSplashAlbum = session_.ViewMode == 2 ? 1 : 0;
    // The preview emptied and the album's path taken.
    views_.ClearPreview();
    const std::string caption = text::AnsiToUtf8(item->caption);
    store_.AlbumPath = text::JoinPath(session_.IsBackupTab ? session_.BackupFolder : session_.WorkFolder, caption);
    if (session_.ViewMode == 0)
        pictureList_.clear();
    else if (session_.ViewMode == 1)
        thumbView_.clear();
    // The album read and shown.
    LoadAlbum();
    app_.cursor = saved;
}

namespace {

// Writes a picture's bytes into a file of its own, replacing what is there
// (attributes cleared first); false with the last error set on failure. A
// file it could not finish is deleted: a cut working copy would otherwise be
// shown, exported and mailed as the picture.
bool WritePictureBytes(const std::string& file, const std::uint8_t* data, std::size_t n, const char* createCode,
                       const char* writeCode) {
    (void)files::SetAttributes(file, files::kAttrNormal);  // marks left in place fail the open below
    files::File out = files::File::Open(file, files::kWrite, files::kShareNone, files::Disposition::CreateAlways);
    if (!out) {
        ShowSystemError(createCode);
        return false;
    }
    const bool written = WriteFully(out, data, n);
    if (!written) ShowSystemError(writeCode);
    const bool closed = out.Close();
    if (written && !closed) ShowSystemError(writeCode);
    if (written && closed) return true;
    (void)files::DeleteFile(file);  // the box above named the failure
    return false;
}

// The key a picture's file takes in the load: its name, ignoring case.
std::string FileKey(const std::string& nativeName) { return text::Upper(text::Utf8ToAnsi(nativeName)); }

// One pass over the album's records: the records become PictureTable's
// entries and, when needed, the files of AlbumTempFolder. Each record that
// takes a file another record of this pass took asks for a new name.
class AlbumLoad {
public:
    AlbumLoad(AlbumSession& session, ui::ProgressDialog& progressDialog, ui::ToolButton& removeButton,
              ui::MenuItem& deletePictureItem, files::File& album, bool progress)
        : session_(session),
          store_(session.store),
          progressDialog_(progressDialog),
          removeButton_(removeButton),
          deletePictureItem_(deletePictureItem),
          it_(album, store_.AlbumHeader.RecordCount()),
          progress_(progress) {}

    // False after a record that cannot be read (its message shown).
    bool Run() {
        while (store_.PictureCount < kMaxPictures && it_.Next()) {
            if (!Record()) return false;
        }
        switch (it_.stop()) {
            case RecordIterator::Stop::HeaderReadFailed: return Fail("Read Picture Head failed !");
            // A read the system failed says nothing of the album: its reason.
            case RecordIterator::Stop::ReadFailed:
                return Fail("Read Picture Head failed !\r\n" + files::ErrorText(it_.error()));
            case RecordIterator::Stop::BadLength:
                return Fail(WithName("Read Picture %s failed !", it_.record().Name()));
            default: return true;
        }
    }

private:
    bool Record() {
        TPictureRecord& rec = it_.record();
        if (rec.IsDeleted()) return true;
        std::optional<std::string> fileName = rec.FileName();
        if (fileName && session_.ExtractPictures && taken_.count(FileKey(*fileName))) {
            fileName = Rename(rec);
            if (!fileName) return true;  // flagged deleted and passed over
        }
        if (fileName) taken_.insert(FileKey(*fileName));
        const std::string file = fileName ? text::JoinPath(store_.AlbumTempFolder, *fileName) : std::string();
        TPictureEntry entry = MakePictureEntry(rec, store_.PictureCount, file, store_.FrameFolder);
        // The record's length was held against the file's size: a picture
        // that does not come whole is a read that failed, named with its reason.
        if (!it_.ReadPicture(store_.PictureBuffer.data(), store_.PictureBuffer.size())) {
            const std::uint32_t error = files::GetLastError();
            return Fail(WithName("Read Picture %s failed !", rec.Name()) + "\r\n" + files::ErrorText(error));
        }
        if (!file.empty()) {
            if (!session_.ExtractPictures && !files::FileExists(file)) session_.ExtractPictures = true;
            bool written = session_.ExtractPictures && WritePicture(rec, file);
            // A file an earlier load wrote follows the private mode of now:
            // the mode may have changed while another album was on show.
            if (!written && rec.IsPrivate() && files::FileExists(file)) SetStateAttributes(rec, file);
            if (session_.ViewMode == 2 && session_.SplashFrames) session_.SplashFrames->push_back(file);
            Decorate(rec, entry, *fileName, written);
        }
        store_.PictureTable[static_cast<std::size_t>(store_.PictureCount)] = std::move(entry);
        ++store_.PictureCount;
        if (progress_) progressDialog_.stepIt();
        return true;
    }

    // A record whose file an earlier record took asks for another name;
    // the record goes back in place with that name (flags 1, or 17 when
    // private), or flagged deleted after Cancel. The new file name, or none
    // after Cancel.
    std::optional<std::string> Rename(TPictureRecord& rec) {
        const std::string ext = TypeExtension(rec.Type());
        const std::string oldName = rec.Name();
        std::optional<std::string> newName;
        for (;;) {
            TRename rename;
            rename.create();
            rename.Edit2.setText(oldName);
            rename.Edit1.setText(oldName);
            if (rename.showModal() != ui::Result::Ok) break;
            // A typed name becomes a file name only through the safe
            // mapping; one refused by it, or taken, asks again.
            std::optional<std::string> mapped =
                SafeFileNameAnsi(text::CutBytes(rename.Edit1.text(), TPictureRecord::kNameWidth));
            std::optional<std::string> file = mapped ? SafeFileName(*mapped + ext) : std::nullopt;
            if (!file || taken_.count(FileKey(*file))) continue;
            newName = mapped;
            break;
        }
        if (newName) {
            rec.SetName(*newName);
            rec.SetFlags(rec.IsPrivate() ? kFlagPrivate | kFlagChanged : kFlagChanged);
        } else {
            rec.SetFlags(kFlagDeleted);
        }
        if (!it_.WriteHeaderInPlace()) ShowSystemError("E0001:");
        if (!newName) return std::nullopt;
        return rec.FileName();
    }

    // Writes the record's picture into its file with the attributes of its
    // state; true when the file holds the record's bytes.
    bool WritePicture(const TPictureRecord& rec, const std::string& file) {
        if (!WritePictureBytes(file, store_.PictureBuffer.data(), rec.PictureSize(), "E0002:", "E0003:")) return false;
        SetStateAttributes(rec, file);
        return true;
    }

    // A hidden GIF while GIFs are off; a private picture read-only, and
    // hidden unless private pictures are shown. The marks of a working copy
    // in the private temporary folder: one that cannot be set changes only
    // how the copy is listed.
    void SetStateAttributes(const TPictureRecord& rec, const std::string& file) {
        if (rec.Type() == kTypeGif && !session_.SupportGIF) {
            (void)files::SetAttributes(file, files::kAttrHidden);
        } else if (rec.IsPrivate()) {
            (void)files::SetAttributes(file, PrivatePictureAttributes(session_.ShowRecord));
        }
    }

    // A picture with a frame or a time stamp keeps the record's picture in
    // NoFrameFolder and shows it framed and stamped. That is done when this
    // load wrote the picture or the unframed copy is missing; otherwise an
    // earlier load did it and the files stand.
    void Decorate(const TPictureRecord& rec, const TPictureEntry& entry, const std::string& fileName, bool written) {
        const std::string frameName = rec.FrameName();
        const bool stamped = rec.StampMark() != 0;
        if (frameName.empty() && !stamped) return;
        const std::string frameFile = entry.frameFile.empty() ? std::string() : files::ResolveCase(entry.frameFile);
        const bool frameFound = !frameFile.empty() && files::FileExists(frameFile);
        if (!frameName.empty() && !frameFound)
            WarningBox("Frame File " + frameName + " \r\nAssociate with " + rec.Name() + " is Lost!");
        const std::string unframed = text::JoinPath(store_.NoFrameFolder, fileName);
        if (!written && files::FileExists(unframed)) return;
        if (!written && !WritePicture(rec, entry.file)) return;
        if (!WritePictureBytes(unframed, store_.PictureBuffer.data(), rec.PictureSize(), "E0002:", "E0003:")) return;
        if (frameFound && !CombineFrameFile(unframed, frameFile, entry.file))
            WarningBox("Combination of Frame and Photo failed !");
        if (stamped && !StampTextOnJpeg(entry.file, entry.stampText)) WarningBox("Add TimeStamp failed !");
    }

    // A record that cannot be read ends the load: removal is off and the
    // album closed.
    bool Fail(const std::string& message) {
        ErrorBox(message);
        removeButton_.setEnabled(false);
        deletePictureItem_.enabled = false;
        (void)session_.AlbumFile.Close();  // only read by the load
        if (progress_) progressDialog_.close();
        return false;
    }

    AlbumSession& session_;
    AlbumStore& store_;
    ui::ProgressDialog& progressDialog_;
    ui::ToolButton& removeButton_;
    ui::MenuItem& deletePictureItem_;
    RecordIterator it_;
    bool progress_;
    std::set<std::string> taken_;
};

}  // namespace

int AlbumPictures::LoadAlbum() {
    AlbumStore::AlbumOperation operation(store_);
    // The player stopped and the picture table emptied.
    gifPlayer_.stop();
    gifPlayer_.hide();
    const ui::Cursor savedCursor = app_.cursor;
    if (session_.ViewMode == 0) app_.cursor = ui::Cursor::HourGlass;
    store_.PictureCount = 0;
    session_.SelectedCount = 0;
    session_.SelectedSize = 0;
    store_.PictureTable.fill(TPictureEntry{});
    if (session_.SplashFrames) session_.SplashFrames->clear();
    // The folders follow the album on show even when it cannot be opened,
    // so nothing of another album's folder is used for it.
    const std::string albumFile = text::Utf8ToAnsi(text::FileNamePart(store_.AlbumPath));
    store_.AlbumTempFolder = session_.AlbumTempFolderOf(albumFile);
    store_.NoFrameFolder = session_.NoFrameFolderOf(albumFile);
    // The album opened; one that cannot be opened shows no picture and says why.
    (void)session_.AlbumFile.Close();
    session_.AlbumOpenFailure.clear();
    session_.AlbumFile =
        files::File::Open(store_.AlbumPath, files::kReadWrite, files::kShareNone, files::Disposition::OpenExisting);
    if (!session_.AlbumFile) {
        // The list stays empty; the status bar says why (once, no box).
        session_.AlbumOpenFailure =
            "The album " + albumFile + " can not be opened: " + files::ErrorText(files::GetLastError());
        pictureCountLabel_.caption = WithCount("There are %d picture(s) in current album", store_.PictureCount);
        if (store_.PictureCount == 0) ShowAlbumState();
        views_.UpdateCommands();
        app_.cursor = savedCursor;
        session_.ExtractPictures = false;
        return -1;
    }
    // The header read.
    if (ReadAlbumHeader(session_.AlbumFile, store_.AlbumHeader)) {
        // Progress for more than three records, and the album's folders made.
        const bool progress = store_.AlbumHeader.RecordCount() > 3;
        if (progress) {
            progressDialog_.text = "Loading Pictures...";
            progressDialog_.min = 0;
            progressDialog_.max = store_.AlbumHeader.RecordCount();
            progressDialog_.setPosition(0);
            progressDialog_.show();
        }
        MakeFolder(store_.AlbumTempFolder);
        MakeFolder(store_.NoFrameFolder);
        // The records read.
        if (!AlbumLoad(session_, progressDialog_, removeButton_, deletePictureItem_, session_.AlbumFile, progress)
                 .Run()) {
            app_.cursor = savedCursor;
            return -1;
        }
        // The pictures shown.
        if (progress) progressDialog_.close();
        ShowLoadedPictures();
    } else {
        ErrorBox("Read Album Header Failed !\r\n" + files::ErrorText(files::GetLastError()));
    }
    // The album closed, the count and the command states.
    (void)session_.AlbumFile.Close();  // only read by the load
    pictureCountLabel_.caption = WithCount("There are %d picture(s) in current album", store_.PictureCount);
    if (store_.PictureCount == 0) ShowAlbumState();
    views_.UpdateCommands();
    session_.SlideShowRunning = false;
    picturePopup_.autoPopup = true;
    const bool addable = !session_.IsSplashAlbum && !session_.IsBackupTab;
    addPictureItem_.enabled = addable;
    addButton_.setEnabled(addable);
    slideShowItem_.enabled = store_.PictureCount > 1;
    session_.ExtractPictures = false;
    app_.cursor = savedCursor;
    return 0;
}

void AlbumPictures::ShowAlbumState() { views_.ShowStatusText(session_.AlbumOpenFailure); }

void AlbumPictures::ShowLoadedPictures() {
    if (session_.ViewMode == 0) {
        FillPictureList();
        return;
    }
    gifPlayer_.hide();
    stillPreview_.clear();
    thumbView_.setDirectory(store_.AlbumTempFolder);
    if (!thumbView_.files().empty()) {
        thumbView_.setSelectedIndex(0);
        store_.SelectedFile = thumbView_.selectedFile();
        session_.SelectedIndex = -1;
        views_.ShowSelectedPicture();
    }
    if (session_.ViewMode == 2) {
        views_.ShowStatusText("Play current splash album");
        session_.SplashFrameIndex = 0;
        splashTimer_.setEnabled(true);
    }
}

}  // namespace orvo::album
