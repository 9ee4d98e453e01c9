/*
 * Checks name helpers against fixed cases. FaxAddress rewrites a typed 'Last, First' text in place
 * into first-last form and caps its length at kMaxFaxAddress. ListForm and FirstLastForm render a
 * stored name made of zero-terminated parts. CDirectory::UserFileName turns entry numbers into
 * file names under a folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"

namespace orvo::postoffice {
namespace {

TEST(FaxAddressTest, TurnsTypedNamesIntoTheirFirstLastForm) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Reed, Alma FAX#12", "Alma Reed FAX#12"},
        {"fax#12 Marsh", "Fax#12 Marsh"},
        {"Ives, Nora", "Nora Ives"},
        {"Nora Ives", "Nora Ives"},
        {", Nora", "Nora"},
        {"Nora, ", "Nora"},
        {"FAX#1, x", "FAX#1, x"},  // the comma lies after "FAX#"
        {"  Van   Dyke ,   Ann  ", "Ann Van Dyke"},
        {"Reed,Alma", "Alma Reed"},
        {"a, b, c", "b, c a"},  // the first comma splits
        {"", ""},
        {"   ", ""},
        {",", ""},
        {"Marsh FaX#9", "Marsh FaX#9"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        // Each case is rewritten in place; the streamed input names the failing case in the
        // message.
        FaxAddress(text);
        EXPECT_EQ(text, c.out) << '"' << c.in << '"';
    }
    // A 300-character text has no comma, so only the length cap shapes it, and it must come out
    // exactly kMaxFaxAddress long.
    std::string longName(300, 'x');
    FaxAddress(longName);
    EXPECT_EQ(longName.size(), kMaxFaxAddress);
}

TEST(DirectoryNamesTest, StoredNamesHaveAListAndAFirstLastForm) {
    // The explicit lengths keep the embedded zeros: a stored name is its last part and a zero,
    // then, when there is one, its first part and a zero.
    const std::string twoParts("Reed\0Alma\0", 10), onePart("Postmaster\0", 11);
    EXPECT_EQ(ListForm(twoParts), "Reed, Alma");
    EXPECT_EQ(FirstLastForm(twoParts), "Alma Reed");
    EXPECT_EQ(ListForm(onePart), "Postmaster");
    EXPECT_EQ(FirstLastForm(onePart), "Postmaster");
}

// Numbers up to 99999 get five decimal digits; from 100000 the suffix uses the letters A to F
// (A0000 upward, 493214 gives FFFFE), so no name of one range can equal one of the other.
TEST(DirectoryNamesTest, UserFilesAreNamedInTwoRangesThatNeverMeet) {
    const struct {
        std::int32_t number;
        const char* name;
    } cases[] = {
        {1, "usr00001"},      {42, "usr00042"},     {99999, "usr99999"},
        {100000, "usrA0000"}, {100001, "usrA0001"}, {493214, "usrFFFFE"},
    };
    for (const auto& c : cases) EXPECT_EQ(CDirectory::UserFileName("/po", c.number), std::string("/po/") + c.name);
}

}  // namespace
}  // namespace orvo::postoffice
