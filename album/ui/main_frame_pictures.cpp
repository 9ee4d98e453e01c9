// Adding pictures to the album on show (the add command, dropped files and
// the batch that prepares and appends them), opening an album (its pictures
// written into the album's temporary folder, pictures of one name renamed,
// frames and time stamps applied), and the detail list's rows.
#include <algorithm>
#include <exception>
#include <iostream>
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
#include "platform/files/files.h"
#include "platform/graphics/jpeg.h"
#include "platform/graphics/picture.h"
#include "platform/suite/zlapi/zlapi.h"
#include "platform/text/text.h"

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
    std::cerr << "Pictorin: " << file << ": " << why << "\n";
    ErrorBox(kBadPicture);
}

}  // namespace

// ---- guards ------------------------------------------------------------------

bool TMainConvFrame::IsSyncRunning() {
    int status = 0;
    if (zlapi::ZlGetSyncStatus(&status) == 0 && status == 1) {
        WarningBox("Can not execute this action for the Zumlink is running!");
        return true;
    }
    return false;
}

bool TMainConvFrame::MayAddPictures() {
    if (ViewMode == 2) {
        ConfirmBox("Can not add a picture to a splash album !");
        return false;
    }
    if (PictureCount >= kMaxPictures) {
        ConfirmBox(kAlbumFull);
        return false;
    }
    return true;
}

// ---- the add command and dropped files ---------------------------------------------

void TMainConvFrame::btAddFileClick() {
    if (IsSyncRunning()) {
        ConfirmBox("Can not add pictures to the Album in the Zumlink is running!");
        return;
    }
    StopSlideShow();
    if (!MayAddPictures()) return;
    ui::FileDialogRequest req;
    req.title = "Open";
    req.initialFolder = text::Utf8ToAnsi(DefaultPictureFolder);
    req.filter = kPictureFilter;
    req.multiSelect = true;
    std::vector<std::string> chosen = ui::CurrentAnswerer().openFiles(req);
    if (chosen.empty()) return;
    AddPictureFiles(NativePaths(chosen), false);
}

void TMainConvFrame::AddDroppedFiles(const std::vector<std::string>& files) {
    StopSlideShow();
    if (IsSyncRunning()) {
        ConfirmBox("Can not add pictures to the Album in the Zumlink is running!");
        return;
    }
    if (!MayAddPictures()) return;
    if (files.empty()) return;
    AddPictureFiles(NativePaths(files), false);
}

// ---- the batch ----------------------------------------------------------------------

void TMainConvFrame::AddPictureFiles(const std::vector<std::string>& list, bool copyAsIs) {
    AddPictureFiles(list, copyAsIs, {});
}

std::vector<std::string> TMainConvFrame::AddPictureFiles(const std::vector<std::string>& list, bool copyAsIs,
                                                         const std::vector<std::uint8_t>& privateMarks) {
    if (list.empty()) return {};
    AlbumOperation operation(*this);
    // Every file the batch prepares or deletes lies in the album's own
    // temporary folder: without it nothing is touched.
    if (!AlbumTempFolderUsable()) return {};
    // 1.
    const ui::Cursor savedCursor = app_.cursor;
    app_.cursor = ui::Cursor::HourGlass;
    auto editor = std::make_unique<TImageConv>();
    editor->create();
    ImageConv = editor.get();
    // 2.
    const int n = static_cast<int>(list.size());
    JvProgressDlg1.min = 0;
    JvProgressDlg1.max = n + PictureCount < kMaxPictures + 1 ? n : kMaxPictures;
    JvProgressDlg1.setPosition(1);
    JvProgressDlg1.text = "Add New Pictures and Adjust size...";
    JvProgressDlg1.show();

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
        JvProgressDlg1.close();
        ImageConv = nullptr;
        editor->destroy();
        editor.reset();
    };

    // 3.
    try {
        for (std::size_t input = 0; input < list.size(); ++input) {
            const std::string& file = list[input];
            if (PictureCount + static_cast<int>(prepared.size()) > kMaxPictures - 1) {
                ConfirmBox(kAlbumFull);
                break;
            }
            // A name the dialog could not give in the system's characters
            // comes with "?" in their place, which no file name holds: it
            // could name another file, so it is refused.
            if (text::FileNamePart(file).find('?') != std::string::npos) {
                ErrorBox("The name of the file " + text::Utf8ToAnsi(file) +
                         " holds characters this program can not use !\r\nRename it to add it.");
                JvProgressDlg1.stepIt();
                continue;
            }
            // A folder named like a picture (a pattern of the open dialog
            // matched it) is no picture; the batch goes on without it.
            if (files::DirectoryExists(file)) {
                ErrorBox("Can not open file " + text::Utf8ToAnsi(file) + ": it is a folder !");
                JvProgressDlg1.stepIt();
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
            // 3.5: a name that is taken (or cannot be a file name) asks for
            // another one.
            std::optional<std::string> target = TargetOf(AlbumTempFolder, name, ext);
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
                target = TargetOf(AlbumTempFolder, name, ext);
            }
            if (skipped) {
                JvProgressDlg1.stepIt();
                continue;
            }
            // 3.6.
            if (gif || copyAsIs) {
                CopyFileBlocks(file, *target);
            } else {
                bool fitted = false;
                std::string why;
                try {
                    ImageConv->ImageFile = file;
                    fitted = ImageConv->LoadAndFitPicture(ImageSizeType);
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
            // 3.7.
            prepared.push_back(*target);
            preparedFrom.push_back(input);
            JvProgressDlg1.stepIt();
        }
    } catch (const std::exception&) {
        // 4.
        ErrorBox(kAddFailed);
        dropPrepared(prepared);
        finish();
        app_.cursor = savedCursor;
        return {};
    }
    // 5.
    finish();
    EditedTitle.clear();
    // 6.
    std::vector<std::string> arrived;
    if (!prepared.empty()) {
        std::vector<std::uint8_t> marks;
        for (std::size_t input : preparedFrom) marks.push_back(input < privateMarks.size() ? privateMarks[input] : 0);
        const int before = PictureCount;
        if (AppendPicturesToAlbum(prepared, marks) != 0) ErrorBox(kAddFailed);
        std::set<std::string> appended;
        for (int i = before; i < PictureCount; ++i) appended.insert(PictureTable[static_cast<std::size_t>(i)].file);
        std::vector<std::string> left;
        for (std::size_t k = 0; k < prepared.size(); ++k) {
            if (appended.count(prepared[k])) arrived.push_back(list[preparedFrom[k]]);
            else left.push_back(prepared[k]);
        }
        dropPrepared(left);
    }
    // 7.
    app_.cursor = savedCursor;
    ShowPhotoOptions1.enabled = PictureCount > 1;
    return arrived;
}

bool TMainConvFrame::AlbumTempFolderUsable() {
    const std::string& folder = AlbumTempFolder;
    if (folder.empty() || folder.front() != '/') {
        ErrorBox("The temporary folder of the album " + text::Utf8ToAnsi(text::FileNamePart(AlbumPath)) +
                 " is not known !");
        return false;
    }
    if (!MakeFolder(folder) || !files::IsOwnFolder(folder)) {
        ErrorBox("Can not create temp directory " + text::Utf8ToAnsi(folder) + " !");
        return false;
    }
    return true;
}

void TMainConvFrame::SaveEditedAsJpeg(const std::string& target) {
    if (!ImageConv) throw EFileError("No picture to save");
    SaveEditedAsJpeg(ImageConv->bImage.picture, target);
}

// ---- the album's pictures in the window ---------------------------------------------

int TMainConvFrame::AppendPicturesToAlbum(const std::vector<std::string>& list) {
    return AppendPicturesToAlbum(list, {});
}

int TMainConvFrame::AppendPicturesToAlbum(const std::vector<std::string>& list,
                                          const std::vector<std::uint8_t>& privateMarks) {
    const int before = PictureCount;
    const int result = AlbumStore::AppendPicturesToAlbum(list, privateMarks);
    for (int i = before; i < PictureCount; ++i) {
        const TPictureEntry& e = PictureTable[static_cast<std::size_t>(i)];
        if (e.isPrivate) {
            // A private picture's file carries the private mode, as a loaded
            // one does; hidden, it has no thumbnail, and hiding leaves its row
            // out.
            // (A mark that cannot be set changes only how the working copy is listed.)
            (void)files::SetAttributes(e.file, PrivatePictureAttributes(ShowRecord));
            const bool shown = ViewMode == 0 ? ShowRecord != 2 : ShowRecord == 0;
            if (!shown) continue;
        }
        if (ViewMode == 1) {
            std::vector<std::string> shown = ImgThumbView.files();
            shown.push_back(e.file);
            ImgThumbView.setFiles(std::move(shown));
        } else {
            SelectedFile = e.file;
            SelectedIndex = i;
            AddPictureRow(e);
        }
    }
    Label2.caption = WithCount("There are %d picture(s) in current album", PictureCount);
    UpdateCommands();
    if (PictureCount > before) {
        if (ViewMode == 1) {
            ImgThumbView.setSelectedIndex(static_cast<int>(ImgThumbView.files().size()) - 1);
            ShowSelectedPicture();
        } else if (ListView1.count() > 0) {
            ListView1.setSelected(ListView1.item(ListView1.count() - 1));
        }
    }
    return result;
}

void TMainConvFrame::AddPictureRow(const TPictureEntry& e) {
    ui::ListItem* row = ListView1.add(e.name, {e.dateText, std::to_string(e.size), e.title.empty() ? "No Title" : e.title});
    row->imageIndex = e.isPrivate ? 26 : e.type == kTypeGif ? 27 : 28;
    row->data = e.index;
}

int TMainConvFrame::FillPictureList() {
    ListView1.clear();
    SelectedCount = 0;
    SelectedSize = 0;
    for (int i = 0; i < PictureCount; ++i) {
        const TPictureEntry& e = PictureTable[static_cast<std::size_t>(i)];
        if (e.isPrivate && ShowRecord == 2) continue;
        AddPictureRow(e);
    }
    btAddFile.setEnabled(true);
    if (ListView1.count() == 0) {
        ShowGIF.clear();
        Image2.clear();
    } else {
        ListView1.setSelected(ListView1.item(0));
    }
    if (RemoveList) RemoveList->clear();
    return PictureCount;
}

// ---- opening an album -----------------------------------------------------------------

void TMainConvFrame::ListView2SelectItem(ui::ListItem* item, bool selected) {
    if (!item || !selected) return;
    // 1.
    StopSlideShow();
    PopupMenu2.autoPopup = true;
    // 2.
    SelectedAlbumIndex = item->index();
    IconList1.enabled = true;
    const ui::Cursor saved = app_.cursor;
    app_.cursor = ui::Cursor::HourGlass;
    // 3.
    if (item->column(2) == "My Splash") {
        if (ViewMode != 2) {
            SavedViewMode = ViewMode;
            ViewMode = 2;
        }
    } else {
        ViewMode = SavedViewMode;
    }
    IsSplashAlbum = ViewMode == 2 ? 1 : 0;
    // 4.
    ClearPreview();
    const std::string caption = text::AnsiToUtf8(item->caption);
    AlbumPath = text::JoinPath(IsBackupTab ? BackupFolder : WorkFolder, caption);
    if (ViewMode == 0) ListView1.clear();
    else if (ViewMode == 1) ImgThumbView.clear();
    // 5.
    LoadAlbum();
    app_.cursor = saved;
}

namespace {

// Writes a picture's bytes into a file of its own, replacing what is there
// (attributes cleared first); false with the last error set on failure.
bool WritePictureBytes(const std::string& file, const std::uint8_t* data, std::size_t n, const char* createCode,
                       const char* writeCode) {
    (void)files::SetAttributes(file, files::kAttrNormal);  // marks left in place fail the open below
    files::File out = files::File::Open(file, files::kWrite, files::kShareNone, files::Disposition::CreateAlways);
    if (!out) {
        ShowSystemError(createCode);
        return false;
    }
    const bool ok = WriteFully(out, data, n);
    if (!ok) ShowSystemError(writeCode);
    return out.Close() && ok;
}

// The key a picture's file takes in the load: its name, ignoring case.
std::string FileKey(const std::string& nativeName) { return text::Upper(text::Utf8ToAnsi(nativeName)); }

// One pass over the album's records: the records become PictureTable's
// entries and, when needed, the files of AlbumTempFolder. Each record that
// takes a file another record of this pass took asks for a new name.
class AlbumLoad {
public:
    AlbumLoad(TMainConvFrame& f, files::File& album, bool progress)
        : f_(f), it_(album, f.AlbumHeader.RecordCount()), progress_(progress) {}

    // False after a record that cannot be read (its message shown).
    bool Run() {
        while (f_.PictureCount < kMaxPictures && it_.Next()) {
            if (!Record()) return false;
        }
        switch (it_.stop()) {
            case RecordIterator::Stop::HeaderReadFailed:
            case RecordIterator::Stop::SeekFailed: return Fail("Read Picture Head failed !");
            case RecordIterator::Stop::BadLength: return Fail(WithName("Read Picture %s failed !", it_.record().Name()));
            default: return true;
        }
    }

private:
    bool Record() {
        TPictureRecord& rec = it_.record();
        if (rec.IsDeleted()) return true;
        std::optional<std::string> fileName = rec.FileName();
        if (fileName && f_.ExtractPictures && taken_.count(FileKey(*fileName))) {
            fileName = Rename(rec);
            if (!fileName) return true;  // flagged deleted and passed over
        }
        if (fileName) taken_.insert(FileKey(*fileName));
        const std::string file = fileName ? text::JoinPath(f_.AlbumTempFolder, *fileName) : std::string();
        TPictureEntry entry = MakePictureEntry(rec, f_.PictureCount, file, f_.FrameFolder);
        if (!it_.ReadPicture(f_.PictureBuffer.data(), f_.PictureBuffer.size()))
            return Fail(WithName("Read Picture %s failed !", rec.Name()));
        if (!file.empty()) {
            if (!f_.ExtractPictures && !files::FileExists(file)) f_.ExtractPictures = true;
            bool written = f_.ExtractPictures && WritePicture(rec, file);
            // A file an earlier load wrote follows the private mode of now:
            // the mode may have changed while another album was on show.
            if (!written && rec.IsPrivate() && files::FileExists(file)) SetStateAttributes(rec, file);
            if (f_.ViewMode == 2 && f_.SplashFrames) f_.SplashFrames->push_back(file);
            Decorate(rec, entry, *fileName, written);
        }
        f_.PictureTable[static_cast<std::size_t>(f_.PictureCount)] = std::move(entry);
        ++f_.PictureCount;
        if (progress_) f_.JvProgressDlg1.stepIt();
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
            std::optional<std::string> mapped = SafeFileNameAnsi(text::CutBytes(rename.Edit1.text(), TPictureRecord::kNameWidth));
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
        if (!WritePictureBytes(file, f_.PictureBuffer.data(), rec.PictureSize(), "E0002:", "E0003:")) return false;
        SetStateAttributes(rec, file);
        return true;
    }

    // A hidden GIF while GIFs are off; a private picture read-only, and
    // hidden unless private pictures are shown. The marks of a working copy
    // in the private temporary folder: one that cannot be set changes only
    // how the copy is listed.
    void SetStateAttributes(const TPictureRecord& rec, const std::string& file) {
        if (rec.Type() == kTypeGif && !f_.SupportGIF) {
            (void)files::SetAttributes(file, files::kAttrHidden);
        } else if (rec.IsPrivate()) {
            (void)files::SetAttributes(file, PrivatePictureAttributes(f_.ShowRecord));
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
        const std::string unframed = text::JoinPath(f_.NoFrameFolder, fileName);
        if (!written && files::FileExists(unframed)) return;
        if (!written && !WritePicture(rec, entry.file)) return;
        if (!WritePictureBytes(unframed, f_.PictureBuffer.data(), rec.PictureSize(), "E0002:", "E0003:")) return;
        if (frameFound && !CombineFrameFile(unframed, frameFile, entry.file))
            WarningBox("Combination of Frame and Photo failed !");
        if (stamped && !StampTextOnJpeg(entry.file, entry.stampText)) WarningBox("Add TimeStamp failed !");
    }

    // A record that cannot be read ends the load: removal is off and the
    // album closed.
    bool Fail(const std::string& message) {
        ErrorBox(message);
        f_.btRemove.setEnabled(false);
        f_.DeletePicture1.enabled = false;
        (void)f_.AlbumFile.Close();  // only read by the load
        if (progress_) f_.JvProgressDlg1.close();
        return false;
    }

    TMainConvFrame& f_;
    RecordIterator it_;
    bool progress_;
    std::set<std::string> taken_;
};

}  // namespace

int TMainConvFrame::LoadAlbum() {
    AlbumOperation operation(*this);
    // 1.
    ShowGIF.stop();
    ShowGIF.hide();
    const ui::Cursor savedCursor = app_.cursor;
    if (ViewMode == 0) app_.cursor = ui::Cursor::HourGlass;
    PictureCount = 0;
    SelectedCount = 0;
    SelectedSize = 0;
    PictureTable.fill(TPictureEntry{});
    if (SplashFrames) SplashFrames->clear();
    // The folders follow the album on show even when it cannot be opened,
    // so nothing of another album's folder is used for it.
    const std::string albumFile = text::Utf8ToAnsi(text::FileNamePart(AlbumPath));
    AlbumTempFolder = AlbumTempFolderOf(albumFile);
    NoFrameFolder = NoFrameFolderOf(albumFile);
    // 2.
    (void)AlbumFile.Close();
    AlbumOpenFailure.clear();
    AlbumFile = files::File::Open(AlbumPath, files::kReadWrite, files::kShareNone, files::Disposition::OpenExisting);
    if (!AlbumFile) {
        // The list stays empty; the status bar says why (once, no box).
        AlbumOpenFailure = "The album " + albumFile + " can not be opened: " + files::ErrorText(files::GetLastError());
        Label2.caption = WithCount("There are %d picture(s) in current album", PictureCount);
        if (PictureCount == 0) ShowAlbumState();
        UpdateCommands();
        app_.cursor = savedCursor;
        ExtractPictures = false;
        return -1;
    }
    // 3.
    if (ReadAlbumHeader(AlbumFile, AlbumHeader)) {
        // 4.
        const bool progress = AlbumHeader.RecordCount() > 3;
        if (progress) {
            JvProgressDlg1.text = "Loading Pictures...";
            JvProgressDlg1.min = 0;
            JvProgressDlg1.max = AlbumHeader.RecordCount();
            JvProgressDlg1.setPosition(0);
            JvProgressDlg1.show();
        }
        MakeFolder(AlbumTempFolder);
        MakeFolder(NoFrameFolder);
        // 5.
        if (!AlbumLoad(*this, AlbumFile, progress).Run()) {
            app_.cursor = savedCursor;
            return -1;
        }
        // 6.
        if (progress) JvProgressDlg1.close();
        ShowLoadedPictures();
    } else {
        ErrorBox("Read Album Header Failed !");
    }
    // 7.
    (void)AlbumFile.Close();  // only read by the load
    Label2.caption = WithCount("There are %d picture(s) in current album", PictureCount);
    if (PictureCount == 0) ShowAlbumState();
    UpdateCommands();
    SlideShowRunning = false;
    PopupMenu2.autoPopup = true;
    const bool addable = !IsSplashAlbum && !IsBackupTab;
    AddPicture1.enabled = addable;
    btAddFile.setEnabled(addable);
    ShowPhotoOptions1.enabled = PictureCount > 1;
    ExtractPictures = false;
    app_.cursor = savedCursor;
    return 0;
}

void TMainConvFrame::ShowAlbumState() { StatusBar1.panel(0).text = AlbumOpenFailure; }

void TMainConvFrame::ShowLoadedPictures() {
    if (ViewMode == 0) {
        FillPictureList();
        return;
    }
    ShowGIF.hide();
    Image2.clear();
    ImgThumbView.setDirectory(AlbumTempFolder);
    if (!ImgThumbView.files().empty()) {
        ImgThumbView.setSelectedIndex(0);
        SelectedFile = ImgThumbView.selectedFile();
        SelectedIndex = -1;
        ShowSelectedPicture();
    }
    if (ViewMode == 2) {
        StatusBar1.panel(0).text = "Play current splash album";
        SplashFrameIndex = 0;
        Timer2.setEnabled(true);
    }
}

}  // namespace orvo::album
