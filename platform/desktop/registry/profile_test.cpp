/*
 * Tests registry::Profile, an INI-style settings file, by writing a file to a scratch folder and
 * loading it. Each test changes the profile with Set and Remove, then compares the exact bytes
 * Save leaves on disk. The checks cover case- and space-insensitive lookup, and files that keep
 * every unchanged line and its own line end. They also cover GetInt's parsing and refused names
 * and values. Finally they cover Save when the file cannot be read or written, or when nothing
 * changed. Several tests reload the file into a second Profile to confirm a change reads back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::registry {
namespace {
namespace fs = std::filesystem;
using V = std::vector<std::string>;

// Returns the whole file as a string, for byte-exact comparisons that include line ends.
std::string Read(const fs::path& p) {
    auto b = testing::ReadAll(p);
    return std::string(b.begin(), b.end());
}

// Each test gets a fresh scratch folder named ini. file_ is only a path until a test writes it,
// and a Profile on a missing file starts empty.
class ProfileTest : public ::testing::Test {
protected:
    testing::ScratchDir dir_{"ini"};
    fs::path file_ = dir_ / "Currency_User.ini";
};

TEST_F(ProfileTest, ChangesTouchOnlyTheirLinesAndKeepCommentsOrderAndLineEnds) {
    const std::string original =
        "; rates kept by hand\r\n"
        "stray line before any section\r\n"
        "[Exchange Rates]\r\n"
        "  EUR_USD = 1.1 \r\n"
        "; a comment inside\r\n"
        "GBP_USD=\"1.3\"\r\n"
        "\r\n"
        "[Other]\r\n"
        "x=1\r\n";
    testing::WriteAll(file_, original);
    Profile p(file_.string());
    EXPECT_EQ(p.Sections(), (V{"Exchange Rates", "Other"}));
    EXPECT_EQ(p.Keys("exchange rates"), (V{"EUR_USD", "GBP_USD"}));

    // Saving before any change must reproduce the input exactly.
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(Read(file_), original) << "an unchanged profile saves byte for byte";

    // Section and key match in any case. The replaced line keeps the file's spelling EUR_USD but
    // is rewritten as key=value without the old spaces.
    ASSERT_TRUE(p.Set("EXCHANGE RATES", "eur_usd", "1.2"));
    // The new key goes after GBP_USD, the section's last non-blank line, so the blank line stays
    // in front of [Other].
    ASSERT_TRUE(p.Set("Exchange Rates", "JPY_USD", "0.007"));
    // An unknown section is appended at the end with its header, using the file's CRLF ends.
    ASSERT_TRUE(p.Set("New", "k", "v"));
    // Removing its only key leaves the [Other] header in place; the missing key and the missing
    // section are ignored.
    p.Remove("other", "X");
    p.Remove("Other", "missing");
    p.Remove("Missing", "x");
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(Read(file_),
              "; rates kept by hand\r\n"
              "stray line before any section\r\n"
              "[Exchange Rates]\r\n"
              "EUR_USD=1.2\r\n"
              "; a comment inside\r\n"
              "GBP_USD=\"1.3\"\r\n"
              "JPY_USD=0.007\r\n"
              "\r\n"
              "[Other]\r\n"
              "[New]\r\n"
              "k=v\r\n");

    Profile again(file_.string());
    EXPECT_EQ(again.Get("exchange rates", "jpy_usd"), "0.007");
    EXPECT_EQ(again.Keys("Other"), V{});
}

TEST_F(ProfileTest, EachLineKeepsItsOwnEndThroughSaveAndLoad) {
    struct Case {
        const char* name;
        std::string original;
        const char* key;  // set in section "s" to "new" before the second save; nullptr: nothing
        std::string changed;
    };
    // Trace of the no-end case: the first line ends in a plain \n, so added lines get \n, and k=1,
    // which had no end, gets one once j=new follows. In the bare-CR cases, j=w\r keeps its \r as
    // text and gets a whole \r\n after it, since a lone \n would merge with that \r into one end.
    const Case cases[] = {
        {"plain first line, CR CR LF later", std::string("[s]\nk=v\r\r\nj=w\n"), "j",
         std::string("[s]\nk=v\r\r\nj=new\n")},
        {"mixed ends, a key added", std::string("[s]\r\na=1\nb=2\r\n\n[t]\r\n"), "c",
         std::string("[s]\r\na=1\nb=2\r\nc=new\r\n\n[t]\r\n")},
        {"no end on the last line", std::string("; c\n[s]\r\nk=1"), "j", std::string("; c\n[s]\r\nk=1\nj=new\n")},
        {"a bare CR inside a line", std::string("[s]\r\nk=a\rb\r\n\r"), "k", std::string("[s]\r\nk=new\r\n\r")},
        {"only blank lines", std::string("\n\r\n\r\r\n"), nullptr, std::string("\n\r\n\r\r\n")},
        {"a new section after a last line without an end", std::string("[t]\r\nx=1"), "k",
         std::string("[t]\r\nx=1\r\n[s]\r\nk=new\r\n")},
        {"a bare CR ending the last line, a key added after it", std::string("[s]\nk=v\r\r\nj=w\r"), "n",
         std::string("[s]\nk=v\r\r\nj=w\r\r\nn=new\n")},
        {"a bare CR ending the last line, a section added after it", std::string("[t]\nj=w\r"), "k",
         std::string("[t]\nj=w\r\r\n[s]\nk=new\n")},
    };
    for (const Case& c : cases) {
        testing::WriteAll(file_, c.original);
        Profile p(file_.string());
        // Records every value readable before the change, keyed by section and key, so the reload
        // can show the change touched nothing else.
        std::map<std::pair<std::string, std::string>, std::optional<std::string>> before;
        for (const auto& s : p.Sections())
            for (const auto& k : p.Keys(s)) before[{s, k}] = p.Get(s, k);
        ASSERT_TRUE(p.Save()) << c.name;
        EXPECT_EQ(Read(file_), c.original) << c.name << ": an unchanged profile saves byte for byte";

        if (c.key) {
            ASSERT_TRUE(p.Set("s", c.key, "new")) << c.name;
        }
        ASSERT_TRUE(p.Save()) << c.name;
        EXPECT_EQ(Read(file_), c.changed) << c.name;
        Profile again(file_.string());
        for (const auto& [where, value] : before) {
            if (c.key && where.first == "s" && where.second == c.key) continue;
            EXPECT_EQ(again.Get(where.first, where.second), value) << c.name << ": " << where.second;
        }
        if (c.key) {
            EXPECT_EQ(again.Get("s", c.key), "new") << c.name;
        }
    }
}

TEST_F(ProfileTest, LookupIgnoresCaseAndSpacesAndStripsOneQuotePair) {
    // The header [ Intl ] trims to Intl. The later [intl] header starts a separate section that
    // lookups never reach.
    testing::WriteAll(file_, std::string("[ Intl ]\n"
                                         "sTime = : \n"
                                         "s1159=\"AM \"\n"
                                         "q='it''s'\n"
                                         "half=\"open\n"
                                         "noequals\n"
                                         "; k=commented\n"
                                         "dup=first\n"
                                         "dup=second\n"
                                         "[intl]\n"
                                         "late=1\n"
                                         "[Acc\xC9nt]\n"
                                         "k=\xE9\n"));
    Profile p(file_.string());
    EXPECT_EQ(p.Get("INTL", "STIME"), ":");
    EXPECT_EQ(p.Get("intl", "s1159"), "AM ");
    // Only one matching pair of outer quotes is removed; the doubled quote inside stays.
    EXPECT_EQ(p.Get("intl", "q"), "it''s");
    // An unmatched opening quote stays part of the value.
    EXPECT_EQ(p.Get("intl", "half"), "\"open");
    EXPECT_EQ(p.Get("intl", "noequals"), std::nullopt);
    // A line starting with ; is a comment, so no key named ; k exists.
    EXPECT_EQ(p.Get("intl", "; k"), std::nullopt);
    EXPECT_EQ(p.Get("intl", "dup"), "first");
    EXPECT_EQ(p.Get("intl", "late"), std::nullopt) << "a repeated section is not read";
    EXPECT_EQ(p.Get("acc\xE9nt", "K"), "\xE9");
    EXPECT_EQ(p.GetString("intl", "missing", "dflt"), "dflt");
    EXPECT_EQ(p.Sections(), (V{"Intl", "Acc\xC9nt"}));
    // Keys lists each name once and reads only the first section. So dup appears once and late not
    // at all, while noequals and the comment line are skipped.
    EXPECT_EQ(p.Keys("intl"), (V{"sTime", "s1159", "q", "half", "dup"}));

    // A file with plain line ends keeps them.
    ASSERT_TRUE(p.Set("intl", "sTime", "."));
    ASSERT_TRUE(p.Save());
    // The replaced line is written as sTime=. and every line keeps its plain \n.
    EXPECT_EQ(Read(file_).substr(0, 20), "[ Intl ]\nsTime=.\ns11");
}

TEST_F(ProfileTest, GetIntFollowsTheProfileNumberRules) {
    struct Case {
        const char* value;  // nullptr: key absent
        int expected;
    };
    // Digits go into a wrapping 32-bit unsigned value that is then cast to int. So 4294967297
    // wraps to 1, and -2147483648 negates 2147483648 modulo 2^32, which casts to the int minimum.
    // Reading stops at the first non-digit, so 12abc gives 12 and 0x10 gives 0. A sign with no
    // digit right after it, as in - 3, gives the default. Quotes are stripped before parsing.
    const Case cases[] = {
        {"12", 12},
        {"-5", -5},
        {"+7", 7},
        {"  42  ", 42},
        {"12abc", 12},
        {"0x10", 0},
        {"007", 7},
        {"abc", -99},
        {"", -99},
        {"-", -99},
        {"- 3", -99},
        {nullptr, -99},
        {"2147483647", 2147483647},
        {"4294967297", 1},
        {"-2147483648", -2147483647 - 1},
        {"\"24\"", 24},
    };
    for (const auto& c : cases) {
        // The file is never saved, so each case starts empty and holds only the value Set puts in.
        Profile p(file_.string());
        if (c.value) {
            ASSERT_TRUE(p.Set("intl", "iTime", c.value));
        }
        EXPECT_EQ(p.GetInt("Intl", "ITIME", -99), c.expected) << (c.value ? c.value : "(absent)");
    }
}

TEST_F(ProfileTest, NewFileUsesWindowsLineEndsAndUnsafeTextsAreRefused) {
    // A missing file does not count as a load failure, so the profile starts empty and can still
    // be saved.
    Profile p(file_.string());
    EXPECT_EQ(p.Sections(), V{});
    ASSERT_TRUE(p.Set("Core", "DesktopPath", "C:\\Orvo"));
    // Each tuple breaks one rule: a line break in the value or key, ] in the section, = in the
    // key, an empty section, a key of only spaces, or a key starting with ;.
    for (auto [s, k, v] : {std::tuple{"Core", "a", "x\ny"}, std::tuple{"Core", "a\r", "x"},
                           std::tuple{"Co]re", "a", "x"}, std::tuple{"Core", "a=b", "x"}, std::tuple{"", "a", "x"},
                           std::tuple{"Core", " ", "x"}, std::tuple{"Core", ";a", "x"}}) {
        EXPECT_FALSE(p.Set(s, k, v)) << s << "/" << k;
    }
    ASSERT_TRUE(p.Save());
    // A new file gets CRLF ends, and none of the refused calls added a line.
    EXPECT_EQ(Read(file_), "[Core]\r\nDesktopPath=C:\\Orvo\r\n");
    std::set<std::string> names;
    // Afterwards the folder holds only the profile, so Save left no other file behind.
    for (const auto& e : fs::directory_iterator(dir_.path())) names.insert(e.path().filename());
    EXPECT_EQ(names, std::set<std::string>{"Currency_User.ini"});
}

TEST_F(ProfileTest, SaveFailsWithoutHarmWhenTheFileCannotBeWritten) {
    // A missing folder reads as not found, so loading does not fail, but the write then does.
    Profile missingFolder((dir_ / "no" / "such.ini").string());
    ASSERT_TRUE(missingFolder.Set("a", "b", "c"));
    EXPECT_FALSE(missingFolder.Save());

    // A path that cannot be read is never replaced.
    fs::create_directory(dir_ / "folder.ini");
    // A directory at the path fails to read with an error other than not found. The constructor
    // records that error, and Save returns false before writing, so the directory stays.
    Profile unreadable((dir_ / "folder.ini").string());
    ASSERT_TRUE(unreadable.Set("a", "b", "c"));
    EXPECT_FALSE(unreadable.Save());
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.ini"));
}

// A save that would write the bytes the file holds leaves it alone (no
// flush, the same file), so a setting written again with its value costs
// no replacement and is no failure in a read-only file; a real change to a
// read-only file fails with the system's reason. What is compared is the
// file as it is at the save, so a file another writer changed meanwhile is
// written. A profile that could not be read gives that reading's reason.
TEST_F(ProfileTest, ASaveThatChangesNoByteLeavesTheFileAlone) {
    testing::WriteAll(file_, "[Expense]\r\nTab=0\r\n");
    // Returns the file's inode, or 0 if stat fails; an unchanged inode shows the file was not
    // replaced.
    auto inode = [this] {
        struct stat st {};
        return ::stat(file_.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto made = inode();
    Profile p(file_.string());
    // Setting the value the file already holds makes the saved bytes equal the disk, so Save only
    // reads.
    ASSERT_TRUE(p.Set("expense", "TAB", "0"));
    std::uint64_t flushes = files::CountedSystemCalls().flush;
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(files::CountedSystemCalls().flush, flushes);
    EXPECT_EQ(inode(), made);

    // With the file read-only, the save that changes nothing still succeeds, while a real change
    // fails with access denied and leaves the content as it was.
    fs::permissions(file_, static_cast<fs::perms>(0444));
    EXPECT_TRUE(p.Save()) << "nothing to write";
    ASSERT_TRUE(p.Set("Expense", "Tab", "1"));
    // Clearing the error first shows that Save itself set it.
    files::SetLastError(0);
    EXPECT_FALSE(p.Save());
    EXPECT_EQ(files::GetLastError(), files::kErrorAccessDenied);
    EXPECT_EQ(Read(file_), "[Expense]\r\nTab=0\r\n");

    fs::permissions(file_, static_cast<fs::perms>(0644));
    Profile stale(file_.string());
    // stale was loaded with Tab=0, and another writer then stores Tab=2. The comparison at save
    // sees a difference, so Tab=0 is written back, costing at least one flush.
    testing::WriteAll(file_, "[Expense]\r\nTab=2\r\n");
    flushes = files::CountedSystemCalls().flush;
    ASSERT_TRUE(stale.Save());
    EXPECT_GT(files::CountedSystemCalls().flush, flushes);
    EXPECT_EQ(Read(file_), "[Expense]\r\nTab=0\r\n");

    // A link that points to itself cannot be read. Its read error is captured here, and Save on a
    // profile of that path must report the same error.
    fs::create_symlink("loop.ini", dir_ / "loop.ini");
    std::string data;
    ASSERT_FALSE(files::ReadWholeFile((dir_ / "loop.ini").string(), &data));
    const std::uint32_t why = files::GetLastError();
    Profile loop((dir_ / "loop.ini").string());
    ASSERT_TRUE(loop.Set("a", "b", "c"));
    files::SetLastError(0);
    EXPECT_FALSE(loop.Save());
    EXPECT_EQ(files::GetLastError(), why);
    EXPECT_NE(why, 0u);
}

}  // namespace
}  // namespace orvo::registry
