// The note window: the note pad's working area. A child window with the
// category box (1003), the owner-drawn note list (1004), the preview pane
// ("Preview") with its scroll bar (1009) and caption band, and the card
// view (2000) shown in the list's place on the preview tab. Its commands
// and notifications (Command), the private-record modes with the
// password dialog (123), user switches and the closing of the notes around
// a synchronisation live here too. The window reaches the store only
// through its NoteList.
//
// The window is the one object of the note pad's working area: it owns its
// list model, its row colours, its font and the language library it loaded
// (NoteWindow::CreateNoteWindow and DestroyNoteWindow), and the operations
// on it are its members. One note window exists at a time. Everything runs
// on the interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/notepad/note_list.h"
#include "platform/base/graphics/canvas.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/owner_draw_list.h"
#include "platform/standins/orvoui/card_view.h"
#include "platform/standins/orvoui/draw.h"

namespace orvo::notepad {

// Control ids and notifications.
inline constexpr int kIdLabel = 1007, kIdCategories = 1003, kIdList = 1004, kIdPlaceholder = 1010, kIdScroll = 1009,
                     kIdCards = 2000;
inline constexpr int kNotifySelChange = 1, kNotifyActivate = 2, kNotifyContextMenu = 1124;
// The message to the parent after the current note changed: (current, count).
inline constexpr int kMsgCurrentNote = 1125;
// Edit menu commands and the host's private-mode commands.
inline constexpr int kCmdCopy = 201, kCmdDelete = 32904, kCmdSelectAll = 32901;
inline constexpr int kCmdShowPrivate = 32910, kCmdMaskPrivate = 32834, kCmdHidePrivate = 32911;
// Strings of the window and the password dialog.
inline constexpr int kStrDeleteQuestion = 3, kStrDeleteTitle = 4, kStrRowFormat = 5, kStrEllipsis = 6,
                     kStrWrongPassword = 40009, kStrPrivateRecords = 40010, kStrPrivateRecord = 40011,
                     kStrFontFace = 30018, kStrFontSize = 12533;
inline constexpr int kPasswordDialog = 123, kIdPasswordName = 1002, kIdPassword = 1001;
// The menu resource "MENU" (File, Edit, View, Help) by its number here.
inline constexpr int kNoteMenu = 128;
// The private mark drawn on private rows.
inline constexpr int kPrivateBitmap = 122;
inline constexpr int kCaptionHeight = 25, kPaneWidth = 152;
inline constexpr int kMaxPassword = 64;

// A text of the window's string table (the language library's when loaded).
std::string NoteText(int id);

class NoteWindow;

// The card view: one card per note of the list model.
class CNoteCardView : public orvoui::COrvoUICardView {
public:
    CNoteCardView(ui::Control* parent, NoteWindow& window);
    // Remembers the list and the mask flag, deletes every card (repainting
    // only while visible), adds one card per note and selects the first.
    void Fill(const NoteList* list, bool mask);
    bool Masking() const { return mask_; }

protected:
    void GetCardText(int index, orvoui::CardInfo& info) override;
    void OnDrawCardContent(orvoui::COrvoDC& dc, int index, const graphics::Rect& rect) override;
    void OnCardSelectionChanged() override;
    void OnCardDblClick(int index) override;
    void OnCardEnter(int index) override;
    void OnCardContextMenu(int x, int y) override;

private:
    NoteWindow& window_;
    const NoteList* list_ = nullptr;
    bool mask_ = false;
};

// The preview pane: the current note's sketch at full size.
class NotePreview : public ui::Control {
public:
    NotePreview(ui::Control* parent, NoteWindow& window);
    const char* kind() const override { return "Preview"; }
    // Erases and paints the pane onto `canvas` at its client origin.
    void PaintTo(graphics::Canvas& canvas);
    bool mouseDown(const ui::MouseInfo& m) override;
    std::string dumpState() const override;
    int RepaintCount() const { return repaints_; }
    void Repaint() { ++repaints_; }

private:
    NoteWindow& window_;
    int repaints_ = 0;
};

// Menu states on opening a popup: copy, delete, select all.
struct NoteMenuState {
    bool copy = false, remove = false, selectAll = false;
};

// The six row colours: 0/1 odd/even rows, 2/3 selected odd/even rows,
// 4 text, 5 selected text.
struct RowColours {
    graphics::Color entry[6] = {{230, 230, 230}, {204, 204, 204}, {75, 144, 128},
                                {70, 140, 120},  {0, 0, 0},       {255, 255, 255}};
};

class NoteWindow : public ui::Panel {
public:
    explicit NoteWindow(ui::Control* parent);
    ~NoteWindow() override;
    const char* kind() const override { return "NoteWindow"; }

    // Makes the window in `parent` at (left, top) with the given size, with
    // the language library loaded and an empty list model; null when the
    // model cannot be made.
    static NoteWindow* CreateNoteWindow(ui::Control* parent, int left, int top, int width, int height);
    // Closes the notes, writes the card size back to the profile, frees the
    // list model and the language library and deletes the window.
    static void DestroyNoteWindow(NoteWindow* window);

    ui::Label label{this, "1007"};
    ui::ComboBox categories{this, "1003"};
    ui::OwnerDrawListBox list{this, "1004"};
    ui::Button placeholder{this, "1010"};
    ui::ScrollBar scroll{this, "1009"};
    NotePreview pane{this, *this};
    CNoteCardView cards{this, *this};

    // ---- the state of the window
    NoteList* model = nullptr;
    std::string user;  // the shown user (at most 99 characters)
    int current = 0;
    bool showPrivate = false, maskPrivate = false;
    bool suspended = false;
    bool userHasPassword = false;  // asked when the user's notes open
    int keptCategory = 0;          // the category shown before a synchronisation
    std::string widestCategory;
    // The widths of the date column (D) and of the widest category name,
    // measured when the notes are rebuilt (-1: not yet).
    int dateWidth = -1, categoryWidth = 0;
    void MeasureColumns();
    int minTrackWidth = 0, minTrackHeight = 0;
    int firstWidth = 0, lastWidth = 0, lastHeight = 0;
    std::string labelText, captionText;
    int repaints = 0;

    // Message 1125 to the parent (the host's status bar shows it).
    std::function<void(int current, int count)> onCurrentNote;
    // The user's notes could not be opened (the window shows none): the
    // program says why (NoteFileNotOpened's words).
    std::function<void(const std::string& why)> onNotesNotOpened;
    // The Edit menu as a context menu: the menu is shown, a person then
    // picks an item (the driver clicks it by "ContextMenu/Item").
    std::unique_ptr<mfc::CMenu> contextMenu;
    struct Point {
        int x = 0, y = 0;
    } contextPoint;  // where the right button was pressed (window client)

    // Sizing (restored or maximised): grows the list, cards and pane by the
    // difference to the last size.
    void Resize(int width, int height);
    // The rectangle of the caption band in the window's client area.
    graphics::Rect CaptionBand() const;
    // Paints the window and its children onto `canvas` (client size).
    void PaintTo(graphics::Canvas& canvas);
    // The dialog's own painting: face, label, caption band (recorded).
    void PaintDialog(orvoui::COrvoDC& dc);
    // Draws one row of the list; gives what it drew.
    ui::OwnerDrawListBox::Drawn DrawRow(graphics::Canvas* canvas, const ui::OwnerDrawListBox::DrawItem& item);
    void DrawRowTo(orvoui::COrvoDC& dc, const ui::OwnerDrawListBox::DrawItem& item);

    bool CardsShown() const { return cards.visible(); }
    bool MaskedNote(int note) const;
    int RowHeight() const { return list.rowHeight; }
    const orvoui::UiFont& Font() const { return font_; }
    // The row colours (the host sets them from its own).
    const RowColours& Colours() const { return colours_; }
    void SetRowColour(int entry, graphics::Color colour);

    // ---- the selection
    // The list (true) or the cards in its place.
    void ShowNotePane(bool showList);
    void SelectCurrentNote(int index);
    int FillNoteList(int index);
    int CurrentSelectionIndex() const;
    // A key for the cards (the preview tab): true when they took it.
    bool NoteWindowPreTranslate(std::uint16_t key);
    void RepaintNoteWindow(bool erase);
    // Refreshes the preview's scroll range after the current note changed.
    void RefreshScrollRange();
    void ScrollPreview(ui::ScrollBar::Request request, int thumb);

    // ---- commands and notifications
    // A command or notification from control `id` with `code`.
    void Command(int id, int code);
    // Shows the Edit menu of "MENU" at (x, y) of the window's client area + 3
    // pixels down, its states set, owned by the window.
    void ShowContextMenu(int x, int y);
    NoteMenuState MenuStates() const;
    void SwitchNoteUser(const std::string& userName);
    void CloseNotesForSync(const std::string& userName);
    void ReopenNotesAfterSync(const std::string& userName);
    void CloseNotesView();
    void ShowPrivateNotes();
    void MaskPrivateNotes();
    void HidePrivateNotes();
    void CopySelectedNote();
    void DeleteSelectedNotes();
    void SelectAllNotes();
    // Runs the password dialog: true when accepted (at once when the shown
    // user has no password).
    bool AskPassword();

private:
    RowColours colours_;
    orvoui::UiFont font_;
    loader::Module language_ = loader::kNoModule;
};

// ---- the parts of the row drawing
// The title cut to fit `room` pixels: the longest prefix whose width + 10 is
// below `room` less the ellipsis' width less 4, never ending inside a
// double-byte character, followed by the ellipsis; the whole text when it
// fits. `width` measures a text.
std::string CutNoteTitle(const std::string& title, int room, const std::string& ellipsis,
                         const std::function<int(const std::string&)>& width);
// Lower-cases a typed password by the Windows-1252 table, leaving
// double-byte characters whole.
void LowerPassword(std::string& text);

}  // namespace orvo::notepad
