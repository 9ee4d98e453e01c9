// Smapihand, the simple messaging-interface mail plug-in: its application
// object, made when the library is loaded, and its exports.
#include "mail/smapi/smapi_app.h"

namespace {

orvo::mail::CSmapiHostApp theApp;
orvo::mfc::ModuleLifetime theLifetime(theApp);

}  // namespace

ORVO_MAIL_CONFIGURATION_EXPORTS(theApp)
