// The address conduit's record converter: handheld address records to
// desktop address records and back, and the four custom field labels the
// handheld address application keeps in its application information.
//
// Handheld address record (big-endian):
//   +0  u32  phone options: bits 0-3 label id of phone 1, ... 16-19 phone 5,
//            20-23 the phone shown in lists minus 1, 24-31 zero
//   +4  u32  present mask: bit n set = text n follows (AddressField order:
//            last name, first name, company, phones 1-5, address, city,
//            state, zip code, country, title, custom 1-4, note)
//   +8  u8   position of the company among the present texts plus 1, 0
//            without a company
//   +9       the present texts in mask order, each zero-terminated (LF line
//            ends; the desktop's are CR LF)
//
// Application information (after the category block): +276 u16 kept as
// read, +278 u32 renamed-label mask (bit n: label n renamed on the
// handheld), +282 field labels of 16 bytes each; the custom field labels 1-4
// are labels 14-17 (+506, +522, +538, +554).
//
// Same ownership and threading as CRecordConverter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "conduits/framework/record_converter.h"

namespace orvo::conduits::address {

inline constexpr std::size_t kRecordHeaderSize = 9;
inline constexpr std::size_t kCompanyByteOffset = 8;
inline constexpr int kShownPhoneShift = 20;
inline constexpr int kNoteBit = 18;
inline constexpr std::uint32_t kMaskBits = (1u << (kNoteBit + 1)) - 1;  // higher bits are not read
inline constexpr std::size_t kRenamedMaskOffset = 278;
inline constexpr std::size_t kLabelOffset = 282;
inline constexpr std::size_t kLabelSize = 16;
inline constexpr int kFirstCustomLabel = 14;
// The application information written back is at least this long: the end
// of label 17.
inline constexpr std::size_t kAppInfoMinimum = kLabelOffset + kLabelSize * (kFirstCustomLabel + 4);

class CAddressConverter : public CRecordConverter {
public:
    // Where a custom label the desktop overwrote goes: (former handheld
    // label, desktop label).
    using LabelLog = std::function<void(const std::string&, const std::string&)>;

    explicit CAddressConverter(LanguageModule languageModule, LabelLog labelLog = {})
        : CRecordConverter(languageModule), labelLog_(std::move(labelLog)) {}

    // The record into the block's data (bufferSize bytes). Texts that do not
    // fit are cut from the note backwards (a text cut to nothing is left
    // out; the note stays, empty); the desktop record keeps them whole.
    // kErrConvertToRemote without a buffer of at least the 9 header bytes.
    int ConvertToRemote(rectables::CBaseRecord& record, syncmgr::RemoteRecordBlock& block) override;
    // Reads at most min(recordSize, bufferSize) bytes: texts a record lacks
    // read as empty texts. A deleted record sets its id, category, archive
    // bit, private mark and status only. 0; kErrDamagedRecord (nothing set)
    // for a record that is not deleted and shorter than the 9 header bytes.
    int ConvertFromRemote(rectables::CBaseRecord& record, syncmgr::RemoteRecordBlock& block) override;
    int ConvertAppInfoFromRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) override;
    int ConvertAppInfoToRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) override;
    // Reconciles the custom labels of the block (whose buffer holds
    // CSyncEngine::kAppInfoSize bytes, as the engine's does) with those of
    // the address table `table`; nothing without data or table. Clears the
    // renamed mask and makes the block at least kAppInfoMinimum bytes; the
    // engine writes it back with the categories.
    void SyncAppInfoExtras(syncmgr::AppInfoBlock& block, rectables::CBaseTable* table, std::int32_t syncType,
                           std::int32_t firstSync) override;

private:
    LabelLog labelLog_;
};

}  // namespace orvo::conduits::address
