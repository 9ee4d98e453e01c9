/*
 * Keeps the session defaults, a path and a user, as "path=" and "user=" lines in a "defaults" file
 * under the vim data folder. Reading a missing file gives PostOffice::DefaultPath() and an empty
 * user, and any other read error throws. A CR before a LF is dropped and blank lines are skipped.
 * A line that is neither key, or that repeats a key, throws store::Damaged. Only path= is
 * required. Writing refuses line breaks and creates the file with mode 0600.
 */
#include "platform/suite/vim/defaults.h"

#include <stdexcept>

#include "platform/files/files.h"
#include "platform/root/root.h"
#include "platform/suite/vim/post_office.h"
#include "platform/suite/vim/store.h"
#include "platform/text/text.h"

namespace orvo::vim {

std::string SessionDefaultsFile() { return text::JoinPath(root::Sub("vim"), "defaults"); }

SessionDefaults ReadSessionDefaults() {
    const std::string file = SessionDefaultsFile();
    std::string bytes;
    if (!files::ReadWholeFile(file, &bytes)) {
        if (!files::IsNotFound(files::GetLastError()))
            throw std::runtime_error("cannot read " + file + ": " + files::ErrorText(files::GetLastError()));
        return {PostOffice::DefaultPath(), ""};
    }
    SessionDefaults d;
    bool havePath = false, haveUser = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Because of !havePath, a second path= line falls through to the error branch rather than
        // overwriting the first.
        if (line.rfind("path=", 0) == 0 && !havePath) {
            d.path = line.substr(5);
            havePath = true;
        } else if (line.rfind("user=", 0) == 0 && !haveUser) {
            d.user = line.substr(5);
            haveUser = true;
        } else {
            throw store::Damaged(file, "unexpected line \"" + text::CutBytes(line, 40) + "\"");
        }
    }
    if (!havePath) throw store::Damaged(file, "no path= line");
    return d;
}

void WriteSessionDefaults(const SessionDefaults& d) {
    // A CR or LF would split the value into an extra line that ReadSessionDefaults would reject as
    // unexpected.
    for (const std::string* s : {&d.path, &d.user})
        if (s->find_first_of("\r\n") != std::string::npos) throw std::invalid_argument("a line break in a default");
    const std::string file = SessionDefaultsFile();
    if (!files::WriteWholeFile(file, "path=" + d.path + "\nuser=" + d.user + "\n", 0600))
        throw std::runtime_error("cannot write " + file + ": " + files::ErrorText(files::GetLastError()));
}

}  // namespace orvo::vim
