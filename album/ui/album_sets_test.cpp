// A user's two sets of albums in the main window: the album pop-up menu,
// sending, moving and deleting albums with their temporary folders, the
// album list's checks, keys and colours, and the album information dialog
// that writes an album's title.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include "album/model/file_utils.h"
#include "album/ui/album_edit.h"
#include "album/ui/main_frame_test_support.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/text/text.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using fixture::Record;
using fixture::TestJpeg;
using orvo::testing::ReadAll;
using orvo::testing::WriteAll;
using ui::Result;

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// The box texts the tests compare word for word against answers.boxTexts(): kSyncRefusal in the
// rows that force a running sync, kReplace where the target folder already holds an album of that
// file name, and kDeleteQuestion before a delete.
constexpr char kSyncRefusal[] = "Can not execute this action for the Zumlink is running!";
constexpr char kReplace[] = "The Album exists,Do you want replace it?";
constexpr char kDeleteQuestion[] = "Do you want delete the selected album?";

// The seed goes into both the record name and the test JPEG, so Album("A", 1) and Album("A", 2)
// have the same name but different bytes, which lets the replace rows tell whose copy survived.
std::vector<std::uint8_t> Album(const std::string& name, std::uint32_t seed) {
    return fixture::AlbumBytes(name, {Record("p" + std::to_string(seed), kTypeJpeg, kFlagNew, TestJpeg(8, 8, seed))});
}

// The album files (".dat") of a folder with their bytes.
Files DatFiles(const std::string& folder) {
    Files out;
    // Only the folder's top level is read, so the temporary picture folders below it are never
    // counted as albums.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".dat")
            out[e.path().filename().string()] = ReadAll(e.path());
    return out;
}

// The folder ends up holding exactly these .dat files, because every existing .dat is removed
// first. An empty map leaves none, and other files and folders stay.
void SetDatFiles(const std::string& folder, const Files& files) {
    for (const auto& [name, bytes] : DatFiles(folder)) fs::remove(fs::path(folder) / name);
    for (const auto& [name, bytes] : files) WriteAll(fs::path(folder) / name, bytes);
}

// The captions come back in display order, so comparing them also checks the list's order.
std::vector<std::string> Captions(const ui::ListView& lv) {
    std::vector<std::string> out;
    for (int i = 0; i < lv.count(); ++i) out.push_back(lv.item(i)->caption);
    return out;
}

// TearDown clears the forced sync flag so that a row stopped by a failed assertion while the flag
// was set cannot carry it into the next test.
class AlbumSets : public fixture::MainFrameTest {
protected:
    void TearDown() override { zlapi::SetSyncRunningForTesting(false); }

    // Shows a tab's albums as switching to it would, without the switch's
    // own handler.
    void ShowTab(bool backup) {
        // The page index and IsBackupTab are set together before LoadAlbumList, so the list and
        // the session agree on which side is shown.
        frame->albumTabs.setActivePageIndex(backup ? 1 : 0);
        frame->session.IsBackupTab = backup;
        frame->users.LoadAlbumList();
    }
    // Stops the test if the caption is missing or its box will not toggle. Calling it twice on one
    // caption unchecks it again.
    void Check(const std::string& caption) {
        ui::ListItem* it = frame->albumList.find(caption);
        ASSERT_NE(it, nullptr) << caption;
        ASSERT_TRUE(frame->albumList.toggleCheck(it->index()));
    }
    // The temporary folders of an album file on one side, as the user's
    // temporary folder lays them out.
    std::string PictureFolder(bool backup, const std::string& album) const {
        // Drops the last four characters, the ".dat", so "A.dat" on the backup side gives TempRoot
        // + "/OrvoUser/Backup/A".
        return frame->session.TempRoot + "/OrvoUser" + (backup ? "/Backup/" : "/") + album.substr(0, album.size() - 4);
    }
    // The unframed folder sits under ImageNoFrame: "A.dat" gives "/OrvoUser/ImageNoFrame/A" on the
    // active side and "/OrvoUser/Backup/ImageNoFrame/A" on the backup side.
    std::string UnframedFolder(bool backup, const std::string& album) const {
        return frame->session.TempRoot + "/OrvoUser" + (backup ? "/Backup" : "") + "/ImageNoFrame/" +
               album.substr(0, album.size() - 4);
    }
};

// The active folder holds A and B throughout. Across the cases, send needs at least one checked
// album, and move and delete are on only with a check on the backup tab. The three check commands
// go off only when the shown list is empty.
TEST_F(AlbumSets, PopupCaptionsAndStatesFollowTheTabAndTheChecks) {
    TMainConvFrame& f = *frame;
    SetDatFiles(f.session.WorkFolder, {{"A.dat", Album("A", 1)}, {"B.dat", Album("B", 2)}});
    struct Case {
        const char* what;
        bool backupTab;
        Files backup;
        std::vector<std::string> check;
        const char *send, *move;
        bool sendOn, moveOn, deleteOn, checksOn;
    } cases[] = {
        {"album tab, none checked",
         false,
         {},
         {},
         "Send to Backup Album",
         "Move to Backup Album",
         false,
         false,
         false,
         true},
        {"album tab, one checked",
         false,
         {},
         {"B.dat"},
         "Send to Backup Album",
         "Move to Backup Album",
         true,
         false,
         false,
         true},
        {"backup tab, empty", true, {}, {}, "Send to Active Album", "Move to Active Album", false, false, false, false},
        {"backup tab, none checked",
         true,
         {{"C.dat", Album("C", 3)}},
         {},
         "Send to Active Album",
         "Move to Active Album",
         false,
         false,
         false,
         true},
        {"backup tab, one checked",
         true,
         {{"C.dat", Album("C", 3)}},
         {"C.dat"},
         "Send to Active Album",
         "Move to Active Album",
         true,
         true,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the backup folder's .dat files, so the "empty" case really lists
        // nothing.
        SetDatFiles(f.session.BackupFolder, c.backup);
        // The tab switch itself: the backup tab lists the backup albums.
        ASSERT_TRUE(f.albumTabs.selectTab(c.backupTab ? "Backup Album" : "Album") ||
                    f.albumTabs.activePageIndex() == (c.backupTab ? 1 : 0));
        // Reloads so the list matches the files SetDatFiles just wrote, whether or not the switch
        // reloaded it.
        f.users.LoadAlbumList();
        // IsBackupTab is compared as a boolean: any nonzero value counts as the backup tab.
        EXPECT_EQ(f.session.IsBackupTab != 0, c.backupTab);
        for (const std::string& name : c.check) Check(name);
        // The captions and enabled states are read after popup(), as the opened menu would show
        // them.
        f.albumPopup.popup();
        EXPECT_EQ(f.sendAlbumItem.caption(), c.send);
        EXPECT_EQ(f.moveAlbumItem.caption(), c.move);
        EXPECT_EQ(f.sendAlbumItem.enabled, c.sendOn);
        EXPECT_EQ(f.moveAlbumItem.enabled, c.moveOn);
        EXPECT_EQ(f.deleteAlbumItem.enabled, c.deleteOn);
        for (ui::MenuItem* m : {&f.selectAllAlbumsItem, &f.unselectAllAlbumsItem, &f.invertAlbumsItem})
            EXPECT_EQ(m->enabled, c.checksOn) << m->caption();
    }
}

// Every album command on files: what each folder holds afterwards, the list
// shown, the questions asked and which temporary folders were emptied.
TEST_F(AlbumSets, SendMoveAndDeleteChangeExactlyTheirAlbumsAndTemporaryFolders) {
    // The cmp tool is required because sent copies are compared byte for byte with cmp -s further
    // down.
    ASSERT_NO_FATAL_FAILURE(graphics::testutil::RequireTool("cmp", "diffutils"));
    TMainConvFrame& f = *frame;
    // a1 and a2, and likewise c1 and c2, share a file name but differ in bytes, so each row can
    // see which copy ended up where.
    const auto a1 = Album("A", 1), a2 = Album("A", 2), b = Album("B", 3), c1 = Album("C", 4), c2 = Album("C", 5),
               d = Album("D", 6), e = Album("E", 7);
    enum Action { kSend, kMove, kDelete };
    // A row reads as: the starting folders, the tab and the checks; then the command with its
    // scripted answers and sync state; then the expected folders, list captions, box texts in
    // order and emptied temporary folders.
    struct Row {
        const char* what;
        bool backupTab;
        Files active, backup, reinstall;
        std::vector<std::string> check;
        std::string shown;  // the album opened before the command ("": the first)
        Action action;
        // One scripted answer per expected question box, in the order the boxes are asked.
        std::deque<Result> answers;
        bool syncRunning;
        Files activeAfter, backupAfter, reinstallAfter;
        std::vector<std::string> listAfter;
        std::vector<std::string> boxes;
        std::set<std::pair<bool, std::string>> emptied;  // (backup side, album)
    } rows[] = {
        {"send from the album tab copies",
         false,
         {{"A.dat", a1}, {"B.dat", b}},
         {},
         {},
         {"A.dat"},
         "",
         kSend,
         {},
         false,
         {{"A.dat", a1}, {"B.dat", b}},
         {{"A.dat", a1}},
         {},
         {"A.dat", "B.dat"},
         {},
         {}},
        {"send from the backup set also fills the reinstall folder",
         true,
         {},
         {{"C.dat", c1}, {"D.dat", d}},
         {},
         {"C.dat", "D.dat"},
         "",
         kSend,
         {},
         false,
         {{"C.dat", c1}, {"D.dat", d}},
         {{"C.dat", c1}, {"D.dat", d}},
         {{"C.dat", c1}, {"D.dat", d}},
         {"C.dat", "D.dat"},
         {},
         {}},
        {"move from the backup set reloads without the album",
         true,
         {},
         {{"C.dat", c1}, {"D.dat", d}},
         {},
         {"C.dat"},
         "",
         kMove,
         {},
         false,
         {{"C.dat", c1}},
         {{"D.dat", d}},
         {{"C.dat", c1}},
         {"D.dat"},
         {},
         {}},
        {"replacing refused",
         false,
         {{"A.dat", a1}, {"B.dat", b}},
         {{"A.dat", a2}},
         {},
         {"A.dat"},
         "",
         kSend,
         {Result::No},
         false,
         {{"A.dat", a1}, {"B.dat", b}},
         {{"A.dat", a2}},
         {},
         {"A.dat", "B.dat"},
         {kReplace},
         {}},
        {"replacing accepted",
         false,
         {{"A.dat", a1}, {"B.dat", b}},
         {{"A.dat", a2}},
         {},
         {"A.dat"},
         "B.dat",
         kSend,
         {Result::Yes},
         false,
         {{"A.dat", a1}, {"B.dat", b}},
         {{"A.dat", a1}},
         {},
         {"A.dat", "B.dat"},
         {kReplace},
         {{false, "A.dat"}, {true, "A.dat"}}},
        {"the album on show replaced writes its pictures again",
         false,
         {{"A.dat", a1}},
         {{"A.dat", a2}},
         {},
         {"A.dat"},
         "",
         kSend,
         {Result::Yes},
         false,
         {{"A.dat", a1}},
         {{"A.dat", a1}},
         {},
         {"A.dat"},
         {kReplace},
         {{false, "A.dat"}, {true, "A.dat"}}},
        {"moving onto an active album",
         true,
         {{"C.dat", c1}},
         {{"C.dat", c2}},
         {{"C.dat", c1}},
         {"C.dat"},
         "",
         kMove,
         {Result::Yes},
         false,
         {{"C.dat", c2}},
         {},
         {{"C.dat", c2}},
         {},
         {kReplace},
         {{false, "C.dat"}, {true, "C.dat"}}},
        {"delete takes the backup album, its reinstall copy and its own folders",
         true,
         {{"C.dat", c1}},
         {{"C.dat", c2}, {"D.dat", d}},
         {{"C.dat", c1}, {"E.dat", e}},
         {"C.dat"},
         "D.dat",
         kDelete,
         {Result::Yes},
         false,
         {{"C.dat", c1}},
         {{"D.dat", d}},
         {{"E.dat", e}},
         {"D.dat"},
         {kDeleteQuestion},
         {{true, "C.dat"}}},
        {"delete answered No",
         true,
         {},
         {{"C.dat", c2}},
         {{"C.dat", c1}},
         {"C.dat"},
         "",
         kDelete,
         {Result::No},
         false,
         {},
         {{"C.dat", c2}},
         {{"C.dat", c1}},
         {"C.dat"},
         {kDeleteQuestion},
         {}},
        {"send refused while synchronising",
         false,
         {{"A.dat", a1}},
         {},
         {},
         {"A.dat"},
         "",
         kSend,
         {},
         true,
         {{"A.dat", a1}},
         {},
         {},
         {"A.dat"},
         {kSyncRefusal},
         {}},
        {"move refused while synchronising",
         true,
         {},
         {{"C.dat", c1}},
         {},
         {"C.dat"},
         "",
         kMove,
         {},
         true,
         {},
         {{"C.dat", c1}},
         {},
         {"C.dat"},
         {kSyncRefusal},
         {}},
        {"delete refused while synchronising",
         true,
         {},
         {{"C.dat", c1}},
         {},
         {"C.dat"},
         "",
         kDelete,
         {},
         true,
         {},
         {{"C.dat", c1}},
         {},
         {"C.dat"},
         {kSyncRefusal},
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // All three folders are reset on every row, so no row depends on an earlier row's result.
        SetDatFiles(f.session.WorkFolder, r.active);
        SetDatFiles(f.session.BackupFolder, r.backup);
        SetDatFiles(f.session.ReinstallFolder, r.reinstall);
        ShowTab(r.backupTab);
        // Selecting opens that album instead of the first, and that album's pictures must exist as
        // files at the end. In "replacing accepted", B is on show while A is replaced.
        if (!r.shown.empty()) {
            ASSERT_TRUE(f.albumList.select(r.shown));
        }
        // A leftover picture in every temporary folder the albums may have.
        std::set<std::string> albums;
        // The union of album names across the three folders. For "replacing accepted" this gives
        // {A.dat, B.dat}, so eight files are planted: two names, two sides and two folders each.
        for (const Files* set : {&r.active, &r.backup, &r.reinstall})
            for (const auto& [name, bytes] : *set) albums.insert(name);
        for (const std::string& album : albums)
            for (bool side : {false, true}) {
                for (const std::string& folder : {PictureFolder(side, album), UnframedFolder(side, album)}) {
                    fs::create_directories(folder);
                    // Whether this small file survives is what shows if the command emptied that
                    // folder.
                    WriteAll(fs::path(folder) / "old.jpg", std::string("old"));
                }
            }
        for (const std::string& name : r.check) Check(name);
        // The sync flag is forced only around the click and cleared right after, so each refusal
        // row affects only its own command.
        zlapi::SetSyncRunningForTesting(r.syncRunning);
        // Boxes from earlier rows are cleared, so r.boxes is compared only with this command's
        // questions.
        answers.boxes.clear();
        answers.boxAnswers = r.answers;
        // The menu is opened first so the items carry this tab's captions and states before one is
        // clicked.
        f.albumPopup.popup();
        ui::MenuItem& item = r.action == kSend   ? f.sendAlbumItem
                             : r.action == kMove ? f.moveAlbumItem
                                                 : f.deleteAlbumItem;
        // The click must be accepted, or the row stops here.
        ASSERT_TRUE(item.click());
        zlapi::SetSyncRunningForTesting(false);

        // Whole .dat contents are compared. For example, "move from the backup set" expects C gone
        // from backup and present in both the active and reinstall folders, with D left alone.
        EXPECT_EQ(DatFiles(f.session.WorkFolder), r.activeAfter);
        EXPECT_EQ(DatFiles(f.session.BackupFolder), r.backupAfter);
        EXPECT_EQ(DatFiles(f.session.ReinstallFolder), r.reinstallAfter);
        // On the backup tab a moved or deleted album drops out of the list; after "moving onto an
        // active album" the list is empty.
        EXPECT_EQ(Captions(f.albumList), r.listAfter);
        EXPECT_EQ(answers.boxTexts(), r.boxes);
        for (const std::string& album : albums)
            for (bool side : {false, true}) {
                // gone is true only for pairs listed in emptied, and EXPECT_NE then demands the
                // file be absent there and present everywhere else. Replacing empties both sides
                // of the replaced album, delete empties only the backup side of C, and plain
                // copies or refusals empty nothing.
                const bool gone = r.emptied.count({side, album}) > 0;
                EXPECT_NE(fs::exists(fs::path(PictureFolder(side, album)) / "old.jpg"), gone) << album << side;
                EXPECT_NE(fs::exists(fs::path(UnframedFolder(side, album)) / "old.jpg"), gone) << album << side;
            }
        // A sent album is the same file on both sides, as cmp sees it.
        if (r.action == kSend && r.boxes.empty()) {
            for (const std::string& name : r.check) {
                // Folder and name are joined by plain concatenation, so this relies on the session
                // folders ending in a separator; the reinstall path goes through JoinPath instead.
                const std::string from = (r.backupTab ? f.session.BackupFolder : f.session.WorkFolder) + name;
                const std::string to = (r.backupTab ? f.session.WorkFolder : f.session.BackupFolder) + name;
                EXPECT_EQ(orvo::testing::RunCommand("cmp -s '" + from + "' '" + to + "'"), 0) << name;
                // A send from the backup tab must also leave a byte-identical copy in the
                // reinstall folder.
                if (r.backupTab) {
                    EXPECT_EQ(orvo::testing::RunCommand("cmp -s '" + from + "' '" +
                                                        text::JoinPath(f.session.ReinstallFolder, name) + "'"),
                              0);
                }
            }
        }
        // The album on show has its pictures as files, whatever was emptied.
        for (int i = 0; i < f.session.store.PictureCount; ++i)
            EXPECT_TRUE(files::FileExists(f.session.store.PictureTable[static_cast<std::size_t>(i)].file)) << i;
        // Every album written parses with the reader of the format.
        for (const std::string& folder : {f.session.WorkFolder, f.session.BackupFolder, f.session.ReinstallFolder})
            for (const auto& [name, bytes] : DatFiles(folder)) {
                albumformat::Album parsed;
                std::string error;
                // The check uses albumformat::ReadAlbum, and its error text is reported per file.
                EXPECT_TRUE(albumformat::ReadAlbum(bytes, &parsed, &error)) << name << ": " << error;
            }
    }
}

// Both albums are checked and both replace questions answered Yes, then an injected write fails
// with disk full. B's backup copy must be complete, A's backup must still hold a2, and the active
// folder must be untouched.
TEST_F(AlbumSets, AFailedCopyKeepsTheAlbumItWouldReplaceAndWhatWasDoneBefore) {
    TMainConvFrame& f = *frame;
    const auto a1 = Album("A", 1), a2 = Album("A", 2), b1 = Album("B", 3), b2 = Album("B", 4);
    SetDatFiles(f.session.WorkFolder, {{"A.dat", a1}, {"B.dat", b1}});
    SetDatFiles(f.session.BackupFolder, {{"A.dat", a2}, {"B.dat", b2}});
    ShowTab(false);
    Check("A.dat");
    Check("B.dat");
    // Both questions get Yes, so the only failure is the injected write, not a refusal.
    answers.boxAnswers = {Result::Yes, Result::Yes};
    f.albumPopup.popup();
    {
        // B goes first; A's copy fails half-way.
        files::fault::Scope faults;
        // Makes the second write inside the scope fail. The scope ends at the closing brace, so
        // the writes that follow succeed.
        files::fault::FailNth(files::fault::Op::Write, 2, files::kErrorDiskFull);
        // Called directly, the handler's EFileError reaches EXPECT_THROW.
        EXPECT_THROW(f.albums.Sendto1Click(f.sendAlbumItem), EFileError);
    }
    // A.dat still holds a2: the failed copy neither removed nor cut short the album it was
    // replacing.
    EXPECT_EQ(DatFiles(f.session.BackupFolder), (Files{{"A.dat", a2}, {"B.dat", b1}}));
    EXPECT_EQ(DatFiles(f.session.WorkFolder), (Files{{"A.dat", a1}, {"B.dat", b1}}));
}

// Writing "slps" at bytes 46 to 49 sets S.dat apart. Its row gets the background 175,215,250 while
// A's row keeps the list colour. The steps then drive the checks with keys, menu items and a mouse
// toggle.
TEST_F(AlbumSets, ChecksKeysAndTheSplashColour) {
    TMainConvFrame& f = *frame;
    auto splash = Album("Intro", 1);
    splash[46] = 's', splash[47] = 'l', splash[48] = 'p', splash[49] = 's';
    SetDatFiles(f.session.WorkFolder, {{"A.dat", Album("A", 2)}, {"S.dat", splash}, {"Z.dat", Album("Z", 3)}});
    ShowTab(false);
    // The captions are in name order, so S.dat is row 1.
    ASSERT_EQ(Captions(f.albumList), (std::vector<std::string>{"A.dat", "S.dat", "Z.dat"}));
    EXPECT_EQ(f.albumList.rowBackground(1), (graphics::Color{175, 215, 250}));
    EXPECT_EQ(f.albumList.rowBackground(0), f.albumList.color);
    // One character per row, x for checked and - for unchecked, so "x--" means only A.dat is
    // checked.
    auto checks = [&] {
        std::string s;
        for (int i = 0; i < f.albumList.count(); ++i) s += f.albumList.item(i)->checked() ? 'x' : '-';
        return s;
    };
    // A step presses key when it is nonzero, otherwise clicks item when it is set, otherwise
    // toggles A.dat.
    struct Step {
        std::uint16_t key;
        ui::MenuItem* item;
        const char* after;
    } steps[] = {
        {ui::VK_ADD, nullptr, "xxx"},
        {ui::VK_SUBTRACT, nullptr, "---"},
        {0, &f.selectAllAlbumsItem, "xxx"},
        {0, &f.unselectAllAlbumsItem, "---"},
        {0, nullptr, "x--"},
        {ui::VK_MULTIPLY, nullptr, "-xx"},
        {0, &f.invertAlbumsItem, "x--"},
    };
    // Starting with nothing checked: + checks all and - clears all, and the two menu items do the
    // same. Toggling A gives x--, * inverts that to -xx, and the invert item brings back x--.
    for (const Step& s : steps) {
        if (s.key) {
            ASSERT_TRUE(f.albumList.keyDown(s.key));
        } else if (s.item) {
            ASSERT_TRUE(s.item->click());
        } else {
            Check("A.dat");
        }
        EXPECT_EQ(checks(), s.after) << s.after;
    }
}

// The information dialog as a person works it: `act` sees the dialog, then
// OK or Cancel.
std::function<Result(ui::Form&)> Information(std::function<void(TAlbumEdit&)> act, Result answer) {
    // dynamic_cast to a reference throws std::bad_cast if the modal form is not a TAlbumEdit. An
    // empty act answers without looking at the dialog.
    return [act, answer](ui::Form& form) {
        if (act) act(dynamic_cast<TAlbumEdit&>(form));
        return answer;
    };
}

// Gets the expected time text from the date tool in UTC. %-H drops the hour's leading zero, so
// 86399 gives "23:59:59", -3600 gives "23:00:00" and 0 with '.' gives "0.00.00".
std::string DateTool(std::int32_t seconds, char sep) {
    std::string out;
    const std::string fmt = std::string("+%-H") + sep + "%M" + sep + "%S";
    EXPECT_EQ(orvo::testing::RunCommand("date -u -d @" + std::to_string(seconds) + " '" + fmt + "'", &out), 0);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Each row writes the created and modified seconds into the header, reloads, and opens the dialog
// by double-click, answering Cancel. The time labels must match the date tool's output with the
// locale's separator, including zero and negative times.
TEST_F(AlbumSets, InformationShowsNameCountAndTimesOfTheHeader) {
    TMainConvFrame& f = *frame;
    auto bytes = fixture::AlbumBytes("Summer", {Record("a", kTypeJpeg, kFlagNew, TestJpeg(8, 8, 1)),
                                                Record("b", kTypeJpeg, kFlagNew, TestJpeg(8, 8, 2))});
    struct Times {
        std::int32_t created, modified;
        char sep;
    } times[] = {{1089979199, 1054258226, ':'}, {-3600, 86399, ':'}, {0, 1700000045, '.'}};
    for (const Times& t : times) {
        // A negative time is stored as its two's-complement uint32, so -3600 becomes 4294963696,
        // little-endian at the header's offset.
        bytes::PutLE32(bytes, TAlbumHeader::kCreatedOffset, static_cast<std::uint32_t>(t.created));
        bytes::PutLE32(bytes, TAlbumHeader::kModifiedOffset, static_cast<std::uint32_t>(t.modified));
        // Every round starts from the same bytes plus its own two times.
        WriteAll(f.session.store.AlbumPath, bytes);
        f.users.LoadAlbumList();
        locale::Settings loc;
        loc.timeSeparator = t.sep;
        // The time separator applies only within this iteration, and the third row switches it to
        // '.'.
        locale::Scoped scoped(loc);
        // The single scripted answer must be used up by the dialog, as the empty-queue check below
        // confirms.
        answers.modalAnswers = {Information(
            [&](TAlbumEdit& d) {
                EXPECT_EQ(d.caption, "Album Information ");
                EXPECT_EQ(d.AlbumName.caption, "Summer");
                EXPECT_TRUE(d.AlbumName.fontBold);
                EXPECT_EQ(d.AlbumNum.caption, "2 Picture(s)");
                EXPECT_EQ(d.Label6.caption, DateTool(t.created, t.sep));
                EXPECT_EQ(d.Label7.caption, DateTool(t.modified, t.sep));
                EXPECT_EQ(d.AlbumNote.text(), "No Title");
                EXPECT_EQ(d.AlbumNote.maxLength, 254);
                EXPECT_TRUE(d.AlbumNote.enabled());
            },
            Result::Cancel)};
        ASSERT_TRUE(f.albumList.dblClick());
        ASSERT_FALSE(answers.modalDialogs.empty());
        EXPECT_EQ(answers.modalDialogs.back(), "TAlbumEdit");
        EXPECT_TRUE(answers.modalAnswers.empty());
        EXPECT_EQ(ReadAll(f.session.store.AlbumPath), bytes) << "Cancel writes nothing";
    }
}

// Each typed title starts from the same original file and is confirmed with Return and OK. Only
// bytes 50, 51 and 484 to 739 may change. The title and a changedMark of 1024 are read back, and
// the list's third column must show the title.
TEST_F(AlbumSets, InformationOkWritesOnlyTheTitleAndTheChangedMark) {
    TMainConvFrame& f = *frame;
    const auto original = fixture::AlbumBytes("Summer", {Record("a", kTypeJpeg, kFlagNew, TestJpeg(8, 8, 1))});
    struct Case {
        const char* typed;
        const char* stored;
        const char* column;
    } cases[] = {
        {"Summer 2004", "Summer 2004", "Summer 2004"},
        {"No Title", "", "No Title"},
        {"", "", "No Title"},
        {"Two\r\nlines", "Two\r\nlines", "Two\r\nlines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        WriteAll(f.session.store.AlbumPath, original);
        f.users.LoadAlbumList();
        answers.modalAnswers = {
            Information([&](TAlbumEdit& d) { ASSERT_TRUE(d.AlbumNote.type(c.typed)); }, Result::Ok)};
        ASSERT_TRUE(f.albumList.keyDown(ui::VK_RETURN));
        const auto now = ReadAll(f.session.store.AlbumPath);
        // ByteDiff lists the positions where the files differ. Only the 256 bytes from 484 plus
        // bytes 50 and 51 are allowed, so any other changed byte fails here.
        for (std::size_t at : fixture::ByteDiff(now, original))
            EXPECT_TRUE(at == 50 || at == 51 || (at >= 484 && at < 740)) << "byte " << at;
        albumformat::Album a;
        std::string error;
        ASSERT_TRUE(albumformat::ReadAlbum(now, &a, &error)) << error;
        EXPECT_EQ(a.header.title, c.stored);
        EXPECT_EQ(a.header.changedMark, 1024);
        // The list shows the new title after OK without the test reloading it.
        EXPECT_EQ(f.albumList.item(0)->column(2), c.column);
    }
    // A note of 300 characters keeps 254.
    WriteAll(f.session.store.AlbumPath, original);
    f.users.LoadAlbumList();
    // 300 characters are typed; the stored title keeps the first 254, the memo's maxLength checked
    // in the previous test.
    answers.modalAnswers = {Information([&](TAlbumEdit& d) { d.AlbumNote.type(std::string(300, 'n')); }, Result::Ok)};
    ASSERT_TRUE(f.albumList.dblClick());
    EXPECT_EQ(Stored().header.title, std::string(254, 'n'));
}

TEST_F(AlbumSets, InformationIsRefusedOrWritesNothingWhereItMustNot) {
    TMainConvFrame& f = *frame;
    const auto plain = fixture::AlbumBytes("Plain", {Record("a", kTypeJpeg, kFlagNew, TestJpeg(8, 8, 1))});
    auto splash = fixture::AlbumBytes("Intro", {Record("s", kTypeJpeg, kFlagNew, TestJpeg(8, 8, 2))});
    splash[46] = 's', splash[47] = 'l', splash[48] = 'p', splash[49] = 's';
    // typeTitle would type a title and press OK, so if a refused path did open the dialog, the
    // byte checks on A.dat and S.dat would catch the write.
    auto typeTitle = Information([](TAlbumEdit& d) { d.AlbumNote.type("Changed"); }, Result::Ok);

    // The backup tab: the memo is off and OK writes nothing.
    SetDatFiles(f.session.BackupFolder, {{"Old.dat", plain}});
    ShowTab(true);
    answers.modalAnswers = {Information([](TAlbumEdit& d) { EXPECT_FALSE(d.AlbumNote.enabled()); }, Result::Ok)};
    ASSERT_TRUE(f.albumList.dblClick());
    // Exactly one dialog is recorded here, so a count of one further down means nothing else
    // opened.
    EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"TAlbumEdit"});
    EXPECT_EQ(ReadAll(f.session.BackupFolder + "Old.dat"), plain);

    // A splash album and a double-click on a check box open nothing.
    SetDatFiles(f.session.WorkFolder, {{"A.dat", plain}, {"S.dat", splash}});
    ShowTab(false);
    ASSERT_TRUE(f.albumList.select("S.dat"));
    answers.modalAnswers = {typeTitle};
    ASSERT_TRUE(f.albumList.dblClick());
    // Return on the selected splash album is tried as well as the double-click.
    ASSERT_TRUE(f.albumList.keyDown(ui::VK_RETURN));
    ASSERT_TRUE(f.albumList.select("A.dat"));
    Check("A.dat");
    // This double-click comes right after A's box was toggled, and must not open the dialog.
    ASSERT_TRUE(f.albumList.dblClick());
    EXPECT_EQ(answers.modalDialogs.size(), 1u) << "no dialog opened";
    EXPECT_EQ(ReadAll(f.session.WorkFolder + "A.dat"), plain);
    EXPECT_EQ(ReadAll(f.session.WorkFolder + "S.dat"), splash);

    // While synchronising the dialog shows, but OK writes nothing.
    ASSERT_TRUE(f.albumList.select("A.dat"));
    // The refusal box is the only thing expected here, and the flag is cleared afterwards so the
    // failure rows run normally.
    zlapi::SetSyncRunningForTesting(true);
    answers.boxes.clear();
    ASSERT_TRUE(f.albumList.dblClick());
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{kSyncRefusal});
    EXPECT_EQ(ReadAll(f.session.WorkFolder + "A.dat"), plain);
    zlapi::SetSyncRunningForTesting(false);

    // Failures: the album cannot be opened for writing, its header read or
    // written.
    struct Failure {
        const char* what;
        std::function<void()> inject;
        const char* box;
    } failures[] = {
        {"read-only album",
         [&] { ASSERT_TRUE(files::SetAttributes(f.session.WorkFolder + "A.dat", files::kAttrReadOnly)); },
         "Write Header failed !"},
        {"header cut short",
         [&] {
             WriteAll(f.session.WorkFolder + "A.dat", std::vector<std::uint8_t>(plain.begin(), plain.begin() + 100));
         },
         "Read Album Header Failed !"},
        {"write fails", [] { files::fault::FailNth(files::fault::Op::Write, 1, files::kErrorDiskFull); },
         "Write Header failed !"},
    };
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.what);
        // The attribute is cleared and the album rewritten first, because the previous row may
        // have left it read-only or cut short.
        ASSERT_TRUE(files::SetAttributes(f.session.WorkFolder + "A.dat", files::kAttrNormal));
        WriteAll(f.session.WorkFolder + "A.dat", plain);
        f.users.LoadAlbumList();
        answers.boxes.clear();
        // The fault scope lasts only for this iteration, so the third row's disk-full fault
        // touches only its own OK.
        files::fault::Scope faults;
        answers.modalAnswers = {Information(
            [&](TAlbumEdit& d) {
                d.AlbumNote.type("Changed");
                c.inject();
            },
            Result::Ok)};
        ASSERT_TRUE(f.albumList.dblClick());
        // The box's text, then the system's reason.
        ASSERT_EQ(answers.boxTexts().size(), 1u);
        // rfind(..., 0) == 0 tests for a prefix: the text must begin with the message and ": ",
        // followed by any reason.
        EXPECT_EQ(answers.boxTexts()[0].rfind(std::string(c.box) + ": ", 0), 0u) << answers.boxTexts()[0];
        // The title column still shows "No Title", so a failed write leaves the list as it was.
        EXPECT_EQ(f.albumList.item(0)->column(2), "No Title");
    }
    // The file is left with normal attributes, whatever the last row did.
    EXPECT_TRUE(files::SetAttributes(f.session.WorkFolder + "A.dat", files::kAttrNormal));
}

}  // namespace
}  // namespace orvo::album
