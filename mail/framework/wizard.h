// The set-up wizard the three plug-ins share: the sheet CWizard (a
// wizard-mode property sheet holding whether the host chained it and the
// working copy of the plug-in's settings), the behaviour every page shares,
// and the steps of DisplayConfigWizardPages that do not depend on the mail
// system (choosing the working copy, running the sheet, turning its result
// into the WizardOutcome, the error box).
//
// Pages read the working copy each time they become active and write it
// back when the user leaves them forward (Next). A page enables Back and
// Next; the summary page Back and Finish, and when the sheet is chained its
// Finish button reads as the plug-in's Next text with Back shown, otherwise
// its note is hidden. Back on the first page ends the sheet with ID_WIZBACK
// (the host goes back to its own previous step). Cancel asks first only when
// chained.
//
// Each plug-in names its own string ids (WizardTexts) and settings class
// (CWizard<CVimSettings>...). The sheet and its pages live for one call;
// the pages are the plug-in's. Host's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "mail/framework/host_app.h"
#include "mail/framework/settings.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/property_sheet.h"

namespace orvo::mail {

// String ids of one plug-in's wizard texts.
struct WizardTexts {
    int caption;         // the sheet's and the boxes' caption ("Mail Setup")
    int cancelQuestion;  // asked before a chained wizard is cancelled
    int finishAsNext;    // the Finish button's text when chained ("&Next >")
};

class CWizardSheet : public mfc::CPropertySheet {
public:
    CWizardSheet(const std::string& caption, bool chained, mfc::CWnd* parent, const WizardTexts& texts);

    // Non-zero when the host runs the wizard as one step of a longer set-up.
    bool chained;
    const WizardTexts& Texts() const { return texts_; }
    // The working copy the pages read and write.
    virtual CPluginSettings& Working() = 0;

private:
    WizardTexts texts_;
};

// The sheet over a plug-in's settings class.
template <typename Settings>
class CWizard : public CWizardSheet {
public:
    CWizard(const std::string& caption, bool chained, mfc::CWnd* parent, const WizardTexts& texts)
        : CWizardSheet(caption, chained, parent, texts) {}
    CPluginSettings& Working() override { return settings_; }
    // All fields at once.
    void SetSettings(const Settings& s) { settings_ = s; }
    Settings GetSettings() const { return settings_; }
    Settings& WorkingCopy() { return settings_; }

private:
    Settings settings_;
};

// A page of a set-up wizard.
class CWizardPage : public mfc::CPropertyPage {
public:
    CWizardPage(std::string className, const mfc::DialogTemplate& tpl) : CPropertyPage(std::move(className), tpl) {}

    CWizardSheet& Wizard() const;
    // The working copy as the plug-in's class.
    template <typename Settings>
    Settings& WorkingCopy() const {
        return static_cast<Settings&>(Wizard().Working());
    }

    // Reads the working copy into the page's fields, shows them, and sets
    // the buttons (SetButtons).
    bool OnSetActive() override;
    // Takes the controls and writes the working copy; a page that checks
    // its fields overrides it and returns -1 to stay.
    mfc::LRESULT OnWizardNext() override;
    // On the first page: ends the sheet with ID_WIZBACK.
    mfc::LRESULT OnWizardBack() override;
    // Chained: asks the cancel question (Yes cancels); else cancels.
    bool OnQueryCancel() override;

protected:
    // The page's fields from the working copy, and back.
    virtual void ReadWorkingCopy() {}
    virtual void WriteWorkingCopy() {}
    // Back and Next.
    virtual void SetButtons();
};

// The last page: Back and Finish; chained, Finish reads as the Next text
// and Back shows; not chained, the note `noteId` is hidden.
class CWizardSummaryPage : public CWizardPage {
public:
    CWizardSummaryPage(std::string className, const mfc::DialogTemplate& tpl, int noteId)
        : CWizardPage(std::move(className), tpl), noteId_(noteId) {}

protected:
    void SetButtons() override;

private:
    int noteId_;
};

// Dialog 203, shown when a trial logon could not reach the mail system:
// Save (IDOK) keeps the settings, Cancel (IDCANCEL) goes back to check
// them. The caption is the plug-in's string `captionId` ("Mail Setup").
class CLogonFailedDlg : public mfc::CDialog {
public:
    explicit CLogonFailedDlg(int captionId);
};

// The host's window attached to a frame object for the wizard's call, and
// detached again.
class AttachedParent {
public:
    explicit AttachedParent(HostWindow parent);
    ~AttachedParent();
    AttachedParent(const AttachedParent&) = delete;
    AttachedParent& operator=(const AttachedParent&) = delete;

private:
    mfc::CFrameWnd frame_;
};

// Step "working copy" of the workers: the settings held in memory when they
// are for this mail system and this user, else the user's stored settings of
// that mail system (empty fields under that name when none are stored).
void ChooseWorkingCopy(CMailHostApp& app, std::uint32_t userId, const std::string& mailSystem,
                       CPluginSettings& working);

// Runs the sheet (wizard mode, modal) and writes the outcome: ID_WIZBACK 2;
// ID_WIZFINISH 1 with the working copy held for the user; anything else 0.
void RunWizard(CMailHostApp& app, CWizardSheet& sheet, std::uint32_t userId, std::int32_t* outcome);

}  // namespace orvo::mail
