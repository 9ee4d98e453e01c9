// Mapihand, the messaging-interface mail plug-in: its application object,
// made when the library is loaded, and its exports. Null pointers the
// host must give are refused with 211 before the call frame.
#include "mail/mapi/mapi_app.h"

namespace {

// The plug-in's only application object; every export below works through it.
orvo::mail::CMapiHostApp theApp;
// Declared after theApp in the same unit, so theApp is already constructed when this object is
// made.
orvo::mfc::ModuleLifetime theLifetime(theApp);

}  // namespace

using orvo::mail::MailMsg;
using orvo::mail::PlugInStatus;
namespace status = orvo::mail::status;

ORVO_MAIL_CONFIGURATION_EXPORTS(theApp)

extern "C" PlugInStatus DisplayConfigWizardPages(orvo::mail::HostWindow parent, std::int32_t userId,
                                                 const char* hostName, std::int32_t, std::int32_t, std::int32_t chained,
                                                 std::int32_t* outcome) {
    // Only the two pointers are checked; the two unnamed integers are ignored, and `chained`
    // counts as true when it is nonzero.
    if (!hostName || !outcome) return status::kNullArgument;
    return theApp.Frame([&] {
        return theApp.DoDisplayConfigWizardPages(parent, static_cast<std::uint32_t>(userId), hostName, chained != 0,
                                                 outcome);
    });
}

extern "C" PlugInStatus Initialize() {
    return theApp.Frame([] { return theApp.DoInitialize(); });
}

extern "C" PlugInStatus Uninitialize() {
    return theApp.Frame([] { return theApp.DoUninitialize(); });
}

extern "C" PlugInStatus Logon(std::int32_t openStore, std::int32_t userId) {
    // The worker gets a null third argument, as no export passes one in.
    return theApp.Frame([&] { return theApp.DoLogon(openStore, static_cast<std::uint32_t>(userId), nullptr); });
}

extern "C" PlugInStatus Logoff() {
    return theApp.Frame([] { return theApp.DoLogoff(); });
}

extern "C" PlugInStatus GetAllMsgs(MailMsg*** messages, std::int32_t* count, std::int32_t headersOnly) {
    // Both output pointers are checked before anything is written through them.
    if (!messages || !count) return status::kNullArgument;
    // Written first: a host frees what it is given back, found or not.
    *messages = nullptr;
    *count = 0;
    // The worker gets `headersOnly` as a bool, true when it is nonzero.
    return theApp.Frame([&] { return theApp.DoGetAllMsgs(messages, count, headersOnly != 0); });
}

extern "C" PlugInStatus SendMsg(const MailMsg* message) {
    // Each message export checks the block pointer before the frame, so the worker always gets a
    // reference.
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.DoSendMsg(*message); });
}

extern "C" PlugInStatus SetMsg(const MailMsg* message) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.DoSetMsg(*message); });
}

extern "C" PlugInStatus DeleteMsg(const MailMsg* message) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.DoDeleteMsg(*message); });
}

extern "C" PlugInStatus SetMsgReadStatus(const MailMsg* message, std::int32_t read) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.DoSetMsgReadStatus(*message, read); });
}

extern "C" PlugInStatus SetMsgPriority(const MailMsg* message, std::int32_t priority) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.DoSetMsgPriority(*message, priority); });
}
