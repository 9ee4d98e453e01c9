// poctl: a small front to the post-office engine, to make a post office and
// log in to it by hand (see kUsage). The password is the first line of
// standard input; it is never printed. `check`, and any command given
// --check, ends with the checker's report on the folder, as pocheck prints
// it; other commands leave the whole-folder check out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/objects/settings_list.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/intl.h"
#include "postoffice/storage/po_check.h"
#include "tools/poctl/poctl_compose.h"
#include "tools/poctl/poctl_containers.h"
#include "tools/poctl/poctl_directory.h"
#include "tools/poctl/poctl_export.h"
#include "tools/poctl/poctl_item.h"
#include "tools/poctl/poctl_messages.h"
#include "tools/poctl/poctl_msgfile.h"
#include "tools/poctl/poctl_picture.h"
#include "tools/poctl/poctl_remote.h"
#include "tools/poctl/poctl_replies.h"
#include "tools/poctl/poctl_session.h"

namespace {

using namespace orvo;
using namespace orvo::postoffice;
using poctl::ExitStatus;
using poctl::kRefusedEarly;

// The usage text doubles as the help page, and every Fail, FailFile and Note below goes through
// this program object. The item tests show that a wrong command line, such as a second --format,
// ends with "usage: poctl" and exit status 2.
const cmdline::Program kProgram("poctl",
                                "usage: poctl COMMAND ... [--check]\n"
                                "       poctl create FOLDER NAME [SIZE] [--service]\n"
                                "       poctl login FOLDER NAME\n"
                                "       poctl containers FOLDER NAME KIND [make TEXT | rename OLD NEW | remove TEXT]\n"
                                "       poctl members FOLDER NAME KIND LIST [add ENTRY | remove ENTRY |\n"
                                "             add-recipients folders|containers CONTAINER N]\n"
                                "       poctl policy FOLDER NAME [SETTING=VALUE...]\n"
                                "       poctl users FOLDER NAME\n"
                                "       poctl find FOLDER NAME TEXT [exact|prefix|nearest|number]\n"
                                "       poctl locate FOLDER NAME INDEX\n"
                                "       poctl check FOLDER\n"
                                "       poctl dir FOLDER NAME [--service [--deferred]]\n"
                                "       poctl options FOLDER NAME [auto-update=on|off] [reporting=on|off] [--service]\n"
                                "       poctl compose FOLDER NAME FILE... [--destroy N] [--forward FILE...]\n"
                                "       poctl send FOLDER NAME [--to NAME] [--cc NAME] [--third NAME]\n"
                                "             [--folder NAME] [--container NAME] [--shared NAME] [--list NAME]\n"
                                "             [--shared-list NAME] [--foreign POSTOFFICE TEXT] [--drop NAME]\n"
                                "             [--show] [--subject TEXT] [--priority N] [--receipt]\n"
                                "             [--body FILE] [--times N] [--attach-pcx FILE] [--attach-fax FILE]\n"
                                "             [--attach FILE [--format F]] [--import FILE [--kind 2|8]]\n"
                                "             [--three-part FILE0 FILE1 FILEM1 VALUE0 VALUE1] [--outbox]\n"
                                "       poctl draft FOLDER NAME [send options] [--into folders|containers CONTAINER]\n"
                                "       poctl messages FOLDER NAME folders|containers CONTAINER [read N | unread N |\n"
                                "             delete N | copy N KIND TARGET | move N KIND TARGET | show N]\n"
                                "       poctl messages FOLDER NAME shared CONTAINER [read N | delete N | show N |\n"
                                "             copy N KIND TARGET | move N KIND TARGET]\n"
                                "       poctl reply FOLDER NAME folders|containers|shared CONTAINER N [--all]\n"
                                "             [--subject-again] [--body FILE] [--show]\n"
                                "       poctl picture FOLDER NAME folders|containers CONTAINER N ITEM OUT [--raw]\n"
                                "       poctl msgfile FOLDER NAME FILE [append FOLDERNAME | copy-to FOLDERNAME]\n"
                                "       poctl item FOLDER NAME folders|containers CONTAINER N ITEM OUT [--format F]\n"
                                "             [--seek OFFSET]\n"
                                "       poctl export FOLDER NAME folders|containers CONTAINER N ITEM OUT\n"
                                "             [--request 3|8|9|10]\n"
                                "       poctl remote-copy FOLDER NAME folders|containers CONTAINER N TARGETFOLDER\n"
                                "             TARGETNAME [--move] [--duplicate-check]\n"
                                "Settings: policy-flag-2, change-at-next-login, minimum-length, lifetime-days,\n"
                                "failed-login-limit; values are whole numbers from -32768 to 32767.\n"
                                "\n"
                                "create makes a post office in FOLDER (SIZE: the number of directory\n"
                                "entries to prepare for); a half-made one a killed creation left there is\n"
                                "replaced. login logs in, tells what the session sees and logs out. policy\n"
                                "logs in, applies the password-policy settings in order (stopping at the\n"
                                "first refused), prints all five as read afresh and logs out. users walks\n"
                                "the directory list: one line per entry (NUMBER LETTER FLAGS LIST-FORM |\n"
                                "ADDRESS | FULL-ADDRESS | last login DATE), then the entries walked, the\n"
                                "count and the last entry; a damaged chain that comes round to an entry\n"
                                "again ends the walk there. find prints the entry the directory list finds\n"
                                "(exact when no kind is given) or \"not found\"; locate the entry an index\n"
                                "lands on in the name order. For users, find and locate NAME - logs in as\n"
                                "a guest and reads no password. check\n"
                                "prints the checker's report alone. The check runs only when asked: by\n"
                                "check, or by --check after any command, which then ends with the report on\n"
                                "the folder (read at one moment under the writers' locks, so clients at work\n"
                                "meanwhile wait for it and show no damage that is not there).\n"
                                "The password is read from the first line of standard input; it is never\n"
                                "printed, and create refuses an empty one.\n"
                                "containers logs in, makes the change and lists the chain of KIND (folders,\n"
                                "containers, lists, shared, shared-lists): POSITION NAME flags F messages M\n"
                                "unread U (shared: new N) members K, then the totals. members lists the\n"
                                "members of the container LIST (NUMBER LIST-FORM) after adding or removing\n"
                                "the directory entry ENTRY.\n"
                                "create --service makes a post office of the service programs.\n"
                                "dir logs in as an administrator (--service: a post-office session,\n"
                                "--deferred: in deferred mode) and runs one action per line of standard\n"
                                "input after the password, fields separated by tabs: add NAME LETTER\n"
                                "[ADDRESS [COMMENTS]], rename OLD NEW, type NAME LETTER, address NAME TEXT,\n"
                                "address-text NAME TEXT, comments NAME TEXT, password NAME TEXT, delete\n"
                                "NAME, update-text [FILE]. Each prints ACTION NAME: status S (MEANING)\n"
                                "(update-text prints the change log as text first, or writes FILE); then\n"
                                "it logs out and prints the directory as users does. options sets the\n"
                                "automatic directory update and its reporting switch (administrators)\n"
                                "and prints both.\n"
                                "compose logs in, composes a message with each FILE as a file item, reads\n"
                                "every part back from its spool file and lists items and parts; --destroy\n"
                                "destroys item N and lists again; --forward composes a second message\n"
                                "with those files enclosing the first and lists its enclosure and the\n"
                                "enclosed items. Both messages are discarded; exit status 1 when a part\n"
                                "read back differs or a spool file is left. Files are read a piece at a\n"
                                "time; one larger than an item holds is refused before anything is made.\n"
                                "send logs in, composes a message (--body: one file item, as compose\n"
                                "attaches it), addresses it in the order given through a recipient list\n"
                                "(--to, --cc, --third: directory entries; --folder, --container, --shared:\n"
                                "the user's folders and containers, the post office's shared containers;\n"
                                "--list, --shared-list: the user's lists, the shared lists; --foreign: TEXT\n"
                                "at the post office POSTOFFICE; --drop: removes the addressee NAME), printing\n"
                                "add OPTION NAME: status S (MEANING) for each; --show prints the addressee\n"
                                "groups, the sender group and the delivery list. When every addition\n"
                                "answered 0 it sends the message N times (--times, 1 by default) from one\n"
                                "message object, printing each send's status and the message's number,\n"
                                "stamp and stored reference count. messages logs in, acts on the N-th message of\n"
                                "the folder or container (copy and move into the folder or container\n"
                                "TARGET of KIND) and lists its messages: N NUMBER STAMP FLAGS DATE TIME\n"
                                "SUMMARY | SUBJECT | SENDER, then the counts and the owner's totals; show\n"
                                "prints one message's values as KEY VALUE lines. send --attach-pcx stores a\n"
                                "one-bit PCX file as a picture item, --attach-fax a fax page (a PCX header\n"
                                "with encoding 3 and Group 3 lines) unchecked, in the order given; a\n"
                                "refused picture prints its status and nothing is sent. picture reads item\n"
                                "ITEM of the N-th message as a picture: its header (width W height H\n"
                                "bytes-per-line B encoding E double D), its lines, then writes it to OUT as\n"
                                "a PCX file (--raw: a fax page's stored Group 3 lines) and prints the status;\n"
                                "the file's header gives the lines written.\n"
                                "msgfile opens the message file FILE (made empty when missing), appends\n"
                                "every message of the user's folder FOLDERNAME to it or copies every\n"
                                "message of the file into that folder, printing each status, then lists the\n"
                                "file: POSITION LENGTH SUBJECT per record and records N, torn tail B bytes.\n"
                                "send --attach writes FILE as a new item through an item handle of format\n"
                                "F (8, a file item, by default) in 1,000-byte writes. item reads item ITEM\n"
                                "of the N-th message through an item handle of format F (by the item's\n"
                                "type when not given: 2, 4, 8, 16), from OFFSET when --seek is given, into\n"
                                "OUT, and prints item I type T format F size S value V read R tell T; exit\n"
                                "status 1 when the part was not read whole from the offset. A picture reads\n"
                                "as picture writes it, its header giving the lines it holds (a page that ends\n"
                                "early says so); an item that holds no picture writes no file (exit status 1).\n"
                                "send --import takes FILE in as a new item (request 8, a file item, or\n"
                                "--kind 2, part 0 of a three-part item); --three-part takes FILE0, FILE1\n"
                                "and FILEM1 in as parts 0, 1 and -1 of one item (\"-\" for none) and sets\n"
                                "the values of parts 0 and 1. export copies item ITEM of the N-th message\n"
                                "out with request R (8 by default; 8 converts a document to text, 10 never\n"
                                "converts): a three-part item writes OUT.0, OUT.1 and OUT.m1 (9 and 10 read\n"
                                "through memory) and prints part P: S bytes or part P: none and values V0\n"
                                "V1; other items write OUT. It prints status S (MEANING), after the reason\n"
                                "when the engine could not write a file; exit status 1 for any status but 0.\n"
                                "messages ... shared acts on the post of ordinal N of the post-office-wide\n"
                                "container (read marks it read, delete removes it: its poster or an\n"
                                "administrator only; no post there: no post N, nothing done, exit status\n"
                                "1) and lists the posts by ordinal: N NUMBER STAMP\n"
                                "read|unread DATE TIME SUMMARY | SUBJECT | SENDER, then the live count, the\n"
                                "highest ordinal and the user's stored read mark. reply opens a reply on the\n"
                                "N-th message of the folder or container (shared: the post of ordinal N),\n"
                                "answers all its addressees but the login's own entry (--all), makes the\n"
                                "subject again (--subject-again), attaches FILE (--body), prints subject:\n"
                                "TEXT (and with --show the addressees and the delivery list as send --show),\n"
                                "then sends it and prints the send's status.\n"
                                "send --outbox stores the message into the Outbox (the user's second\n"
                                "folder, when it is named Outbox) instead of delivering it: its containers\n"
                                "stay destinations, its addressees give way to the Outbox; it prints\n"
                                "outbox: status S (MEANING). draft composes and addresses as send does and\n"
                                "saves the message as a draft into the container \"Drafts\" (made when\n"
                                "missing) or into the folder or container CONTAINER (--into), delivering\n"
                                "nothing and logging nothing; it prints draft: status S (MEANING).\n"
                                "remote-copy logs in to FOLDER as NAME and to TARGETFOLDER as TARGETNAME\n"
                                "(the two passwords on standard input's first two lines) and copies the N-th\n"
                                "message of the folder or container into the target (a folder's into its\n"
                                "first folder, a container's into the container of the same name, made when\n"
                                "missing); --move removes the source once the copy is filed, --duplicate-check\n"
                                "refuses a message the destination holds already (-54). It prints remote-copy:\n"
                                "status S (MEANING) (with --check, the checker's report on both folders).\n"
                                "Exit status: 0 the engine answered 0 (and, checked, every file is\n"
                                "consistent); 1 the engine refused (the status and its meaning are printed)\n"
                                "or the checked folder holds leftovers; 2 a wrong command line, a checked\n"
                                "post office found damaged, or the engine's fatal error (printed, with the\n"
                                "checker's report when --check is given).\n");

// The engine's fatal path, caught at the program's top instead of ending
// the process with no report.
struct EngineEnded {
    // The fatal status the engine ended on. main turns it into a note through poctl::FatalMeaning
    // and exits with kExitDamaged.
    std::int16_t status;
};

// Installed by main through SetProcessEndHook before any command runs, so it must not return.
// Throwing unwinds the stack to main's catch, and on the way the destructors of the sessions,
// lists and EngineLockGuard that are in scope run.
[[noreturn]] void ThrowOnEnd(std::int16_t status) { throw EngineEnded{status}; }

// Every printed status meaning goes through poctl::StatusMeaning, so all commands spell the same
// status the same way.
const char* Meaning(std::int16_t status) { return poctl::StatusMeaning(status); }

// The engine takes Windows-1252 paths.
std::string SystemPath(const std::string& path) {
    // Gives nullopt when some character has no Windows-1252 form. The name is then refused
    // outright instead of reaching the engine altered.
    const std::optional<std::string> ansi = text::Utf8ToAnsiExact(path);
    if (!ansi) throw std::runtime_error(path + ": the name holds characters Windows-1252 cannot keep");
    return *ansi;
}

// A post office's folder as every command measures it and hands it to the
// engine: the path the session keeps (closing separators dropped).
std::string SystemFolder(const std::string& folder) { return PostOfficeFolder(SystemPath(folder)); }

// Takes one line from standard input; with no input left, the password is empty. Each call uses up
// one line, so the order of calls decides which line is which. Create, Login and Policy each read
// before taking the engine lock.
std::string ReadPassword() {
    std::string line;
    std::getline(std::cin, line);
    // Drops a single closing carriage return, so a password file with CRLF endings gives the same
    // password as one with LF endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The packed date holds years since 1900 from bit 16 up, the month in bits 8 to 15 and the day in
// bits 0 to 7. Even the widest fields (5 + 1 + 3 + 1 + 3 characters plus the terminator) fit the
// 16-byte buffer.
std::string DateText(std::uint32_t packed) {
    char b[16];
    std::snprintf(b, sizeof b, "%04u-%02u-%02u", 1900 + (packed >> 16), (packed >> 8) & 0xFF, packed & 0xFF);
    return b;
}

// Prints the engine's answer; true for 0.
bool PrintStatus(const char* what, std::int16_t status) {
    // This is also the status printer handed to other files through kFront and DirFront, so their
    // status lines share this format.
    poctl::PrintStatusLine(what, status, Meaning(status));
    return status == 0;
}

// Why a post-office folder named on the command line is no folder to use.
std::string NoFolder(const std::string& path) {
    // Tells a path that exists but is no folder (a plain file, say) apart from one that is
    // missing.
    return files::Exists(path) ? "not a folder" : "the folder does not exist";
}

// Every refusal that needs no engine comes before the password is read and before the engine lock
// is taken, so a refused creation leaves nothing behind.
int Create(const std::string& folder, const std::string& name, std::uint32_t size, bool service) {
    // kRefusedEarly makes Run return kExitRefused and skip --check, because no post office was
    // touched.
    if (!files::DirectoryExists(folder)) return kProgram.FailFile(folder, NoFolder(folder), kRefusedEarly);
    // Measured as the engine keeps it: the engine joins names to it.
    const std::string path = SystemFolder(folder);
    // Measured after the conversion, so a name is counted in its single-byte Windows-1252 form.
    // For example, "é" is 2 bytes in UTF-8 but counts as 1 here.
    if (path.size() > kMaxPostOfficeFolder)
        return kProgram.FailFile(folder,
                                 "the path is " + std::to_string(path.size()) + " characters; a post office's folder " +
                                     "may have at most " + std::to_string(kMaxPostOfficeFolder) + "; nothing made",
                                 kRefusedEarly);
    const std::string password = ReadPassword();
    // Checked before the engine opens, so an empty line on standard input makes nothing.
    if (password.empty()) return kProgram.Fail("an empty password is refused; nothing made", kRefusedEarly);
    // Declared before the session, so the session is destroyed first (locals end in reverse order)
    // while the lock is still held.
    EngineLockGuard lock(EngineLock());
    std::unique_ptr<CSession> session;
    // --service picks the post-office session class with its two extra arguments at 0. Otherwise a
    // plain session makes the post office.
    if (service)
        session = std::make_unique<CPostOfficeSession>(path, "poctl", 0, 0);
    else
        session = std::make_unique<CSession>(path, "poctl", 0);
    const std::int16_t status = session->CreatePostOffice(name.c_str(), password.c_str(), size);
    // What the session found in the folder is a note printed beside the status, not a separate
    // outcome. The create status line follows in every case.
    if (session->FoundAtCreation() == CSession::CreationFound::HalfMade)
        kProgram.Note(folder + ": a half-made post office (its creation did not finish) is replaced");
    else if (session->FoundAtCreation() == CSession::CreationFound::Busy)
        kProgram.Note(folder + ": another program is creating a post office there; nothing made");
    return ExitStatus(PrintStatus("create", status));
}

int Login(const std::string& folder, const std::string& name) {
    // Only the folder's existence is checked here. Unlike Create, login applies no limit on the
    // path's length.
    if (!files::DirectoryExists(folder)) return kProgram.FailFile(folder, NoFolder(folder), kRefusedEarly);
    const std::string password = ReadPassword();
    EngineLockGuard lock(EngineLock());
    CSession session(SystemFolder(folder), "poctl", 0);
    // Both notes only warn; the login is still tried, and its status tells the outcome.
    if (session.IsBeingCreated())
        kProgram.Note(folder + ": another program is creating the post office there; try again when it is done");
    else if (session.IsHalfMade())
        kProgram.Note(folder + ": a half-made post office (its creation did not finish); poctl create makes it anew");
    const std::int16_t status = session.Login(name.c_str(), password.c_str());
    if (session.LoginType() != kLoginNone) {
        // -7 and -8 keep the login: what it sees is worth showing too.
        // A value the engine refuses to give shows its status instead.
        auto shown = [](std::int16_t status, const std::string& value) {
            // For example, a UserId call answering -5 prints "user number (status -5)" in place of
            // a number.
            return status == 0 ? value : "(status " + std::to_string(status) + ")";
        };
        // Zeroed so that a refused UserId still leaves a valid empty string.
        char user[128] = {};
        std::uint32_t number = 0;
        const std::int16_t userStatus = session.UserId(&number, user, sizeof user);
        std::string office;
        // This status is ignored. A refused call leaves office empty, so the line reads "post
        // office " with nothing after it.
        session.PostOfficeName(&office);
        std::uint32_t created = 0;
        std::int32_t lifetime = 0;
        const std::int16_t createdStatus = session.CreateDate(&created);
        const std::int16_t lifetimeStatus = session.Lifetime(&lifetime);
        // All six lines are printed together, each showing either its value or its refusal.
        std::printf("login type %u\nuser number %s\npost office %s\ncreation date %s\nlifetime %s\nreclaim due %s\n",
                    session.LoginType(), shown(userStatus, std::to_string(number)).c_str(), office.c_str(),
                    shown(createdStatus, DateText(created)).c_str(),
                    shown(lifetimeStatus, std::to_string(lifetime)).c_str(), session.NeedsReclaim() ? "yes" : "no");
        // Logout runs only in this branch. When LoginType is kLoginNone, there is no login to end.
        session.Logout();
    }
    return ExitStatus(PrintStatus("login", status));
}

// The password policy's settings, in the order they are printed.
struct PolicySetting {
    // The name matched on the command line and printed in the listing.
    const char* name;
    // The settings id passed to CSettingsList, printed as eight hex digits.
    std::uint32_t id;
};
// This order is the order of the printed listing, and also the table ParsePolicyChange searches.
constexpr PolicySetting kPolicySettings[] = {
    {"policy-flag-2", kSettingPolicyFlag2},      {"change-at-next-login", kSettingChangeAtNextLogin},
    {"minimum-length", kSettingMinimumLength},   {"lifetime-days", kSettingLifetime},
    {"failed-login-limit", kSettingFailedLimit},
};

struct PolicyChange {
    // Points into kPolicySettings, which has static storage, so the pointer stays valid for the
    // whole run.
    const PolicySetting* setting;
    std::int16_t value;
};

// NAME=VALUE with a known name and a whole 16-bit number.
bool ParsePolicyChange(const std::string& text, PolicyChange* change) {
    // Splits at the first '='. For example, "minimum-length=8" gives the name "minimum-length" and
    // the value "8". A second '=' stays in the value, and strtol then stops at it.
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
    // Reset first, so a name matching no entry leaves nullptr for the check below.
    change->setting = nullptr;
    for (const PolicySetting& s : kPolicySettings)
        if (name == s.name) change->setting = &s;
    char* end = nullptr;
    // Base 10 only. An overflow clamps to LONG_MAX or LONG_MIN, which the range test then refuses.
    const long v = std::strtol(value.c_str(), &end, 10);
    // strtol on "" leaves end at the start, pointing at the terminator, so an empty value needs
    // its own test. For example, "lifetime-days=40000" fails the range test and "lifetime-days=8x"
    // fails at *end.
    if (!change->setting || value.empty() || *end || v < INT16_MIN || v > INT16_MAX) return false;
    change->value = static_cast<std::int16_t>(v);
    return true;
}

// Every change was parsed before this call, so a malformed setting never reaches the engine.
int Policy(const std::string& folder, const std::string& name, const std::vector<PolicyChange>& changes) {
    if (!files::DirectoryExists(folder)) return kProgram.FailFile(folder, NoFolder(folder), kRefusedEarly);
    const std::string password = ReadPassword();
    EngineLockGuard lock(EngineLock());
    CSession session(SystemFolder(folder), "poctl", 0);
    const std::int16_t status = session.Login(name.c_str(), password.c_str());
    // Returns kExitRefused directly, without the policy listing.
    if (status != 0) {
        // Only a clean login changes the policy (-7 and -8 keep a login).
        if (session.LoginType() != kLoginNone) session.Logout();
        PrintStatus("login", status);
        return cmdline::kExitRefused;
    }
    bool applied = true;
    {
        // Scoped in braces so the settings list is destroyed before session.Logout runs.
        CSettingsList list(&session);
        // Applied in command-line order. A refusal stops the loop, changes before it stay applied,
        // and later ones are not tried.
        for (const PolicyChange& c : changes) {
            const std::string what = std::string("set ") + c.setting->name;
            if (!PrintStatus(what.c_str(), list.SetAttribute(c.setting->id, &c.value))) {
                applied = false;
                break;
            }
        }
        // All five settings are read back after the changes, even after a refusal, so the listing
        // shows what actually holds.
        for (const PolicySetting& s : kPolicySettings) {
            std::int16_t value = 0;
            // A setting the engine will not give prints "unreadable" and does not change the exit
            // status.
            if (list.GetAttribute(s.id, &value))
                std::printf("0x%08X %s %d\n", s.id, s.name, value);
            else
                std::printf("0x%08X %s unreadable\n", s.id, s.name);
        }
    }
    session.Logout();
    // The exit status depends only on whether every requested change was accepted, not on whether
    // the reads succeeded.
    return ExitStatus(applied);
}

// ---- the directory ------------------------------------------------------------

// Logs the session in as `name` (the password from standard input), or as a
// guest for "-"; prints a failed login's status. True when logged in.
bool LogIn(CSession& session, const std::string& name) {
    // "-" takes the guest path, which reads no password, so standard input is left untouched.
    const bool guest = name == "-";
    std::int16_t status = 0;
    if (guest) {
        status = session.LoginGuest();
    } else {
        // The password is read here only for a named login, after the session already exists.
        const std::string password = ReadPassword();
        status = session.Login(name.c_str(), password.c_str());
    }
    // -7 and -8 keep a login: the directory can be read all the same.
    if (session.LoginType() != kLoginNone) return true;
    // A successful login prints nothing here; a failed one prints its status under the name of the
    // login kind tried.
    PrintStatus(guest ? "guest login" : "login", status);
    return false;
}

// What the commands in files of their own are handed.
const poctl::Front kFront{LogIn, PrintStatus, SystemFolder};

// A packed login date of 0 stands for a user who has not logged in.
std::string LoginDateText(std::uint32_t packed) { return packed == 0 ? "never" : DateText(packed); }

// The current entry of the list as one line.
std::string EntryLine(CDirectoryList& list) {
    // Every field starts at zero and every buffer empty, and the GetAttribute results are ignored.
    // An attribute that is not filled in therefore shows as 0 or as an empty text.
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
    // The type letter is printed as one character and the flags as four hex digits. Even a
    // ten-digit number leaves the head well under 64 bytes.
    std::snprintf(head, sizeof head, "%u %c 0x%04X ", number, static_cast<char>(letter), flags);
    // The parts of the line are joined with " | " separators, ending with the last login from
    // LoginDateText.
    return std::string(head) + name + " | " + address + " | " + full + " | last login " + LoginDateText(date);
}

// Declared ahead because Users uses it before its definition. Dir and options also get it through
// DirFront.
int PrintDirectory(CSession& session);

int Users(const std::string& folder, const std::string& name) {
    // WithSession logs in through kFront's LogIn, so "-" lists the directory as a guest.
    return poctl::WithSession(folder, name, kFront, PrintDirectory);
}

// Reads whatever entry the walk has the list positioned on, so EntryLine must be called between
// Next calls.
int PrintDirectory(CSession& session) {
    int result = cmdline::kExitOk;
    {
        // Scoped so the list is destroyed before the function returns its result.
        CDirectoryList list(&session);
        // A damaged chain may run round: an entry met again ends the walk.
        std::set<std::int32_t> seen;
        // First and Next give 0 when there are no more entries, which ends the walk.
        for (std::int32_t at = list.First(); at != 0; at = list.Next()) {
            // insert's second member is false for an entry already in the set. For example, a
            // chain A, B, A prints A and B, then the "comes round" line, and the exit status
            // becomes 1.
            if (!seen.insert(at).second) {
                std::printf("the chain comes round to entry 0x%X again: damaged\n", static_cast<unsigned>(at));
                result = cmdline::kExitRefused;
                break;
            }
            std::printf("%s\n", EntryLine(list).c_str());
        }
        // The engine's own count is printed next to the number of distinct entries walked, so a
        // chain that stops short or loops shows up as two different numbers.
        const std::int32_t count = list.Count();
        // When Last answers nonzero, DisplayName reads the list's current entry, which is the one
        // Last landed on.
        const std::string last = list.Last() != 0 ? list.DisplayName() : std::string("none");
        std::printf("entries %zu, count %d, last %s\n", seen.size(), count, last.c_str());
    }
    return result;
}

// The kinds of search `find` knows, as Match flags (number: by number).
bool ParseFindKind(const std::string& kind, std::uint32_t* flags, bool* byNumber) {
    *byNumber = kind == "number";
    // A number search also sets exact-name flags, but Find passes 0 as flags for a number match,
    // so these flags are never used in that case.
    if (kind == "exact" || *byNumber)
        *flags = kMatchExactName;
    else if (kind == "prefix")
        *flags = kMatchPrefix;
    else if (kind == "nearest")
        *flags = kMatchNearest;
    else
        return false;
    return true;
}

// Prints the found entry's line, or "not found"; 0 when found.
int PrintFound(CDirectoryList& list, std::int32_t found) {
    // 0 from Match or LocateIndex means nothing was found, and the exit status is kExitRefused
    // (1).
    if (found == 0) {
        std::printf("not found\n");
        return cmdline::kExitRefused;
    }
    // Reads the list's current entry, so this must follow the Match or LocateIndex call that
    // positioned it.
    std::printf("%s\n", EntryLine(list).c_str());
    return cmdline::kExitOk;
}

// `number` is the text as a number when searching by number.
int Find(const std::string& folder, const std::string& name, const std::string& text, std::uint32_t flags,
         bool byNumber, std::uint32_t number) {
    // The lambda captures by reference. WithSession runs it inside a logged-in session and hands
    // back its exit status.
    return poctl::WithSession(folder, name, kFront, [&](CSession& session) {
        CDirectoryList list(&session);
        // A number search matches kDirAttrNumber against the parsed number with flags 0. A name
        // search passes TEXT and the chosen flags.
        const std::int32_t found =
            byNumber ? list.Match(kDirAttrNumber, &number, 0) : list.Match(kDirAttrName, text.c_str(), flags);
        return PrintFound(list, found);
    });
}

int Locate(const std::string& folder, const std::string& name, std::uint32_t index) {
    return poctl::WithSession(folder, name, kFront, [&](CSession& session) {
        CDirectoryList list(&session);
        // The index counts positions in name order, and the entry found there is printed by
        // PrintFound.
        return PrintFound(list, list.LocateIndex(index));
    });
}

// The checker's report; its exit status (0 consistent, 1 leftovers, 2
// damaged or unreadable).
int Check(const std::string& folder) {
    // Takes the folder exactly as written on the command line, not as converted by SystemFolder.
    // The report is printed file by file, each under its own name.
    const std::vector<FileCheck> checks = CheckPostOfficeFolder(folder);
    for (const FileCheck& c : checks) std::printf("%s:\n%s", c.name.c_str(), FormatCheckReport(c.report).c_str());
    // The exit status comes from the worst verdict over all checked files.
    return VerdictExitStatus(WorstVerdict(checks));
}

// Runs in three stages: option validation per command, dispatch, then the optional whole-folder
// check. A UsageError thrown in either of the first two stages means no check runs.
int Run(const cmdline::Args& args) {
    const std::vector<std::string>& w = args.words();
    if (w.empty()) throw cmdline::UsageError("no command given");
    // The first word picks the command. The remaining words are positional arguments that each
    // branch counts for itself.
    const std::string& command = w[0];
    // --check asks any command for the checker's report at its end.
    const auto only = [&args](std::vector<std::string> allowed, const std::string& context) {
        allowed.push_back("--check");
        args.OnlyThese(allowed, context);
    };
    // send and draft share every option except the last: send also takes --outbox, draft takes
    // --into.
    if (command == "create" || command == "options")
        only({"--service"}, command);
    else if (command == "dir")
        only({"--service", "--deferred"}, command);
    else if (command == "compose")
        only({"--destroy", "--forward"}, command);
    else if (command == "send" || command == "draft")
        only({"--to",         "--cc",         "--third",      "--folder",
              "--container",  "--shared",     "--list",       "--shared-list",
              "--foreign",    "--drop",       "--show",       "--subject",
              "--priority",   "--receipt",    "--body",       "--times",
              "--attach-pcx", "--attach-fax", "--attach",     "--format",
              "--import",     "--kind",       "--three-part", command == "send" ? "--outbox" : "--into"},
             command);
    else if (command == "picture")
        only({"--raw"}, command);
    else if (command == "item")
        only({"--format", "--seek"}, command);
    else if (command == "export")
        only({"--request"}, command);
    else if (command == "remote-copy")
        only({"--move", "--duplicate-check"}, command);
    else if (command == "reply")
        only({"--all", "--subject-again", "--body", "--show"}, command);
    else
        only({}, command);
    // Stays 0 for check, which runs no engine command and leaves all its work to the final stage.
    int engine = 0;
    // Container commands are asked about first and handle their own words and usage errors.
    if (poctl::IsContainerCommand(command)) {
        engine = poctl::RunContainerCommand(w, kFront);
    } else if (command == "create") {
        if (w.size() < 3) throw cmdline::UsageError("create needs FOLDER and NAME");
        args.NoWordsAfter(4);
        // SIZE is optional. "create F N 500" prepares 500 entries, "create F N" prepares 0, and
        // anything outside 0 to 0xFFFFFFFF is a usage error.
        const auto size = w.size() == 4 ? cmdline::Integer(w[3], 0, 0xFFFFFFFF) : std::optional<long long>(0);
        if (!size) throw cmdline::UsageError("SIZE is a number of entries, not " + w[3]);
        engine = Create(w[1], w[2], static_cast<std::uint32_t>(*size), args.Has("--service"));
    } else if (command == "dir" || command == "options") {
        if (w.size() < 3) throw cmdline::UsageError(command + " needs FOLDER and NAME");
        if (command == "dir") args.NoWordsAfter(3);
        // Refused before any folder check, because deferred mode belongs to post-office sessions
        // only.
        if (args.Has("--deferred") && !args.Has("--service"))
            throw cmdline::UsageError("--deferred needs --service: deferred mode is a post-office session's");
        // Returns at once, so a missing folder skips --check here.
        if (!files::DirectoryExists(w[1])) return kProgram.FailFile(w[1], NoFolder(w[1]), cmdline::kExitRefused);
        const poctl::DirRequest request{w[1], w[2], args.Has("--service"), args.Has("--deferred")};
        // PrintDirectory lets dir end with the same listing users prints. The lambda forwards
        // notes to the program object.
        const poctl::DirFront front{PrintStatus, SystemFolder, PrintDirectory,
                                    [](const std::string& text) { kProgram.Note(text); }};
        // options takes the words after NAME as its settings; dir refuses extra words through
        // NoWordsAfter(3).
        engine = command == "dir" ? poctl::RunDir(request, front)
                                  : poctl::RunOptions(request, std::vector<std::string>(w.begin() + 3, w.end()), front);
    } else if (command == "login") {
        if (w.size() < 3) throw cmdline::UsageError("login needs FOLDER and NAME");
        args.NoWordsAfter(3);
        engine = Login(w[1], w[2]);
    } else if (command == "policy") {
        if (w.size() < 3) throw cmdline::UsageError("policy needs FOLDER and NAME");
        // Every setting is parsed before Policy runs. One bad word throws before any session
        // opens, so no setting is changed.
        std::vector<PolicyChange> changes(w.size() - 3);
        for (std::size_t i = 3; i < w.size(); ++i)
            if (!ParsePolicyChange(w[i], &changes[i - 3])) throw cmdline::UsageError("not a policy setting: " + w[i]);
        engine = Policy(w[1], w[2], changes);
    } else if (command == "users") {
        if (w.size() < 3) throw cmdline::UsageError("users needs FOLDER and NAME");
        args.NoWordsAfter(3);
        engine = Users(w[1], w[2]);
    } else if (command == "find") {
        if (w.size() < 4) throw cmdline::UsageError("find needs FOLDER, NAME and TEXT");
        // Allows TEXT plus an optional search kind, so five words at most.
        args.NoWordsAfter(5);
        std::uint32_t flags = kMatchExactName;
        bool byNumber = false;
        // Without a kind, the default exact name search stays in effect.
        if (w.size() == 5 && !ParseFindKind(w[4], &flags, &byNumber))
            throw cmdline::UsageError("a search is exact, prefix, nearest or number, not " + w[4]);
        std::uint32_t number = 0;
        if (byNumber) {
            // In a number search TEXT must be a whole number. "find F N 42 number" looks up entry
            // number 42, while "abc" there is a usage error.
            const auto n = cmdline::Integer(w[3], 0, 0xFFFFFFFF);
            if (!n) throw cmdline::UsageError("a number search takes a whole number, not " + w[3]);
            number = static_cast<std::uint32_t>(*n);
        }
        engine = Find(w[1], w[2], w[3], flags, byNumber, number);
    } else if (command == "locate") {
        if (w.size() < 4) throw cmdline::UsageError("locate needs FOLDER, NAME and INDEX");
        args.NoWordsAfter(4);
        // INDEX must fit 32 bits, from 0 to 0xFFFFFFFF.
        const auto index = cmdline::Integer(w[3], 0, 0xFFFFFFFF);
        if (!index) throw cmdline::UsageError("INDEX is a whole number, not " + w[3]);
        engine = Locate(w[1], w[2], static_cast<std::uint32_t>(*index));
    } else if (command == "compose") {
        if (w.size() < 4) throw cmdline::UsageError("compose needs FOLDER, NAME and a FILE");
        poctl::ComposeRequest request;
        request.folder = w[1];
        request.name = w[2];
        // Every word after NAME is a file to compose as an item, in the order given.
        request.files.assign(w.begin() + 3, w.end());
        if (args.Has("--destroy")) {
            // Outside 1 to 20 the value is a usage error. An unset --destroy leaves the request's
            // default in place.
            request.destroy = cmdline::Integer(args.Value("--destroy"), 1, 20);
            if (!request.destroy) throw cmdline::UsageError("--destroy takes an item number from 1 to 20");
        }
        // Has and Values are kept apart, so --forward can be present even with no files after it.
        request.forward = args.Has("--forward");
        request.forwardFiles = args.Values("--forward");
        // Checked after parsing, so a usage error is reported before a missing folder.
        if (!files::DirectoryExists(w[1])) return kProgram.FailFile(w[1], NoFolder(w[1]), cmdline::kExitRefused);
        // compose gets the converted folder directly, not kFront.
        engine = poctl::Compose(request, SystemFolder(w[1]));
    } else if (poctl::IsMessagesCommand(command)) {
        engine = poctl::RunMessagesCommand(w, kFront);
    } else if (poctl::IsMessageFileCommand(command)) {
        engine = poctl::RunMessageFileCommand(w, kFront);
    } else if (poctl::IsPictureCommand(command)) {
        engine = poctl::RunPictureCommand(w, args.Has("--raw"), kFront);
    } else if (poctl::IsItemCommand(command)) {
        // --format and --seek are declared Takes::Each, so they may repeat. item accepts one of
        // each, so "--format 8 --format 2" is a usage error.
        if (args.Values("--format").size() > 1 || args.Values("--seek").size() > 1)
            throw cmdline::UsageError("item takes one --format and one --seek");
        // Gives nullopt when the option is absent, so RunItemCommand can choose the item's own
        // type or start at offset 0.
        const auto one = [&args](const char* option) {
            return args.Has(option) ? std::optional<std::string>(args.Value(option)) : std::nullopt;
        };
        engine = poctl::RunItemCommand(w, one("--format"), one("--seek"), kFront);
    } else if (poctl::IsExportCommand(command)) {
        // The request stays unset when --request is not given.
        engine = poctl::RunExportCommand(
            w, args.Has("--request") ? std::optional<std::string>(args.Value("--request")) : std::nullopt, kFront);
    } else if (poctl::IsRemoteCopyCommand(command)) {
        // Both flags are plain switches for the copy.
        engine = poctl::RunRemoteCopy(w, args.Has("--move"), args.Has("--duplicate-check"), kFront);
    } else if (poctl::IsReplyCommand(command)) {
        // ParseReply handles the positional words, and the switches are filled in after it.
        poctl::ReplyRequest request = poctl::ParseReply(w);
        request.all = args.Has("--all");
        request.subjectAgain = args.Has("--subject-again");
        request.show = args.Has("--show");
        request.body = args.Value("--body");
        engine = poctl::Reply(request, kFront);
    } else if (command == "send" || command == "draft") {
        if (w.size() < 3) throw cmdline::UsageError(command + " needs FOLDER and NAME");
        // All of send's input beyond FOLDER and NAME comes through options, so any further word is
        // refused.
        args.NoWordsAfter(3);
        poctl::SendRequest r;
        r.folder = w[1];
        r.name = w[2];
        // Sequence gives the options in command-line order, so addressees are added in the order
        // given. --foreign takes words and must have exactly POSTOFFICE and TEXT.
        for (const auto& [option, values] : args.Sequence()) {
            if (option == "--foreign" && values.size() != 2)
                throw cmdline::UsageError("--foreign takes POSTOFFICE and TEXT");
            if (option == "--to" || option == "--cc" || option == "--third" || option == "--folder" ||
                option == "--container" || option == "--shared" || option == "--list" || option == "--shared-list" ||
                option == "--foreign" || option == "--drop")
                r.addressing.emplace_back(option, values);
        }
        r.show = args.Has("--show");
        r.subject = args.Value("--subject");
        if (args.Has("--priority")) {
            // A priority outside 0 to 127 is a usage error.
            r.priority = cmdline::Integer(args.Value("--priority"), 0, 127);
            if (!r.priority) throw cmdline::UsageError("--priority takes a number from 0 to 127");
        }
        r.receipt = args.Has("--receipt");
        r.body = args.Value("--body");
        // Pictures keep their option beside the file, so PCX files and fax pages stay in one list
        // in the order given.
        for (const auto& [option, values] : args.Sequence())
            if (option == "--attach-pcx" || option == "--attach-fax")
                for (const std::string& file : values) r.pictures.emplace_back(option, file);
        // Each --format is the format of the --attach before it.
        for (const auto& [option, values] : args.Sequence()) {
            if (option == "--attach") {
                // Each attached file starts as format 8, a file item.
                for (const std::string& file : values) r.attachments.push_back({file, 8});
            } else if (option == "--format") {
                // A --format with no --attach before it is refused. The tests expect "--format 8
                // --attach f" to end with the usage text.
                if (r.attachments.empty()) throw cmdline::UsageError("--format follows the --attach it is for");
                // The format applies to the latest attachment so far. For example, "--attach a
                // --attach b --format 16" gives a format 8 and b format 16, and a second --format
                // after the same --attach replaces the first.
                for (const std::string& format : values) r.attachments.back().format = poctl::ParseFormat(format);
            }
        }
        // Each --kind is the kind of the --import before it.
        for (const auto& [option, values] : args.Sequence()) {
            if (option == "--import") {
                // Each import starts as request 8 (kRequestFile), a file item.
                for (const std::string& file : values) r.imports.push_back({kRequestFile, {file}});
            } else if (option == "--kind") {
                // --kind needs a single-file import right before it. After --three-part, or with
                // no import yet, it is a usage error.
                if (r.imports.empty() || r.imports.back().request == kRequestThreePart)
                    throw cmdline::UsageError("--kind follows the --import it is for");
                for (const std::string& kind : values) {
                    if (kind != "2" && kind != "8") throw cmdline::UsageError("--kind is 2 or 8, not " + kind);
                    // For example, "--import x --kind 2" takes x in as part 0 of a three-part
                    // item; "--kind 8" keeps the file item.
                    r.imports.back().request = kind == "2" ? kRequestImportRaw : kRequestFile;
                }
            } else if (option == "--three-part") {
                // ParseThreePart turns the five words into one three-part import, placed in order
                // among the other imports.
                r.imports.push_back(poctl::ParseThreePart(values));
            }
        }
        if (args.Has("--times")) {
            // --times is limited to 1 to 10000 sends from the one message object.
            const auto times = cmdline::Integer(args.Value("--times"), 1, 10000);
            if (!times) throw cmdline::UsageError("--times takes a number from 1 to 10000");
            r.times = *times;
        }
        if (command == "draft") {
            // A draft is saved, not delivered. Without --into it goes to the "Drafts" container.
            r.store = poctl::SendRequest::Store::Draft;
            if (args.Has("--into")) {
                r.into = args.Values("--into");
                // --into must give exactly KIND and CONTAINER, and KIND must be folders or
                // containers.
                if (r.into.size() != 2) throw cmdline::UsageError("--into takes KIND and CONTAINER");
                if (r.into[0] != "folders" && r.into[0] != "containers")
                    throw cmdline::UsageError("--into takes folders or containers, not " + r.into[0]);
            }
        } else if (args.Has("--outbox")) {
            // Only send reaches here: draft's allowed options exclude --outbox.
            r.store = poctl::SendRequest::Store::Outbox;
        }
        engine = poctl::Send(r, kFront);
    } else if (command == "check") {
        if (w.size() < 2) throw cmdline::UsageError("check needs FOLDER");
        // check does no work in this stage. engine stays 0 and the report below gives the exit
        // status.
        args.NoWordsAfter(2);
    } else {
        throw cmdline::UsageError("unknown command " + command);
    }
    // The command refused before touching the engine, so no check runs, even with --check.
    if (engine == kRefusedEarly) return cmdline::kExitRefused;
    // Without --check, the command's own status is the exit status.
    if (command != "check" && !args.Has("--check")) return engine;
    // A folder that has vanished by check time counts as damaged (exit status 2), not as a
    // refusal.
    if (!files::DirectoryExists(w[1])) return kProgram.FailFile(w[1], NoFolder(w[1]), cmdline::kExitDamaged);
    int check = Check(w[1]);
    // A remote copy touched a second post office.
    if (poctl::IsRemoteCopyCommand(command) && w[6] != w[1]) check = std::max(check, Check(w[6]));
    // The worse of the two statuses wins. For example, a refused command (1) with a consistent
    // check (0) exits 1, and a damaged folder (2) exits 2 whatever the command answered.
    return std::max(check, engine);
}

}  // namespace

int main(int argc, char** argv) {
    // The whole run is a lambda handed to the program object, which turns its return value into
    // the exit status.
    return kProgram.Run([&] {
        // The commands' options.
        const cmdline::ParseRules rules{{{"--destroy", cmdline::Takes::One},
                                         {"--forward", cmdline::Takes::Words},
                                         {"--service", cmdline::Takes::Nothing},
                                         {"--deferred", cmdline::Takes::Nothing},
                                         {"--to", cmdline::Takes::Each},
                                         {"--cc", cmdline::Takes::Each},
                                         {"--third", cmdline::Takes::Each},
                                         {"--list", cmdline::Takes::Each},
                                         {"--shared-list", cmdline::Takes::Each},
                                         {"--foreign", cmdline::Takes::Words},
                                         {"--drop", cmdline::Takes::Each},
                                         {"--show", cmdline::Takes::Nothing},
                                         {"--folder", cmdline::Takes::Each},
                                         {"--container", cmdline::Takes::Each},
                                         {"--shared", cmdline::Takes::Each},
                                         {"--subject", cmdline::Takes::One},
                                         {"--priority", cmdline::Takes::One},
                                         {"--receipt", cmdline::Takes::Nothing},
                                         {"--body", cmdline::Takes::One},
                                         {"--times", cmdline::Takes::One},
                                         {"--attach-pcx", cmdline::Takes::Each},
                                         {"--attach-fax", cmdline::Takes::Each},
                                         {"--raw", cmdline::Takes::Nothing},
                                         {"--attach", cmdline::Takes::Each},
                                         {"--format", cmdline::Takes::Each},
                                         {"--seek", cmdline::Takes::Each},
                                         {"--all", cmdline::Takes::Nothing},
                                         {"--subject-again", cmdline::Takes::Nothing},
                                         {"--import", cmdline::Takes::Each},
                                         {"--kind", cmdline::Takes::Each},
                                         {"--three-part", cmdline::Takes::Words},
                                         {"--request", cmdline::Takes::One},
                                         {"--outbox", cmdline::Takes::Nothing},
                                         {"--into", cmdline::Takes::Words},
                                         {"--move", cmdline::Takes::Nothing},
                                         {"--check", cmdline::Takes::Nothing},
                                         {"--duplicate-check", cmdline::Takes::Nothing}}};
        // Options are parsed once, for all commands. Run then narrows them per command.
        const cmdline::Args args = cmdline::Parse(cmdline::Arguments(argc, argv), rules);
        // Help returns before the engine is set up or the end hook installed.
        if (args.help()) return kProgram.Help();
        // The engine is linked in, not loaded: the date and time settings
        // its library reads when a host loads it are read here, so the log
        // both write has one format.
        ReadIntlSettings();
        // Installed before Run, so a fatal end inside any command reaches the catch below instead
        // of ending the process.
        SetProcessEndHook(&ThrowOnEnd);
        try {
            return Run(args);
        } catch (const EngineEnded& e) {
            // Word 1 is FOLDER for every command that has one, and the note names it with the
            // fatal status and its meaning.
            kProgram.Note(args.words()[1] + ": the engine ended on a fatal error " + std::to_string(e.status) + " (" +
                          poctl::FatalMeaning(e.status) + ")");
            // The report is printed only for --check, and its verdict is discarded. A fatal end
            // always exits with kExitDamaged.
            if (args.Has("--check")) (void)Check(args.words()[1]);
            return cmdline::kExitDamaged;
        }
    });
}
