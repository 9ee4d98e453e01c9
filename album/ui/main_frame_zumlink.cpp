// The main window and the desktop suite: the album conduit's notices around
// each synchronisation, starting and closing the Zumlink manager, the
// album program's registration with the suite, starting the suite and the
// frame-picture converter, and the frame databases of the handheld backup.
#include <cstdint>

#include "album/imaging/handheld_frames.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/ui/main_frame.h"
#include "platform/files/files.h"
#include "platform/instance/instance.h"
#include "platform/shell/shell.h"
#include "platform/suite/pictoreg/pictoreg.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/suite/zlapi/zlapi.h"
#include "platform/text/text.h"

namespace orvo::album {
namespace {

constexpr std::size_t kUserNameBuffer = 128;

// The user's name as the store's name call fills a 128-byte buffer; "" for
// an unknown user.
std::string UserNameOfId(std::intptr_t id) {
    if (id < 0 || static_cast<std::uint64_t>(id) > UINT32_MAX) return {};
    userstore::User user;
    if (userstore::FindUserById(static_cast<std::uint32_t>(id), user) != 0) return {};
    return text::CutBytes(user.name, kUserNameBuffer - 1);
}

// Presses the dialog's Cancel button, or closes it with Cancel when it has
// none that can be pressed.
void PressCancel(ui::Form& dialog) {
    for (ui::Component* c : dialog.components()) {
        auto* b = dynamic_cast<ui::Control*>(c);
        if (b && b->pressResult() == ui::Result::Cancel && b->click()) return;
    }
    dialog.modalResult = ui::Result::Cancel;
}

}  // namespace

// ---- the album conduit's notices ------------------------------------------------------

void TMainConvFrame::OnSyncNotify(ui::Message& msg) { SyncNotice(msg.wParam, msg.lParam); }

void TMainConvFrame::SyncNotice(std::intptr_t wParam, std::intptr_t lParam) {
    switch (wParam) {
        case 1:
        case 2:
        case 3:
            break;
        case 6:
            UserList.setEnabled(true);
            return;
        default:
            return;
    }
    if (AlbumOperationRunning()) {
        // The operation waits in one of its boxes: it must not find its
        // album reloaded under it when it goes on, so only the handles and
        // the lists are dealt with now.
        CloseAlbumHandles();
        EnableAlbumLists(false);
        DeferredSyncNotices.emplace_back(wParam, lParam);
        return;
    }
    if (wParam == 1) SyncStarted(lParam);
    else SyncEnded();
}

void TMainConvFrame::AlbumOperationsEnded() {
    if (DeferredSyncNotices.empty()) return;
    ui::Message m;
    m.msg = ui::WM_COMMAND;
    m.target = this;
    m.action = [this] {
        auto notices = std::move(DeferredSyncNotices);
        DeferredSyncNotices.clear();
        for (const auto& [w, l] : notices) SyncNotice(w, l);
    };
    app_.postMessage(std::move(m));
}

void TMainConvFrame::SyncStarted(std::intptr_t userId) {
    // 1.
    const std::string name = UserNameOfId(userId);
    // 2, 3.
    CancelEditorDialogs();
    CloseAlbumHandles();
    // 4. The synchronised user is shown while it runs.
    if (!name.empty() && name != UserList.text()) {
        const int users = static_cast<int>(UserList.items.size()) - 1;  // the last entry is "Edit User ..."
        for (int i = 0; i < users; ++i) {
            if (UserList.items[static_cast<std::size_t>(i)] != name) continue;
            UserList.setItemIndex(i);
            UserListChange();
            break;
        }
    }
    // 5.
    EnableAlbumLists(false);
}

void TMainConvFrame::SyncEnded() {
    // 1.
    EnableAlbumLists(true);
    // 2. Every picture is written out again at the next load.
    ExtractPictures = true;
    if (!UserTempFolder.empty() && files::DirectoryExists(UserTempFolder)) DeleteFolderContents(UserTempFolder, false);
    // 3.
    UserList.setItemIndex(PreviousUserIndex);
    UserListChange();
    // 4.
    if (ViewMode == 2) Timer2.setEnabled(true);
}

void TMainConvFrame::CancelEditorDialogs() {
    // The rotate and resize dialogs first, then the editor itself.
    for (const char* name : {"TRotCtrlForm", "TResizeForm", "TImageConv"}) {
        for (ui::Form* f : app_.showingForms())
            if (f->name() == name && f->modal()) PressCancel(*f);
    }
}

void TMainConvFrame::CloseAlbumHandles() {
    // The handles go whatever Close reports (the program has no message for
    // a failed close; each write through them was checked when made).
    if (AlbumFile.valid()) (void)AlbumFile.Close();
    if (PictureFile.valid()) (void)PictureFile.Close();
}

void TMainConvFrame::EnableAlbumLists(bool enabled) {
    UserList.setEnabled(enabled);
    if (ViewMode == 0) ListView1.setEnabled(enabled);
    else ImgThumbView.setEnabled(enabled);
    ListView2.setEnabled(enabled);
    PageControl1.setEnabled(enabled);
}

// ---- the Zumlink manager ----------------------------------------------------------------

void TMainConvFrame::Start1Click() {
    if (zlapi::ZlCheckApiStatus() != 0 && zlapi::ZlSetAppStatus(1, 0) != 0) ConfirmBox("Start Zumlink Failed!");
}

void TMainConvFrame::Close1Click() {
    if (zlapi::ZlCheckApiStatus() == 0 && zlapi::ZlSetAppStatus(0, 0) != 0)
        ConfirmBox("Close Zumlink Failed,Please close it manual");
}

// ---- the desktop suite ----------------------------------------------------------------

void TMainConvFrame::RegistertoOrvoDesktop1Click() {
    pictoreg::RegisterToOrvoDesktop(shell::ProgramFolder() + "/", 0);
    RegistertoOrvoDesktop1.enabled = false;
    UnregistertoOrvoDesktop1.enabled = true;
}

void TMainConvFrame::UnregistertoOrvoDesktop1Click() {
    pictoreg::RegisterToOrvoDesktop(shell::ProgramFolder() + "/", 1);
    UnregistertoOrvoDesktop1.enabled = false;
    RegistertoOrvoDesktop1.enabled = true;
}

void TMainConvFrame::StartOrvoDesktop1Click() {
    (void)pictoreg::StartOrvoDesktop();  // the program says nothing either way: the suite's window shows or not
}

void TMainConvFrame::RunFeldonKadrix1Click() {
    const std::string program = text::JoinPath(shell::ProgramFolder(), kKadrixProgram);
    if (!files::FileExists(program)) {
        ConfirmBox("The Kadrix.exe can not be found !\r\nPlease copy the kadrix.exe to the Orvo install directory");
        return;
    }
    if (shell::ShellExecute(this, "open", program, "", "", instance::SW_SHOWNORMAL) <= 32)
        ErrorBox("Error Executing Kadrix.exe !");
}

// ---- frame databases ----------------------------------------------------------------------

void TMainConvFrame::ConvertHandheldFrames() {
    album::ConvertHandheldFrames(HandheldBackupFolder, FrameFolder, [](const std::string& file) {
        ErrorBox(WithName("Transform PDB file %s to BMP failed!", file));
    });
}

}  // namespace orvo::album
