// The desktop suite's main program as a host of extension modules
// (stand-in): its host, application, frame and status-bar objects with the
// interfaces a module calls by slot, its three event interfaces with their
// type libraries, the client site it hands a control, and its main window
// "Mervi Desktop" with a status bar.
//
// The main window answers a module's message 0xBECA (lParam: the address
// of a pointer it sets) with its settings block: 32-bit little-endian
// values at byte offsets 8 (ask before deleting), 12 (archive deleted
// records by default), 28 (private records shown), 32 (private records
// masked) and 40 (first day of the week), defaults 1, 0, 1, 0, 0; the block
// lives as long as the host. The current user's name is recorded where the
// suite's UI library reads it (orvoui::OUISetCurrentUser), as the desktop
// records whose data is open.
//
// The main window has a menu bar, "&File", "&Edit" and "&View", holding the
// host's own items 19013 (File), 19028 and 19029 (Edit); it is the window's
// menu (mfc::GetMenu of the main window), into which the active module puts
// its own items. A click on an item goes to the module as UpdateCommand,
// then ExecuteCommand unless the module answered it disabled (an item whose
// state the module does not answer stays enabled, as a menu's items do);
// the call log notes "> Menu ID handled=H" (ExecuteCommand's answer) or
// "> Menu ID disabled".
//
// The host records every call a module makes into it (call log) and can
// make any of its methods fail on request, with error information. A test
// or tools/orvo-desktop makes one DesktopHost, creates a module's control by
// class id or ProgID, fires events at it and reads what came back.
//
// The interfaces are dual: slots 3 to 6 are IDispatch's; the slots a
// module does not use answer E_NOTIMPL. Built as one shared library, so
// the type libraries are resources of one file. Interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/desktop/com/ole.h"

namespace orvo::desktophost {

using com::BSTR;
using com::HRESULT;
using com::HWND;
using com::IUnknown;
using com::LONG;

// ---- identities -------------------------------------------------------------------------

inline constexpr com::GUID IID_IDesktopHost = com::Guid("{54193A73-FC5B-11D4-8193-00C04FA03755}");
inline constexpr com::GUID IID_IDesktopApp = com::Guid("{5C42CA62-42E9-11D4-80F2-00C04FA03755}");
inline constexpr com::GUID IID_IDesktopFrame = com::Guid("{FCAB25CA-666B-11D5-81EA-00C04FA03755}");
// The status bar's interface id is the host's own (modules only call it
// on the object the frame gives).
inline constexpr com::GUID IID_IDesktopStatusBar = com::Guid("{FCAB25CB-666B-11D5-81EA-00C04FA03755}");
inline constexpr com::GUID IID_IDesktopHostEvents = com::Guid("{54193A75-FC5B-11D4-8193-00C04FA03755}");
inline constexpr com::GUID IID_IDesktopAppEvents = com::Guid("{E1998732-7C8B-11D5-81FC-00C04FA03755}");
inline constexpr com::GUID IID_IDesktopFrameEvents = com::Guid("{397003FA-6684-11D5-81EA-00C04FA03755}");
inline constexpr com::GUID LIBID_DesktopHost = com::Guid("{85C0BBA2-ECA7-11D4-8187-00C04FA03755}");
inline constexpr com::GUID LIBID_DesktopApp = com::Guid("{A197D5E6-43B4-11D4-80F3-00C04FA03755}");

// ---- interfaces, in slot order ------------------------------------------------------------

class IDesktopHost : public com::IDispatch {
public:
    static constexpr com::GUID kIid = IID_IDesktopHost;
    virtual HRESULT GetApplication(IUnknown** app) = 0;  // 7
    virtual HRESULT Slot8() = 0;
    virtual HRESULT Slot9() = 0;
    virtual HRESULT Slot10() = 0;
    virtual HRESULT Slot11() = 0;
    virtual HRESULT Slot12() = 0;
    virtual HRESULT Slot13() = 0;
    virtual HRESULT Slot14() = 0;
    virtual HRESULT SetComponentObject(IUnknown* object) = 0;            // 15
    virtual HRESULT GetCurrentUser(BSTR* userName, BSTR* dataFile) = 0;  // 16
    virtual HRESULT IsActiveComponent(LONG* active) = 0;                 // 17
    virtual HRESULT Slot18() = 0;
    virtual HRESULT SetComponentReady(LONG ready) = 0;  // 19

protected:
    ~IDesktopHost() = default;
};

class IDesktopApp : public com::IDispatch {
public:
    static constexpr com::GUID kIid = IID_IDesktopApp;
    virtual HRESULT Slot7() = 0;
    virtual HRESULT Slot8() = 0;
    virtual HRESULT Slot9() = 0;
    virtual HRESULT Slot10() = 0;
    virtual HRESULT Slot11() = 0;
    virtual HRESULT Slot12() = 0;
    virtual HRESULT Slot13() = 0;
    virtual HRESULT GetMainWindow(HWND* window) = 0;  // 14
    virtual HRESULT Slot15() = 0;
    virtual HRESULT GetFrame(IUnknown** frame) = 0;  // 16

protected:
    ~IDesktopApp() = default;
};

class IDesktopStatusBar;

class IDesktopFrame : public com::IDispatch {
public:
    static constexpr com::GUID kIid = IID_IDesktopFrame;
    virtual HRESULT Slot7() = 0;
    virtual HRESULT Slot8() = 0;
    virtual HRESULT Slot9() = 0;
    virtual HRESULT Slot10() = 0;
    virtual HRESULT Slot11() = 0;
    virtual HRESULT Slot12() = 0;
    virtual HRESULT Slot13() = 0;
    virtual HRESULT GetStatusBar(IDesktopStatusBar** bar) = 0;  // 14
    virtual HRESULT QueryFrameObject(IUnknown** object) = 0;    // 15

protected:
    ~IDesktopFrame() = default;
};

class IDesktopStatusBar : public com::IDispatch {
public:
    static constexpr com::GUID kIid = IID_IDesktopStatusBar;
    virtual HRESULT Slot7() = 0;
    virtual HRESULT Slot8() = 0;
    virtual HRESULT SetPaneText(LONG pane, BSTR text) = 0;  // 9

protected:
    ~IDesktopStatusBar() = default;
};

// ---- events -------------------------------------------------------------------------------

// Sources as the modules number them.
inline constexpr int kHostEvents = 1001, kAppEvents = 1002, kFrameEvents = 1003;

// The host's own menu items.
inline constexpr unsigned kHostFileItem = 19013, kHostEditItem = 19028, kHostEditItem2 = 19029;

// The main window's settings message and the block's size and offsets.
inline constexpr std::uint32_t WM_HOST_SETTINGS = 0xBECA;
// The text a module's category dialog shows (lParam: the address of a
// std::string the main window fills with the current user's name).
inline constexpr std::uint32_t kCategoryTextMessage = 0xBEC2;
inline constexpr std::size_t kSettingsBlockSize = 48;
inline constexpr std::size_t kSettingConfirm = 8, kSettingArchive = 12, kSettingShowPrivate = 28,
                             kSettingMaskPrivate = 32, kSettingFirstDay = 40;

// The registered type libraries' tables (the event interfaces with their
// members and parameter types).
ORVO_EXPORT const com::TypeLibDesc& HostTypeLib();
ORVO_EXPORT const com::TypeLibDesc& AppTypeLib();
// Writes both into the registry (as the host's setup does).
[[nodiscard]] ORVO_EXPORT HRESULT RegisterTypeLibraries();
ORVO_EXPORT void UnregisterTypeLibraries();

// One event by name: its source, interface and member.
struct EventRef {
    int source = 0;
    const com::InterfaceDesc* iface = nullptr;
    const com::MemberDesc* member = nullptr;
};
// "Activate", "IDesktopHostEvents.Activate" ...; source 0 when unknown.
ORVO_EXPORT EventRef FindEvent(const std::string& name);

// The window's last active popup, as the system answers it: the topmost
// modal window shown (a dialog over the host's main window), else the
// window itself.
ORVO_EXPORT HWND GetLastActivePopup(HWND window);

// ---- the host -----------------------------------------------------------------------------

class HostObjects;

// What the module answered to a command: UpdateCommand's result and out
// values, and ExecuteCommand's when it ran (handled then holds its answer).
struct CommandAnswer {
    HRESULT update = com::S_OK;
    LONG handled = 0, enabled = 0, checked = 0, radio = 0;
    bool executed = false;
    HRESULT execute = com::S_OK;
};

class ORVO_EXPORT DesktopHost {
public:
    // Makes the host's objects and its main window in the current
    // application (one must live).
    DesktopHost();
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // ---- settings a test or the tool gives
    // The current user: a name and data file; none gives GetCurrentUser 1.
    void SetUser(const std::string& name, const std::string& dataFile);
    void ClearUser();
    // A value of the settings block by name: "confirm", "archive",
    // "showprivate", "maskprivate", "firstday"; false for another name.
    bool SetSetting(const std::string& name, std::int32_t value);
    // The main window answers 0xBECA with no block (null), as a host
    // without one does.
    void AnswerSettingsWithoutBlockForTesting(bool without);
    void SetActive(bool active);
    // Every later call of `method` ("GetCurrentUser", "IDesktopHost::GetCurrentUser")
    // fails with `hr` and error information.
    void FailMethod(const std::string& method, HRESULT hr);
    void ClearFailures();

    // ---- the control
    // Creates the control by class, sets the client site, and places it
    // in the main window (in-place activation). Gives the first failure.
    [[nodiscard]] HRESULT CreateControl(const com::CLSID& clsid);
    [[nodiscard]] HRESULT CreateControl(const std::string& progIdOrClsid);
    com::IOleObject* control() const;
    // Sets a null client site (the host lets go).
    [[nodiscard]] HRESULT RemoveSite();
    // The "Properties" verb.
    [[nodiscard]] HRESULT ShowProperties();
    // Closes and releases the control (removing the site first unless
    // `keepSite`).
    void DestroyControl(bool keepSite = false);

    // ---- events
    // Fires an event at every advised sink; `args` in natural order.
    HRESULT Fire(int source, com::DISPID id, std::vector<com::VARIANT>& args, com::EXCEPINFO* excep = nullptr);
    // Fires the event of that name ("Activate", "IDesktopHostEvents.Activate")
    // and clears `args` afterwards; E_INVALIDARG for a name no event has.
    HRESULT FireNamed(const std::string& name, std::vector<com::VARIANT> args, com::EXCEPINFO* excep = nullptr);
    // Sinks advised on a source.
    std::size_t Connections(int source) const;
    // A command as the host runs it: UpdateCommand, then ExecuteCommand
    // when the module handled it and left it enabled (`unansweredRuns`:
    // also when the module did not answer the update, as for a menu item).
    CommandAnswer RunCommand(LONG id, bool unansweredRuns = false);

    // ---- what the module did
    std::vector<std::string> CallLog() const;
    void ClearCallLog();
    bool ComponentReady() const;
    IUnknown* ComponentObject() const;  // the published automation object, not counted
    std::string PaneText(int pane) const;
    // Messages the main window got, "0x0400 wParam=1 lParam=2" each; an
    // archive announcement (0xBEC0) adds " path=" and the path it carries.
    std::vector<std::string> WindowMessages() const;
    HWND MainWindow() const;
    HWND ControlArea() const;
    // The host object a client site's service gives (not counted).
    com::IUnknown* HostObject() const;

private:
    std::unique_ptr<HostObjects> objects_;
};

}  // namespace orvo::desktophost
