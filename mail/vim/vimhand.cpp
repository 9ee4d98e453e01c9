// Vimhand, the post-office mail plug-in: its application object, made when
// the library is loaded, and its exports.
#include "mail/vim/vim_app.h"
#include "mail/vim/vim_wizard.h"

namespace {

// The one application object, built when the library loads; every export below goes through it.
orvo::mail::CVimHostApp theApp;
// Defined after theApp, so theApp is already constructed when this is made: objects in one file
// are initialised in the order they appear.
orvo::mfc::ModuleLifetime theLifetime(theApp);

}  // namespace

ORVO_MAIL_CONFIGURATION_EXPORTS(theApp)

using orvo::mail::MailMsg;
using orvo::mail::PlugInStatus;

// The session and message exports: each runs its driver worker in the call
// frame; a missing pointer is refused before the frame.
extern "C" PlugInStatus Initialize() {
    return theApp.Frame([&] { return theApp.Driver().Initialize(); });
}

extern "C" PlugInStatus Uninitialize() {
    return theApp.Frame([&] { return theApp.Driver().Uninitialize(); });
}

extern "C" PlugInStatus Logon(std::int32_t openStore, std::int32_t userId) {
    // No overrides: the user's stored settings.
    return theApp.Frame([&] {
        // The signed id is converted to unsigned, so -1 would arrive as 4294967295.
        return theApp.Driver().Logon(openStore, static_cast<std::uint32_t>(userId), nullptr, nullptr, nullptr);
    });
}

extern "C" PlugInStatus Logoff() {
    return theApp.Frame([&] { return theApp.Driver().Logoff(); });
}

extern "C" PlugInStatus GetAllMsgs(MailMsg*** messages, std::int32_t* count, std::int32_t headersOnly) {
    if (!messages || !count) return orvo::mail::status::kNullArgument;
    // Any nonzero headersOnly counts as true.
    return theApp.Frame([&] { return theApp.Driver().GetAllMsgs(messages, count, headersOnly != 0); });
}

extern "C" PlugInStatus SendMsg(const MailMsg* message) {
    if (!message) return orvo::mail::status::kNullArgument;
    return theApp.Frame([&] { return theApp.Driver().SendMsg(*message); });
}

extern "C" PlugInStatus SetMsg(const MailMsg* message) {
    if (!message) return orvo::mail::status::kNullArgument;
    return theApp.Frame([&] { return theApp.Driver().SetMsg(*message); });
}

extern "C" PlugInStatus DeleteMsg(const MailMsg* message) {
    if (!message) return orvo::mail::status::kNullArgument;
    return theApp.Frame([&] { return theApp.Driver().DeleteMsg(*message); });
}

extern "C" PlugInStatus SetMsgReadStatus(const MailMsg* message, std::int32_t read) {
    if (!message) return orvo::mail::status::kNullArgument;
    return theApp.Frame([&] { return theApp.Driver().SetMsgReadStatus(*message, read); });
}

extern "C" PlugInStatus SetMsgPriority(const MailMsg* message, std::int32_t priority) {
    if (!message) return orvo::mail::status::kNullArgument;
    return theApp.Frame([&] { return theApp.Driver().SetMsgPriority(*message, priority); });
}

// The three unnamed arguments are ignored. Any nonzero chained value runs the wizard chained, and
// the outcome goes out through the caller's pointer.
extern "C" PlugInStatus DisplayConfigWizardPages(orvo::mail::HostWindow parent, std::int32_t userId,
                                                 const char* hostName, std::int32_t, std::int32_t, std::int32_t chained,
                                                 std::int32_t* outcome) {
    if (!hostName || !outcome) return orvo::mail::status::kNullArgument;
    return theApp.Frame([&] {
        // parent is passed on as given; only hostName and outcome were checked above.
        return orvo::mail::DisplayVimWizard(theApp, parent, static_cast<std::uint32_t>(userId), hostName, chained != 0,
                                            outcome);
    });
}
