/*
 * Runs poctl's `dir` and `options` commands against one post office folder under the engine lock.
 * Both log in with a password taken from the first line of standard input, so any action lines
 * must come after it. RunDir splits each later line on tabs and hands the fields to Actions::Run,
 * which applies one directory change through a CDirectoryList on the admin session and prints that
 * change's status through the DirFront. After the admin logout, a fresh guest session prints the
 * directory as it now stands, and the exit status needs every action and that listing to succeed.
 * RunOptions checks every setting before it locks or logs in, then applies the switches and prints
 * them as read back.
 */
#include "tools/poctl/poctl_directory.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "postoffice/api/logout_work.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/storage/engine.h"
#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice::poctl {
namespace {

// A service request gets a CPostOfficeSession, with 1 passed for deferred mode; any other request
// gets an ordinary CSession. Both open the folder as systemPath converts it.
std::unique_ptr<CSession> MakeSession(const DirRequest& request, const DirFront& front) {
    const std::string path = front.systemPath(request.folder);
    if (request.service) return std::make_unique<CPostOfficeSession>(path, "poctl", 0, request.deferred ? 1 : 0);
    return std::make_unique<CSession>(path, "poctl", 0);
}

// Splits at every tab and keeps empty fields: "password\tBoss\t" gives {"password", "Boss", ""},
// which is three fields. A line with no tab gives one field, because the vector starts with one
// empty string.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// At end of input this returns an empty string, so a missing password line still attempts a login,
// with an empty password. A trailing carriage return is dropped, so input with CRLF line ends
// reads the same.
std::string ReadLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Success is judged by whether the session got a login type, not by the status value. The status
// is printed only when the login fails.
bool LogInAdmin(CSession& session, const std::string& name, const DirFront& front) {
    const std::string password = ReadLine();
    const std::int16_t status = session.Login(name.c_str(), password.c_str());
    if (session.LoginType() != kLoginNone) return true;
    front.printStatus("login", status);
    return false;
}

// One action of a line: its status (-14 for a name not in the directory).
class Actions {
public:
    // The list works through the same session that logged in. session_ is kept so that update-text
    // can read that session's logout queue.
    Actions(CSession& session, const DirFront& front) : session_(session), list_(&session), front_(front) {}

    // False for a line that is no action (told on standard error).
    bool Run(const std::vector<std::string>& f, int line, bool* ok) {
        // need counts the action itself as a field, so its message subtracts one: add takes 3 to 5
        // fields and is reported as "takes 2 to 4 fields".
        const std::string& action = f[0];
        auto need = [&](std::size_t least, std::size_t most) {
            if (f.size() >= least && f.size() <= most) return true;
            front_.note("line " + std::to_string(line) + ": " + action + " takes " + std::to_string(least - 1) +
                        (most > least ? " to " + std::to_string(most - 1) : std::string()) + " fields");
            return false;
        };
        std::int16_t status = 0;
        if (action == "add") {
            if (!need(3, 5)) return false;
            // A type must be exactly one character, so an empty field or "LL" is refused before
            // the engine is called.
            if (f[2].size() != 1) {
                front_.note("line " + std::to_string(line) + ": a type is one letter, not " + f[2]);
                return false;
            }
            // The fourth and fifth fields are optional and become empty strings when they are
            // absent.
            status = MeDirCreate(&list_, f[1].c_str(), static_cast<std::uint8_t>(f[2][0]),
                                 f.size() > 4 ? f[4].c_str() : "", f.size() > 3 ? f[3].c_str() : "", "");
        } else if (action == "rename") {
            if (!need(3, 3)) return false;
            // OnEntry both tests for the name and moves the list onto that entry, so SetAttribute
            // acts on the matched entry. An unknown name gives kNotFound (-14) and changes
            // nothing.
            status = OnEntry(f[1]) ? list_.SetAttribute(kDirAttrName, f[2].c_str()) : kNotFound;
        } else if (action == "type") {
            if (!need(3, 3)) return false;
            if (f[2].size() != 1) {
                front_.note("line " + std::to_string(line) + ": a type is one letter, not " + f[2]);
                return false;
            }
            // The letter is widened to a 16-bit value and passed by its address, while the text
            // attributes are passed as C strings.
            const std::uint16_t letter = static_cast<std::uint8_t>(f[2][0]);
            status = OnEntry(f[1]) ? list_.SetAttribute(kDirAttrTypeLetter, &letter) : kNotFound;
        } else if (action == "address" || action == "address-text" || action == "comments" || action == "password") {
            // The value field is optional, so "password\tBoss" and "password\tBoss\t" both pass an
            // empty value. The test shows that an empty password answers -1.
            if (!need(2, 3)) return false;
            const std::uint32_t id = action == "address"        ? kDirAttrShownAddress
                                     : action == "address-text" ? kDirAttrAddressText
                                     : action == "comments"     ? kDirAttrComments
                                                                : kDirAttrPassword;
            const std::string value = f.size() > 2 ? f[2] : std::string();
            status = OnEntry(f[1]) ? list_.SetAttribute(id, value.c_str()) : kNotFound;
        } else if (action == "delete") {
            if (!need(2, 2)) return false;
            status = OnEntry(f[1]) ? list_.Destroy() : kNotFound;
        } else if (action == "update-text") {
            // With a path field, the change text goes to that file; without one, it is printed on
            // standard output.
            if (!need(1, 2)) return false;
            CDirectory& directory = list_.Directory();
            if (f.size() == 2) {
                // Put in place whole, or the file there is kept as it was.
                files::Replacement out = files::Replacement::Begin(f[1]);
                // A failed Begin and a failed Commit both turn the status into -1, even when the
                // write itself answered 0.
                status = out ? directory.WriteChangeFile(out.file()) : -1;
                if (status == 0 && !out.Commit()) status = -1;
            } else {
                const std::string text = directory.ChangeText();
                std::fwrite(text.data(), 1, text.size(), stdout);
                // When the logout queue holds no changes, the status is -1 even though the text
                // was printed. The test reads this as "nothing logged".
                status = session_.LogoutQueue().ChangeCount() == 0 ? -1 : 0;
            }
            *ok = front_.printStatus(action.c_str(), status) && *ok;
            // The status is printed and the method returns here because the shared print below
            // reads f[1], and a one-field update-text line has none.
            return true;
        } else {
            // An unknown action returns false, and RunDir then marks the whole run as failed while
            // the remaining lines still run.
            front_.note("line " + std::to_string(line) + ": not an action: " + action);
            return false;
        }
        // The password itself is never printed.
        *ok = front_.printStatus((action + " " + f[1]).c_str(), status) && *ok;
        // A failed status clears *ok but still returns true. This keeps a refused action, which is
        // counted once, apart from a malformed line.
        return true;
    }

private:
    // Match returns nonzero on an exact name match and leaves the list positioned on that entry.
    bool OnEntry(const std::string& name) { return list_.Match(kDirAttrName, name.c_str(), kMatchExactName) != 0; }

    CSession& session_;
    CDirectoryList list_;
    // Only a reference is held, so the DirFront must outlive these Actions.
    const DirFront& front_;
};

}  // namespace

int RunDir(const DirRequest& request, const DirFront& front) {
    // The lock is held for the whole command, including the guest listing after the admin logout.
    EngineLockGuard lock(EngineLock());
    std::unique_ptr<CSession> session = MakeSession(request, front);
    // A refused login ends the command before any action line is read.
    if (!LogInAdmin(*session, request.name, front)) return cmdline::kExitRefused;
    bool ok = true;
    {
        // The Actions, with their directory list, live inside this block, so they are destroyed
        // before the session logs out.
        Actions actions(*session, front);
        std::string line;
        for (int n = 2; std::getline(std::cin, line); ++n) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            const std::vector<std::string> fields = Fields(line);
            if (!actions.Run(fields, n, &ok)) ok = false;
        }
    }
    session->Logout();
    // The directory as it is now, read through a fresh guest session.
    std::unique_ptr<CSession> reader =
        MakeSession(DirRequest{request.folder, request.name, request.service, false}, front);
    // If the guest login fails, listed stays 1 and the exit status reports failure.
    int listed = 1;
    if (reader->LoginGuest() == 0) {
        listed = front.printDirectory(*reader);
        reader->Logout();
    }
    // ok and the listing's result together give 0 only when every action and the listing
    // succeeded.
    return ExitStatus(ok && listed == 0);
}

int RunOptions(const DirRequest& request, const std::vector<std::string>& settings, const DirFront& front) {
    // -1 marks a switch that was not named on the command line.
    int automatic = -1, reporting = -1;
    for (const std::string& s : settings) {
        const std::size_t eq = s.find('=');
        // A setting without '=' gets an empty value, so the check below rejects it.
        const std::string key = s.substr(0, eq), value = eq == std::string::npos ? std::string() : s.substr(eq + 1);
        if ((key != "auto-update" && key != "reporting") || (value != "on" && value != "off"))
            throw cmdline::UsageError("an option is auto-update=on|off or reporting=on|off, not " + s);
        (key == "auto-update" ? automatic : reporting) = value == "on" ? 1 : 0;
    }
    EngineLockGuard lock(EngineLock());
    std::unique_ptr<CSession> session = MakeSession(request, front);
    if (!LogInAdmin(*session, request.name, front)) return cmdline::kExitRefused;
    // A user who is not an administrator logs in but is refused here; the test expects -13.
    const std::int16_t status = SetUpdateOptions(*session, automatic, reporting);
    const bool ok = front.printStatus("options", status);
    int a = 0, r = 0;
    // The switches are printed as read back after the attempt, even when setting them failed.
    if (ReadUpdateOptions(*session, &a, &r) == 0)
        std::printf("auto-update %s\nreporting %s\n", a ? "on" : "off", r ? "on" : "off");
    session->Logout();
    return ExitStatus(ok);
}

}  // namespace orvo::postoffice::poctl
