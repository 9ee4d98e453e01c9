#include "platform/standins/synclog/synclog.h"

#include <mutex>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/quote.h"
#include "platform/base/text/text.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::synclog {
namespace {

std::mutex gMu;  // one writer of this process at a time; the flock covers others

// The lines held for FlushHeldLines (under gMu), with the user each was
// written for.
struct HeldLine {
    std::string user;
    LogLine line;
};
bool gHolding = false;
std::vector<HeldLine> gHeld;

std::string LogFolder() {
    try {
        return root::Sub("synclog");
    } catch (const std::exception&) {
        return {};
    }
}

std::string LogPath(const std::string& folder, const std::string& user) {
    return text::JoinPath(folder, text::AnsiToUtf8(user) + ".log");
}

constexpr const char* kKind = "ORVO-SYNCLOG";
constexpr int kVersion = 2;  // 1: texts quoted with \" \\ and \xHH escapes

bool ParseActivity(std::string_view s, std::int32_t* out) {
    if (s.empty() || s.size() > 11) return false;
    try {
        std::size_t used = 0;
        long v = std::stol(std::string(s), &used);
        if (used != s.size() || v < INT32_MIN || v > INT32_MAX) return false;
        *out = static_cast<std::int32_t>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A text of a version 1 log: in double quotes, with \" \\ and \xHH escapes.
bool ParseQuotedText(std::string_view q, std::string* out) {
    return text::Unquote(q, text::QuoteStyle{}, *out) == text::QuoteFault::kNone && q.empty();
}

// "<activity> <text>": the text escaped as every state file escapes it
// (version 2) or quoted (version 1).
bool ParseLine(std::string_view line, int version, LogLine* out) {
    std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos || !ParseActivity(line.substr(0, sp), &out->activity)) return false;
    std::string_view text = line.substr(sp + 1);
    return version == 1 ? ParseQuotedText(text, &out->text) : root::UnescapeText(text, out->text);
}

std::string FormatLog(const std::vector<LogLine>& lines) {
    std::string out = root::VersionLine(kKind, kVersion);
    for (const LogLine& l : lines) out += std::to_string(l.activity) + " " + root::EscapeText(l.text) + "\n";
    return out;
}

bool ReadLines(const std::string& path, std::vector<LogLine>* out) {
    out->clear();
    if (!files::FileExists(path)) return true;
    std::string data;
    if (!files::ReadWholeFile(path, &data)) return false;
    int version = 0;
    std::vector<std::string> lines;
    if (!root::SplitVersionedLines(data, kKind, kVersion, &version, &lines)) return false;
    for (const std::string& text : lines) {
        LogLine l;
        if (!ParseLine(text, version, &l)) return false;
        out->push_back(std::move(l));
    }
    return true;
}

// Appends `more` to the user's log, under the log's lock, with one
// replacement. A log that does not read is left as it is for a person to
// look at; one of an older version is written anew in the current one.
bool AppendLines(const std::string& folder, const std::string& user, const std::vector<LogLine>& more) {
    files::StateLock flock(root::StateLockFile(folder), true);
    if (!flock.ok()) return false;
    std::string path = LogPath(folder, user);
    std::vector<LogLine> lines;
    if (!ReadLines(path, &lines)) return false;
    lines.insert(lines.end(), more.begin(), more.end());
    return files::WriteWholeFile(path, FormatLog(lines));
}

// Whether the log holds a line after its last start line.
bool HeadingWritten(const std::vector<LogLine>& lines) {
    return !lines.empty() && lines.back().activity != kActivityStart;
}

}  // namespace

bool ReadLog(std::vector<LogLine>* out) {
    std::string user = syncmgr::CurrentUserFolder();
    std::string folder = LogFolder();
    if (user.empty() || folder.empty()) return false;
    std::lock_guard<std::mutex> lock(gMu);
    files::StateLock flock(root::StateLockFile(folder), false);
    if (!flock.ok() || !ReadLines(LogPath(folder, user), out)) return false;
    for (const HeldLine& h : gHeld)
        if (h.user == user) out->push_back(h.line);
    return true;
}

void HoldLines() {
    std::lock_guard<std::mutex> lock(gMu);
    gHolding = true;
}

bool FlushHeldLines(std::vector<LogLine>* written) {
    if (written) written->clear();
    const std::string current = written ? syncmgr::CurrentUserFolder() : std::string();
    std::lock_guard<std::mutex> lock(gMu);
    gHolding = false;
    std::vector<HeldLine> held;
    held.swap(gHeld);
    if (held.empty()) return true;
    const std::string folder = LogFolder();
    bool ok = !folder.empty();
    // One replacement per user, the users in the order they first wrote.
    for (std::size_t i = 0; ok && i < held.size(); ++i) {
        if (held[i].user.empty()) continue;
        const std::string user = held[i].user;
        std::vector<LogLine> lines;
        for (HeldLine& h : held) {
            if (h.user != user) continue;
            lines.push_back(std::move(h.line));
            h.user.clear();
        }
        const bool appended = AppendLines(folder, user, lines);
        if (appended && written && user == current) *written = std::move(lines);
        ok = appended && ok;
    }
    return ok;
}

std::string PrintableLine(const LogLine& line) {
    std::string out = std::to_string(line.activity) + " ";
    text::AppendQuoted(out, text::AnsiToUtf8(line.text), text::QuoteStyle{text::HexCase::kLower, true, false});
    return out;
}

}  // namespace orvo::synclog

using namespace orvo;

extern "C" {

std::int32_t SyncLogWrite(const char* text, std::int32_t activity, std::int32_t flags) {
    syncmgr::CallInfo call;
    call.op = "SyncLogWrite";
    std::string t = text ? text : "";
    std::string line = "SyncLogWrite " + synclog::PrintableLine({activity, t}) + " " + std::to_string(flags);
    std::int32_t st = 0;
    bool dropped = false;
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
        if (synclog::gHolding) {
            synclog::gHeld.push_back({user, {activity, t}});
            return syncmgr::kOk;
        }
        return synclog::AppendLines(folder, user, {{activity, t}}) ? syncmgr::kOk : syncmgr::kErrState;
    }();
    syncmgr::AddTraceLine(line + " = " + std::to_string(st));
    return st;
}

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
