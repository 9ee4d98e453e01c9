// poctl msgfile FOLDER NAME FILE [append FOLDERNAME | copy-to FOLDERNAME]
#include "tools/poctl/poctl_msgfile.h"

#include <cstdio>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/message_file_list.h"
#include "postoffice/storage/engine.h"
#include "tools/poctl/poctl_messages.h"

namespace orvo::postoffice::poctl {
namespace {

// The statuses of a message file and of the copies out of it.
bool Print(const Front& front, const std::string& what, std::int16_t status, bool appending) {
    // Only the statuses named below get a meaning here; any other status falls to the default,
    // which prints and answers on its own.
    const char* meaning = nullptr;
    switch (status) {
        // The same status reads differently for an append, whose status comes from the message
        // file's Add, than for opening the file or copying out of it.
        case kGeneral: meaning = appending ? "the message has no stored record" : "general failure"; break;
        case kFull: meaning = "the message file holds the most records a list can"; break;
        case kNoSpace:
            meaning = appending ? "less free space on the drive than the record" : "no space in the message store";
            break;
        case kWrongFormat: meaning = "not a message file"; break;
        case kNotPermitted: meaning = "the message file cannot be opened for writing"; break;
        case kBadRecord: meaning = "the record is not a valid message record"; break;
        case kInconsistent: meaning = "the file does not end with its last whole record"; break;
        case kNotReadable: meaning = "the message cannot be read"; break;
        case kAddresseeFileFailed: meaning = "a user file could not be served"; break;
        default:
            // A positive status is taken as an error code of the file layer and printed with its
            // text. Zero and other negative statuses go to front.printStatus, whose answer is
            // returned, so only that path can answer true.
            if (status > 0) {
                PrintStatusLine(what, status,
                                "the file layer's error " + std::to_string(status) + ": " +
                                    files::ErrorText(static_cast<std::uint32_t>(status)));
                return false;
            }
            return front.printStatus(what.c_str(), status);
    }
    // Every named status is a refusal: it prints its meaning and answers false.
    PrintStatusLine(what, status, meaning);
    return false;
}

// The folder of that name as a message list's parent, or 0 (a line says so).
std::int32_t FindFolder(CFolderList& folders, const std::string& name) {
    // FindName gives the folder's position, or 0 when there is none. SetPosition leaves the list
    // standing on that folder, and the CMessageList built from this list in RunMessageFileCommand
    // depends on that.
    const std::int32_t at = folders.FindName(kMatchPosition, AnsiText(name).c_str());
    if (at == 0)
        std::printf("folder %s: not found\n", name.c_str());
    else
        folders.SetPosition(at);
    return at;
}

void List(CMessageFileList& file) {
    std::int32_t records = 0;
    // First and Next give a record's position, and 0 once there are no more.
    for (std::int32_t at = file.First(); at != 0; at = file.Next()) {
        // The buffer starts zeroed, so when GetAttribute fails (its status is ignored) the subject
        // prints empty.
        char subject[kAttributeBufferSize] = {};
        (void)file.GetAttribute(kFieldIdSubject, subject);
        std::printf("%d %u %s\n", at, file.RecordLength(at), text::AnsiToUtf8(subject).c_str());
        ++records;
    }
    // Besides the count of whole records, the listing reports the bytes past the last whole
    // record.
    std::printf("records %d, torn tail %u bytes\n", records, file.TornBytes());
}

}  // namespace

bool IsMessageFileCommand(const std::string& command) { return command == "msgfile"; }

int RunMessageFileCommand(const std::vector<std::string>& w, const Front& front) {
    // w[0] is the command word, so 4 words are msgfile FOLDER NAME FILE, and 6 words add an action
    // and a folder name.
    if (w.size() != 4 && w.size() != 6)
        throw cmdline::UsageError("msgfile needs FOLDER, NAME and FILE, then an action");
    if (w.size() == 6 && w[4] != "append" && w[4] != "copy-to")
        throw cmdline::UsageError("a message-file action is append or copy-to, not " + w[4]);
    const std::string file = AnsiText(w[3]);
    return WithSession(w[1], w[2], front, [&](CSession& session) {
        // Without a user file the command refuses before the message file is opened.
        if (!session.UserDb()) {
            std::printf("the login has no user file\n");
            return cmdline::kExitRefused;
        }
        bool ok = true;
        // The file's name is the host's, used as given.
        CMessageFileList list(&session, file.c_str());
        // When the message file cannot be opened, its status is printed as a non-append status and
        // the listing is skipped.
        if (list.Status() != 0) {
            ok = Print(front, "msgfile " + w[3], list.Status(), false);
        } else {
            CFolderList folders(&session);
            // FindFolder prints its own "not found" line.
            if (w.size() == 6 && FindFolder(folders, w[5]) == 0) {
                ok = false;
            } else if (w.size() == 6) {
                CMessageList messages(&folders);
                std::int32_t n = 0;
                if (w[4] == "append") {
                    for (std::int32_t at = messages.First(); at != 0; at = messages.Next())
                        ok = Print(front, "append " + std::to_string(++n), list.Add(&messages, 0, nullptr), true) && ok;
                } else {
                    // copy-to walks the file's records and adds each one to the chosen folder as a
                    // copy.
                    for (std::int32_t at = list.First(); at != 0; at = list.Next())
                        ok = Print(front, "copy " + std::to_string(++n), messages.Add(&list, kMsgAddCopy, nullptr),
                                   false) &&
                             ok;
                }
            }
            // The records are listed after either action, even a partly refused one, and also for
            // the 4-word form with no action.
            List(list);
        }
        return ExitStatus(ok);
    });
}

}  // namespace orvo::postoffice::poctl
