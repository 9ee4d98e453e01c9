/*
 * Checks Parse against a table holding one option of each kind, the exact texts of its usage
 * errors, the rules for help and for rest, OnlyThese, and which texts Integer accepts or refuses.
 */
#include "platform/base/cmdline/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo::cmdline {
namespace {

// One option of each Takes kind, shared by the tests below.
const ParseRules kRules{
    {{"--to", Takes::One}, {"--attach", Takes::Each}, {"--database", Takes::Words}, {"--store", Takes::Nothing}}};

TEST(CmdlineParse, ReadsEachKindOfOption) {
    // The first "--" ends the options, so the final "--to" is a word. Sequence holds five steps
    // (--to, --attach, --store, --attach, --database), with the second --attach at index 3.
    Args a = Parse(
        {"deliver", "--to", "bob", "--attach", "a", "--store", "--attach=b", "--database", "X", "Y", "--", "--to"},
        kRules);
    EXPECT_EQ(a.words(), (std::vector<std::string>{"deliver", "--to"}));
    EXPECT_EQ(a.Value("--to"), "bob");
    EXPECT_EQ(a.Values("--attach"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a.Values("--database"), (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(a.Has("--store"));
    EXPECT_FALSE(a.Has("--cc"));
    EXPECT_EQ(a.Value("--cc", "none"), "none");
    EXPECT_FALSE(a.help());
    ASSERT_EQ(a.Sequence().size(), 5u);
    EXPECT_EQ(a.Sequence()[3].first, "--attach");
    EXPECT_EQ(a.Sequence()[3].second, std::vector<std::string>{"b"});
    // A list taken whole when it comes again; a negative number is a word.
    a = Parse({"--database", "A", "--database", "B", "-1", "-"}, kRules);
    EXPECT_EQ(a.Values("--database"), (std::vector<std::string>{"A", "B", "-1", "-"}));
}

TEST(CmdlineParse, WrongCommandLinesNameTheWord) {
    // Each message names the word at fault. "--to -h" needs a value because -h looks like an
    // option, and "--attach" needs one because only a Words option may take none.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--to", "bob", "--to", "fred"}, "--to is given twice"},
        {{"--to=bob", "--to", "fred"}, "--to is given twice"},
        {{"--no-such-flag"}, "unknown option --no-such-flag"},
        {{"-q"}, "unknown option -q"},
        {{"--no-such-flag=3"}, "unknown option --no-such-flag"},
        {{"--to"}, "--to needs a value"},
        {{"--to", "--store"}, "--to needs a value"},
        {{"--to", "-h"}, "--to needs a value"},
        {{"--attach"}, "--attach needs a value"},
        {{"--store=1"}, "--store takes no value"},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.args, kRules);
            // Reached only when Parse returned without throwing.
            ADD_FAILURE() << c.message;
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(CmdlineParse, HelpStopsAndRestIsLeftWhole) {
    EXPECT_TRUE(Parse({"list", "--help"}, kRules).help());
    // Help ends the reading before the unknown option is seen, so nothing is thrown.
    EXPECT_TRUE(Parse({"-h", "--no-such-flag-after"}, kRules).help());
    // "--" makes "--help" a word.
    EXPECT_FALSE(Parse({"--", "--help"}, kRules).help());

    // With a word limit of 1, everything after "sync" is left whole, so the second --user is not
    // refused as a repeat and the unknown --type is not refused.
    ParseRules global{{{"--user", Takes::One}}, 1};
    Args a = Parse({"--user", "Ann", "sync", "--user", "x", "--type", "2"}, global);
    EXPECT_EQ(a.Value("--user"), "Ann");
    EXPECT_EQ(a.words(), std::vector<std::string>{"sync"});
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"--user", "x", "--type", "2"}));

    ParseRules driver{{{"--host", Takes::One}, {"--drop", Takes::Nothing}}, static_cast<std::size_t>(-1), true};
    // With passUnknown, each unknown option keeps the words after it, even "1000=box" and "Next
    // >", up to the known --host or --drop.
    a = Parse({"--fill", "1000=box", "--host", "H", "--answer", "Next >", "--pick", "a", "b", "--drop"}, driver);
    EXPECT_EQ(a.Value("--host"), "H");
    EXPECT_TRUE(a.Has("--drop"));
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"--fill", "1000=box", "--answer", "Next >", "--pick", "a", "b"}));
    // Words after an unknown option go to rest, never to words.
    EXPECT_TRUE(a.words().empty());
}

TEST(CmdlineParse, OnlyTheseNamesTheStrayOption) {
    Args a = Parse({"--to", "x", "--store"}, kRules);
    EXPECT_NO_THROW(a.OnlyThese({"--to", "--store"}, "send"));
    try {
        a.OnlyThese({"--to"}, "receive");
        ADD_FAILURE();
    } catch (const UsageError& e) {
        EXPECT_EQ(std::string(e.what()), "--store is not an option of receive");
    }
}

TEST(CmdlineInteger, AcceptsOnlyWholeNumbersInRange) {
    // Base 0 reads "0x" as hexadecimal but "017" as decimal. The 20-digit text overflows
    // from_chars, and 2^63 is accepted only with a minus, as the smallest long long.
    const struct {
        const char* text;
        long long lo, hi;
        int base;
        std::optional<long long> want;
    } cases[] = {
        {"42", 0, 100, 10, 42},
        {"-7", -10, 10, 10, -7},
        {"0x1F", 0, 100, 0, 31},
        {"017", 0, 100, 0, 17},
        {"ff", 0, 0xFFFF, 16, 255},
        {"101", 0, 100, 10, std::nullopt},
        {"-1", 0, 100, 10, std::nullopt},
        {"", 0, 100, 10, std::nullopt},
        {"-", 0, 100, 10, std::nullopt},
        {"+5", 0, 100, 10, std::nullopt},
        {" 5", 0, 100, 10, std::nullopt},
        {"5x", 0, 100, 10, std::nullopt},
        {"--5", -100, 100, 10, std::nullopt},
        {"99999999999999999999", 0, INT64_MAX, 10, std::nullopt},
        {"-9223372036854775808", INT64_MIN, 0, 10, INT64_MIN},
        {"9223372036854775808", 0, INT64_MAX, 10, std::nullopt},
    };
    // A wrong result is reported with the text that produced it.
    for (const auto& c : cases) EXPECT_EQ(Integer(c.text, c.lo, c.hi, c.base), c.want) << c.text;
}

}  // namespace
}  // namespace orvo::cmdline
