// The plug-ins' settings: per desktop user and per mail system, the few
// values a plug-in needs to log on, kept in the desktop suite's user-data
// store (platform/standins/userstore, through its C calls).
//
// A plug-in's base section holds the name of the last saved mail system;
// the section "<base section> <mail-system name>" holds that system's
// values. Passwords are held in clear in memory only and stored scrambled
// (mail/framework/scrambler.h). Every read starts from an empty 1024-byte
// buffer, so a failed read gives the empty text and a longer value comes
// back cut to 1023 bytes.
//
// CPluginSettings holds the logic; each plug-in's class names its layout
// and accessors. Plain values, one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::mail {

struct SettingsField {
    const char* key;
    bool scrambled;  // a password: stored scrambled
};

struct SettingsLayout {
    const char* baseSection;
    const char* nameKey;                // the mail-system name's key in the base section
    std::vector<SettingsField> fields;  // the per-system keys, in order
    std::vector<std::size_t> required;  // fields that must be non-empty to save
    bool loadWithoutNameGives;          // Load's result when no mail system is stored
};

class CPluginSettings {
public:
    explicit CPluginSettings(const SettingsLayout& layout);
    virtual ~CPluginSettings() = default;
    CPluginSettings(const CPluginSettings&) = default;
    CPluginSettings& operator=(const CPluginSettings&) = default;

    // Reads the user's settings of `mailSystem`, or of the last saved mail
    // system when it is empty; with no mail system at all the object is
    // left as it is and the layout's result given. True otherwise.
    bool Load(std::uint32_t userId, const std::string& mailSystem);
    // Writes the settings when they are complete (the mail-system name and
    // every required field non-empty); otherwise writes nothing. Gives 1.
    int Save(std::uint32_t userId) const;
    void Clear();
    bool IsComplete() const;

    std::string GetMailSystem() const { return mailSystem_; }
    void SetMailSystem(const std::string& name) { mailSystem_ = name; }
    const SettingsLayout& Layout() const { return *layout_; }
    // The per-system section of a mail system.
    std::string SectionOf(const std::string& mailSystem) const;

protected:
    // The layout may be a static of another file that is not made yet when
    // an application object of static storage makes its settings: the
    // values are sized by the layout on first use, not at construction.
    std::string Field(std::size_t i) const { return i < values_.size() ? values_[i] : std::string(); }
    void SetField(std::size_t i, const std::string& value);

private:
    const SettingsLayout* layout_;
    std::string mailSystem_;
    std::vector<std::string> values_;
};

// Reads one value as the plug-ins do (empty buffer first, 1024 bytes, empty
// default); the buffer's text whatever the store answered.
std::string ReadPluginSetting(std::uint32_t userId, const std::string& section, const std::string& key);

class CVimSettings : public CPluginSettings {
public:
    static const SettingsLayout kLayout;
    CVimSettings() : CPluginSettings(kLayout) {}
    std::string GetUserAccount() const { return Field(0); }
    void SetUserAccount(const std::string& v) { SetField(0, v); }
    std::string GetPassword() const { return Field(1); }
    void SetPassword(const std::string& v) { SetField(1, v); }
    std::string GetPostOfficePath() const { return Field(2); }
    void SetPostOfficePath(const std::string& v) { SetField(2, v); }
    std::string GetGateway() const { return Field(3); }
    void SetGateway(const std::string& v) { SetField(3, v); }
};

class CMapiSettings : public CPluginSettings {
public:
    static const SettingsLayout kLayout;
    CMapiSettings() : CPluginSettings(kLayout) {}
    std::string GetProfile() const { return Field(0); }
    void SetProfile(const std::string& v) { SetField(0, v); }
};

class CSmapiSettings : public CPluginSettings {
public:
    static const SettingsLayout kLayout;
    CSmapiSettings() : CPluginSettings(kLayout) {}
    std::string GetUserAccount() const { return Field(0); }
    void SetUserAccount(const std::string& v) { SetField(0, v); }
    std::string GetPassword() const { return Field(1); }
    void SetPassword(const std::string& v) { SetField(1, v); }
};

}  // namespace orvo::mail
