#include "mail/mapi/mapi_app.h"

namespace orvo::mail {
namespace {

const mfc::StringTable kStrings = {
    {mapistr::kNotConfigured, "Not Configured"},
    {mapistr::kSummary, "Mail System:\t\t%s\nMAPI Profile:\t\t%s"},
    {mapistr::kMailSetup, "Mail Setup"},
    {mapistr::kSupportedHosts, "Microsoft Exchange 5.0 or higher%Microsoft Outlook 97 or higher%"},
};
[[maybe_unused]] const bool kRegistered = (mfc::RegisterModuleStrings(&kStrings, &kStrings), true);

}  // namespace

CMapiHostApp::CMapiHostApp() : CMailHostApp(kLanguageFile, std::make_unique<CMapiSettings>()) {}

std::unique_ptr<CPluginSettings> CMapiHostApp::NewSettings() const { return std::make_unique<CMapiSettings>(); }

std::string CMapiHostApp::Summary(const CPluginSettings& base) const {
    const auto& s = static_cast<const CMapiSettings&>(base);
    if (s.GetMailSystem().empty() || s.GetProfile().empty()) return {};
    return FormatResource(mfc::LoadString(mapistr::kSummary), {s.GetMailSystem(), s.GetProfile()});
}

}  // namespace orvo::mail
