// Mapihand's application object: the messaging-interface plug-in's state
// between calls and its string table. The driver's workers and its error
// box table come with the driver; this object answers the configuration
// calls. Host's thread only.
#pragma once

#include "mail/framework/host_app.h"

namespace orvo::mail {

// String ids of Mapihand's table.
namespace mapistr {
inline constexpr int kLibraryName = 4002;       // "mapi32.dll"
inline constexpr int kNotConfigured = 4300;
inline constexpr int kSummary = 4301;
inline constexpr int kNoProfileYet = 4303;      // after a cancelled profile creation
inline constexpr int kSetUpProfileNow = 4304;   // no profile exists
inline constexpr int kMailSetup = 4305;         // caption of the sheet and the boxes
inline constexpr int kCancelQuestion = 4306;
inline constexpr int kNextText = 4307;          // the Finish button's text when chained
inline constexpr int kSmtp = 4309;              // the default address type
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

class CMapiHostApp : public CMailHostApp {
public:
    static constexpr const char* kLanguageFile = "Mapihandloc.DLL";
    CMapiHostApp();
    std::unique_ptr<CPluginSettings> NewSettings() const override;

protected:
    int SupportedHostsId() const override { return mapistr::kSupportedHosts; }
    int NotConfiguredId() const override { return mapistr::kNotConfigured; }
    int ErrorCaptionId() const override { return mapistr::kMailSetup; }
    // Mail system and profile set: both in the summary text.
    std::string Summary(const CPluginSettings& settings) const override;
    const std::vector<StatusText>& ErrorTable() const override;
};

}  // namespace orvo::mail
