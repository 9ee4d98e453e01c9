/*
 * Makes a private folder per run under the private temporary folder, named "<prefix>-<pid>-<n>",
 * and removes its files when the object is destroyed. Make tries names from a counter shared by
 * the whole process. RemoveLeftovers reads the process number back from each name and clears the
 * folders of processes that have ended.
 */
#include "converters/common/action_folder.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"

namespace orvo::converters {
namespace {

// Names left behind by a killed process of the same id are passed over.
constexpr int kMaxAttempts = 1000;
// Atomic, so two threads calling Make never take the same number.
std::atomic<unsigned> g_next{0};

}  // namespace

std::optional<ActionFolder> ActionFolder::Make(const std::string& prefix, std::string* failure) {
    std::string temp;
    try {
        temp = root::PrivateTemp();
    } catch (const std::exception& e) {
        if (failure) *failure = e.what();  // names the folder and the reason
        files::SetLastError(files::kErrorAccessDenied);
        return std::nullopt;
    }
    const std::string stem = prefix + "-" + std::to_string(::getpid()) + "-";
    std::string path;
    // Only "already exists" moves on to the next number; any other error stops at once. After 1000
    // tries, failure names the last path tried.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        path = text::JoinPath(temp, stem + std::to_string(g_next++));
        if (files::CreateDirectory(path, 0700)) return ActionFolder(std::move(path));
        if (files::GetLastError() != files::kErrorAlreadyExists) break;
    }
    if (failure) *failure = path + ": " + files::ErrorText(files::GetLastError());
    return std::nullopt;
}

namespace {

// The process number in a folder name "<prefix>-<pid>-<n>"; 0 for another
// name.
long OwnerOf(const std::string& name, const std::string& prefix) {
    const std::string stem = prefix + "-";
    if (name.compare(0, stem.size(), stem) != 0) return 0;
    const std::size_t dash = name.find('-', stem.size());
    // Example: "tonalix-123-4" with prefix "tonalix" gives 123. "tonalix--4", "tonalix-123-" and
    // "tonalix-123-4x" give 0.
    if (dash == std::string::npos || dash == stem.size() || dash + 1 == name.size()) return 0;
    if (name.find_first_not_of("0123456789", dash + 1) != std::string::npos) return 0;
    const std::string pid = name.substr(stem.size(), dash - stem.size());
    // Nine digits at most, so stol cannot overflow.
    if (pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stol(pid);
}

void RemoveFolder(const std::string& path) {
    for (const files::FindData& f : files::FindAll(text::JoinPath(path, "*"), 0xFF)) {
        // Subfolders are skipped, so a folder holding one is not removed.
        if (f.name == "." || f.name == ".." || (f.attributes & files::kAttrDirectory)) continue;
        (void)files::DeleteFile(text::JoinPath(path, f.name));
    }
    (void)files::RemoveDirectory(path);
}

}  // namespace

int ActionFolder::RemoveLeftovers(const std::string& prefix) {
    std::string temp;
    try {
        temp = root::PrivateTemp();
    } catch (const std::exception&) {
        return 0;
    }
    int removed = 0;
    for (const files::FindData& f : files::FindAll(text::JoinPath(temp, prefix + "-*"), files::kAttrDirectory)) {
        if (!(f.attributes & files::kAttrDirectory)) continue;
        const long pid = OwnerOf(f.name, prefix);
        // Foreign names (0), this process's own folders and folders of live processes are left
        // alone.
        if (pid <= 0 || pid == ::getpid() || !files::ProcessEnded(pid)) continue;
        const std::string path = text::JoinPath(temp, f.name);
        RemoveFolder(path);
        // Counts only folders that are really gone.
        removed += !files::DirectoryExists(path);
    }
    return removed;
}

std::string ActionFolder::ansiPath() const {
    std::string ansi = text::Utf8ToAnsi(path_);
    // Empty when the path does not survive the round trip through the ANSI code page.
    return text::AnsiToUtf8(ansi) == path_ ? ansi : std::string();
}

ActionFolder::~ActionFolder() {
    // Only files are ever made inside; what cannot be removed stays in the
    // private temporary folder, which no one else can read.
    if (!path_.empty()) RemoveFolder(path_);
}

}  // namespace orvo::converters
