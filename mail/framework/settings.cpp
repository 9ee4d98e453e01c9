#include "mail/framework/settings.h"

#include "mail/framework/scrambler.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail {

// Section and key names are the stored format: the same whatever language
// library a plug-in runs with, so they are not taken from string tables.
const SettingsLayout CVimSettings::kLayout{
    "VimPlugin",
    "MsgHostName",
    {{"UserAccount", false}, {"Membra", true}, {"PostOfficePath", false}, {"InternetGateway", false}},
    {0, 2},
    false};

const SettingsLayout CMapiSettings::kLayout{"MapiPlugin", "MsgHostName", {{"UserMAPIProfile", false}}, {0}, true};

const SettingsLayout CSmapiSettings::kLayout{
    "SmapiPlugin", "MsgHostName", {{"UserAccount", false}, {"UserPassword", true}}, {}, true};

std::string ReadPluginSetting(std::uint32_t userId, const std::string& section, const std::string& key) {
    char buffer[1024];
    buffer[0] = '\0';
    std::uint16_t size = sizeof buffer;
    // The buffer is read whatever the result: a cut value is still a value,
    // and a failed read left it empty.
    (void)userstore::UmReadUserSetting(userId, section.c_str(), key.c_str(), buffer, &size, "");
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

CPluginSettings::CPluginSettings(const SettingsLayout& layout) : layout_(&layout), values_(layout.fields.size()) {}

std::string CPluginSettings::SectionOf(const std::string& mailSystem) const {
    return std::string(layout_->baseSection) + " " + mailSystem;
}

bool CPluginSettings::Load(std::uint32_t userId, const std::string& mailSystem) {
    std::string name = mailSystem;
    if (name.empty()) name = ReadPluginSetting(userId, layout_->baseSection, layout_->nameKey);
    if (name.empty()) return layout_->loadWithoutNameGives;
    const std::string section = SectionOf(name);
    std::vector<std::string> read;
    for (const SettingsField& f : layout_->fields) {
        std::string v = ReadPluginSetting(userId, section, f.key);
        read.push_back(f.scrambled ? UnscramblePassword(v) : v);
    }
    mailSystem_ = name;
    values_ = std::move(read);
    return true;
}

void CPluginSettings::SetField(std::size_t i, const std::string& value) {
    if (values_.size() < layout_->fields.size()) values_.resize(layout_->fields.size());
    values_.at(i) = value;
}

bool CPluginSettings::IsComplete() const {
    if (mailSystem_.empty()) return false;
    for (std::size_t i : layout_->required)
        if (Field(i).empty()) return false;
    return true;
}

int CPluginSettings::Save(std::uint32_t userId) const {
    if (!IsComplete()) return 1;
    // Scramble first: a setting that cannot scramble must not leave half
    // the values written.
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < layout_->fields.size(); ++i)
        stored.push_back(layout_->fields[i].scrambled ? ScramblePassword(Field(i)) : Field(i));
    // The store's answers are not looked at: nothing is reported for a store
    // that cannot be written.
    (void)userstore::UmWriteUserSetting(userId, layout_->baseSection, layout_->nameKey, mailSystem_.c_str());
    const std::string section = SectionOf(mailSystem_);
    for (std::size_t i = 0; i < stored.size(); ++i)
        (void)userstore::UmWriteUserSetting(userId, section.c_str(), layout_->fields[i].key, stored[i].c_str());
    return 1;
}

void CPluginSettings::Clear() {
    mailSystem_.clear();
    values_.assign(layout_->fields.size(), std::string());
}

}  // namespace orvo::mail
