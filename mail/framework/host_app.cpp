/*
 * Provides the plug-in's application object and the helpers it uses to answer host calls.
 * RunInFrame brackets each worker call with the module state, a loaded language module and a
 * swapped resource handle, turning exceptions into statuses. Text answers go through GiveHostText,
 * which tells the caller the needed buffer size. Settings are held for one user between
 * GetHostConfigInfo or HoldSettings and the next SetHostConfigInfo, which saves them when allowed
 * and then clears them.
 */
#include "mail/framework/host_app.h"

#include <cstring>

#include "platform/desktop/mfc/window.h"
#include "platform/standins/orvocmn/orvocmn.h"

namespace orvo::mail {

CLangResourceScope::CLangResourceScope(const char* languageFile, loader::Module instance) : instance_(instance) {
    std::uint32_t scratch = 0;
    language_ = orvocmn::LoadLanguageModule(languageFile, instance, &scratch);
}

// Frees the module with the same instance handle it was loaded with, so Language() must not be
// used after the scope ends.
CLangResourceScope::~CLangResourceScope() { orvocmn::FreeLanguageModule(language_, instance_); }

// *size is read as capacity including the terminator; when too small it is set to the needed
// count, for example 4 for "abc" with *size 3, and nothing is copied. On success *size is left
// unchanged.
PlugInStatus GiveHostText(const std::string& text, char* buffer, std::int32_t* size) {
    if (!buffer || !size) return status::kNullArgument;
    const std::size_t needed = text.size() + 1;
    if (*size < 0 || static_cast<std::size_t>(*size) < needed) {
        *size = static_cast<std::int32_t>(needed);
        return status::kBufferTooSmall;
    }
    // memcpy copies embedded NUL characters too, which keeps the separators GetSupportedHosts puts
    // in the text.
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return status::kOk;
}

// Each %s takes the next argument, %% becomes %, and any other % is copied as is; "%s of %s%%"
// with {"3","5"} gives "3 of 5%". Surplus %s become empty and surplus arguments are ignored.
std::string FormatResource(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < args.size()) out += args[next];
            ++next;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

CMailHostApp::CMailHostApp(const char* languageFile, std::unique_ptr<CPluginSettings> settings)
    : languageFile_(languageFile), settings_(std::move(settings)) {}

// If the base initialisation fails, neither the help file nor the help command is set.
bool CMailHostApp::InitInstance() {
    if (!COleControlModule::InitInstance()) return false;
    state()->helpFile = kHelpFile;
    OnCommand(mfc::ID_HELP, [this] { OnHelp(); });
    return true;
}

void CMailHostApp::OnHelp() {
    AFX_MANAGE_STATE(state());
    (void)mfc::WinHelp(0, state()->helpFile, mfc::HELP_CONTENTS, 0);
}

// The steps in their order; the objects undo them in reverse as they go.
PlugInStatus CMailHostApp::RunInFrame(PlugInStatus (*call)(void*), void* worker) noexcept {
    try {
        AFX_MANAGE_STATE(state());
        // Built inside the try, so a throw while loading the language module also becomes a
        // status; swap is declared after it, so the old resource handle is restored before the
        // module is freed.
        CLangResourceScope scope(languageFile_, mfc::AfxGetInstanceHandle());
        struct ResourceSwap {
            explicit ResourceSwap(loader::Module language) : kept(mfc::AfxGetResourceHandle()) {
                mfc::AfxSetResourceHandle(language);
            }
            ~ResourceSwap() { mfc::AfxSetResourceHandle(kept); }
            loader::Module kept;
        } swap(scope.Language());
        return call(worker);
    } catch (const std::bad_alloc&) {
        return status::kOutOfMemory;
    } catch (...) {
        return status::kMailSystemFailed;
    }
}

// Each % in the string resource becomes a NUL, so "A%B%" arrives as A and B followed by two
// terminating NULs.
PlugInStatus CMailHostApp::GetSupportedHosts(char* buffer, std::int32_t* size) {
    std::string list = mfc::LoadString(SupportedHostsId());
    for (char& c : list)
        if (c == '%') c = '\0';
    return GiveHostText(list, buffer, size);
}

std::string CMailHostApp::SummaryOrNotConfigured(const CPluginSettings& settings) const {
    std::string text = Summary(settings);
    return text.empty() ? mfc::LoadString(NotConfiguredId()) : text;
}

PlugInStatus CMailHostApp::GetHostConfigInfo(std::uint32_t userId, char* buffer, std::int32_t* size) {
    const bool heldEmpty = settings_->GetMailSystem().empty();
    if (!heldEmpty && settingsUser_ != userId) {
        // Another user's settings are held: this user's stored ones are
        // summarised and the held ones stay.
        std::unique_ptr<CPluginSettings> stored = NewSettings();
        (void)stored->Load(userId, "");
        return GiveHostText(SummaryOrNotConfigured(*stored), buffer, size);
    }
    // Empty held settings are loaded for this user and bound to them, so a later SetHostConfigInfo
    // for the same user may save them.
    if (heldEmpty) {
        (void)settings_->Load(userId, "");
        settingsUser_ = userId;
    }
    return GiveHostText(SummaryOrNotConfigured(*settings_), buffer, size);
}

PlugInStatus CMailHostApp::SetHostConfigInfo(std::uint32_t userId, std::int32_t commit) {
    PlugInStatus result = status::kOk;
    // Settings held for another user are never written into this user's
    // store; empty settings belong to nobody and write nothing.
    if (commit && (settingsUser_ == userId || settings_->GetMailSystem().empty())) result = settings_->Save(userId);
    // Whether or not anything was saved, the held settings and their user are dropped, so each
    // call ends the hold.
    settings_->Clear();
    settingsUser_.reset();
    return result;
}

void CMailHostApp::HoldSettings(std::uint32_t userId, const CPluginSettings& settings) {
    *settings_ = settings;
    settingsUser_ = userId;
}

// A matching entry wins even after a -1 entry, since the scan continues; with {{5,100},{-1,200}},
// status 5 loads string 100 and status 7 loads 200.
std::string CMailHostApp::ErrorText(PlugInStatus code) const {
    // Without an entry for the other statuses, a status names its string.
    int other = code;
    for (const StatusText& t : ErrorTable()) {
        if (t.status == code) return mfc::LoadString(t.stringId);
        if (t.status == -1) other = t.stringId;
    }
    return mfc::LoadString(other);
}

const std::vector<StatusText>& CMailHostApp::ErrorTable() const {
    static const std::vector<StatusText> none;
    return none;
}

void CMailHostApp::ShowErrorBox(PlugInStatus code) const {
    if (code == status::kOk) return;
    (void)mfc::ShowMessageBox(ErrorText(code), mfc::LoadString(ErrorCaptionId()), mfc::MB_OK | mfc::MB_ICONERROR);
}

}  // namespace orvo::mail
