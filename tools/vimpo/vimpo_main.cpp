// vimpo: sets up and looks into the simulated post office behind the VIM
// library stand-in (platform/standins/vim), through the library itself (see
// kProgram's usage). Passwords are never printed.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/vim/defaults.h"
#include "platform/standins/vim/post_office.h"

namespace {

using namespace orvo;
using vim::PostOffice;

// The usage text below is what Help prints, and the wrong-command-line test expects it, starting
// "usage: vimpo create", alongside exit status 2.
const cmdline::Program kProgram(
    "vimpo",
    "usage: vimpo create [PATH] [--gateway WORD] [--default-user NAME]\n"
    "       vimpo add-user NAME [--display TEXT]   (password: first line of standard input)\n"
    "       vimpo add-entry BOOK NAME ADDRESS\n"
    "       vimpo deliver --to USER [--from A] [--subject S] [--body T] [--attach FILE]...\n"
    "       vimpo list USER [--folder F]\n"
    "       vimpo gateway\n"
    "Options of every command but create: --po PATH (the post office; else the default one).\n"
    "\n"
    "create makes a post office (PATH: \"<data root>/vim/postoffice\") and makes\n"
    "it, with the user, the VIM library's default session. list prints a folder\n"
    "(\"Inbox\" by default); gateway the gateway queue and the undeliverable list.\n"
    "--attach may come more than once; every other option once.\n"
    "Exit status: 0 done; 1 something failed (a damaged store file is named with\n"
    "the reason, and never rewritten); 2 a wrong command line.\n");

using cmdline::Args;
using cmdline::Takes;
using cmdline::UsageError;

// An absent option comes back as the fallback, which is empty unless given, so callers treat "not
// given" and "given as empty" alike by testing empty().
std::string Opt(const Args& a, const std::string& name, const std::string& fallback = {}) {
    return a.Value(name, fallback);
}

// Terminal texts are UTF-8; the post office keeps Windows-1252.
std::string In(const std::string& s) { return text::Utf8ToAnsi(s); }
// Text from the command line passes through In before it reaches the post office, and text read
// from the store passes through Out before it is printed; words echoed straight back from the
// command line skip the round trip.
std::string Out(const std::string& s) { return text::AnsiToUtf8(s); }

// A --po path wins; otherwise the path saved by create as the session default is used. Find yields
// nothing when no post office is there, and that becomes a failure that points the user at create.
PostOffice OpenPostOffice(const Args& a) {
    std::string path = Opt(a, "--po");
    if (path.empty()) path = vim::ReadSessionDefaults().path;
    auto po = PostOffice::Find(path);
    if (!po) throw std::runtime_error("no post office at " + path + " (vimpo create makes one)");
    return *po;
}

// The display name is shown in parentheses only when it adds something. For example, display
// "Alice Adams" with address "alice" gives "alice (Alice Adams)", while an empty display, or "BOB"
// against "bob", gives the bare address.
std::string Shown(const vim::store::Address& a) {
    const bool bare = a.display.empty() || text::EqualsNoCase(a.display, a.address);
    return bare ? Out(a.address) : Out(a.address) + " (" + Out(a.display) + ")";
}

// The date word holds the year in its upper 16 bits, then the month and day in one byte each. The
// time word holds the hour, minute and second in its top three bytes; for example, 0x0E1E0500
// gives 14:30:05.
std::string DateText(std::uint32_t date, std::uint32_t time) {
    if (date == vim::store::kNoDate) return "no date";
    char buf[64];
    // A missing time still prints the date, with 00:00:00 in place of the time.
    const unsigned h = time == vim::store::kNoDate ? 0 : time >> 24,
                   m = time == vim::store::kNoDate ? 0 : (time >> 16) & 0xFF,
                   s = time == vim::store::kNoDate ? 0 : (time >> 8) & 0xFF;
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", date >> 16, (date >> 8) & 0xFF, date & 0xFF, h, m,
                  s);
    return buf;
}

// Prints a count line with "message" or "messages", then one block per message. Recipients are
// grouped in the fixed order To, Cc, Bcc, each group joined with "; ", and a group with no
// recipients prints no line.
void Print(const std::string& title, const std::vector<vim::store::Message>& ms) {
    std::cout << title << ": " << ms.size() << (ms.size() == 1 ? " message\n" : " messages\n");
    // m.priority indexes this table directly, so 0, 1 and 2 read as low, normal and high.
    static const char* kPriority[] = {"low", "normal", "high"};
    for (const vim::store::Message& m : ms) {
        std::cout << "#" << m.number << ((m.flags & vim::store::kFlagUnread) ? " unread " : " read ")
                  << DateText(m.date, m.time) << "\n";
        std::cout << "  From: " << Shown(m.sender) << "\n";
        std::cout << "  Subject: " << Out(m.subject) << "\n";
        for (auto [cls, label] : {std::pair{vim::store::kClassTo, "To"}, std::pair{vim::store::kClassCc, "Cc"},
                                  std::pair{vim::store::kClassBcc, "Bcc"}}) {
            std::string line;
            for (const vim::store::Recipient& r : m.recipients)
                if (r.cls == cls) line += (line.empty() ? "" : "; ") + Shown(r.who);
            if (!line.empty()) std::cout << "  " << label << ": " << line << "\n";
        }
        std::cout << "  Priority: " << kPriority[m.priority] << "\n";
        // A note's content is never printed, only its size; an attachment shows its name and size.
        for (const vim::store::Item& it : m.items) {
            if (it.type == vim::store::kItemNote)
                std::cout << "  Note: " << it.data.size() << " bytes\n";
            else
                std::cout << "  Attachment: " << Out(it.name) << " (" << it.data.size() << " bytes)\n";
        }
    }
}

// Every file the store refused is reported on standard error, while whatever could be read has
// already been printed. Any refusal makes the status kExitRefused, which the damaged-file test
// expects to be 1.
int Refused(const std::vector<std::string>& refused) {
    for (const std::string& r : refused) std::cerr << "vimpo: refused " << r << "\n";
    return refused.empty() ? cmdline::kExitOk : cmdline::kExitRefused;
}

// The user name is checked before PostOffice::Create, so a bad --default-user leaves nothing made.
// The session default keeps the user name as typed, not converted by In.
int Create(const Args& a) {
    const std::string path = a.words().empty() ? PostOffice::DefaultPath() : files::FullPath(a.words()[0]);
    const std::string user = Opt(a, "--default-user");
    if (!user.empty() && !PostOffice::ValidUserName(In(user))) throw std::invalid_argument("no user name: " + user);
    PostOffice po = PostOffice::Create(path, In(Opt(a, "--gateway")));
    vim::WriteSessionDefaults({po.path(), user});
    std::cout << "Created the post office " << po.path() << "\n";
    std::cout << "Default session: " << po.path() << (user.empty() ? ", no user" : ", user " + user) << "\n";
    return 0;
}

// The password is the first line of standard input, with a trailing CR dropped so CRLF input gives
// the same password. An empty line gives an empty password, and the password is never echoed.
int AddUser(const Args& a) {
    PostOffice po = OpenPostOffice(a);
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    const std::string display = Opt(a, "--display");
    po.AddUser(In(a.words()[0]), In(display), In(password));
    std::cout << "Added the user " << a.words()[0] << (display.empty() ? "" : " (" + display + ")") << "\n";
    return 0;
}

// kCommands fixes the word count at exactly three: the book, the name and the address.
int AddEntry(const Args& a) {
    const std::vector<std::string>& w = a.words();
    PostOffice po = OpenPostOffice(a);
    po.AddEntry(In(w[0]), In(w[1]), In(w[2]));
    std::cout << "Added " << w[1] << " <" << w[2] << "> to the book " << w[0] << "\n";
    return 0;
}

// FindUser matches without regard to case (the tests deliver to "BOB"), and the stored user->name
// is used from then on. An unreadable attachment throws before anything is filed, so a failed
// delivery files nothing.
int Deliver(const Args& a) {
    PostOffice po = OpenPostOffice(a);
    const std::string to = In(Opt(a, "--to"));
    auto user = po.FindUser(to);
    if (!user) throw std::invalid_argument("no user " + Opt(a, "--to"));
    vim::store::Message m;
    m.flags = vim::store::kFlagUnread;
    m.sender = {"", In(Opt(a, "--from", "postmaster"))};
    m.subject = In(Opt(a, "--subject"));
    m.recipients.push_back({vim::store::kClassTo, {user->display, user->name}});
    const clock::LocalTime t = clock::LocalNow();
    m.date = vim::store::DateWord(t.year, t.month, t.day);
    m.time = vim::store::TimeWord(t.hour, t.minute, t.second);
    // Has is used rather than an empty check, so an explicit empty --body still adds a zero-byte
    // note.
    if (a.Has("--body")) m.items.push_back({vim::store::kItemNote, "", In(Opt(a, "--body"))});
    for (const std::string& file : a.Values("--attach")) {
        std::string data;
        if (!files::ReadWholeFile(file, &data))
            throw std::runtime_error(file + ": " + files::ErrorText(files::GetLastError()));
        m.items.push_back({vim::store::kItemAttachment, In(text::FileNamePart(file)), std::move(data)});
    }
    // The store assigns the message number. Eight deliveries running at once get the numbers 1 to
    // 8 with no gap and no repeat, as the concurrency test checks.
    auto filed = po.File(user->name, vim::kInbox, {std::move(m)});
    std::cout << "Delivered message #" << filed.front().number << " to the Inbox of " << Out(user->name) << "\n";
    return 0;
}

// FindContainer returns the folder's stored name, so "--folder inbox" lists and titles "Inbox". A
// folder that does not exist is a failure, not an empty list.
int List(const Args& a) {
    PostOffice po = OpenPostOffice(a);
    auto user = po.FindUser(In(a.words()[0]));
    if (!user) throw std::invalid_argument("no user " + a.words()[0]);
    const std::string folder = In(Opt(a, "--folder", vim::kInbox));
    auto stored = po.FindContainer(user->name, folder);
    if (!stored) throw std::invalid_argument(Out(user->name) + " has no folder " + Out(folder));
    std::vector<std::string> refused;
    auto ms = po.List(user->name, *stored, &refused);
    Print(Out(*stored) + " of " + Out(user->name), ms);
    return Refused(refused);
}

// Both lists share one refused vector, so damage in either still prints both lists before the
// status becomes kExitRefused.
int Gateway(const Args& a) {
    PostOffice po = OpenPostOffice(a);
    std::vector<std::string> refused;
    Print("Gateway queue (gateway word \"" + Out(po.ReadDirectory().gateway) + "\")", po.GatewayQueue(&refused));
    Print("Undeliverable", po.Undeliverable(&refused));
    return Refused(refused);
}

// A command: its options and how many words it takes.
struct Command {
    const char* name;
    std::vector<cmdline::Option> options;
    // These are the bounds on the words that follow the command name; deliver takes none, since
    // its recipient is an option.
    std::size_t minWords, maxWords;
    int (*run)(const Args&);
};

// Commands are matched by exact name. An option not listed for a command is a usage error, and an
// option marked Takes::One given twice is refused rather than keeping the last value.
const Command kCommands[] = {
    {"create", {{"--gateway", Takes::One}, {"--default-user", Takes::One}}, 0, 1, &Create},
    {"add-user", {{"--display", Takes::One}, {"--po", Takes::One}}, 1, 1, &AddUser},
    {"add-entry", {{"--po", Takes::One}}, 3, 3, &AddEntry},
    {"deliver",
     {{"--to", Takes::One},
      {"--from", Takes::One},
      {"--subject", Takes::One},
      {"--body", Takes::One},
      {"--attach", Takes::Each},
      {"--po", Takes::One}},
     0,
     0,
     &Deliver},
    {"list", {{"--folder", Takes::One}, {"--po", Takes::One}}, 1, 1, &List},
    {"gateway", {{"--po", Takes::One}}, 0, 0, &Gateway},
};

// The first parse knows no options; its first word picks the command, and top.rest() is parsed
// again with that command's own options.
int Run(const std::vector<std::string>& argv) {
    const Args top = cmdline::Parse(argv, {{}, 1});
    if (top.help()) return kProgram.Help();
    if (top.words().empty()) throw UsageError("no command given");
    const std::string& name = top.words()[0];
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (name == c.name) command = &c;
    if (!command) throw UsageError("unknown command " + name);
    const Args a = cmdline::Parse(top.rest(), {command->options});
    if (a.help()) return kProgram.Help();
    // Every usage check comes before install::Ensure and the command itself, so a wrong command
    // line exits 2 without touching any files.
    if (a.words().size() < command->minWords) throw UsageError(name + " needs more words");
    a.NoWordsAfter(command->maxWords);
    // The --to check sits here rather than in Deliver so that a missing --to is a usage error
    // (status 2), not a failure.
    if (name == "deliver" && Opt(a, "--to").empty()) throw UsageError("deliver needs --to");
    install::Ensure();
    return command->run(a);
}

}  // namespace

int main(int argc, char** argv) {
    return kProgram.Run([&] {
        try {
            return Run(cmdline::Arguments(argc, argv));
        } catch (const vim::store::Damaged& e) {
            return kProgram.Fail("refused " + e.file() + ": " + e.reason());
        }
    });
}
