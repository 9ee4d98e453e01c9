#include "album/ui/zumlink_commands.h"

#include <cstdint>

#include "album/imaging/handheld_frames.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/ui/main_frame.h"
#include "platform/base/cabinet/cabinet.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/shell/shell.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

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

ZumlinkCommands::ZumlinkCommands(TMainConvFrame& f)
    : session_(f.session),
      store_(f.session.store),
      app_(f.application()),
      window_(f),
      framePackReader_(f.framePackReader),
      userCombo_(f.userCombo),
      pictureList_(f.pictureList),
      thumbView_(f.thumbView),
      albumList_(f.albumList),
      albumTabs_(f.albumTabs),
      splashTimer_(f.splashTimer),
      registerItem_(f.registerItem),
      unregisterItem_(f.unregisterItem),
      users_(f.users) {
    store_.onOperationsEnded = [this] { AlbumOperationsEnded(); };
}

// ---- the album conduit's notices ------------------------------------------------------

void ZumlinkCommands::OnSyncNotify(ui::Message& msg) { SyncNotice(msg.wParam, msg.lParam); }

void ZumlinkCommands::SyncNotice(std::intptr_t wParam, std::intptr_t lParam) {
    switch (wParam) {
        case 1:
        case 2:
        case 3: break;
        case 6: userCombo_.setEnabled(true); return;
        default: return;
    }
    if (store_.AlbumOperationRunning()) {
        // The operation waits in one of its boxes: it must not find its
        // album reloaded under it when it goes on, so only the handles and
        // the lists are dealt with now.
        session_.CloseAlbumHandles();
        EnableAlbumLists(false);
        DeferredSyncNotices.emplace_back(wParam, lParam);
        return;
    }
    if (wParam == 1)
        SyncStarted(lParam);
    else
        SyncEnded();
}

void ZumlinkCommands::AlbumOperationsEnded() {
    if (DeferredSyncNotices.empty()) return;
    ui::Message m;
    m.msg = ui::WM_COMMAND;
    m.target = &window_;
    m.action = [this] {
        auto notices = std::move(DeferredSyncNotices);
        DeferredSyncNotices.clear();
        for (const auto& [w, l] : notices) SyncNotice(w, l);
    };
    app_.postMessage(std::move(m));
}

void ZumlinkCommands::SyncStarted(std::intptr_t userId) {
    // The user synchronised.
    const std::string name = UserNameOfId(userId);
    // The editor's dialogs cancelled and the handles closed.
    CancelEditorDialogs();
    session_.CloseAlbumHandles();
    // The synchronised user is shown while it runs.
    if (!name.empty() && name != userCombo_.text()) {
        const int users = static_cast<int>(userCombo_.items.size()) - 1;  // the last entry is "Edit User ..."
        for (int i = 0; i < users; ++i) {
            if (userCombo_.items[static_cast<std::size_t>(i)] != name) continue;
            userCombo_.setItemIndex(i);
            users_.UserListChange();
            break;
        }
    }
    // The lists disabled.
    EnableAlbumLists(false);
}

void ZumlinkCommands::SyncEnded() {
    // The lists enabled.
    EnableAlbumLists(true);
    // Every picture is written out again at the next load.
    session_.ExtractPictures = true;
    if (!session_.UserTempFolder.empty() && files::DirectoryExists(session_.UserTempFolder))
        DeleteFolderContents(session_.UserTempFolder, false);
    // The user on show before, with its albums loaded again.
    userCombo_.setItemIndex(session_.PreviousUserIndex);
    users_.UserListChange();
    // A splash album animates again.
    if (session_.ViewMode == 2) splashTimer_.setEnabled(true);
}

void ZumlinkCommands::CancelEditorDialogs() {
    // The rotate and resize dialogs first, then the editor itself.
    for (const char* name : {"TRotCtrlForm", "TResizeForm", "TImageConv"}) {
        for (ui::Form* f : app_.showingForms())
            if (f->name() == name && f->modal()) PressCancel(*f);
    }
}

void ZumlinkCommands::EnableAlbumLists(bool enabled) {
    userCombo_.setEnabled(enabled);
    if (session_.ViewMode == 0)
        pictureList_.setEnabled(enabled);
    else
        thumbView_.setEnabled(enabled);
    albumList_.setEnabled(enabled);
    albumTabs_.setEnabled(enabled);
}

bool ZumlinkCommands::IsSyncRunning() {
    int status = 0;
    if (zlapi::ZlGetSyncStatus(&status) == 0 && status == 1) {
        WarningBox("Can not execute this action for the Zumlink is running!");
        return true;
    }
    return false;
}

// ---- the Zumlink manager ----------------------------------------------------------------

void ZumlinkCommands::Start1Click() {
    if (zlapi::ZlCheckApiStatus() != 0 && zlapi::ZlSetAppStatus(1, 0) != 0) ConfirmBox("Start Zumlink Failed!");
}

void ZumlinkCommands::Close1Click() {
    if (zlapi::ZlCheckApiStatus() == 0 && zlapi::ZlSetAppStatus(0, 0) != 0)
        ConfirmBox("Close Zumlink Failed,Please close it manual");
}

// ---- the desktop suite ----------------------------------------------------------------

void ZumlinkCommands::RegistertoOrvoDesktop1Click() {
    pictoreg::RegisterToOrvoDesktop(text::JoinPath(shell::ProgramFolder(), ""), 0);
    registerItem_.enabled = false;
    unregisterItem_.enabled = true;
}

void ZumlinkCommands::UnregistertoOrvoDesktop1Click() {
    pictoreg::RegisterToOrvoDesktop(text::JoinPath(shell::ProgramFolder(), ""), 1);
    unregisterItem_.enabled = false;
    registerItem_.enabled = true;
}

void ZumlinkCommands::StartOrvoDesktop1Click() {
    (void)pictoreg::StartOrvoDesktop();  // the program says nothing either way: the suite's window shows or not
}

void ZumlinkCommands::RunFeldonKadrix1Click() {
    const std::string program = text::JoinPath(shell::ProgramFolder(), kKadrixProgram);
    if (!files::FileExists(program)) {
        ConfirmBox("The Kadrix.exe can not be found !\r\nPlease copy the kadrix.exe to the Orvo install directory");
        return;
    }
    if (shell::ShellExecute(&window_, "open", program, "", "", instance::SW_SHOWNORMAL) <= 32)
        ErrorBox("Error Executing Kadrix.exe !");
}

// ---- frames ----------------------------------------------------------------------

void ZumlinkCommands::RefillFrameFolder() {
    if (files::DirectoryExists(store_.FrameFolder)) {
        DeleteFolderContents(store_.FrameFolder, false);
    } else if (!files::CreateDirectories(store_.FrameFolder)) {
        throw std::runtime_error("Can not create CurrKadrpackDir directory !");
    }
    std::string cab = text::JoinPath(text::FolderPart(store_.FrameFolder), "Kadrpack.cab");
    if (!framePackReader_.ExtractAll(cab, store_.FrameFolder)) {
        // A pack that cannot be written out (a full disk) is no case for
        // reinstalling: the person needs to hear why.
        if (framePackReader_.lastError().rfind(cabinet::StatusText(cabinet::Status::kWriteFailed), 0) == 0)
            throw std::runtime_error("Can not extract the file Kadrpack.cab: " + framePackReader_.lastError());
        throw std::runtime_error("Can not extract the file Kadrpack.cab,Please reinstall Pictorin!");
    }
}

void ZumlinkCommands::ConvertHandheldFrames() {
    album::ConvertHandheldFrames(session_.HandheldBackupFolder, store_.FrameFolder, [](const std::string& file) {
        ErrorBox(WithName("Transform PDB file %s to BMP failed!", file));
    });
}

}  // namespace orvo::album
