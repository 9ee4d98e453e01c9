// Any bytes as the user store file the mail plug-ins keep their settings
// in: each plug-in's settings load for every user the store lists (values
// cut to the 1023 bytes a read buffer holds, passwords unscrambled from
// whatever the store held), and settings that load complete save and load
// back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mail/framework/settings.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/userstore/userstore.h"

using namespace orvo;
namespace us = orvo::userstore;

namespace {

// What the store holds for the settings' mail system, field by field.
std::vector<std::string> Stored(std::uint32_t id, const mail::CPluginSettings& s) {
    std::vector<std::string> out{mail::ReadPluginSetting(id, s.Layout().baseSection, s.Layout().nameKey)};
    for (const mail::SettingsField& f : s.Layout().fields)
        out.push_back(mail::ReadPluginSetting(id, s.SectionOf(s.GetMailSystem()), f.key));
    return out;
}

void LoadEach(std::uint32_t id) {
    const std::vector<std::unique_ptr<mail::CPluginSettings>> all = [] {
        std::vector<std::unique_ptr<mail::CPluginSettings>> v;
        v.push_back(std::make_unique<mail::CVimSettings>());
        v.push_back(std::make_unique<mail::CMapiSettings>());
        v.push_back(std::make_unique<mail::CSmapiSettings>());
        return v;
    }();
    for (const auto& s : all) {
        const mail::SettingsLayout& layout = s->Layout();
        if (mail::ReadPluginSetting(id, layout.baseSection, layout.nameKey).size() > 1023) std::abort();
        if (!s->Load(id, "") || !s->IsComplete()) continue;
        // Saved and loaded, the settings then save and load back the same
        // (the first round may cut a password the store held longer than a
        // scrambled one can be).
        mail::CPluginSettings again(layout), third(layout);
        if (s->Save(id) != 1 || !again.Load(id, "") || again.Save(id) != 1) std::abort();
        const std::vector<std::string> once = Stored(id, again);
        if (!third.Load(id, "") || third.Save(id) != 1 || Stored(id, third) != once) std::abort();
    }
}

}  // namespace

// Each save replaces the store file: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "plugin_settings_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const testing::ScopedRoot root;  // every file of the run lives here
    const std::string folder = us::RootFolder();
    if (folder.empty() ||
        !files::WriteWholeFile(folder + "/.store", std::string(reinterpret_cast<const char*>(data), size)))
        std::abort();
    std::vector<us::User> users;
    if (us::ListUsers(users) < 0) {
        // A damaged store: every read gives the empty text.
        if (!mail::ReadPluginSetting(1, "VimPlugin", "MsgHostName").empty()) std::abort();
        return 0;
    }
    for (std::size_t i = 0; i < users.size() && i < 4; ++i) LoadEach(users[i].id);
    return 0;
}
