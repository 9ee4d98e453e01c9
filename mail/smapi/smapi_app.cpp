/*
 * Gives Smapihand's application object its strings, its settings type and the two hooks the base
 * class uses for the configuration summary and the error boxes. The string table is registered
 * with the module during static initialisation, before any export runs. The constructor hands the
 * base the language file name and a first settings object, and NewSettings makes further ones of
 * the same type. Summary and ErrorTable are only read by the base class.
 */
#include "mail/smapi/smapi_app.h"

namespace orvo::mail {
namespace {

// Keys are status numbers and smapistr ids in one table; the supported-hosts entry is a single
// text whose names are separated by "%".
const mfc::StringTable kStrings = {
    {status::kCannotLoadMapi, "Mail was unable to load the mail application's messaging library."},
    {status::kEntryPointMissing,
     "The mail application's messaging library lacks a function Mail needs.  Please verify that the mail "
     "application is installed and setup correctly."},
    {status::kMessageNotFound, "Mail was unable to send a message through the mail application."},
    {status::kMessageUnreadable, "Mail was unable to read a message of the mail application."},
    {smapistr::kNotConfigured, "Not Configured"},
    {smapistr::kCancelQuestion,
     "If you cancel now, you can return to Mail Setup at any time by choosing the Mail Setup icon in the Orvo "
     "Desktop program group.  Click Start on your Windows desktop, choose Programs, Orvo Desktop program group, "
     "and Mail Setup.\n\n  Are you sure that you want to cancel Mail Setup?"},
    {smapistr::kMailSetup, "Mail Setup"},
    {smapistr::kEudora, "Eudora"},
    {smapistr::kOutlookExpress, "Outlook Express"},
    {smapistr::kNextText, "&Next >"},
    {smapistr::kLibrary, "mapi32.dll"},
    {smapistr::kSummary, "Mail System:\t%s"},
    {smapistr::kSupportedHosts,
     "Eudora 3.0.1 or higher%Microsoft Outlook Express%Netscape Communicator 4.5 or higher%"},
    {smapistr::kErrorMailServer,
     "An error occurred while trying to access the mail server.  Please verify you are connected to your mail "
     "system, then try this operation again."},
    {smapistr::kErrorGeneral, "Mail encountered an error."},
    {smapistr::kErrorMemory, "There is not enough memory to complete this operation."},
    {smapistr::kErrorLogon,
     "Mail was unable to logon to the mail application.  Please verify that the mail application is installed "
     "and setup correctly."},
};
// The comma expression registers the table during static initialisation; the bool exists only to
// make that call happen.
[[maybe_unused]] const bool kRegistered = (mfc::RegisterModuleStrings(&kStrings, &kStrings), true);

}  // namespace

CSmapiHostApp::CSmapiHostApp() : CMailHostApp(kLanguageFile, std::make_unique<CSmapiSettings>()) {}

std::unique_ptr<CPluginSettings> CSmapiHostApp::NewSettings() const { return std::make_unique<CSmapiSettings>(); }

// An empty mail system gives an empty text; otherwise its name fills "%s", so "Mail B" gives "Mail
// System:\tMail B".
std::string CSmapiHostApp::Summary(const CPluginSettings& s) const {
    if (s.GetMailSystem().empty()) return {};
    return FormatResource(mfc::LoadString(smapistr::kSummary), {s.GetMailSystem()});
}

// Other statuses show the string numbered as the status.
const std::vector<StatusText>& CSmapiHostApp::ErrorTable() const {
    // Four statuses map to their box texts.
    static const std::vector<StatusText> table = {{status::kMailSystemFailed, smapistr::kErrorMailServer},
                                                  {status::kCannotCreate, smapistr::kErrorGeneral},
                                                  {status::kOutOfMemory, smapistr::kErrorMemory},
                                                  {status::kLogonFailed, smapistr::kErrorLogon}};
    return table;
}

}  // namespace orvo::mail
