/*
 * Moves a control's properties between its members and one of three places, with each Exchange
 * call taking a name, a member and that member's default. The stream form keeps only values: it
 * writes 32-bit little-endian words and length-prefixed text in call order and ignores names, so
 * loading must make the same calls in the same order. The property-bag form goes through VARIANTs
 * by name and reports values it cannot read to the bag's error log. The reset form sets every
 * member to its default.
 */
#include "platform/desktop/mfc/propexchange.h"

#include "platform/base/bytes/bytes.h"
#include "platform/base/text/text.h"

namespace orvo::mfc {

using namespace com;

// On load, the version comes from "_Version" (or `current` when it is absent) and is handed back
// in `loaded`. On save, `convert` writes `current`; otherwise the version that was loaded is
// written again.
bool CPropExchange::ExchangeVersion(std::uint32_t& loaded, std::uint32_t current, bool convert) {
    if (loading_) {
        bool ok = ExchangeULong("_Version", version_, current);
        loaded = version_;
        return ok;
    }
    version_ = convert ? current : loaded;
    // Saved whatever its value: a reader must know which form it reads.
    savingVersion_ = true;
    bool ok = ExchangeULong("_Version", version_, current);
    savingVersion_ = false;
    return ok;
}

// ---- the stream form -------------------------------------------------------------------

bool CStreamSaveExchange::ExchangeLong(const std::string&, std::int32_t& value, std::int32_t) {
    // Saved with the same bits as an unsigned word, so -1 goes out as FF FF FF FF.
    std::uint32_t u = static_cast<std::uint32_t>(value);
    return ExchangeULong({}, u, 0);
}

bool CStreamSaveExchange::ExchangeULong(const std::string&, std::uint32_t& value, std::uint32_t) {
    bytes::Writer w;
    w.LE32(value);
    // Each value adds four bytes to body_ in call order; the name is not stored, so the reader
    // depends on that order alone.
    body_.insert(body_.end(), w.data().begin(), w.data().end());
    return true;
}

bool CStreamSaveExchange::ExchangeBool(const std::string&, bool& value, bool) {
    // A bool takes a whole word: 1 or 0.
    std::uint32_t u = value ? 1 : 0;
    return ExchangeULong({}, u, 0);
}

bool CStreamSaveExchange::ExchangeText(const std::string&, std::string& value, const std::string&) {
    std::uint32_t n = static_cast<std::uint32_t>(value.size());
    // Text is a length word followed by the raw bytes, with no terminator: "ab" becomes 02 00 00
    // 00 'a' 'b'.
    ExchangeULong({}, n, 0);
    body_.insert(body_.end(), value.begin(), value.end());
    return true;
}

std::vector<std::uint8_t> CStreamSaveExchange::Bytes() const {
    bytes::Writer w(4 + body_.size());
    // The whole body is prefixed with its own size, so a 6-byte body gives 10 bytes.
    w.LE32(static_cast<std::uint32_t>(body_.size()));
    w.Raw(body_);
    return w.take();
}

bool CStreamLoadExchange::Take32(std::uint32_t& out) {
    // at_ only advances after this check passes, so it never passes the size and the subtraction
    // cannot wrap; fewer than four bytes left means the value is absent.
    if (body_.size() - at_ < 4) return false;
    out = bytes::GetLE32(body_, at_);
    at_ += 4;
    return true;
}

bool CStreamLoadExchange::ExchangeLong(const std::string&, std::int32_t& value, std::int32_t def) {
    std::uint32_t u = 0;
    // An absent word gives the default and is not a failure, so a stream that ends early leaves
    // the later values at their defaults.
    value = Take32(u) ? static_cast<std::int32_t>(u) : def;
    return true;
}

bool CStreamLoadExchange::ExchangeULong(const std::string&, std::uint32_t& value, std::uint32_t def) {
    if (!Take32(value)) value = def;
    return true;
}

bool CStreamLoadExchange::ExchangeBool(const std::string&, bool& value, bool def) {
    std::uint32_t u = 0;
    value = Take32(u) ? u != 0 : def;
    return true;
}

bool CStreamLoadExchange::ExchangeText(const std::string&, std::string& value, const std::string& def) {
    std::uint32_t n = 0;
    if (!Take32(n)) {
        value = def;
        return true;
    }
    // A length word whose bytes are not all there ends with Fail(), unlike a stream that simply
    // ends before the length word.
    if (body_.size() - at_ < n) return Fail();
    value.assign(body_.begin() + static_cast<std::ptrdiff_t>(at_),
                 body_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return true;
}

// ---- property bags ---------------------------------------------------------------------

bool CPropbagPropExchange::Exchange(const std::string& name, VARIANT& value, bool isDefault) {
    // Bag property names are UTF-16.
    std::u16string wide = text::AnsiToUtf16(name);
    if (!loading_) {
        // A value at its default is not written, unless saveAll_ asks for every value or the call
        // is saving the version.
        if (isDefault && !saveAll_ && !savingVersion_) return true;
        return SUCCEEDED(bag_->Write(wide.c_str(), &value)) || Fail();
    }
    HRESULT hr = bag_->Read(wide.c_str(), &value, log_);
    if (SUCCEEDED(hr)) return true;
    // After a failed read the VARIANT is emptied, so the callers' VariantClear and field reads see
    // nothing stale.
    VariantInit(&value);
    // A property the bag holds in a form we cannot read is reported; one
    // it lacks is simply at its default.
    if (hr != E_INVALIDARG && log_) {
        EXCEPINFO e;
        e.scode = hr;
        e.bstrDescription = AllocAnsi("The property \"" + name + "\" could not be read");
        (void)log_->AddError(wide.c_str(), &e);
        ClearExcepInfo(&e);
    }
    // False lets each typed caller fall back to its default.
    return false;
}

bool CPropbagPropExchange::ExchangeLong(const std::string& name, std::int32_t& value, std::int32_t def) {
    VARIANT v = VarI4(value);
    // isDefault is decided from the member's current value, which is what matters when saving.
    if (Exchange(name, v, value == def)) {
        if (loading_) value = v.lVal;
        return true;
    }
    // A failed read sets the default and still counts as success; a failed write returns false.
    if (loading_) value = def;
    return loading_;
}

bool CPropbagPropExchange::ExchangeULong(const std::string& name, std::uint32_t& value, std::uint32_t def) {
    // Held as a 32-bit automation integer with the same bits.
    std::int32_t bits = static_cast<std::int32_t>(value);
    bool ok = ExchangeLong(name, bits, static_cast<std::int32_t>(def));
    if (loading_) value = static_cast<std::uint32_t>(bits);
    return ok;
}

bool CPropbagPropExchange::ExchangeBool(const std::string& name, bool& value, bool def) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    if (Exchange(name, v, value == def)) {
        // Any value other than VARIANT_FALSE loads as true.
        if (loading_) value = v.boolVal != VARIANT_FALSE;
        return true;
    }
    if (loading_) value = def;
    return loading_;
}

bool CPropbagPropExchange::ExchangeText(const std::string& name, std::string& value, const std::string& def) {
    VARIANT v;
    v.vt = VT_BSTR;
    if (!loading_) {
        v.bstrVal = AllocAnsi(value);
        // A string that cannot be allocated fails the save before the bag is touched.
        if (!v.bstrVal) return Fail();
    }
    bool ok = Exchange(name, v, value == def);
    if (loading_) value = ok ? AnsiOf(v.bstrVal) : def;
    // Frees the BSTR on either path: the one allocated for saving or the one the bag returned.
    VariantClear(&v);
    return ok || loading_;
}

// ---- reset -------------------------------------------------------------------------------

bool CResetPropExchange::ExchangeLong(const std::string&, std::int32_t& value, std::int32_t def) {
    // Takes no source at all: every member goes to its default, and the call always succeeds.
    value = def;
    return true;
}
bool CResetPropExchange::ExchangeULong(const std::string&, std::uint32_t& value, std::uint32_t def) {
    value = def;
    return true;
}
bool CResetPropExchange::ExchangeBool(const std::string&, bool& value, bool def) {
    value = def;
    return true;
}
bool CResetPropExchange::ExchangeText(const std::string&, std::string& value, const std::string& def) {
    value = def;
    return true;
}

}  // namespace orvo::mfc
