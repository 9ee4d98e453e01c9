// Property exchange: one function of a control (DoPropExchange) names its
// persistent properties with their defaults, and the exchange it is given
// decides what happens to them: loaded from or saved to a stream, loaded
// from or saved to a property bag, or reset to the defaults.
//
// The stream form is the control's own: a 32-bit little-endian byte count,
// then each property in exchange order (32-bit values little-endian; a text
// as a 32-bit byte count and its Windows-1252 bytes). Data that ends before
// a property (an older control's) leaves that property and the rest at
// their defaults. Property bags hold each by name ("_Version" for the
// version) as an automation value.
//
// An exchange is a short-lived value on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/com/persist.h"

namespace orvo::mfc {

class CPropExchange {
public:
    virtual ~CPropExchange() = default;
    bool IsLoading() const { return loading_; }
    // The version loaded (or the one being saved).
    std::uint32_t GetVersion() const { return version_; }
    // Loading: `loaded` = the stored "_Version" (`current` when there is
    // none). Saving: writes `current` when `convert` (data is saved in the
    // control's present form), else `loaded` (kept in the form it came in).
    bool ExchangeVersion(std::uint32_t& loaded, std::uint32_t current, bool convert);

    // One property: loads into `value` (the default when the data has
    // none) or saves it. False when the data is damaged or cannot take it.
    virtual bool ExchangeLong(const std::string& name, std::int32_t& value, std::int32_t def) = 0;
    virtual bool ExchangeULong(const std::string& name, std::uint32_t& value, std::uint32_t def) = 0;
    virtual bool ExchangeBool(const std::string& name, bool& value, bool def) = 0;
    virtual bool ExchangeText(const std::string& name, std::string& value, const std::string& def) = 0;

    // Some property could not be read from damaged data or written.
    bool failed() const { return failed_; }

protected:
    explicit CPropExchange(bool loading) : loading_(loading) {}
    bool Fail() {
        failed_ = true;
        return false;
    }
    bool failed_ = false;
    bool loading_;
    std::uint32_t version_ = 0;
    bool savingVersion_ = false;  // the version is written even when default
};

inline bool PX_Long(CPropExchange* px, const std::string& name, std::int32_t& value, std::int32_t def) {
    return px->ExchangeLong(name, value, def);
}
inline bool PX_ULong(CPropExchange* px, const std::string& name, std::uint32_t& value, std::uint32_t def) {
    return px->ExchangeULong(name, value, def);
}
inline bool PX_Bool(CPropExchange* px, const std::string& name, bool& value, bool def) {
    return px->ExchangeBool(name, value, def);
}
inline bool PX_String(CPropExchange* px, const std::string& name, std::string& value, const std::string& def) {
    return px->ExchangeText(name, value, def);
}

// Saving to the stream form: collects the values; Bytes() gives the block
// with its count.
class CStreamSaveExchange : public CPropExchange {
public:
    CStreamSaveExchange() : CPropExchange(false) {}
    bool ExchangeLong(const std::string&, std::int32_t& value, std::int32_t) override;
    bool ExchangeULong(const std::string&, std::uint32_t& value, std::uint32_t) override;
    bool ExchangeBool(const std::string&, bool& value, bool) override;
    bool ExchangeText(const std::string&, std::string& value, const std::string&) override;
    std::vector<std::uint8_t> Bytes() const;

private:
    std::vector<std::uint8_t> body_;
};

// Loading from a stream block (without its count). A property past the
// end of the block takes its default; a text whose count runs past the
// end is damage (false).
class CStreamLoadExchange : public CPropExchange {
public:
    explicit CStreamLoadExchange(std::vector<std::uint8_t> body) : CPropExchange(true), body_(std::move(body)) {}
    bool ExchangeLong(const std::string&, std::int32_t& value, std::int32_t def) override;
    bool ExchangeULong(const std::string&, std::uint32_t& value, std::uint32_t def) override;
    bool ExchangeBool(const std::string&, bool& value, bool def) override;
    bool ExchangeText(const std::string&, std::string& value, const std::string& def) override;

private:
    bool Take32(std::uint32_t& out);
    std::vector<std::uint8_t> body_;
    std::size_t at_ = 0;
};

// A property bag. Saving without `saveAll` leaves out values equal to
// their default (the version is always written). Loading a property the
// bag lacks gives its default; one the bag holds that does not convert is
// reported to the error log (when given) and gives the default too.
class CPropbagPropExchange : public CPropExchange {
public:
    CPropbagPropExchange(com::IPropertyBag* bag, com::IErrorLog* log, bool loading, bool saveAll = true)
        : CPropExchange(loading), bag_(bag), log_(log), saveAll_(saveAll) {}
    bool ExchangeLong(const std::string& name, std::int32_t& value, std::int32_t def) override;
    bool ExchangeULong(const std::string& name, std::uint32_t& value, std::uint32_t def) override;
    bool ExchangeBool(const std::string& name, bool& value, bool def) override;
    bool ExchangeText(const std::string& name, std::string& value, const std::string& def) override;

private:
    bool Exchange(const std::string& name, com::VARIANT& value, bool isDefault);
    com::IPropertyBag* bag_;
    com::IErrorLog* log_;
    bool saveAll_;
};

// Every property back to its default (a new control's state).
class CResetPropExchange : public CPropExchange {
public:
    CResetPropExchange() : CPropExchange(true) {}
    bool ExchangeLong(const std::string&, std::int32_t& value, std::int32_t def) override;
    bool ExchangeULong(const std::string&, std::uint32_t& value, std::uint32_t def) override;
    bool ExchangeBool(const std::string&, bool& value, bool def) override;
    bool ExchangeText(const std::string&, std::string& value, const std::string& def) override;
};

}  // namespace orvo::mfc
