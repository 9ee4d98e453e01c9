#include "mail/smapi/smapi_app.h"

namespace orvo::mail {
namespace {

const mfc::StringTable kStrings = {
    {smapistr::kNotConfigured, "Not Configured"},
    {smapistr::kMailSetup, "Mail Setup"},
    {smapistr::kSummary, "Mail System:\t%s"},
    {smapistr::kSupportedHosts,
     "Eudora 3.0.1 or higher%Microsoft Outlook Express%Netscape Communicator 4.5 or higher%"},
};
[[maybe_unused]] const bool kRegistered = (mfc::RegisterModuleStrings(&kStrings, &kStrings), true);

}  // namespace

CSmapiHostApp::CSmapiHostApp() : CMailHostApp(kLanguageFile, std::make_unique<CSmapiSettings>()) {}

std::unique_ptr<CPluginSettings> CSmapiHostApp::NewSettings() const { return std::make_unique<CSmapiSettings>(); }

std::string CSmapiHostApp::Summary(const CPluginSettings& s) const {
    if (s.GetMailSystem().empty()) return {};
    return FormatResource(mfc::LoadString(smapistr::kSummary), {s.GetMailSystem()});
}

}  // namespace orvo::mail
