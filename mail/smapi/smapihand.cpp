// Smapihand, the simple messaging-interface mail plug-in: its application
// object, made when the library is loaded, and its fifteen exports, each
// running its worker in the call frame.
#include "mail/smapi/smapi_app.h"

namespace {

// Every export below works on this object through Frame, which runs the given worker and returns
// its status.
orvo::mail::CSmapiHostApp theApp;
orvo::mfc::ModuleLifetime theLifetime(theApp);

}  // namespace

using orvo::mail::MailMsg;
using orvo::mail::PlugInStatus;
namespace status = orvo::mail::status;

// Expands to the configuration exports bound to theApp; the session and message exports are
// written out below.
ORVO_MAIL_CONFIGURATION_EXPORTS(theApp)

extern "C" PlugInStatus DisplayConfigWizardPages(orvo::mail::HostWindow, std::int32_t userId, const char* hostName,
                                                 std::int32_t, std::int32_t, std::int32_t chained,
                                                 std::int32_t* outcome) {
    // Null pointers are refused before the frame is entered, so the worker never sees them. The
    // user id is passed on as unsigned. The two unnamed integers are not used.
    if (!hostName || !outcome) return status::kNullArgument;
    return theApp.Frame([&] {
        return theApp.DisplayConfigWizardPages(static_cast<std::uint32_t>(userId), hostName, chained, outcome);
    });
}

extern "C" PlugInStatus Initialize() {
    return theApp.Frame([&] { return theApp.Initialize(); });
}

extern "C" PlugInStatus Uninitialize() {
    return theApp.Frame([&] { return theApp.Uninitialize(); });
}

// openStore passes through unchanged; it decides in the worker whether the store is opened with
// the session.
extern "C" PlugInStatus Logon(std::int32_t openStore, std::int32_t userId) {
    return theApp.Frame([&] { return theApp.Logon(openStore, static_cast<std::uint32_t>(userId)); });
}

extern "C" PlugInStatus Logoff() {
    return theApp.Frame([&] { return theApp.Logoff(); });
}

// The third argument is not used. Pre-setting the outputs means a failing or empty read still
// hands back a null list of length 0.
extern "C" PlugInStatus GetAllMsgs(MailMsg*** messages, std::int32_t* count, std::int32_t) {
    if (!messages || !count) return status::kNullArgument;
    // Written first: a host frees what it is given back, found or not.
    *messages = nullptr;
    *count = 0;
    return theApp.Frame([&] { return theApp.GetAllMsgs(messages, count); });
}

// Each message export refuses a null pointer and hands its worker a reference, so no worker checks
// for null.
extern "C" PlugInStatus SendMsg(const MailMsg* message) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.SendMsg(*message); });
}

extern "C" PlugInStatus SetMsg(const MailMsg* message) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.SetMsg(*message); });
}

extern "C" PlugInStatus DeleteMsg(const MailMsg* message) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.DeleteMsg(*message); });
}

extern "C" PlugInStatus SetMsgReadStatus(const MailMsg* message, std::int32_t read) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.SetMsgReadStatus(*message, read); });
}

extern "C" PlugInStatus SetMsgPriority(const MailMsg* message, std::int32_t priority) {
    if (!message) return status::kNullArgument;
    return theApp.Frame([&] { return theApp.SetMsgPriority(*message, priority); });
}
