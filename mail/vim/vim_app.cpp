#include "mail/vim/vim_app.h"

namespace orvo::mail {
namespace {

const mfc::StringTable kStrings = {
    {vimstr::kNotConfigured, "Not Configured"},
    {vimstr::kSummary, "Mail System:\t\t%s\nUser Name:\t\t%s\nPost Office Path:\t%s\nInternet Gateway:\t%s"},
    {vimstr::kSupportedHosts, "Ambrel Tessivo 6.0 or higher%"},
    {vimstr::kAt, " at "},
    {vimstr::kMailSetup, "Mail Setup"},
    {vimstr::kTrash, "Trash"},
    {vimstr::kErrorMailServer,
     "An error occurred while trying to access the mail server.  Please verify you are connected to your mail "
     "system, then try this operation again."},
    {vimstr::kErrorMemory, "There is not enough memory to complete this operation."},
    {vimstr::kErrorInitialise,
     "An error occurred while trying to initialize the Tessivo libraries.  Please verify that Tessivo is correctly "
     "setup and that you can send and receive mail."},
    {vimstr::kErrorLogon,
     "Mail was unable to logon to the mail application.  Please verify that the mail application is installed and "
     "setup correctly."},
    {vimstr::kErrorOther, "Mail encountered an error."},
};
[[maybe_unused]] const bool kRegistered = (mfc::RegisterModuleStrings(&kStrings, &kStrings), true);

}  // namespace

CVimHostApp::CVimHostApp()
    : CMailHostApp(kLanguageFile, std::make_unique<CVimSettings>()),
      driver_(initialised, static_cast<const CVimSettings&>(Settings())) {}

std::unique_ptr<CPluginSettings> CVimHostApp::NewSettings() const { return std::make_unique<CVimSettings>(); }

std::string CVimHostApp::Summary(const CPluginSettings& base) const {
    const auto& s = static_cast<const CVimSettings&>(base);
    if (s.GetMailSystem().empty() || s.GetUserAccount().empty()) return {};
    return FormatResource(mfc::LoadString(vimstr::kSummary),
                          {s.GetMailSystem(), s.GetUserAccount(), s.GetPostOfficePath(), s.GetGateway()});
}

const std::vector<StatusText>& CVimHostApp::ErrorTable() const {
    static const std::vector<StatusText> table = {{status::kMailSystemFailed, vimstr::kErrorMailServer},
                                                  {status::kOutOfMemory, vimstr::kErrorMemory},
                                                  {status::kCannotInitialise, vimstr::kErrorInitialise},
                                                  {status::kLogonFailed, vimstr::kErrorLogon},
                                                  {-1, vimstr::kErrorOther}};
    return table;
}

}  // namespace orvo::mail
