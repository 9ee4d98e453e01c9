// The list and object exports through the loaded library: MeOpen's open
// types and MeType's map back, walking and locating entries, names and
// attributes, criteria, and the lock left free after refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "postoffice/api/tessbase_test_post_office.h"

namespace orvo::postoffice::testing {
namespace {

// True when another thread gets through a locked export: the engine lock
// was left. The wait is bounded so a lock that was kept fails the test
// instead of hanging it.
bool OtherThreadEnters() {
    auto entered = std::async(std::launch::async, [] { return TB(MeType)(nullptr) == 0; });
    return entered.wait_for(std::chrono::seconds(60)) == std::future_status::ready && entered.get();
}

class TessbaseListsTest : public TessbasePostOfficeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MakePostOffice());
        ASSERT_EQ(CreateEntry("Reed, Alma", 'L', "", "pw"), 0);
        alma_ = Login("Alma Reed", "pw");
        ASSERT_NE(alma_, nullptr);
    }

    // The positions of a list from its first entry on.
    static std::vector<std::uint32_t> Walk(MeHandle list) {
        std::vector<std::uint32_t> positions;
        for (std::uint32_t p = TB(MeFirst)(list); p != 0 && positions.size() < 2000; p = TB(MeNext)(list))
            positions.push_back(p);
        return positions;
    }

    MeHandle alma_ = nullptr;
};

TEST_F(TessbaseListsTest, EveryOpenTypeMakesTheListMeTypeMapsBackTo) {
    MeHandle message = Open(alma_, nullptr, 133);
    MeHandle folders = Open(alma_, nullptr, 130);
    MeHandle lists = Open(alma_, nullptr, 136);
    MeHandle shared = Open(alma_, nullptr, 132);
    ASSERT_TRUE(message && folders && lists && shared);
    orvo::testing::ScratchDir files("msgfile");
    const std::string messageFile = files.str() + "/kept.msf";
    struct Case {
        std::uint32_t type;
        MeHandle parent;
        std::uint32_t mapsTo;
    };
    const Case cases[] = {
        {128, nullptr, 128},
        {130, nullptr, 130},
        {131, nullptr, 131},
        {132, nullptr, 132},
        {136, nullptr, 136},
        {137, nullptr, 137},
        {133, nullptr, 133},                                 // a new message
        {140, nullptr, 133},                                 // a new message to compose
        {133, folders, 133},                                 // the Inbox's messages
        {133, shared, 133},                                  // a post-office-wide container's messages
        {129, message, 129},                                 // recipients
        {142, message, 129},                                 // the sender group
        {145, message, 129},                                 // code-16 fields
        {134, message, 134},                                 // items
        {135, message, 135},                                 // item store
        {141, message, 141},                                 // enclosures
        {139, message, 133},                                 // a message enclosing the parent
        {140, message, 133},                                 // a reply
        {138, lists, 138},                                   // members
        {143, nullptr, 0},                                   // the settings list has no open type to map to
        {144, const_cast<char*>(messageFile.c_str()), 133},  // a message file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MeHandle list = Open(alma_, c.parent, c.type);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(TB(MeType)(list), c.mapsTo);
    }
}

TEST_F(TessbaseListsTest, OpenTypesItDoesNotServeGiveNoListAndLeaveTheLockFree) {
    MeHandle settings = Open(alma_, nullptr, 143);
    MeHandle message = Open(alma_, nullptr, 133);
    ASSERT_TRUE(settings && message);
    int madeUp = 0;
    struct Case {
        const char* what;
        MeHandle session;
        MeHandle parent;
        std::uint32_t type;
    };
    const Case cases[] = {
        {"127", alma_, nullptr, 127},
        {"146", alma_, nullptr, 146},
        {"0", alma_, nullptr, 0},
        {"all ones", alma_, nullptr, 0xFFFFFFFF},
        {"items on a settings list", alma_, settings, 134},
        {"item store on a settings list", alma_, settings, 135},
        {"recipients on a directory list", alma_, directory_, 129},
        {"members on a directory list", alma_, directory_, 138},
        {"a content message on a settings list", alma_, settings, 139},
        {"items without a parent", alma_, nullptr, 134},
        {"recipients on a made-up parent", alma_, &madeUp, 129},
        {"messages on a made-up parent", alma_, &madeUp, 133},
        {"a directory without a session", nullptr, nullptr, 128},
        {"a directory on a list as session", message, nullptr, 128},
        {"a directory on a made-up session", &madeUp, nullptr, 128},
        {"a message file without a name", alma_, nullptr, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeHandle list = Open(c.session, c.parent, c.type);
        EXPECT_EQ(list, nullptr);
        EXPECT_TRUE(OtherThreadEnters());
    }
}

TEST_F(TessbaseListsTest, MeTypeIsZeroForNonListsAnd146AwayFromTheFirstFolder) {
    MeHandle criteria = Keep(TB(CreateCriteria)(7));
    int madeUp = 0;
    EXPECT_EQ(TB(MeType)(alma_), 0u);
    EXPECT_EQ(TB(MeType)(criteria), 0u);
    EXPECT_EQ(TB(MeType)(nullptr), 0u);
    EXPECT_EQ(TB(MeType)(&madeUp), 0u);

    MeHandle folders = Open(alma_, nullptr, 130);
    ASSERT_EQ(TB(MeCreate)(folders, "Projects"), 0);
    ASSERT_EQ(TB(MeCreate)(folders, "Archive"), 0);
    const std::vector<std::uint32_t> positions = Walk(folders);
    ASSERT_EQ(positions.size(), 3u);
    ASSERT_EQ(TB(MeFirst)(folders), positions[0]);
    ASSERT_EQ(TB(MeNext)(folders), positions[1]);
    EXPECT_EQ(Text(folders, kTestAttrName), "Archive");
    EXPECT_EQ(TB(MeType)(folders), 146u);
    // MeType took the list to its first folder and back.
    EXPECT_EQ(TB(MeCurrent)(folders), positions[1]);
    EXPECT_EQ(Text(folders, kTestAttrName), "Archive");
    ASSERT_EQ(TB(MeFirst)(folders), positions[0]);
    EXPECT_EQ(TB(MeType)(folders), 130u);
    EXPECT_EQ(TB(MeCurrent)(folders), positions[0]);
}

TEST_F(TessbaseListsTest, MeLocateWalksAPlainListFromTheNearerEnd) {
    MeHandle folders = Open(alma_, nullptr, 130);
    for (const char* name : {"Archive", "Budget", "Clients", "Drafts old"}) ASSERT_EQ(TB(MeCreate)(folders, name), 0);
    const std::vector<std::uint32_t> positions = Walk(folders);
    ASSERT_EQ(positions.size(), 5u);
    ASSERT_EQ(TB(MeCount)(folders), 5u);
    // Ordinals 0 to 2 walk on from the first folder, 3 and 4 back from the
    // last; one beyond the end stays on the last.
    const struct {
        std::uint32_t ordinal;
        std::size_t expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ordinal);
        // Start from the far end each time: the answer does not depend on
        // where the list stood.
        TB(MeLast)(folders);
        EXPECT_EQ(TB(MeLocate)(folders, c.ordinal), positions[c.expected]);
        EXPECT_EQ(TB(MeCurrent)(folders), positions[c.expected]);
    }

    // An empty list: what MeFirst gives, 0.
    MeHandle containers = Open(alma_, nullptr, 131);
    ASSERT_EQ(TB(MeCount)(containers), 0u);
    EXPECT_EQ(TB(MeLocate)(containers, 0), TB(MeFirst)(containers));
    EXPECT_EQ(TB(MeLocate)(containers, 0), 0u);
    EXPECT_EQ(TB(MeLocate)(containers, 3), 0u);
    EXPECT_EQ(TB(MeLocate)(nullptr, 0), 0u);
}

TEST_F(TessbaseListsTest, MeLocateOnTheDirectoryJumpsToANamePrefix) {
    // 1000 entries: markers for the prefixes the ordinals give, and fillers.
    ASSERT_EQ(CreateEntry("Westside", 'P'), 0);
    for (const char* marker : {"A0 Early", "CP Target", "[A Beyond", "[B Last"})
        ASSERT_EQ(CreateEntry(marker, 'R', "Westside"), 0) << marker;
    for (int i = 0; TB(MeCount)(directory_) < 1000u; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Filler %04d", i);
        ASSERT_EQ(CreateEntry(name, 'R', "Westside"), 0) << name;
    }
    ASSERT_EQ(TB(MeCount)(directory_), 1000u);
    const std::uint32_t first = TB(MeFirst)(directory_);
    ASSERT_EQ(Text(directory_, kTestAttrName), "A0 Early");
    // 0 and 1: step 1, the empty prefix, the first entry; 100: step 73,
    // 'C','P'; 999: step 730, the letter after 'Z' and 'A' (not the last
    // entry, which sorts after it).
    const struct {
        std::uint32_t ordinal;
        const char* name;
    } cases[] = {{0, "A0 Early"}, {1, "A0 Early"}, {100, "CP Target"}, {999, "[A Beyond"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ordinal);
        TB(MeLast)(directory_);
        const std::uint32_t found = TB(MeLocate)(directory_, c.ordinal);
        ASSERT_NE(found, 0u);
        EXPECT_EQ(TB(MeCurrent)(directory_), found);
        EXPECT_EQ(Text(directory_, kTestAttrName), c.name);
        if (c.ordinal <= 1) {
            EXPECT_EQ(found, first);
        }
    }
}

TEST_F(TessbaseListsTest, AWalkOfTheDirectoryGivesItsNamesInOrder) {
    for (const char* name : {"Ives, Nora", "Berg, Ivo"}) ASSERT_EQ(CreateEntry(name, 'L', "", "pw"), 0);
    std::vector<std::string> names;
    std::vector<std::uint32_t> positions = Walk(directory_);
    for (std::uint32_t p : positions) {
        ASSERT_EQ(TB(MeMatch)(directory_, kTestAttrPosition, &p, 1), p);
        names.push_back(Text(directory_, kTestAttrName));
        EXPECT_EQ(TB(MeIsValidAddr)(directory_, p), 1u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Berg, Ivo", "Ives, Nora", "Reed, Alma"}));
    EXPECT_EQ(TB(MeCount)(directory_), names.size());
    // Found by name, the list stands on the entry.
    EXPECT_EQ(TB(MeMatch)(directory_, kTestAttrName, "nora ives", kTestMatchExact), positions[1]);
    EXPECT_EQ(TB(MeCurrent)(directory_), positions[1]);
    EXPECT_EQ(TB(MeLast)(directory_), positions.back());
    EXPECT_EQ(TB(MePrev)(directory_), positions[positions.size() - 2]);
    EXPECT_EQ(TB(MeIsValidAddr)(directory_, positions[0] + 1), 0u);
}

TEST_F(TessbaseListsTest, AttributesWithoutACurrentEntryAnswerMinus40AndLastError11) {
    std::uint32_t none = 0;
    ASSERT_EQ(TB(MeSetAttribute)(directory_, kTestAttrPosition, &none), 0);
    ASSERT_EQ(TB(MeCurrent)(directory_), 0u);
    char buffer[512] = {};
    EXPECT_EQ(TB(MeGetAttribute)(directory_, kTestAttrName, buffer), -40);
    EXPECT_EQ(TB(MeGetLastError)(directory_), 11);
    // On an entry the name answers; a null buffer is refused before the list
    // could allocate one for the host.
    ASSERT_NE(TB(MeFirst)(directory_), 0u);
    EXPECT_EQ(TB(MeGetAttribute)(directory_, kTestAttrName, buffer), 0);
    EXPECT_EQ(TB(MeGetAttribute)(directory_, kTestAttrName, nullptr), -40);
    int madeUp = 0;
    EXPECT_EQ(TB(MeGetAttribute)(&madeUp, kTestAttrName, buffer), -40);
    EXPECT_EQ(TB(MeSetAttribute)(&madeUp, kTestAttrName, "x"), -1);
    EXPECT_EQ(TB(MeGetLastError)(&madeUp), 0);
}

TEST_F(TessbaseListsTest, ANullOrEmptyNameIsNoName) {
    MeHandle source = Open(alma_, nullptr, 133);
    MeHandle sourceItems = Open(alma_, source, 134);
    ASSERT_EQ(TB(MeCreate)(sourceItems, "body.txt"), 0);
    ASSERT_EQ(Text(sourceItems, kTestAttrName), "body.txt");
    MeHandle message = Open(alma_, nullptr, 133);
    MeHandle items = Open(alma_, message, 134);
    // An item added without a name takes its source item's name; an empty
    // text is no name.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{nullptr, "body.txt"}, {"", "body.txt"}, {"notes.txt", "notes.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_EQ(TB(MeAdd)(items, sourceItems, 0, c.name), 0);
        EXPECT_EQ(Text(items, kTestAttrName), c.expected);
    }
    EXPECT_EQ(TB(MeCount)(items), 3u);
    EXPECT_EQ(TB(MeDestroy)(items), 0);
    EXPECT_EQ(TB(MeCount)(items), 2u);
    // A made-up source is not taken for no source.
    int madeUp = 0;
    EXPECT_EQ(TB(MeAdd)(items, &madeUp, 0, "x"), -1);
    EXPECT_EQ(TB(MeCount)(items), 2u);
    EXPECT_EQ(TB(MeCreate)(nullptr, "x"), -1);
    EXPECT_EQ(TB(MeDestroy)(nullptr), -1);
}

TEST_F(TessbaseListsTest, CriteriaAreKeptByTheListUntilExchanged) {
    MeHandle folders = Open(alma_, nullptr, 130);
    MeHandle criteria = TB(CreateCriteria)(7);
    ASSERT_NE(criteria, nullptr);
    EXPECT_EQ(TB(MeSetCriteria)(folders, criteria), nullptr);
    // A criteria handle the engine did not make is refused; the list keeps
    // its own.
    int madeUp = 0;
    EXPECT_EQ(TB(MeSetCriteria)(folders, &madeUp), nullptr);
    EXPECT_EQ(TB(MeSetCriteria)(folders, nullptr), criteria);
    EXPECT_EQ(TB(DestroyCriteria)(criteria), 0);
    // Destroyed: the handle is no longer one.
    EXPECT_EQ(TB(MeSetCriteria)(folders, criteria), nullptr);
    EXPECT_EQ(TB(MeSetCriteria)(folders, nullptr), nullptr);
    EXPECT_EQ(TB(DestroyCriteria)(criteria), 0);
}

TEST_F(TessbaseListsTest, ListsRefreshAndAClosedListIsNoLonger) {
    MeHandle folders = TB(MeOpen)(alma_, nullptr, 130);
    ASSERT_NE(folders, nullptr);
    // A forced refresh drops the cached blocks whether the file changed or
    // not.
    EXPECT_GE(TB(MeRefresh)(folders), 0);
    EXPECT_EQ(TB(MeRefreshNow)(folders), 1);
    EXPECT_EQ(TB(MeCapacity)(Open(alma_, Open(alma_, nullptr, 133), 134)), 20u);  // items of a message
    EXPECT_EQ(TB(MeCapacity)(nullptr), 0u);
    EXPECT_EQ(TB(MeClose)(folders), 0);
    EXPECT_EQ(TB(MeCount)(folders), 0u);
    EXPECT_EQ(TB(MeFirst)(folders), 0u);
    EXPECT_EQ(TB(MeRefresh)(folders), -1);
    EXPECT_EQ(TB(MeClose)(folders), 0);
}

}  // namespace
}  // namespace orvo::postoffice::testing
