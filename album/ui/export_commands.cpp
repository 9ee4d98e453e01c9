#include "album/ui/export_commands.h"

#include <vector>

#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/ui/about_box.h"
#include "album/ui/main_frame.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/shell/shell.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::album {
namespace {

constexpr int kShowNormal = 1;

// The directory chooser SaveToDlg; "" when cancelled.
std::string ChooseExportFolder() {
    ui::FileDialogRequest req;
    req.title = "Exporting the selected pictures to: ";
    req.folder = true;
    const std::vector<std::string> picked = ui::CurrentAnswerer().openFiles(req);
    // The dialog gives the system's text (Windows-1252), maybe with "\".
    return picked.empty() ? std::string() : text::ToNative(text::AnsiToUtf8(picked.front()));
}

// Paths in messages and help requests: the native path in the system code
// page, upper-cased there (a UTF-8 byte must never be cased on its own).
std::string UpperPath(const std::string& path) { return text::AnsiToUtf8(text::Upper(text::Utf8ToAnsi(path))); }

}  // namespace

ExportCommands::ExportCommands(TMainConvFrame& f)
    : session_(f.session), window_(f), quickMail_(f.quickMail), selection_(f.selection) {}

void ExportCommands::ExportPicture1Click() {
    if (session_.SelectedCount <= 0) return;
    std::string folder = ChooseExportFolder();
    if (folder.empty()) return;
    // A chosen folder with or without its separator is one place.
    if (!text::IsSeparator(folder.back())) folder += text::kNativeSeparator;
    std::vector<std::string> list;
    selection_.CollectSelectedPictures(list);
    for (const std::string& file : list) {
        const std::string target = folder + text::FileNamePart(file);
        if (files::Exists(target) && !AskYesNo("The Dest Dir have a Same Image Name, Overwrite it?")) continue;
        // A failed copy raises the copy's own error, which ends the command.
        CopyFileBlocks(file, target);
    }
}

void ExportCommands::Sendto2Click() {
    quickMail_.Subject = "My Photos";
    std::vector<std::string> list;
    selection_.CollectSelectedPictures(list);
    // Nothing collected (the private ones refused): nothing to send.
    if (list.empty()) return;
    quickMail_.Attachments = list;
    (void)quickMail_.Send();  // the component shows its own error
}

void ExportCommands::UserGuide1Click() {
    std::string path = shell::ProgramFolder();
    if (path.empty() || !text::IsSeparator(path.back())) path += text::kNativeSeparator;
    path = UpperPath(path + "PICTORIN.HLP");
    const std::string shown = text::Utf8ToAnsi(path);
    // The file system here tells case apart; the system's does not.
    if (!files::FileExists(files::ResolveCase(path))) {
        ErrorBox(WithName("Help File %s not found!", shown));
        return;
    }
    if (shell::ShellExecute(&window_, "open", path, "", "", kShowNormal) <= 32)
        ErrorBox(WithName("Execute Help file %s failed !", shown));
}

void ExportCommands::About1Click() {
    TfAbout about;
    about.create();
    (void)about.showModal();
    about.destroy();
}

}  // namespace orvo::album
