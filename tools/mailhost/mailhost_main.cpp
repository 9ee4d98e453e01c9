// mailhost: the desktop suite's mail host for tests and people. It loads a
// mail plug-in through the loader as the suite would, binds the exports it
// has by ordinal through the export table, and drives one command (see
// kUsage). Texts on the command line and in body files are UTF-8; the
// plug-in gets Windows-1252. Output is UTF-8, name=value lines.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mail/framework/host_interface.h"
#include "mail/framework/mail_text.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/install/install.h"

namespace {

using namespace orvo;
using namespace orvo::mail;

// The usage text documents these as 1 (a failing status or a difference) and 2 (a wrong command
// line, a missing export or a plug-in that cannot be loaded).
constexpr int kFailed = cmdline::kExitRefused;
constexpr int kBadArguments = cmdline::kExitUsage;

// Program appends the action language's help to this text, so the ACTION words of setup are
// described there.
constexpr const char* kUsage =
    "usage: mailhost PLUGIN [--user ID] hosts|config\n"
    "       mailhost PLUGIN [--user ID] setup --host NAME [--chained] [--drop] [ACTION...]\n"
    "       mailhost PLUGIN [--user ID] send|roundtrip [--to LIST] [--cc LIST] [--bcc LIST]\n"
    "                [--subject S] [--body TEXT|--body-file FILE] [--priority high|normal|low]\n"
    "                [--receipt] [--store]\n"
    "       mailhost PLUGIN [--user ID] receive [--headers-only]\n"
    "       mailhost PLUGIN [--user ID] act --subject S --delete|--read|--unread|--priority P\n"
    "\n"
    "hosts prints the supported mail systems, one a line; config the\n"
    "configuration summary. setup runs the set-up wizard, answered by the\n"
    "actions below (--fill 1000=box --answer OK), commits unless --drop and\n"
    "prints the summary. send sends a message (--store: stores it); receive\n"
    "prints every message's fields; act makes that call on the received message\n"
    "of the subject. roundtrip sends, receives, finds the message by its\n"
    "subject and compares the body that went in with the one that came out:\n"
    "\"equal\", \"equal in Windows-1252\" (characters Windows-1252 cannot hold\n"
    "became \"?\"), \"equal after reflow\" (the plug-in joined wrapped lines),\n"
    "or one \"differs:\" line per difference. A body whose lines end in LF alone\n"
    "is sent with CR LF; any other body is sent as it is. --user ID (after the\n"
    "plug-in) picks the desktop user.\n"
    "Exit status: 0 done; 1 a failing status or a difference; 2 a wrong command\n"
    "line, a plug-in that cannot be loaded or an action that could not be done.\n"
    "\n";

// A function-local static built on the first call, so every Usage, Note, Help and FailFile call
// goes through the same program object.
const cmdline::Program& Program() {
    static const cmdline::Program program("mailhost", std::string(kUsage) + ui::ActionLanguageHelp());
    return program;
}

// Returns the exit code UsageFailure gives; Setup returns it directly when its action words do not
// parse.
int Usage(const std::string& why) { return Program().UsageFailure(why); }

// Output in UTF-8; CR and LF shown as \r and \n so one field is one line.
std::string Shown(const std::string& ansi) {
    // Converts first, then escapes. A backslash becomes two, so a received backslash followed by n
    // stays distinct from a real LF. For example, CR LF prints as the four visible characters
    // \r\n.
    std::string out;
    for (char c : text::AnsiToUtf8(ansi)) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// Writes to stdout and prints value as given, so callers pass Shown text wherever a field may hold
// line breaks.
void Print(const std::string& name, const std::string& value) { std::printf("%s=%s\n", name.c_str(), value.c_str()); }

const char* const kPriorityWords[] = {"high", "normal", "low"};

// The word's index in kPriorityWords is the number returned: high 0, normal 1, low 2. The match is
// exact and case-sensitive, so High gives nullopt.
std::optional<int> PriorityOf(const std::string& word) {
    for (int i = 0; i < 3; ++i)
        if (word == kPriorityWords[i]) return i;
    return std::nullopt;
}

// ---- the message the host composes -----------------------------------------------------

// --help among a command's own arguments.
struct HelpAsked {};

// The texts are already Windows-1252, converted by ReadSend. An unset priority makes HostBlock use
// kPriorityNormal.
struct Outgoing {
    std::string to, cc, bcc, subject, body;  // 1252; body with CR LF
    std::optional<int> priority;
    bool receipt = false;
    bool store = false;
};

// The host's block: the header and each text in an allocation of its own
// (a plug-in must not assume the packed layout of its own blocks).
class HostBlock {
public:
    // The whole block is zeroed first, so every field not set here is 0 or null. The priority goes
    // into both flag words at their own shifts. For low (2), wordFlags holds 2 << kPriorityShift,
    // and flags keeps kDefault with its priority bits cleared and 2 placed there. sent is the
    // current time cut to 32 bits.
    explicit HostBlock(const Outgoing& o) {
        std::memset(&msg_, 0, sizeof msg_);
        msg_.version = 1;
        const int p = o.priority.value_or(kPriorityNormal);
        msg_.wordFlags = static_cast<std::uint16_t>(p << wordflags::kPriorityShift);
        if (o.receipt) msg_.wordFlags |= wordflags::kReadReceipt;
        msg_.flags = (msgflags::kDefault & ~msgflags::kPriorityMask) |
                     (static_cast<std::uint32_t>(p) << msgflags::kPriorityShift);
        msg_.sent = static_cast<std::int32_t>(std::time(nullptr));
        msg_.to = Own(o.to);
        msg_.cc = Own(o.cc);
        msg_.bcc = Own(o.bcc);
        msg_.subject = Own(o.subject);
        msg_.body = Own(o.body);
    }
    // Frees only the texts Own allocated. The block lives for one Send call, so pointers the
    // plug-in was handed are dangling once Send returns.
    ~HostBlock() {
        for (char* t : texts_) std::free(t);
    }
    // Copying is deleted because a copy would free the same texts twice.
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    const MailMsg* get() const { return &msg_; }

private:
    // An empty text becomes a null pointer rather than an empty string. Each other text gets its
    // own allocation, including the terminating NUL, and a failed allocation throws bad_alloc
    // instead of storing null.
    char* Own(const std::string& s) {
        if (s.empty()) return nullptr;
        char* t = static_cast<char*>(std::malloc(s.size() + 1));
        if (!t) throw std::bad_alloc();
        std::memcpy(t, s.c_str(), s.size() + 1);
        texts_.push_back(t);
        return t;
    }
    MailMsg msg_;
    std::vector<char*> texts_;
};

// Null becomes the empty string, so missing fields compare and print as empty.
std::string TextOf(const char* t) { return t ? std::string(t) : std::string(); }

// ---- the host ----------------------------------------------------------------------------

class Host {
public:
    Host(const HostInterface& api, std::uint32_t user) : api_(api), user_(user) {}

    // A text export: first with a one-byte buffer, then with the size it
    // asked for.
    template <typename Call>
    int Text(Call call, std::string& out) {
        // The one-byte buffer is pre-filled with 0x7F, not NUL. If the plug-in answers kOk here,
        // that byte is dropped as the terminator and the result is empty. kBufferTooSmall with
        // *size set leads to a second call; a size below 1 or above 1 MiB is refused and printed
        // as the size status.
        char one[1] = {'\x7F'};
        std::int32_t size = 1;
        PlugInStatus st = call(one, &size);
        std::vector<char> buf;
        if (st == status::kBufferTooSmall) {
            if (size < 1 || size > (1 << 20)) return Fail("size", st);
            buf.assign(static_cast<std::size_t>(size), '\0');
            st = call(buf.data(), &size);
        } else if (st == status::kOk) {
            buf.assign(one, one + 1);
        }
        if (st != status::kOk) return Fail("status", st);
        // The last byte of the buffer is taken as the NUL: a size of 6 yields five characters. If
        // the second call changed *size, the length still comes from the buffer made from the
        // first answer.
        out.assign(buf.data(), buf.size() - 1);
        return 0;
    }

    int Hosts() {
        std::string list;
        if (int rc = Need(api_.getSupportedHosts, "GetSupportedHosts")) return rc;
        if (int rc = Text(api_.getSupportedHosts, list)) return rc;
        // Names end with NUL; an empty name ends the list.
        std::size_t at = 0;
        // Text has already dropped the final byte, so "A\0B\0\0" arrives as "A\0B\0". The loop
        // prints A, then B, and stops when at reaches the end or an empty name. A list without a
        // final NUL ends at the buffer's end.
        while (at < list.size() && list[at] != '\0') {
            std::size_t end = list.find('\0', at);
            if (end == std::string::npos) end = list.size();
            std::printf("%s\n", text::AnsiToUtf8(list.substr(at, end - at)).c_str());
            at = end + 1;
        }
        return 0;
    }

    int Config() {
        if (int rc = Need(api_.getHostConfigInfo, "GetHostConfigInfo")) return rc;
        std::string summary;
        const auto user = static_cast<std::int32_t>(user_);
        // The lambda binds the user so that GetHostConfigInfo fits the two-argument call Text
        // makes.
        if (int rc = Text([&](char* b, std::int32_t* n) { return api_.getHostConfigInfo(user, b, n); }, summary))
            return rc;
        // c_str() cuts the summary at its first NUL.
        std::printf("%s\n", text::AnsiToUtf8(summary.c_str()).c_str());
        return 0;
    }

    int Setup(ui::Application& app, HostWindow parent, const std::string& host, bool chained, bool drop,
              const std::vector<std::string>& actions) {
        if (int rc = Need(api_.displayConfigWizardPages, "DisplayConfigWizardPages")) return rc;
        if (int rc = Need(api_.setHostConfigInfo, "SetHostConfigInfo")) return rc;
        ui::ActionDriver driver(std::cout, std::cerr);
        // The actions are parsed before the wizard opens, so a parse error ends with the usage
        // exit and no plug-in call.
        if (!driver.parse(actions)) return Usage(driver.error());
        // Starts at -1, so a plug-in that never sets the outcome prints -1.
        std::int32_t outcome = -1;
        const PlugInStatus st = api_.displayConfigWizardPages(parent, static_cast<std::int32_t>(user_), host.c_str(), 0,
                                                              0, chained ? 1 : 0, &outcome);
        Print("outcome", std::to_string(outcome));
        Print("status", std::to_string(st));
        // The commit, or the drop (0), runs whatever status the wizard returned, and its answer is
        // printed.
        const PlugInStatus commit = api_.setHostConfigInfo(static_cast<std::int32_t>(user_), drop ? 0 : 1);
        Print(drop ? "drop" : "commit", std::to_string(commit));
        // A commit answer of 0 or 1 counts as success, but only if the wizard itself answered kOk.
        int rc = st == status::kOk && (commit == 0 || commit == 1) ? 0 : kFailed;
        // An answer the wizard could not take stopped the run (its pages were
        // cancelled): an action not done, whatever the plug-in answered.
        const bool answerFailed = driver.failed();
        bool triggers = false;
        // Only actions that are not answers need driver.run, after the wizard; a failing run turns
        // rc into kFailed.
        for (const ui::Action& a : driver.actions()) triggers = triggers || !a.isAnswer();
        if (triggers && driver.run(app) != 0) rc = kFailed;
        // The summary is printed last, and its nonzero code replaces rc.
        if (int c = Config(); c != 0) rc = c;
        // A failed answer wins over every other result.
        return answerFailed ? ui::ActionDriver::kActionFailed : rc;
    }

    // Initialize and Logon; false (with the status printed) when either fails.
    int Open() {
        // All four entry points are checked before any is called, so Close can call Logoff and
        // Uninitialize without checking them. A failed Logon still calls Uninitialize; a failed
        // Initialize calls nothing more. Returns 0, kFailed, or the missing-export code.
        for (auto [fn, name] : {std::pair<bool, const char*>{api_.initialize != nullptr, "Initialize"},
                                {api_.logon != nullptr, "Logon"},
                                {api_.logoff != nullptr, "Logoff"},
                                {api_.uninitialize != nullptr, "Uninitialize"}})
            if (!fn) return Missing(name);
        PlugInStatus st = api_.initialize();
        Print("initialize", std::to_string(st));
        if (st != status::kOk) return kFailed;
        st = api_.logon(1, static_cast<std::int32_t>(user_));
        Print("logon", std::to_string(st));
        if (st != status::kOk) {
            Print("uninitialize", std::to_string(api_.uninitialize()));
            return kFailed;
        }
        return 0;
    }
    int Close() {
        // Both calls are made and printed even when Logoff fails.
        const PlugInStatus off = api_.logoff();
        Print("logoff", std::to_string(off));
        const PlugInStatus un = api_.uninitialize();
        Print("uninitialize", std::to_string(un));
        return off == status::kOk && un == status::kOk ? 0 : kFailed;
    }

    int Send(const Outgoing& o) {
        // --store picks SetMsg instead of SendMsg. The export is checked before Open, so a missing
        // one never initializes the plug-in.
        auto call = o.store ? api_.setMsg : api_.sendMsg;
        if (int rc = Need(call, o.store ? "SetMsg" : "SendMsg")) return rc;
        if (int rc = Open()) return rc;
        HostBlock block(o);
        const PlugInStatus st = call(block.get());
        Print(o.store ? "store" : "send", std::to_string(st));
        const int closed = Close();
        // A failed send wins; otherwise the result is Close's.
        return st != status::kOk ? kFailed : closed;
    }

    // Every message, for `use` to look at, then handed back through
    // FreeMailMsg.
    template <typename Use>
    int Receive(bool headersOnly, Use use) {
        if (int rc = Need(api_.getAllMsgs, "GetAllMsgs")) return rc;
        if (int rc = Need(api_.freeMailMsg, "FreeMailMsg")) return rc;
        if (int rc = Open()) return rc;
        MailMsg** messages = nullptr;
        std::int32_t count = 0;
        const PlugInStatus st = api_.getAllMsgs(&messages, &count, headersOnly ? 1 : 0);
        Print("receive", std::to_string(st));
        int rc = st == status::kOk ? 0 : kFailed;
        if (st == status::kOk) {
            Print("count", std::to_string(count));
            // use runs only on a kOk answer, and its code becomes rc.
            rc = use(messages, count);
        }
        // The list is handed back whenever the plug-in set the pointer, even if GetAllMsgs failed,
        // with the count it returned.
        if (messages) {
            const PlugInStatus freed = api_.freeMailMsg(messages, count);
            Print("free", std::to_string(freed));
            if (freed != status::kOk) rc = kFailed;
        }
        const int closed = Close();
        // The first nonzero result among receive, use and free wins over Close's result.
        return rc != 0 ? rc : closed;
    }

    int PrintAll(bool headersOnly) {
        return Receive(headersOnly, [](MailMsg** messages, std::int32_t count) {
            for (std::int32_t i = 0; i < count; ++i) {
                const MailMsg* m = messages[i];
                // Null entries are skipped but still counted, so message numbers stay the
                // positions in the list.
                if (!m) continue;
                Print("message", std::to_string(i + 1));
                // blob2 is printed as blob2Length raw bytes; a null blob2 prints empty.
                Print("id", Shown(std::string(reinterpret_cast<const char*>(m->blob2), m->blob2 ? m->blob2Length : 0)));
                Print("from", Shown(TextOf(m->from)));
                Print("to", Shown(TextOf(m->to)));
                Print("cc", Shown(TextOf(m->cc)));
                Print("bcc", Shown(TextOf(m->bcc)));
                Print("subject", Shown(TextOf(m->subject)));
                Print("body", Shown(TextOf(m->body)));
                Print("attachments", Shown(TextOf(m->attachments)));
                const unsigned p = (m->flags & msgflags::kPriorityMask) >> msgflags::kPriorityShift;
                // Priorities 0 to 2 print as words, anything else as its number.
                Print("priority", p < 3 ? kPriorityWords[p] : std::to_string(p));
                Print("read", (m->flags & msgflags::kRead) ? "1" : "0");
                Print("receipt", (m->wordFlags & wordflags::kReadReceipt) ? "1" : "0");
                // The detail and file-count bit fields are masked, then shifted down by 6 and 4 to
                // start at 0.
                Print("detail", std::to_string((m->wordFlags & wordflags::kDetailMask) >> 6));
                Print("files", std::to_string((m->wordFlags & wordflags::kAttachmentMask) >> 4));
            }
            return 0;
        });
    }

    int Act(const std::string& subject, const std::string& what, int priority) {
        // Only the export the chosen action needs is checked; read and unread share
        // SetMsgReadStatus.
        auto need = what == "delete"     ? Need(api_.deleteMsg, "DeleteMsg")
                    : what == "priority" ? Need(api_.setMsgPriority, "SetMsgPriority")
                                         : Need(api_.setMsgReadStatus, "SetMsgReadStatus");
        if (need) return need;
        return Receive(false, [&](MailMsg** messages, std::int32_t count) {
            // The first message whose subject matches byte for byte in Windows-1252 is the one
            // acted on.
            const MailMsg* found = Find(messages, count, subject);
            if (!found) {
                Program().Note("no message with the subject \"" + text::AnsiToUtf8(subject) + "\"");
                return kFailed;
            }
            PlugInStatus st = 0;
            if (what == "delete")
                st = api_.deleteMsg(found);
            else if (what == "priority")
                st = api_.setMsgPriority(found, priority);
            else
                st = api_.setMsgReadStatus(found, what == "read" ? 1 : 0);
            Print(what, std::to_string(st));
            return st == status::kOk ? 0 : kFailed;
        });
    }

    // `bodyUtf8` and `subjectUtf8`: the texts as given, before the host
    // made them Windows-1252.
    int Roundtrip(const Outgoing& o, const std::string& bodyUtf8, const std::string& subjectUtf8) {
        // Sends in its own Open and Close session, then receives in a second one.
        if (int rc = Send(o)) return rc;
        return Receive(false, [&](MailMsg** messages, std::int32_t count) {
            const MailMsg* m = Find(messages, count, o.subject);
            if (!m) {
                std::printf("differs: no message with the subject \"%s\"\n", Shown(o.subject).c_str());
                return kFailed;
            }
            std::vector<std::string> differences;
            auto differ = [&](const char* what, const std::string& sent, const std::string& got) {
                differences.push_back(std::string(what) + ": sent \"" + Shown(sent) + "\", received \"" + Shown(got) +
                                      "\"");
            };
            // The transformations allowed, each named: the one from UTF-8 to
            // Windows-1252 where a character had no place there, and a
            // plug-in's joining of wrapped lines.
            bool inAnsi = false, reflowed = false;
            // The subject is compared as Windows-1252 bytes. inAnsi is set when converting it back
            // does not give the UTF-8 subject as given, for example when a character became ?.
            if (TextOf(m->subject) != o.subject) differ("subject", o.subject, TextOf(m->subject));
            if (text::AnsiToUtf8(TextOf(m->subject)) != subjectUtf8) inAnsi = true;
            const std::string got = TextOf(m->body);
            // The body is first compared in UTF-8 with the given body, LF-only ends made CR LF.
            // Only when that differs are the Windows-1252 bytes checked: equal bytes pass, a match
            // after ReflowBody sets reflowed, and anything else is a difference. A body that
            // cannot be held exactly in Windows-1252 also sets inAnsi.
            if (text::AnsiToUtf8(got) != LineEndsAsCrLf(bodyUtf8)) {
                if (got != o.body && ReflowBody(o.body) == ReflowBody(got))
                    reflowed = true;
                else if (got != o.body)
                    differ("body", o.body, got);
                if (!text::Utf8ToAnsiExact(bodyUtf8)) inAnsi = true;
            }
            // Recipients are compared as sets of lower-cased addresses, so order, duplicates and
            // case do not count; bcc is not compared.
            if (Addresses(o.to) != Addresses(TextOf(m->to))) differ("to", o.to, TextOf(m->to));
            if (Addresses(o.cc) != Addresses(TextOf(m->cc))) differ("cc", o.cc, TextOf(m->cc));
            // The priority is compared only when the command gave one.
            if (o.priority) {
                const unsigned p = (m->flags & msgflags::kPriorityMask) >> msgflags::kPriorityShift;
                if (p != static_cast<unsigned>(*o.priority))
                    differ("priority", kPriorityWords[*o.priority], p < 3 ? kPriorityWords[p] : std::to_string(p));
            }
            if (differences.empty()) {
                // Both notes can appear together, as "equal in Windows-1252 after reflow".
                std::printf("equal%s%s\n", inAnsi ? " in Windows-1252" : "", reflowed ? " after reflow" : "");
                return 0;
            }
            for (const std::string& d : differences) std::printf("differs: %s\n", d.c_str());
            return kFailed;
        });
    }

private:
    static const MailMsg* Find(MailMsg** messages, std::int32_t count, const std::string& subject) {
        for (std::int32_t i = 0; i < count; ++i)
            if (messages[i] && TextOf(messages[i]->subject) == subject) return messages[i];
        return nullptr;
    }
    // A recipient list as the set of its lower-cased address parts.
    static std::set<std::string> Addresses(std::string list) {
        std::set<std::string> out;
        // NextRecipient consumes the list from the front, and empty entries are skipped.
        while (!list.empty()) {
            std::string entry = NextRecipient(list);
            if (!entry.empty()) out.insert(text::Lower(GetAddressPart(entry)));
        }
        return out;
    }
    template <typename F>
    int Need(F fn, const char* name) {
        // A missing export is a bad-arguments exit, not a failed status.
        return fn ? 0 : Missing(name);
    }
    static int Missing(const char* name) {
        Program().Note(std::string("the plug-in does not export ") + name);
        return kBadArguments;
    }
    static int Fail(const char* what, PlugInStatus st) {
        Print(what, std::to_string(st));
        return kFailed;
    }

    // Held by reference, so the HostInterface must outlive the Host, as the local api in Run does.
    const HostInterface& api_;
    std::uint32_t user_;
};

// The body as the host composes it: Windows-1252, and lines ending in LF
// alone get CR LF (a text that has CR LF already is left as it is, as the
// plug-ins' own rule does).
std::string ComposedBody(const std::string& utf8) { return LineEndsAsCrLf(text::Utf8ToAnsi(utf8)); }

using cmdline::Takes;

// The same options serve send and roundtrip.
const std::vector<cmdline::Option> kSendOptions = {
    {"--to", Takes::One},       {"--cc", Takes::One},          {"--bcc", Takes::One},
    {"--subject", Takes::One},  {"--body", Takes::One},        {"--body-file", Takes::One},
    {"--priority", Takes::One}, {"--receipt", Takes::Nothing}, {"--store", Takes::Nothing}};
const std::vector<cmdline::Option> kActOptions = {{"--subject", Takes::One},
                                                  {"--delete", Takes::Nothing},
                                                  {"--read", Takes::Nothing},
                                                  {"--unread", Takes::Nothing},
                                                  {"--priority", Takes::One}};

// What a command reads from its own arguments.
struct Request {
    Outgoing out;
    std::string bodyUtf8, subjectUtf8;  // as given, for the round trip's comparison
    bool headersOnly = false;
    std::string actSubject, act;
    int actPriority = 0;
    std::string host;
    bool chained = false, drop = false;
    // For setup, the words the parse did not know, handed on to the action driver as given.
    std::vector<std::string> actions;
};

void ReadSend(const cmdline::Args& a, Request& r) {
    a.NoWordsAfter(0);
    // Giving both body options is a usage error. A body file that cannot be read throws
    // runtime_error carrying the system's error text.
    if (a.Has("--body") && a.Has("--body-file")) throw cmdline::UsageError("one of --body and --body-file");
    r.out.to = text::Utf8ToAnsi(a.Value("--to"));
    r.out.cc = text::Utf8ToAnsi(a.Value("--cc"));
    r.out.bcc = text::Utf8ToAnsi(a.Value("--bcc"));
    r.subjectUtf8 = a.Value("--subject");
    r.out.subject = text::Utf8ToAnsi(r.subjectUtf8);
    r.bodyUtf8 = a.Value("--body");
    if (a.Has("--body-file")) {
        const std::string path = a.Value("--body-file");
        if (!files::ReadWholeFile(path, &r.bodyUtf8))
            throw std::runtime_error(path + ": " + files::ErrorText(files::GetLastError()));
    }
    // The composed body goes into the block, while bodyUtf8 keeps the original for Roundtrip's
    // comparison.
    r.out.body = ComposedBody(r.bodyUtf8);
    if (a.Has("--priority")) {
        r.out.priority = PriorityOf(a.Value("--priority"));
        if (!r.out.priority) throw cmdline::UsageError("--priority takes high, normal or low");
    }
    r.out.receipt = a.Has("--receipt");
    r.out.store = a.Has("--store");
}

void ReadAct(const cmdline::Args& a, Request& r) {
    a.NoWordsAfter(0);
    // Only one action may be present; a second is refused. r.act is the option name without its
    // dashes (--unread gives unread), the word Act compares.
    for (const char* what : {"--delete", "--read", "--unread", "--priority"}) {
        if (!a.Has(what)) continue;
        if (!r.act.empty()) throw cmdline::UsageError("one of --delete, --read, --unread and --priority");
        r.act = std::string(what).substr(2);
    }
    if (a.Has("--priority")) {
        const auto p = PriorityOf(a.Value("--priority"));
        if (!p) throw cmdline::UsageError("--priority takes high, normal or low");
        r.actPriority = *p;
    }
    r.actSubject = text::Utf8ToAnsi(a.Value("--subject"));
    // An empty --subject counts as missing.
    if (r.act.empty() || r.actSubject.empty()) throw cmdline::UsageError("act needs --subject and an action");
}

Request ReadRequest(const std::string& command, const std::vector<std::string>& args) {
    Request r;
    // Each command gets only its own options. hosts and config get none and fall to the last
    // branch, where --headers-only is simply absent.
    const bool sends = command == "send" || command == "roundtrip";
    cmdline::ParseRules rules;
    if (sends) rules.options = kSendOptions;
    if (command == "receive") rules.options = {{"--headers-only", Takes::Nothing}};
    if (command == "act") rules.options = kActOptions;
    if (command == "setup") {
        rules.options = {{"--host", Takes::One}, {"--chained", Takes::Nothing}, {"--drop", Takes::Nothing}};
        rules.passUnknown = true;  // the actions, for the action driver
    }
    const cmdline::Args a = cmdline::Parse(args, rules);
    // HelpAsked is thrown so Run can print help instead of reading the rest of the arguments.
    if (a.help()) throw HelpAsked{};
    if (sends) {
        ReadSend(a, r);
    } else if (command == "act") {
        ReadAct(a, r);
    } else if (command == "setup") {
        a.NoWordsAfter(0);
        // The actions are parsed here only to refuse a bad command line before the plug-in is
        // loaded; Setup parses them again.
        ui::ActionDriver check(std::cout, std::cerr);
        if (!check.parse(a.rest())) throw cmdline::UsageError(check.error());
        if (!a.Has("--host")) throw cmdline::UsageError("setup needs --host");
        r.host = text::Utf8ToAnsi(a.Value("--host"));
        r.chained = a.Has("--chained");
        r.drop = a.Has("--drop");
        r.actions = a.rest();
    } else {
        a.NoWordsAfter(0);
        r.headersOnly = a.Has("--headers-only");
    }
    return r;
}

int Run(int argc, char** argv) {
    // Only --user is an option at this level. The plug-in path and the command are the first two
    // words, and the rest goes to the command's own parse.
    const cmdline::Args top = cmdline::Parse(cmdline::Arguments(argc, argv), {{{"--user", Takes::One}}, 2});
    if (top.help()) return Program().Help();
    if (top.words().empty()) throw cmdline::UsageError("no plug-in named");
    if (top.words().size() < 2) throw cmdline::UsageError("no command given");
    const std::string plugin = top.words()[0], command = top.words()[1];
    static const char* const kCommands[] = {"hosts", "config", "setup", "send", "roundtrip", "receive", "act"};
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands))
        throw cmdline::UsageError("unknown command " + command);
    std::uint32_t user = 1;
    if (top.Has("--user")) {
        // The range 0 to 0x7FFFFFFF keeps the value intact through Host's int32 casts; without
        // --user the user is 1.
        const auto v = cmdline::Integer(top.Value("--user"), 0, 0x7FFFFFFF);
        if (!v) throw cmdline::UsageError("--user needs a number");
        user = static_cast<std::uint32_t>(*v);
    }
    Request request;
    try {
        // Reading the command's arguments before the load means a wrong command line never loads
        // the plug-in.
        request = ReadRequest(command, top.rest());
    } catch (const HelpAsked&) {
        return Program().Help();
    }
    const Outgoing& out = request.out;

    (void)install::Ensure();
    // The plug-in path is made absolute, then converted to Windows-1252 for the loader.
    loader::Module module = loader::LoadLibrary(text::Utf8ToAnsi(files::FullPath(plugin)));
    if (module == loader::kNoModule) return Program().FailFile(plugin, "cannot be loaded as a plug-in", kBadArguments);
    // Exports the plug-in lacks are checked by each Host method before it calls them.
    const HostInterface api = BindHostInterface(module);
    int rc = 0;
    {
        // The application and main form exist for every command because the wizard needs a parent
        // window. The braces end them, and the Host, before the library is freed.
        ui::Application app;
        app.setTitle("Mail Host");
        ui::Form main("MailHost");
        main.caption = "Mail Host";
        app.setMainForm(&main);
        Host h(api, user);
        if (command == "hosts")
            rc = h.Hosts();
        else if (command == "config")
            rc = h.Config();
        else if (command == "setup")
            rc = h.Setup(app, uistate::HandleOfWindow(&main), request.host, request.chained, request.drop,
                         request.actions);
        else if (command == "send")
            rc = h.Send(out);
        else if (command == "receive")
            rc = h.PrintAll(request.headersOnly);
        else if (command == "act")
            rc = h.Act(request.actSubject, request.act, request.actPriority);
        else
            rc = h.Roundtrip(out, request.bodyUtf8, request.subjectUtf8);
    }
    (void)loader::FreeLibrary(module);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    // Run reports a wrong command line by throwing UsageError rather than by returning a code, and
    // it is called inside Program().Run.
    return Program().Run([&] { return Run(argc, argv); });
}
