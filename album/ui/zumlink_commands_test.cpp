// The main window and the desktop suite: the conduit registration, the
// Zumlink manager commands, the conduit's notices (also while an album
// operation waits in a box), the suite's commands, starting the
// frame-picture converter, and the frame databases of the handheld backup.
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "album/model/album_format_reader_test_support.h"
#include "album/model/album_test_support.h"
#include "album/ui/image_conv.h"
#include "album/ui/main_frame.h"
#include "album/ui/rename_dialog.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/pdb/pdb.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/shell/shell.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/dump.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/install/install.h"
#include "platform/standins/kadrlib/kadrlib.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using ui::Result;
using Bytes = std::vector<std::uint8_t>;

// The conduit manager calls that RegisterAlbumConduit makes, in the order the call log records
// them; the failure test cuts this list just after the failing call, so the order here must match
// the registration's order.
const std::vector<std::string> kSevenCalls = {"CmInstallCreator BXAB 1",          "CmSetCreatorName BXAB BXAlbum.dll",
                                              "CmSetCreatorPriority BXAB 1",      "CmSetCreatorDirectory BXAB Album",
                                              "CmSetCreatorRemote BXAB MyPhotos", "CmSetCreatorTitle BXAB Album V1.0",
                                              "CmSetCreatorIntegrate BXAB 0"};

// Creators in the conduit registry minus the three that a fresh root installs, so an empty result
// means no album conduit is registered; a failed ReadAll shows up as a test failure rather than an
// exception.
std::vector<std::string> Registered() {
    std::vector<ductmgr::Registration> all;
    EXPECT_TRUE(ductmgr::ReadAll(all));
    std::vector<std::string> out;
    for (const auto& r : all)
        if (r.creator != install::kNotePadCreator && r.creator != install::kAddressCreator &&
            r.creator != install::kExpenseCreator)
            out.push_back(r.creator);  // a fresh root's own
    return out;
}

// For each of the seven calls failing, with the manager up and then down: the log ends at the
// failing call, followed by CmRemoveConduitByCreatorID when at least one call had already
// succeeded. For example, k=0 fails CmInstallCreator, so want holds that call alone; k=3 gives
// four calls plus the removal.
TEST(AlbumConduit, AFailedCallTakesTheRegistrationBackAndTheManagerRunsAgain) {
    for (bool up : {true, false}) {
        for (std::size_t k = 0; k < kSevenCalls.size(); ++k) {
            SCOPED_TRACE(std::string(up ? "manager up, " : "manager down, ") + "call " + kSevenCalls[k] + " fails");
            // A fresh root for each case keeps one case's registration and call logs out of the
            // next.
            testing::ScopedRoot fresh;
            install::Ensure();
            zlapi::SetManagerRunningForTesting(up);
            zlapi::ClearCallLogForTesting();
            ductmgr::ClearCallLogForTesting();
            // The second argument picks the call that fails, counted from 0, so the failing call
            // is kSevenCalls[k].
            ductmgr::FailNextCallForTesting(-1, static_cast<int>(k));
            RegisterAlbumConduit();
            std::vector<std::string> want(kSevenCalls.begin(),
                                          kSevenCalls.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            if (k > 0) want.push_back("CmRemoveConduitByCreatorID BXAB");
            EXPECT_EQ(ductmgr::CallLogForTesting(), want);
            EXPECT_TRUE(Registered().empty());
            EXPECT_EQ(zlapi::ManagerRunning(), up);
            // With the manager up, registration checks it, stops it, checks again and starts it
            // once done; with it down, only the single status check runs and nothing is started.
            const std::vector<std::string> whenUp = {"ZlCheckApiStatus", "ZlSetAppStatus 0 0", "ZlCheckApiStatus",
                                                     "ZlSetAppStatus 1 0"};
            EXPECT_EQ(zlapi::CallLogForTesting(), up ? whenUp : std::vector<std::string>{"ZlCheckApiStatus"});
            // The next start finds no conduit and registers it whole.
            EXPECT_FALSE(AlbumConduitRegistered());
            RegisterAlbumConduit();
            EXPECT_EQ(Registered(), std::vector<std::string>{"BXAB"});
        }
    }
}

// IgnoreShutdownsForTesting(1) keeps the manager up past the first stop request. The log then
// shows five status checks after that request before the confirmation box asks the person to close
// it; registration goes on after OK and the manager is started again at the end.
TEST(AlbumConduit, AManagerThatWillNotStopIsCheckedFiveTimesThenTheUserAsked) {
    ui::ScriptedAnswerer answers;
    install::Ensure();
    zlapi::SetManagerRunningForTesting(true);
    zlapi::IgnoreShutdownsForTesting(1);
    zlapi::ClearCallLogForTesting();
    RegisterAlbumConduit();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text,
              "Zumlink is Running!Please Shut down the Zumlink\r\nand then Click the OK button!");
    EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Confirmation);
    EXPECT_EQ(
        zlapi::CallLogForTesting(),
        (std::vector<std::string>{"ZlCheckApiStatus", "ZlSetAppStatus 0 0", "ZlCheckApiStatus", "ZlCheckApiStatus",
                                  "ZlCheckApiStatus", "ZlCheckApiStatus", "ZlCheckApiStatus", "ZlSetAppStatus 1 0"}));
    EXPECT_EQ(Registered(), std::vector<std::string>{"BXAB"});
}

// A scripted answerer that lets a test act while a box is up.
class HookedAnswerer : public ui::ScriptedAnswerer {
public:
    // Runs while the box is up, before the scripted answer is returned, so a test can send a
    // notice while an album operation waits in that box.
    std::function<void(const ui::MessageBoxRequest&)> onBox;
    Result messageBox(const ui::MessageBoxRequest& req) override {
        if (onBox) onBox(req);
        return ScriptedAnswerer::messageBox(req);
    }
};

// Fixture for the main window. Each test writes its albums to disk before Start, because Start
// creates and shows the frame and then runs the pending messages, and that is when the shown
// user's albums are loaded.
class AlbumZumlink : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        // The frame tests read bitmaps back through ImageMagick's convert, so the tool is required
        // here.
        graphics::testutil::RequireTool("convert", "imagemagick");
    }
    // The suite and Kadrix tests override the program folder; clearing it here keeps the override
    // from reaching the next test.
    void TearDown() override { shell::SetProgramFolderForTesting(""); }

    void Start() {
        frame = app->createForm<TMainConvFrame>(*app);
        ASSERT_NE(frame, nullptr);
        frame->showForm();
        app->processMessages();
    }
    // Another program's message to the main window.
    void Notice(std::intptr_t w, std::intptr_t l) {
        // Sent rather than posted: the handler runs before Notice returns, so checks right after
        // it see the effect, and a notice sent from inside a box arrives while the album operation
        // is still waiting there.
        ui::Message m;
        m.msg = WM_SYNCNOTIFY;
        m.target = frame;
        m.wParam = w;
        m.lParam = l;
        app->sendMessage(m);
    }
    std::string UserFolder(const std::string& dir = "OrvoUser") const {
        return text::JoinPath(userstore::RootFolder(), dir);
    }
    std::string BackupFolder() const { return UserFolder() + "/Backup"; }
    std::vector<std::string> BoxTexts() const { return answers.boxTexts(); }
    // The user changes (the album lists shown) since the call log was cleared.
    int Reloads() const {
        int n = 0;
        for (const auto& line : ductmgr::CallLogForTesting()) n += line.rfind("CmGetCreatorDirectory", 0) == 0;
        return n;
    }
    // Looks at the picture list, not the thumbnail view, so it fits only albums shown in list mode
    // (ViewMode 0), which is the view EnableAlbumLists switches there.
    bool ListsEnabled(bool enabled) const {
        return frame->userCombo.enabled() == enabled && frame->pictureList.enabled() == enabled &&
               frame->albumList.enabled() == enabled && frame->albumTabs.enabled() == enabled;
    }
    // An album file of the user's with one picture per name.
    void WriteAlbum(const std::string& userDir, const std::vector<std::string>& names, const char* kind = "albm") {
        // Builds the album bytes, then sets the header's kind through a TAlbumHeader copy (for
        // example spls for a splash album) and writes the first kAlbumHeaderSize bytes back. The
        // file goes to the user folder's Album/MyPhotos.dat.
        std::vector<fixture::Record> records;
        for (const auto& n : names)
            records.emplace_back(n, kTypeJpeg, kFlagNew,
                                 graphics::EncodeJpeg(graphics::testutil::CameraLike(64, 48, 3, 4)));
        Bytes bytes = fixture::AlbumBytes("MyPhotos", records);
        TAlbumHeader h;
        std::copy(bytes.begin(), bytes.begin() + kAlbumHeaderSize, h.bytes.begin());
        h.SetKind(kind);
        std::copy(h.bytes.begin(), h.bytes.end(), bytes.begin());
        fs::create_directories(UserFolder(userDir) + "/Album");
        testing::WriteAll(UserFolder(userDir) + "/Album/MyPhotos.dat", bytes);
    }

    HookedAnswerer answers;
    std::unique_ptr<ui::Application> app = std::make_unique<ui::Application>();
    TMainConvFrame* frame = nullptr;
};

// Each case sets the manager's state, optionally fails the second call (the status change) and
// clicks the item. A command asks for a change only when the status check says one is needed. A
// failed change shows its confirmation box and leaves the state as it was.
TEST_F(AlbumZumlink, StartAndCloseAskTheManagerOnlyWhenNeededAndReportFailures) {
    Start();
    struct Case {
        const char* what;
        bool running;
        bool failTheChange;
        // A pointer to member, so one loop can click either item with frame->*c.item.
        ui::MenuItem TMainConvFrame::*item;
        std::vector<std::string> boxes;
        bool runningAfter;
        std::vector<std::string> calls;
    } cases[] = {
        {"start",
         false,
         false,
         &TMainConvFrame::zumlinkStartItem,
         {},
         true,
         {"ZlCheckApiStatus", "ZlSetAppStatus 1 0"}},
        {"start fails",
         false,
         true,
         &TMainConvFrame::zumlinkStartItem,
         {"Start Zumlink Failed!"},
         false,
         {"ZlCheckApiStatus", "ZlSetAppStatus 1 0"}},
        {"start while running", true, false, &TMainConvFrame::zumlinkStartItem, {}, true, {"ZlCheckApiStatus"}},
        {"close",
         true,
         false,
         &TMainConvFrame::zumlinkCloseItem,
         {},
         false,
         {"ZlCheckApiStatus", "ZlSetAppStatus 0 0"}},
        {"close fails",
         true,
         true,
         &TMainConvFrame::zumlinkCloseItem,
         {"Close Zumlink Failed,Please close it manual"},
         true,
         {"ZlCheckApiStatus", "ZlSetAppStatus 0 0"}},
        {"close while stopped", false, false, &TMainConvFrame::zumlinkCloseItem, {}, false, {"ZlCheckApiStatus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zlapi::SetManagerRunningForTesting(c.running);
        zlapi::ClearCallLogForTesting();
        answers.boxes.clear();
        // Index 1 is the ZlSetAppStatus call that follows ZlCheckApiStatus, so the check itself
        // still succeeds.
        if (c.failTheChange) zlapi::FailNextCallForTesting(-1, 1);
        ASSERT_TRUE((frame->*c.item).click());
        EXPECT_EQ(BoxTexts(), c.boxes);
        if (!c.boxes.empty()) {
            EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Confirmation);
        }
        EXPECT_EQ(zlapi::ManagerRunning(), c.runningAfter);
        EXPECT_EQ(zlapi::CallLogForTesting(), c.calls);
    }
    // The hidden items of the menu do nothing.
    zlapi::ClearCallLogForTesting();
    // The custom, log and setup items are hidden and have no handler, so no click can reach the
    // manager through them.
    for (ui::MenuItem* m : {&frame->zumlinkCustomItem, &frame->zumlinkLogItem, &frame->zumlinkSetupItem}) {
        EXPECT_FALSE(m->visible);
        EXPECT_FALSE(m->onClick);
    }
}

// Only wParam 1, 2, 3 and 6 are handled. The others here, 0, 4, 5, 7 and a large value, leave the
// whole dump unchanged, reload nothing and show no box.
TEST_F(AlbumZumlink, OtherNoticesChangeNothing) {
    WriteAlbum("OrvoUser", {"Sea"});
    Start();
    ductmgr::ClearCallLogForTesting();
    const std::string before = ui::DumpText(*app);
    for (std::intptr_t w : {0, 4, 5, 7, 0xBEC4}) {
        SCOPED_TRACE(w);
        Notice(w, 1);
        app->processMessages();
        EXPECT_EQ(ui::DumpText(*app), before);
    }
    EXPECT_EQ(Reloads(), 0);
    EXPECT_TRUE(answers.boxes.empty());
}

// The editor's answer opens the rotate dialog, whose answer opens the resize dialog, whose answer
// sends notice 1 for Ann. This nests three modal loops, and SyncStarted's CancelEditorDialogs must
// unwind them: rotate first, then resize, then the editor.
TEST_F(AlbumZumlink, ASynchronisationOfAnotherUserShowsThatUserAndCancelsTheEditor) {
    std::uint32_t ann = 0;
    ASSERT_EQ(userstore::AddUser("Ann", &ann), 0);
    userstore::User annUser;
    ASSERT_EQ(userstore::FindUserById(ann, annUser), 0);
    WriteAlbum(annUser.folder, {"Beach", "Hill"});
    Start();
    ASSERT_EQ(frame->userCombo.text(), "Orvo User");
    ASSERT_TRUE(ListsEnabled(true));

    // The editor waits with its rotate and resize dialogs open on top.
    testing::ScratchDir pictures;
    testing::WriteAll(pictures / "Sea.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(32, 24, 1, 4)));
    TImageConv editor;
    editor.create();
    editor.ImageFile = (pictures / "Sea.jpg").string();
    ui::Form rotate("TRotCtrlForm"), resize("TResizeForm");
    // Each dialog gets a button whose press result is Cancel, so PressCancel clicks it instead of
    // only setting modalResult; onClick records the order of the presses.
    ui::Button rotateCancel{&rotate, "Button2", "&Cancel", Result::Cancel};
    ui::Button resizeCancel{&resize, "Button2", "&Cancel", Result::Cancel};
    std::string order;
    rotateCancel.onClick = [&] { order += "rotate;"; };
    resizeCancel.onClick = [&] { order += "resize;"; };
    Result rotateResult = Result::None, resizeResult = Result::None;
    answers.modalAnswers.push_back([&](ui::Form&) {
        rotateResult = rotate.showModal();
        return Result::Ok;
    });
    answers.modalAnswers.push_back([&](ui::Form&) {
        resizeResult = resize.showModal();
        return Result::Ok;
    });
    answers.modalAnswers.push_back([&](ui::Form&) {
        ductmgr::ClearCallLogForTesting();
        // Inside the innermost dialog, SyncStarted must have switched the combo and the session to
        // Ann before it returns.
        Notice(1, ann);
        // The user is switched before the lists are disabled.
        EXPECT_EQ(frame->userCombo.text(), "Ann");
        EXPECT_EQ(frame->session.ShownUserName, "Ann");
        return Result::Ok;
    });
    EXPECT_EQ(editor.showModal(), Result::Cancel);
    EXPECT_EQ(rotateResult, Result::Cancel);
    EXPECT_EQ(resizeResult, Result::Cancel);
    EXPECT_EQ(order, "rotate;resize;") << "the rotate dialog first, then the resize dialog";
    editor.destroy();

    // The switch to Ann reloads once, showing her album with two pictures. The handles stay closed
    // and the lists disabled until notice 2 or 3 arrives.
    EXPECT_EQ(Reloads(), 1);
    ASSERT_EQ(frame->albumList.count(), 1);
    EXPECT_EQ(frame->albumList.item(0)->caption, "MyPhotos.dat");
    EXPECT_EQ(frame->session.store.PictureCount, 2) << "Ann's album is on show";
    EXPECT_TRUE(ListsEnabled(false));
    EXPECT_FALSE(frame->session.AlbumFile.valid());
    // The user choice comes back alone with 6.
    Notice(6, 0);
    EXPECT_TRUE(frame->userCombo.enabled());
    EXPECT_FALSE(frame->pictureList.enabled());
    EXPECT_FALSE(frame->albumList.enabled());

    // The same user's synchronisation switches nothing.
    ductmgr::ClearCallLogForTesting();
    // SyncStarted skips the switch when the user's name equals the combo's text, so a second
    // notice for Ann reloads nothing.
    Notice(1, ann);
    EXPECT_EQ(Reloads(), 0);
    EXPECT_TRUE(ListsEnabled(false));
    EXPECT_TRUE(BoxTexts().empty());
}

// Notice 1, then 2 and 3 in turn: each end wipes UserTempFolder (the stray file goes), sets
// ExtractPictures so the removed Sea.jpg is written out again, and reloads the previous user once.
// The Notice(1, 1) at the end of each round starts the next one.
TEST_F(AlbumZumlink, TheEndOfASynchronisationWipesAndReloadsTheShownUser) {
    WriteAlbum("OrvoUser", {"Sea", "Sky"});
    Start();
    Notice(1, 1);
    ASSERT_TRUE(ListsEnabled(false));
    const std::string stray = frame->session.UserTempFolder + "/MyPhotos/stray.jpg";
    testing::WriteAll(stray, std::string("left over"));
    const std::string picture = frame->session.store.AlbumTempFolder + "/Sea.jpg";
    ASSERT_TRUE(fs::exists(picture));
    for (std::intptr_t w : {2, 3}) {
        SCOPED_TRACE(w);
        fs::remove(picture);
        ductmgr::ClearCallLogForTesting();
        // Cleared so that only SyncEnded can turn it back on.
        frame->session.ExtractPictures = false;
        Notice(w, 0);
        EXPECT_TRUE(ListsEnabled(true));
        EXPECT_EQ(Reloads(), 1);
        EXPECT_FALSE(fs::exists(stray)) << "the user's temporary pictures were wiped";
        EXPECT_TRUE(fs::exists(picture)) << "and written out again";
        EXPECT_EQ(frame->userCombo.text(), "Orvo User");
        EXPECT_EQ(frame->session.store.PictureCount, 2);
        Notice(1, 1);
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// A spls album opens in ViewMode 2, where EnableAlbumLists switches the thumbnail view instead of
// the picture list. The timer is stopped by hand so the test can see SyncEnded start it again.
TEST_F(AlbumZumlink, ASplashAlbumAnimatesAgainAfterASynchronisation) {
    WriteAlbum("OrvoUser", {"F1", "F2"}, "spls");
    Start();
    ASSERT_EQ(frame->session.ViewMode, 2);
    Notice(1, 1);
    EXPECT_FALSE(frame->thumbView.enabled()) << "the thumbnail view is the splash album's";
    EXPECT_TRUE(frame->pictureList.enabled());
    frame->splashTimer.setEnabled(false);
    Notice(2, 0);
    EXPECT_TRUE(frame->thumbView.enabled());
    EXPECT_TRUE(frame->splashTimer.enabled());
    EXPECT_EQ(frame->session.ViewMode, 2);
}

// The big file brings up a too big box during the append. Notice 2 sent from that box closes the
// handles and disables the lists at once, and the rest is deferred. When the append returns,
// AlbumOperationsEnded posts the deferred notices, so the reload runs only in processMessages and
// the album keeps a and c.
TEST_F(AlbumZumlink, ANoticeInsideTheTooBigBoxOfAnAppendWaitsForTheAppendToEnd) {
    Start();
    testing::ScratchDir pics;
    const std::string a = (pics / "a.jpg").string(), big = (pics / "big.jpg").string(), c = (pics / "c.jpg").string();
    testing::WriteAll(a, graphics::EncodeJpeg(graphics::testutil::CameraLike(40, 30, 1, 4)));
    testing::WriteAll(big, testing::PatternBytes(70000, 5));
    testing::WriteAll(c, graphics::EncodeJpeg(graphics::testutil::CameraLike(40, 30, 2, 4)));
    bool sent = false;
    answers.onBox = [&](const ui::MessageBoxRequest& req) {
        // sent limits the hook to the first too big box, so only one notice is sent.
        if (sent || req.text.find("too big") == std::string::npos) return;
        sent = true;
        ductmgr::ClearCallLogForTesting();
        Notice(2, 0);
        // At once: handles closed, lists disabled; nothing reloaded yet.
        EXPECT_TRUE(ListsEnabled(false));
        EXPECT_FALSE(frame->session.AlbumFile.valid());
        EXPECT_EQ(Reloads(), 0);
    };
    EXPECT_EQ(frame->pictures.AppendPicturesToAlbum({a, big, c}), 0);
    ASSERT_TRUE(sent);
    EXPECT_EQ(Reloads(), 0) << "the reload waits for the message queue";
    // The deferred pair stays queued until the posted message runs it; AlbumOperationsEnded has
    // only posted it so far.
    EXPECT_EQ(frame->zumlink.DeferredSyncNotices.size(), 1u);
    app->processMessages();
    EXPECT_EQ(Reloads(), 1);
    EXPECT_TRUE(ListsEnabled(true));
    EXPECT_TRUE(frame->zumlink.DeferredSyncNotices.empty());
    EXPECT_EQ(frame->session.store.PictureCount, 2);

    albumformat::Album album;
    std::string why;
    ASSERT_TRUE(albumformat::ReadAlbum(testing::ReadAll(frame->session.store.AlbumPath), &album, &why)) << why;
    ASSERT_EQ(album.records.size(), 2u);
    EXPECT_EQ(album.records[0].name, "a");
    EXPECT_EQ(album.records[1].name, "c");
    EXPECT_EQ(album.records[1].picture, testing::ReadAll(c));
}

// Notices 1 and 2 sent inside the rename dialog of AddPictureFiles are both deferred in order.
// From the queue, 1 finds the shown user already in the combo and reloads nothing, and 2 reloads
// once after the batch has written Sea2.
TEST_F(AlbumZumlink, ANoticeInsideTheRenameDialogOfABatchWaitsForTheBatchToEnd) {
    WriteAlbum("OrvoUser", {"Sea"});
    Start();
    testing::ScratchDir pics;
    const std::string sea = (pics / "Sea.jpg").string();
    testing::WriteAll(sea, graphics::EncodeJpeg(graphics::testutil::CameraLike(40, 30, 4, 4)));
    answers.modalAnswers.push_back([&](ui::Form& d) {
        auto& rename = dynamic_cast<TRename&>(d);
        ductmgr::ClearCallLogForTesting();
        Notice(1, 1);
        Notice(2, 0);
        EXPECT_TRUE(ListsEnabled(false));
        EXPECT_EQ(Reloads(), 0);
        rename.Edit1.type("Sea2");
        rename.Button1.click();
        return rename.modalResult;
    });
    frame->pictures.AddPictureFiles({sea}, false);
    EXPECT_EQ(Reloads(), 0);
    EXPECT_EQ(frame->zumlink.DeferredSyncNotices.size(), 2u);
    app->processMessages();
    EXPECT_EQ(Reloads(), 1) << "the end of the synchronisation reloads once, after the batch";
    EXPECT_TRUE(ListsEnabled(true));
    albumformat::Album album;
    std::string why;
    ASSERT_TRUE(albumformat::ReadAlbum(testing::ReadAll(frame->session.store.AlbumPath), &album, &why)) << why;
    ASSERT_EQ(album.records.size(), 2u);
    EXPECT_EQ(album.records[1].name, "Sea2");
    EXPECT_EQ(frame->session.store.PictureCount, 2);
}

// Start's load finds two records named Sea and asks for a new name; notice 2 sent there is
// deferred. Start's processMessages then runs it, and the reload asks again on an open album. The
// second answer therefore sees one reload already counted.
TEST_F(AlbumZumlink, ANoticeInsideTheRenameDialogOfALoadWaitsForTheLoadToEnd) {
    // Two pictures of one name: the start's load asks for another name.
    WriteAlbum("OrvoUser", {"Sea", "Sea"});
    int reloadsAtTheEnd = -1;
    answers.modalAnswers.push_back([&](ui::Form& d) {
        auto& rename = dynamic_cast<TRename&>(d);
        ductmgr::ClearCallLogForTesting();
        Notice(2, 0);
        EXPECT_TRUE(ListsEnabled(false));
        EXPECT_FALSE(frame->session.AlbumFile.valid());
        EXPECT_EQ(Reloads(), 0);
        rename.Edit1.type("Sea2");
        rename.Button1.click();
        return rename.modalResult;
    });
    // The reload afterwards asks again, on an open album.
    answers.modalAnswers.push_back([&](ui::Form& d) {
        reloadsAtTheEnd = Reloads();
        auto& rename = dynamic_cast<TRename&>(d);
        rename.Edit1.type("Sea2");
        rename.Button1.click();
        return rename.modalResult;
    });
    Start();
    EXPECT_EQ(reloadsAtTheEnd, 1) << "the reload ran once, after the load";
    EXPECT_EQ(Reloads(), 1);
    EXPECT_TRUE(ListsEnabled(true));
    albumformat::Album album;
    std::string why;
    ASSERT_TRUE(albumformat::ReadAlbum(testing::ReadAll(UserFolder() + "/Album/MyPhotos.dat"), &album, &why)) << why;
    ASSERT_EQ(album.records.size(), 2u);
    EXPECT_EQ(album.records[0].name, "Sea");
    EXPECT_EQ(album.records[1].name, "Sea2");
    EXPECT_EQ(album.records[1].flags, kFlagChanged);
    EXPECT_EQ(frame->session.store.PictureCount, 2);
}

// Cutting the last 10 bytes leaves the final record claiming more than the file holds, so each
// load shows one box. Start shows one, LoadAlbum shows one (where notice 2 is sent and deferred),
// and the reload shows the third.
TEST_F(AlbumZumlink, ANoticeInsideABoxOfALoadWaitsForTheLoadToEnd) {
    WriteAlbum("OrvoUser", {"Sea", "Sky"});
    // The second record claims more bytes than the file holds.
    const std::string path = UserFolder() + "/Album/MyPhotos.dat";
    const Bytes whole = testing::ReadAll(path);
    ASSERT_GT(whole.size(), 10u);
    const Bytes bytes(whole.begin(), whole.end() - 10);
    testing::WriteAll(path, bytes);
    Start();
    ASSERT_EQ(BoxTexts().size(), 1u) << "the load reports the damaged record";
    int notices = 0;
    answers.onBox = [&](const ui::MessageBoxRequest&) {
        // Only the first box sends the notice; the reload's box must not defer another one.
        if (notices++ > 0) return;
        ductmgr::ClearCallLogForTesting();
        Notice(2, 0);
        EXPECT_TRUE(ListsEnabled(false));
        EXPECT_FALSE(frame->session.AlbumFile.valid());
    };
    frame->pictures.LoadAlbum();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(Reloads(), 0);
    app->processMessages();
    EXPECT_EQ(Reloads(), 1) << "the reload ran once, after the load";
    EXPECT_EQ(notices, 2) << "the reloaded album reports its damage again";
    EXPECT_TRUE(ListsEnabled(true));
    EXPECT_EQ(testing::ReadAll(path), bytes) << "the album is left as it was";
}

// Register writes the program folder under the program key with a trailing slash, from JoinPath
// with an empty last part; unregister removes the whole key. Both items start enabled, and each
// click disables itself and enables the other.
TEST_F(AlbumZumlink, SuiteCommandsRegisterUnregisterAndStartTheSuite) {
    testing::ScratchDir programs;
    shell::SetProgramFolderForTesting(programs.str());
    Start();
    using registry::Hive;
    EXPECT_TRUE(frame->registerItem.enabled);
    EXPECT_TRUE(frame->unregisterItem.enabled);
    ASSERT_TRUE(frame->registerItem.click());
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, pictoreg::ProgramKey(), pictoreg::kProgramPathValue),
              std::optional<std::string>(programs.str() + "/"));
    EXPECT_FALSE(frame->registerItem.enabled);
    EXPECT_TRUE(frame->unregisterItem.enabled);
    ASSERT_TRUE(frame->unregisterItem.click());
    EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, pictoreg::ProgramKey()));
    EXPECT_TRUE(frame->registerItem.enabled);
    EXPECT_FALSE(frame->unregisterItem.enabled);

    // StartOrvoDesktop's result is ignored, so starting the suite shows no box either way.
    ASSERT_EQ(pictoreg::DesktopRunning(), false);
    ASSERT_TRUE(frame->runDesktopItem.click());
    EXPECT_EQ(pictoreg::DesktopRunning(), true);
    EXPECT_TRUE(BoxTexts().empty());
}

// Three cases for the file named Kadrix beside the program. With no file, the confirmation box
// shows. A file without execute permission makes ShellExecute return 32 or less, which gives the
// error box. An executable script is started once without being waited for; it appends its
// argument count to ran.log.
TEST_F(AlbumZumlink, RunAlbumKadrixStartsTheProgramBesidePictorinOnce) {
    testing::ScratchDir programs;
    shell::SetProgramFolderForTesting(programs.str());
    Start();
    const fs::path kadrix = programs / "Kadrix";
    const fs::path log = programs / "ran.log";
    // Missing.
    ASSERT_TRUE(frame->runKadrixItem.click());
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{
                  "The Kadrix.exe can not be found !\r\nPlease copy the kadrix.exe to the Orvo install directory"});
    EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Confirmation);
    // Not executable.
    testing::WriteAll(kadrix, "#!/bin/sh\necho \"$#\" >> '" + log.string() + "'\n");
    fs::permissions(kadrix, fs::perms::owner_read | fs::perms::owner_write);
    answers.boxes.clear();
    ASSERT_TRUE(frame->runKadrixItem.click());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error Executing Kadrix.exe !"});
    EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Error);
    // A program: started once, without arguments, not waited for.
    fs::permissions(kadrix, fs::perms::owner_all);
    answers.boxes.clear();
    shell::ClearCallLogForTesting();
    ASSERT_TRUE(frame->runKadrixItem.click());
    EXPECT_TRUE(BoxTexts().empty());
    // The trailing 1 is instance::SW_SHOWNORMAL as the call log prints it; the empty quotes are
    // the parameters and the directory.
    EXPECT_EQ(shell::CallLogForTesting(),
              std::vector<std::string>{"ShellExecute open \"" + kadrix.string() + "\" \"\" \"\" 1"});
    // WaitForLine waits for the script's line because ShellExecute returns without waiting; 0
    // means it got no arguments.
    EXPECT_EQ(testing::WaitForLine(log), "0\n");
}

// ---- frame databases -----------------------------------------------------------------

kadrlib::FrameImage Pattern(int w, int h) {
    // Fills w*h 16-bit pixels from the index times a constant, shifted and cut to 16 bits, so
    // neighbouring pixels differ and a swapped channel or row shows up.
    kadrlib::FrameImage img{w, h, {}};
    for (int i = 0; i < w * h; ++i) img.pixels.push_back(static_cast<std::uint16_t>(i * 2654435761u >> 13));
    return img;
}

// The frame's pixels as the library widens them to 24 bits.
graphics::Bitmap Widened(const kadrlib::FrameImage& img) {
    graphics::Bitmap b(img.width, img.height);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const unsigned v = img.pixels[static_cast<std::size_t>(y * img.width + x)];
            std::uint8_t* p = b.row(y) + 3 * x;
            // Splits each pixel into 5-bit red, 6-bit green and 5-bit blue, and widens each by
            // repeating its top bits: r=31 gives 31<<3 | 31>>2 = 248 | 7 = 255, and r=0 gives 0.
            // The bytes are stored blue, green, red.
            const unsigned r = v >> 11, g = (v >> 5) & 63, bl = v & 31;
            p[0] = static_cast<std::uint8_t>(bl << 3 | bl >> 2);
            p[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
            p[2] = static_cast<std::uint8_t>(r << 3 | r >> 2);
        }
    }
    return b;
}

// Files are put into the OrvoUser Backup folder, which ConvertHandheldFrames reads; its bitmaps
// land in the store's FrameFolder.
class HandheldFrames : public AlbumZumlink {
protected:
    void Put(const std::string& file, const Bytes& bytes) {
        testing::WriteAll(text::JoinPath(BackupFolder(), file), bytes);
    }
    Bytes Database(const std::string& title, int w = 160, int h = 160) {
        // The title becomes the bitmap's name, so a database titled Sea gives Sea.bmp.
        return kadrlib::EncodeFrameDatabase(Pattern(w, h), title, 0);
    }
    // Runs the conversion on a backup folder holding only `file`.
    std::vector<std::string> ConvertOnly(const std::string& file, const Bytes& bytes) {
        // Emptying the folder first keeps an earlier case's file from being converted along with
        // this one.
        fs::remove_all(BackupFolder());
        fs::create_directories(BackupFolder());
        Put(file, bytes);
        answers.boxes.clear();
        frame->zumlink.ConvertHandheldFrames();
        return BoxTexts();
    }
    std::vector<std::string> FrameFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(frame->session.store.FrameFolder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Start converts the backup's databases. The bitmap read back through convert must equal the
// pattern widened from 16 to 24 bits, pixel for pixel.
TEST_F(HandheldFrames, AFrameDatabaseBecomesABitmapImageMagickReads) {
    fs::create_directories(BackupFolder());
    Put("Sea_BXAB.PDB", Database("Sea", 320, 240));
    Start();
    EXPECT_TRUE(BoxTexts().empty());
    const std::string bmp = frame->session.store.FrameFolder + "/Sea.bmp";
    ASSERT_TRUE(fs::exists(bmp));
    const graphics::Bitmap read =
        graphics::testutil::FromPpm(graphics::testutil::ToolOutput("convert '" + bmp + "' ppm:-"));
    EXPECT_TRUE(read == Widened(Pattern(320, 240)));
}

TEST_F(HandheldFrames, EachFailureShowsItsMessageWithTheFileName) {
    Start();
    const Bytes good = Database("Frame");
    auto patched = [&](std::size_t at, std::uint8_t v) {
        Bytes b = good;
        b.at(at) = v;
        return b;
    };
    // The offset of the first record: the database header, then 8 bytes per record entry, with the
    // record count stored big-endian at bytes 76 and 77. The pixel format is the byte 9 into that
    // record.
    const std::size_t header =
        pdb::kPdbHeaderSize + 8 * (std::size_t{good.at(76)} << 8 | good.at(77));  // the header chunk
    Bytes noName = good;
    // The first 32 bytes are the database's name field; zeroing them leaves an empty name.
    for (std::size_t i = 0; i < 32; ++i) noName.at(i) = 0;
    struct Case {
        const char* what;
        Bytes bytes;
        int injected;  // 0: none
        bool shown;
    } cases[] = {
        {"pixel format", patched(header + 9, 2), 0, true},
        {"cut short", Bytes(good.begin(), good.end() - 7), 0, true},
        {"fewer than 32 bytes", Bytes(good.begin(), good.begin() + 31), 0, true},
        {"empty name", noName, 0, true},
        {"unreadable", good, kadrlib::kPdbUnreadable, true},
        {"not a frame database", good, kadrlib::kPdbNotFrame, true},
        {"a chunk", good, kadrlib::kPdbChunkError, true},
        {"bitmap not written", good, kadrlib::kBitmapNotWritten, true},
        {"another code", good, kadrlib::kFileFormatError, false},
        {"converted", good, 0, false},
    };
    // Each case converts one file whose name holds the bytes C3 A9; the box must show them as the
    // single byte E9. Injecting kFileFormatError or converting a good file shows no box, and the
    // bitmap exists only when nothing was shown or injected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(frame->session.store.FrameFolder + "/Frame.bmp");
        if (c.injected) kadrlib::FailNextCallForTesting(c.injected);
        const auto boxes = ConvertOnly("Frame \xC3\xA9.pdb", c.bytes);
        if (c.shown) {
            EXPECT_EQ(boxes, std::vector<std::string>{"Transform PDB file Frame \xE9.pdb to BMP failed!"});
            EXPECT_EQ(answers.boxes.at(0).icon, ui::Icon::Error);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(fs::exists(frame->session.store.FrameFolder + "/Frame.bmp"), !c.shown && !c.injected);
    }
    // A database that cannot be opened.
    fs::remove_all(BackupFolder());
    fs::create_directories(BackupFolder());
    Put("busy.pdb", good);
    answers.boxes.clear();
    // The fault scope makes the first open fail with a sharing violation, so the database cannot
    // be read and its box names the file.
    files::fault::Scope faults;
    files::fault::FailNth(files::fault::Op::Open, 1, files::kErrorSharingViolation);
    frame->zumlink.ConvertHandheldFrames();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Transform PDB file busy.pdb to BMP failed!"});
}

// Titles become file names with slashes, backslashes and colons replaced by underscores: ../x
// gives .._x.bmp, c:\d gives c__d.bmp, and .. gives ...bmp. A 32-byte name with no zero is used
// whole, and nothing is written to the parent folder.
TEST_F(HandheldFrames, NamesFromTheHandheldStayInsideTheFrameFolder) {
    Start();
    Bytes full = Database("x");
    for (std::size_t i = 0; i < 32; ++i) full.at(i) = 'N';  // 32 bytes, no zero
    fs::remove_all(BackupFolder());
    fs::create_directories(BackupFolder());
    Put("1.pdb", Database("../x"));
    Put("2.pdb", Database("a/b"));
    Put("3.pdb", full);
    Put("4.pdb", Database(".."));
    Put("5.pdb", Database("c:\\d"));
    // Every bitmap except Frame01.bmp from the pack is removed, so the listing holds only this
    // run's results.
    for (const auto& f : FrameFiles())
        if (f != "Frame01.bmp") fs::remove(text::JoinPath(frame->session.store.FrameFolder, f));
    answers.boxes.clear();
    frame->zumlink.ConvertHandheldFrames();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(FrameFiles(), (std::vector<std::string>{"...bmp", ".._x.bmp", "Frame01.bmp",
                                                      std::string(32, 'N') + ".bmp", "a_b.bmp", "c__d.bmp"}));
    EXPECT_FALSE(fs::exists(fs::path(frame->session.store.FrameFolder).parent_path() / "x.bmp"));
}

// Nothing reaches the frame library for an empty folder, a database of another type and creator, a
// file too short to hold a type and creator, a frame database under a .txt name, or a directory
// named dir.pdb.
TEST_F(HandheldFrames, ForeignDatabasesAndAnEmptyFolderGiveNothing) {
    Start();
    fs::remove_all(BackupFolder());
    fs::create_directories(BackupFolder());
    kadrlib::ClearCallLogForTesting();
    answers.boxes.clear();
    frame->zumlink.ConvertHandheldFrames();
    EXPECT_TRUE(kadrlib::CallLogForTesting().empty());
    pdb::PdbBuilder address;
    address.header().name = "AddressDB";
    address.header().type = bytes::FourCC("DATA");
    address.header().creator = bytes::FourCC("addr");
    address.AddRecord({1, 2, 3}, 0, 1);
    Put("AddressDB.pdb", address.Build());
    Put("Short.pdb", Bytes(40, 'a'));  // a name, but no type or creator
    Put("notes.txt", Database("Notes"));
    fs::create_directories(BackupFolder() + "/dir.pdb");
    const auto before = FrameFiles();
    frame->zumlink.ConvertHandheldFrames();
    EXPECT_TRUE(kadrlib::CallLogForTesting().empty());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(FrameFiles(), before);
}

// The load after Start cleared ExtractPictures, so LoadAlbumList does not lay the pack out again.
// The end of a synchronisation sets the flag, and its reload extracts Frame01.bmp once more.
TEST_F(HandheldFrames, ThePackIsExtractedAgainOnlyAfterStartOrASynchronisation) {
    Start();
    const std::string frame01 = frame->session.store.FrameFolder + "/Frame01.bmp";
    ASSERT_TRUE(fs::exists(frame01));
    fs::remove(frame01);
    ASSERT_FALSE(frame->session.ExtractPictures) << "the load cleared it";
    frame->users.LoadAlbumList();
    EXPECT_FALSE(fs::exists(frame01));
    Notice(1, 1);
    Notice(2, 0);
    EXPECT_TRUE(fs::exists(frame01));
}

// ---- the real program -------------------------------------------------------------------

// Which of the named controls the dump shows disabled, in the order named.
std::vector<std::string> DisabledOf(const std::string& dump, const std::vector<std::string>& names) {
    // A control counts when one dump line holds its name between spaces and also the word
    // disabled. A space is appended to the line, so disabled at the very end still matches.
    std::vector<std::string> out;
    for (const auto& n : names) {
        std::istringstream lines(dump);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find(" " + n + " ") != std::string::npos && (line + " ").find(" disabled ") != std::string::npos) {
                out.push_back(n);
                break;
            }
        }
    }
    return out;
}

// The real program sends 0xBEC4 twice, once with 1 1 and once with 2 0, each followed by a dump.
// After the first, the four controls are disabled; after the second, none are, and the album is
// listed again.
TEST(ZumlinkProgram, NoticesFromTheCommandLineDisableAndReloadTheLists) {
    std::string out;
    ASSERT_EQ(
        testing::RunCommand(
            std::string("'") + PICTORIN_EXE + "' --send 0xBEC4 1 1 --dump --send 0xBEC4 2 0 --dump 2>/dev/null", &out),
        0)
        << out;
    // The search starts at offset 1 so that it skips the first dump's form line and finds where
    // the second dump begins.
    const auto second = out.find("Form TMainConvFrame", 1);
    ASSERT_NE(second, std::string::npos) << out;
    const std::string first = out.substr(0, second), after = out.substr(second);
    const std::vector<std::string> four = {"UserList", "ListView1", "ListView2", "PageControl1"};
    EXPECT_EQ(DisabledOf(first, four), four) << first;
    EXPECT_TRUE(DisabledOf(after, four).empty()) << after;
    EXPECT_NE(after.find("\"MyPhotos.dat\" \"MyPhotos\""), std::string::npos) << after;
}

// A fresh root has no album conduit: the real program registers BXAB at its start, and the
// manager, which was running, is running again afterwards.
TEST(ZumlinkProgram, AFreshRootWithTheManagerRunningIsRegisteredAndLeftRunning) {
    zlapi::SetManagerRunningForTesting(true);
    ASSERT_TRUE(Registered().empty());
    std::string out;
    ASSERT_EQ(testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>&1", &out), 0) << out;
    EXPECT_EQ(Registered(), std::vector<std::string>{"BXAB"});
    EXPECT_TRUE(zlapi::ManagerRunning());
}

// The database is made the way the converter makes it: convert writes a 16-bit 5-6-5 bitmap, and
// the frame library turns it into raw data and then into a PDB titled Seaside. The program's start
// turns the backup copy into Kadrpack/Seaside.bmp.
TEST(ZumlinkProgram, AFrameDatabaseInTheBackupBecomesAFrameOfThePack) {
    graphics::testutil::RequireTool("convert", "imagemagick");
    install::Ensure();
    testing::ScratchDir work;
    // Made with the frame library as the converter makes it.
    const std::string bmp = (work / "sea.bmp").string();
    graphics::testutil::RunTool("convert -size 320x240 gradient:navy-yellow -define bmp:subtype=RGB565 BMP:'" + bmp +
                                "'");
    int value = 0;
    // value carries what GetRecordDataFromBmpFile reports on to ConvertDatToPdb unchanged.
    ASSERT_EQ(kadrlib::GetRecordDataFromBmpFile(bmp, (work / "tmp.rgb").string(), value), 0);
    ASSERT_EQ(kadrlib::ConvertDatToPdb((work / "tmp.rgb").string(), (work / "Sea.pdb").string(), "Seaside", value), 0);
    const std::string backup = userstore::RootFolder() + "/OrvoUser/Backup";
    fs::create_directories(backup);
    fs::copy_file(work / "Sea.pdb", backup + "/Sea.pdb");
    std::string out;
    ASSERT_EQ(testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>&1", &out), 0) << out;
    const std::string frame = root::DesktopFolder() + "/Kadrpack/Seaside.bmp";
    ASSERT_TRUE(fs::exists(frame)) << out;
    // ImageMagick reads the frame as the library's round trip of the source.
    kadrlib::FrameImage source;
    ASSERT_EQ(kadrlib::DecodeFrameBitmap(testing::ReadAll(bmp), &source), 0);
    const graphics::Bitmap read =
        graphics::testutil::FromPpm(graphics::testutil::ToolOutput("convert '" + frame + "' ppm:-"));
    // The frame must equal the source bitmap as the library decodes it, widened the same way the
    // library widens it, so both conversions are checked end to end.
    EXPECT_TRUE(read == Widened(source));
}

}  // namespace
}  // namespace orvo::album
