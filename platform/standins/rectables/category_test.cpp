/*
 * Exercises CCategoryMgr and CategoryFileName through their public calls: adding categories at
 * fixed slots 0 to 15 or at the lowest free slot, giving fresh ids, finding by name, id and index,
 * walking in index order, copying, renaming and deleting, and turning a category name into one
 * file-name part. Each test builds its own manager, so no state carries from one test to the next.
 */
#include "platform/standins/rectables/category.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/standins/rectables/rectables.h"

namespace orvo::rectables {
namespace {

// An index past 15, below 0 or already taken is refused with kErrCategoryRefused, and a refused
// add leaves the count and the name already in slot 15 unchanged.
TEST(CategoryMgr, RefusesIndexesOutsideTheSlotsOrTakenWithError3) {
    CCategoryMgr m;
    ASSERT_EQ(m.Add(0, 0, "Unfiled", false), kOk);
    ASSERT_EQ(m.Add(15, 9, "Last", false), kOk);
    EXPECT_EQ(m.Add(16, 1, "x", false), kErrCategoryRefused);
    EXPECT_EQ(m.Add(-2, 1, "x", false), kErrCategoryRefused);
    EXPECT_EQ(m.Add(15, 1, "x", false), kErrCategoryRefused);
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m.FindIndex(15)->GetName(), "Last");
}

// With 0 and 2 taken, the first add without an index lands at 1 and the next at 3. Filling 4 up to
// kCategoryCount-1 leaves no free slot, so GetFirstFreeIndex gives -1 and the refused category
// keeps kAnyIndex.
TEST(CategoryMgr, AnyIndexTakesTheLowestFreeFromOneUntilFull) {
    CCategoryMgr m;
    ASSERT_EQ(m.Add(0, 0, "Unfiled", false), kOk);
    ASSERT_EQ(m.Add(2, 5, "Two", false), kOk);
    EXPECT_EQ(m.GetFirstFreeIndex(), 1);
    CCategory a("New York");
    ASSERT_EQ(m.Add(a), kOk);
    EXPECT_EQ(a.GetIndex(), 1);
    CCategory b("Paris");
    ASSERT_EQ(m.Add(b), kOk);
    EXPECT_EQ(b.GetIndex(), 3);
    for (int i = 4; i < kCategoryCount; ++i) ASSERT_EQ(m.Add(i, i, "c" + std::to_string(i), false), kOk);
    EXPECT_EQ(m.GetFirstFreeIndex(), -1);
    CCategory full("Full");
    EXPECT_EQ(m.Add(full), kErrCategoryRefused);
    EXPECT_EQ(full.GetIndex(), kAnyIndex);
    // Index 0 being free does not count: names go to 1-15 only.
    ASSERT_EQ(m.Delete(0), kOk);
    EXPECT_EQ(m.GetFirstFreeIndex(), -1);
    // A second delete of the same slot reports kNotFound rather than kOk.
    EXPECT_EQ(m.Delete(0), kNotFound);
}

// Ids 128 and 7 are set by hand. Each kFreshId add must get an id in 1-255 that is not yet used,
// and the manager's stored entry must carry the same id that is written back to the caller's
// object.
TEST(CategoryMgr, FreshIdsAreUniqueAndExplicitIdsAreKept) {
    CCategoryMgr m;
    ASSERT_EQ(m.Add(1, 128, "taken", false), kOk);
    ASSERT_EQ(m.Add(2, 7, "low", false), kOk);
    std::set<int> ids{128, 7};
    for (int i = 3; i < kCategoryCount; ++i) {
        CCategory c(i, kFreshId, "n" + std::to_string(i));
        ASSERT_EQ(m.Add(c), kOk);
        // The second member of insert's result is false for a repeated id, and the streamed id
        // names the clash.
        EXPECT_TRUE(ids.insert(c.GetId()).second) << c.GetId();
        EXPECT_EQ(m.FindIndex(i)->GetId(), c.GetId());
        EXPECT_GE(c.GetId(), 1);
        EXPECT_LE(c.GetId(), 255);
    }
    EXPECT_EQ(m.FindId(7)->GetName(), "low");
}

// Name lookup compares exact bytes: "Work" and "work" resolve to different slots, and an
// upper-cased form of a name with a byte above 0x7F is not found.
TEST(CategoryMgr, FindsByExactNameIdAndIndexAndWalksByIndex) {
    CCategoryMgr m;
    ASSERT_EQ(m.Add(5, 50, "Caf\xE9", false), kOk);
    ASSERT_EQ(m.Add(1, 10, "Work", true), kOk);
    ASSERT_EQ(m.Add(9, 90, "work", false), kOk);
    EXPECT_EQ(m.FindName("Work")->GetIndex(), 1);
    EXPECT_EQ(m.FindName("work")->GetIndex(), 9);
    EXPECT_EQ(m.FindName("Caf\xE9")->GetIndex(), 5);
    EXPECT_EQ(m.FindName("CAF\xC9"), nullptr);
    EXPECT_EQ(m.FindId(90)->GetName(), "work");
    EXPECT_EQ(m.FindId(91), nullptr);
    EXPECT_EQ(m.FindIndex(16), nullptr);
    EXPECT_EQ(m.FindIndex(-1), nullptr);
    EXPECT_TRUE(m.FindIndex(1)->IsNameDirty());
    std::vector<int> walked;
    // FindFirst and FindNext keep a cursor in the manager. The walk yields only taken slots, in
    // rising index order, and FindNext after the end stays nullptr.
    for (CCategory* c = m.FindFirst(); c; c = m.FindNext()) walked.push_back(c->GetIndex());
    EXPECT_EQ(walked, (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(m.FindNext(), nullptr);
}

TEST(CategoryMgr, CopiesAreIndependentAndRenamesMarkTheNameDirty) {
    CCategoryMgr m;
    ASSERT_EQ(m.Add(1, 10, "Home", false), kOk);
    // The copy must be deep: a rename in the copy and DeleteAll on the original leave each other
    // untouched.
    CCategoryMgr copy = m;
    EXPECT_TRUE(copy == m);
    copy.FindIndex(1)->SetName("House");
    EXPECT_TRUE(copy.FindIndex(1)->IsNameDirty());
    EXPECT_EQ(m.FindIndex(1)->GetName(), "Home");
    EXPECT_FALSE(m.FindIndex(1)->IsNameDirty());
    m.FindIndex(1)->SetName("Home");  // the same name is no rename
    EXPECT_FALSE(m.FindIndex(1)->IsNameDirty());
    m.DeleteAll();
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(copy.GetCount(), 1);
}

// Slash, backslash and colon become '_'. Control bytes and 0x7F also become '_', and empty, "."
// and ".." become "_". Bytes above 0x7F stay as they are, and names longer than 31 bytes are cut
// to 31.
TEST(CategoryFileName, StaysOneSafeNamePartOfAtMost31Bytes) {
    const std::string forty(40, 'x');
    const struct {
        std::string name, file;
    } cases[] = {
        {"Business", "Business"},
        {"../x", ".._x"},
        {"a/b", "a_b"},
        {"a\\b:c", "a_b_c"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {std::string("t\x01\x1F\x7F", 4), "t___"},
        {"Caf\xE9", "Caf\xE9"},
        {forty, std::string(31, 'x')},
    };
    // Each case is checked through both the free function and CCategory::GetFileName, so the two
    // must agree.
    for (const auto& c : cases) {
        EXPECT_EQ(CategoryFileName(c.name), c.file) << c.name;
        EXPECT_EQ(CCategory(1, 1, c.name).GetFileName(), c.file);
    }
}

}  // namespace
}  // namespace orvo::rectables
