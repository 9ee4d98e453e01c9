/*
 * Maps address records and table settings onto the table core's generic row and setting storage.
 * Record fields are text slots numbered as AddressField, while phone label ids and the shown phone
 * are number slots at offsets from detail::address. Public numbers n for phones and custom items
 * count from 1 and are checked before At turns them into slot positions. A new table resets its
 * settings, and each blank row takes the table's current default phone labels and shows phone 1.
 */
#include "platform/standins/rectables/address_table.h"

#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/table_core.h"

namespace orvo::rectables {

namespace {

namespace ad = detail::address;

// GetField passes a field number straight through as a text slot, so the enum and the core's text
// layout must agree.
static_assert(kAddressFieldCount == static_cast<int>(ad::kTextCount));
static_assert(kFieldNote == static_cast<int>(ad::kNote));

// Range check from 1, shared by phones (1-5) and custom items (1-4).
bool InRange(int n, int count) { return n >= 1 && n <= count; }
// Slot of item n in a run that starts at first: At(kPhoneLabel1, 3) is kPhoneLabel1 + 2.
std::size_t At(std::size_t first, int n) { return first + static_cast<std::size_t>(n - 1); }

}  // namespace

// ---- CAddressRecord --------------------------------------------------------------

CAddressRecord::CAddressRecord(CAddressTable& table, int /*flag*/) : CBaseRecord(table, TableKind::Address) {}

std::string CAddressRecord::GetField(int field) const {
    // Numbers outside the fields, negative ones included, read "" and SetField ignores them.
    return field >= 0 && field < kAddressFieldCount ? Text(static_cast<std::size_t>(field)) : std::string();
}

void CAddressRecord::SetField(int field, std::string_view value) {
    if (field >= 0 && field < kAddressFieldCount) SetText(static_cast<std::size_t>(field), value);
}

std::string CAddressRecord::GetPhone(int n) const {
    // Phone n is field kFieldPhone1 + n - 1, so phone 5 is field 7; the range check keeps n from
    // reaching the address fields.
    return InRange(n, kPhoneCount) ? GetField(kFieldPhone1 + n - 1) : std::string();
}
void CAddressRecord::SetPhone(int n, std::string_view s) {
    if (InRange(n, kPhoneCount)) SetField(kFieldPhone1 + n - 1, s);
}
std::string CAddressRecord::GetCustom(int n) const {
    return InRange(n, kCustomLabelCount) ? GetField(kFieldCustom1 + n - 1) : std::string();
}
void CAddressRecord::SetCustom(int n, std::string_view s) {
    if (InRange(n, kCustomLabelCount)) SetField(kFieldCustom1 + n - 1, s);
}

int CAddressRecord::GetPhoneLabelId(int n) const {
    return InRange(n, kPhoneCount) ? static_cast<int>(Number(At(ad::kPhoneLabel1, n))) : 0;
}
void CAddressRecord::SetPhoneLabelId(int n, int labelId) {
    if (InRange(n, kPhoneCount)) SetNumber(At(ad::kPhoneLabel1, n), static_cast<std::uint32_t>(labelId));
}
// No range check here: any value is kept as set.
int CAddressRecord::GetShownPhone() const { return static_cast<int>(Number(ad::kShownPhone)); }
void CAddressRecord::SetShownPhone(int n) { SetNumber(ad::kShownPhone, static_cast<std::uint32_t>(n)); }

// ---- CAddressTable -----------------------------------------------------------------

CAddressTable::CAddressTable() : CBaseTable(TableKind::Address) { ResetSettings(); }

std::string CAddressTable::GetCustomLabel(int n) const {
    // Labels live in the table's settings, not in rows, so every record of the table shares them.
    return InRange(n, kCustomLabelCount) ? core_->settingTexts[At(ad::kCustomLabel1, n)] : std::string();
}
int CAddressTable::SetCustomLabel(int n, std::string_view label) {
    if (!InRange(n, kCustomLabelCount)) return kErrBadArgument;
    core_->settingTexts[At(ad::kCustomLabel1, n)] = label;
    return kOk;
}
bool CAddressTable::IsCustomLabelDirty(int n) const {
    // Any nonzero stored number counts as dirty; SetCustomLabelDirty writes only 0 or 1.
    return InRange(n, kCustomLabelCount) && core_->settingNumbers[At(ad::kLabelDirty1, n)] != 0;
}
int CAddressTable::SetCustomLabelDirty(int n, bool dirty) {
    if (!InRange(n, kCustomLabelCount)) return kErrBadArgument;
    core_->settingNumbers[At(ad::kLabelDirty1, n)] = dirty ? 1 : 0;
    return kOk;
}
int CAddressTable::GetDefaultPhoneLabelId(int n) const {
    return InRange(n, kPhoneCount) ? static_cast<int>(core_->settingNumbers[At(ad::kDefaultPhoneLabel1, n)]) : 0;
}
int CAddressTable::SetDefaultPhoneLabelId(int n, int labelId) {
    if (!InRange(n, kPhoneCount)) return kErrBadArgument;
    core_->settingNumbers[At(ad::kDefaultPhoneLabel1, n)] = static_cast<std::uint32_t>(labelId);
    return kOk;
}

// Copies the defaults as they stand when the row is made, so changing a default later leaves
// existing rows alone.
void CAddressTable::InitBlankRow(detail::RowData& row) const {
    for (int n = 1; n <= kPhoneCount; ++n)
        row.numbers[At(ad::kPhoneLabel1, n)] = static_cast<std::uint32_t>(GetDefaultPhoneLabelId(n));
    row.numbers[ad::kShownPhone] = 1;
}

void CAddressTable::ResetSettings() {
    // assign both resizes and zeroes, which clears every dirty flag; the default labels are then
    // set to 0-4, phone 1 getting 0 and phone 5 getting 4.
    core_->settingNumbers.assign(ad::kSettingNumberCount, 0);
    for (int n = 1; n <= kPhoneCount; ++n)
        core_->settingNumbers[At(ad::kDefaultPhoneLabel1, n)] = static_cast<std::uint32_t>(n - 1);
    // All custom labels become empty.
    core_->settingTexts.assign(ad::kSettingTextCount, std::string());
}

}  // namespace orvo::rectables
