// mapisim: sets up and looks into the simulated mail system behind the
// messaging library (platform/standins/mapi) for a person or a test (see
// kProgram's usage).
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/store.h"

namespace {

using namespace orvo;
using namespace orvo::mapi;

const cmdline::Program kProgram(
    "mapisim",
    "usage: mapisim install | uninstall\n"
    "       mapisim add-profile NAME [--default] [--display T] [--address A]\n"
    "       mapisim deliver --profile P [--from \"Name <addr>\"] [--subject S] [--body T | --body-size N]\n"
    "               [--attach FILE]...\n"
    "       mapisim list P [--folder F]\n"
    "       mapisim outgoing\n"
    "\n"
    "install puts mapi32.dll into the desktop suite's folder; add-profile makes a\n"
    "profile (with its store); deliver puts a message into a profile's Inbox\n"
    "(--attach may come more than once); list prints a folder of a profile\n"
    "(Inbox, Outbox, Deleted Items, Sent Items); outgoing the queued mail.\n"
    "Exit status: 0 done; 1 the mail system refuses (its reason on standard\n"
    "error) or a file is damaged; 2 a wrong command line.\n");

using cmdline::UsageError;

// Command-line texts are UTF-8; the mail system keeps Windows-1252.
std::string In(const std::string& s) { return text::Utf8ToAnsi(s); }
// Every name, address and subject printed passes through Out, which turns the mail system's
// Windows-1252 back into UTF-8.
std::string Out(const std::string& s) { return text::AnsiToUtf8(s); }

// "Name <addr>" or a bare address.
std::pair<std::string, std::string> Sender(const std::string& from) {
    auto lt = from.find('<');
    auto gt = from.rfind('>');
    // With no brackets, or with '>' before '<', the whole text serves as both the name and the
    // address.
    if (lt == std::string::npos || gt == std::string::npos || gt < lt) return {from, from};
    std::string name = from.substr(0, lt);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string addr = from.substr(lt + 1, gt - lt - 1);
    // A name that is empty, as in "<a@b>", falls back to the address.
    return {name.empty() ? addr : name, addr};
}

// A body of exactly n bytes: numbered lines of text.
std::string BodyOfSize(std::size_t n) {
    std::string body;
    // Whole numbered lines are added until the body reaches n bytes. For n of 0 the loop never
    // runs.
    for (int line = 1; body.size() < n; ++line)
        body += "Line " + std::to_string(line) + " of a generated message body, to fill it up.\r\n";
    // The last line is cut, so the body is exactly n bytes. For n of 20000, the line that passes
    // 20000 is truncated.
    body.resize(n);
    return body;
}

store::Profile NeedProfile(const std::string& name) {
    auto p = store::FindProfile(name);
    // A missing profile is a refusal (exit 1), not a usage error. The name is turned back into
    // UTF-8 for the message.
    if (!p) throw std::runtime_error("no profile named " + Out(name));
    return *p;
}

int Install(bool on) {
    std::string error;
    // The library function needs the orvo::mapi:: qualifier because this function's own name
    // Install hides it. The library's error text is thrown unchanged.
    if (!(on ? orvo::mapi::Install(&error) : Uninstall(&error))) throw std::runtime_error(error);
    std::cout << (on ? "mapi32.dll installed\n" : "mapi32.dll uninstalled\n");
    return 0;
}

const cmdline::ParseRules kAddProfileRules{
    {{"--default", cmdline::Takes::Nothing}, {"--display", cmdline::Takes::One}, {"--address", cmdline::Takes::One}}};

int AddProfile(const cmdline::Args& a) {
    store::Profile p =
        store::AddProfile(In(a.words()[0]), a.Has("--default"), In(a.Value("--display")), In(a.Value("--address")));
    // The line is printed from the profile the store returned, not from the command line, so it
    // shows what was actually kept.
    std::cout << "profile " << Out(p.name) << (p.isDefault ? " (default)" : "") << ": " << Out(p.display) << " <"
              << Out(p.address) << ">\n";
    return 0;
}

// --attach is Takes::Each: every occurrence is collected and read back with Values.
const cmdline::ParseRules kDeliverRules{{{"--profile", cmdline::Takes::One},
                                         {"--from", cmdline::Takes::One},
                                         {"--subject", cmdline::Takes::One},
                                         {"--body", cmdline::Takes::One},
                                         {"--body-size", cmdline::Takes::One},
                                         {"--attach", cmdline::Takes::Each}}};

void CheckDeliver(const cmdline::Args& a) {
    // deliver takes no bare words; everything it needs comes as options.
    if (!a.words().empty() || !a.Has("--profile")) throw UsageError("deliver needs --profile and nothing else");
    if (a.Has("--body") && a.Has("--body-size")) throw UsageError("--body and --body-size exclude each other");
    // Accepts 0 to 64 MiB (67108864 bytes). Text such as "12k" fails cmdline::Integer and becomes
    // exit status 2.
    if (a.Has("--body-size") && !cmdline::Integer(a.Value("--body-size"), 0, 64ll * 1024 * 1024))
        throw UsageError("--body-size takes a byte count");
}

int Deliver(const cmdline::Args& a) {
    store::Profile to = NeedProfile(In(a.Value("--profile")));
    store::Mail mail;
    // When --from is absent, a fixed sender is used and is split like any other.
    std::tie(mail.fromName, mail.fromAddress) = Sender(In(a.Value("--from", "Sender <sender@example.com>")));
    mail.subject = In(a.Value("--subject"));
    if (a.Has("--body-size"))
        mail.body =
            BodyOfSize(static_cast<std::size_t>(*cmdline::Integer(a.Value("--body-size"), 0, 64ll * 1024 * 1024)));
    else
        mail.body = In(a.Value("--body"));
    for (const std::string& file : a.Values("--attach")) {
        std::string content;
        if (!files::ReadWholeFile(file, &content)) {
            // The error code is saved first, because the Exists and IsRegularFile checks below may
            // overwrite it.
            const std::uint32_t code = files::GetLastError();
            // Only files are attached; the system's text for a pipe or a
            // device would blame the hardware.
            if (files::Exists(file) && !files::IsRegularFile(file) && !files::DirectoryExists(file))
                throw std::runtime_error(file + ": it is a pipe, socket or device, not a file");
            throw std::runtime_error(file + ": " + files::ErrorText(code));
        }
        // The attachment is named after the last part of the path, converted to Windows-1252. Its
        // content is kept as the bytes read.
        mail.files.emplace_back(text::Utf8ToAnsi(text::FileNamePart(file)), content);
    }
    store::MessageKey k = store::DeliverMail(to, mail);
    std::cout << "delivered message " << k.number << " to " << Out(to.name) << "\n";
    return 0;
}

void PrintMessage(std::uint32_t number, const store::Message& m) {
    // Read or unread is the MSGFLAG_READ bit of PR_MESSAGE_FLAGS.
    bool read = store::Number(m.props, PR_MESSAGE_FLAGS) & MSGFLAG_READ;
    std::string from = store::Text(m.props, PR_SENT_REPRESENTING_NAME);
    std::string addr = store::Text(m.props, PR_SENT_REPRESENTING_EMAIL_ADDRESS);
    // The sender prints as "Name <addr>" only when the address is present and differs from the
    // name. A bare-address sender prints once.
    if (!addr.empty() && addr != from) from += " <" + addr + ">";
    std::cout << number << "\t" << (read ? "read" : "unread") << "\t" << Out(from) << "\t"
              << Out(store::Text(m.props, PR_SUBJECT)) << "\n";
    for (const store::Props& r : m.recipients) {
        static const char* kinds[] = {"from", "to", "cc", "bcc"};
        // A recipient without PR_RECIPIENT_TYPE counts as MAPI_TO. Values 0 to 3 index kinds in
        // MAPI's order; any other value prints as "to".
        std::int64_t t = store::Number(r, PR_RECIPIENT_TYPE, MAPI_TO);
        std::cout << "\t" << (t >= 0 && t <= 3 ? kinds[t] : "to") << ": " << Out(store::Text(r, PR_DISPLAY_NAME))
                  << " <" << Out(store::Text(r, PR_EMAIL_ADDRESS)) << ">\n";
    }
    for (const store::Props& f : m.attachments)
        std::cout << "\tattachment: " << Out(store::Text(f, PR_ATTACH_LONG_FILENAME)) << " ("
                  << store::Text(f, PR_ATTACH_DATA_BIN).size() << " bytes)\n";
}

int List(const cmdline::Args& a) {
    store::Profile p = NeedProfile(In(a.words()[0]));
    // The optional is dereferenced without a check because Run has already validated this same
    // --folder value. The heading uses FolderName, so the test's "sent items" prints as "Sent
    // Items".
    auto folder = store::FolderByName(a.Value("--folder", "Inbox"));
    auto messages = store::ReadFolder(p.store, *folder);
    std::cout << Out(p.name) << " " << store::FolderName(*folder) << ": " << messages.size() << " message"
              << (messages.size() == 1 ? "" : "s") << "\n";
    for (const auto& [n, m] : messages) PrintMessage(n, m);
    return 0;
}

int Outgoing() {
    auto queued = store::Outgoing();
    std::cout << "outgoing: " << queued.size() << " message" << (queued.size() == 1 ? "" : "s") << "\n";
    // Each queued entry pairs a file with its message. Recipient addresses are joined with ", ".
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

int Run(const std::vector<std::string>& argv) {
    // The first pass reads only the command word. What follows it, top.rest(), is parsed again
    // below with that command's own option rules.
    const cmdline::Args top = cmdline::Parse(argv, {{}, 1});
    if (top.help()) return kProgram.Help();
    if (top.words().empty()) throw UsageError("no command given");
    const std::string cmd = top.words()[0];
    static const char* const kCommands[] = {"install", "uninstall", "add-profile", "deliver", "list", "outgoing"};
    if (std::find(std::begin(kCommands), std::end(kCommands), cmd) == std::end(kCommands))
        throw UsageError("unknown command " + cmd);
    const cmdline::ParseRules rules = cmd == "add-profile" ? kAddProfileRules
                                      : cmd == "deliver"   ? kDeliverRules
                                      : cmd == "list"      ? cmdline::ParseRules{{{"--folder", cmdline::Takes::One}}}
                                                           : cmdline::ParseRules{};
    const cmdline::Args a = cmdline::Parse(top.rest(), rules);
    if (a.help()) return kProgram.Help();
    // Every check on the command line comes before install::Ensure and before any work, so a usage
    // error leaves the mail system unchanged.
    if (cmd == "install" || cmd == "uninstall" || cmd == "outgoing") {
        if (!a.words().empty()) throw UsageError(cmd + " takes nothing more");
    } else if (cmd == "add-profile") {
        if (a.words().size() != 1) throw UsageError("add-profile takes one name");
    } else if (cmd == "deliver") {
        CheckDeliver(a);
    } else if (cmd == "list") {
        if (a.words().size() != 1) throw UsageError("list takes one profile");
        if (!store::FolderByName(a.Value("--folder", "Inbox")))
            throw UsageError("no folder " + a.Value("--folder") + " (Inbox, Outbox, Deleted Items, Sent Items)");
    }
    (void)install::Ensure();
    if (cmd == "install" || cmd == "uninstall") return Install(cmd == "install");
    if (cmd == "add-profile") return AddProfile(a);
    if (cmd == "deliver") return Deliver(a);
    if (cmd == "list") return List(a);
    // After the checks above, outgoing is the only command left.
    return Outgoing();
}

}  // namespace

int main(int argc, char** argv) {
    // Following the usage text, a UsageError ends with status 2 and a refusal thrown as
    // runtime_error ends with status 1; the test cases confirm both.
    return kProgram.Run([&] { return Run(cmdline::Arguments(argc, argv)); });
}
