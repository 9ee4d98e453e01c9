/*
 * Records help requests, because no help window is shown. WinHelp and OpenHelpFile build a
 * Request, and Take checks whether the file exists through files::ResolveCase. Take then adds the
 * request to an in-process list under gMutex and appends it to the log under the help folder's
 * lock. The log holds a version line and then one line per request. ReadRequestLog parses each of
 * those lines back into a Request with ParseLine.
 */
#include "platform/desktop/help/help.h"

#include <mutex>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/text.h"

namespace orvo::help {
namespace {

constexpr const char* kMagic = "orvo-help-requests 1";

std::mutex gMutex;
std::vector<Request> gRequests;

// Unknown commands are written as decimal text, e.g. 9 becomes "9".
std::string CommandName(unsigned command) {
    switch (command) {
        case kHelpContext: return "context";
        case kHelpQuit: return "quit";
        case kHelpContents: return "contents";
        case kHelpHelpOnHelp: return "helponhelp";
        case kHelpKey: return "key";
        case kHelpFinder: return "finder";
        default: return std::to_string(command);
    }
}

// Escaped texts keep a blank inside a name from splitting the field; e.g. {"Editor", "a.hlp",
// "context", 5, false} gives "Editor a.hlp context 5\n".
std::string LineOf(const Request& r) {
    std::string line = root::EscapeText(r.program) + " " + root::EscapeText(r.file) + " " +
                       root::EscapeText(r.command) + " " + std::to_string(r.context);
    if (r.missing) line += " missing";
    return line + "\n";
}

bool ParseLine(const std::string& line, Request* r) {
    const std::vector<std::string> f = root::SplitFields(line);
    // Exactly four fields, or five when the fifth is "missing".
    if (f.size() != 4 && !(f.size() == 5 && f[4] == "missing")) return false;
    if (!root::UnescapeText(f[0], r->program) || !root::UnescapeText(f[1], r->file) ||
        !root::UnescapeText(f[2], r->command))
        return false;
    // Digits only, at most 20 of them, which is the length of the largest uint64; a 20-digit value
    // above that makes stoull throw, and the catch turns that into false.
    if (f[3].empty() || f[3].size() > 20 || f[3].find_first_not_of("0123456789") != std::string::npos) return false;
    try {
        r->context = std::stoull(f[3]);
    } catch (const std::exception&) {
        return false;
    }
    r->missing = f.size() == 5;
    return true;
}

// Appends the request's line under the folder's lock; a log that does not
// read as ours is kept aside rather than written over.
bool Append(const Request& r) {
    std::string folder;
    try {
        folder = root::Sub("help");
    } catch (const std::exception&) {
        return false;
    }
    // The lock is held across the read and the rewrite, so two writers cannot drop each other's
    // lines.
    files::StateLock lock(text::JoinPath(folder, ".lock"), true);
    if (!lock.ok()) return false;
    const std::string path = text::JoinPath(folder, "requests.log");
    std::string data;
    // An absent log counts as empty; any other read error gives false.
    if (!files::ReadWholeFile(path, &data)) {
        if (!files::IsNotFound(files::GetLastError())) return false;
        data.clear();
    }
    std::vector<std::string> lines;
    if (data.empty()) {
        data = std::string(kMagic) + "\n";
    } else if (!root::SplitStateLines(data, kMagic, &lines)) {
        return false;
    }
    // The whole file is rewritten with the new line appended.
    return files::WriteWholeFile(path, data + LineOf(r));
}

bool Take(Request r) {
    // Existence is decided before the request is recorded, so both the list and the log carry the
    // flag.
    r.missing = !files::FileExists(files::ResolveCase(text::ToNative(r.file)));
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The list keeps the request even when the log cannot be written.
        gRequests.push_back(r);
    }
    const bool written = Append(r);
    return written && !r.missing;
}

}  // namespace

bool WinHelp(const std::string& program, const std::string& file, unsigned command, std::uint64_t data) {
    Request r;
    r.program = program;
    r.file = file;
    r.command = CommandName(command);
    // Only a context request carries a number; the others' data is a
    // pointer or nothing.
    r.context = command == kHelpContext ? data : 0;
    return Take(std::move(r));
}

bool OpenHelpFile(const std::string& program, const std::string& file) {
    Request r;
    r.program = program;
    r.file = file;
    r.command = "open";
    return Take(std::move(r));
}

std::string RequestLogPath() { return text::JoinPath(root::Path(), "help", "requests.log"); }

bool ReadRequestLog(std::vector<Request>* out) {
    out->clear();
    std::string data;
    // An absent log gives true with an empty list; any other read error gives false.
    if (!files::ReadWholeFile(RequestLogPath(), &data)) return files::IsNotFound(files::GetLastError());
    std::vector<std::string> lines;
    if (!root::SplitStateLines(data, kMagic, &lines)) return false;
    for (const std::string& line : lines) {
        Request r;
        // One bad line fails the whole read, and `out` keeps the lines parsed before it.
        if (!ParseLine(line, &r)) return false;
        out->push_back(std::move(r));
    }
    return true;
}

std::vector<Request> RequestsForTesting() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gRequests;
}

void ClearRequestsForTesting() {
    std::lock_guard<std::mutex> lock(gMutex);
    gRequests.clear();
}

}  // namespace orvo::help
