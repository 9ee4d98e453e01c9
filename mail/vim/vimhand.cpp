// Vimhand, the post-office mail plug-in: its application object, made when
// the library is loaded, and its exports.
#include "mail/vim/vim_app.h"

namespace {

orvo::mail::CVimHostApp theApp;
orvo::mfc::ModuleLifetime theLifetime(theApp);

}  // namespace

ORVO_MAIL_CONFIGURATION_EXPORTS(theApp)
