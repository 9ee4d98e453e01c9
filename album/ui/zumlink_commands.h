// ZumlinkCommands: the main window and the desktop suite. The album
// conduit's notices around each synchronisation, starting and closing the
// Zumlink manager, the album program's registration with the suite,
// starting the suite and the frame-picture converter, the frame pack laid
// out from the suite's install folder, and the frame databases of the
// handheld backup. Holds the session, the window (the notices' target) and
// the controls it drives; calls the user commands. Interface thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "album/model/album_session.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/menu.h"

namespace orvo::album {

class TMainConvFrame;
class TCabFile;
class UserCommands;

class ZumlinkCommands {
public:
    explicit ZumlinkCommands(TMainConvFrame& frame);

    // The album conduit's notice WM_SYNCNOTIFY: wParam 1, a synchronisation
    // of the user whose store id is lParam begins (the editor's dialogs are
    // cancelled, the handles closed, that user shown, the lists disabled);
    // 2 or 3, it ended (the lists enabled, the temporary pictures wiped, the
    // albums loaded again); 6, the user choice comes back; others nothing.
    // A notice 1, 2 or 3 that arrives while an album operation waits in one
    // of its boxes closes the handles and disables the lists at once; the
    // rest of it runs once that operation has returned.
    void OnSyncNotify(ui::Message& msg);
    void SyncNotice(std::intptr_t wParam, std::intptr_t lParam);
    // The user choice, the picture view of the current mode, the album list
    // and the tabs.
    void EnableAlbumLists(bool enabled);
    // True (after the warning) while a synchronisation runs.
    bool IsSyncRunning();

    // ---- the Zumlink manager and the desktop suite ----
    void Start1Click();
    void Close1Click();
    void RegistertoOrvoDesktop1Click();
    void UnregistertoOrvoDesktop1Click();
    void StartOrvoDesktop1Click();
    void RunFeldonKadrix1Click();

    // ---- frames ----
    // Extracts the frame pack into FrameFolder after emptying it (creating
    // it when missing); raises the start-up error texts.
    void RefillFrameFolder();
    // Frame databases of the handheld backup to frame bitmaps in
    // FrameFolder, each failure shown ("Transform PDB file %s to BMP
    // failed!").
    void ConvertHandheldFrames();

    // Notices waiting for the album operation that runs (wParam, lParam).
    std::vector<std::pair<std::intptr_t, std::intptr_t>> DeferredSyncNotices;

private:
    // The album operation that held back notices has ended: they run next,
    // from the message queue.
    void AlbumOperationsEnded();
    void SyncStarted(std::intptr_t userId);
    void SyncEnded();
    void CancelEditorDialogs();

    AlbumSession& session_;
    AlbumStore& store_;
    ui::Application& app_;
    ui::Form& window_;
    TCabFile& framePackReader_;
    ui::ComboBox& userCombo_;
    ui::ListView& pictureList_;
    ui::ThumbView& thumbView_;
    ui::ListView& albumList_;
    ui::PageControl& albumTabs_;
    ui::Timer& splashTimer_;
    ui::MenuItem& registerItem_;
    ui::MenuItem& unregisterItem_;
    UserCommands& users_;
};

}  // namespace orvo::album
