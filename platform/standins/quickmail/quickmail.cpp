/*
 * Sends one mail with the simple messaging call. Send keeps the mail library loaded only for its
 * own length, through a scoped MailLibrary. It builds recipient and file descriptors that point
 * into local copies of the component's fields and stores the call's answer in lastResult_. Any
 * answer other than success or a cancelled compose window brings up the error box.
 */
#include "platform/standins/quickmail/quickmail.h"

#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/mapi/simple_mapi.h"

namespace orvo::quickmail {
namespace {

// All bits set; lastResult() reports this when the library or MAPISendMail was not found.
constexpr std::uint32_t kNotFound = ~0u;

// Loads the mail library for one sending and frees it after.
class MailLibrary {
public:
    // module_ is null when loading fails, and both SendMail and the destructor check for that.
    MailLibrary() : module_(loader::LoadLibrary("mapi32.dll")) {}
    ~MailLibrary() {
        if (module_) (void)loader::FreeLibrary(module_);
    }
    MailLibrary(const MailLibrary&) = delete;
    MailLibrary& operator=(const MailLibrary&) = delete;
    smapi::LPMAPISENDMAIL SendMail() const {
        return module_ ? loader::GetProc<smapi::LPMAPISENDMAIL>(module_, "MAPISendMail") : nullptr;
    }

private:
    loader::Module module_;
};

}  // namespace

bool TAFQuickMail::Send() {
    MailLibrary library;
    const smapi::LPMAPISENDMAIL send = library.SendMail();
    if (!send) {
        lastResult_ = kNotFound;
    } else {
        // The descriptors point into these copies, which outlive the call.
        std::string subject = Subject, body = Text;
        std::vector<std::string> names = Recipients, paths = Attachments, fileNames;
        // Each attachment's shown name is the file-name part of its path, converted from UTF-8 to
        // the ANSI code page; the path itself goes in as stored.
        for (const std::string& p : paths) fileNames.push_back(text::Utf8ToAnsi(text::FileNamePart(p)));
        std::vector<smapi::MapiRecipDesc> recips(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            recips[i].ulRecipClass = smapi::MAPI_TO;
            recips[i].lpszName = names[i].data();
        }
        std::vector<smapi::MapiFileDesc> files(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Simple MAPI reads -1 as "no position in the body text" for the attachment.
            files[i].nPosition = ~0u;
            files[i].lpszPathName = paths[i].data();
            files[i].lpszFileName = fileNames[i].data();
        }
        smapi::MapiMessage message{};
        message.lpszSubject = subject.data();
        message.lpszNoteText = body.data();
        message.nRecipCount = static_cast<smapi::ULONG>(recips.size());
        // Empty lists pass null pointers alongside a zero count.
        message.lpRecips = recips.empty() ? nullptr : recips.data();
        message.nFileCount = static_cast<smapi::ULONG>(files.size());
        message.lpFiles = files.empty() ? nullptr : files.data();
        // MAPI_LOGON_UI is set in both cases so the client may ask for a logon; MAPI_DIALOG adds
        // the compose window.
        const smapi::FLAGS flags = ShowDialog ? smapi::MAPI_DIALOG | smapi::MAPI_LOGON_UI : smapi::MAPI_LOGON_UI;
        // Zero session, zero parent window and zero reserved value.
        lastResult_ = send(0, 0, &message, flags, 0);
    }
    if (lastResult_ == smapi::SUCCESS_SUCCESS) return true;
    if (lastResult_ != smapi::MAPI_USER_ABORT) ui::ShowMessage(ErrorText, ui::ApplicationTitle(), ui::Icon::Error);
    return false;
}

}  // namespace orvo::quickmail
