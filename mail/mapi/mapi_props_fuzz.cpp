// Arbitrary bytes as what the messaging library hands Mapihand's readers:
// message-list, recipient and attachment rows (any count, tags of the
// wrong type, null texts and ids, texts with bytes of every value, errors
// for values) and a body stream that gives chunks of any size or fails.
// Nothing may read out of bounds, and texts stay within their values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "mail/mapi/mapi_props.h"

namespace {

using namespace orvo::mapi;
using namespace orvo::mail;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t Long() { return static_cast<std::uint32_t>(Word() | Word() << 16); }
    std::string Bytes(std::size_t n) {
        n = std::min(n, size_ - std::min(at_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const ULONG kTags[] = {PR_ENTRYID,
                       PR_CLIENT_SUBMIT_TIME,
                       PR_MESSAGE_DELIVERY_TIME,
                       PR_MESSAGE_FLAGS,
                       PR_IMPORTANCE,
                       PR_SENT_REPRESENTING_ADDRTYPE,
                       PR_SENT_REPRESENTING_EMAIL_ADDRESS,
                       PR_SENT_REPRESENTING_NAME,
                       PR_SUBJECT,
                       PR_MESSAGE_SIZE,
                       PR_MESSAGE_TO_ME,
                       PR_MESSAGE_CC_ME,
                       PR_DISPLAY_NAME,
                       PR_ADDRTYPE,
                       PR_EMAIL_ADDRESS,
                       PR_RECIPIENT_TYPE,
                       PR_SEARCH_KEY,
                       PR_ATTACH_LONG_FILENAME};
const ULONG kTypes[] = {PT_NULL, PT_LONG, PT_ERROR, PT_BOOLEAN, PT_STRING8, PT_SYSTIME, PT_BINARY, PT_UNICODE};

// Rows whose values and texts live as long as the object.
class Rows {
public:
    Rows(Input& in, std::size_t maxRows) {
        const std::size_t n = std::min<std::size_t>(in.Word(), maxRows);
        rows_.resize(n);
        values_.resize(n);
        for (std::size_t r = 0; r < n; ++r) {
            const std::size_t count = in.empty() ? 0 : in.Byte() % 24;
            values_[r].resize(count);
            for (SPropValue& v : values_[r]) Value(in, v);
            rows_[r] = SRow{0, static_cast<ULONG>(count), count ? values_[r].data() : nullptr};
        }
        set_.resize(CbNewSRowSet(n) / sizeof(SRow) + 1);
        auto* set = reinterpret_cast<SRowSet*>(set_.data());
        set->cRows = static_cast<ULONG>(n);
        for (std::size_t r = 0; r < n; ++r) set->aRow[r] = rows_[r];
    }
    const SRowSet* get() const { return reinterpret_cast<const SRowSet*>(set_.data()); }
    std::size_t size() const { return rows_.size(); }
    const SRow& row(std::size_t i) const { return rows_[i]; }

private:
    void Value(Input& in, SPropValue& v) {
        const std::uint8_t how = in.Byte();
        ULONG tag = kTags[how % std::size(kTags)];
        if (how & 0x80) tag = CHANGE_PROP_TYPE(tag, kTypes[in.Byte() % std::size(kTypes)]);
        v = SPropValue{};
        v.ulPropTag = tag;
        switch (PROP_TYPE(tag)) {
            case PT_STRING8:
            case PT_BINARY: {
                if (how & 0x40) break;  // a null text or id
                // Each text in an allocation of its own that ends with the
                // value's last byte (plus its NUL for a text).
                texts_.push_back(in.Bytes(in.Byte()));
                std::string& t = texts_.back();
                if (PROP_TYPE(tag) == PT_STRING8) {
                    v.Value.lpszA = t.data();
                } else {
                    v.Value.bin.cb = static_cast<ULONG>(t.size());
                    v.Value.bin.lpb = reinterpret_cast<LPBYTE>(t.data());
                }
                break;
            }
            case PT_SYSTIME:
                v.Value.ft.dwLowDateTime = in.Long();
                v.Value.ft.dwHighDateTime = in.Long();
                break;
            default: v.Value.l = static_cast<LONG>(in.Long());
        }
    }

    std::vector<SRow> rows_;
    std::vector<std::vector<SPropValue>> values_;
    std::deque<std::string> texts_;
    std::vector<SRow> set_;  // room for the set's header and its rows
};

// A stream that gives the rest of the input in chunks the input chooses,
// claiming more than it gives at times, or fails.
class FakeStream : public orvo::com::ISequentialStream {
public:
    explicit FakeStream(Input& in) : in_(in) {}
    orvo::com::HRESULT QueryInterface(const orvo::com::IID&, void**) override { return orvo::com::E_NOINTERFACE; }
    orvo::com::ULONG AddRef() override { return 1; }
    orvo::com::ULONG Release() override { return 1; }
    orvo::com::HRESULT Read(void* into, orvo::com::ULONG count, orvo::com::ULONG* read) override {
        *read = 0;
        const std::uint8_t how = in_.Byte();
        if (how == 0xFF) return orvo::com::E_FAIL;
        const std::string chunk = in_.Bytes(std::min<std::size_t>(count, how * 97u));
        std::memcpy(into, chunk.data(), chunk.size());
        *read = static_cast<orvo::com::ULONG>(chunk.size());
        return orvo::com::S_OK;
    }
    orvo::com::HRESULT Write(const void*, orvo::com::ULONG, orvo::com::ULONG*) override { return orvo::com::E_NOTIMPL; }

private:
    Input& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const Rows list(in, 4096);
    for (std::size_t i = 0; i < list.size(); ++i) {
        CMsg m;
        (void)mapiprops::ReadListRow(list.row(i), m);
        MailMsg* block = nullptr;
        if (m.Flatten(&block) == kStatusOk) std::free(block);
    }
    CMsg m;
    const Rows recipients(in, 4096);
    mapiprops::ReadRecipientRows(recipients.get(), m);
    const Rows attachments(in, 4096);
    mapiprops::ReadAttachmentRows(attachments.get(), "Unknown Attachment", m);
    FakeStream stream(in);
    (void)mapiprops::BodyFromStream(&stream);
    return 0;
}
