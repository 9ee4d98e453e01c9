// The owner-drawn list box and the scroll bar.
#include "platform/desktop/ui/owner_draw_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"

namespace orvo::ui {
namespace {

class OwnerList : public ::testing::Test {
protected:
    void SetUp() override {
        form.create();
        form.showForm();
        list.setBounds(0, 0, 100, 40);  // three rows of 13 show
        list.rowHeight = 13;
        // Six rows holding 10 to 60, so the value of row i is (i + 1) * 10.
        for (int i = 1; i <= 6; ++i) list.AddString(i * 10);
        list.onSelChange = [this] { events.push_back("sel"); };
        list.onEnter = [this] { events.push_back("enter"); };
        list.onRightButton = [this](int x, int y) {
            events.push_back("right " + std::to_string(x) + "," + std::to_string(y));
        };
        // The owner draws "v" plus the value and masks the row holding 30. It records a row as
        // painted only when it gets a canvas, so text lookups and the dump leave painted alone.
        list.onDrawItem = [this](graphics::Canvas* c, const OwnerDrawListBox::DrawItem& item) {
            OwnerDrawListBox::Drawn d;
            d.texts.push_back("v" + std::to_string(item.value));
            d.masked = item.value == 30;
            if (c) painted.push_back(item.row);
            return d;
        };
    }
    Form form{"F"};
    OwnerDrawListBox list{&form, "1004"};
    std::vector<std::string> events;
    std::vector<int> painted;
};

TEST_F(OwnerList, CodeSelectsSilentlyAPersonNotifies) {
    list.SetSel(1, true);
    list.SetSel(4, true);
    EXPECT_EQ((std::vector<int>{1, 4}), list.GetSelItems());
    // Row 6 is past the last row, which is 5.
    EXPECT_FALSE(list.SetSel(6, true));
    EXPECT_TRUE(events.empty());
    struct Step {
        int row;
        bool ctrl, shift;
        std::vector<int> selected;
    } steps[] = {{2, false, false, {2}},
                 {5, true, false, {2, 5}},
                 {2, true, false, {5}},
                 {3, false, true, {2, 3}}};  // the anchor: the last click
    // A plain click on 2 gives {2}, and Ctrl on 5 adds it. Ctrl on 2 toggles it off but makes 2
    // the anchor, so Shift on 3 then selects 2..3.
    for (const Step& s : steps) {
        MouseInfo m;
        m.item = s.row;
        m.shift.ctrl = s.ctrl;
        m.shift.shift = s.shift;
        ASSERT_TRUE(list.mouseDown(m));
        EXPECT_EQ(s.selected, list.GetSelItems()) << s.row;
    }
    // One notification per click; the code selections above added none.
    EXPECT_EQ(4u, events.size());
    EXPECT_EQ(3, list.GetCaretIndex());
    // The keys: Down moves the caret (and scrolls), Enter is reported.
    list.keyDown(VK_END);
    // End moves the caret from 3 to the last row, 5, as a plain selection, and scrolls the list so
    // the top is 5 - 3 + 1 = 3.
    EXPECT_EQ((std::vector<int>{5}), list.GetSelItems());
    EXPECT_EQ(3, list.GetTopIndex());
    list.keyDown(VK_RETURN);
    MouseInfo right;
    right.button = MouseButton::Right;
    right.x = 5, right.y = 7;
    list.mouseDown(right);
    // Enter and the right click each add one event, and the right click leaves the selection as it
    // was.
    EXPECT_EQ("enter", events[events.size() - 2]);
    EXPECT_EQ("right 5,7", events.back());
    // The driver's rows: "#N", a drawn text, "+" adds.
    EXPECT_EQ(Drive::Done, list.selectRow(RowRef::Parse("v20")));
    EXPECT_EQ(Drive::Done, list.selectRow(RowRef::Parse("+#0")));
    EXPECT_EQ((std::vector<int>{0, 1}), list.GetSelItems());
    EXPECT_EQ(Drive::Refused, list.selectRow(RowRef::Parse("v99")));
}

TEST_F(OwnerList, PaintsTheShownRowsAndDumpsWhatTheOwnerDrew) {
    int erased = 0;
    list.onEraseBelow = [&erased](graphics::Canvas&, const graphics::Rect& r) { erased = r.height(); };
    graphics::Bitmap b(100, 40);
    graphics::Canvas c(b);
    list.PaintTo(c);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), painted);  // the fourth row partly shown
    // The rows reach y 52, past the height of 40, so nothing is erased.
    EXPECT_EQ(0, erased);
    list.ResetContent();
    list.AddString(-1);
    list.PaintTo(c);
    EXPECT_EQ(40 - 13, erased);
    // The rows now hold -1, 20 and 30, so row 2 is the masked one.
    for (int i = 2; i <= 3; ++i) list.AddString(i * 10);
    list.SetSel(2, true);
    list.SetCaretIndex(2);
    const std::string dump = DumpText(form);
    EXPECT_NE(std::string::npos, dump.find("OwnerDrawList 1004 rows=3 selected=1")) << dump;
    EXPECT_NE(std::string::npos, dump.find("row 2 \"v30\" masked selected focused")) << dump;
}

TEST(ScrollBar, RangePositionAndRequests) {
    Form form{"F"};
    form.create();
    form.showForm();
    ScrollBar bar{&form, "1009"};
    std::vector<int> requests;
    // Each request is recorded as request * 1000 + thumb, so ThumbTrack (5) with thumb 42 gives
    // 5042.
    bar.onScroll = [&](ScrollBar::Request r, int thumb) { requests.push_back(r * 1000 + thumb); };
    EXPECT_FALSE(bar.ArrowsEnabled());
    // With the default range 0..0 the arrows are off and requests are refused.
    EXPECT_FALSE(bar.Scroll(ScrollBar::LineDown));
    bar.SetScrollRange(0, 100);
    // SetScrollPos does not clamp; only SetScrollRange does.
    bar.SetScrollPos(70);
    EXPECT_TRUE(bar.Scroll(ScrollBar::ThumbTrack, 42));
    EXPECT_EQ((std::vector<int>{5042}), requests);
    bar.SetScrollRange(0, 50);
    EXPECT_EQ(50, bar.GetScrollPos());  // kept inside the new range
    bar.SetScrollRange(0, 0);
    EXPECT_EQ(0, bar.GetScrollPos());
    EXPECT_EQ("no range", bar.dumpState());
}

}  // namespace
}  // namespace orvo::ui
