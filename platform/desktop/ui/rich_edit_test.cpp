/*
 * Checks the rich edit's file loading, change events and read-only typing, the dump lines of a
 * rich edit, a bevel, a button cursor and a minimized application, and that the dump renders the
 * stored bytes in whatever system code page is set.
 */
#include "platform/desktop/ui/rich_edit.h"

#include <gtest/gtest.h>

#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/bevel.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::ui {
namespace {

class TRichEditHost : public Form {
public:
    TRichEditHost() : Form("TRichEditHost") { caption = "Host"; }
    RichEdit RichEdit1{this, "RichEdit1"};
    Bevel Bevel1{this, "Bevel1", Bevel::Shape::TopLine};
    Button Button1{this, "Button1", "Go"};
};

TEST(RichEdit, TakesAFilesBytesAndRefusesTypingWhenReadOnly) {
    testing::ScratchDir dir("rich");
    // The explicit length keeps the embedded zero byte that a plain C string would stop at.
    const std::string bytes = std::string("line one\r\n\xB9\xD8 \0 end", 17);
    testing::WriteAll(dir / "a.txt", bytes);
    TRichEditHost f;
    f.showForm();
    int changes = 0;
    f.RichEdit1.onChange = [&] { ++changes; };
    ASSERT_TRUE(f.RichEdit1.loadFromFile((dir / "a.txt").string()));
    EXPECT_EQ(f.RichEdit1.text(), bytes);
    EXPECT_EQ(changes, 1);
    // Reloading the same bytes is no change, so the count stays at one.
    EXPECT_TRUE(f.RichEdit1.loadFromFile((dir / "a.txt").string()));
    EXPECT_EQ(changes, 1);  // the same text: no change
    EXPECT_FALSE(f.RichEdit1.loadFromFile((dir / "missing.txt").string()));
    EXPECT_EQ(f.RichEdit1.text(), bytes);

    f.RichEdit1.readOnly = true;
    EXPECT_FALSE(f.RichEdit1.type("x"));
    f.RichEdit1.readOnly = false;
    EXPECT_TRUE(f.RichEdit1.type("x"));
    EXPECT_EQ(f.RichEdit1.text(), "x");
}

TEST(RichEdit, DumpShowsFontScrollBarsBevelsCursorAndMinimisedApplication) {
    Application app;
    auto* f = app.createForm<TRichEditHost>();
    f->RichEdit1.readOnly = true;
    f->RichEdit1.scrollBars = ScrollBars::Vertical;
    f->RichEdit1.fontName = "Arial";
    // The dump escapes the carriage return and line feed as \r\n.
    f->RichEdit1.setText("a\r\nb");
    f->Button1.cursor = Cursor::HandPoint;
    f->showForm();
    app.minimize();
    EXPECT_EQ(DumpText(app),
              "Application minimized\n"
              "Form TRichEditHost \"Host\"\n"
              "  RichEdit RichEdit1 font=\"Arial\" readOnly scrollBars=Vertical text=\"a\\r\\nb\"\n"
              "  Bevel Bevel1 shape=TopLine lowered\n"
              "  Button Button1 \"Go\" cursor=HandPoint\n");
    int restored = 0;
    app.onRestore = [&] { ++restored; };
    // The second restore, with the application no longer minimized, fires nothing.
    app.restore();
    app.restore();
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(app.minimized());
}

// In a double-byte system code page the dump shows the page's characters.
TEST(RichEdit, DumpFollowsTheSystemCodePage) {
    // Its destructor puts code page 1252 back even when an expectation fails, so later tests are
    // unaffected.
    struct Restore {
        ~Restore() { text::SetSystemCodePage(1252); }
    } restore;
    TRichEditHost f;
    f.RichEdit1.setText("\xB9\xD8\xB1\xD5");
    // The page is switched after setText: the stored bytes stay the same, and only the dump's
    // reading of them changes.
    text::SetSystemCodePage(936);
    EXPECT_NE(DumpText(f).find("text=\"关闭\""), std::string::npos) << DumpText(f);
}

}  // namespace
}  // namespace orvo::ui
