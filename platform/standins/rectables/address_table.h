// Address tables: records of people and companies with up to five phones
// (each with a label id, one of them shown in lists), four custom fields and
// a note; on the table the four custom field labels with a dirty flag each
// and the phone label ids a new record starts with, all kept in the file.
//
// Fields are numbered in the handheld's present-mask order (AddressField),
// so a converter can walk them by number. Same ownership and threading as
// table.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/standin/export.h"
#include "platform/standins/rectables/table.h"

namespace orvo::rectables {

enum AddressField : int {
    kFieldName,  // last name
    kFieldFirst,
    kFieldCompany,
    kFieldPhone1,  // to kFieldPhone1 + 4
    kFieldAddress = kFieldPhone1 + 5,
    kFieldCity,
    kFieldState,
    kFieldZipCode,
    kFieldCountry,
    kFieldTitle,
    kFieldCustom1,  // to kFieldCustom1 + 3
    kFieldNote = kFieldCustom1 + 4,
    kAddressFieldCount
};
inline constexpr int kPhoneCount = 5;
inline constexpr int kCustomLabelCount = 4;

class CAddressTable;

class ORVO_EXPORT CAddressRecord : public CBaseRecord {
public:
    // A record object of `table`; it reaches a row through a table call. The
    // flag is kept for the callers' form.
    explicit CAddressRecord(CAddressTable& table, int flag = 1);

    // Any field by number ("" / nothing for a number outside the fields).
    std::string GetField(int field) const;
    void SetField(int field, std::string_view value);

    std::string GetName() const { return GetField(kFieldName); }
    void SetName(std::string_view s) { SetField(kFieldName, s); }
    std::string GetFirst() const { return GetField(kFieldFirst); }
    void SetFirst(std::string_view s) { SetField(kFieldFirst, s); }
    std::string GetCompany() const { return GetField(kFieldCompany); }
    void SetCompany(std::string_view s) { SetField(kFieldCompany, s); }
    // Phones 1-5.
    std::string GetPhone(int n) const;
    void SetPhone(int n, std::string_view s);
    std::string GetAddress() const { return GetField(kFieldAddress); }
    void SetAddress(std::string_view s) { SetField(kFieldAddress, s); }
    std::string GetCity() const { return GetField(kFieldCity); }
    void SetCity(std::string_view s) { SetField(kFieldCity, s); }
    std::string GetState() const { return GetField(kFieldState); }
    void SetState(std::string_view s) { SetField(kFieldState, s); }
    std::string GetZipCode() const { return GetField(kFieldZipCode); }
    void SetZipCode(std::string_view s) { SetField(kFieldZipCode, s); }
    std::string GetCountry() const { return GetField(kFieldCountry); }
    void SetCountry(std::string_view s) { SetField(kFieldCountry, s); }
    std::string GetTitle() const { return GetField(kFieldTitle); }
    void SetTitle(std::string_view s) { SetField(kFieldTitle, s); }
    // Custom fields 1-4.
    std::string GetCustom(int n) const;
    void SetCustom(int n, std::string_view s);
    std::string GetNote() const { return GetField(kFieldNote); }
    void SetNote(std::string_view s) { SetField(kFieldNote, s); }

    // Label id of phone 1-5 (kept as set; 0 for an n outside 1-5).
    int GetPhoneLabelId(int n) const;
    void SetPhoneLabelId(int n, int labelId);
    // Which phone (1-5) lists show, kept as set.
    int GetShownPhone() const;
    void SetShownPhone(int n);
};

class ORVO_EXPORT CAddressTable : public CBaseTable {
public:
    CAddressTable();

    // Custom field labels 1-4 and their dirty flags; "" / false and
    // kErrBadArgument for an n outside 1-4.
    std::string GetCustomLabel(int n) const;
    int SetCustomLabel(int n, std::string_view label);
    bool IsCustomLabelDirty(int n) const;
    int SetCustomLabelDirty(int n, bool dirty);
    // The label ids of phones 1-5 of a new record (0-4 in a new table).
    int GetDefaultPhoneLabelId(int n) const;
    int SetDefaultPhoneLabelId(int n, int labelId);

protected:
    void InitBlankRow(detail::RowData& row) const override;
    void ResetSettings() override;
};

class ORVO_EXPORT CAddressIterator : public CBaseIterator {
public:
    explicit CAddressIterator(CAddressTable& table) : CBaseIterator(table) {}
};

}  // namespace orvo::rectables
