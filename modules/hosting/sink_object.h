// The sink object of an extension module: the one COM object that receives
// the desktop host's events and holds the module's references to the
// host's objects, with the wrappers of every call the module makes into the
// host.
//
// Events arrive at three receivers (sources 1001, 1002, 1003), one per
// event interface. A receiver answers QueryInterface for its event
// interface and does not count references: the host's connections never
// keep the sink alive, so the control unadvises before the sink goes. An
// event is looked up in the module's sink map by (source, DISPID); an
// unbound pair is not handled. Bound ones take their parameter types from
// the host's registered type library (looked up on a receiver's first bound
// event and kept), are coerced, and run the handler in
// the module's own state, restored on every way out. A handler reports a
// host failure by throwing ComError (RaiseHostError); the receiver turns it
// into DISP_E_EXCEPTION with EXCEPINFO, so nothing throws across.
//
// The sink counts one lock of its module while it lives. Each module
// builds its own sink from CSinkObject with the options of its variant.
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/com/ole.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/desktophost/desktophost.h"

namespace orvo::hosting {

using com::HWND;
using desktophost::IDesktopApp;
using desktophost::IDesktopFrame;
using desktophost::IDesktopHost;
using desktophost::IDesktopStatusBar;

class CSinkObject;

// An event's arguments after coercion, in natural order. Out values
// (by-reference parameters) are written through; a text written to an out
// value is a new automation string (null when the allocation fails) and
// replaces (frees) what was there.
class EventArgs {
public:
    explicit EventArgs(std::vector<com::VARIANT>& values) : values_(values) {}
    std::size_t size() const { return values_.size(); }
    std::int32_t Long(std::size_t i) const;
    // Windows-1252 text of a text argument (E_OUTOFMEMORY raised when it
    // cannot be made).
    std::string Text(std::size_t i) const;
    void SetLong(std::size_t i, std::int32_t v);
    void SetText(std::size_t i, const std::string& ansi);
    std::int32_t OutLong(std::size_t i) const;

private:
    std::vector<com::VARIANT>& values_;
};

// The handler frame: a plain function the receiver calls with the sink and
// the event's arguments, already in the module's state.
using EventHandler = void (*)(CSinkObject& sink, EventArgs& args);

// One sink-map entry: 32 bytes on the original 32-bit layout.
struct SinkMapEntry {
    int source = 0;
    const com::IID* iid = nullptr;
    std::size_t receiverOffset = 0;  // which receiver (0, 1, 2)
    com::DISPID dispid = 0;
    EventHandler handler = nullptr;
};

// The differences between the modules' instances of the framework.
struct SinkOptions {
    com::IID sinkIid;  // ISinkObject of the module's type library
    // The sink is a connection-point container with no connection points.
    bool connectionPointContainer = false;
    // ReleaseHost releases any pointer only when a host is held.
    bool releaseOnlyWithHost = false;
    // AttachHost publishes the application module-wide (GetHostApplication).
    bool publishApplication = false;
};

// The sink's own dual interface: no members of its own.
class ISinkObject : public com::DispatchByNumber<com::IDispatch, 1> {
protected:
    ~ISinkObject() = default;
};

class EventReceiver;

class CSinkObject : public com::ObjectRoot,
                    public ISinkObject,
                    public com::ISupportErrorInfo,
                    public com::IConnectionPointContainer {
public:
    // `sinkMap` closed by an all-zero entry; lives as long as the module.
    CSinkObject(const SinkOptions& options, const SinkMapEntry* sinkMap);
    ~CSinkObject() override;

    // IUnknown
    com::HRESULT QueryInterface(com::REFIID iid, void** out) override;
    com::ULONG AddRef() override { return ++refs_; }
    com::ULONG Release() override;
    // IDispatch: no members.
    com::HRESULT Invoke(com::DISPID, com::REFIID, com::LCID, std::uint16_t, com::DISPPARAMS*, com::VARIANT*,
                        com::EXCEPINFO*, std::uint32_t*) override;
    com::HRESULT InterfaceSupportsErrorInfo(com::REFIID iid) override;
    // IConnectionPointContainer (only answered by the variant that has it):
    // none.
    com::HRESULT EnumConnectionPoints(com::IEnumConnectionPoints** out) override;
    com::HRESULT FindConnectionPoint(com::REFIID iid, com::IConnectionPoint** out) override;

    ISinkObject* Interface() { return this; }

    // ---- calls into the host
    // E_UNEXPECTED without a host; else the last host call's result.
    [[nodiscard]] com::HRESULT AttachHost(IDesktopHost* host);
    // Advises the host, application and frame events; the last advise's
    // result (S_OK without a host).
    [[nodiscard]] com::HRESULT AdviseHost();
    [[nodiscard]] com::HRESULT UnadviseHost();
    void ReleaseHost();
    HWND GetHostWindow();
    // Raise ComError on a host failure.
    void GetUserInfo(std::string& userName, std::string& dataFile);
    long IsHostActive();
    [[nodiscard]] com::HRESULT SetHostReady(long ready);
    // Hands `object` to the host (SetComponentObject) and publishes it
    // module-wide (GetExpensePim); replaces an earlier one.
    void PublishPim(com::IUnknown* object);
    // Takes it back: forgets and releases even when the host's
    // SetComponentObject(null) fails, then raises that failure.
    void RevokePim();
    bool PimPublished() const { return static_cast<bool>(pim_); }
    // IDesktopFrame::QueryFrameObject, kept (the note pad's colours).
    [[nodiscard]] com::HRESULT QueryFrameObject();

    IDesktopHost* host() const { return host_.get(); }
    IDesktopApp* app() const { return app_.get(); }
    IDesktopFrame* frame() const { return frame_.get(); }
    com::IUnknown* frameObject() const { return frameObject_.get(); }
    std::uint32_t cookie(int i) const { return cookies_[static_cast<std::size_t>(i)]; }
    bool advised() const { return advised_; }
    mfc::AFX_MODULE_STATE* moduleState() const { return state_; }
    const SinkMapEntry* sinkMap() const { return map_; }

    // The source numbers, event interfaces and their type libraries.
    static const int kSources[3];
    static const com::IID* const kEventIids[3];
    static const com::GUID* const kEventLibs[3];

private:
    friend class EventReceiver;
    com::HRESULT Dispatch(int receiver, com::DISPID id, com::DISPPARAMS* params, com::EXCEPINFO* excep,
                          std::uint32_t* argErr);

    SinkOptions options_;
    const SinkMapEntry* map_;
    mfc::AFX_MODULE_STATE* state_;
    com::ComPtr<IDesktopHost> host_;
    com::ComPtr<IDesktopApp> app_;
    com::ComPtr<IDesktopFrame> frame_;
    com::ComPtr<com::IUnknown> pim_;
    com::ComPtr<com::IUnknown> frameObject_;
    std::array<std::uint32_t, 3> cookies_{};
    bool advised_ = false;
    std::array<EventReceiver*, 3> receivers_{};
    std::array<const com::TypeLibDesc*, 3> typeLibs_{};  // found on the first event
};

// Throws ComError with `hr` and, when `iface` supports error information
// for `iid`, the current error information.
[[noreturn]] void RaiseHostError(com::HRESULT hr, com::IUnknown* iface, const com::IID& iid);

// Module-wide references (one each per module): the host's application
// and the published automation object. E_INVALIDARG for a null out
// pointer; E_UNEXPECTED with null when nothing is published; else S_OK and
// a counted reference.
[[nodiscard]] com::HRESULT GetHostApplication(IDesktopApp** out);
[[nodiscard]] com::HRESULT GetExpensePim(com::IUnknown** out);
void PublishHostApplication(IDesktopApp* app);
void PublishPimObject(com::IUnknown* object);

// The command-state object of UpdateCommand.
class CHostCmdUI : public mfc::CCmdUI {
public:
    std::int32_t enabled = 1, checked = 0, radio = 0;
    void Enable(bool on = true) override {
        m_bEnableChanged = true;
        enabled = on ? 1 : 0;
    }
    void SetCheck(int check = 1) override { checked = check; }
    void SetRadio(bool on = true) override { radio = on ? 1 : 0; }
    void SetText(const std::string&) override {}
};

// The common event work over a view's command routing (null: no view).
// ExecuteCommand(id, handled)
void ExecuteCommand(mfc::CCmdTarget* view, EventArgs& args);
// UpdateCommand(id, handled, enabled, checked, radio)
void UpdateCommand(mfc::CCmdTarget* view, EventArgs& args);
// FilterMessage(hwnd, message, wParam, lParam, time, x, y, handled): the
// module application's pre-translation.
void FilterMessage(bool haveView, EventArgs& args);
// The module's help file in the suite's folder: DesktopPath + "\" + name.
std::string HelpFilePath(const std::string& helpFileName);

}  // namespace orvo::hosting
