// Mapihand, the messaging-interface mail plug-in: its application object,
// made when the library is loaded, and its exports.
#include "mail/mapi/mapi_app.h"

namespace {

orvo::mail::CMapiHostApp theApp;
orvo::mfc::ModuleLifetime theLifetime(theApp);

}  // namespace

ORVO_MAIL_CONFIGURATION_EXPORTS(theApp)
