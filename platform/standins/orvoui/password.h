// The UI library's password prompts (stand-in): before a module shows or
// hands out private records that are masked, it asks the desktop user for
// the user's password. The user is the one the desktop records as current
// (OUIGetCurrentUser); the password is the one the user-data store keeps
// for that user, checked by the suite's verifier (lower case, as the
// handheld keeps it).
//
// A user the store knows without a password is granted at once, without a
// prompt. When the store cannot tell (no current user, an unknown user, a
// store that cannot be read) the prompt is shown all the same, and no typed
// text can pass it: a password is never granted unchecked. A wrong
// password says so and asks again until the person cancels. The prompt is
// a dialog run through the answerer ("PasswordDialog", its edit
// "Password"); the typed text is never logged or kept. Interface thread
// only.
#pragma once

#include <string>

namespace orvo::orvoui {

// The desktop's current user ("" when none is recorded), kept in the
// current user's registry so the desktop and every library it loads read
// one value. Setting "" forgets it; false when it cannot be written.
std::string OUIGetCurrentUser();
bool OUISetCurrentUser(const std::string& name);

// Asks for the current user's password; true when granted.
bool PromptForPassword();
// The same, worded for showing records that are masked.
bool PromptForPasswordWhileMasking();

// The library's check of a typed password (ordinal 404): true when `typed`
// (lower-cased by the caller) matches the user's `stored` password, through
// the suite's verifier (an empty stored password matches nothing).
bool VerifyUserPassword(const std::string& stored, const std::string& typed);

}  // namespace orvo::orvoui
