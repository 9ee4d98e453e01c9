// The simple-mail component of an outside component pack (stand-in),
// TAFQuickMail: a subject, a text, recipients and attached files, sent
// through the system's mail client ("mapi32.dll", loaded by name through the
// loader for each sending and freed after it) with the simple messaging
// call MAPISendMail, on the session of the default profile. With
// `ShowDialog` the mail client's compose window shows first.
//
// A failure (no mail library, no MAPISendMail in it, or the call failing)
// shows `ErrorText` in an error box and Send gives false; a person who
// cancels the compose window gets no box. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/ui/control.h"

namespace orvo::quickmail {

class TAFQuickMail : public ui::Component {
public:
    TAFQuickMail(ui::Component* owner, std::string name) : Component(owner, std::move(name)) {}
    const char* kind() const override { return "AFQuickMail"; }

    std::string Subject;
    std::string Text;
    std::vector<std::string> Recipients;   // names or addresses (Windows-1252)
    std::vector<std::string> Attachments;  // native paths of the files
    bool ShowDialog = true;
    std::string ErrorText = "Error sending mail";

    // True when the mail went out. False after the error box, or (without
    // a box) when the person cancelled the compose window.
    bool Send();
    // The mail library's answer to the last sending (0 success, 1 the
    // person cancelled); ~0u when the library or its call was not found.
    std::uint32_t lastResult() const { return lastResult_; }

private:
    std::uint32_t lastResult_ = 0;
};

}  // namespace orvo::quickmail
