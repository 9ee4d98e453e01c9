// The directory's orders and field rules, on bytes alone.
#include "postoffice/storage/directory_format.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo::postoffice {
namespace {

// A stored name from 'Last, First' text: the comma becomes the zero.
std::string FmtStored(const std::string& last, const std::string& first = "") {
    // Appending the char '\0' keeps the zero inside the string's size, so FmtStored("Reed") is 5
    // bytes and FmtStored("Reed", "Alma") is 10.
    std::string s = last + '\0';
    if (!first.empty()) s += first + '\0';
    return s;
}

int FmtOrder(const std::string& a, const std::string& b) {
    // CompareStoredNames returns the first byte difference, not just its sign. 'Reed, Alma'
    // against 'Reeder' differs at byte 4 as 0 - 'E' = -69, and the fold turns that into -1.
    const int c =
        CompareStoredNames(reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<std::uint32_t>(a.size()),
                           reinterpret_cast<const std::uint8_t*>(b.data()), static_cast<std::uint32_t>(b.size()));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

TEST(DirectoryOrder, StoredNamesSortByTheCharacterRuleAndShorterFirst) {
    struct Case {
        std::string a, b;
        int order;
    };
    // The byte cases go through NameOrderValue. 0xC9 becomes 201 - 256 = -55, below 'A' (65). 0xE9
    // becomes -23, below the zero byte. 0x80 is -128, the smallest of all.
    const Case cases[] = {
        {FmtStored("Reed"), FmtStored("Reed", "Alma"), -1},    // shorter first
        {FmtStored("Reed", "Alma"), FmtStored("Reeder"), -1},  // the zero after the last part sorts first
        {FmtStored("reed", "alma"), FmtStored("Reed", "Alma"), 0},
        {FmtStored("\xC9mile"), FmtStored("Adams"), -1},  // 0x80 and above before every ASCII byte
        {FmtStored("Ab\xE9"), FmtStored("Ab"), -1},       // ... the zero included
        {FmtStored("\x80"), FmtStored("\xFF"), -1},       // signed: 0x80 is the smallest
        {FmtStored("Zed"), FmtStored("zed"), 0},
        {FmtStored("a_b"), FmtStored("A^b"), 1},  // '_' 0x5F after '^' 0x5E
        {FmtStored("a{"), FmtStored("AZ"), 1},    // '{' stays above the letters
        {FmtStored("Mary", "Ann"), FmtStored("Mary", "Anne"), -1},
    };
    // Each pair is checked in both orders, so a wrong sign in only one direction fails, and an
    // equal pair must give 0 both ways.
    for (const Case& c : cases) {
        EXPECT_EQ(FmtOrder(c.a, c.b), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(FmtOrder(c.b, c.a), -c.order) << c.b << " / " << c.a;
    }
}

TEST(DirectoryOrder, CountsSplitIntoTheLowPartAndTheRest) {
    struct Case {
        std::uint32_t total;
        std::uint16_t low;
        std::uint32_t rest;
    };
    // The cases sit around the split: 65535 is the first total with a full low part and no rest,
    // and 65536 is the first with a rest of 1.
    const Case cases[] = {
        {0, 0, 0}, {65534, 65534, 0}, {65535, 0xFFFF, 0}, {65536, 0xFFFF, 1}, {493214, 0xFFFF, 493214 - 65535}};
    for (const Case& c : cases) {
        EXPECT_EQ(CountLowPart(c.total), c.low) << c.total;
        EXPECT_EQ(CountRest(c.total), c.rest) << c.total;
        EXPECT_EQ(CountLowPart(c.total) + CountRest(c.total), c.total) << c.total;
    }
}

TEST(DirectoryOrder, PrefixSlotsAreLettersAndOneSlotForTheRestUpTo0x7F) {
    struct Case {
        std::uint8_t c;
        int slot;
    };
    // Each boundary is tried from both sides: '@' (0x40) sits just below 'A', and '[' (0x5B) just
    // above 'Z' falls into slot 26. 0x7F is the last byte with a slot, and 0x80 the first without
    // one.
    const Case cases[] = {{'A', 0},  {'a', 0},  {'z', 25}, {'Z', 25}, {'[', 26}, {'~', 26},  {0x7F, 26},
                          {'@', -1}, {'0', -1}, {' ', -1}, {',', -1}, {0, -1},   {0x80, -1}, {0xE9, -1}};
    for (const Case& c : cases) EXPECT_EQ(PrefixSlotOf(c.c), c.slot) << static_cast<int>(c.c);
}

TEST(DirectoryOrder, ReferencesSortByKeysThenKindClassThenName) {
    // By name alma sorts before zed. In each case where zed carries the smaller keys, the keys
    // must win against the names.
    const std::string alma = FmtStored("Reed", "Alma"), zed = FmtStored("Zed");
    auto order = [](ReferenceKeys a, const std::string& an, ReferenceKeys b, const std::string& bn) {
        const int c = CompareReferences(
            a, reinterpret_cast<const std::uint8_t*>(an.data()), static_cast<std::uint32_t>(an.size()), b,
            reinterpret_cast<const std::uint8_t*>(bn.data()), static_cast<std::uint32_t>(bn.size()));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    struct Case {
        ReferenceKeys a;
        const std::string* an;
        ReferenceKeys b;
        const std::string* bn;
        int order;
    };
    // The fields are key32, key16 and kind in that order. The last case has kinds 3 and 2, both of
    // class 2, and the same name, so the pair compares equal.
    const Case cases[] = {
        {{1, 9, 9}, &zed, {2, 0, 0}, &alma, -1},            // the 32-bit key first
        {{0x80000000u, 0, 0}, &alma, {1, 0, 0}, &alma, 1},  // unsigned
        {{5, 1, 2}, &zed, {5, 2, 0}, &alma, -1},            // then the 16-bit key
        {{5, 5, 0}, &zed, {5, 5, 1}, &alma, -1},            // kind 0 before 1
        {{5, 5, 1}, &zed, {5, 5, 2}, &alma, -1},            // 1 before 2 and above
        {{5, 5, 2}, &zed, {5, 5, 200}, &alma, 1},           // 2 and above alike: the name decides
        {{5, 5, 3}, &alma, {5, 5, 2}, &alma, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(order(c.a, *c.an, c.b, *c.bn), c.order);
        EXPECT_EQ(order(c.b, *c.bn, c.a, *c.an), -c.order);
    }
}

}  // namespace
}  // namespace orvo::postoffice
