// What the three mail plug-ins (and the test probe) share around their
// drivers: the application object that keeps a plug-in's state between
// calls, the call frame every export runs in, the configuration workers and
// the error box of the set-up path.
//
// The call frame: switch to the plug-in's module state; load the language
// library through the suite's common library (CLangResourceScope), which
// gives the plug-in's own instance when there is none; make it the
// resource handle, so every string and dialog the call loads comes from it;
// run the worker; put the resource handle back, free the language library,
// restore the caller's module state. No exception leaves the frame: out of
// memory gives 5, anything else 3, and every step is undone on every path.
//
// Held settings: the settings of the last wizard run or of the last
// GetHostConfigInfo belong to one user. GetHostConfigInfo for another user
// summarises that user's stored settings and leaves the held ones;
// SetHostConfigInfo commits only settings held for the user it names, and
// empties the held settings in every case.
//
// One application object per plug-in, created when the library is loaded.
// Host's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "mail/framework/host_interface.h"
#include "mail/framework/settings.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/olecontrol.h"

namespace orvo::mail {

// The language library of one call: loaded when made, freed when gone.
class CLangResourceScope {
public:
    CLangResourceScope(const char* languageFile, loader::Module instance);
    ~CLangResourceScope();
    CLangResourceScope(const CLangResourceScope&) = delete;
    CLangResourceScope& operator=(const CLangResourceScope&) = delete;
    // The language library, or the instance when there is none.
    loader::Module Language() const { return language_; }

private:
    loader::Module language_;
    loader::Module instance_;
};

// The help file every plug-in's application names.
inline constexpr const char* kHelpFile = "Postar20.hlp";

// A line of a plug-in's error box table: a status and its text's string id.
struct StatusText {
    PlugInStatus status;
    int stringId;
};

// Copies `text` (which may hold NULs) with a terminating NUL into the
// caller's buffer: 210 with the needed size (length + 1) written back when
// *size is smaller, the buffer untouched; otherwise 0, *size left as it was.
[[nodiscard]] PlugInStatus GiveHostText(const std::string& text, char* buffer, std::int32_t* size);

// Replaces each "%s" of `format` with the next argument ("%%" gives "%";
// a "%s" without an argument gives nothing). Formats come from string
// tables, so no printf.
std::string FormatResource(const std::string& format, const std::vector<std::string>& args);

class CMailHostApp : public mfc::COleControlModule, public mfc::CCmdTarget {
public:
    // `languageFile`: the language library's file name ("Vimhandloc.DLL").
    CMailHostApp(const char* languageFile, std::unique_ptr<CPluginSettings> settings);

    // Names the help file and routes the Help command to it.
    bool InitInstance() override;
    // The Help command: the contents of the help file.
    void OnHelp();

    // Runs `worker` (giving a PlugInStatus) in the call frame.
    template <typename F>
    [[nodiscard]] PlugInStatus Frame(F&& worker) noexcept {
        using W = std::remove_reference_t<F>;
        return RunInFrame([](void* w) -> PlugInStatus { return (*static_cast<W*>(w))(); },
                          const_cast<void*>(static_cast<const void*>(&worker)));
    }

    // ---- configuration workers ----
    [[nodiscard]] PlugInStatus GetSupportedHosts(char* buffer, std::int32_t* size);
    [[nodiscard]] PlugInStatus GetHostConfigInfo(std::uint32_t userId, char* buffer, std::int32_t* size);
    [[nodiscard]] PlugInStatus SetHostConfigInfo(std::uint32_t userId, std::int32_t commit);

    // The error box of the set-up path (nothing for status 0): the plug-in's
    // text for the status, its caption, the error icon.
    void ShowErrorBox(PlugInStatus code) const;
    // The box text of a status (from the current resources).
    std::string ErrorText(PlugInStatus code) const;

    // Held settings: the object, and the user they belong to.
    CPluginSettings& Settings() { return *settings_; }
    const std::optional<std::uint32_t>& SettingsUser() const { return settingsUser_; }
    // A finished wizard's result becomes the held settings of `userId`.
    void HoldSettings(std::uint32_t userId, const CPluginSettings& settings);
    // A fresh settings object of the plug-in's kind.
    virtual std::unique_ptr<CPluginSettings> NewSettings() const = 0;

    bool initialised = false;

protected:
    // The supported-host list ("%" separates and ends the names).
    virtual int SupportedHostsId() const = 0;
    // The summary of settings that are configured, "" when they are not.
    virtual std::string Summary(const CPluginSettings& settings) const = 0;
    virtual int NotConfiguredId() const = 0;
    virtual int ErrorCaptionId() const = 0;
    // The box table; the entry with status -1 serves every other status,
    // and without one the string numbered as the status does.
    virtual const std::vector<StatusText>& ErrorTable() const;

private:
    [[nodiscard]] PlugInStatus RunInFrame(PlugInStatus (*call)(void*), void* worker) noexcept;
    std::string SummaryOrNotConfigured(const CPluginSettings& settings) const;

    const char* languageFile_;
    std::unique_ptr<CPluginSettings> settings_;
    std::optional<std::uint32_t> settingsUser_;
};

// The four configuration exports of a plug-in whose application object is
// `app` (a CMailHostApp); each plug-in's library expands this once.
#define ORVO_MAIL_CONFIGURATION_EXPORTS(app)                                                                           \
    extern "C" orvo::mail::PlugInStatus GetSupportedHosts(char* buffer, std::int32_t* size) {                          \
        if (!buffer || !size) return orvo::mail::status::kNullArgument;                                                \
        return (app).Frame([&] { return (app).GetSupportedHosts(buffer, size); });                                     \
    }                                                                                                                  \
    extern "C" orvo::mail::PlugInStatus GetHostConfigInfo(std::int32_t userId, char* buffer, std::int32_t* size) {     \
        if (!buffer || !size) return orvo::mail::status::kNullArgument;                                                \
        return (app).Frame([&] { return (app).GetHostConfigInfo(static_cast<std::uint32_t>(userId), buffer, size); }); \
    }                                                                                                                  \
    extern "C" orvo::mail::PlugInStatus SetHostConfigInfo(std::int32_t userId, std::int32_t commit) {                  \
        return (app).Frame([&] { return (app).SetHostConfigInfo(static_cast<std::uint32_t>(userId), commit); });       \
    }                                                                                                                  \
    extern "C" orvo::mail::PlugInStatus FreeMailMsg(orvo::mail::MailMsg** messages, std::int32_t count) {              \
        if (!messages) return orvo::mail::status::kNullArgument;                                                       \
        return (app).Frame([&] { return orvo::mail::FreeMailMsg(messages, count); });                                  \
    }

}  // namespace orvo::mail
