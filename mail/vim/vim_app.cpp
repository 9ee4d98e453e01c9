/*
 * Builds Vimhand's application object and its configuration answers. A string table for the ids in
 * vim_app.h is registered while the library's statics are made. The constructor gives the base
 * class the language file name and a new CVimSettings. It then hands the driver the base's
 * initialised flag and a reference to that held settings object. Summary fills the four settings
 * into the summary text, and ErrorTable maps plug-in statuses to error texts.
 */
#include "mail/vim/vim_app.h"

namespace orvo::mail {
namespace {

const mfc::StringTable kStrings = {
    {vimstr::kNotConfigured, "Not Configured"},
    {vimstr::kSummary, "Mail System:\t\t%s\nUser Name:\t\t%s\nPost Office Path:\t%s\nInternet Gateway:\t%s"},
    {vimstr::kSupportedHosts, "Ambrel Tessivo 6.0 or higher%"},
    {vimstr::kAt, " at "},
    {vimstr::kCancelQuestion,
     "If you cancel now, you can return to Mail Setup at any time by choosing the Mail Setup icon in the Orvo Desktop "
     "program group.  Click Start on your Windows desktop, choose Programs, Orvo Desktop program group, and Mail "
     "Setup.\n\n  Are you sure that you want to cancel Mail Setup?"},
    {vimstr::kMailSetup, "Mail Setup"},
    {vimstr::kUserNameWrong,
     "You did not correctly enter your user name.  Without the correct user name, Mail will be unable to log onto "
     "your e-mail application to synchronize your e-mail.  Contact your system administrator if you do not know your "
     "user name or need further assistance."},
    {vimstr::kPasswordWrong,
     "You did not correctly enter your password.  Without the correct password, Mail will be unable to log onto your "
     "e-mail application to synchronize your e-mail.  Contact your system administrator if you do not know your "
     "password or need further assistance."},
    {vimstr::kNextText, "&Next >"},
    {vimstr::kUserIdentity, "User identity"},
    {vimstr::kNeedUserName, "You must enter a user name before continuing."},
    {vimstr::kPostOfficeTitle, "Tessivo Post Office"},
    {vimstr::kPostOfficeWrong,
     "You did not correctly enter your Post Office.  Without the correct Post Office, Mail will be unable to log onto "
     "your e-mail application.  Contact your system administrator if you do not know your Post Office or need "
     "further assistance."},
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
// The comma expression runs the registration once during static initialisation; the flag itself is
// never read. The same table is passed as both arguments.
[[maybe_unused]] const bool kRegistered = (mfc::RegisterModuleStrings(&kStrings, &kStrings), true);

}  // namespace

// The base is built before driver_, so Settings() already returns the CVimSettings passed in, and
// the cast is valid. driver_ keeps references to the flag and the settings, not copies.
CVimHostApp::CVimHostApp()
    : CMailHostApp(kLanguageFile, std::make_unique<CVimSettings>()),
      driver_(initialised, static_cast<const CVimSettings&>(Settings())) {}

// Summary and the driver cast settings back to CVimSettings, and every settings object this app
// makes is one.
std::unique_ptr<CPluginSettings> CVimHostApp::NewSettings() const { return std::make_unique<CVimSettings>(); }

std::string CVimHostApp::Summary(const CPluginSettings& base) const {
    const auto& s = static_cast<const CVimSettings&>(base);
    // Only these two are required. The post office and gateway may be empty: the test shows an
    // empty gateway leaves "Internet Gateway:\t" with nothing after it. An empty result comes out
    // as "Not Configured" in the test.
    if (s.GetMailSystem().empty() || s.GetUserAccount().empty()) return {};
    return FormatResource(mfc::LoadString(vimstr::kSummary),
                          {s.GetMailSystem(), s.GetUserAccount(), s.GetPostOfficePath(), s.GetGateway()});
}

// The table is built once, on first use. The -1 entry supplies the text for any status not listed;
// the test shows it for 4 and 211.
const std::vector<StatusText>& CVimHostApp::ErrorTable() const {
    static const std::vector<StatusText> table = {{status::kMailSystemFailed, vimstr::kErrorMailServer},
                                                  {status::kOutOfMemory, vimstr::kErrorMemory},
                                                  {status::kCannotInitialise, vimstr::kErrorInitialise},
                                                  {status::kLogonFailed, vimstr::kErrorLogon},
                                                  {-1, vimstr::kErrorOther}};
    return table;
}

}  // namespace orvo::mail
