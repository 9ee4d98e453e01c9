#include "platform/standins/vim/defaults.h"

#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/text.h"
#include "platform/standins/vim/post_office.h"
#include "platform/standins/vim/store.h"

namespace orvo::vim {

namespace {

constexpr const char* kKind = "ORVO-VIM-DEFAULTS";
constexpr int kVersion = 1;

SessionDefaults ParseDefaults(const std::string& file, std::string_view bytes) {
    int version = 0;
    std::string_view body;
    // A bad version line is quoted in the error, cut to 40 bytes of its first line.
    if (!root::TakeVersionLine(bytes, kKind, kVersion, &version, &body))
        throw store::Damaged(file,
                             "unknown version line \"" + text::CutBytes(bytes.substr(0, bytes.find('\n')), 40) + "\"");
    SessionDefaults d;
    bool havePath = false, haveUser = false;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find('\n', at);
        if (end == std::string_view::npos) end = body.size();
        std::string line(body.substr(at, end - at));
        // For a last line without a newline, end equals body.size(), so at passes it and the loop
        // ends: with body "path=/a" of size 7, at becomes 8.
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // A second path= or user= line fails these tests and throws in the else branch as
        // unexpected.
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
    // The user line is optional and leaves user empty.
    if (!havePath) throw store::Damaged(file, "no path= line");
    return d;
}

}  // namespace

std::string SessionDefaultsFile() { return text::JoinPath(root::Sub("vim"), "defaults"); }

SessionDefaults ReadSessionDefaults() {
    const std::string file = SessionDefaultsFile();
    files::StateLock lock(root::StateLockFile(text::FolderPart(file)), false);
    if (!lock.ok()) throw std::runtime_error("cannot lock " + file + ": " + files::ErrorText(files::GetLastError()));
    std::string bytes;
    if (!files::ReadWholeFile(file, &bytes)) {
        // Only a file that is not there gives the defaults; any other failure throws with the
        // system's reason.
        if (!files::IsNotFound(files::GetLastError()))
            throw std::runtime_error("cannot read " + file + ": " + files::ErrorText(files::GetLastError()));
        return {PostOffice::DefaultPath(), ""};
    }
    return ParseDefaults(file, bytes);
}

void WriteSessionDefaults(const SessionDefaults& d) {
    // A line break in either text would write extra lines that ParseDefaults then rejects as
    // damaged, so it is refused before anything is written.
    for (const std::string* s : {&d.path, &d.user})
        if (s->find_first_of("\r\n") != std::string::npos) throw std::invalid_argument("a line break in a default");
    const std::string file = SessionDefaultsFile();
    files::StateLock lock(root::StateLockFile(text::FolderPart(file)), true);
    if (!lock.ok() ||
        !files::WriteWholeFile(file, root::VersionLine(kKind, kVersion) + "path=" + d.path + "\nuser=" + d.user + "\n",
                               0600))
        throw std::runtime_error("cannot write " + file + ": " + files::ErrorText(files::GetLastError()));
}

}  // namespace orvo::vim
