/*
 * Turns engine status codes into readable text, prints status lines, and runs a command's work
 * inside a logged-in session. PrintStatusLine builds "WHAT: status S (MEANING)" and passes it to
 * PrintResultLine, which picks the stream from the status. WithSession checks that the folder
 * exists before the engine is touched. It then takes the engine lock, opens the session on the
 * Front's system path and logs in through the Front. It runs the body and logs out, all while
 * still holding the lock.
 */
#include "tools/poctl/poctl_session.h"

#include <cstdio>

#include "platform/base/files/files.h"
#include "postoffice/storage/engine.h"

namespace orvo::postoffice::poctl {

// A switch with one text per known code, where 0 means success. Any code not listed falls to
// "unknown status". For example, kWrongPassword gives "wrong password", which the tests see as
// "status -6 (wrong password)".
const char* StatusMeaning(std::int16_t status) {
    switch (status) {
        case 0: return "success";
        case kGeneral: return "general failure";
        case kFull: return "a list, record or file holds all it can";
        case kNoSpace: return "less than 8192 bytes free on the drive";
        case kWrongFormat: return "not a file of the kind asked for";
        case kNoList: return "a list could not be made";
        case kWrongPassword: return "wrong password";
        case kPasswordTooShort: return "password not longer than the post office's minimum";
        case kPasswordChangeDue: return "password change due";
        case kNoLogin: return "nobody is logged in";
        case kDisabled: return "the user is disabled";
        case kFirstPasswordRefused: return "a first password could not be stored";
        case kNotReadable: return "the message cannot be read";
        case kNotPermitted: return "not permitted";
        case kNotFound: return "name not found in the directory";
        case kCannotOpen: return "the post office could not be opened";
        case kNoSuchPart: return "the item has no such part";
        case kUnknownPart: return "an unknown part, or a format its kind does not write";
        case kFatalNotOpened: return "a block read or written before its file was opened";
        case kFatalShortReads: return "short reads: the file ends before the block asked for (cut or damaged)";
        case kFatalLock: return "a byte-range lock kept failing";
        case kFatalUnlock: return "an unlock failed";
        case kFatalNoLogin: return "a list opened without a login";
        case kFatalDiskFull: return "the disk is full";
        case kFatalNoCacheEntry: return "the block cache has no free entry";
        case kFatalDirtyState: return "the block cache is in an impossible state";
        case kFatalWriteOutsideUpdate: return "a block asked for writing outside an update";
        case kFatalUpdateOpen: return "an update begun twice";
        case kFatalNoUpdate: return "an update ended without one";
        case kApplicationTooOld: return "the program is older than the post office's minimum";
        case kUnknownLevel: return "unknown format level of the directory database";
        case kUserFileNotOpened: return "the user file could not be opened or is damaged";
        case kNotALoginEntry: return "the name is not a login entry";
        case kFatalAllocation: return "a record too large or past the largest offset (damaged)";
        case kFatalIndexPosition: return "an index position below 1";
        case kFatalPastEnd: return "a block far past the end of the file (damaged)";
        case kNameTaken: return "the name already exists";
        case kNoBlockCache: return "the session has no block cache";
        case kNotAnswered: return "the object does not answer that attribute";
        case kTooLong: return "a text is too long or a buffer too small";
        case kMemberIsPostOffice: return "a post office cannot be a member";
        case kDirectoryFull: return "the directory is full";
        case kPostOfficesFull: return "the directory holds the most post offices it can";
        case kDraftsNotMade: return "the Drafts container could be neither found nor made";
        case kBadRecord: return "the last record read was not a valid record";
        case kInconsistent: return "the file does not end with its last whole record";
        case kFatalNetwork: return "a network failure";
        case kPostOfficeDown: return "the post office is marked down";
        case kAddresseeFileFailed: return "an addressee's user file could not be opened";
        case kNeedsOrdinarySession: return "the post office was made for ordinary sessions";
        case kNeedsPostOfficeSession: return "the post office was made by a service session";
        case kDuplicate: return "the message is in the destination already";
        case kUnpositioned: return "no current entry";
        case kNoContainer: return "the list has no container";
        default: return "unknown status";
    }
}

// Only kGeneral is read differently here, because on the fatal path it means an unreadable link,
// chain, record or block, not a refusal. Every other code gets the same text as StatusMeaning.
const char* FatalMeaning(std::int16_t status) {
    if (status == kGeneral) return "a damaged file: a link, chain, record or block that cannot be read";
    return StatusMeaning(status);
}

// The meaning is passed separately from the status, so a caller can give its own text. ListPosts
// does this, giving FatalMeaning plus a count of unreadable posts.
void PrintStatusLine(const std::string& what, std::int16_t status, const std::string& meaning) {
    PrintResultLine(status, what + ": status " + std::to_string(status) + " (" + meaning + ")");
}

void PrintResultLine(std::int16_t status, const std::string& line) {
    // Only 0 goes to standard output. Every other status, negative or positive, is a failure and
    // goes to standard error after stdout is flushed.
    if (status == 0) {
        std::printf("%s\n", line.c_str());
        return;
    }
    std::fflush(stdout);  // what came before stays before it on a shared terminal
    std::fprintf(stderr, "%s\n", line.c_str());
}

int WithSession(const std::string& folder, const std::string& name, const Front& front,
                const std::function<int(CSession&)>& body) {
    // This check comes before the lock and the session, so a missing folder returns kRefusedEarly
    // (-1) and nothing is asked of the engine. Callers such as RunRemoteCopy pass this -1 back.
    if (!files::DirectoryExists(folder)) {
        std::fflush(stdout);  // what came before stays before it on a shared terminal
        std::fprintf(stderr, "poctl: %s: the folder does not exist\n", folder.c_str());
        return kRefusedEarly;
    }
    // The guard is declared before the session, so it is destroyed after it. Opening, login, body,
    // logout and the session's destruction all happen under the lock.
    EngineLockGuard lock(EngineLock());
    CSession session(front.systemPath(folder), "poctl", 0);
    // When the login fails, the body never runs and Logout is not called. The session is simply
    // destroyed, still under the lock.
    if (!front.logIn(session, name)) return cmdline::kExitRefused;
    // The body's return value becomes the result unchanged. If the body throws, Logout is skipped
    // and unwinding destroys the session, then releases the lock.
    const int result = body(session);
    session.Logout();
    return result;
}

}  // namespace orvo::postoffice::poctl
