#include "converters/common/action_folder.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>

#include "platform/files/files.h"
#include "platform/root/root.h"
#include "platform/text/text.h"

namespace orvo::converters {
namespace {

// Names left behind by a killed process of the same id are passed over.
constexpr int kMaxAttempts = 1000;
std::atomic<unsigned> g_next{0};

}  // namespace

std::optional<ActionFolder> ActionFolder::Make(const std::string& prefix) {
    std::string temp;
    try {
        temp = root::PrivateTemp();
    } catch (const std::exception&) {
        files::SetLastError(files::kErrorAccessDenied);
        return std::nullopt;
    }
    const std::string stem = prefix + "-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        std::string path = text::JoinPath(temp, stem + std::to_string(g_next++));
        if (files::CreateDirectory(path, 0700)) return ActionFolder(std::move(path));
        if (files::GetLastError() != files::kErrorAlreadyExists) return std::nullopt;
    }
    return std::nullopt;
}

std::string ActionFolder::ansiPath() const {
    std::string ansi = text::Utf8ToAnsi(path_);
    return text::AnsiToUtf8(ansi) == path_ ? ansi : std::string();
}

ActionFolder::~ActionFolder() {
    if (path_.empty()) return;
    // Only files are ever made inside; what cannot be removed stays in the
    // private temporary folder, which no one else can read.
    for (const files::FindData& f : files::FindAll(text::JoinPath(path_, "*"), 0xFF)) {
        if (f.name == "." || f.name == ".." || (f.attributes & files::kAttrDirectory)) continue;
        (void)files::DeleteFile(text::JoinPath(path_, f.name));
    }
    (void)files::RemoveDirectory(path_);
}

}  // namespace orvo::converters
