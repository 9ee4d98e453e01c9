// Vimhand's application object: the post-office (VIM) plug-in's state
// between calls, its string table and its error box table. It answers the
// configuration calls; its driver (vim_driver.h) holds the library, the
// session and the inbox and does the session and message calls. Host's
// thread only.
#pragma once

#include "mail/framework/host_app.h"
#include "mail/vim/vim_driver.h"

namespace orvo::mail {

// String ids of Vimhand's table.
namespace vimstr {
inline constexpr int kNotConfigured = 4300;
inline constexpr int kSummary = 4301;
inline constexpr int kSupportedHosts = 4302;
inline constexpr int kAt = 4303;              // what joins an Internet address and the gateway word
inline constexpr int kCancelQuestion = 4305;  // asked before a chained wizard is cancelled
inline constexpr int kMailSetup = 4306;
inline constexpr int kUserNameWrong = 4307;  // the trial logon failed
inline constexpr int kPasswordWrong = 4308;  // the trial logon's password was refused
inline constexpr int kNextText = 4310;       // the summary's Finish text when chained
inline constexpr int kUserIdentity = 4315;
inline constexpr int kNeedUserName = 4316;
inline constexpr int kPostOfficeTitle = 4317;
inline constexpr int kPostOfficeWrong = 4318;
inline constexpr int kTrash = 4314;  // the folder DeleteMsg moves a message to
inline constexpr int kErrorMailServer = 4319;
inline constexpr int kErrorMemory = 4320;
inline constexpr int kErrorInitialise = 4321;
inline constexpr int kErrorLogon = 4322;
inline constexpr int kErrorOther = 4323;
}  // namespace vimstr

class CVimHostApp : public CMailHostApp {
public:
    static constexpr const char* kLanguageFile = "Vimhandloc.DLL";
    CVimHostApp();
    std::unique_ptr<CPluginSettings> NewSettings() const override;
    // The driver of the host's session (the application's flag and held
    // settings).
    CVimDriver& Driver() { return driver_; }

protected:
    int SupportedHostsId() const override { return vimstr::kSupportedHosts; }
    int NotConfiguredId() const override { return vimstr::kNotConfigured; }
    int ErrorCaptionId() const override { return vimstr::kMailSetup; }
    // Mail system and user name set: the four values in the summary text.
    std::string Summary(const CPluginSettings& settings) const override;
    const std::vector<StatusText>& ErrorTable() const override;

private:
    CVimDriver driver_;
};

}  // namespace orvo::mail
