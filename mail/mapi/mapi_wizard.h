// Mapihand's set-up wizard: two pages on the shared wizard sheet. The
// profile page lists the messaging library's profiles (sorted), preselects
// one, offers to make a first profile through the library's own profile
// wizard when there is none, and tries a logon with the chosen profile
// before it moves on; the summary page shows the mail system and profile.
//
// The pages live for one DisplayConfigWizardPages call and reach the
// application object for the library and the trial logon. Host's thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mail/framework/wizard.h"
#include "mail/mapi/mapi_app.h"

// The pages sit in a namespace of their own: Vimhand has its own
// CCongratsPage.
namespace orvo::mail::mapihand {

// Dialog and control ids of the pages.
namespace mapiwiz {
inline constexpr int kProfilePage = 3000, kSummaryPage = 3001;
inline constexpr int kProfileList = 3010;
inline constexpr int kMailSystemText = 3011, kProfileText = 3012;
inline constexpr int kNote = 204;
// The page's private requests: press the sheet's Back or Next button.
inline constexpr unsigned kPressBack = 0x0400 + 300, kPressNext = 0x0400 + 301;
}  // namespace mapiwiz

class CMAPIProfilePage : public CWizardPage {
public:
    CMAPIProfilePage(CMapiHostApp& app, std::vector<std::string> profiles, int preselected, std::uint32_t userId);

    std::string profile;                // the chosen profile (list 3010)
    std::vector<std::string> profiles;  // the wizard's copy of the profile names
    int preselected;                    // the profile to show first, -1 none
    std::string mailSystem;             // from the working copy
    std::uint32_t userId;
    bool busy = false;  // while the Next step runs

    bool OnInitDialog() override;
    bool OnSetActive() override;
    mfc::LRESULT OnWizardNext() override;
    void DoDataExchange(mfc::CDataExchange* pDX) override;

protected:
    void ReadWorkingCopy() override;
    void WriteWorkingCopy() override;

private:
    // No profile exists: asks to make one and runs the library's profile
    // wizard until it gives a name or the user gives up. True when the page
    // keeps its activation.
    bool OfferFirstProfile();
    bool Ask(int textId);
    // Dialog 203 after a failed trial logon: true for Save (move on).
    bool ShowLogonFailed();
    void PostRequest(unsigned request) { (void)PostMessage(request); }

    CMapiHostApp& app_;
};

class CCongratsPage : public CWizardSummaryPage {
public:
    CCongratsPage();
    std::string mailSystem, profile;
    void DoDataExchange(mfc::CDataExchange* pDX) override;

protected:
    void ReadWorkingCopy() override;
};

}  // namespace orvo::mail::mapihand
