// The desktop suite's user-data store (stand-in for the outside store the
// album program, the note pad and the mail plug-ins call): the desktop users
// with their identifiers, names and folders, each user's stored password
// text and named per-user values in sections.
//
// Storage: "<root>/users/.store", a line-based text file ("ORVO-USERS 1",
// "N <next id>", then per user "U <id> <folder> <name>", "P <id> <password>"
// and "V <id> <section> <key> <value>" lines; texts escaped byte by byte so
// Windows-1252 bytes come back exactly), written through a temporary file
// renamed over it, under a flock on "<root>/users/.lock". Every call
// reads the file, so processes see each other's changes. The file is mode
// 0600 inside the 0700 data root: it holds the stored password texts.
// The users' folders are "<root>/users/<folder>", created on demand.
//
// Users keep the order they were added in. Identifiers are never reused.
// Names: 1 to 127 bytes, no control bytes, not only spaces, unique without
// regard to case. Folder names: 1 to 64 bytes, never ".", "..", a name
// starting with "." (the store's own files), holding "/", "\", ":" or a
// control byte, or ending in a space or dot; a folder name read from the
// file that breaks these rules is never turned into a path. A folder name
// derived from a user name keeps its ASCII letters and digits (at most 32,
// "User" when none) and gets a number when another user has it or a folder
// of that name already exists ("Orvo User" -> "OrvoUser"). Deleting a user
// leaves the user's folder on disk.
//
// The default store that a new data root gets (SeedDefaults, run by
// install::Ensure) holds one user: name "Orvo User", id 1, folder
// "OrvoUser", no password.
//
// Results are the store's status codes (0 or above on success, the negative
// codes below on failure); nothing throws. A call log and "fail the next
// call" fault injection serve tests. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::userstore {

// Status codes.
inline constexpr int kOk = 0;
inline constexpr int kNoStore = -500;          // no store file
inline constexpr int kIndexOutOfRange = -503;  // user index beyond the users
inline constexpr int kBufferTooSmall = -504;   // for callers with fixed buffers
inline constexpr int kInvalidName = -509;      // a user or folder name the rules above refuse
inline constexpr int kNoUserFolder = -511;     // the user's folder name is unusable
inline constexpr int kNoSuchUser = -512;
inline constexpr int kBadStoreFile = -514;  // the store file is damaged (it is left as it is)
inline constexpr int kCannotAccess = -515;  // the store cannot be read, locked or found
inline constexpr int kSaveFailed = -516;
inline constexpr int kCreateFailed = -520;  // a user folder could not be made
inline constexpr int kUserExists = -523;

struct User {
    std::uint32_t id = 0;
    std::string name;    // Windows-1252
    std::string folder;  // Windows-1252; the name within RootFolder()
};

inline constexpr const char* kDefaultUserName = "Orvo User";
inline constexpr std::uint32_t kDefaultUserId = 1;
inline constexpr const char* kDefaultUserFolder = "OrvoUser";

// Creates the store with the default user when the store file does not
// exist yet; 0 when the store exists afterwards. Not logged, no fault
// injection.
[[nodiscard]] int InitialiseStore();
// The first-run seed of a new data root (see platform/standins/install): the
// same, throwing std::runtime_error when the store cannot be made.
void SeedDefaults(const std::string& root);

// The number of users (0 for an empty store), or a negative status.
[[nodiscard]] int UserCount();
[[nodiscard]] int ListUsers(std::vector<User>& out);
// By position (0-based, the store's order), identifier or name (compared
// without regard to case).
[[nodiscard]] int UserAt(int index, User& out);
[[nodiscard]] int FindUserById(std::uint32_t id, User& out);
[[nodiscard]] int FindUserByName(std::string_view name, User& out);

// The store's root folder ("<root>/users", native path, no trailing
// separator); empty when the data root cannot be made.
std::string RootFolder();
// The native path of the user's folder, created when missing.
[[nodiscard]] int UserFolder(std::uint32_t id, std::string& path);

// Adds a user with a derived folder name, or with `folder` when given
// (checked by the rules above); the new identifier goes to `id` when given.
[[nodiscard]] int AddUser(const std::string& name, std::uint32_t* id = nullptr, const std::string& folder = {});
[[nodiscard]] int RenameUser(std::uint32_t id, const std::string& name);
[[nodiscard]] int DeleteUser(std::uint32_t id);

// The stored password text ("" when none), as the handheld set it; the
// store keeps whatever text it is given.
[[nodiscard]] int GetPassword(std::uint32_t id, std::string& out);
[[nodiscard]] int SetPassword(std::uint32_t id, const std::string& text);

// Per-user values in sections; section and key compare without regard to
// case. A missing value reads as `def`. Numbers are stored as decimal text;
// one that does not read as a 32-bit number reads as `def`.
[[nodiscard]] int ReadValue(std::uint32_t id, const std::string& section, const std::string& key,
                            const std::string& def, std::string& out);
[[nodiscard]] int WriteValue(std::uint32_t id, const std::string& section, const std::string& key,
                             const std::string& value);
[[nodiscard]] int ReadNumber(std::uint32_t id, const std::string& section, const std::string& key, std::int32_t def,
                             std::int32_t& out);
[[nodiscard]] int WriteNumber(std::uint32_t id, const std::string& section, const std::string& key, std::int32_t value);

// What a status means, as a sentence for a message (ending in "."). For kCannotAccess,
// kBadStoreFile and kNoStore: why this thread's last call of the store
// gave it, naming the file and the system's reason ("the user-data store's
// file <path> cannot be read: <the system's text>"). Only a store file
// that is not there is kNoStore; one that cannot be opened or read (a
// refused open, a read error, fewer bytes than its size) is kCannotAccess.
std::string FailureText(int status);

// ---- the store's C calls ------------------------------------------------------
// The calls as the suite's callers make them, over the functions above (so
// they log and fail as those do): texts are Windows-1252, lengths are
// 16-bit room counts in and text lengths out, and a text that does not fit
// gives kBufferTooSmall with the room it needs (zero included) in *length.
// Results below 0 are the status codes above; a missing argument gives
// kBadPointer.
inline constexpr int kBadPointer = -522;

// The number of users (0 when the store holds none), or a status.
[[nodiscard]] int UmGetUserCount();
// The identifier of the user at `index` (0-based) into *id; 0.
[[nodiscard]] int UmGetUserID(int index, std::uint32_t* id);
// The user's name, zero-terminated; gives its length (above 0).
[[nodiscard]] int UmGetUserName(std::uint32_t id, char* buffer, std::uint16_t* length);
// The user's stored password, zero-terminated; 0, with *length 0 when the
// user has none.
[[nodiscard]] int UmGetUserPassword(std::uint32_t id, char* buffer, std::uint16_t* length);
// The identifier of the user with that name (any case) into *id; 0.
[[nodiscard]] int UmGetIDFromName(const char* name, std::uint32_t* id);
// The name of the user's folder within the store's root folder (not
// created here); gives its length.
[[nodiscard]] int UmGetUserDirectory(std::uint32_t id, char* buffer, std::uint16_t* length);
// The store's root folder with a trailing separator, so that a user's
// folder name appended to it names that folder; gives its length.
[[nodiscard]] int UmGetRootDirectory(char* buffer, std::uint16_t* length);
// A per-user value (ReadValue) into the buffer, `def` (null: empty) when
// the key is absent; gives the text's length. A value longer than the room
// is cut to *size - 1 bytes (never inside a character) with its zero and
// gives kBufferTooSmall with the room the whole value needs in *size, so a
// caller that reads the buffer whatever the result gets the cut text. A
// failed read leaves the buffer as it was.
[[nodiscard]] int UmReadUserSetting(std::uint32_t id, const char* section, const char* key, char* buffer,
                                    std::uint16_t* size, const char* def);
// Stores a per-user value (WriteValue); 0.
[[nodiscard]] int UmWriteUserSetting(std::uint32_t id, const char* section, const char* key, const char* value);

// ---- for tests --------------------------------------------------------------
// Every call above (except InitialiseStore and RootFolder) appends one line:
// its name and arguments, never a password or a value's text, e.g.
// "AddUser Bob", "SetPassword 2", "WriteValue 1 Mail Host".
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// The next logged call does nothing and gives `code`.
void FailNextCallForTesting(int code, int skip = 0);  // the call after `skip` more calls

}  // namespace orvo::userstore
