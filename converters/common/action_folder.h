// A private folder for the temporaries of one action: made with mode 0700
// inside the private temporary folder under a name no other action uses,
// and removed with everything in it when its owner goes. Nothing an action
// writes for itself lands in the current folder or a shared one.
//
// Move-only owner. Interface thread only.
#pragma once

#include <optional>
#include <string>

namespace orvo::converters {

class ActionFolder {
public:
    // A new folder named "<prefix>-<pid>-<n>"; nothing (with the file
    // layer's last error, and in `failure` "<path>: <reason>" for the error
    // output) when it cannot be made.
    static std::optional<ActionFolder> Make(const std::string& prefix, std::string* failure = nullptr);
    // Removes the folders "<prefix>-<pid>-<n>" (with what is in them) that
    // a process of that number left when it was killed, once that process
    // is gone: what a program calls at its start. The number removed.
    static int RemoveLeftovers(const std::string& prefix);
    ~ActionFolder();
    ActionFolder(ActionFolder&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    ActionFolder& operator=(ActionFolder&&) = delete;
    ActionFolder(const ActionFolder&) = delete;
    ActionFolder& operator=(const ActionFolder&) = delete;

    // The folder's native path.
    const std::string& path() const { return path_; }
    // The same path as a Windows-1252 text, as the programs hold paths; ""
    // when that text cannot hold the name (such a folder is no place to
    // write through them).
    std::string ansiPath() const;

private:
    explicit ActionFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace orvo::converters
