// Smapihand's one-page set-up wizard: a summary page that confirms the
// chosen mail program, chosen by the mail-system name: the page of notes on
// Eudora's messaging option, the page of notes on Outlook Express's default
// mail handler, or the plain summary. No trial logon.
//
// Host's thread only; pages live for one wizard run.
#pragma once

#include <string>

#include "mail/framework/wizard.h"
#include "platform/desktop/mfc/font.h"

namespace orvo::mail {

// Control and dialog ids of the pages.
namespace smapiwiz {
inline constexpr int kEudoraDialog = 5001;
inline constexpr int kOutlookExpressDialog = 5002;
inline constexpr int kGenericDialog = 2003;
inline constexpr int kMailSystemText = 5100;
inline constexpr int kUserNameText = 5101;
inline constexpr int kUserNameLabel = 204;
inline constexpr int kTitle = 205;
inline constexpr int kEudoraNote = 206;
inline constexpr int kNote = 207;
}  // namespace smapiwiz

enum class SmapiPage { Eudora, OutlookExpress, Generic };

// The page for a mail-system name: it holds "Eudora" (string 4306, with
// case), else "Outlook Express" (4307), else the plain summary.
SmapiPage ChooseSmapiPage(const std::string& mailSystem);

// The texts the wizard names (caption 4305, question 4304, Finish as 4308).
const WizardTexts& SmapiWizardTexts();

// The summary pages: each shows the working copy's mail-system name.
class CSmapiSummaryPage : public CWizardSummaryPage {
public:
    using CWizardSummaryPage::CWizardSummaryPage;

protected:
    void ReadWorkingCopy() override;
};

// A summary page whose title is shown bold (the dialog's font, weight 700);
// the bold font lives as long as the page.
class CBoldTitlePage : public CSmapiSummaryPage {
public:
    using CSmapiSummaryPage::CSmapiSummaryPage;
    bool OnInitDialog() override;
    const mfc::CFont& TitleFont() const { return titleFont_; }

private:
    mfc::CFont titleFont_;
};

class CCongratsEudoraPage : public CBoldTitlePage {
public:
    CCongratsEudoraPage();
};

class CCongratsOutlookExpressPage : public CBoldTitlePage {
public:
    CCongratsOutlookExpressPage();
};

// Smapihand's CCongratsPage: the user-name label and text stay hidden.
class CCongratsPage : public CSmapiSummaryPage {
public:
    CCongratsPage();
    bool OnInitDialog() override;
};

}  // namespace orvo::mail
