// notes: a desktop user's notes from the command line, through the note
// pad's list model (see kProgram's usage). Texts are shown in UTF-8; the
// files hold Windows-1252.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/notepad/note_list.h"
#include "modules/notepad/note_window.h"
#include "modules/notepad/note_writer.h"
#include "modules/notepad/store_status.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/clock/clock.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/report/report.h"
#include "platform/base/text/text.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"
#include "tools/notes/note_description.h"

namespace {

using namespace orvo;
using namespace orvo::notepad;
using namespace orvo::notes;

// Filled by ReadOptions from the parsed command line. `user` holds the name already converted to
// Windows-1252, and stays empty when --user is not given until Run puts the store's first user in
// it. `args[0]` is always one of the six commands once ReadOptions has returned.
struct Options {
    std::string user;
    std::string category;
    bool includePrivate = false;
    bool empty = false;             // --empty: load may write a file of no notes
    std::vector<std::string> args;  // the command and its own words
    std::vector<std::string> box;   // --box W H
    std::string bmp;                // --bmp FILE
};

const cmdline::Program kProgram(
    "notes",
    "usage: notes [--user NAME] [--category NAME] [--private] load FILE [--empty] | list\n"
    "       notes [--user NAME] [--category NAME] [--private] sketch N OUT.pbm [--box W H]\n"
    "       notes [--user NAME] [--category NAME] [--private] copy N [--bmp FILE]\n"
    "       notes [--user NAME] [--category NAME] [--private] delete N...\n"
    "       notes [--user NAME] window [--cards] [ACTIONS]\n"
    "\n"
    "load FILE writes the user's note file from a description, as the note\n"
    "conduit would (a description of no note is refused, the notes kept,\n"
    "unless --empty asks for a note file without notes); list prints the\n"
    "sorted categories, then one line per note\n"
    "(index, title or time, date, time, category, private); sketch draws note N\n"
    "(private notes stay blank) onto a white canvas of the sketch's size, or\n"
    "W x H at half size, written as a P4 bitmap; copy puts note N on the\n"
    "clipboard and prints its formats and sizes (--bmp writes the bitmap as a\n"
    ".bmp file); delete deletes notes and saves the file.\n"
    "N counts in the list that --category (default all) and --private (private\n"
    "notes listed too) select. The user is the store's first unless --user\n"
    "names one.\n"
    "Exit status: 0 done; 1 refused or failed; 2 a wrong command line.\n");

using cmdline::UsageError;

// Exit status 2, with the reason and the usage, for a wrong command line met after ReadOptions (a
// bad --box, a wrong word count).
int Usage(const std::string& why) { return kProgram.UsageFailure(why); }

int Fail(const std::string& message) { return kProgram.Fail(message); }

// The text is taken by value, so BlankControlChars works on this copy and the caller's note text
// is left alone; only then is it turned into UTF-8 for output.
std::string Shown(std::string ansi) {
    BlankControlChars(ansi.data());
    return text::AnsiToUtf8(ansi);
}

// The steps run in an order where each refusal comes before anything is written: read the file,
// parse all of it, refuse a description without notes, find the user's note file, check that the
// existing file opens, and only then write. A parse failure reads "FILE:LINE: why; nothing
// written", for example "bad.txt:2: the category must be 0 to 15; nothing written".
int Load(const Options& o, const std::string& file) {
    std::vector<std::uint8_t> data;
    if (!files::ReadWholeFile(file, &data))
        return Fail("cannot read " + file + ": " + WhyNotRead(file, files::GetLastError()));
    Description d;
    if (std::string why = ParseDescription(std::string(data.begin(), data.end()), text::FolderPart(file), &d);
        !why.empty())
        return Fail(file + ":" + why + "; nothing written");
    // An empty or cut source must not empty the user's notes unasked: what
    // counts is the notes, whatever lines came before them.
    if (d.records.empty() && !o.empty)
        return kProgram.FailFile(file,
                                 "the description holds no note; nothing written (--empty writes a note file "
                                 "without notes)");
    NoteFileLocation where;
    // A nonzero status is shown with its number, plus the store's own text when UserStoreFailure
    // has one.
    if (std::int32_t st = CNoteStore::LocateNoteFile(o.user, &where); st != 0) {
        const std::string why = UserStoreFailure(st);
        return Fail("cannot find the note file of " + Shown(o.user) + " (status " + std::to_string(st) + ")" +
                    (why.empty() ? "" : ": " + why) + " Nothing written.");
    }
    // A lookup that succeeds but gives no folder means the name reaches no desktop user.
    if (where.folder.empty()) return Fail("no desktop user is named " + Shown(o.user));
    // A note file the note pad refuses (damaged, or out of reach) is not
    // written over either: its bytes stay where the message says.
    CNoteStore existing(o.user);
    // The store object is used only to open the current file. A damaged or unreachable one is
    // refused here with its status, so WriteNoteFile never replaces it.
    if (std::int32_t st = existing.OpenNoteDatabase(); st != 0)
        return Fail(NoteFileNotOpened(o.user, st, existing.OpenFailure()));
    std::string why;
    // On failure the message ends with "." when WriteNoteFile gave no reason, else with ": " and
    // that reason.
    if (std::int32_t st = WriteNoteFile(where.folder, where.fileName, where.remote, d.categories, d.records, &why);
        st != 0)
        return Fail("cannot write " + NativeFileName(where.Path()) + " (status " + std::to_string(st) + ")" +
                    (why.empty() ? "." : ": " + why) + " The notes there are left as they were.");
    std::printf("wrote %zu notes in %zu categories to %s\n", d.records.size(), d.categories.size(),
                NativeFileName(where.Path()).c_str());
    return cmdline::kExitOk;
}

// ---- the commands on an open list ----------------------------------------------

struct ListDeleter {
    // NoteList objects come from NewNoteList and must go back through DeleteNoteList rather than
    // plain delete. Of the commands, only Delete calls NoteListClose before the pointer lets go.
    void operator()(NoteList* l) const { DeleteNoteList(l); }
};
using ListPtr = std::unique_ptr<NoteList, ListDeleter>;

// Opens the user's notes and selects the category asked for; null after
// reporting why not.
ListPtr OpenList(const Options& o) {
    ListPtr list(NewNoteList());
    if (!list) return nullptr;
    if (std::int32_t st = NoteListOpen(list.get(), o.user); st != 0) {
        // The open failure is reported here, so callers only turn null into exit status 1.
        Fail(NoteFileNotOpened(o.user, st, list->openFailure));
        return nullptr;
    }
    // Without --category the list's first category (position 0) is selected; it is printed first,
    // as "All" in the tool's listing.
    int position = 0;
    if (!o.category.empty()) {
        std::string ansi;
        ToAnsi(o.category, &ansi);
        position = -1;
        // The match ignores case, so "--category personal" finds "Personal". There is no break, so
        // if two names match, the later position wins.
        for (int i = 0; i < NoteListCategoryCount(list.get()); ++i)
            if (text::EqualsNoCase(NoteListCategoryName(list.get(), i), ansi)) position = i;
        if (position < 0) {
            Fail("no category is named " + o.category);
            return nullptr;
        }
    }
    // The --private flag goes in with the selection, so the notes counted by N depend on both
    // options.
    NoteListSelectCategory(list.get(), position, o.includePrivate);
    return list;
}

// The text must be a plain decimal from 0 to 0xFFFF, then below the selected list's note count.
// With four notes listed, "9" gives none, and the callers report "there is no note 9".
std::optional<int> NoteIndex(const NoteList* list, const std::string& s) {
    const auto n = Number(s, 0, 0xFFFF);
    if (!n || *n >= static_cast<long>(list->notes.size())) return std::nullopt;
    return static_cast<int>(*n);
}

int List(const Options& o) {
    ListPtr list = OpenList(o);
    if (!list) return cmdline::kExitRefused;
    // Only names after the first get a comma, giving for example "Categories: All, Business,
    // Personal, Unfiled".
    std::printf("Categories:");
    for (int i = 0; i < NoteListCategoryCount(list.get()); ++i)
        std::printf("%s %s", i ? "," : "", Shown(NoteListCategoryName(list.get(), i)).c_str());
    std::printf("\n");
    // One line per note, parts two blanks apart, such as "0  Shopping list  12/10/2001  10:05 AM
    // Personal", with "  private" added for a private note.
    for (int n = 0; n < NoteListCount(list.get()); ++n)
        std::printf("%d  %s  %s  %s  %s%s\n", n, Shown(NoteTitleOrTime(list.get(), n)).c_str(),
                    NoteDateText(list.get(), n).c_str(), NoteTimeText(list.get(), n).c_str(),
                    Shown(NoteCategoryName(list.get(), n)).c_str(), IsNotePrivate(list.get(), n) ? "  private" : "");
    return cmdline::kExitOk;
}

int Sketch(const Options& o) {
    const auto& a = o.args;
    if (a.size() != 3) return Usage("sketch N OUT.pbm [--box W H]");
    ListPtr list = OpenList(o);
    if (!list) return cmdline::kExitRefused;
    const auto n = NoteIndex(list.get(), a[1]);
    if (!n) return Fail("there is no note " + a[1]);
    // The -1 sizes tell DrawSketch to use the sketch's own size. A --box sets both the canvas and
    // the drawing size to W x H.
    int width = -1, height = -1;
    int canvasW = 0, canvasH = 0;
    if (!o.box.empty()) {
        const auto w = Number(o.box[0], 1, 4096), h = Number(o.box[1], 1, 4096);
        if (!w || !h) return Usage("the box is 1 to 4096 pixels each way");
        width = canvasW = static_cast<int>(*w);
        height = canvasH = static_cast<int>(*h);
    } else {
        SketchPicture picture;
        // Without a box the canvas takes the sketch's size, capped at kSketchWidth x
        // kSketchHeight. A note whose sketch cannot be prepared, or whose sketch is 0 wide or
        // high, is refused before any file is written.
        if (!PrepareSketchPicture(*list->notes[static_cast<std::size_t>(*n)], &picture))
            return Fail("note " + a[1] + " has no sketch");
        canvasW = static_cast<int>(std::min<std::uint32_t>(picture.width, kSketchWidth));
        canvasH = static_cast<int>(std::min<std::uint32_t>(picture.height, kSketchHeight));
        if (canvasW == 0 || canvasH == 0) return Fail("note " + a[1] + " has an empty sketch");
    }
    graphics::Bitmap bitmap(canvasW, canvasH);
    graphics::Canvas canvas(bitmap);
    DrawSketch(list.get(), *n, canvas, 0, 0, width, height, true);
    // The P4 header is text, for example "P4\n160 352\n", followed at once by the packed rows.
    const std::string head = "P4\n" + std::to_string(canvasW) + " " + std::to_string(canvasH) + "\n";
    std::vector<std::uint8_t> out(head.begin(), head.end());
    // Each row packs 8 pixels a byte and is padded to whole bytes: 100 pixels take (100 + 7) / 8 =
    // 13 bytes, 91 take 12.
    const std::size_t stride = static_cast<std::size_t>(canvasW + 7) / 8;
    for (int y = 0; y < canvasH; ++y) {
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < canvasW; ++x)
            if (bitmap.row(y)[3 * x] < 128)
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    if (!files::WriteWholeFile(a[2], out)) return Fail("cannot write " + a[2]);
    std::printf("note %d drawn into %s (%d x %d)\n", *n, a[2].c_str(), canvasW, canvasH);
    return cmdline::kExitOk;
}

// Only the two formats the tool reads by name are told apart; every other format prints as
// "other".
const char* FormatName(unsigned f) {
    switch (f) {
        case clipboard::CF_TEXT: return "text";
        case clipboard::CF_DIB: return "bitmap";
        default: return "other";
    }
}

int Copy(const Options& o) {
    const auto& a = o.args;
    if (a.size() != 2) return Usage("copy N [--bmp FILE]");
    ListPtr list = OpenList(o);
    if (!list) return cmdline::kExitRefused;
    const auto n = NoteIndex(list.get(), a[1]);
    if (!n) return Fail("there is no note " + a[1]);
    int owner = 0;
    // The owner filled in by the copy is the one the clipboard is then opened with, for reading
    // back what was put there.
    if (!CopyNoteToClipboard(list.get(), *n, &owner)) return Fail("note " + a[1] + " has no sketch; nothing copied");
    if (!clipboard::OpenClipboard(&owner)) return Fail("the clipboard cannot be opened");
    std::vector<std::uint8_t> dib;
    // Formats are listed in the clipboard's own order, each with its byte size. For the text, only
    // bytes up to the first zero are shown, so "14 bytes: Shopping list" counts a closing zero.
    for (unsigned f = clipboard::EnumClipboardFormats(0); f != 0; f = clipboard::EnumClipboardFormats(f)) {
        clipboard::HGLOBAL h = clipboard::GetClipboardData(f);
        const auto* p = static_cast<const std::uint8_t*>(clipboard::GlobalLock(h));
        const std::size_t size = clipboard::GlobalSize(h);
        std::printf("format %u (%s): %zu bytes", f, FormatName(f), size);
        if (f == clipboard::CF_TEXT && size > 0)
            std::printf(": %s", Shown(std::string(reinterpret_cast<const char*>(p),
                                                  strnlen(reinterpret_cast<const char*>(p), size)))
                                    .c_str());
        std::printf("\n");
        // Only the bitmap block is kept past the unlock; it is copied out while the handle is
        // still locked.
        if (f == clipboard::CF_DIB) dib.assign(p, p + size);
        clipboard::GlobalUnlock(h);
    }
    (void)clipboard::CloseClipboard();  // opened above, only read
    if (!o.bmp.empty()) {
        // A bitmap file: the 14-byte file header, then the block as it is.
        bytes::Writer w;
        w.U8('B');
        w.U8('M');
        w.LE32(static_cast<std::uint32_t>(14 + dib.size()));
        w.LE32(0);
        w.LE32(14 + kSketchDescriptionSize);
        w.Raw(bytes::ConstSpan(dib));
        if (!files::WriteWholeFile(o.bmp, w.take()))
            return kProgram.FailFile(o.bmp, files::ErrorText(files::GetLastError()));
        std::printf("bitmap written to %s (%zu bytes)\n", o.bmp.c_str(), 14 + dib.size());
    }
    return cmdline::kExitOk;
}

int Delete(const Options& o) {
    // Every index is checked against the list as opened before any note is deleted, so one bad
    // number deletes nothing.
    if (o.args.size() < 2) return Usage("delete N...");
    ListPtr list = OpenList(o);
    if (!list) return cmdline::kExitRefused;
    std::vector<int> notes;
    for (std::size_t i = 1; i < o.args.size(); ++i) {
        const auto n = NoteIndex(list.get(), o.args[i]);
        if (!n) return Fail("there is no note " + o.args[i] + "; nothing deleted");
        notes.push_back(*n);
    }
    std::vector<std::int32_t> deleted;
    // Each delete's status is kept but not printed yet; what counts is whether the close below
    // saves.
    for (int n : notes) deleted.push_back(DeleteNoteAt(list.get(), n));
    // A delete is reported only once it is saved (a backup copy that fails
    // after the save leaves it saved).
    const std::int32_t saved = NoteListClose(list.get());
    // A failed save (other than the backup copy) reports nothing as deleted, with the list's
    // reason when it has one, for example "(status 4384): Another program changed the note file
    // since it was read. No note was deleted."
    if (saved != 0 && saved != kBackupFailed) {
        const std::string why = list->saveFailure.empty() ? "." : ": " + list->saveFailure;
        return Fail("cannot save " + NoteFileShown(o.user) + " (status " + std::to_string(saved) + ")" + why +
                    " No note was deleted.");
    }
    // The exit status is 1 when the backup copy failed or any single delete gave a nonzero status,
    // even though the save itself went through.
    int failed = saved != 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        std::printf("note %d: %s\n", notes[i],
                    deleted[i] == 0 ? "deleted" : ("status " + std::to_string(deleted[i])).c_str());
        failed += deleted[i] != 0;
    }
    std::printf("closed: status %d\n", saved);
    if (saved == kBackupFailed) kProgram.Note("the notes are saved, but their backup copy could not be made");
    return failed == 0 ? cmdline::kExitOk : cmdline::kExitRefused;
}

// ---- the note window ------------------------------------------------------------------

// The frame the host would give the window: menu bar, status bar.
class NotesFrame : public ui::Form {
public:
    // The form is 640 x 480. The note window is inset 8 pixels and leaves 40 at the bottom, where
    // the 20-pixel status bar sits. Failing to make the window throws, so no frame exists without
    // one.
    NotesFrame(const std::string& user, bool cards) : Form("Notes") {
        caption = "Notes";
        setBounds(0, 0, 640, 480);
        window = NoteWindow::CreateNoteWindow(this, 8, 8, width() - 16, height() - 40);
        if (!window) throw std::runtime_error("the note window cannot be made");
        window->onCurrentNote = [this](int current, int count) {
            // The status shows the current note counting from 1 out of the count, for example
            // "1/3", or "0/0" when there are no notes.
            status.simpleText = count == 0 ? "0/0" : std::to_string(current + 1) + "/" + std::to_string(count);
        };
        status.simplePanel = true;
        status.setBounds(0, height() - 20, width(), 20);
        // The first three items are the Edit menu's Copy, Delete and Select All, and UpdateMenu
        // reaches them by these positions; reordering the table changes which items it enables.
        struct Item {
            const char* menu;
            const char* caption;
            int command;
        } const kItems[] = {
            {"&Edit", "&Copy", kCmdCopy},
            {"&Edit", "&Delete", kCmdDelete},
            {"&Edit", "Select &All", kCmdSelectAll},
            {"&View", "&Show Private Records", kCmdShowPrivate},
            {"&View", "&Mask Private Records", kCmdMaskPrivate},
            {"&View", "&Hide Private Records", kCmdHidePrivate},
        };
        for (const Item& i : kItems) {
            items.push_back(std::make_unique<ui::MenuItem>(menu(i.menu), i.caption));
            // Clicks check the pointer, because onDestroy sets it to null once the window is
            // destroyed.
            items.back()->onClick = [this, c = i.command] {
                if (window) window->Command(c, 0);
            };
        }
        onDestroy = [this] {
            NoteWindow::DestroyNoteWindow(window);
            window = nullptr;
        };
        // Counted: a window that could not open its notes did not do its run.
        window->onNotesNotOpened = [](const std::string& why) { report::ReportLoss("notes: " + why); };
        // Every handler is set before the window switches to the user, so whatever the switch
        // reports reaches them.
        window->SwitchNoteUser(user);
        if (cards) window->ShowNotePane(false);
    }
    // The Edit menu's states, as the window sets them on opening it.
    void UpdateMenu() {
        if (!window) return;
        const NoteMenuState s = window->MenuStates();
        items[0]->enabled = s.copy;
        items[1]->enabled = s.remove;
        items[2]->enabled = s.selectAll;
    }
    NoteWindow* window = nullptr;
    ui::StatusBar status{this, "StatusBar"};
    std::vector<std::unique_ptr<ui::MenuItem>> items;
};

// Paints a window of the note window onto a white canvas of its size.
bool Snapshot(ui::Control* c, const std::string& file) {
    // A missing or zero-sized control, or a kind with no painter below, gives false and writes no
    // file.
    if (!c || c->width() <= 0 || c->height() <= 0) return false;
    graphics::Bitmap bitmap(c->width(), c->height());
    graphics::Canvas canvas(bitmap);
    canvas.FillRect({0, 0, c->width(), c->height()}, graphics::kWhite);
    if (auto* p = dynamic_cast<NotePreview*>(c))
        p->PaintTo(canvas);
    else if (auto* w = dynamic_cast<NoteWindow*>(c))
        w->PaintTo(canvas);
    else if (auto* l = dynamic_cast<ui::OwnerDrawListBox*>(c))
        l->PaintTo(canvas);
    else if (auto* v = dynamic_cast<orvoui::COrvoUICardView*>(c))
        v->PaintTo(canvas);
    else
        return false;
    return files::WriteWholeFile(file, graphics::EncodeBmp(bitmap));
}

int Window(const Options& o, const std::vector<std::string>& actions) {
    bool cards = false;
    std::vector<std::string> rest = actions;
    // --cards is taken only as the first action word; anywhere else it goes to the action
    // language.
    if (!rest.empty() && rest[0] == "--cards") {
        cards = true;
        rest.erase(rest.begin());
    }
    return ui::RunProgram([&] {
        ui::ActionDriver driver(std::cout, std::cerr);
        ui::Application* app = nullptr;
        // It looks in every showing form for a component of that name. Before the application
        // exists it finds nothing.
        auto find = [&app](const std::string& name) -> ui::Control* {
            if (!app) return nullptr;
            for (ui::Form* f : app->showingForms())
                if (auto* c = dynamic_cast<ui::Control*>(f->findComponentWithin(name))) return c;
            return nullptr;
        };
        driver.addTrigger({"--rclick", 1, 1, nullptr, [&](const std::vector<std::string>& v) {
                               ui::Control* c = find(v[0]);
                               ui::MouseInfo m;
                               m.button = ui::MouseButton::Right;
                               // The right click lands halfway across and a quarter of the way
                               // down the control; it fails when no control has that name or the
                               // control does not take the press.
                               if (c) m.x = c->width() / 2, m.y = c->height() / 4;
                               if (!c || !c->mouseDown(m)) {
                                   std::cerr << "notes: cannot right-click " << v[0] << "\n";
                                   return ui::ActionDriver::kActionFailed;
                               }
                               return 0;
                           }});
        driver.addTrigger({"--snapshot", 2, 2, nullptr, [&](const std::vector<std::string>& v) {
                               if (!Snapshot(find(v[0]), v[1])) {
                                   std::cerr << "notes: cannot paint " << v[0] << " into " << v[1] << "\n";
                                   return ui::ActionDriver::kActionFailed;
                               }
                               return 0;
                           }});
        // The actions are checked before any form is made, so a wrong action line ends with the
        // usage and opens no notes.
        if (!driver.parse(rest)) return Usage(driver.error());
        if (driver.helpAsked()) {
            std::cout << ui::ActionLanguageHelp();
            return cmdline::kExitOk;
        }
        ui::Application application;
        app = &application;
        NotesFrame* frame = application.createForm<NotesFrame>(o.user, cards);
        if (!frame) return cmdline::kExitStartFailed;
        driver.beforeTrigger = [frame](const ui::Action&) {
            frame->UpdateMenu();
            return 0;
        };
        return driver.run(application);
    });
}

// The store's first user into *name ("" when it holds none); the store's
// status, so that a store that cannot be read is no store without users.
int FirstUser(std::string* name) {
    userstore::User u;
    const int st = userstore::UserAt(0, u);
    if (st == userstore::kIndexOutOfRange) return userstore::kOk;
    if (st == userstore::kOk) *name = u.name;
    return st;
}

int UsersNotRead(int status) { return Fail("cannot read the desktop users: " + userstore::FailureText(status)); }

// The options, checked before anything is touched.
Options ReadOptions(const cmdline::Args& a) {
    Options o;
    // The name is kept in Windows-1252, the form the note files and the store comparisons use. One
    // it cannot hold is a usage error.
    if (a.Has("--user") && !ToAnsi(a.Value("--user"), &o.user))
        throw UsageError("the user name holds characters Windows-1252 cannot keep");
    o.category = a.Value("--category");
    o.includePrivate = a.Has("--private");
    o.empty = a.Has("--empty");
    o.args = a.words();
    o.box = a.Values("--box");
    o.bmp = a.Value("--bmp");
    if (o.args.empty()) throw UsageError("no command given");
    const std::string& cmd = o.args[0];
    if (cmd != "load" && cmd != "list" && cmd != "sketch" && cmd != "copy" && cmd != "delete" && cmd != "window")
        throw UsageError("unknown command " + cmd);
    // --box must carry exactly two words (as in "--box 91 91"), so "--box 3" is refused here.
    if (a.Has("--box") && (cmd != "sketch" || o.box.size() != 2)) throw UsageError("--box W H goes with sketch");
    if (a.Has("--bmp") && cmd != "copy") throw UsageError("--bmp FILE goes with copy");
    if (o.empty && cmd != "load") throw UsageError("--empty goes with load");
    // The word counts include the command itself: "sketch 0 o.pbm" is three words. Delete has no
    // upper limit.
    const struct {
        const char* command;
        std::size_t min, max;
        const char* form;
    } kWords[] = {{"load", 2, 2, "load FILE"},
                  {"list", 1, 1, "list takes no more words"},
                  {"sketch", 3, 3, "sketch N OUT.pbm [--box W H]"},
                  {"copy", 2, 2, "copy N [--bmp FILE]"},
                  {"delete", 2, SIZE_MAX, "delete N..."},
                  {"window", 1, 1, "window [--cards] [ACTIONS]"}};
    for (const auto& w : kWords)
        if (cmd == w.command && (o.args.size() < w.min || o.args.size() > w.max)) throw UsageError(w.form);
    return o;
}

int Run(std::vector<std::string> argv) {
    // The window's actions are the action language's, not ours.
    std::vector<std::string> actions;
    // Words are skipped up to the first one that is neither an option nor an option's value. If
    // that word is "window", everything after it becomes the window's actions and is cut off
    // before parsing, so words like "--click" never reach the tool's own option parser. For
    // example, "--user X window --dump" gives actions ["--dump"].
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] == "--user" || argv[i] == "--category" || argv[i] == "--bmp") {
            ++i;  // a value, not the command
            continue;
        }
        if (argv[i].rfind("--", 0) == 0) continue;
        if (argv[i] == "window") {
            actions.assign(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
            argv.resize(i + 1);
        }
        break;
    }
    const cmdline::Args a = cmdline::Parse(argv, {{{"--user", cmdline::Takes::One},
                                                   {"--category", cmdline::Takes::One},
                                                   {"--private", cmdline::Takes::Nothing},
                                                   {"--empty", cmdline::Takes::Nothing},
                                                   {"--box", cmdline::Takes::Words},
                                                   {"--bmp", cmdline::Takes::One}}});
    if (a.help()) return kProgram.Help();
    Options o = ReadOptions(a);
    // This runs only after the command line has passed ReadOptions, so a wrong command line stops
    // before it.
    install::Ensure();
    if (o.user.empty()) {
        if (int st = FirstUser(&o.user); st != userstore::kOk) return UsersNotRead(st);
    } else {
        userstore::User u;
        const int st = userstore::FindUserByName(o.user, u);
        // This gives the message every command shares for an unknown user: "no desktop user is
        // named Nobody".
        if (st == userstore::kNoSuchUser) return Fail("no desktop user is named " + Shown(o.user));
        if (st != userstore::kOk) return UsersNotRead(st);
    }
    const std::string& cmd = o.args[0];
    if (cmd == "load") return Load(o, o.args[1]);
    if (cmd == "list") return List(o);
    if (cmd == "sketch") return Sketch(o);
    if (cmd == "copy") return Copy(o);
    if (cmd == "window") return Window(o, actions);
    // ReadOptions lets only six commands through, so whatever is left here is delete.
    return Delete(o);
}

}  // namespace

int main(int argc, char** argv) {
    // Run's result becomes the exit status through kProgram, which also receives the UsageError
    // thrown by ReadOptions.
    return kProgram.Run([&] { return Run(cmdline::Arguments(argc, argv)); });
}
