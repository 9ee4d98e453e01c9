// The control base of an extension module: connects to the desktop host
// when it gets its client site, makes its sink, runs the creation steps
// when its window is made, and keeps the host's status bar for its texts.
// A module's control derives from it and fills the module steps through
// the hooks (its windows, publishing its automation object, opening the
// user's data, activating its view); its own destructor deletes its own
// objects (document template, view) before this one lets the host go.
//
// Creation (OnCreate): the module's windows; advise the host's events; the
// module's steps after advising and its publishing; the user's data (opened
// when a data file is named, or as the module's OpensUserData says); the
// view activated when the host says the module is active; ready reported.
// A host failure stops the steps, unadvises, and fails the creation with
// that result. Without a host the module's windows are still made.
// Destroying a control whose site was never removed unadvises and revokes
// first. Interface thread only.
#pragma once

#include <memory>
#include <string>

#include "modules/hosting/sink_object.h"
#include "platform/desktop/mfc/olecontrol.h"

namespace orvo::hosting {

class CHostedControl : public mfc::COleControl {
public:
    CHostedControl();
    ~CHostedControl() override;

    // Shows `text` in a pane of the host's status bar (the bar is fetched
    // once and kept). E_OUTOFMEMORY raised when the text cannot be made.
    void SetHostStatusText(long pane, const std::string& text);

    IDesktopHost* host() const { return host_.get(); }
    CSinkObject* sink() const { return sink_; }
    mfc::CFrameWnd* frame() const { return frame_.get(); }

    // The first counted step results of the connection (for tests).
    [[nodiscard]] com::HRESULT ConnectToHost();
    [[nodiscard]] com::HRESULT CreateHostSink();

protected:
    // ---- the module's steps
    // A new sink of the module's variant (count 0); null: out of memory.
    virtual CSinkObject* MakeSink() = 0;
    // Removing the site also revokes the automation object.
    virtual bool RevokesOnSiteRemoval() const { return false; }
    // The module's windows in the control's window; false fails creation.
    virtual bool CreateModuleWindows() = 0;
    // Right after the events are advised (may raise).
    virtual void OnAdvised() {}
    // Hands the host the module's automation object (may raise).
    virtual void PublishAutomation() {}
    // Whether the creation opens the user's data: when a data file is named.
    virtual bool OpensUserData(const std::string& userName, const std::string& dataFile) const {
        (void)userName;
        return !dataFile.empty();
    }
    virtual void OpenUserData(const std::string& userName, const std::string& dataFile) {
        (void)userName, (void)dataFile;
    }
    virtual void ActivateView() {}
    virtual void ResizeView(int width, int height) { (void)width, (void)height; }

    // Wraps the host's main window as the module's main window (frame).
    void AttachFrameToHostWindow();

    void OnSetClientSite() override;
    int OnCreate() override;
    void OnSize(int width, int height) override;
    // The control's version (GetVersion, 0x00010000), saved in the present
    // form whatever form was loaded, then the base properties.
    void DoPropExchange(mfc::CPropExchange* px) override;

private:
    com::ComPtr<IDesktopHost> host_;
    com::ComPtr<ISinkObject> sinkInterface_;
    CSinkObject* sink_ = nullptr;
    bool revokes_ = false;  // RevokesOnSiteRemoval, kept for the destructor
    com::ComPtr<IDesktopStatusBar> statusBar_;
    std::unique_ptr<mfc::CFrameWnd> frame_;
};

// ---- the server side of a module (what its four exports do) -----------------------------

// The module's COM-object module: a lock count and the functions to run at
// its end (its object map is empty: no class is made through it).
class ComModule {
public:
    static ComModule& Instance();
    void Init();
    void Term();
    long Lock() { return ++locks_; }
    long Unlock() { return --locks_; }
    long LockCount() const { return locks_; }
    void AddTermFunc(void (*fn)());

private:
    long locks_ = 0;
    std::vector<void (*)()> termFuncs_;
};

// DllCanUnloadNow: S_OK when no class-library object lives and the lock
// count is 0.
[[nodiscard]] com::HRESULT ServerCanUnloadNow();
// DllGetClassObject: the factories, else CLASS_E_CLASSNOTAVAILABLE.
[[nodiscard]] com::HRESULT ServerGetClassObject(com::REFCLSID clsid, com::REFIID iid, void** out);
// DllRegisterServer: the type library (SELFREG_E_TYPELIB), the factories
// (SELFREG_E_CLASS), then the type library again with the module's folder
// as help folder (that result).
[[nodiscard]] com::HRESULT ServerRegister();
// DllUnregisterServer: the type library (SELFREG_E_TYPELIB), the factories
// (SELFREG_E_CLASS), then the library again through "oleaut32.dll" when it
// offers UnRegisterTypeLib. S_OK.
[[nodiscard]] com::HRESULT ServerUnregister(const com::GUID& libid);
// The module file's folder: up to and including the last "\", "/" or ":".
std::string HelpFolderOf(const std::string& file);

}  // namespace orvo::hosting
