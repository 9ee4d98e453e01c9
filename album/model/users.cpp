/*
 * Reads the desktop user store for the album's user list and a user's folder, and turns store
 * error codes into message boxes. LoadUserList asks the caller's callback for a first user when
 * the store is missing or empty. It then fills names and passwords in step, so entries at the same
 * index belong to the same user. Failures show a box and return false.
 */
#include "album/model/users.h"

#include "album/model/messages.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {

// Unlisted codes give the generic "Unknow Error" text.
std::string UserStoreErrorText(int code) {
    switch (code) {
        case -500: return "No users data store was found.";
        case -501: return "The users data store exists, but contains no information.";
        case -503: return "The user index that was passed in is out of range. ";
        case -504: return "The supplied buffer is too small to contain the information requested.";
        case -509: return "The specified user name is invalid.";
        case -511: return "The user directory does not exist.";
        case -512: return "The user does not exist in the users data store.";
        case -514: return "The file passed to the User Data function is not a valid file type.";
        case -515: return "The User Data function cannot access the user data.";
        case -516: return "Saving changes was not successfully completed. ";
        case -518: return "A miscellaneous error occurred while trying to access the users data store.";
        case -519: return "The specified user index is invalid.";
        case -520: return "Creating a new file failed. ";
        case -521: return "A value for the Core\\Path configuration entry does not exist.";
        case -522: return "The specified pointer is invalid.";
        case -523: return "The specified user already exists. ";
        default: return "Unknow Error";
    }
}

void ShowUserStoreError(int code) {
    // A store that could not be read is named with the file and the
    // system's reason.
    std::string why;
    // For these two codes the box adds a second line with the store's failure text.
    if (code == userstore::kCannotAccess || code == userstore::kBadStoreFile)
        why = "\r\n" + userstore::FailureText(code);
    ErrorBox(UserStoreErrorText(code) + why);
}

bool LoadUserList(std::vector<std::string>* names, std::vector<std::string>* passwords,
                  const FirstUserQuestion& askFirstUser) {
    if (!names || !passwords) return false;
    // Both lists are cleared first, so a failure leaves only the users read before it.
    names->clear();
    passwords->clear();
    int n = userstore::UserCount();
    // No users, no store (-500) and an empty store (-501) all lead to the first-user question. No
    // callback, or a callback that returns false, means false; after a successful add the list has
    // one user.
    if (n == 0 || n == -500 || n == -501) {
        std::string name;
        if (!askFirstUser || !askFirstUser(&name)) return false;
        int st = userstore::AddUser(name);
        if (st != 0) {
            ShowUserStoreError(st);
            return false;
        }
        n = 1;
    } else if (n < 0) {
        ShowUserStoreError(n);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        userstore::User u;
        // A store that cannot be read is no shorter list of users.
        if (int st = userstore::UserAt(i, u); st == userstore::kIndexOutOfRange) {
            return true;
        } else if (st != 0) {
            ShowUserStoreError(st);
            return false;
        }
        // A user with an empty name stops the whole load as an error.
        if (u.name.empty()) {
            ErrorBox("Get the User Name Error!");
            return false;
        }
        names->push_back(u.name);
        std::string pw;
        // A password that cannot be read ends the list, but never leaves a
        // name without its password entry: both lists are read by index.
        const int pwSt = userstore::GetPassword(u.id, pw);
        bool stop = pwSt < 0;
        passwords->push_back(stop ? std::string() : pw);
        // An unreadable or invalid store file is an error. Other negative statuses end the list
        // quietly after the empty password entry. In both cases both lists keep the same length.
        if (pwSt == userstore::kCannotAccess || pwSt == userstore::kBadStoreFile) {
            ShowUserStoreError(pwSt);
            return false;
        }
        if (stop) return true;
    }
    return true;
}

std::string GetUserDirectoryName(const std::string& userName) {
    userstore::User u;
    if (int st = userstore::FindUserByName(userName, u); st != 0) {
        // An unknown user gives an empty folder name silently; any other store error is shown
        // first.
        if (st != userstore::kNoSuchUser) ShowUserStoreError(st);
        return {};
    }
    if (u.folder.empty()) {
        // A known user with no folder gives an empty result after an error box.
        ErrorBox("Get the User Path Error!");
        return {};
    }
    return u.folder;
}

}  // namespace orvo::album
