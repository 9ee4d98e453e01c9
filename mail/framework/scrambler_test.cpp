/*
 * Tests the password scrambler under the built-in setting and a second setting with a reversed
 * permutation. ScramblePassword turns a password into a text of '#'-prefixed decimal fields, and
 * UnscramblePassword reads that text back. The tests check the round trip for each length and byte
 * value, that bytes past the 32nd are dropped, and a fixed built-in output that stored passwords
 * rely on. They also check that the C library's rand sequence is left alone, that malformed text
 * reads back empty, and that a setting whose permutation is not one is refused with
 * std::invalid_argument.
 */
#include "mail/framework/scrambler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"

namespace orvo::mail {
namespace {

// A second valid setting with a different seed and the reversed order, so a test can show that the
// output depends on the setting.
ScramblerSetting OtherSetting() {
    ScramblerSetting s;
    s.seed = 12345;
    // iota over reverse iterators writes 0 into the last slot and counts up towards the front.
    std::iota(s.permutation.rbegin(), s.permutation.rend(), 0);  // 31, 30, ..., 0
    return s;
}

// Checks the stored form: "#" and a value 0..255, 32 times.
void ExpectScrambledForm(const std::string& text) {
    // Each field is a '#' followed by at least one digit. An ASSERT failure returns from this
    // helper only, not from the calling test.
    std::size_t fields = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        ASSERT_EQ(text[i], '#') << text;
        ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // An empty digit run, as in "##" or a trailing "#", stops here before stoi, which would
        // throw on empty text.
        ASSERT_GT(i, start) << text;
        // A field above 255 would not fit one byte.
        ASSERT_LE(std::stoi(text.substr(start, i - start)), 255) << text;
        ++fields;
    }
    // The field count does not depend on the password's length: a 1-byte password still gives 32
    // fields.
    EXPECT_EQ(fields, 32u) << text;
}

TEST(Scrambler, RoundTripsEveryLengthUpTo32) {
    for (const ScramblerSetting& setting : {ScramblerSetting::BuiltIn(), OtherSetting()}) {
        for (std::size_t len = 1; len <= 32; ++len) {
            for (std::uint32_t seed = 1; seed <= 8; ++seed) {
                // The pattern seed mixes the run and the length. For example, len 5 and seed 2
                // give 2*97+5 = 199, so each case gets different content.
                auto bytes = testing::PatternBytes(len, seed * 97 + static_cast<std::uint32_t>(len));
                std::string password(bytes.begin(), bytes.end());
                // Zero bytes are replaced, matching the byte loop below, which starts at 1.
                for (char& c : password)
                    if (c == '\0') c = 'z';
                const std::string scrambled = ScramblePassword(password, setting);
                ExpectScrambledForm(scrambled);
                EXPECT_EQ(UnscramblePassword(scrambled, setting), password) << len;
            }
        }
    }
    // Every byte value at every position.
    for (int b = 1; b < 256; ++b) {
        // A 32-byte run of one value puts that value at every position, so each of bytes 1..255 is
        // tried at each of the 32 positions.
        const std::string password(32, static_cast<char>(b));
        const auto s = ScramblerSetting::BuiltIn();
        EXPECT_EQ(UnscramblePassword(ScramblePassword(password, s), s), password) << b;
    }
    // The empty password gives empty text rather than 32 fields, and empty text reads back as
    // empty.
    EXPECT_EQ(ScramblePassword("", ScramblerSetting::BuiltIn()), "");
    EXPECT_EQ(UnscramblePassword("", ScramblerSetting::BuiltIn()), "");
}

TEST(Scrambler, LongerPasswordsAreCutTo32) {
    const auto s = ScramblerSetting::BuiltIn();
    const std::string p40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    // The 8 bytes past the 32nd leave no trace in the output.
    EXPECT_EQ(ScramblePassword(p40, s), ScramblePassword(p40.substr(0, 32), s));
    EXPECT_EQ(UnscramblePassword(ScramblePassword(p40, s), s), p40.substr(0, 32));
}

TEST(Scrambler, BuiltInValueIsStable) {
    // Passwords stored by earlier runs must stay readable: the built-in
    // setting gives exactly this text.
    const std::string stored = ScramblePassword("secret", ScramblerSetting::BuiltIn());
    // Any change to the built-in seed, permutation or scrambling steps changes this text and makes
    // passwords already stored unreadable.
    EXPECT_EQ(
        stored,
        "#74#86#4#70#152#14#195#160#190#223#44#91#252#90#156#0#175#21#244#228#238#15#1#178#227#25#131#143#8#57#162#124");
    EXPECT_NE(ScramblePassword("secret", OtherSetting()), stored);
}

// The two rand values are taken after seeding with 4242. After reseeding with 4242, a scramble and
// an unscramble must still leave rand giving the same two values, so neither call may draw on the
// C library's shared generator.
TEST(Scrambler, LeavesTheCLibraryRandomSequenceAlone) {
    std::srand(4242);
    const int first = std::rand();
    const int second = std::rand();
    std::srand(4242);
    const std::string t = ScramblePassword("password", ScramblerSetting::BuiltIn());
    EXPECT_EQ(UnscramblePassword(t, ScramblerSetting::BuiltIn()), "password");
    EXPECT_EQ(std::rand(), first);
    EXPECT_EQ(std::rand(), second);
}

TEST(Scrambler, MalformedTextGivesAnEmptyPassword) {
    const auto s = ScramblerSetting::BuiltIn();
    std::string tooMany;
    // 33 fields is one more than the 32 a password fills.
    for (int i = 0; i < 33; ++i) tooMany += "#1";
    // The bad texts cover leading text, values over 255, a minus sign, empty fields, a non-digit,
    // spaces, a value too big for 64 bits, and 2^32+1, which would become 1 if it were cut to 32
    // bits.
    const std::vector<std::string> bad = {
        "x#1#2",       "#256",  "#-1", "#1#-2", "#", "##", "#12a", "#1 #2", "# 1", "#99999999999999999999999",
        "#4294967297", tooMany,
    };
    for (const auto& text : bad) EXPECT_EQ(UnscramblePassword(text, s), "") << text;
    // Fewer than 32 values is not malformed: the missing ones count as 0.
    // The last value of "secret" only carries padding, so the password
    // still reads back without it.
    std::string full = ScramblePassword("secret", s);
    // Erasing from the last '#' removes only the 32nd field and leaves 31.
    full.erase(full.rfind('#'));
    EXPECT_EQ(UnscramblePassword(full, s), "secret");
}

TEST(Scrambler, RefusesASettingThatIsNotAPermutation) {
    ScramblerSetting s = ScramblerSetting::BuiltIn();
    EXPECT_TRUE(s.IsValid());
    // A duplicated entry means one index in 0..31 no longer appears.
    s.permutation[3] = s.permutation[4];
    EXPECT_FALSE(s.IsValid());
    // Both directions check the setting and throw before doing any work.
    EXPECT_THROW(ScramblePassword("x", s), std::invalid_argument);
    EXPECT_THROW(UnscramblePassword("#1", s), std::invalid_argument);
    // A value of 32 lies outside 0..31 and is refused as well.
    s.permutation[3] = 32;
    EXPECT_FALSE(s.IsValid());
}

}  // namespace
}  // namespace orvo::mail
