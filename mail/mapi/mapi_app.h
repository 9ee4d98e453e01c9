// Mapihand's application object: the messaging-interface plug-in's state
// between calls (initialised flag, the loaded messaging library, the
// session object of a logon, the held settings), its string table, its
// error box table and the workers of its exports: the configuration calls
// (shared with every plug-in), the driver's session and message calls
// (mapi_driver.cpp) and the set-up wizard (mapi_wizard.cpp).
//
// Every worker runs inside the plug-in's call frame. Host's thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mail/framework/host_app.h"
#include "platform/base/faults/faults.h"

namespace orvo::mail {

// String ids of Mapihand's table.
namespace mapistr {
inline constexpr int kLibraryName = 4002;  // "mapi32.dll"
inline constexpr int kNotConfigured = 4300;
inline constexpr int kSummary = 4301;
inline constexpr int kNoProfileYet = 4303;     // after a cancelled profile creation
inline constexpr int kSetUpProfileNow = 4304;  // no profile exists
inline constexpr int kMailSetup = 4305;        // caption of the sheet and the boxes
inline constexpr int kCancelQuestion = 4306;
inline constexpr int kNextText = 4307;  // the Finish button's text when chained
inline constexpr int kSmtp = 4309;      // the default address type
inline constexpr int kPlaceholderSender = 4310;
inline constexpr int kInstallKey = 4313;
inline constexpr int kInstallValue = 4314;
inline constexpr int kErrorInitialise = 4320;
inline constexpr int kSupportedHosts = 4322;
inline constexpr int kUnknownAttachment = 4324;
inline constexpr int kErrorMailServer = 4330;
inline constexpr int kErrorOther = 4331;
inline constexpr int kErrorMemory = 4332;
inline constexpr int kErrorLogon = 4333;
inline constexpr int kErrorLoad = 4334;
inline constexpr int kErrorNotInstalled = 4335;
}  // namespace mapistr

class CMapiSession;

class CMapiHostApp : public CMailHostApp {
public:
    static constexpr const char* kLanguageFile = "Mapihandloc.DLL";
    CMapiHostApp();
    // Releases a session still open (which logs it off).
    ~CMapiHostApp() override;
    std::unique_ptr<CPluginSettings> NewSettings() const override;

    // ---- the driver's workers ----
    [[nodiscard]] PlugInStatus DoInitialize();
    [[nodiscard]] PlugInStatus DoUninitialize();
    // `profile`: the profile to log on with, or null for the user's stored one.
    [[nodiscard]] PlugInStatus DoLogon(std::int32_t openStore, std::uint32_t userId, const char* profile);
    [[nodiscard]] PlugInStatus DoLogoff();
    [[nodiscard]] PlugInStatus DoGetAllMsgs(MailMsg*** messages, std::int32_t* count, bool headersOnly);
    [[nodiscard]] PlugInStatus DoSendMsg(const MailMsg& message);
    [[nodiscard]] PlugInStatus DoSetMsg(const MailMsg& message);
    [[nodiscard]] PlugInStatus DoDeleteMsg(const MailMsg& message);
    [[nodiscard]] PlugInStatus DoSetMsgReadStatus(const MailMsg& message, std::int32_t read);
    [[nodiscard]] PlugInStatus DoSetMsgPriority(const MailMsg& message, std::int32_t priority);
    // The profiles' names in the profile table's order and the index of the
    // default one (-1 none); starts and ends the library around itself.
    [[nodiscard]] PlugInStatus ReadProfileList(std::vector<std::string>& names, int& defaultIndex);
    // The installation test: the machine's key of string 4313 holds the
    // text "1" as value 4314.
    bool MapiInstalled() const;

    // ---- the set-up wizard ----
    [[nodiscard]] PlugInStatus DoDisplayConfigWizardPages(HostWindow parent, std::uint32_t userId,
                                                          const std::string& hostName, bool chained,
                                                          std::int32_t* outcome);
    // A trial logon as the wizard makes it: the library started when it is
    // not, a session of its own logged on with `profile` and off again, and
    // only what it started ended. The logon's status.
    [[nodiscard]] PlugInStatus TrialLogon(std::uint32_t userId, const std::string& profile);

    bool LoggedOn() const { return session_ != nullptr; }
    const CMapiSession* SessionForTesting() const { return session_.get(); }
    // Makes the next session object fail to be made.
    void FailNextSessionForTesting() { failNextSession_.FailNext(true); }

protected:
    int SupportedHostsId() const override { return mapistr::kSupportedHosts; }
    int NotConfiguredId() const override { return mapistr::kNotConfigured; }
    int ErrorCaptionId() const override { return mapistr::kMailSetup; }
    // Mail system and profile set: both in the summary text.
    std::string Summary(const CPluginSettings& settings) const override;
    const std::vector<StatusText>& ErrorTable() const override;

private:
    // Logs on into `out` (Logon's steps 2 to 4).
    [[nodiscard]] PlugInStatus OpenSession(std::uint32_t userId, const char* profile,
                                           std::unique_ptr<CMapiSession>& out);

    loader::Module library_ = loader::kNoModule;
    std::unique_ptr<CMapiSession> session_;
    faults::FailSwitch<> failNextSession_;
};

}  // namespace orvo::mail
