// vimpo: sets up and looks into the simulated post office behind the VIM
// library stand-in (platform/suite/vim), through the library itself.
//
//   vimpo create [PATH] [--gateway WORD] [--default-user NAME]
//       makes a post office (PATH: "<data root>/vim/postoffice") and makes
//       it, with the user, the VIM library's default session
//   vimpo add-user NAME [--display TEXT]      password: first line of stdin
//   vimpo add-entry BOOK NAME ADDRESS
//   vimpo deliver --to USER [--from A] [--subject S] [--body T] [--attach FILE]...
//   vimpo list USER [--folder F]              (F: "Inbox")
//   vimpo gateway                             the gateway queue and the
//                                             undeliverable list
//
// Every command but create works on the default session's post office, or
// on the one `--po PATH` names. Exit status 0; 1 when something failed
// (a damaged store file is named with the reason, and never rewritten);
// 2 for a wrong command line. Passwords are never printed.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/files/files.h"
#include "platform/suite/install/install.h"
#include "platform/suite/vim/defaults.h"
#include "platform/suite/vim/post_office.h"
#include "platform/text/text.h"

namespace {

using namespace orvo;
using vim::PostOffice;

int Usage() {
    std::fprintf(stderr,
                 "usage: vimpo create [PATH] [--gateway WORD] [--default-user NAME]\n"
                 "       vimpo add-user NAME [--display TEXT]   (password: first line of standard input)\n"
                 "       vimpo add-entry BOOK NAME ADDRESS\n"
                 "       vimpo deliver --to USER [--from A] [--subject S] [--body T] [--attach FILE]...\n"
                 "       vimpo list USER [--folder F]\n"
                 "       vimpo gateway\n"
                 "Options of every command but create: --po PATH (the post office; else the default one).\n");
    return 2;
}

struct Args {
    std::vector<std::string> words;                    // positional
    std::map<std::string, std::vector<std::string>> opts;  // --name value
};

// Splits the arguments; none for an option without its value or one the
// command does not take.
std::optional<Args> Parse(int argc, char** argv, int from, const std::vector<std::string>& known) {
    Args a;
    for (int i = from; i < argc; ++i) {
        std::string w = argv[i];
        if (w.rfind("--", 0) == 0) {
            if (std::find(known.begin(), known.end(), w) == known.end() || i + 1 >= argc) return std::nullopt;
            a.opts[w].push_back(argv[++i]);
        } else {
            a.words.push_back(w);
        }
    }
    return a;
}

std::string Opt(const Args& a, const std::string& name, const std::string& fallback = {}) {
    auto it = a.opts.find(name);
    return it == a.opts.end() ? fallback : it->second.back();
}

// Terminal texts are UTF-8; the post office keeps Windows-1252.
std::string In(const std::string& s) { return text::Utf8ToAnsi(s); }
std::string Out(const std::string& s) { return text::AnsiToUtf8(s); }

PostOffice OpenPostOffice(const Args& a) {
    std::string path = Opt(a, "--po");
    if (path.empty()) path = vim::ReadSessionDefaults().path;
    auto po = PostOffice::Find(path);
    if (!po) throw std::runtime_error("no post office at " + path + " (vimpo create makes one)");
    return *po;
}

std::string Shown(const vim::store::Address& a) {
    const bool bare = a.display.empty() || text::EqualsNoCase(a.display, a.address);
    return bare ? Out(a.address) : Out(a.address) + " (" + Out(a.display) + ")";
}

std::string DateText(std::uint32_t date, std::uint32_t time) {
    if (date == vim::store::kNoDate) return "no date";
    char buf[64];
    const unsigned h = time == vim::store::kNoDate ? 0 : time >> 24, m = time == vim::store::kNoDate ? 0 : (time >> 16) & 0xFF,
                   s = time == vim::store::kNoDate ? 0 : (time >> 8) & 0xFF;
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", date >> 16, (date >> 8) & 0xFF, date & 0xFF, h, m, s);
    return buf;
}

void Print(const std::string& title, const std::vector<vim::store::Message>& ms) {
    std::cout << title << ": " << ms.size() << (ms.size() == 1 ? " message\n" : " messages\n");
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
        for (const vim::store::Item& it : m.items) {
            if (it.type == vim::store::kItemNote)
                std::cout << "  Note: " << it.data.size() << " bytes\n";
            else
                std::cout << "  Attachment: " << Out(it.name) << " (" << it.data.size() << " bytes)\n";
        }
    }
}

int Refused(const std::vector<std::string>& refused) {
    for (const std::string& r : refused) std::cerr << "vimpo: refused " << r << "\n";
    return refused.empty() ? 0 : 1;
}

int Create(int argc, char** argv) {
    auto a = Parse(argc, argv, 2, {"--gateway", "--default-user"});
    if (!a || a->words.size() > 1) return Usage();
    const std::string path = a->words.empty() ? PostOffice::DefaultPath() : files::FullPath(a->words[0]);
    const std::string user = Opt(*a, "--default-user");
    if (!user.empty() && !PostOffice::ValidUserName(In(user))) throw std::invalid_argument("no user name: " + user);
    PostOffice po = PostOffice::Create(path, In(Opt(*a, "--gateway")));
    vim::WriteSessionDefaults({po.path(), user});
    std::cout << "Created the post office " << po.path() << "\n";
    std::cout << "Default session: " << po.path() << (user.empty() ? ", no user" : ", user " + user) << "\n";
    return 0;
}

int AddUser(int argc, char** argv) {
    auto a = Parse(argc, argv, 2, {"--display", "--po"});
    if (!a || a->words.size() != 1) return Usage();
    PostOffice po = OpenPostOffice(*a);
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    const std::string display = Opt(*a, "--display");
    po.AddUser(In(a->words[0]), In(display), In(password));
    std::cout << "Added the user " << a->words[0] << (display.empty() ? "" : " (" + display + ")") << "\n";
    return 0;
}

int AddEntry(int argc, char** argv) {
    auto a = Parse(argc, argv, 2, {"--po"});
    if (!a || a->words.size() != 3) return Usage();
    PostOffice po = OpenPostOffice(*a);
    po.AddEntry(In(a->words[0]), In(a->words[1]), In(a->words[2]));
    std::cout << "Added " << a->words[1] << " <" << a->words[2] << "> to the book " << a->words[0] << "\n";
    return 0;
}

int Deliver(int argc, char** argv) {
    auto a = Parse(argc, argv, 2, {"--to", "--from", "--subject", "--body", "--attach", "--po"});
    if (!a || !a->words.empty() || Opt(*a, "--to").empty()) return Usage();
    PostOffice po = OpenPostOffice(*a);
    const std::string to = In(Opt(*a, "--to"));
    auto user = po.FindUser(to);
    if (!user) throw std::invalid_argument("no user " + Opt(*a, "--to"));
    vim::store::Message m;
    m.flags = vim::store::kFlagUnread;
    m.sender = {"", In(Opt(*a, "--from", "postmaster"))};
    m.subject = In(Opt(*a, "--subject"));
    m.recipients.push_back({vim::store::kClassTo, {user->display, user->name}});
    const clock::LocalTime t = clock::LocalNow();
    m.date = vim::store::DateWord(t.year, t.month, t.day);
    m.time = vim::store::TimeWord(t.hour, t.minute, t.second);
    if (a->opts.count("--body")) m.items.push_back({vim::store::kItemNote, "", In(Opt(*a, "--body"))});
    if (auto it = a->opts.find("--attach"); it != a->opts.end()) {
        for (const std::string& file : it->second) {
            std::string data;
            if (!files::ReadWholeFile(file, &data))
                throw std::runtime_error("cannot read " + file + ": " + files::ErrorText(files::GetLastError()));
            m.items.push_back({vim::store::kItemAttachment, In(text::FileNamePart(file)), std::move(data)});
        }
    }
    auto filed = po.File(user->name, vim::kInbox, {std::move(m)});
    std::cout << "Delivered message #" << filed.front().number << " to the Inbox of " << Out(user->name) << "\n";
    return 0;
}

int List(int argc, char** argv) {
    auto a = Parse(argc, argv, 2, {"--folder", "--po"});
    if (!a || a->words.size() != 1) return Usage();
    PostOffice po = OpenPostOffice(*a);
    auto user = po.FindUser(In(a->words[0]));
    if (!user) throw std::invalid_argument("no user " + a->words[0]);
    const std::string folder = In(Opt(*a, "--folder", vim::kInbox));
    auto stored = po.FindContainer(user->name, folder);
    if (!stored) throw std::invalid_argument(Out(user->name) + " has no folder " + Out(folder));
    std::vector<std::string> refused;
    auto ms = po.List(user->name, *stored, &refused);
    Print(Out(*stored) + " of " + Out(user->name), ms);
    return Refused(refused);
}

int Gateway(int argc, char** argv) {
    auto a = Parse(argc, argv, 2, {"--po"});
    if (!a || !a->words.empty()) return Usage();
    PostOffice po = OpenPostOffice(*a);
    std::vector<std::string> refused;
    Print("Gateway queue (gateway word \"" + Out(po.ReadDirectory().gateway) + "\")", po.GatewayQueue(&refused));
    Print("Undeliverable", po.Undeliverable(&refused));
    return Refused(refused);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    try {
        install::Ensure();
        if (command == "create") return Create(argc, argv);
        if (command == "add-user") return AddUser(argc, argv);
        if (command == "add-entry") return AddEntry(argc, argv);
        if (command == "deliver") return Deliver(argc, argv);
        if (command == "list") return List(argc, argv);
        if (command == "gateway") return Gateway(argc, argv);
        return Usage();
    } catch (const vim::store::Damaged& e) {
        std::cerr << "vimpo: refused " << e.file() << ": " << e.reason() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "vimpo: " << e.what() << "\n";
    }
    return 1;
}
