/*
 * Supplies the messaging plug-in's string table and the framework-facing configuration pieces: new
 * settings objects, the summary text and the status-to-text table for error boxes. The table is
 * registered during static initialisation, before any call can load a string from it. The
 * framework calls Summary and ErrorTable through their overrides. Summary casts the settings it
 * receives to CMapiSettings, so every settings object it is given must come from the constructor
 * or NewSettings.
 */
#include "mail/mapi/mapi_app.h"

#include "mail/mapi/mapi_session.h"

namespace orvo::mail {
namespace {

// Pairs each mapistr id with its text; every string the plug-in loads through mfc::LoadString is
// looked up here. FormatResource fills the two %s fields of kSummary in order.
const mfc::StringTable kStrings = {
    {mapistr::kLibraryName, "mapi32.dll"},
    {mapistr::kNotConfigured, "Not Configured"},
    {mapistr::kSummary, "Mail System:\t\t%s\nMAPI Profile:\t\t%s"},
    {mapistr::kNoProfileYet,
     "Mail cannot be set up with %s until a profile exists for it.  Do you want to create a profile now?  Choose "
     "No to go back and choose another mail program."},
    {mapistr::kSetUpProfileNow, "No profile is set up for %s yet.  Do you want to set up a profile now?"},
    {mapistr::kMailSetup, "Mail Setup"},
    {mapistr::kCancelQuestion,
     "If you cancel now, you can return to Mail Setup at any time by choosing the Mail Setup icon in the Orvo "
     "Desktop program group.  Click Start on your Windows desktop, choose Programs, Orvo Desktop program group, and "
     "Mail Setup.\n\n  Are you sure that you want to cancel Mail Setup?"},
    {mapistr::kNextText, "&Next >"},
    {mapistr::kSmtp, "smtp"},
    {mapistr::kPlaceholderSender, "Unknown Sender <unknown.sender@unknown.invalid>"},
    {mapistr::kInstallKey, "SOFTWARE\\Microsoft\\Windows Messaging Subsystem"},
    {mapistr::kInstallValue, "MAPIX"},
    {mapistr::kErrorInitialise,
     "An error occurred while trying to initialize MAPI.  Please verify that the mail system you chose is correctly "
     "setup and that you can send and receive mail."},
    {mapistr::kSupportedHosts, "Microsoft Exchange 5.0 or higher%Microsoft Outlook 97 or higher%"},
    {mapistr::kUnknownAttachment, "Unknown Attachment"},
    {mapistr::kErrorMailServer,
     "An error occurred while trying to access the mail server.  Please verify you are connected to your mail "
     "system, then try this operation again."},
    {mapistr::kErrorOther, "Mail encountered an error."},
    {mapistr::kErrorMemory, "There is not enough memory to complete this operation."},
    {mapistr::kErrorLogon,
     "Mail was unable to logon to the mail application.  Please verify that the mail application is installed and "
     "setup correctly."},
    {mapistr::kErrorLoad,
     "Mail is unable to load the file MAPI32.dll.  Please verify that your mail application is installed and setup "
     "correctly."},
    {mapistr::kErrorNotInstalled,
     "You have chosen an e-mail system/package that is not installed on your computer.\nInstall your e-mail client "
     "and then set up Orvo mail."},
};
// The comma expression runs the registration once, while this file's statics are initialised; the
// bool exists only to give the call somewhere to run. Both arguments name the same table.
[[maybe_unused]] const bool kRegistered = (mfc::RegisterModuleStrings(&kStrings, &kStrings), true);

}  // namespace

// The base class receives the language file's name and a default-constructed settings object of
// this plug-in's own type.
CMapiHostApp::CMapiHostApp() : CMailHostApp(kLanguageFile, std::make_unique<CMapiSettings>()) {}

// Each fresh settings object is a CMapiSettings, which the downcast in Summary depends on.
std::unique_ptr<CPluginSettings> CMapiHostApp::NewSettings() const { return std::make_unique<CMapiSettings>(); }

std::string CMapiHostApp::Summary(const CPluginSettings& base) const {
    const auto& s = static_cast<const CMapiSettings&>(base);
    // An empty result when either field is unset; the test shows that the framework then reports
    // the not-configured text instead.
    if (s.GetMailSystem().empty() || s.GetProfile().empty()) return {};
    // Mail system "Mail A" and profile "P1" give "Mail System:\t\tMail A\nMAPI Profile:\t\tP1".
    return FormatResource(mfc::LoadString(mapistr::kSummary), {s.GetMailSystem(), s.GetProfile()});
}

// Statuses without a line show the string numbered as the status.
const std::vector<StatusText>& CMapiHostApp::ErrorTable() const {
    // Built on the first call; as a function-local static it outlives every caller that keeps the
    // reference. For example, status::kLogonFailed shows the kErrorLogon text.
    static const std::vector<StatusText> table = {{status::kMailSystemFailed, mapistr::kErrorMailServer},
                                                  {status::kCannotCreate, mapistr::kErrorOther},
                                                  {status::kOutOfMemory, mapistr::kErrorMemory},
                                                  {status::kCannotInitialise, mapistr::kErrorInitialise},
                                                  {status::kLogonFailed, mapistr::kErrorLogon},
                                                  {status::kCannotLoadMapi, mapistr::kErrorLoad},
                                                  {status::kMapiNotInstalled, mapistr::kErrorNotInstalled}};
    return table;
}

}  // namespace orvo::mail
