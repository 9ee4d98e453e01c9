/*
 * Keeps one log file per user, in a "synclog" folder under the data root. Each line holds a signed
 * activity number, a space and a quoted, escaped text. SyncLogWrite reads the whole file, checks
 * that every line parses, appends one line and writes the file back. ReadLog and SyncLogQuery read
 * the lines back to tell whether anything follows the last start line. Readers and the writer take
 * the process mutex first and then the folder's ".lock" file lock, created with true for writing
 * and false for reading. Both exported calls first ask syncmgr::CheckFault for an injected result
 * and add a trace line.
 */
#include "platform/suite/synclog/synclog.h"

#include <cstdio>
#include <mutex>

#include "platform/files/files.h"
#include "platform/root/root.h"
#include "platform/suite/syncmgr/syncmgr.h"
#include "platform/text/text.h"

namespace orvo::synclog {
namespace {

std::mutex gMu;  // one writer of this process at a time; the flock covers others

// An empty result stands for "no data root": root::Sub threw. Every caller treats an empty folder
// as a failure rather than writing to a relative path.
std::string LogFolder() {
    try {
        return root::Sub("synclog");
    } catch (const std::exception&) {
        return {};
    }
}

// The user folder name is turned from the ANSI code page into UTF-8 for the file name. So each
// user has a separate "<user>.log" beside the shared ".lock".
std::string LogPath(const std::string& folder, const std::string& user) {
    return text::JoinPath(folder, text::AnsiToUtf8(user) + ".log");
}

// The file's own escaping, which ParseLine reverses. A quote or backslash gets a backslash before
// it. Bytes below 0x20 and 0x7F become \x and two lowercase hex digits, so a tab is written as
// \x09. Bytes from 0x80 up pass unchanged. buf needs five of its eight bytes.
std::string Escape(std::string_view s) {
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Gives the value 0..15 of a hex digit in either case, or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one line, without its newline, in the form "<activity> \"<escaped text>\"" that
// SyncLogWrite writes. The number may take at most 11 characters, which is a sign and ten digits.
bool ParseLine(std::string_view line, LogLine* out) {
    std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos || sp == 0 || sp > 11) return false;
    try {
        std::size_t used = 0;
        long v = std::stol(std::string(line.substr(0, sp)), &used);
        // used != sp rejects text such as "12a". The range check is needed where long is wider
        // than 32 bits.
        if (used != sp || v < INT32_MIN || v > INT32_MAX) return false;
        out->activity = static_cast<std::int32_t>(v);
    } catch (const std::exception&) {
        return false;
    }
    std::string_view q = line.substr(sp + 1);
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
    q = q.substr(1, q.size() - 2);
    out->text.clear();
    for (std::size_t i = 0; i < q.size(); ++i) {
        if (q[i] != '\\') {
            // An unescaped quote inside the text can only mean a damaged line, since Escape never
            // leaves one.
            if (q[i] == '"') return false;
            out->text += q[i];
        } else if (i + 1 < q.size() && (q[i + 1] == '"' || q[i + 1] == '\\')) {
            out->text += q[++i];
        } else if (i + 3 < q.size() + 0 && q[i + 1] == 'x' && HexDigit(q[i + 2]) >= 0 && HexDigit(q[i + 3]) >= 0) {
            out->text += static_cast<char>(HexDigit(q[i + 2]) * 16 + HexDigit(q[i + 3]));
            i += 3;
        } else {
            // Any other escape, including a lone trailing backslash or \n, makes the whole line
            // invalid.
            return false;
        }
    }
    return true;
}

// A missing file counts as an empty log and succeeds. The read fails if the last line lacks its
// newline or any line does not parse. On failure, out keeps the lines parsed before the bad one.
bool ReadLines(const std::string& path, std::vector<LogLine>* out) {
    out->clear();
    if (!files::FileExists(path)) return true;
    std::vector<std::uint8_t> bytes;
    if (!files::ReadWholeFile(path, &bytes)) return false;
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t nl = all.find('\n', pos);
        if (nl == std::string_view::npos) return false;  // cut short
        LogLine l;
        if (!ParseLine(all.substr(pos, nl - pos), &l)) return false;
        out->push_back(std::move(l));
        pos = nl + 1;
    }
    return true;
}

// Whether the log holds a line after its last start line.
bool HeadingWritten(const std::vector<LogLine>& lines) {
    // An empty log has no heading.
    return !lines.empty() && lines.back().activity != kActivityStart;
}

}  // namespace

// Fails without a current user, without a data root, when the lock cannot be taken or when the
// file does not read. The mutex is always taken before the file lock, in the same order as in
// SyncLogWrite.
bool ReadLog(std::vector<LogLine>* out) {
    std::string user = syncmgr::CurrentUserFolder();
    std::string folder = LogFolder();
    if (user.empty() || folder.empty()) return false;
    std::lock_guard<std::mutex> lock(gMu);
    files::StateLock flock(text::JoinPath(folder, ".lock"), false);
    return flock.ok() && ReadLines(LogPath(folder, user), out);
}

std::string PrintableLine(const LogLine& line) {
    std::string out = std::to_string(line.activity) + " \"";
    char buf[8];
    for (char c : text::AnsiToUtf8(line.text)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace orvo::synclog

using namespace orvo;

extern "C" {

// The trace line is built before the fault check, so injected and dropped results are traced with
// the same arguments. A null text is traced as empty but still returns kErrBadArgument.
std::int32_t SyncLogWrite(const char* text, std::int32_t activity, std::int32_t flags) {
    syncmgr::CallInfo call;
    call.op = "SyncLogWrite";
    std::string t = text ? text : "";
    // The trace shows the escaped text converted to UTF-8. The file line at 175 keeps the escaped
    // text in its own code page.
    std::string line = "SyncLogWrite " + std::to_string(activity) + " \"" + orvo::text::AnsiToUtf8(synclog::Escape(t)) +
                       "\" " + std::to_string(flags);
    std::int32_t st = 0;
    bool dropped = false;
    // On an injected fault, the status is returned without touching the log. The dropped flag only
    // changes the trace's suffix.
    if (syncmgr::CheckFault(call, &st, &dropped)) {
        syncmgr::AddTraceLine(line + " = " + std::to_string(st) + (dropped ? " (dropped)" : " (injected)"));
        return st;
    }
    st = [&]() -> std::int32_t {
        if (!text) return syncmgr::kErrBadArgument;
        std::string user = syncmgr::CurrentUserFolder();
        if (user.empty()) return syncmgr::kErrNoUser;
        std::string folder = synclog::LogFolder();
        if (folder.empty()) return syncmgr::kErrState;
        std::lock_guard<std::mutex> lock(synclog::gMu);
        files::StateLock flock(orvo::text::JoinPath(folder, ".lock"), true);
        if (!flock.ok()) return syncmgr::kErrState;
        std::string path = synclog::LogPath(folder, user);
        std::vector<std::uint8_t> bytes;
        // The raw bytes are kept so that the new line is appended to exactly what was there. The
        // file is read a second time below, under the same locks, only to check it.
        if (files::FileExists(path) && !files::ReadWholeFile(path, &bytes)) return syncmgr::kErrState;
        // A log that does not read is left as it is for a person to look at.
        std::vector<synclog::LogLine> lines;
        if (!synclog::ReadLines(path, &lines)) return syncmgr::kErrState;
        std::string add = std::to_string(activity) + " \"" + synclog::Escape(t) + "\"\n";
        bytes.insert(bytes.end(), add.begin(), add.end());
        // The whole file is rewritten, not appended to, so a failed write reports kErrState.
        return files::WriteWholeFile(path, bytes) ? syncmgr::kOk : syncmgr::kErrState;
    }();
    syncmgr::AddTraceLine(line + " = " + std::to_string(st));
    return st;
}

// Returns 1 when the heading is written or the log cannot be read, and 0 otherwise. An injected
// status is cut to 16 bits, so -1 comes back as 65535. Its trace always says "(injected)", even
// when the fault was a drop.
std::uint16_t SyncLogQuery() {
    syncmgr::CallInfo call;
    call.op = "SyncLogQuery";
    std::int32_t st = 0;
    bool dropped = false;
    if (syncmgr::CheckFault(call, &st, &dropped)) {
        syncmgr::AddTraceLine("SyncLogQuery = " + std::to_string(st) + " (injected)");
        return static_cast<std::uint16_t>(st);
    }
    std::vector<synclog::LogLine> lines;
    // A log that cannot be read: say the heading is written, so a conduit
    // does not repeat it into a broken file.
    std::uint16_t answer = !synclog::ReadLog(&lines) || synclog::HeadingWritten(lines) ? 1 : 0;
    syncmgr::AddTraceLine("SyncLogQuery = " + std::to_string(answer));
    return answer;
}

}  // extern "C"
