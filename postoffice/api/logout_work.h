// The directory's part of a logout (CLogoutWork, logout_queue.h): the automatic
// directory update of an administrator's ordinary session, the deferred
// work of a post-office session in deferred mode and the deferred releases
// of entry numbers. Every session runs this one unless a test gives it
// another. Stateless; used under the engine lock.
#pragma once

#include <string>

#include "postoffice/api/session.h"

namespace orvo::postoffice {

class CDirectoryLogoutWork : public CLogoutWork {
public:
    // Writes the change log's text into a new file of its own in the
    // private temporary folder (never a fixed name in the current folder,
    // where a planted link or another administrator would redirect or mix
    // it), sends it as a file item named "TSVUPDAT" and the date and time
    // in a message with the subject "Automatic directory update" to the
    // shared container "##Directory Updates", and deletes the file on every
    // path. 0 when there was nothing to send or it was sent; -1 when the
    // text could not be written, the container is missing or the message
    // could not be made or sent (nothing is sent then).
    std::int16_t AutomaticUpdate(CSession& session) override;
    void RunDeferredWork(CSession& session, std::uint32_t pending) override;
    void ReleaseEntry(CSession& session, std::uint32_t number) override;

    // The update text as the logout would write it (for tools and tests).
    static std::string UpdateText(CSession& session);
    // The file the last AutomaticUpdate wrote (deleted by then); empty
    // before the first.
    const std::string& LastFile() const { return lastFile_; }
    // The item name the update's message carries: "TSVUPDAT", a blank and
    // the date and time.
    static std::string ItemName();

private:
    std::string lastFile_;
};

// The one every session starts with.
CDirectoryLogoutWork& DirectoryLogoutWork();

// The switches of the automatic update, as the mail system's service
// programs set them; administrators only (-13), -1 without an open
// directory. `automatic`: the post-office record's automatic-update option
// (1 on, 0 off, -1 left alone), read by sessions opened afterwards;
// `reporting`: profile record 1's reporting switch (the same values).
// Making profile record 1 gives post offices and plain remote entries the
// mode 0x11.
std::int16_t SetUpdateOptions(CSession& session, int automatic, int reporting);
// Profile record 1's modes of post offices and of plain remote entries.
std::int16_t SetUpdateModes(CSession& session, std::uint16_t officeMode, std::uint16_t remoteMode);
// The three as stored: *automatic and *reporting 0 or 1; 0 or -1.
std::int16_t ReadUpdateOptions(CSession& session, int* automatic, int* reporting);

}  // namespace orvo::postoffice
