// The directory list on seeded post offices: names and their order, the
// counts, the searches in name order, Match, the jump by index, every
// attribute, the stepping operations, the answers to changes, and damage
// raised instead of a hang.
#include "postoffice/objects/directory_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/object_list_test_support.h"

namespace orvo::postoffice {
namespace {

using testsupport::Seeded;
using testsupport::StoredName;

// Entries seeded by SeedMany get this flag alone, so every one of them answers a kDirAttrFlags
// match for these flags, and the first in name order is found first.
constexpr std::uint16_t kNoFile = kEntryNoUserFile;
// These combinations give the type letters in the attribute table below: a plain post office
// answers 'P' and one reached through another answers 'p'; kRemoteThrough answers 'r' and kAlias
// answers 'a'.
constexpr std::uint16_t kPostOfficeEntry = kEntryNonLocal | kEntryPostOffice;
constexpr std::uint16_t kRemoteThrough = kEntryNonLocal | kEntryThroughPostOffice;
constexpr std::uint16_t kAlias = kEntryNonLocal | kEntryAlias | kEntryNoUserFile;

// Keeps all n bytes, embedded zeros included, so stored names and raw entry records can be
// compared and printed whole.
std::string Bytes(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
// Only a view of the string's bytes: the string must outlive the pointer for as long as the search
// call uses it.
const std::uint8_t* U8(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

class DirectoryListTest : public testsupport::PostOfficeTest {
protected:
    // A post office named "Homeside", so that entries may bear other post
    // offices' names.
    void Make(std::uint32_t size = 0) { Create(size, false, "Homeside"); }
    // EXPECT rather than ASSERT, so a failed login is reported and the session is still returned.
    // With service set the session is not in deferred mode, as the deferred-mode test checks.
    std::unique_ptr<CSession> Admin(bool service = false) {
        auto s = NewSession(service);
        EXPECT_EQ(s->Login("Homeside", "secret"), 0);
        return s;
    }
    // Entries without user files (flag 0x8000), in one update.
    std::vector<std::uint32_t> SeedMany(const std::vector<std::vector<std::uint8_t>>& names) {
        // All the names go in under one BeginUpdate and EndUpdate bracket. The positions come back
        // in the order the names were given, not in name order, and callers index into them by
        // that order.
        CNamedDbFile& db = Db();
        db.BeginUpdate();
        std::vector<std::uint32_t> entries;
        for (const auto& n : names) {
            entries.push_back(testsupport::AddEntry(db, n));
            db.WriteWord(entries.back() + kEntryFlags, kNoFile);
        }
        db.EndUpdate();
        return entries;
    }
    // Writes into the directory (the creator's handle) inside an update.
    template <typename F>
    void Change(F f) {
        CNamedDbFile& db = Db();
        db.BeginUpdate();
        f(db);
        db.EndUpdate();
    }
    // Reuses the entry's address record when it has one and allocates one otherwise. The stored
    // length counts the closing zero, so "nora@east" is stored as 10 bytes, which is why the
    // address-text length attribute answers strlen + 1.
    void SetAddressText(std::uint32_t entry, const std::string& text) {
        Change([&](CDbFile& db) {
            std::uint32_t address = db.ReadLink(entry + kEntryAddress);
            if (!address) address = db.AllocRecord(entry + kEntryAddress, kAddressRecordSize);
            const auto n = static_cast<std::uint32_t>(text.size() + 1);
            db.WriteWord(address + kAddressTextLength, static_cast<std::uint16_t>(n));
            db.WriteLink(address + kAddressText, db.StoreText(n, text.c_str()));
        });
    }
    // Walks from First through Next until Next answers 0 past the last entry, and collects each
    // display name.
    static std::vector<std::string> Names(CDirectoryList& list) {
        std::vector<std::string> names;
        for (std::int32_t at = list.First(); at != 0; at = list.Next()) names.push_back(list.DisplayName());
        return names;
    }
    static std::string Text(CDirectoryList& list, std::uint32_t id) {
        char buffer[kDirectoryTextBufferSize];
        std::memset(buffer, 'x', sizeof buffer);
        return list.GetAttribute(id, buffer) == buffer ? std::string(buffer) : std::string("<none>");
    }
    template <typename T>
    static T Value(CDirectoryList& list, std::uint32_t id) {
        // Value-initialised, so a call that writes nothing leaves zero. The id is printed in hex
        // when GetAttribute does not hand back the caller's pointer.
        T v{};
        EXPECT_EQ(list.GetAttribute(id, &v), &v) << std::hex << id;
        return v;
    }
    static std::string On(CDirectoryList& list, std::int32_t found) {
        // "-" stands for a miss, as in the Match table, because DisplayName would otherwise name
        // the entry the list still stands on.
        return found == 0 ? std::string("-") : list.DisplayName();
    }
};

// The stored form is the last part, a zero, the first part if there is one, and a zero, and the
// returned length counts both zeros. For example, "Reed, Alma" becomes 4 + 1 + 4 + 1 = 10 bytes.
// Runs of blanks collapse to one and blanks at either end go.
TEST(DirectoryNames, NormaliseNameGivesTheStoredFormAndItsLength) {
    struct Case {
        const char* text;
        std::string stored;
    };
    const Case cases[] = {
        {"Reed, Alma", std::string("Reed\0Alma\0", 10)},
        {"  Reed   ,    Alma  ", std::string("Reed\0Alma\0", 10)},
        {"Reed", std::string("Reed\0", 5)},
        {"Van   Dyke,  Mary  Ann", std::string("Van Dyke\0Mary Ann\0", 18)},
        {"Reed,", std::string("Reed\0", 5)},
        {"Reed, Alma, Jr", std::string("Reed\0Alma, Jr\0", 14)},  // the first comma only
        {", Alma", std::string("\0Alma\0", 6)},
        {"Reed\tAlma", std::string("Reed\tAlma\0", 10)},  // blanks are spaces: a tab stays
        {"", std::string("\0", 1)},
        {"    ", std::string("\0", 1)},
        {",", std::string("\0", 1)},
        {"  ,  ", std::string("\0", 1)},
    };
    // NormaliseName rewrites the string in place, so each case works on its own copy of the text.
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(CDirectoryList::NormaliseName(text), c.stored.size()) << c.text;
        EXPECT_EQ(text, c.stored) << c.text;
    }
    // Only the part before the first zero is normalised: "Reed" gives 4 bytes and a zero, 5 in
    // all.
    std::string embedded("Reed\0Alma", 9);  // a C text ends at its first zero
    EXPECT_EQ(CDirectoryList::NormaliseName(embedded), 5u);
}

TEST_F(DirectoryListTest, TheChainIsInStoredNameOrderAndNamesAreFoundInAnyForm) {
    Make();
    Seed("Reeder");
    const Seeded alma = Seed("Reed", "Alma");
    Seed("Reed");
    Seed("Adams");
    Seed("\xC9mile");  // a byte above 0x7F sorts before every ASCII letter
    auto admin = Admin();
    CDirectoryList list(admin.get());
    // Stored names compare byte by byte. "Reed\0" is a prefix of "Reed\0Alma\0", so it comes
    // first, and both have a zero at the byte where "Reeder" has 'e', so both come before
    // "Reeder".
    EXPECT_EQ(Names(list), (std::vector<std::string>{"\xC9mile", "Adams", "Reed", "Reed, Alma", "Reeder"}));

    // kMaxNameText characters in all; one blank more is over the limit and finds nothing, even
    // though trimming would give the same name, so the length is checked before the blanks are
    // trimmed.
    const std::string padded = "Reed, Alma" + std::string(kMaxNameText - 10, ' ');
    struct Case {
        std::string text;
        std::uint32_t entry;
    };
    const Case cases[] = {
        {"Reed, Alma", alma.entry},
        {"reed,alma", alma.entry},
        {"  REED ,  alma ", alma.entry},
        {"Alma Reed", alma.entry},  // the first-last form is the same name
        {padded, alma.entry},       // 255 characters: blanks trimmed
        {padded + " ", 0},          // 256: no name
        {"Reed, Al", 0},
        {"", 0},
        {",", 0},
        {"Nobody", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(list.FindByName(c.text.c_str()), c.entry) << "'" << c.text << "'";
    // A null name is a miss, answered with 0 like a name that is not there.
    EXPECT_EQ(list.FindByName(nullptr), 0u);
}

TEST_F(DirectoryListTest, CountsKeepTheirLowPartAndRestAndClampWithTheirRangeAnswer) {
    Make();
    auto admin = Admin();
    CNamedDbFile& db = *admin->DirectoryDb();
    CDirectory directory(admin.get());
    const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
    struct Case {
        std::uint32_t start;
        std::int32_t delta;
        std::uint16_t low;
        std::uint32_t rest;
        int inRange;
    };
    // Each count is a 16-bit low part in the header, which fills to 0xFFFF before anything goes
    // into the rest in the post-office record. So 65535 + 1 gives 0xFFFF plus a rest of 1, which
    // is 65536. A count clamps at 0 and at 493214, answering 0 when clamped; 493213 + 1 lands on
    // the limit and answers 1.
    const Case cases[] = {
        {65535, 1, 0xFFFF, 1, 1},
        {65536, -1, 0xFFFF, 0, 1},
        {65534, 1, 0xFFFF, 0, 1},
        {0, -1, 0, 0, 0},
        {3, -5, 0, 0, 0},
        {10, -3, 7, 0, 1},
        {493214, 1, 0xFFFF, 493214 - 65535, 0},
        {493210, 10, 0xFFFF, 493214 - 65535, 0},
        {493213, 1, 0xFFFF, 493214 - 65535, 1},
    };
    for (bool nonLocal : {false, true}) {
        // The same table runs on the entry count and on the non-local count, each with its own
        // header word and its own rest field.
        const std::uint32_t header = nonLocal ? std::uint32_t{kHdrNonLocalCount} : std::uint32_t{kHdrEntryCount};
        const std::uint32_t rest = nonLocal ? std::uint32_t{kPoNonLocalCountRest} : std::uint32_t{kPoEntryCountRest};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.start) + (c.delta < 0 ? "" : "+") + std::to_string(c.delta));
            db.BeginUpdate();
            // The start value is split exactly as the count keeps it, so each case begins from a
            // well-formed pair.
            db.WriteWord(header, CountLowPart(c.start));
            db.WriteLink(po + rest, CountRest(c.start));
            EXPECT_EQ(nonLocal ? directory.AdjustNonLocalCount(c.delta) : directory.AdjustEntryCount(c.delta),
                      c.inRange);
            db.EndUpdate();
            EXPECT_EQ(db.ReadWord(header), c.low);
            EXPECT_EQ(db.ReadLink(po + rest), c.rest);
            // The reading functions add the two parts back together, so they must agree with the
            // two raw fields.
            EXPECT_EQ(nonLocal ? directory.NonLocalCount() : directory.EntryCount(), c.low + c.rest);
        }
    }
    // The list's Count is the entry count, no walk: 65536 with no entry chained.
    db.BeginUpdate();
    // 0xFFFF in the header and 1 in the rest make 65536, a count the empty chain cannot have, so
    // an answer of 65536 shows Count read the counts and did not walk the chain.
    db.WriteWord(kHdrEntryCount, 0xFFFF);
    db.WriteLink(po + kPoEntryCountRest, 1);
    db.EndUpdate();
    CDirectoryList list(admin.get());
    EXPECT_EQ(list.Count(), 65536);
    // The post-office count: header word 88, 0 .. 65535.
    const struct {
        std::uint16_t start;
        std::int32_t delta;
        std::uint16_t end;
        int inRange;
    } offices[] = {{0, 1, 1, 1}, {0, -1, 0, 0}, {65535, 1, 65535, 0}, {65534, 1, 65535, 1}};
    // The post-office count has only its header word and no rest. It clamps at 0 and 65535 and
    // answers 0 when the adjustment had to clamp.
    for (const auto& c : offices) {
        db.BeginUpdate();
        db.WriteWord(kHdrPostOfficeCount, c.start);
        EXPECT_EQ(directory.AdjustPostOfficeCount(c.delta), c.inRange) << c.start << " " << c.delta;
        db.EndUpdate();
        EXPECT_EQ(directory.PostOfficeCount(), c.end);
    }
}

// Entries of a post office made with a size hint (two levels of prefix
// tables), seeded as the engine files them, with the prefix slots kept.
class DirectorySearchTest : public DirectoryListTest {
protected:
    // Make(1000) builds the two-level tables. The eleven plain names are seeded first and the
    // three built by hand after them, so those three sit at indices names.size() + 0, + 1 and + 2
    // of the returned positions. entry_ maps each display name to its position.
    void SetUp() override {
        DirectoryListTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Make(1000);
        const std::vector<std::string> names = {"Adams", "Baker", "Bell",   "Brown", "Carter", "Cook",
                                                "Cruz",  "Reed",  "Reeder", "Zed",   "~Tilde"};
        std::vector<std::vector<std::uint8_t>> stored;
        for (const auto& n : names) stored.push_back(StoredName(n));
        stored.push_back(StoredName("Reed", "Alma"));
        stored.push_back(StoredName("\xC9mile"));
        stored.push_back(StoredName("1st Office"));
        const std::vector<std::uint32_t> entries = SeedMany(stored);
        for (std::size_t i = 0; i < names.size(); ++i) entry_[names[i]] = entries[i];
        entry_["Reed, Alma"] = entries[names.size()];
        entry_["\xC9mile"] = entries[names.size() + 1];
        entry_["1st Office"] = entries[names.size() + 2];
        admin_ = Admin();
    }
    // at() throws on a name that was not seeded, so a mistyped case name stops the test instead of
    // comparing against 0.
    std::uint32_t E(const std::string& name) { return entry_.at(name); }

    std::map<std::string, std::uint32_t> entry_;
    std::unique_ptr<CSession> admin_;
};

// The list must start with the high-byte name, because several cases expect that first entry as
// their start.
TEST_F(DirectorySearchTest, FindPrefixStartFollowsTheSlotsAndStopsWhereTheRulesSay) {
    CDirectoryList list(admin_.get());
    ASSERT_EQ(Names(list).front(), "\xC9mile");
    struct Case {
        std::string key;
        std::string start;
    };
    const Case cases[] = {
        {"1", "\xC9mile"},         // a digit: the first entry
        {" Bell", "\xC9mile"},     // a blank
        {"\xC9mile", "\xC9mile"},  // a byte above 0x7F
        {"B", "Baker"},            // the letter's own slot, then the key ends
        {"bE", "Bell"},            // one level deeper, case aside
        {"Bo", "Brown"},           // an empty slot: the next one up, and the walk stops there
        {"Bz", "Brown"},           // nothing above: the nearest below
        {"D", "Reed"},             // the top table: D empty, R the next up
        {"~", "~Tilde"},           // slot 26
        {"[", "~Tilde"},           // slot 26 for every character above 'Z'
        {"Reed", "Reed"},          // no third level: the second gives the answer
    };
    for (const Case& c : cases) {
        // The key carries its closing zero, as stored names do, and the length passed counts that
        // zero.
        const std::string key = c.key + '\0';
        EXPECT_EQ(list.FindPrefixStart(U8(key), static_cast<std::uint32_t>(key.size())), E(c.start)) << c.key;
    }
}

TEST_F(DirectorySearchTest, FindPrefixStartOnATopTableAloneAndOnAnEmptyDirectory) {
    // A subfolder of its own, so this post office is separate from the one SetUp built at the old
    // path.
    path_ = dir_.str() + "/top";
    ASSERT_TRUE(files::CreateDirectory(path_));
    Make(0);  // the top table only
    auto empty = Admin();
    CDirectoryList none(empty.get());
    const std::string key("Bell\0", 5);
    // On an empty chain there is no start (0). OrderedSearch answers 1, a turn, and leaves at on
    // 0. The insertion point is the chain word itself, which means "goes first".
    EXPECT_EQ(none.FindPrefixStart(U8(key), 5), 0u);
    std::uint32_t at = 0;
    EXPECT_EQ(none.OrderedSearch(&at, U8(key), 4), 1);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(none.FindInsertPoint(U8(key), 5), kHdrFirstEntry);

    // The entries are written through the creator's handle, and a fresh session and list read
    // them.
    const auto entries = SeedMany({StoredName("Baker"), StoredName("Bell")});
    auto admin = Admin();
    CDirectoryList list(admin.get());
    EXPECT_EQ(list.FindPrefixStart(U8(key), 5), entries[0]);  // B's slot; no table below it
}

TEST_F(DirectorySearchTest, OrderedSearchKeepsItsDirectionAndEndsOnTheTurn) {
    CDirectoryList list(admin_.get());
    struct Case {
        const char* from;
        std::string key;
        std::uint32_t length;
        int result;
        const char* at;
    };
    // OrderedSearch answers 0 on a match, with at on the matched entry, and 1 when the walk passes
    // the key, with at on the entry where it turned. Its direction comes from where at starts:
    // from "Adams" "Bf" walks forward past "Bell" and turns on "Brown", while from "Zed" it walks
    // back past "Brown" and turns on "Bell". The length is how many key bytes are compared, so
    // length 4 lets "Bell" match as a prefix.
    const Case cases[] = {
        {"Adams", "Bell", 4, 0, "Bell"},                            // forward to a match
        {"Zed", "Bell", 4, 0, "Bell"},                              // backward to a match
        {"Adams", "Bell", 5, 0, "Bell"},                            // with the zero: the whole name
        {"Adams", "Bf", 2, 1, "Brown"},                             // forward, turns on Brown
        {"Zed", "Bf", 2, 1, "Bell"},                                // backward, turns on Bell
        {"Adams", "Zz", 2, 1, "~Tilde"},                            // turns on the last
        {"Zed", "0", 1, 1, "\xC9mile"},                             // turns on the first
        {"Adams", std::string("Reed\0Al", 7), 7, 0, "Reed, Alma"},  // 'Reed' is shorter: passed over
        {"Adams", std::string("Reed\0", 5), 5, 0, "Reed"},
        {"Adams", "ree", 3, 0, "Reed"},  // the first name that begins so
        {"Adams", std::string("Reed\0B", 6), 6, 1, "Reeder"},
    };
    for (const Case& c : cases) {
        std::uint32_t at = E(c.from);
        EXPECT_EQ(list.OrderedSearch(&at, U8(c.key), c.length), c.result) << c.from << " " << c.key;
        EXPECT_EQ(at, E(c.at)) << c.from << " " << c.key;
    }
}

TEST_F(DirectorySearchTest, TheInsertionPointIsTheEntryANewNameFollows) {
    CDirectoryList list(admin_.get());
    struct Case {
        std::vector<std::uint8_t> name;
        const char* after;  // null: goes first
    };
    // The answer is the entry the new name would follow, or the chain word when it goes first. A
    // name equal to an existing one follows it, so duplicates keep the order in which they were
    // added.
    const Case cases[] = {
        {StoredName("\x80"), nullptr},
        {StoredName("Aaron"), "1st Office"},
        {StoredName("Bella"), "Bell"},
        {StoredName("Reed", "Alma"), "Reed, Alma"},  // the same name goes after it
        {StoredName("Reed", "B"), "Reed, Alma"},
        {StoredName("Zzz"), "Zed"},
        {StoredName("~~"), "~Tilde"},
    };
    for (const Case& c : cases) {
        const auto length = static_cast<std::uint32_t>(c.name.size());
        const std::uint32_t want = c.after ? E(c.after) : kHdrFirstEntry;
        std::uint32_t start = 0;
        // The start that is handed back is the FindPrefixStart result for the same name, so
        // callers can remember it for the next search.
        EXPECT_EQ(list.FindInsertPoint(c.name.data(), length, &start), want) << Bytes(c.name.data(), length);
        EXPECT_EQ(start, list.FindPrefixStart(c.name.data(), length));
        // From any start the walk arrives at the same place.
        for (const char* from : {"\xC9mile", "Cook", "~Tilde"})
            EXPECT_EQ(list.Directory().InsertPointFrom(E(from), c.name.data(), length), want) << from;
    }
}

TEST_F(DirectoryListTest, DeferredModeStartsFromTheLastAddedEntryWhileItLives) {
    // Made with deferred mode, so the session opened below on the same path reports DeferredMode
    // 1.
    Create(1000, true, "Homeside");
    const auto e = SeedMany({StoredName("Adams"), StoredName("Baker"), StoredName("Bell"), StoredName("Brown")});
    CPostOfficeSession deferred(path_, "Tester", 0, 1);
    ASSERT_EQ(deferred.Login("Homeside", "secret"), 0);
    ASSERT_EQ(deferred.DeferredMode(), 1);
    CDirectoryList list(&deferred);
    const std::vector<std::uint8_t> bella = StoredName("Bella"), bellow = StoredName("Bellow");
    const auto length = static_cast<std::uint32_t>(bellow.size());
    std::uint32_t start = 0;
    // "Bella" follows "Bell", and its prefix start is "Bell" itself, reached through the B slot
    // and then the E slot below it.
    ASSERT_EQ(list.FindInsertPoint(bella.data(), static_cast<std::uint32_t>(bella.size()), &start), e[2]);
    EXPECT_EQ(start, e[2]);  // B, then E: Bell
    // As if Bella had been added after Bell (Bell stands in for it here): the
    // next name found from the same start walks from the remembered entry.
    list.RememberAdded(e[2], start);
    // RememberAdded stores the entry and its prefix start. A later FindInsertPoint whose own start
    // is the same walks from the remembered entry instead.
    EXPECT_EQ(list.LastPrefixStart(), e[2]);
    EXPECT_EQ(list.FindInsertPoint(bellow.data(), length), e[2]);
    // A remembered entry that is no live entry any more is not a start.
    list.RememberAdded(e[2] + 2, start);
    // e[2] + 2 is no entry start, so it is passed over and the answer is the same as before.
    // LastAdded still reports what was stored.
    EXPECT_EQ(list.FindInsertPoint(bellow.data(), length), e[2]);
    EXPECT_EQ(list.LastAdded(), e[2] + 2);
    auto admin = Admin(true);
    // A service session is not in deferred mode and so has nothing remembered, yet it gets the
    // same insertion point.
    EXPECT_EQ(admin->DeferredMode(), 0);
    EXPECT_EQ(CDirectoryList(admin.get()).FindInsertPoint(bellow.data(), length), e[2]);
}

TEST_F(DirectorySearchTest, MatchFindsExactPrefixNearestAndByNumberAndAMissNeverMoves) {
    CDirectoryList list(admin_.get());
    struct Case {
        std::uint32_t id;
        const char* text;
        std::uint32_t flags;
        const char* found;  // "-": nothing
    };
    // Flags with bit 1 match exactly through the name hash. Flag 2 takes the first name that
    // begins with the key, and flag 8 takes the entry where the ordered walk turned. In this table
    // 0 and 10 miss. For example, "Zz" with 8 walks past every name and turns on the last one,
    // "~Tilde", while with 2 nothing begins so.
    const Case cases[] = {
        {kDirAttrName, "reed, a", 2, "Reed, Alma"},
        {kDirAttrName, "Reed, Al", 1, "-"},  // exact through the name hash
        {kDirAttrName, "Reed, Al", 3, "-"},  // any flags with bit value 1
        {kDirAttrName, "alma reed", 1, "Reed, Alma"},
        {kDirAttrName, "Reed,   Alma", 8, "Reed, Alma"},
        {kDirAttrName, "Reed,\t\n Alma", 2, "Reed, Alma"},  // tabs and line feeds after the comma too
        {kDirAttrName, "Reed ,Alma", 2, "-"},               // the blank before the comma stays in the key
        {kDirAttrName, "Ree", 2, "Reed"},                   // the first name that begins so
        {kDirAttrName, "Reed,", 2, "Reed"},
        {kDirAttrName, "Reed, B", 2, "-"},
        {kDirAttrName, "Reed, B", 8, "Reeder"},  // nearest: where the walk turned
        {kDirAttrName, "Zz", 0, "-"},            // flags neither 1, 2 nor 8
        {kDirAttrName, "Zz", 10, "-"},
        {kDirAttrName, "Zz", 8, "~Tilde"},
        {kDirAttrName, "Zz", 2, "-"},
        {kDirAttrName, "", 8, "\xC9mile"},
    };
    const auto cook = static_cast<std::int32_t>(E("Cook"));
    for (const Case& c : cases) {
        // Each case starts on "Cook", so a miss can be shown to leave the list where it was, and a
        // hit to move it to the entry found.
        ASSERT_EQ(list.Match(kAttrPosition, &cook, kMatchPosition), cook);  // somewhere first
        const std::int32_t before = list.Current();
        const std::int32_t found = list.Match(c.id, c.text, c.flags);
        const std::string name = On(list, found);
        EXPECT_EQ(found == 0 ? "-" : name, c.found) << "'" << c.text << "' flags " << c.flags;
        if (found == 0)
            EXPECT_EQ(list.Current(), before) << c.text;
        else
            EXPECT_EQ(list.Current(), found);
    }
    // By number; with flag 4 (and other ids) the base list's walk.
    std::int32_t number = static_cast<std::int32_t>(admin_->DirectoryDb()->ReadLink(E("Cook") + kEntryNumber));
    // By number the match compares the entry's stored number. An unknown number (4000) misses and
    // leaves the list on "Cook".
    EXPECT_EQ(list.Match(kDirAttrNumber, &number, 0), static_cast<std::int32_t>(E("Cook")));
    number = 4000;
    EXPECT_EQ(list.Match(kDirAttrNumber, &number, 0), 0);
    EXPECT_EQ(list.Current(), static_cast<std::int32_t>(E("Cook")));
    // kMatchFromCurrent only searches ahead of the current entry. "Zed" lies ahead of "Cook", and
    // the list then stands on "Zed", so "Cook" is behind it.
    EXPECT_EQ(list.Match(kDirAttrName, "Zed", kMatchFromCurrent), static_cast<std::int32_t>(E("Zed")));
    EXPECT_EQ(list.Match(kDirAttrName, "Cook", kMatchFromCurrent), 0);  // behind the current entry
    const std::uint16_t flags = kNoFile;
    list.First();
    // Every seeded entry has the same flags, so a flags match from the first entry finds the first
    // entry.
    EXPECT_EQ(list.Match(kDirAttrFlags, &flags, 0), static_cast<std::int32_t>(list.FirstEntry()));
    EXPECT_EQ(list.Match(kDirAttrName, nullptr, 2), 0);
    EXPECT_EQ(list.Match(kDirAttrNumber, nullptr, 0), 0);
}

TEST_F(DirectoryListTest, LocateJumpsByIndexIntoTheNameOrder) {
    Make(1000);
    // 731 entries: index 0 is the first, 730 the nearest to '[A', the last.
    std::vector<std::vector<std::uint8_t>> names;
    // Names "Name1000" to "Name1730" sort in the order they were seeded, so entries.front() is
    // index 0 and entries.back() is index 730.
    for (int i = 0; i < 731; ++i) names.push_back(StoredName("Name" + std::to_string(1000 + i)));
    const auto entries = SeedMany(names);
    {
        auto admin = Admin();
        CDirectoryList list(admin.get());
        ASSERT_EQ(list.Count(), 731);
        // Index 1 lands on the first entry, not the second, so the jump gives an entry near the
        // index, not always the entry at it exactly.
        EXPECT_EQ(list.LocateIndex(0), static_cast<std::int32_t>(entries.front()));
        EXPECT_EQ(list.LocateIndex(1), static_cast<std::int32_t>(entries.front()));
        EXPECT_EQ(list.LocateIndex(730), static_cast<std::int32_t>(entries.back()));
        EXPECT_EQ(list.Current(), static_cast<std::int32_t>(entries.back()));
        // Unsigned 32-bit arithmetic, 16 bits kept, held within the steps.
        EXPECT_EQ(list.LocateIndex(0xFFFFFFFFu), static_cast<std::int32_t>(entries.back()));
    }
    // 1000 entries: index 100 is step 73, the prefix 'CP': the walk from
    // Cruz (the slot above P) turns on Cook.
    names.clear();
    // 731 + 4 + 265 make the 1000 entries the second part needs, and the four C and D names are
    // the ones the index walk has to choose between.
    for (const char* n : {"Carter", "Cook", "Cruz", "Dane"}) names.push_back(StoredName(n));
    for (int i = 0; i < 1000 - 731 - 4; ++i) names.push_back(StoredName("Other" + std::to_string(1000 + i)));
    const auto more = SeedMany(names);
    auto admin = Admin();
    CDirectoryList list(admin.get());
    ASSERT_EQ(list.Count(), 1000);
    EXPECT_EQ(list.LocateIndex(100), static_cast<std::int32_t>(more[1]));
    // The highest index, Count − 1, lands on the entry Last reports.
    EXPECT_EQ(list.LocateIndex(999), static_cast<std::int32_t>(list.Last()));
}

TEST_F(DirectoryListTest, AttributesAnswerForTheCurrentEntry) {
    Make();
    const Seeded reed = Seed("Reed", "Alma");
    const Seeded east = Seed("Eastside", "", kPostOfficeEntry);
    const Seeded west = Seed("Westside", "", kPostOfficeEntry | kEntryThroughPostOffice, east.number);
    const Seeded nora = Seed("Ives", "Nora", kRemoteThrough, east.number);
    const Seeded chief = Seed("Chief", "", kAlias, reed.number, false);
    const Seeded boss = Seed("Boss", "", kAlias, chief.number, false);  // an alias of an alias
    const Seeded ghost = Seed("Ghost", "", kAlias, 4000, false);        // its chain ends nowhere
    const Seeded lone = Seed("Lone", "", kEntryNonLocal);
    SetAddressText(nora.entry, "nora@east");
    SetAddressText(lone.entry, "lone@far");
    Change([&](CDbFile& db) {
        // The comments length counts the closing zero: "Front desk" is 10 characters, stored as
        // 11.
        db.WriteWord(reed.entry + kEntryCommentsLength, 11);
        db.WriteLink(reed.entry + kEntryComments, db.StoreText(11, "Front desk"));
        const std::uint8_t stamp[8] = {17, 5, 124, 0xAA, 30, 15, 9, 0xBB};  // 2024-05-17 09:15:30
        db.WriteBytes(reed.entry + kEntryLoginDate, stamp, sizeof stamp);
    });
    auto admin = Admin();
    CDirectoryList list(admin.get());
    auto go = [&](const Seeded& s) {
        // Moves the list by position through Match, which is also what GetAttribute answers for.
        // An ASSERT inside the lambda only leaves the lambda, not the test.
        ASSERT_EQ(list.Match(kAttrPosition, &s.entry, kMatchPosition), static_cast<std::int32_t>(s.entry));
    };

    go(reed);
    EXPECT_EQ(Text(list, kDirAttrName), "Reed, Alma");
    EXPECT_EQ(Text(list, kDirAttrFirstLastName), "Alma Reed");
    EXPECT_EQ(Value<std::uint16_t>(list, kDirAttrNameLength), 11);
    EXPECT_EQ(Text(list, kDirAttrComments), "Front desk");
    EXPECT_EQ(Value<std::uint16_t>(list, kDirAttrCommentsLength), 11);
    EXPECT_EQ(Text(list, kDirAttrShownAddress), "");
    EXPECT_EQ(Value<std::uint16_t>(list, kDirAttrShownAddressLength), 1);
    EXPECT_EQ(Text(list, kDirAttrFullAddress), "Reed, Alma");
    EXPECT_EQ(Value<std::uint16_t>(list, kDirAttrTypeLetter), 'L');
    // Bytes 0 to 2 of the stamp form the date and bytes 4 to 6 the time, each lowest byte first,
    // so 17 + 5·256 + 124·65536. Bytes 3 and 7 take no part in either value.
    EXPECT_EQ(Value<std::uint32_t>(list, kDirAttrLoginDate), 17u + 5u * 256 + 124u * 65536);
    EXPECT_EQ(Value<std::uint32_t>(list, kDirAttrLoginTime), 30u + 15u * 256 + 9u * 65536);
    EXPECT_EQ(Value<std::uint32_t>(list, kDirAttrNumber), static_cast<std::uint32_t>(reed.number));
    EXPECT_EQ(Value<std::uint32_t>(list, kDirAttrRoute), 0u);
    EXPECT_EQ(Value<std::int32_t>(list, kAttrPosition), static_cast<std::int32_t>(reed.entry));
    // kAttrRecord copies the whole entry record unchanged, checked against the bytes read straight
    // from the file.
    std::uint8_t record[kEntrySize], raw[kEntrySize];
    ASSERT_EQ(list.GetAttribute(kAttrRecord, record), record);
    admin->DirectoryDb()->ReadBytes(reed.entry, raw, kEntrySize);
    EXPECT_EQ(Bytes(record, kEntrySize), Bytes(raw, kEntrySize));

    struct Case {
        const Seeded* entry;
        std::uint16_t letter;
        const char* shown;
        const char* text;
        const char* full;
        std::uint32_t route;
    };
    // A post office is its own route, while an entry reached through one is routed to that post
    // office. An alias shows the name it points at, and its full address follows the chain to the
    // last entry: "Boss" goes to "Chief" and then to "Reed, Alma". An alias whose number no entry
    // holds answers empty texts. A non-local entry with no route shows its address text.
    const Case cases[] = {
        {&east, 'P', "", "", "Eastside at Eastside", east.entry},
        {&west, 'p', "Eastside", "", "Westside at Westside", west.entry},  // a post office is its own route
        {&nora, 'r', "Eastside", "nora@east", "Ives, Nora at Eastside", east.entry},
        {&chief, 'a', "Reed, Alma", "", "Chief (Reed, Alma)", 0},
        {&boss, 'a', "Chief", "", "Boss (Reed, Alma)", 0},
        {&ghost, 'a', "", "", "", 0},
        {&lone, 'R', "lone@far", "lone@far", "Lone", 0},
    };
    for (const Case& c : cases) {
        go(*c.entry);
        const std::string name = list.DisplayName();
        EXPECT_EQ(Value<std::uint16_t>(list, kDirAttrTypeLetter), c.letter) << name;
        EXPECT_EQ(Text(list, kDirAttrShownAddress), c.shown) << name;
        // Every length attribute counts the closing zero, so an empty text answers 1.
        EXPECT_EQ(Value<std::uint16_t>(list, kDirAttrShownAddressLength), std::strlen(c.shown) + 1) << name;
        EXPECT_EQ(Text(list, kDirAttrAddressText), c.text) << name;
        EXPECT_EQ(Value<std::uint16_t>(list, kDirAttrAddressTextLength), std::strlen(c.text) + 1) << name;
        EXPECT_EQ(Text(list, kDirAttrFullAddress), c.full) << name;
        EXPECT_EQ(Value<std::uint32_t>(list, kDirAttrRoute), c.route) << name;
        EXPECT_EQ(Value<std::uint16_t>(list, kDirAttrNameLength), name.size() + 1) << name;
    }
    // 'Reed, Alma' a remote user reached through Eastside instead: the alias
    // names the post office too.
    Change([&](CDbFile& db) {
        // The change goes through the creator's handle, so the admin handle's cached blocks are
        // dropped before the list reads the entry again.
        db.WriteWord(reed.entry + kEntryFlags, kRemoteThrough);
        db.WriteLink(db.AllocRecord(reed.entry + kEntryAddress, kAddressRecordSize) + kAddressTarget,
                     static_cast<std::uint32_t>(east.number));
    });
    admin->DirectoryDb()->InvalidateCache();
    go(chief);
    // The alias chain now ends on an entry routed through "Eastside", so the full address gains "
    // at Eastside".
    EXPECT_EQ(Text(list, kDirAttrFullAddress), "Chief (Reed, Alma) at Eastside");
    EXPECT_EQ(list.Current(), static_cast<std::int32_t>(chief.entry));  // the list stays on the alias
}

TEST_F(DirectoryListTest, AllocatedAndCallersBuffersAndNoCurrentEntry) {
    Make();
    const Seeded reed = Seed("Reed");
    Change([&](CDbFile& db) {
        // A comments length no stored text has: damage, read as empty.
        db.WriteWord(reed.entry + kEntryCommentsLength, 300);
        // A length of 300 for a text stored as 4 bytes makes the comments read as empty rather
        // than running past the stored text.
        db.WriteLink(reed.entry + kEntryComments, db.StoreText(4, "abc"));
    });
    auto admin = Admin();
    CDirectoryList list(admin.get());
    // Without a buffer: the stated size from the engine allocator.
    for (std::uint32_t id : {kDirAttrName, kDirAttrFirstLastName}) {
        // With no buffer the answer is allocated with the engine allocator, and the caller frees
        // it with EngineFree.
        char* text = static_cast<char*>(list.GetAttribute(id, nullptr));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "Reed");
        EngineFree(text);
    }
    auto* flags = static_cast<std::uint16_t*>(list.GetAttribute(kDirAttrFlags, nullptr));
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(*flags, 0);
    EngineFree(flags);
    auto* copy = static_cast<std::uint8_t*>(list.GetAttribute(kAttrRecord, nullptr));
    ASSERT_NE(copy, nullptr);
    // Only the low byte of the record's number field is compared.
    EXPECT_EQ(copy[kEntryNumber], static_cast<std::uint8_t>(reed.number));
    EngineFree(copy);
    EXPECT_EQ(Text(list, kDirAttrComments), "");  // damaged: empty
    EXPECT_EQ(Value<std::uint16_t>(list, kDirAttrNameLength), 5);
    // The ids that need the caller's buffer write nothing without one.
    for (std::uint32_t id : {kDirAttrShownAddress, kDirAttrAddressText, kDirAttrFullAddress, kDirAttrShownAddressLength,
                             kDirAttrAddressTextLength})
        EXPECT_EQ(list.GetAttribute(id, nullptr), nullptr) << std::hex << id;
    // These ids, and any id that is not a directory id, answer null without a buffer and write
    // nothing.
    EXPECT_EQ(list.GetAttribute(0x10000099, nullptr), nullptr);  // not a directory id
    // No current entry: nothing, last error 11, for every id.
    list.Reset();
    // The error word is cleared first, so each check shows that the call itself set
    // kLastErrorNoEntry.
    list.SetLastErrorWord(0);
    char buffer[kDirectoryTextBufferSize] = {};
    for (std::uint32_t id :
         {kAttrPosition, kAttrRecord, std::uint32_t{kDirAttrName}, kDirAttrFullAddress, kDirAttrNumber}) {
        EXPECT_EQ(list.GetAttribute(id, buffer), nullptr) << std::hex << id;
        EXPECT_EQ(list.LastErrorWord(), kLastErrorNoEntry);
    }
    EXPECT_EQ(list.DisplayName(), "");
    EXPECT_EQ(list.FirstLastName(), "");
}

TEST_F(DirectoryListTest, SteppingLastAndCount) {
    Make();
    const Seeded a = Seed("Adams"), b = Seed("Baker"), c = Seed("Cook");
    auto admin = Admin();
    CDirectoryList list(admin.get());
    // A directory list reports its kind, the header word that starts its chain, and the session's
    // directory database.
    EXPECT_EQ(list.Kind(), kKindDirectory);
    EXPECT_EQ(list.ChainWord(), static_cast<std::int32_t>(kHdrFirstEntry));
    EXPECT_EQ(list.Database(), admin->DirectoryDatabase());
    EXPECT_EQ(list.Current(), static_cast<std::int32_t>(a.entry));  // made on the first entry
    // StepBack and StepForward report the neighbour without moving; Next and Prev move the list.
    EXPECT_EQ(list.StepBack(), 0);                                  // the first entry's link is 10
    EXPECT_EQ(list.StepForward(), static_cast<std::int32_t>(b.entry));
    EXPECT_EQ(list.Current(), static_cast<std::int32_t>(a.entry));  // stepping does not move
    EXPECT_EQ(list.Next(), static_cast<std::int32_t>(b.entry));
    EXPECT_EQ(list.Prev(), static_cast<std::int32_t>(a.entry));
    EXPECT_EQ(list.Count(), 3);
    // Last reads the post-office record's last-entry link. Once that link is zeroed below, it
    // walks the chain to the same entry.
    EXPECT_EQ(list.Last(), static_cast<std::int32_t>(c.entry));  // through the last-entry link
    EXPECT_EQ(list.Next(), 0);
    EXPECT_EQ(list.Current(), static_cast<std::int32_t>(c.entry));
    // Without the link, the walk.
    CNamedDbFile& db = *admin->DirectoryDb();
    const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
    db.BeginUpdate();
    db.WriteLink(po + kPoLastEntry, 0);
    db.EndUpdate();
    list.First();
    EXPECT_EQ(list.Last(), static_cast<std::int32_t>(c.entry));
    list.Reset();
    list.SetLastErrorWord(0);
    // With no current entry the step answers 0 and sets kLastErrorNoEntry, while Count still
    // answers from the header.
    EXPECT_EQ(list.StepForward(), 0);
    EXPECT_EQ(list.LastErrorWord(), kLastErrorNoEntry);
    list.SetLastErrorWord(0);
    EXPECT_EQ(list.StepBack(), 0);
    EXPECT_EQ(list.LastErrorWord(), kLastErrorNoEntry);
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(DirectoryListTest, ChangesNeedAPositionAndTheOtherIdsChangeNothing) {
    Make();
    const Seeded a = Seed("Adams");
    auto admin = Admin();
    CDirectoryList list(admin.get());
    // Everything between here and the comparison below, the Add through a position source
    // included, must leave the file the same byte for byte.
    const auto before = testing::ReadAll(File("clandata"));
    const char* text = "Baker";
    EXPECT_EQ(list.SetAttribute(kDirAttrName, nullptr), -1);
    EXPECT_EQ(list.SetAttribute(kDirAttrAccepted23, text), 0);
    EXPECT_EQ(list.SetAttribute(kDirAttrAccepted24, text), 0);
    const CRefString name("Baker");
    testsupport::PositionSource source(admin.get());
    EXPECT_EQ(list.Add(&source, 0, &name), 0);
    // The maintenance ids and Destroy need a current entry.
    list.Reset();
    // With no current entry, every maintenance id answers -1, including a raw id inside the
    // directory range.
    for (std::uint32_t id : {kDirAttrName, kDirAttrComments, kDirAttrShownAddress, kDirAttrAddressText, 0x10000027u,
                             kDirAttrFlags, kDirAttrTypeLetter})
        EXPECT_EQ(list.SetAttribute(id, text), -1) << std::hex << id;
    EXPECT_EQ(list.Destroy(), -1);
    EXPECT_EQ(testing::ReadAll(File("clandata")), before);
    // Id 1 is the base list's: the position.
    const std::int32_t position = static_cast<std::int32_t>(a.entry);
    // kAttrPosition works even with no current entry, and it is what puts the list back on an
    // entry.
    EXPECT_EQ(list.SetAttribute(kAttrPosition, &position), 0);
    EXPECT_EQ(list.Current(), position);
    // Positioned, the ids are the maintenance's (directory_maintenance_test.cpp).
    EXPECT_EQ(list.SetAttribute(kDirAttrComments, text), 0);
    // Once positioned, Add does change the directory: the new name can then be found by an exact
    // match.
    EXPECT_EQ(list.Add(nullptr, 0, &name), 0);
    EXPECT_NE(list.Match(kDirAttrName, "Baker", kMatchExactName), 0);
}

TEST_F(DirectoryListTest, GuestsMayOpenOneAndASessionWithoutALoginMayNot) {
    Make();
    Seed("Adams");
    auto guest = NewSession();
    ASSERT_EQ(guest->LoginGuest(), 0);
    CDirectoryList list(guest.get());
    EXPECT_EQ(list.DisplayName(), "Adams");
    auto nobody = NewSession();
    ASSERT_EQ(nobody->Open(), 0);
    // A guest login may open a list, but a session that is only opened raises kFatalNoLogin from
    // the constructor.
    EXPECT_EQ(RaisedBy([&] { CDirectoryList refused(nobody.get()); }), kFatalNoLogin);
}

TEST_F(DirectoryListTest, CyclesOfDamagedLinksAreRaisedAsDamageNeverAHang) {
    struct Case {
        const char* what;
        std::function<void(CDbFile&, const std::vector<std::uint32_t>&)> damage;
        std::function<void(CDirectoryList&)> walk;
    };
    // Each case damages a healthy three-entry chain so that a walk would never end, and the walk
    // must raise kGeneral instead. The first case also zeroes the last-entry link, so Last has to
    // walk.
    const Case cases[] = {
        {"a forward cycle under Last's walk",
         [](CDbFile& db, const std::vector<std::uint32_t>& e) {
             db.WriteLink(e[2] + kEntryNext, e[0]);
             db.WriteLink(db.ReadLink(kHdrPostOfficeRecord) + kPoLastEntry, 0);
         },
         [](CDirectoryList& list) { list.Last(); }},
        {"a forward cycle under a nearest match",
         [](CDbFile& db, const std::vector<std::uint32_t>& e) { db.WriteLink(e[2] + kEntryNext, e[0]); },
         [](CDirectoryList& list) { list.Match(kDirAttrName, "Zz", kMatchNearest); }},
        {"a backward cycle under the insertion point",
         [](CDbFile& db, const std::vector<std::uint32_t>& e) { db.WriteLink(e[0] + kEntryPrev, e[2]); },
         [](CDirectoryList& list) {
             const auto name = StoredName("Aa");
             list.Directory().InsertPointFrom(static_cast<std::uint32_t>(list.Last()), name.data(), 3);
         }},
        {"a backward cycle under an ordered search",
         [](CDbFile& db, const std::vector<std::uint32_t>& e) { db.WriteLink(e[0] + kEntryPrev, e[2]); },
         [](CDirectoryList& list) {
             std::uint32_t at = static_cast<std::uint32_t>(list.Last());
             list.OrderedSearch(&at, reinterpret_cast<const std::uint8_t*>("0"), 1);
         }},
        {"an alias cycle under the full address",
         [](CDbFile& db, const std::vector<std::uint32_t>& e) {
             // Entries 0 and 1 become aliases of each other's numbers, so resolving the full
             // address goes round the pair.
             for (int i : {0, 1}) {
                 db.WriteWord(e[i] + kEntryFlags, kAlias);
                 const std::uint32_t a = db.AllocRecord(e[i] + kEntryAddress, kAddressRecordSize);
                 db.WriteLink(a + kAddressTarget, db.ReadLink(e[1 - i] + kEntryNumber));
             }
         },
         [](CDirectoryList& list) {
             list.First();
             char buffer[kDirectoryTextBufferSize];
             list.GetAttribute(kDirAttrFullAddress, buffer);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder and post office, so the damage from one case never reaches
        // the next.
        path_ = dir_.str() + "/c" + std::to_string(++n);
        ASSERT_TRUE(files::CreateDirectory(path_));
        Make();
        const auto entries = SeedMany({StoredName("Adams"), StoredName("Baker"), StoredName("Cook")});
        // The damage is written inside an update bracket, so it reaches the file before the admin
        // session opens it.
        Change([&](CDbFile& db) { c.damage(db, entries); });
        auto admin = Admin();
        CDirectoryList list(admin.get());
        EXPECT_EQ(RaisedBy([&] { c.walk(list); }), kGeneral);
    }
}

}  // namespace
}  // namespace orvo::postoffice
