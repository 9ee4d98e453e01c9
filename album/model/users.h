// The album program's view of the desktop users: the list of users with
// their stored password texts, a user's folder name and the store's error
// texts (the form that asks for a user name is album/ui/user_name_dialog.h).
// The users themselves live in the desktop suite's user-data store
// (platform/standins/userstore). Interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvo::album {

// Fills both lists from the store (names in the store's order, each user's
// stored password text or "" at the same index). An empty store asks for a
// first user with `askFirstUser` (only a store file that is not there is an
// empty store). False when a list is missing, the first user is refused or
// cannot be added, a name cannot be read, or the store fails; a store that
// cannot be read shows its error box with the system's reason.
// Asks a person for the first user's name (into `name`); false when
// refused.
using FirstUserQuestion = std::function<bool(std::string* name)>;
bool LoadUserList(std::vector<std::string>* names, std::vector<std::string>* passwords,
                  const FirstUserQuestion& askFirstUser);

// The user's folder name within the store's root folder; "" when the user
// is unknown (silently), the store cannot be read (its error box) or the
// store cannot name the folder (with the error "Get the User Path Error!").
std::string GetUserDirectoryName(const std::string& userName);

// The error box for a store status code; for a store that could not be
// read, the file and the system's reason on a second line.
void ShowUserStoreError(int code);
// Its text ("Unknow Error" for a code the table does not hold).
std::string UserStoreErrorText(int code);

}  // namespace orvo::album
