/*
 * Implements the note pad window, a panel that holds a category box, an owner-drawn list, a card
 * view that can stand in for the list, and a preview pane with its own scroll bar, all drawing
 * from one NoteList model. Events from the children become Command(id, code) calls, which dispatch
 * to the activation, selection, category and menu handlers, so the list and the cards share one
 * path. The list's selection is the one commands read, and it is copied from the cards whenever
 * they are shown. Private notes are shown, masked or hidden. In mask mode a note stays masked
 * until a verified password unlocks it, and any selection change or rebuild locks it again.
 * CreateNoteWindow and DestroyNoteWindow load and free the language library and the model,
 * SwitchNoteUser opens a user's notes, and the sync pair suspends the view and restores it
 * afterwards.
 */
#include "modules/notepad/note_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "modules/notepad/db_file_manager.h"
#include "platform/base/clock/clock.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/application.h"
#include "platform/standins/orvocmn/orvocmn.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/orvoui/password.h"
#include "platform/standins/synclog/synclog.h"

namespace orvo::notepad {

// ---- resources ------------------------------------------------------------------

namespace {

// Fallback texts: NoteText uses these only when the loaded resources have no string for the id.
const mfc::StringTable kStrings = {
    {kStrDeleteQuestion, "Delete the selected notes?"},
    {kStrDeleteTitle, "Delete Notes"},
    {kStrRowFormat, "%d. %s"},
    {kStrEllipsis, "..."},
    {kStringAllCategories, NoteString(kStringAllCategories)},
    {kStringUnfiled, NoteString(kStringUnfiled)},
    {kStrWrongPassword, "The password is not correct."},
    {kStrPrivateRecords, "Private Records"},
    {kStrPrivateRecord, "Private Record"},
    {kStrFontFace, "UiFontFace"},
    {kStrFontSize, "UiFontSize"},
};

// Dialog 123: the password dialog.
const mfc::DialogTable kDialogs = {
    {kPasswordDialog,
     mfc::DialogTemplate{
         kPasswordDialog,
         "Password",
         180,
         70,
         "MS Sans Serif",
         8,
         {
             {mfc::IDC_STATIC, mfc::ControlKind::Label, "User:", 7, 7, 30, 8},
             {kIdPasswordName, mfc::ControlKind::Label, "", 40, 7, 130, 8},
             {mfc::IDC_STATIC, mfc::ControlKind::Label, "Password:", 7, 22, 35, 8},
             {kIdPassword, mfc::ControlKind::Edit, "", 45, 20, 125, 12, mfc::ES_PASSWORD | mfc::WS_TABSTOP},
             {mfc::IDOK, mfc::ControlKind::Button, "OK", 66, 46, 50, 14, mfc::BS_DEFPUSHBUTTON},
             {mfc::IDCANCEL, mfc::ControlKind::Button, "Cancel", 122, 46, 50, 14},
         }}},
};

// "MENU": File, Edit, View, Help; the window shows the Edit menu only.
const mfc::MenuTable kMenus = {
    {kNoteMenu,
     {
         {0, "&File", {{40007, "Always on &Top", {}}, {40002, "E&xit", {}}}},
         {0, "&Edit", {{kCmdCopy, "&Copy", {}}, {kCmdDelete, "&Delete", {}}, {kCmdSelectAll, "Select &All", {}}}},
         {0,
          "&View",
          {{kCmdShowPrivate, "&Show Private Records", {}},
           {kCmdMaskPrivate, "&Mask Private Records", {}},
           {kCmdHidePrivate, "&Hide Private Records", {}}}},
         {0, "&Help", {{40005, "&Help", {}}, {40006, "&About", {}}}},
     }},
};

// The comma expression registers the three tables during static initialisation and yields true so
// it can initialise a constant, making them known before any window loads a string, dialog or
// menu.
[[maybe_unused]] const bool kRegistered =
    (mfc::RegisterModuleStrings(&kStrings, &kStrings), mfc::RegisterModuleDialogs(&kDialogs, &kDialogs),
     mfc::RegisterModuleMenus(&kMenus, &kMenus), true);

// Takes the text by value so BlankControlChars changes only the copy's buffer, never the model's
// text.
std::string Blanked(std::string text) {
    BlankControlChars(text.data());
    return text;
}

// Every width measured for the title cut and the columns comes from here, in the window's font.
int Width(const orvoui::UiFont& font, const std::string& text) { return orvoui::UiTextWidth(font, text); }

// The bitmap of the private mark: a small key, white transparent.
const graphics::Bitmap& PrivateMark() {
    // Built once, on the first call. The brown key is drawn on white, and DrawRowTo passes white
    // as the transparent colour, so only the key shows on a row.
    static const graphics::Bitmap mark = [] {
        graphics::Bitmap b(12, 12);
        graphics::Canvas c(b);
        c.FillRect({0, 0, 12, 12}, graphics::kWhite);
        c.FillRect({1, 2, 5, 6}, {128, 96, 0});
        c.FillRect({2, 3, 4, 5}, graphics::kWhite);
        c.FillRect({5, 3, 11, 5}, {128, 96, 0});
        c.FillRect({8, 5, 9, 8}, {128, 96, 0});
        c.FillRect({10, 5, 11, 7}, {128, 96, 0});
        return b;
    }();
    return mark;
}

// A resource from the language library or the module's own file, else
// from the tables here (a program that links the window in has no module
// file of its own).
const mfc::DialogTemplate& PasswordTemplate() {
    // A template found in the loaded resources wins. Otherwise the local table is used, which
    // holds kPasswordDialog, so at() finds it.
    const mfc::DialogTemplate* t = mfc::FindDialogTemplate(kPasswordDialog);
    return t ? *t : kDialogs.at(kPasswordDialog);
}

// Builds a menu from the table when no menu resource loads. A line with a popup becomes a submenu
// filled recursively, and "-" becomes a separator.
void AddMenuLines(mfc::CMenu& menu, const std::vector<mfc::MenuTemplateItem>& lines) {
    for (const mfc::MenuTemplateItem& line : lines) {
        if (!line.popup.empty())
            AddMenuLines(*menu.AppendPopup(line.text), line.popup);
        else if (line.text == "-")
            menu.AppendMenu(mfc::MF_SEPARATOR);
        else
            menu.AppendMenu(mfc::MF_STRING, line.id, line.text);
    }
}

// Overwrites a secret's bytes before its memory is given back.
void Wipe(char* p, std::size_t n) {
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead
    // writes just before the memory is released.
    volatile char* v = p;
    for (std::size_t i = 0; i < n; ++i) v[i] = 0;
}

// Count gives 0 without a window or model, so callers can range-check an index without testing the
// model first.
bool Valid(const NoteWindow* w) { return w != nullptr && w->model != nullptr; }
int Count(const NoteWindow* w) { return Valid(w) ? NoteListCount(w->model) : 0; }
// Mask mode also takes the private notes into the list, since they are shown masked. Only hide
// mode, with both flags false, leaves them out.
bool IncludePrivate(NoteWindow* w) { return w->showPrivate || w->maskPrivate; }

// The shown user's stored password: whether one is there.
bool AskHasPassword(NoteWindow* w) {
    // The password is read only while notes are open. The buffer is wiped at once, so only the yes
    // or no outlives the call.
    if (!w->model || !w->model->open) return false;
    char buffer[256] = {};
    const bool has = NoteHasPassword(w->model, w->user, buffer);
    Wipe(buffer, sizeof buffer);
    return has;
}

void Lock(NoteWindow* w) {
    // Passing false with -1 ends any unlock, so every private note masks again in mask mode.
    if (w->model) SetPrivateUnlocked(w->model, false, -1);
}

// The message the window would send its dialog: run synchronously.
void Notify(NoteWindow& w, int id, int code) { w.Command(id, code); }

}  // namespace

std::string NoteText(int id) {
    // An empty loaded string counts as missing and falls through to the local table, then to "".
    std::string s = mfc::LoadString(id);
    if (!s.empty()) return s;
    auto it = kStrings.find(id);
    return it == kStrings.end() ? std::string() : it->second;
}

void NoteWindow::SetRowColour(int entry, graphics::Color colour) {
    // Slots 0 and 1 are the odd and even row backgrounds, 2 and 3 the selected ones, 4 the ink and
    // 5 the selected ink, as DrawRowTo reads them. Other indices are ignored.
    if (entry >= 0 && entry < 6) colours_.entry[entry] = colour;
}

void LowerPassword(std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lead byte and its trail byte are skipped together so a trail byte is never lowercased
        // as a letter. A lead byte in the last position has no trail and is lowered like any
        // single byte.
        if (text::IsLeadByte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size()) {
            ++i;
            continue;
        }
        text[i] = text::LowerChar(text[i]);
    }
}

std::string CutNoteTitle(const std::string& title, int room, const std::string& ellipsis,
                         const std::function<int(const std::string&)>& width) {
    // Example: room 200 with an ellipsis 12 wide gives a limit of 184. A title 170 wide fits,
    // since 180 < 184, while a title 180 wide is cut.
    const int limit = room - width(ellipsis) - 4;
    if (width(title) + 10 < limit) return title;
    std::size_t keep = title.size();
    while (keep > 0 && width(title.substr(0, keep)) + 10 >= limit) --keep;
    // A prefix that ends between a lead byte and its trail byte loses the lead.
    std::size_t i = 0;
    // Walks whole characters from the start. When a two-byte character would cross the cut, the
    // cut moves back to that character's first byte.
    while (i < keep) {
        const std::size_t step = text::IsLeadByte(static_cast<std::uint8_t>(title[i])) && i + 1 < title.size() ? 2 : 1;
        if (i + step > keep) {
            keep = i;
            break;
        }
        i += step;
    }
    // The ellipsis is added even when no byte of the title is kept.
    return title.substr(0, keep) + ellipsis;
}

// ---- the card view ------------------------------------------------------------------

CNoteCardView::CNoteCardView(ui::Control* parent, NoteWindow& window)
    : COrvoUICardView(parent, kIdCards, "NoteCardView"), window_(window) {}

void CNoteCardView::Fill(const NoteList* list, bool mask) {
    list_ = list;
    mask_ = mask;
    DeleteAllCards(visible());
    // Card i shows note i of the list's model, so card indices and list rows stay the same
    // numbers.
    const int n = NoteListCount(list);
    for (int i = 0; i < n; ++i) InsertCard(i, i, false);
    // The first card is selected only when there is at least one.
    if (n > 0) SelectCard(0, true, visible());
}

void CNoteCardView::GetCardText(int index, orvoui::CardInfo& info) {
    info.text2.clear();
    info.value2 = 0;
    info.isPrivate = IsNotePrivate(list_, index);
    if (mask_ && info.isPrivate) {
        int unlocked = -1;
        // The one unlocked note shows its text. Every other private card stays masked.
        info.masked = !(IsPrivateUnlocked(list_, &unlocked) && unlocked == index);
        if (info.masked) return;  // the texts stay as handed over
    } else {
        info.masked = false;
    }
    char text[160];
    // The 160-byte buffer cuts longer titles. The number is 1-based, as in the list's rows.
    std::snprintf(text, sizeof text, "%d. %s", index + 1, Blanked(NoteTitleOrTime(list_, index)).c_str());
    info.text = text;
    info.categoryText = NoteCategoryName(list_, index);
}

void CNoteCardView::OnDrawCardContent(orvoui::COrvoDC& dc, int index, const graphics::Rect& rect) {
    // Only a DC that wraps a canvas gets the sketch. A recording DC gets nothing here.
    if (dc.canvas()) DrawSketch(list_, index, *dc.canvas(), rect.left, rect.top, rect.width(), rect.height(), false);
}

// Card events go through Command as if they came from the cards' id, so they reach the same
// handlers as the list's.
void CNoteCardView::OnCardSelectionChanged() { Notify(window_, kIdCards, kNotifySelChange); }
void CNoteCardView::OnCardDblClick(int) { Notify(window_, kIdCards, kNotifyActivate); }
void CNoteCardView::OnCardEnter(int) { Notify(window_, kIdCards, kNotifyActivate); }

// Card coordinates become window coordinates by adding the view's position.
void CNoteCardView::OnCardContextMenu(int x, int y) { window_.ShowContextMenu(left() + x, top() + y); }

// ---- the preview pane ------------------------------------------------------------------

NotePreview::NotePreview(ui::Control* parent, NoteWindow& window) : Control(parent, "Preview"), window_(window) {}

void NotePreview::PaintTo(graphics::Canvas& canvas) {
    // Everything is drawn shifted up by the scroll position, so the sketch's top moves out of view
    // as the bar goes down.
    const int pos = window_.scroll.GetScrollPos();
    // White over the sketch's area, grey below it.
    canvas.FillRect({0, -pos, kPaneWidth, kSketchHeight - pos}, graphics::kWhite);
    // max keeps the grey area's bottom no higher than its top when the sketch reaches past the
    // pane.
    canvas.FillRect({0, kSketchHeight - pos, width(), std::max(height(), kSketchHeight - pos)}, {192, 192, 192});
    // The background is all that shows while suspended or when the current index has no note.
    if (window_.suspended || window_.current < 0 || window_.current >= Count(&window_)) return;
    DrawSketch(window_.model, window_.current, canvas, 0, -pos, -1, -1, window_.maskPrivate);
}

bool NotePreview::mouseDown(const ui::MouseInfo& m) {
    if (!showing() || !effectivelyEnabled()) return false;
    // The right button: notification 1124 to the window.
    if (m.button == ui::MouseButton::Right) {
        // The point is kept in window coordinates for ContextMenuAtPoint, then the same
        // notification as the list's right button is sent.
        window_.contextPoint = {left() + m.x, top() + m.y};
        window_.Command(kIdList, kNotifyContextMenu);
    }
    // Every button press over a shown, enabled pane is consumed. Only the right button acts.
    return true;
}

std::string NotePreview::dumpState() const {
    std::string s = "current=" + std::to_string(window_.current);
    if (window_.suspended)
        s += " suspended";
    else if (window_.current < Count(&window_) && window_.MaskedNote(window_.current))
        s += " masked";
    return s;
}

// ---- the window ------------------------------------------------------------------

NoteWindow::NoteWindow(ui::Control* parent) : Panel(parent, "NoteWindow") {
    bevelOuter = ui::BevelKind::None;
    // The designed layout (dialog 131) in pixels.
    setBounds(0, 0, 600, 420);
    label.caption = "Category:";
    label.setBounds(8, 8, 60, 13);
    // The label itself stays hidden. PaintDialog draws its text at the label's place.
    label.hide();
    categories.setBounds(70, 4, 150, 20);
    list.setBounds(8, 30, 420, 300);
    placeholder.setBounds(440, 5, kPaneWidth, kSketchHeight);
    // The scroll bar starts just right of the pane's place and kCaptionHeight lower, level with
    // where the pane will sit.
    scroll.setBounds(440 + kPaneWidth, 5 + kCaptionHeight, 16, kSketchHeight);
    cards.setBounds(8, 30, 420, 300);
    cards.hide();

    categories.onChange = [this] { Command(kIdCategories, kNotifySelChange); };
    list.onSelChange = [this] { Command(kIdList, kNotifySelChange); };
    list.onDblClick = [this] { Command(kIdList, kNotifyActivate); };
    list.onEnter = [this] { Command(kIdList, kNotifyActivate); };
    // List coordinates become window coordinates before the context-menu notification.
    list.onRightButton = [this](int x, int y) {
        contextPoint = {list.left() + x, list.top() + y};
        Command(kIdList, kNotifyContextMenu);
    };
    list.onDrawItem = [this](graphics::Canvas* canvas, const ui::OwnerDrawListBox::DrawItem& item) {
        return DrawRow(canvas, item);
    };
    // The stripes go on below the last row.
    list.onEraseBelow = [this](graphics::Canvas& canvas, const graphics::Rect& rect) {
        // Stripes continue the rows' alternation. With 3 rows the first blank stripe is number 4,
        // so it takes entry[1]. max(1, ...) keeps a zero row height from stalling the loop.
        const int h = std::max(1, RowHeight());
        int number = list.GetCount() + 1;
        for (int y = rect.top; y < rect.bottom; y += h, ++number)
            canvas.FillRect({rect.left, y, rect.right, std::min(rect.bottom, y + h)},
                            colours_.entry[number % 2 ? 0 : 1]);
    };
    scroll.onScroll = [this](ui::ScrollBar::Request r, int thumb) { ScrollPreview(r, thumb); };

    // 1. The pane takes the placeholder's place, 25 pixels lower.
    pane.setBounds(placeholder.left(), placeholder.top() + kCaptionHeight, placeholder.width(), placeholder.height());
    placeholder.hide();
    // 3. The font.
    if (const std::string face = orvocmn::QueryUiFontFace(kStrFontFace, kStrFontSize); !face.empty())
        font_ = orvoui::UiFont{face, -10, 400, 8};
    list.rowHeight = orvoui::UiTextHeight(font_);
    // 4. Layout: the pane 152 wide, the list ten rows and 50 pixels high,
    // the pane and its scroll bar grown by the same less 3.
    pane.setWidth(kPaneWidth);
    scroll.setBounds(pane.left() + pane.width(), pane.top(), scroll.width(), scroll.height());
    const int textRow = RowHeight();
    minTrackWidth = width();
    // Uses the designed 300-pixel list, since the list is resized below. With 13-pixel rows this
    // gives 420 - 300 + 39 + 15 = 174.
    minTrackHeight = height() - list.height() + 3 * textRow + 15;
    const int listHeight = 10 * textRow + 50;
    // With 13-pixel rows the list becomes 180 high, so grow is -120. The pane then shrinks by 123,
    // and the scroll bar by 123 plus kCaptionHeight.
    const int grow = listHeight - list.height();
    list.setHeight(listHeight);
    cards.setHeight(listHeight);
    pane.setHeight(pane.height() + grow - 3);
    scroll.setHeight(scroll.height() + grow - 3 - kCaptionHeight);
    // 5. The label's and the window's texts.
    labelText = label.caption.substr(0, 99);
    captionText = std::string("Notes").substr(0, 99);
    // firstWidth is the narrowest width Resize allows. lastWidth and lastHeight are what Resize
    // measures its changes from.
    firstWidth = lastWidth = width();
    lastHeight = height();
}

NoteWindow::~NoteWindow() = default;

void NoteWindow::Resize(int newWidth, int newHeight) {
    // Only the width has a floor. The height is taken as given.
    newWidth = std::max(newWidth, firstWidth);
    const int dw = newWidth - lastWidth, dh = newHeight - lastHeight;
    // Example: 600 by 420 to 700 by 500 gives dw 100 and dh 80. The list and cards grow by both,
    // while the pane and its scroll bar move right 100 and grow 80.
    setBounds(left(), top(), newWidth, newHeight);
    list.setBounds(list.left(), list.top(), list.width() + dw, list.height() + dh);
    cards.setBounds(cards.left(), cards.top(), cards.width() + dw, cards.height() + dh);
    pane.setBounds(pane.left() + dw, pane.top(), pane.width(), pane.height() + dh);
    scroll.setBounds(scroll.left() + dw, scroll.top(), scroll.width(), scroll.height() + dh);
    lastWidth = newWidth;
    lastHeight = newHeight;
    // The pane's height changed, so the scroll range is recomputed.
    RefreshScrollRange();
}

bool NoteWindow::MaskedNote(int note) const {
    // Masked only in mask mode, for a private note that is not the unlocked one.
    if (!maskPrivate || !IsNotePrivate(model, note)) return false;
    int unlocked = -1;
    return !(IsPrivateUnlocked(model, &unlocked) && unlocked == note);
}

graphics::Rect NoteWindow::CaptionBand() const {
    // The band runs from kCaptionHeight above the pane down to the pane's top, and across to 2
    // pixels past the scroll bar.
    return {pane.left(), pane.top() - kCaptionHeight, scroll.left() + scroll.width() + 2, pane.top()};
}

void NoteWindow::PaintDialog(orvoui::COrvoDC& dc) {
    const orvoui::UiFont& font = font_;
    orvoui::FillUiColourRect(dc, {0, 0, width(), height()}, orvoui::kColorDialog);
    orvoui::DrawUiText(dc, labelText,
                       {label.left(), label.top(), label.left() + label.width() + 40, label.top() + label.height()},
                       orvoui::kColorDialog, font);
    const graphics::Rect band = CaptionBand();
    // The frame, outside to inside: black, white, white.
    const graphics::Color rings[3] = {graphics::kBlack, graphics::kWhite, graphics::kWhite};
    // Ring i is inset i pixels, each side drawn as a 1-pixel strip.
    for (int i = 0; i < 3; ++i) {
        const graphics::Rect r{band.left + i, band.top + i, band.right - i, band.bottom - i};
        orvoui::FillColourRect(dc, {r.left, r.top, r.right, r.top + 1}, rings[i]);
        orvoui::FillColourRect(dc, {r.left, r.bottom - 1, r.right, r.bottom}, rings[i]);
        orvoui::FillColourRect(dc, {r.left, r.top, r.left + 1, r.bottom}, rings[i]);
        orvoui::FillColourRect(dc, {r.right - 1, r.top, r.right, r.bottom}, rings[i]);
    }
    const graphics::Rect inside{band.left + 3, band.top + 3, band.right - 3, band.bottom - 3};
    // The caption stays empty while suspended or when there are no notes.
    if (suspended || Count(this) == 0) return;
    // A masked current note shows the private-record text without its title or category.
    if (MaskedNote(current))
        orvoui::DrawPreviewCaption(dc, inside, NoteText(kStrPrivateRecord), "", font);
    else
        orvoui::DrawPreviewCaption(dc, inside, Blanked(NoteTitleOrTime(model, current)),
                                   NoteCategoryName(model, current), font);
}

ui::OwnerDrawListBox::Drawn NoteWindow::DrawRow(graphics::Canvas* canvas, const ui::OwnerDrawListBox::DrawItem& item) {
    ui::OwnerDrawListBox::Drawn drawn;
    orvoui::COrvoDC recorder;
    // With a canvas the row is drawn for real. Without one it is drawn into a recording DC. Either
    // way the texts drawn and any masked mark are collected and returned.
    if (canvas) {
        orvoui::COrvoDC dc(*canvas);
        // The list's rows lie at the list's place in the window's canvas.
        DrawRowTo(dc, item);
        for (const orvoui::DrawOp& op : dc.ops()) {
            if (op.kind == orvoui::DrawOp::Kind::Text) drawn.texts.push_back(op.text);
            if (op.kind == orvoui::DrawOp::Kind::Masked) drawn.masked = true;
        }
        return drawn;
    }
    DrawRowTo(recorder, item);
    for (const orvoui::DrawOp& op : recorder.ops()) {
        if (op.kind == orvoui::DrawOp::Kind::Text) drawn.texts.push_back(op.text);
        if (op.kind == orvoui::DrawOp::Kind::Masked) drawn.masked = true;
    }
    return drawn;
}

void NoteWindow::DrawRowTo(orvoui::COrvoDC& dc, const ui::OwnerDrawListBox::DrawItem& item) {
    // A row value is the 1-based note number. The -1 row that FillNoteList adds to an empty list
    // draws nothing.
    if (item.value <= 0 || !model) return;  // the empty row
    const int number = static_cast<int>(item.value), note = number - 1;
    const RowColours& colours = colours_;
    const bool odd = number % 2 != 0;
    // Example: row number 3 selected is odd and selected, so it takes entry[2]. Unselected, it
    // takes entry[0].
    const graphics::Color background = colours.entry[item.selected ? (odd ? 2 : 3) : (odd ? 0 : 1)];
    const graphics::Color ink = colours.entry[item.selected ? 5 : 4];
    const graphics::Rect& r = item.rect;
    orvoui::FillColourRect(dc, r, background);
    // A private row is masked while the user's password guards it and no
    // note is unlocked, or while another note is.
    if (maskPrivate && IsNotePrivate(model, note)) {
        int unlocked = -1;
        const bool any = IsPrivateUnlocked(model, &unlocked);
        // A private row is drawn in full when the user has no password and nothing is unlocked, or
        // when the row is the unlocked note.
        if ((userHasPassword && !any) || (any && unlocked != note)) {
            orvoui::DrawMaskedRow(dc, r, ink, item.focused);
            return;
        }
    }
    const orvoui::UiFont& font = font_;
    if (item.focused) orvoui::DrawFocusFrame(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
    // A negative width means the columns have not been measured yet, so they are measured on the
    // first row drawn.
    if (dateWidth < 0) MeasureColumns();
    const int d = dateWidth;
    orvoui::DrawColourText(dc, NoteDateText(model, note), {r.right - d - 5, r.top, r.right, r.bottom}, ink, font);
    int reserved = d;
    // The category column appears only in windows at least 450 wide, and it widens the reserved
    // right part by its width plus 25.
    if (width() >= 450) {
        const int wc = categoryWidth;
        orvoui::DrawColourText(dc, NoteCategoryName(model, note),
                               {r.right - d - wc - 20, r.top, r.right - d - 5, r.bottom}, ink, font);
        reserved = d + wc + 25;
    }
    // The key mark sits 20 pixels from the row's right edge, inside the reserved columns.
    if (IsNotePrivate(model, note))
        orvoui::DrawTransparentBitmap(dc, &PrivateMark(), kPrivateBitmap, r.right - 20, r.top, graphics::kWhite);
    char title[200];
    std::snprintf(title, sizeof title, "%d. %s", number, Blanked(NoteTitleOrTime(model, note)).c_str());
    // The title is cut to the room left of the reserved columns, measured in the window's font.
    const std::string shown = CutNoteTitle(title, r.width() - reserved, NoteText(kStrEllipsis),
                                           [&font](const std::string& t) { return Width(font, t); });
    orvoui::DrawColourText(dc, shown, {r.left + 10, r.top, r.right - reserved, r.bottom}, ink, font);
}

void NoteWindow::MeasureColumns() {
    // The date column: as wide as 10 December 2001's short date, + 20.
    clock::LocalTime sample;
    // A fixed sample date gives the date column a width that does not depend on any one note's
    // date.
    sample.year = 2001, sample.month = 12, sample.day = 10, sample.hour = 12;
    char date[100];
    orvoui::GetShortDateString(clock::FromLocal(sample), date, sizeof date);
    dateWidth = Width(font_, date) + 20;
    // widestCategory comes from the last RebuildNotes, so the category column fits the names in
    // use.
    categoryWidth = Width(font_, widestCategory);
}

void NoteWindow::PaintTo(graphics::Canvas& canvas) {
    orvoui::COrvoDC dc(canvas);
    PaintDialog(dc);
    auto paintChild = [&canvas](ui::Control& child, const std::function<void(graphics::Canvas&)>& paint) {
        // Hidden or empty children are skipped. Each other child paints into its own white bitmap,
        // which is then copied to the child's place.
        if (!child.visible() || child.width() <= 0 || child.height() <= 0) return;
        graphics::Bitmap piece(child.width(), child.height());
        graphics::Canvas inner(piece);
        inner.FillRect({0, 0, child.width(), child.height()}, graphics::kWhite);
        paint(inner);
        canvas.Draw(child.left(), child.top(), piece);
    };
    // List, then cards, then pane: a later child covers an earlier one where they overlap.
    paintChild(list, [this](graphics::Canvas& c) { list.PaintTo(c); });
    paintChild(cards, [this](graphics::Canvas& c) { cards.PaintTo(c); });
    paintChild(pane, [this](graphics::Canvas& c) { pane.PaintTo(c); });
}

// ---- creation and selection -----------------------------------------------------------

namespace {

// The language library loaded for the window: freed, the resources are the
// module's own again.
void FreeLanguage(loader::Module language) {
    // After the library is freed, the resource handle is reset so lookups go to the module's own
    // resources.
    if (language == loader::kNoModule) return;
    orvocmn::FreeLanguageModule(language, mfc::AfxGetInstanceHandle());
    mfc::AfxSetResourceHandle(loader::kNoModule);
}

}  // namespace

NoteWindow* NoteWindow::CreateNoteWindow(ui::Control* parent, int left, int top, int width, int height) {
    // The language library serves the resources when it loads.
    const loader::Module own = mfc::AfxGetInstanceHandle();
    const loader::Module language = orvocmn::LoadLanguageModule("Parlow.dll", own, nullptr);
    // The resource handle is switched only when a library other than the module itself came back.
    if (language != own) mfc::AfxSetResourceHandle(language);
    NoteList* model = NewNoteList();
    if (!model) {
        // Without a model there is no window, and the library just loaded is freed.
        FreeLanguage(language);
        return nullptr;
    }
    // The model gets the "all" and "unfiled" names before any user's notes are opened.
    model->allName = NoteText(kStringAllCategories);
    model->unfiledName = NoteText(kStringUnfiled);
    auto* w = new NoteWindow(parent);
    w->model = model;
    w->language_ = language;
    // The card size comes from the profile and defaults to 91 by 91. DestroyNoteWindow writes it
    // back.
    w->cards.SetCardSize(orvoui::OUIGetProfileInt("Note Pad", "CardWidth", 91),
                         orvoui::OUIGetProfileInt("Note Pad", "CardHeight", 91), false);
    // Both preferences on: mask mode.
    w->showPrivate = orvocmn::ReadSuitePreference("Preferences", "Private", 1) != 0;
    w->maskPrivate = orvocmn::ReadSuitePreference("Preferences", "Mask", 0) != 0;
    // Mask wins over show, so the two flags are never both set. Private 1 with Mask 1 gives mask
    // mode.
    if (w->maskPrivate) w->showPrivate = false;
    w->setBounds(left, top, w->width(), w->height());
    // Position first, then size through Resize, so the children follow the change from the
    // designed 600 by 420.
    w->Resize(width, height);
    // The window shows with no notes open until SwitchNoteUser opens a user's.
    w->show();
    return w;
}

void NoteWindow::DestroyNoteWindow(NoteWindow* window) {
    if (!window) return;
    // The notes are closed, and any deletions saved, before the model is deleted below.
    window->CloseNotesView();
    int cw = 0, ch = 0;
    window->cards.GetCardSize(cw, ch);
    (void)orvoui::OUIWriteProfileInt("Note Pad", "CardWidth", cw);
    (void)orvoui::OUIWriteProfileInt("Note Pad", "CardHeight", ch);
    DeleteNoteList(window->model);
    window->model = nullptr;
    FreeLanguage(window->language_);
    window->language_ = loader::kNoModule;
    delete window;
}

namespace {

// The list's selection from the cards' (the cards shown).
void SyncListSelectionFromCards(NoteWindow* w) {
    // The list's selection is what commands read. While the cards show, it is rebuilt from theirs:
    // all rows are cleared, then each selected card's index is selected.
    if (!w->CardsShown()) return;
    w->list.SetSel(-1, false);
    int pos = w->cards.GetFirstSelectedCardPosition();
    while (pos) w->list.SetSel(w->cards.GetNextSelectedCardIndex(pos), true);
    if (w->cards.GetFocusCard() >= 0) w->list.SetCaretIndex(w->cards.GetFocusCard());
}

// The cards' selection from the list's.
void CardsFromList(NoteWindow* w) {
    // The reverse copy: all cards are deselected, then each selected row's card is selected.
    w->cards.SelectAllCards(false, false);
    for (int row : w->list.GetSelItems()) w->cards.SelectCard(row, true, false);
    if (w->list.GetCaretIndex() >= 0 && w->list.GetSel(w->list.GetCaretIndex()))
        w->cards.SelectCard(w->list.GetCaretIndex(), true, false);
}

// Rebuilds the notes of the category box's category; unlocking ends.
void RebuildNotes(NoteWindow* w) {
    // Locks first, so an unlocked note never survives a rebuild. A combo with no selection counts
    // as position 0.
    Lock(w);
    const int position = std::max(0, w->categories.itemIndex());
    // The model returns the widest category name among the rebuilt notes, and the columns are
    // measured again to fit it.
    w->widestCategory = NoteListSelectCategory(w->model, position, IncludePrivate(w));
    w->MeasureColumns();
}

void FillCategories(NoteWindow* w) {
    w->categories.clear();
    for (int i = 0; i < NoteListCategoryCount(w->model); ++i)
        w->categories.items.push_back(NoteListCategoryName(w->model, i));
    // The combo follows the model's selected category, and only when it has items.
    if (!w->categories.items.empty()) w->categories.setItemIndex(NoteListSelectedCategory(w->model));
}

void FillCards(NoteWindow* w) { w->cards.Fill(w->model, w->maskPrivate); }

// Empties the boxes and the cards before the notes close: nothing is shown
// until they open again.
void Suspend(NoteWindow* w) {
    w->categories.clear();
    w->list.ResetContent();
    w->cards.DeleteAllCards(w->cards.visible());
    // The flag makes the preview, caption and state dump show nothing until the notes reopen.
    w->suspended = true;
    w->RepaintNoteWindow(true);
}

// Closes the notes; a save that fails is told in the synchronisation's log
// (at a synchronisation's close) or in a box.
void CloseModel(NoteWindow* w, bool sync) {
    // Does nothing unless notes are open, so closing twice is harmless.
    if (!w || !w->model || !w->model->open) return;
    NoteFileLocation where;
    std::string file = "the note file";
    // The file's path is looked up only for the message. Without one, the generic words stand.
    if (CNoteStore::LocateNoteFile(w->user, &where) == 0 && !where.folder.empty()) file = NativeFileName(where.Path());
    const std::int32_t status = NoteListClose(w->model);
    if (status == 0) return;
    std::string text = "The deleted notes could not be saved to " + file + " (status " + std::to_string(status) + ")";
    // The model's save failure text, when there is one, follows a colon. Otherwise the sentence
    // ends at the status.
    text += w->model->saveFailure.empty() ? "." : ": " + w->model->saveFailure;
    if (sync)
        (void)SyncLogWrite(text.c_str(), 0, 0);
    else
        mfc::ShowMessageBox(text, "Notes", mfc::MB_OK | mfc::MB_ICONERROR);
}

}  // namespace

void NoteWindow::SelectCurrentNote(int index) {
    const int count = Count(this);
    // Any out-of-range index, or an empty list, falls back to note 0.
    if (index < 0 || index >= count || count == 0) index = 0;
    current = index;
    pane.Repaint();
    ++repaints;
    // The range depends on whether the new current note is masked, so it is recomputed here.
    RefreshScrollRange();
    // The callback gets the index used and the note count.
    if (onCurrentNote) onCurrentNote(current, count);
}

int NoteWindow::FillNoteList(int index) {
    list.ResetContent();
    const int count = Count(this);
    // An empty list gets one row of value -1, which DrawRowTo paints as nothing. Otherwise row i
    // holds note number i + 1.
    if (count == 0) list.AddString(-1);
    for (int i = 1; i <= count; ++i) list.AddString(i);
    // An index the list cannot select falls back to row 0, and the index used is what is returned.
    if (!list.SetSel(index, true)) {
        index = 0;
        list.SetSel(0, true);
    }
    list.SetCaretIndex(index);
    // Focus moves only when the list is showing, so a hidden list does not take it from the cards.
    if (list.showing()) list.setFocus();
    SelectCurrentNote(index);
    return index;
}

int NoteWindow::CurrentSelectionIndex() const { return list.GetCaretIndex(); }

// Keys go to the card view first, and its answer says whether the key was handled.
bool NoteWindow::NoteWindowPreTranslate(std::uint16_t key) { return cards.PreTranslateMessage(key); }

void NoteWindow::RepaintNoteWindow(bool) {
    // The flag is ignored. Each call counts one repaint and repaints the preview pane.
    ++repaints;
    pane.Repaint();
}

void NoteWindow::ShowNotePane(bool showList) {
    if (showList) {
        // Before the cards hide, their selection is copied into the list. Going the other way, the
        // cards are shown first, then take the list's selection.
        SyncListSelectionFromCards(this);
        cards.hide();
        list.show();
        list.setFocus();
    } else {
        list.hide();
        cards.show();
        CardsFromList(this);
        cards.setFocus();
    }
}

void NoteWindow::RefreshScrollRange() {
    const int h = pane.height();
    // There is nothing to scroll when the pane is tall enough for the sketch, when there are no
    // notes, or when the current note is masked.
    const bool none = h >= kSketchHeight || Count(this) == 0 || MaskedNote(current);
    if (none) {
        scroll.SetScrollRange(0, 0);
        scroll.SetScrollPos(0);
        // Focus leaves a scroll bar that can no longer scroll.
        if (scroll.focused()) categories.setFocus();
    } else {
        // The range is the sketch's hidden height. A pane 100 pixels shorter than the sketch
        // scrolls from 0 to 100.
        scroll.SetScrollRange(0, kSketchHeight - h);
    }
}

void NoteWindow::ScrollPreview(ui::ScrollBar::Request request, int thumb) {
    const int h = pane.height();
    int pos = scroll.GetScrollPos();
    switch (request) {
        // A line is 10 pixels and a page is the pane's height. Thumb requests set the position
        // outright.
        case ui::ScrollBar::LineUp: pos -= 10; break;
        case ui::ScrollBar::LineDown: pos += 10; break;
        case ui::ScrollBar::PageUp: pos -= h; break;
        case ui::ScrollBar::PageDown: pos += h; break;
        case ui::ScrollBar::ThumbPosition:
        case ui::ScrollBar::ThumbTrack: pos = thumb; break;
    }
    // Example: at position 5, LineUp gives -5, which is clamped to 0.
    pos = std::clamp(pos, 0, std::max(0, kSketchHeight - h));
    // An unchanged position neither sets the bar nor repaints the pane.
    if (pos == scroll.GetScrollPos()) return;
    scroll.SetScrollPos(pos);
    pane.Repaint();
}

// ---- commands ------------------------------------------------------------------

void NoteWindow::ShowContextMenu(int x, int y) {
    // Each call builds a new menu and replaces the last. Item ids are routed to Command with code
    // 0.
    contextMenu =
        std::make_unique<mfc::CMenu>(this, "ContextMenu", [this](unsigned id) { Command(static_cast<int>(id), 0); });
    if (!contextMenu->LoadMenu(kNoteMenu)) AddMenuLines(*contextMenu, kMenus.at(kNoteMenu));
    // The Edit menu, 3 pixels below the point, for the right button.
    if (mfc::CMenu* edit = contextMenu->GetSubMenu(1)) {
        const NoteMenuState s = MenuStates();
        edit->EnableMenuItem(kCmdCopy, s.copy ? mfc::MF_ENABLED : mfc::MF_GRAYED);
        edit->EnableMenuItem(kCmdDelete, s.remove ? mfc::MF_ENABLED : mfc::MF_GRAYED);
        edit->EnableMenuItem(kCmdSelectAll, s.selectAll ? mfc::MF_ENABLED : mfc::MF_GRAYED);
        edit->TrackPopupMenu(mfc::TPM_LEFTALIGN | mfc::TPM_RIGHTBUTTON, x, y + 3);
    }
}

namespace {

// Holds a copy of the stored password and wipes it in the destructor. OK checks the typed text
// against it and ends the dialog only on a match.
class PasswordDialog : public mfc::CDialog {
public:
    PasswordDialog(NoteWindow* w, std::string stored)
        : CDialog("PasswordDialog", PasswordTemplate()), window_(w), stored_(std::move(stored)) {}
    ~PasswordDialog() override { Wipe(stored_.data(), stored_.size()); }
    bool OnInitDialog() override {
        SetDlgItemText(kIdPasswordName, window_->user);
        // Half the card view's client size, + 40 across, in the window's
        // client coordinates.
        setBounds(window_->left() + window_->cards.width() / 2 + 40, window_->top() + window_->cards.height() / 2,
                  width(), height());
        Item<mfc::CEdit>(kIdPassword).setFocus();
        return true;
    }
    void OnOK() override {
        mfc::CEdit& edit = Item<mfc::CEdit>(kIdPassword);
        // The typed text is cut to kMaxPassword bytes and lowercased before the check. Its copy is
        // wiped whatever the answer.
        std::string typed = edit.GetWindowText().substr(0, kMaxPassword);
        LowerPassword(typed);
        const bool ok = orvoui::VerifyUserPassword(stored_, typed);
        Wipe(typed.data(), typed.size());
        if (ok) {
            accepted_ = true;
            EndDialog(mfc::IDOK);
            return;
        }
        // The dialog stays open for another try, the typed text selected.
        mfc::ShowMessageBox(NoteText(kStrWrongPassword), NoteText(kStrPrivateRecords),
                            mfc::MB_OK | mfc::MB_ICONWARNING);
        edit.setFocus();
        edit.SetSel(0, -1);
    }
    // True only after a password that verified: an answer that ends the
    // dialog with OK otherwise (one given without pressing the button)
    // unlocks nothing.
    bool accepted() const { return accepted_; }

private:
    NoteWindow* window_;
    std::string stored_;
    bool accepted_ = false;
};

}  // namespace

bool NoteWindow::AskPassword() {
    // Without a model nothing can be unlocked, so the answer is no.
    if (!Valid(this)) return false;
    char buffer[256] = {};
    const bool has = NoteHasPassword(model, user, buffer);
    // The stored password moves into a string for the dialog, and both the buffer and the string
    // are wiped once done.
    std::string stored(buffer);
    Wipe(buffer, sizeof buffer);
    // With no stored password there is nothing to ask, so the answer is yes.
    if (!has) return true;
    PasswordDialog dialog(this, stored);
    // Both a closing OK and a verified password are needed.
    const bool accepted = dialog.DoModal() == mfc::IDOK && dialog.accepted();
    Wipe(stored.data(), stored.size());
    return accepted;
}

namespace {

void Activate(NoteWindow* w) {
    // The row comes from the list's caret, after the cards' selection has been copied in.
    SyncListSelectionFromCards(w);
    const int row = w->list.GetCaretIndex();
    if (row < 0 || row >= Count(w)) return;
    if (w->MaskedNote(row)) {
        // On a refusal the selection narrows to the row alone and the cards follow. The preview
        // keeps its note.
        if (!w->AskPassword()) {
            w->list.SetSel(-1, false);
            w->list.SetSel(row, true);
            w->list.SetCaretIndex(row);
            if (w->CardsShown()) CardsFromList(w);
            return;
        }
        // The verified note becomes the unlocked one.
        SetPrivateUnlocked(w->model, true, row);
    }
    w->SelectCurrentNote(row);
    if (w->CardsShown()) w->cards.Update(row);
}

void SelectionChanged(NoteWindow* w) {
    SyncListSelectionFromCards(w);
    const int row = w->list.GetCaretIndex();
    int unlocked = -1;
    if (IsPrivateUnlocked(w->model, &unlocked)) {
        // While the caret stays on the unlocked note nothing changes. Moving off locks it again
        // and redraws its card masked.
        if (row == unlocked) return;
        Lock(w);
        if (w->CardsShown()) w->cards.Update(unlocked);
    }
    // The preview follows the caret only when exactly one row is selected.
    if (w->list.GetSelCount() == 1 && row >= 0) w->SelectCurrentNote(row);
}

void CategoryChanged(NoteWindow* w) {
    // Picking the category already selected rebuilds nothing.
    if (!Valid(w) || w->categories.itemIndex() == NoteListSelectedCategory(w->model)) return;
    RebuildNotes(w);
    w->FillNoteList(0);
    FillCards(w);
}

void ContextMenuAtPoint(NoteWindow* w) { w->ShowContextMenu(w->contextPoint.x, w->contextPoint.y); }

// Rebuilds after a mode change.
void ModeChanged(NoteWindow* w) {
    // A mode change with no notes open keeps only the new flags.
    if (!Valid(w) || !w->model->open) return;
    RebuildNotes(w);
    w->FillNoteList(0);
    FillCards(w);
}

}  // namespace

void NoteWindow::Command(int id, int code) {
    // Without a model every command is ignored.
    if (!Valid(this)) return;
    switch (id) {
        // The list and the cards send the same notification codes, so one branch serves both.
        case kIdList:
        case kIdCards:
            if (code == kNotifyActivate)
                Activate(this);
            else if (code == kNotifySelChange)
                SelectionChanged(this);
            else if (code == kNotifyContextMenu)
                ContextMenuAtPoint(this);
            return;
        case kIdCategories:
            if (code == kNotifySelChange) CategoryChanged(this);
            return;
        case kCmdCopy: CopySelectedNote(); return;
        case kCmdDelete: DeleteSelectedNotes(); return;
        case kCmdSelectAll: SelectAllNotes(); return;
        case kCmdShowPrivate: ShowPrivateNotes(); return;
        case kCmdMaskPrivate: MaskPrivateNotes(); return;
        case kCmdHidePrivate: HidePrivateNotes(); return;
        // Ids not listed, such as the File and Help items, do nothing here.
        default: return;
    }
}

NoteMenuState NoteWindow::MenuStates() const {
    NoteMenuState s;
    const int count = Count(this);
    // With no notes every item stays disabled.
    if (count == 0) return s;
    const int selected = CardsShown() ? cards.GetSelectedCount() : list.GetSelCount();
    // Copy and delete need at least one note selected. Select all needs fewer than all: with 5
    // notes and 5 selected it is off.
    s.copy = s.remove = selected > 0;
    s.selectAll = selected < count;
    return s;
}

namespace {

// Opens the user's notes; a failure is told to the program (the window then
// shows no notes).
void OpenModel(NoteWindow* w, const std::string& userName) {
    const std::int32_t st = NoteListOpen(w->model, userName);
    // The failure goes to the program with the user, the status and the model's open failure text.
    // The window goes on with no notes.
    if (st != 0 && w->onNotesNotOpened) w->onNotesNotOpened(NoteFileNotOpened(userName, st, w->model->openFailure));
}

}  // namespace

void NoteWindow::SwitchNoteUser(const std::string& userName) {
    // Switching to the user whose notes are already open does nothing.
    if (!model || (model->open && userName == user)) return;
    CloseModel(this, false);
    Lock(this);
    OpenModel(this, userName);
    // The user is recorded before AskHasPassword, which reads it, and only the first 99 bytes are
    // kept.
    user = userName.substr(0, 99);
    userHasPassword = AskHasPassword(this);
    // A user with a password leaves show mode. With mask also off, private notes are hidden.
    if (showPrivate && userHasPassword) showPrivate = false;
    FillCategories(this);
    RebuildNotes(this);
    FillNoteList(0);
    FillCards(this);
    // Suspension ends only after the boxes and cards are refilled.
    suspended = false;
}

void NoteWindow::CloseNotesView() {
    // The view empties before the close, so nothing draws from a closing model. A failed save is
    // shown in a box.
    Suspend(this);
    CloseModel(this, false);
}

void NoteWindow::CloseNotesForSync(const std::string& userName) {
    // Only the shown user's notes are closed for a synchronisation.
    if (!Valid(this) || userName != user) return;
    current = 0;
    // The category position is kept so ReopenNotesAfterSync can select it again.
    keptCategory = NoteListSelectedCategory(model);
    Suspend(this);
    // A failed save goes to the synchronisation's log, not a box.
    CloseModel(this, true);
}

void NoteWindow::ReopenNotesAfterSync(const std::string& userName) {
    // Reopens only for the same user and only when the notes are closed.
    if (!Valid(this) || userName != user || model->open) return;
    const int position = keptCategory;
    OpenModel(this, user);
    userHasPassword = AskHasPassword(this);
    FillCategories(this);
    // The kept position is set in the combo before RebuildNotes reads the combo's index.
    categories.setItemIndex(position);
    RebuildNotes(this);
    FillNoteList(0);
    RepaintNoteWindow(true);
    FillCards(this);
    suspended = false;
}

void NoteWindow::ShowPrivateNotes() {
    // Each mode command returns early when already in its mode. Otherwise it clears the other
    // flag, so at most one flag is set, and rebuilds.
    if (showPrivate) return;
    showPrivate = true;
    maskPrivate = false;
    ModeChanged(this);
}

void NoteWindow::MaskPrivateNotes() {
    if (maskPrivate) return;
    maskPrivate = true;
    showPrivate = false;
    ModeChanged(this);
}

void NoteWindow::HidePrivateNotes() {
    if (!showPrivate && !maskPrivate) return;
    showPrivate = maskPrivate = false;
    ModeChanged(this);
}

void NoteWindow::CopySelectedNote() {
    if (!Valid(this)) return;
    SyncListSelectionFromCards(this);
    // The current note is what gets copied, and a masked one needs the password first.
    if (MaskedNote(current) && !AskPassword()) return;
    if (Count(this) > 0) (void)CopyNoteToClipboard(model, current, this);
}

void NoteWindow::DeleteSelectedNotes() {
    if (!Valid(this)) return;
    SyncListSelectionFromCards(this);
    if (Count(this) == 0) return;
    // A note file no save could write takes no deletion: refused at once,
    // with the reason, rather than taken now and lost at the close.
    if (!model->readOnly.empty()) {
        mfc::ShowMessageBox(model->readOnly, "Notes", mfc::MB_OK | mfc::MB_ICONERROR);
        return;
    }
    const std::vector<int> rows = list.GetSelItems();
    if (rows.empty()) return;
    // Any selected private note other than the unlocked one asks first.
    if (std::any_of(rows.begin(), rows.end(), [this](int row) { return MaskedNote(row); }) && !AskPassword()) return;
    if (mfc::ShowMessageBox(NoteText(kStrDeleteQuestion), NoteText(kStrDeleteTitle),
                            mfc::MB_OKCANCEL | mfc::MB_ICONQUESTION) != mfc::IDOK)
        return;
    // Cards are removed from the highest index down, so each index still names the same card when
    // it is removed.
    if (CardsShown())
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) cards.DeleteCard(*it, false);
    for (int row : rows) (void)DeleteNoteAt(model, row);
    const int last = rows.back();
    RebuildNotes(this);
    // The list reselects the last row's index when it still exists, else row 0. With 5 notes and
    // rows 1 and 3 deleted, 3 notes remain, so it goes to row 0.
    FillNoteList(last < Count(this) ? last : 0);
    FillCards(this);
    if (CardsShown()) {
        // The cards are refilled, then take the list's new selection and focus.
        CardsFromList(this);
        cards.setFocus();
    }
}

void NoteWindow::SelectAllNotes() {
    if (!Valid(this) || Count(this) == 0) return;
    // SetSel(-1, true) selects every row of the list.
    if (CardsShown())
        cards.SelectAllCards(true, true);
    else
        list.SetSel(-1, true);
}

}  // namespace orvo::notepad
