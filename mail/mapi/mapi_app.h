// Mapihand's application object: the messaging-interface plug-in's state
// between calls and its string table. The driver's workers and its error
// box table come with the driver; this object answers the configuration
// calls. Host's thread only.
#pragma once

#include "mail/framework/host_app.h"

namespace orvo::mail {

// String ids of Mapihand's table.
namespace mapistr {
inline constexpr int kNotConfigured = 4300;
inline constexpr int kSummary = 4301;
inline constexpr int kMailSetup = 4305;
inline constexpr int kSupportedHosts = 4322;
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
};

}  // namespace orvo::mail
