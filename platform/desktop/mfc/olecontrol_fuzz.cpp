// A control's saved state from anywhere, as a host hands it back. First byte
// even: the rest is the stream a host saved (IPersistStreamInit::Load); odd:
// the rest describes a property bag (entries of a name byte, a type byte and
// the value's bytes; IPersistPropertyBag::Load). A load either fails (a
// stream's leaving the control's state as it was), or the state it gives
// saves to a stream that loads into a fresh control and saves to the same
// bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/desktop/com/automation.h"
#include "platform/desktop/com/persist.h"
#include "platform/desktop/mfc/olecontrol.h"
#include "platform/desktop/mfc/propexchange.h"

using namespace orvo;
using namespace orvo::com;

namespace {

class FuzzControl : public mfc::COleControl {
public:
    CLSID GetClassID() const override { return GUID_NULL; }
    int GetUserTypeNameID() const override { return 1; }
    std::uint32_t GetMiscStatusBits() const override { return 0; }
    std::uint32_t GetVersion() const override { return 0x00020001; }

protected:
    void DoPropExchange(mfc::CPropExchange* px) override {
        ExchangeVersion(px, GetVersion());
        mfc::PX_Long(px, "Number", number_, 3);
        mfc::PX_Bool(px, "Flag", flag_, true);
        mfc::PX_String(px, "Text", text_, "x");
        COleControl::DoPropExchange(px);
    }
    void OnResetState() override {
        number_ = 3;
        flag_ = true;
        text_ = "x";
        COleControl::OnResetState();
    }

private:
    std::int32_t number_ = 3;
    bool flag_ = true;
    std::string text_ = "x";
};

// The control's state as its stream holds it.
std::vector<std::uint8_t> Saved(FuzzControl* c) {
    ComPtr<IPersistStreamInit> persist;
    ComPtr<IStream> out;
    if (FAILED(QueryTo(static_cast<IOleObject*>(c), persist)) || FAILED(CreateMemoryStream(out.Out())) ||
        persist->Save(out.get(), 1) != S_OK)
        std::abort();
    return MemoryStreamBytes(out.get());
}

ComPtr<IStream> StreamOf(const std::uint8_t* data, std::size_t size) {
    ComPtr<IStream> s;
    ULONG n = 0;
    if (FAILED(CreateMemoryStream(s.Out())) || (size && s->Write(data, static_cast<ULONG>(size), &n) != S_OK) ||
        s->Seek(0, STREAM_SEEK_SET, nullptr) != S_OK)
        std::abort();
    return s;
}

// Entries of a name byte (one of the control's names, or the next bytes up
// to a zero byte as a name), a type byte and the value.
ComPtr<IPropertyBag> BagOf(const std::uint8_t* data, std::size_t size) {
    static const char16_t* const kNames[] = {u"_Version", u"_ExtentX", u"_ExtentY", u"Number", u"Flag", u"Text"};
    ComPtr<IPropertyBag> bag;
    if (FAILED(CreateMemoryPropertyBag(bag.Out()))) std::abort();
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t which = data[at++], type = data[at++];
        std::u16string name;
        if (which < 6) {
            name = kNames[which];
        } else {
            while (at < size && data[at] != 0) name += static_cast<char16_t>(data[at++]);
            ++at;
        }
        VARIANT v;
        const std::size_t left = at < size ? size - at : 0;
        switch (type % 4) {
            case 0: {
                std::int32_t n = 0;
                std::memcpy(&n, data + at, std::min<std::size_t>(left, 4));
                v = VarI4(n);
                at += 4;
                break;
            }
            case 1: {
                // The byte before the text gives its length (none past the end).
                const std::size_t n = at - 1 < size ? std::min<std::size_t>(left, data[at - 1] % 32) : 0;
                v = VarBstr(AllocAnsi(std::string(reinterpret_cast<const char*>(data) + at, n)));
                at += n;
                break;
            }
            case 2:
                v.vt = VT_BOOL;
                v.boolVal = left && data[at] ? VARIANT_TRUE : VARIANT_FALSE;
                at += 1;
                break;
            case 3: v.vt = VT_EMPTY; break;
        }
        (void)bag->Write(name.c_str(), &v);
        VariantClear(&v);
    }
    return bag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto* c = new FuzzControl;
    c->AddRef();
    ComPtr<IPersistStreamInit> stream;
    ComPtr<IPersistPropertyBag> bagSide;
    if (FAILED(QueryTo(static_cast<IOleObject*>(c), stream)) || FAILED(QueryTo(static_cast<IOleObject*>(c), bagSide)) ||
        stream->InitNew() != S_OK)
        std::abort();
    const std::vector<std::uint8_t> before = Saved(c);
    const HRESULT hr = data[0] & 1 ? bagSide->Load(BagOf(data + 1, size - 1).get(), nullptr)
                                   : stream->Load(StreamOf(data + 1, size - 1).get());
    const std::vector<std::uint8_t> after = Saved(c);
    if (FAILED(hr)) {
        if (!(data[0] & 1) && after != before) std::abort();  // a failed stream load changes nothing
    } else {
        auto* again = new FuzzControl;
        again->AddRef();
        ComPtr<IPersistStreamInit> other;
        if (FAILED(QueryTo(static_cast<IOleObject*>(again), other)) || other->InitNew() != S_OK ||
            other->Load(StreamOf(after.data(), after.size()).get()) != S_OK || Saved(again) != after)
            std::abort();
        other = {};
        again->Release();
    }
    stream = {};
    bagSide = {};
    c->Release();
    return 0;
}
