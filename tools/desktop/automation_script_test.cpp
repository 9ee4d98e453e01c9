// The script language of orvo-desktop --automation: what a line reads as,
// the reasons a line is refused, and how values print. Running scripts on
// a module is tested end to end with the expense module.
#include "tools/desktop/automation_script.h"

#include <gtest/gtest.h>

namespace orvo::desktop {
namespace {

using namespace com;

// Covers the three statement kinds and what each keeps: Keep fills name and value, while Put and
// Eval fill target. A number with a fractional part, 2500.125, is not marked integer.
TEST(AutomationScript, LinesReadAsStatements) {
    ScriptLine l;
    std::string why;
    ASSERT_TRUE(ParseScriptLine(R"(item = Pim.AddExpenseItem("Paris", 2500.125))", l, why)) << why;
    EXPECT_EQ(l.kind, ScriptLine::Kind::Keep);
    EXPECT_EQ(l.name, "item");
    ASSERT_FALSE(l.value.literal);
    EXPECT_EQ(l.value.chain.head, "Pim");
    ASSERT_EQ(l.value.chain.steps.size(), 1u);
    const ScriptStep& add = l.value.chain.steps[0];
    EXPECT_EQ(add.member, "AddExpenseItem");
    EXPECT_TRUE(add.call);
    ASSERT_EQ(add.args.size(), 2u);
    EXPECT_TRUE(add.args[0].isText);
    EXPECT_EQ(add.args[0].text, "Paris");
    EXPECT_FALSE(add.args[1].isText);
    EXPECT_EQ(add.args[1].number, 2500.125);
    EXPECT_FALSE(add.args[1].integer);

    // Spaces around the line are ignored, and a doubled quote inside a text reads as one quote.
    ASSERT_TRUE(ParseScriptLine(R"(  item.Vendor = "say ""hi""" )", l, why)) << why;
    EXPECT_EQ(l.kind, ScriptLine::Kind::Put);
    EXPECT_EQ(l.target.head, "item");
    EXPECT_EQ(l.target.steps.back().member, "Vendor");
    EXPECT_EQ(l.value.value.text, "say \"hi\"");

    // A negative whole number like -1 is marked integer, and a member written without brackets,
    // Amount, is not a call.
    ASSERT_TRUE(ParseScriptLine("Pim.ExpenseItems(\"All\").Item(-1).Amount", l, why)) << why;
    EXPECT_EQ(l.kind, ScriptLine::Kind::Eval);
    ASSERT_EQ(l.target.steps.size(), 3u);
    EXPECT_EQ(l.target.steps[1].args[0].number, -1);
    EXPECT_TRUE(l.target.steps[1].args[0].integer);
    EXPECT_FALSE(l.target.steps[2].call);

    // A bare number after "=" reads as a literal, and 3e9 is not marked integer.
    ASSERT_TRUE(ParseScriptLine("n = 3e9", l, why));
    EXPECT_TRUE(l.value.literal);
    EXPECT_FALSE(l.value.value.integer);
    // A lone carriage return counts as an empty line, like a blank line or a remark.
    for (const char* nothing : {"", "   ", "' a remark", "\r"}) {
        ASSERT_TRUE(ParseScriptLine(nothing, l, why)) << nothing;
        EXPECT_EQ(l.kind, ScriptLine::Kind::Nothing) << nothing;
    }
}

// The reasons are compared as exact strings, so rewording a message in the reader means changing
// it here too.
TEST(AutomationScript, LinesThatCannotBeRead) {
    struct {
        const char* line;
        const char* why;
    } cases[] = {{"Pim.CustomCurrency(\"x)", "a text without its closing quote"},
                 {"Pim.", "a name expected"},
                 {"4 = Pim", "a name expected"},
                 {"Pim.Item(1", "\")\" expected"},
                 {"Pim.Item(1,)", "a value expected"},
                 {"Pim.Item(x)", "a value expected"},
                 {"item =", "nothing after \"=\""},
                 {"item = -", "a value expected"},
                 {"Pim.Count 4", "the line goes on after its statement"}};
    for (const auto& c : cases) {
        ScriptLine l;
        std::string why;
        EXPECT_FALSE(ParseScriptLine(c.line, l, why)) << c.line;
        EXPECT_EQ(why, c.why) << c.line;
    }
}

TEST(AutomationScript, ValuesPrint) {
    EXPECT_EQ(ScriptValueText(VarR8(2500.12)), "2500.12");
    // Shows the 15-significant-digit limit: 1/3 prints with fifteen 3s.
    EXPECT_EQ(ScriptValueText(VarR8(1.0 / 3)), "0.333333333333333");
    EXPECT_EQ(ScriptValueText(VarI4(-15)), "-15");
    EXPECT_EQ(ScriptValueText(VARIANT{}), "(empty)");
    // An ANSI text is printed converted to UTF-8.
    VARIANT t = VarBstr(AllocAnsi("caf\xE9"));
    EXPECT_EQ(ScriptValueText(t), "caf\xC3\xA9");
    VariantClear(&t);
    VARIANT o;
    o.vt = VT_DISPATCH;
    EXPECT_EQ(ScriptValueText(o), "(nothing)");
}

}  // namespace
}  // namespace orvo::desktop
