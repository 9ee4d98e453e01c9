// Vimhand's set-up wizard: DisplayConfigWizardPages' worker and its four
// pages on the shared sheet (mail/framework/wizard.h): the user's name and
// password, the post office (with a trial logon when leaving it), the
// Internet gateway word, and the summary. CDirDlg picks the post-office
// folder through the toolkit's folder dialog; the logon-failure dialog 203
// (mail/framework/wizard.h) offers to keep settings that could not be tried.
//
// The library: the worker reads the library's default session information
// through the host's started library when the host has started it, else it
// starts the library for that and ends it again. The trial logon runs on a
// driver of its own, with its own start and end (the library counts them),
// so a session the host holds is never touched; a failed logon ends only
// the trial's start.
//
// The sheet and pages live for one call. Host's thread only.
#pragma once

#include <cstdint>
#include <string>

#include "mail/framework/wizard.h"
#include "mail/vim/vim_app.h"

namespace orvo::mail {

// What the library proposes when nothing is stored (ordinal 3).
struct VimDefaults {
    std::string postOfficePath;
    std::string userName;
};

class CUserPage : public CWizardPage {
public:
    explicit CUserPage(const std::string& defaultUser);
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    // An empty user name shows 4316 and stays.
    mfc::LRESULT OnWizardNext() override;

    std::string userName, password, mailSystem;

protected:
    void ReadWorkingCopy() override;
    void WriteWorkingCopy() override;
};

class CPostOfficePage : public CWizardPage {
public:
    // `defaultPath` as the library gave it, its case kept.
    CPostOfficePage(CVimHostApp& app, const std::string& defaultPath, std::uint32_t userId);
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    // An empty path shows 4318 and stays; otherwise the trial logon, whose
    // failures are told; dialog 203's Cancel goes back a page.
    mfc::LRESULT OnWizardNext() override;
    // The Browse button: the chosen folder, its case kept, into the edit.
    void OnBrowse();

    std::string path;

protected:
    void ReadWorkingCopy() override;
    void WriteWorkingCopy() override;

private:
    [[nodiscard]] PlugInStatus TrialLogon();
    CVimHostApp& app_;
    std::string defaultPath_;
    std::uint32_t userId_;
};

class CGatewayPage : public CWizardPage {
public:
    CGatewayPage();
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    std::string gateway;

protected:
    void ReadWorkingCopy() override;
    void WriteWorkingCopy() override;
};

class CCongratsPage : public CWizardSummaryPage {
public:
    CCongratsPage();
    void DoDataExchange(mfc::CDataExchange* pDX) override;
    std::string mailSystem, userName, postOffice, gateway;

protected:
    void ReadWorkingCopy() override;
};

// The folder chooser: the toolkit's folder dialog, opened in `folder`
// (the process's current folder is left alone).
class CDirDlg {
public:
    explicit CDirDlg(std::string folder) : folder_(std::move(folder)) {}
    // IDOK with the chosen folder, or IDCANCEL.
    std::intptr_t DoModal();
    std::string GetPathName() const { return folder_; }

private:
    std::string folder_;
};

// DisplayConfigWizardPages' worker: the library's defaults (3 when the
// library cannot be started or gives none; no box), then the pages.
[[nodiscard]] PlugInStatus DisplayVimWizard(CVimHostApp& app, HostWindow parent, std::uint32_t userId,
                                            const std::string& hostName, bool chained, std::int32_t* outcome);
// The sheet with the defaults known; a non-zero status is shown in the
// error box and given back.
[[nodiscard]] PlugInStatus RunVimWizardPages(CVimHostApp& app, HostWindow parent, std::uint32_t userId,
                                             const std::string& hostName, bool chained, const VimDefaults& defaults,
                                             std::int32_t* outcome);

}  // namespace orvo::mail
