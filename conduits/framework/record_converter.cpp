/*
 * Provides what every record converter shares: default conversions that answer -1 until a subclass
 * overrides them, the mapping between a record's state and the handheld attribute bits, text
 * copying that drops carriage returns going out and puts one before each line feed coming in, and
 * category block packing. Text read from the handheld lands in the converter's text buffer, which
 * each later read overwrites.
 */
#include "conduits/framework/record_converter.h"

#include <cstring>

#include "conduits/framework/category_block.h"
#include "conduits/framework/sync_codes.h"

namespace orvo::conduits {

CRecordConverter::CRecordConverter(LanguageModule languageModule)
    : textBuffer_(kTextBufferSize, 0), languageModule_(languageModule) {}

CRecordConverter::~CRecordConverter() = default;

int CRecordConverter::ConvertToRemote(rectables::CBaseRecord&, syncmgr::RemoteRecordBlock&) { return -1; }
int CRecordConverter::ConvertFromRemote(rectables::CBaseRecord&, syncmgr::RemoteRecordBlock&) { return -1; }
int CRecordConverter::ConvertAppInfoFromRemote(syncmgr::AppInfoBlock&, rectables::CCategoryMgr&) { return -1; }
int CRecordConverter::ConvertAppInfoToRemote(syncmgr::AppInfoBlock&, rectables::CCategoryMgr&) { return -1; }
void CRecordConverter::SyncAppInfoExtras(syncmgr::AppInfoBlock&, rectables::CBaseTable*, std::int32_t, std::int32_t) {}

int CRecordConverter::SwapIdList(IdListBlock& block) {
    // A block without ids is left as it is; otherwise each of its count ids is byte-swapped in
    // place.
    if (!block.ids) return 0;
    for (std::uint16_t i = 0; i < block.count; ++i) block.ids[i] = SwapLong(block.ids[i]);
    return 0;
}

void CRecordConverter::SetStateFromRemote(rectables::CBaseRecord& record, std::uint8_t attributes) {
    record.SetPrivate((attributes & syncmgr::kRecPrivate) != 0);
    record.SetArchiveBit((attributes & syncmgr::kRecArchived) != 0 ? 1 : 0);
    // Deleted outranks dirty, so a record with both bits comes in as deleted.
    const int status = (attributes & syncmgr::kRecDeleted) ? kRecordDeleted
                       : (attributes & syncmgr::kRecDirty) ? kRecordModified
                                                           : kRecordUnchanged;
    (void)record.SetStatus(status);
}

std::uint8_t CRecordConverter::RemoteAttributesOf(const rectables::CBaseRecord& record) {
    const int status = record.GetStatus();
    std::uint8_t attributes = 0;
    if (status == kRecordDeleted) attributes |= syncmgr::kRecDeleted;
    // Added and modified both go out as dirty, so the handheld cannot tell them apart.
    if (status == kRecordAdded || status == kRecordModified) attributes |= syncmgr::kRecDirty;
    if (record.IsPrivate()) attributes |= syncmgr::kRecPrivate;
    if (record.IsArchived()) attributes |= syncmgr::kRecArchived;
    return attributes;
}

int CRecordConverter::CopyTextToRemote(const char* text, std::uint8_t* out, std::size_t room) {
    if (!text || !out) return -1;
    // need counts the terminator and every character but '\r', so "a\r\nb" needs 4 bytes; a text
    // that does not fit writes nothing and returns -1.
    std::size_t need = 1;
    for (const char* p = text; *p; ++p)
        if (*p != '\r') ++need;
    if (need > room) return -1;
    std::uint8_t* w = out;
    for (const char* p = text; *p; ++p)
        if (*p != '\r') *w++ = static_cast<std::uint8_t>(*p);
    *w = 0;
    return static_cast<int>(need);
}

std::string CRecordConverter::WithoutCarriageReturns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out.push_back(c);
    return out;
}

std::size_t CRecordConverter::CopyTextFromRemote(const std::uint8_t* in, std::size_t available) {
    if (!in) available = 0;
    // The text ends at the first zero within available, or fills all of it when there is none;
    // "a\nb" grows to 5 bytes with its added '\r' and the terminator.
    const void* zero = available ? std::memchr(in, 0, available) : nullptr;
    std::size_t len = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - in) : available;
    std::size_t feeds = 0;
    for (std::size_t i = 0; i < len; ++i)
        if (in[i] == '\n') ++feeds;
    std::size_t need = len + feeds + 1;
    if (need > textBuffer_.size()) textBuffer_.resize(need, 0);
    char* w = textBuffer_.data();
    for (std::size_t i = 0; i < len; ++i) {
        if (in[i] == '\n') *w++ = '\r';
        *w++ = static_cast<char>(in[i]);
    }
    *w = 0;
    // The count consumed includes the terminator when one was found, so the next field starts
    // right after it.
    return zero ? len + 1 : len;
}

int CategoriesFromAppInfo(const syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) {
    std::uint8_t* data = block.data;
    if (!data) return kErrAppInfoUnpack;
    return UnpackCategoryBlock(bytes::ConstSpan(data, block.size), categories);
}

int CategoriesToAppInfo(syncmgr::AppInfoBlock& block, const rectables::CCategoryMgr& categories) {
    std::uint8_t* data = block.data;
    if (!data) return kErrAppInfoPack;
    // The span is kCategoryBlockSize bytes from block.data, and its renamed mask is cleared before
    // the categories are packed.
    bytes::MutSpan whole(data, kCategoryBlockSize);
    ClearRenamedMask(whole);
    return PackCategoryBlock(whole, categories);
}

std::size_t CRecordConverter::TextLength() const { return strnlen(textBuffer_.data(), textBuffer_.size()); }

}  // namespace orvo::conduits
