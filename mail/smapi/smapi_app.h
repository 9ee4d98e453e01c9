// Smapihand's application object: the simple messaging-interface plug-in's
// state between calls and its string table. The driver's workers and its
// error box table come with the driver; this object answers the
// configuration calls. Host's thread only.
#pragma once

#include "mail/framework/host_app.h"

namespace orvo::mail {

// String ids of Smapihand's table.
namespace smapistr {
inline constexpr int kNotConfigured = 4300;
inline constexpr int kMailSetup = 4305;
inline constexpr int kSummary = 4313;
inline constexpr int kSupportedHosts = 4319;
}  // namespace smapistr

class CSmapiHostApp : public CMailHostApp {
public:
    static constexpr const char* kLanguageFile = "Smapihandloc.DLL";
    CSmapiHostApp();
    std::unique_ptr<CPluginSettings> NewSettings() const override;

protected:
    int SupportedHostsId() const override { return smapistr::kSupportedHosts; }
    int NotConfiguredId() const override { return smapistr::kNotConfigured; }
    int ErrorCaptionId() const override { return smapistr::kMailSetup; }
    // Mail system set: its name in the summary text.
    std::string Summary(const CPluginSettings& settings) const override;
};

}  // namespace orvo::mail
