/*
 * Runs poctl remote-copy: it checks the command line and that the target folder exists before
 * logging in, then opens a second session on the target folder's system path and logs into it as
 * TARGETNAME. The chosen message goes to RemoteCopy with the move and duplicate-check flags, its
 * status is printed and becomes the exit status, and the target session is logged out afterwards.
 */
#include "tools/poctl/poctl_remote.h"

#include <cstdio>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/remote_copy.h"
#include "tools/poctl/poctl_messages.h"

namespace orvo::postoffice::poctl {

bool IsRemoteCopyCommand(const std::string& command) { return command == "remote-copy"; }

int RunRemoteCopy(const std::vector<std::string>& w, bool move, bool check, const Front& front) {
    if (w.size() != 8)
        throw cmdline::UsageError("remote-copy needs FOLDER, NAME, KIND, CONTAINER, N, TARGETFOLDER and TARGETNAME");
    if (w[3] != "folders" && w[3] != "containers")
        throw cmdline::UsageError("KIND is folders or containers, not " + w[3]);
    const auto n = cmdline::Integer(w[5], 1, 32767);
    if (!n) throw cmdline::UsageError("N is a message's place from 1, not " + w[5]);
    if (!files::DirectoryExists(w[6])) {
        // stdout is flushed first, so anything already printed appears before this stderr line.
        std::fflush(stdout);
        std::fprintf(stderr, "poctl: %s: the folder does not exist\n", w[6].c_str());
        return kRefusedEarly;
    }
    // The move and duplicate-check flags are independent bits; with neither set, the message is
    // copied without a check.
    const std::uint32_t flags = (move ? kRemoteMove : 0) | (check ? kRemoteCheckDuplicate : 0);
    return WithSession(w[1], w[2], front, [&](CSession& session) {
        // The engine lock is WithSession's: both sessions work under it.
        CSession target(front.systemPath(w[6]), "poctl", 0);
        if (!front.logIn(target, w[7])) return cmdline::kExitRefused;
        const bool ok = WithMessage(session, w[3], w[4], *n, [&](CMessageList& m) {
            return PrintMessageStatus(front, "remote-copy", RemoteCopy(m, &target, flags));
        });
        target.Logout();
        return ExitStatus(ok);
    });
}

}  // namespace orvo::postoffice::poctl
