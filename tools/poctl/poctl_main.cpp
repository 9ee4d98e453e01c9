// poctl: a small front to the post-office engine, to make a post office and
// log in to it by hand.
//
//   poctl create FOLDER NAME [SIZE]   make a post office (SIZE: the number of
//                                      directory entries to prepare for)
//   poctl login FOLDER NAME           log in, tell what the session sees,
//                                      log out
//   poctl policy FOLDER NAME [SETTING=VALUE...]
//                                     log in, apply the password-policy
//                                      settings in order (stopping at the
//                                      first refused), print all five as read
//                                      afresh, log out
//   poctl users FOLDER NAME           log in (NAME "-": a guest, no password
//                                      read) and walk the directory list: one
//                                      line per entry, then the entries
//                                      walked, the count and the last entry
//                                      (a damaged chain that comes round to
//                                      an entry again ends the walk there:
//                                      exit status 1)
//   poctl find FOLDER NAME TEXT [exact|prefix|nearest|number]
//                                     the entry the directory list finds
//                                      (exact when no kind is given), or
//                                      "not found" (exit status 1)
//   poctl locate FOLDER NAME INDEX    the entry an index lands on (MeLocate's
//                                      jump into the name order)
//   poctl check FOLDER                only the checker's report
//
// An entry's line: NUMBER LETTER FLAGS LIST-FORM | ADDRESS | FULL-ADDRESS |
// last login DATE, with the flags as 0x%04X, the address as shown, and the
// date as YYYY-MM-DD ("never" for none).
//
// The password is the first line of standard input; it is never printed.
// Every command ends with the checker's report on the folder (as pocheck
// prints it). The exit status is 0 only when the engine answered 0 and every
// file is consistent, 1 otherwise (the status and its meaning are printed),
// 2 for a wrong command line (nothing is read or written then).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "postoffice/api/session.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/settings_list.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/po_check.h"

namespace {

using namespace orvo::postoffice;

const char* Meaning(std::int16_t status) {
    switch (status) {
        case 0: return "success";
        case -1: return "general failure";
        case -6: return "wrong password";
        case -7: return "password not longer than the post office's minimum";
        case -8: return "password change due";
        case -9: return "nobody is logged in";
        case -10: return "the user is disabled";
        case -11: return "a first password could not be stored";
        case -13: return "not permitted";
        case -14: return "name not found in the directory";
        case -15: return "the post office could not be opened";
        case -31: return "unknown format level of the directory database";
        case -32: return "the user file could not be opened";
        case -33: return "the name is not a login entry";
        case -37: return "the name already exists (a post office is here already)";
        case -39: return "the session has no block cache";
        case -40: return "the object does not answer that attribute";
        case -41: return "a text is too long or a buffer too small";
        case -49: return "the post office is marked down";
        case -52: return "the post office was made for ordinary sessions";
        case -53: return "the post office was made by a service session";
        default: return "unknown status";
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: poctl create FOLDER NAME [SIZE]\n"
                 "       poctl login FOLDER NAME\n"
                 "       poctl policy FOLDER NAME [SETTING=VALUE...]\n"
                 "       poctl users FOLDER NAME\n"
                 "       poctl find FOLDER NAME TEXT [exact|prefix|nearest|number]\n"
                 "       poctl locate FOLDER NAME INDEX\n"
                 "       poctl check FOLDER\n"
                 "The password is read from the first line of standard input\n"
                 "(users, find and locate: NAME - logs in as a guest and reads none).\n"
                 "Settings: policy-flag-2, change-at-next-login, minimum-length, lifetime-days,\n"
                 "failed-login-limit; values are whole numbers from -32768 to 32767.\n");
    return 2;
}

std::string ReadPassword() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string DateText(std::uint32_t packed) {
    char b[16];
    std::snprintf(b, sizeof b, "%04u-%02u-%02u", 1900 + (packed >> 16), (packed >> 8) & 0xFF, packed & 0xFF);
    return b;
}

void FatalProc(std::int32_t status, std::int32_t, std::int32_t) {
    std::fprintf(stderr, "poctl: the engine ended on a fatal error %d\n", status);
}

// Prints the engine's answer; true for 0.
bool PrintStatus(const char* what, std::int16_t status) {
    std::printf("%s: status %d (%s)\n", what, status, Meaning(status));
    return status == 0;
}

int Create(const std::string& folder, const std::string& name, std::uint32_t size) {
    const std::string password = ReadPassword();
    EngineLockGuard lock(EngineLock());
    CSession session(folder, "poctl", 0);
    return PrintStatus("create", session.CreatePostOffice(name.c_str(), password.c_str(), size)) ? 0 : 1;
}

int Login(const std::string& folder, const std::string& name) {
    const std::string password = ReadPassword();
    EngineLockGuard lock(EngineLock());
    CSession session(folder, "poctl", 0);
    const std::int16_t status = session.Login(name.c_str(), password.c_str());
    if (session.LoginType() != kLoginNone) {
        // -7 and -8 keep the login: what it sees is worth showing too.
        char user[128] = {};
        std::uint32_t number = 0;
        session.UserId(&number, user, sizeof user);
        std::string office;
        session.PostOfficeName(&office);
        std::uint32_t created = 0;
        std::int32_t lifetime = 0;
        session.CreateDate(&created);
        session.Lifetime(&lifetime);
        std::printf("login type %u\nuser number %u\npost office %s\ncreation date %s\nlifetime %d\nreclaim due %s\n",
                    session.LoginType(), number, office.c_str(), DateText(created).c_str(), lifetime,
                    session.NeedsReclaim() ? "yes" : "no");
        session.Logout();
    }
    return PrintStatus("login", status) ? 0 : 1;
}

// The password policy's settings, in the order they are printed.
struct PolicySetting {
    const char* name;
    std::uint32_t id;
};
constexpr PolicySetting kPolicySettings[] = {
    {"policy-flag-2", kSettingPolicyFlag2},     {"change-at-next-login", kSettingChangeAtNextLogin},
    {"minimum-length", kSettingMinimumLength},  {"lifetime-days", kSettingLifetime},
    {"failed-login-limit", kSettingFailedLimit},
};

struct PolicyChange {
    const PolicySetting* setting;
    std::int16_t value;
};

// NAME=VALUE with a known name and a whole 16-bit number.
bool ParsePolicyChange(const std::string& text, PolicyChange* change) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
    change->setting = nullptr;
    for (const PolicySetting& s : kPolicySettings)
        if (name == s.name) change->setting = &s;
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (!change->setting || value.empty() || *end || v < INT16_MIN || v > INT16_MAX) return false;
    change->value = static_cast<std::int16_t>(v);
    return true;
}

int Policy(const std::string& folder, const std::string& name, const std::vector<PolicyChange>& changes) {
    const std::string password = ReadPassword();
    EngineLockGuard lock(EngineLock());
    CSession session(folder, "poctl", 0);
    const std::int16_t status = session.Login(name.c_str(), password.c_str());
    if (status != 0) {
        // Only a clean login changes the policy (-7 and -8 keep a login).
        if (session.LoginType() != kLoginNone) session.Logout();
        PrintStatus("login", status);
        return 1;
    }
    bool applied = true;
    {
        CSettingsList list(&session);
        for (const PolicyChange& c : changes) {
            const std::string what = std::string("set ") + c.setting->name;
            if (!PrintStatus(what.c_str(), list.SetAttribute(c.setting->id, &c.value))) {
                applied = false;
                break;
            }
        }
        for (const PolicySetting& s : kPolicySettings) {
            std::int16_t value = 0;
            if (list.GetAttribute(s.id, &value))
                std::printf("0x%08X %s %d\n", s.id, s.name, value);
            else
                std::printf("0x%08X %s unreadable\n", s.id, s.name);
        }
    }
    session.Logout();
    return applied ? 0 : 1;
}

// ---- the directory ------------------------------------------------------------

// A whole number from 0 to 4294967295.
bool ParseNumber(const char* text, std::uint32_t* value) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (!*text || *end || text[0] == '-' || text[0] == '+' || v > 0xFFFFFFFFull) return false;
    *value = static_cast<std::uint32_t>(v);
    return true;
}

// Logs the session in as `name` (the password from standard input), or as a
// guest for "-"; prints a failed login's status. True when logged in.
bool LogIn(CSession& session, const std::string& name) {
    const bool guest = name == "-";
    std::int16_t status = 0;
    if (guest) {
        status = session.LoginGuest();
    } else {
        const std::string password = ReadPassword();
        status = session.Login(name.c_str(), password.c_str());
    }
    // -7 and -8 keep a login: the directory can be read all the same.
    if (session.LoginType() != kLoginNone) return true;
    PrintStatus(guest ? "guest login" : "login", status);
    return false;
}

std::string LoginDateText(std::uint32_t packed) { return packed == 0 ? "never" : DateText(packed); }

// The current entry of the list as one line.
std::string EntryLine(CDirectoryList& list) {
    std::uint32_t number = 0;
    std::uint16_t letter = 0, flags = 0;
    std::uint32_t date = 0;
    char name[kTextAttributeSize] = {}, address[kDirectoryTextBufferSize] = {}, full[kDirectoryTextBufferSize] = {};
    list.GetAttribute(kDirAttrNumber, &number);
    list.GetAttribute(kDirAttrTypeLetter, &letter);
    list.GetAttribute(kDirAttrFlags, &flags);
    list.GetAttribute(kDirAttrName, name);
    list.GetAttribute(kDirAttrShownAddress, address);
    list.GetAttribute(kDirAttrFullAddress, full);
    list.GetAttribute(kDirAttrLoginDate, &date);
    char head[64];
    std::snprintf(head, sizeof head, "%u %c 0x%04X ", number, static_cast<char>(letter), flags);
    return std::string(head) + name + " | " + address + " | " + full + " | last login " + LoginDateText(date);
}

int Users(const std::string& folder, const std::string& name) {
    EngineLockGuard lock(EngineLock());
    CSession session(folder, "poctl", 0);
    if (!LogIn(session, name)) return 1;
    int result = 0;
    {
        CDirectoryList list(&session);
        // A damaged chain may run round: an entry met again ends the walk.
        std::set<std::int32_t> seen;
        for (std::int32_t at = list.First(); at != 0; at = list.Next()) {
            if (!seen.insert(at).second) {
                std::printf("the chain comes round to entry 0x%X again: damaged\n", static_cast<unsigned>(at));
                result = 1;
                break;
            }
            std::printf("%s\n", EntryLine(list).c_str());
        }
        const std::int32_t count = list.Count();
        const std::string last = list.Last() != 0 ? list.DisplayName() : std::string("none");
        std::printf("entries %zu, count %d, last %s\n", seen.size(), count, last.c_str());
    }
    session.Logout();
    return result;
}

// The kinds of search `find` knows, as Match flags (number: by number).
bool ParseFindKind(const std::string& kind, std::uint32_t* flags, bool* byNumber) {
    *byNumber = kind == "number";
    if (kind == "exact" || *byNumber) *flags = kMatchExactName;
    else if (kind == "prefix") *flags = kMatchPrefix;
    else if (kind == "nearest") *flags = kMatchNearest;
    else return false;
    return true;
}

// Prints the found entry's line, or "not found"; 0 when found.
int PrintFound(CDirectoryList& list, std::int32_t found) {
    if (found == 0) {
        std::printf("not found\n");
        return 1;
    }
    std::printf("%s\n", EntryLine(list).c_str());
    return 0;
}

// `number` is the text as a number when searching by number.
int Find(const std::string& folder, const std::string& name, const std::string& text, std::uint32_t flags,
         bool byNumber, std::uint32_t number) {
    EngineLockGuard lock(EngineLock());
    CSession session(folder, "poctl", 0);
    if (!LogIn(session, name)) return 1;
    int result = 1;
    {
        CDirectoryList list(&session);
        const std::int32_t found =
            byNumber ? list.Match(kDirAttrNumber, &number, 0) : list.Match(kDirAttrName, text.c_str(), flags);
        result = PrintFound(list, found);
    }
    session.Logout();
    return result;
}

int Locate(const std::string& folder, const std::string& name, std::uint32_t index) {
    EngineLockGuard lock(EngineLock());
    CSession session(folder, "poctl", 0);
    if (!LogIn(session, name)) return 1;
    int result = 1;
    {
        CDirectoryList list(&session);
        result = PrintFound(list, list.LocateIndex(index));
    }
    session.Logout();
    return result;
}

// The checker's report; true when every file is consistent.
bool Check(const std::string& folder) {
    const std::vector<FileCheck> checks = CheckPostOfficeFolder(folder);
    for (const FileCheck& c : checks) std::printf("%s:\n%s", c.name.c_str(), FormatCheckReport(c.report).c_str());
    return WorstVerdict(checks) == CheckVerdict::Consistent;
}

bool ParseSize(const char* text, std::uint32_t* size) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (!*text || *end || text[0] == '-' || v > 0xFFFFFFFFull) return false;
    *size = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1], folder = argv[2];
    SetFatalErrorProc(&FatalProc);
    int engine = 0;
    if (command == "create" && (argc == 4 || argc == 5)) {
        std::uint32_t size = 0;
        if (argc == 5 && !ParseSize(argv[4], &size)) return Usage();
        engine = Create(folder, argv[3], size);
    } else if (command == "login" && argc == 4) {
        engine = Login(folder, argv[3]);
    } else if (command == "policy" && argc >= 4) {
        std::vector<PolicyChange> changes(static_cast<std::size_t>(argc - 4));
        for (int i = 4; i < argc; ++i)
            if (!ParsePolicyChange(argv[i], &changes[static_cast<std::size_t>(i - 4)])) return Usage();
        engine = Policy(folder, argv[3], changes);
    } else if (command == "users" && argc == 4) {
        engine = Users(folder, argv[3]);
    } else if (command == "find" && (argc == 5 || argc == 6)) {
        std::uint32_t flags = kMatchExactName;
        bool byNumber = false;
        if (argc == 6 && !ParseFindKind(argv[5], &flags, &byNumber)) return Usage();
        std::uint32_t number = 0;
        if (byNumber && !ParseNumber(argv[4], &number)) return Usage();
        engine = Find(folder, argv[3], argv[4], flags, byNumber, number);
    } else if (command == "locate" && argc == 5) {
        std::uint32_t index = 0;
        if (!ParseNumber(argv[4], &index)) return Usage();
        engine = Locate(folder, argv[3], index);
    } else if (command != "check" || argc != 3) {
        return Usage();
    }
    const bool consistent = Check(folder);
    return engine == 0 && consistent ? 0 : 1;
}
