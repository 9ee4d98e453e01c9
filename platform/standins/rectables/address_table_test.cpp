/*
 * Tests address tables through their public calls: blank-record defaults, field numbering against
 * the named accessors, numbers outside the ranges, and the table's custom labels with their dirty
 * flags.
 */
#include "platform/standins/rectables/address_table.h"

#include <gtest/gtest.h>

#include "platform/standins/rectables/rectables.h"

namespace orvo::rectables {
namespace {

class AddressTableTest : public ::testing::Test {
protected:
    void SetUp() override { ResetForTesting(); }
};

TEST_F(AddressTableTest, ABlankRecordTakesTheTablesPhoneLabels) {
    CAddressTable t;
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(t.GetDefaultPhoneLabelId(n), n - 1);
    // Changing phone 2's default before appending makes the new record take label 7 there, while
    // phone 1 keeps 0.
    ASSERT_EQ(t.SetDefaultPhoneLabelId(2, 7), kOk);
    EXPECT_EQ(t.SetDefaultPhoneLabelId(6, 7), kErrBadArgument);
    CAddressRecord r(t);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    EXPECT_EQ(r.GetStatus(), 1);
    EXPECT_EQ(r.GetPhoneLabelId(1), 0);
    EXPECT_EQ(r.GetPhoneLabelId(2), 7);
    EXPECT_EQ(r.GetShownPhone(), 1);
    for (int f = 0; f < kAddressFieldCount; ++f) EXPECT_EQ(r.GetField(f), "");
}

TEST_F(AddressTableTest, FieldsByNumberMatchTheNamedAccessors) {
    CAddressTable t;
    CAddressRecord r(t);
    ASSERT_EQ(t.AppendBlankRecord(r), kOk);
    // Each field gets "f" plus its number, so the named reads show the numbering: phone 5 is field
    // 7 and the note is field 18.
    for (int f = 0; f < kAddressFieldCount; ++f) r.SetField(f, "f" + std::to_string(f));
    EXPECT_EQ(r.GetName(), "f0");
    EXPECT_EQ(r.GetFirst(), "f1");
    EXPECT_EQ(r.GetCompany(), "f2");
    EXPECT_EQ(r.GetPhone(1), "f3");
    EXPECT_EQ(r.GetPhone(5), "f7");
    EXPECT_EQ(r.GetAddress(), "f8");
    EXPECT_EQ(r.GetCity(), "f9");
    EXPECT_EQ(r.GetState(), "f10");
    EXPECT_EQ(r.GetZipCode(), "f11");
    EXPECT_EQ(r.GetCountry(), "f12");
    EXPECT_EQ(r.GetTitle(), "f13");
    EXPECT_EQ(r.GetCustom(1), "f14");
    EXPECT_EQ(r.GetCustom(4), "f17");
    EXPECT_EQ(r.GetNote(), "f18");
    // The note field now holds text, so IsNote reports true.
    EXPECT_TRUE(r.IsNote());
    // Numbers outside the fields read empty and write nothing.
    EXPECT_EQ(r.GetPhone(0), "");
    EXPECT_EQ(r.GetPhone(6), "");
    EXPECT_EQ(r.GetCustom(5), "");
    EXPECT_EQ(r.GetField(19), "");
    // Writing field -1 or phone 9's label id must change nothing readable.
    r.SetField(-1, "x");
    r.SetPhoneLabelId(9, 3);
    EXPECT_EQ(r.GetPhoneLabelId(9), 0);
    // In range, label ids and the shown phone come back exactly as set.
    r.SetPhoneLabelId(5, 12);
    r.SetShownPhone(5);
    EXPECT_EQ(r.GetPhoneLabelId(5), 12);
    EXPECT_EQ(r.GetShownPhone(), 5);
}

TEST_F(AddressTableTest, CustomLabelsWithDirtyFlags) {
    CAddressTable t;
    ASSERT_EQ(t.SetCustomLabel(1, "Birthday"), kOk);
    ASSERT_EQ(t.SetCustomLabelDirty(4, true), kOk);
    EXPECT_EQ(t.GetCustomLabel(1), "Birthday");
    EXPECT_TRUE(t.IsCustomLabelDirty(4));
    EXPECT_FALSE(t.IsCustomLabelDirty(1));
    // 0 and 5 both lie outside 1-4, so the set calls refuse them and the reads give "" and false.
    EXPECT_EQ(t.SetCustomLabel(0, "x"), kErrBadArgument);
    EXPECT_EQ(t.SetCustomLabelDirty(5, true), kErrBadArgument);
    EXPECT_EQ(t.GetCustomLabel(5), "");
    EXPECT_FALSE(t.IsCustomLabelDirty(0));
}

}  // namespace
}  // namespace orvo::rectables
