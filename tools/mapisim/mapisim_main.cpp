// mapisim: sets up and looks into the simulated mail system behind the
// messaging library (platform/suite/mapi) for a person or a test.
//
//   mapisim install | uninstall
//   mapisim add-profile NAME [--default] [--display T] [--address A]
//   mapisim deliver --profile P [--from "Name <addr>"] [--subject S]
//                   [--body T | --body-size N] [--attach FILE]...
//   mapisim list P [--folder F]
//   mapisim outgoing
//
// Exit status 0, 1 when the mail system refuses (its reason on stderr), 2
// for a command line it does not understand.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/suite/install/install.h"
#include "platform/suite/mapi/mapi32.h"
#include "platform/suite/mapi/store.h"
#include "platform/text/text.h"

namespace {

using namespace orvo;
using namespace orvo::mapi;

constexpr const char* kUsage =
    "usage: mapisim install | uninstall\n"
    "       mapisim add-profile NAME [--default] [--display T] [--address A]\n"
    "       mapisim deliver --profile P [--from \"Name <addr>\"] [--subject S] [--body T | --body-size N] "
    "[--attach FILE]...\n"
    "       mapisim list P [--folder F]\n"
    "       mapisim outgoing\n";

struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Command-line texts are UTF-8; the mail system keeps Windows-1252.
std::string In(const std::string& s) { return text::Utf8ToAnsi(s); }
std::string Out(const std::string& s) { return text::AnsiToUtf8(s); }

// Options after the positional words: "--flag" alone or "--name value";
// names in `repeatable` may come more than once.
struct Args {
    std::vector<std::string> words;
    std::multimap<std::string, std::string> options;
    bool Has(const std::string& n) const { return options.count(n) > 0; }
    std::string Get(const std::string& n, const std::string& otherwise = {}) const {
        auto it = options.find(n);
        return it == options.end() ? otherwise : it->second;
    }
};

Args Parse(int argc, char** argv, const std::vector<std::string>& flags, const std::vector<std::string>& valued) {
    Args a;
    for (int i = 2; i < argc; ++i) {
        std::string w = argv[i];
        if (w.rfind("--", 0) != 0) {
            a.words.push_back(w);
            continue;
        }
        if (std::find(flags.begin(), flags.end(), w) != flags.end()) {
            a.options.emplace(w, "");
        } else if (std::find(valued.begin(), valued.end(), w) != valued.end()) {
            if (i + 1 >= argc) throw Usage(w + " needs a value");
            a.options.emplace(w, argv[++i]);
        } else {
            throw Usage("unknown option " + w);
        }
    }
    return a;
}

// "Name <addr>" or a bare address.
std::pair<std::string, std::string> Sender(const std::string& from) {
    auto lt = from.find('<');
    auto gt = from.rfind('>');
    if (lt == std::string::npos || gt == std::string::npos || gt < lt) return {from, from};
    std::string name = from.substr(0, lt);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string addr = from.substr(lt + 1, gt - lt - 1);
    return {name.empty() ? addr : name, addr};
}

// A body of exactly n bytes: numbered lines of text.
std::string BodyOfSize(std::size_t n) {
    std::string body;
    for (int line = 1; body.size() < n; ++line)
        body += "Line " + std::to_string(line) + " of a generated message body, to fill it up.\r\n";
    body.resize(n);
    return body;
}

store::Profile NeedProfile(const std::string& name) {
    auto p = store::FindProfile(name);
    if (!p) throw std::runtime_error("no profile named " + Out(name));
    return *p;
}

int Install(bool on) {
    std::string error;
    if (!(on ? orvo::mapi::Install(&error) : Uninstall(&error))) throw std::runtime_error(error);
    std::cout << (on ? "mapi32.dll installed\n" : "mapi32.dll uninstalled\n");
    return 0;
}

int AddProfile(int argc, char** argv) {
    Args a = Parse(argc, argv, {"--default"}, {"--display", "--address"});
    if (a.words.size() != 1) throw Usage("add-profile takes one name");
    store::Profile p = store::AddProfile(In(a.words[0]), a.Has("--default"), In(a.Get("--display")),
                                         In(a.Get("--address")));
    std::cout << "profile " << Out(p.name) << (p.isDefault ? " (default)" : "") << ": " << Out(p.display) << " <"
              << Out(p.address) << ">\n";
    return 0;
}

int Deliver(int argc, char** argv) {
    Args a = Parse(argc, argv, {}, {"--profile", "--from", "--subject", "--body", "--body-size", "--attach"});
    if (!a.words.empty() || !a.Has("--profile")) throw Usage("deliver needs --profile and nothing else");
    if (a.Has("--body") && a.Has("--body-size")) throw Usage("--body and --body-size exclude each other");
    store::Profile to = NeedProfile(In(a.Get("--profile")));
    store::Mail mail;
    std::tie(mail.fromName, mail.fromAddress) = Sender(In(a.Get("--from", "Sender <sender@example.com>")));
    mail.subject = In(a.Get("--subject"));
    if (a.Has("--body-size")) {
        std::size_t used = 0;
        std::string n = a.Get("--body-size");
        unsigned long size = 0;
        try {
            size = std::stoul(n, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != n.size() || n.empty() || size > 64u * 1024 * 1024) throw Usage("--body-size takes a byte count");
        mail.body = BodyOfSize(size);
    } else {
        mail.body = In(a.Get("--body"));
    }
    for (auto [it, end] = a.options.equal_range("--attach"); it != end; ++it) {
        std::string content;
        if (!files::ReadWholeFile(it->second, &content))
            throw std::runtime_error(it->second + ": " + files::ErrorText(files::GetLastError()));
        mail.files.emplace_back(text::Utf8ToAnsi(text::FileNamePart(it->second)), content);
    }
    store::MessageKey k = store::DeliverMail(to, mail);
    std::cout << "delivered message " << k.number << " to " << Out(to.name) << "\n";
    return 0;
}

void PrintMessage(std::uint32_t number, const store::Message& m) {
    bool read = store::Number(m.props, PR_MESSAGE_FLAGS) & MSGFLAG_READ;
    std::string from = store::Text(m.props, PR_SENT_REPRESENTING_NAME);
    std::string addr = store::Text(m.props, PR_SENT_REPRESENTING_EMAIL_ADDRESS);
    if (!addr.empty() && addr != from) from += " <" + addr + ">";
    std::cout << number << "\t" << (read ? "read" : "unread") << "\t" << Out(from) << "\t"
              << Out(store::Text(m.props, PR_SUBJECT)) << "\n";
    for (const store::Props& r : m.recipients) {
        static const char* kinds[] = {"from", "to", "cc", "bcc"};
        std::int64_t t = store::Number(r, PR_RECIPIENT_TYPE, MAPI_TO);
        std::cout << "\t" << (t >= 0 && t <= 3 ? kinds[t] : "to") << ": " << Out(store::Text(r, PR_DISPLAY_NAME))
                  << " <" << Out(store::Text(r, PR_EMAIL_ADDRESS)) << ">\n";
    }
    for (const store::Props& f : m.attachments)
        std::cout << "\tattachment: " << Out(store::Text(f, PR_ATTACH_LONG_FILENAME)) << " ("
                  << store::Text(f, PR_ATTACH_DATA_BIN).size() << " bytes)\n";
}

int List(int argc, char** argv) {
    Args a = Parse(argc, argv, {}, {"--folder"});
    if (a.words.size() != 1) throw Usage("list takes one profile");
    store::Profile p = NeedProfile(In(a.words[0]));
    auto folder = store::FolderByName(a.Get("--folder", "Inbox"));
    if (!folder) throw Usage("no folder " + a.Get("--folder") + " (Inbox, Outbox, Deleted Items, Sent Items)");
    auto messages = store::ReadFolder(p.store, *folder);
    std::cout << Out(p.name) << " " << store::FolderName(*folder) << ": " << messages.size() << " message"
              << (messages.size() == 1 ? "" : "s") << "\n";
    for (const auto& [n, m] : messages) PrintMessage(n, m);
    return 0;
}

int Outgoing() {
    auto queued = store::Outgoing();
    std::cout << "outgoing: " << queued.size() << " message" << (queued.size() == 1 ? "" : "s") << "\n";
    for (const auto& [file, m] : queued) {
        std::string to;
        for (const store::Props& r : m.recipients) {
            if (!to.empty()) to += ", ";
            to += store::Text(r, PR_EMAIL_ADDRESS);
        }
        std::cout << file << "\t" << Out(to) << "\t" << Out(store::Text(m.props, PR_SUBJECT)) << "\n";
    }
    return 0;
}

int Run(int argc, char** argv) {
    if (argc < 2) throw Usage("no command");
    std::string cmd = argv[1];
    if (cmd == "install" || cmd == "uninstall") {
        if (argc != 2) throw Usage(cmd + " takes nothing more");
        return Install(cmd == "install");
    }
    if (cmd == "add-profile") return AddProfile(argc, argv);
    if (cmd == "deliver") return Deliver(argc, argv);
    if (cmd == "list") return List(argc, argv);
    if (cmd == "outgoing") {
        if (argc != 2) throw Usage("outgoing takes nothing more");
        return Outgoing();
    }
    throw Usage("unknown command " + cmd);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        (void)orvo::install::Ensure();
        return Run(argc, argv);
    } catch (const Usage& u) {
        std::cerr << "mapisim: " << u.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "mapisim: " << e.what() << "\n";
        return 1;
    }
}
