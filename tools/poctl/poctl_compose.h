// poctl compose: composes a message with file attachments through the
// engine's content lists, reads every part back, optionally destroys an
// item and forwards the message enclosed in a second one, then discards
// both (see poctl_main.cpp's usage).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvo::postoffice {
class CObjectList;
}

namespace orvo::postoffice::poctl {

struct ComposeRequest {
    std::string folder;  // the post office (UTF-8)
    std::string name;    // the login name
    std::vector<std::string> files;
    std::optional<long long> destroy;  // the item to destroy
    bool forward = false;
    std::vector<std::string> forwardFiles;
};

// Attaches one file to a message being composed as a file item (type 3, one
// part, scrambled), as compose does; false (with a line saying why) when
// it did not go in.
bool AttachFile(CObjectList& message, const std::string& path);

// Logs in (the password from standard input), composes and prints. 0 when
// every part read back equal and no spool file is left, 1 otherwise (a
// refused login included).
int Compose(const ComposeRequest& request, const std::string& systemFolder);

}  // namespace orvo::postoffice::poctl
