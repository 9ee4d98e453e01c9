// Sending and reading messages through the message object against floors
// measured in the same run and folder.
//
// Send rows: a 1 KB message (a subject and one file item of 1,024 bytes) is
// composed and sent once per iteration through the message object: stored
// (space allocated, the record written and flushed) and filed, one update
// each, into the Inbox of every user it is addressed to.
//   BM_Send: three users registered straight in the delivery list.
//   BM_SendThroughRecipients: the same three users addressed through the
//     recipient list (found by name on the directory list, tested as
//     addressees, written as fields, registered).
//   BM_SendReply: a reply made on the user's Inbox copy of a 1 KB message
//     (its item shared, the reply subject, the sender as To) and sent: one
//     user's filing.
//   BM_SaveDraft: the three users registered, the message saved as a
//     draft into the sender's "Drafts" (made by the first iteration): one
//     filing into the sender's own file, nothing delivered or logged.
//   BM_StoreToOutbox: the three users registered, the message stored to
//     the sender's Outbox folder instead of being delivered: one filing.
// The floor is SQLite committing the same durable work (the record as a
// 1 KB blob, one inbox row per user filed into) as one transaction with
// synchronous=FULL, with a rollback journal (wal 0) and with write-ahead
// logging (wal 1). Rows on a memory-backed file system (tmpfolder 0,
// /dev/shm) and on the private temporary folder (tmpfolder 1, usually a
// disk). File flushes stay on throughout.
// Counters: sends_per_s, sqlite_commits_per_s, ratio_to_sqlite (sends per
// second over commits per second; higher is better), cpu_ratio_to_sqlite
// (the same with the processor time each side took, system calls included:
// steadier on a shared machine), flushes_per_send
// (flushes that reached for the disk, as the file layer counts them: none
// on the memory-backed rows, which have no disk),
// flush_requests_per_send (flushes the engine asked for, those with nothing
// to make durable included) and syscalls_per_send (every system call the
// file layer made for the send).
//
// Inbox growth: BM_SendIntoInbox/inbox:N sends a 1 KB message to one user
// whose Inbox holds N messages (0, 1,000, 5,000; at most 500 in smoke runs)
// and, in the same loop, to one whose Inbox is empty, from one session,
// each new message removed again untimed so both stay at their size.
// The two sends take turns at going first. Counters: growth_ratio (the
// time of the send into N messages over the time of the send into none; 1
// is flat), cpu_growth_ratio (the same in processor time: steadier on a
// shared machine), sends_per_s (into N) and walks_per_send (filings that
// walked their chain from the root).
//
// Send processes: BM_SendProcess/inbox:N runs `poctl send` as a process of
// its own into an Inbox of N messages, into a new post office's empty one
// and into an empty one beside it; BM_RemoveNewest/inbox:N removes the
// newest message of such an Inbox and of one holding a single message (see
// each row below).
//
// Listing: BM_ListInbox lists an Inbox of 5,000 messages (500 in smoke
// runs) as `poctl messages` does: for each message its number, stamp,
// flags, date, time, content summary, subject and sender, read through the
// message list. The floor is SQLite's SELECT of the same rows (the same
// values, each message's 1 KB body beside them in its row) joined from an
// inbox table to a messages table in the inbox's order, each column read.
// Counters ratio_to_sqlite (listing time over SELECT time; lower is better),
// syscalls_per_message, reads_per_message, lock_probes_per_message.
//
// Walk: an Inbox of 10,000 messages (500 in smoke runs, ORVO_BENCH_SMOKE),
// each a different stored record, walked from first to last through the
// message list, reading each one's subject and date. The floor is the raw
// walk of the same entry chain (the links read from the user file, one
// record object pointed at each entry's message, its subject and date
// read). Counter ratio_to_raw_walk (walk time over floor time; lower is
// better).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/message_send.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/storage/bench_folder.h"
#include "postoffice/storage/sqlite_send_floor.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

using benchsupport::UserName;
bool Smoke() { return std::getenv("ORVO_BENCH_SMOKE") != nullptr; }

constexpr int kAddressees = 3;
constexpr std::size_t kBodySize = 1024;

// A subject and one file item of kBodySize bytes on a message being composed.
bool Compose(CMessageList& m, const char* subject) {
    static const std::string body(kBodySize, 'x');
    CItemList items(&m);
    CRefString name("body.txt");
    CItemStore store(&items);
    if (m.SetAttribute(kFieldIdSubject, subject) != 0 || items.Add(nullptr, 0, &name) != 0 ||
        store.Add(nullptr, 0, nullptr) != 0)
        return false;
    std::uint8_t* e = store.CurrentEntry();
    if (!e) return false;
    bytes::PutLE16(std::span<std::uint8_t>(e, kPartEntryDataSize), kPartItemType, 3);
    return store.WriteScrambled(static_cast<std::uint16_t>(body.size()), body.data()) == body.size();
}

// The directory entry of UserName(i), 0 for none.
std::uint32_t EntryOf(CSession* s, int i) {
    CDirectoryList d(s);
    return static_cast<std::uint32_t>(d.Match(kDirAttrName, UserName(i).c_str(), kMatchExactName));
}

enum class Way { DeliveryList, RecipientList, Reply, Draft, Outbox };

// The send rows: range(0) the folder (bench_folder.h), range(1) 1 for the
// write-ahead log floor.
void SendRow(benchmark::State& state, Way way) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    orvo::testing::ScratchDir dir("po-send", base);
    std::unique_ptr<CSession> s = benchsupport::UsersPostOffice(dir.str(), kAddressees + 1, 0);
    benchsupport::SqliteSendFloor floor(dir.str() + "/bench.sqlite", state.range(1) == 1);
    if (!s || !floor.Ready()) return state.SkipWithError("the post office could not be made");
    std::vector<std::uint32_t> entries;
    for (int u = 1; u <= kAddressees; ++u) entries.push_back(EntryOf(s.get(), u));
    // A reply answers the sender's message from its first addressee's Inbox.
    std::unique_ptr<CSession> replier;
    if (way == Way::Reply) {
        bool sent = false;
        {
            CMessageList m(s.get());
            sent = Compose(m, "Figures") && m.Header() && m.Header()->AddDestination(entries[0], kDeliverTo) == 0 &&
                   m.Send() == 0;
        }
        replier = std::make_unique<CSession>(dir.str(), "Bench", 0);
        if (!sent || replier->Login(UserName(1).c_str(), "pw") != 0)
            return state.SkipWithError("no message to reply to");
    }
    if (way == Way::Outbox && CFolderList(s.get()).Create("Outbox") != 0)
        return state.SkipWithError("no Outbox could be made");
    // Drafts and the Outbox are one filing into the sender's own file.
    const int filings = way == Way::DeliveryList || way == Way::RecipientList ? kAddressees : 1;
    const std::vector<std::uint8_t> blob(kBodySize, 0x5A);
    bool ok = true;
    // The send against the SQLite commit in elapsed and in processor time.
    testing::RatioTimer wall, cpu(testing::RatioTimer::Clock::kThreadCpu);
    files::SystemCalls calls;
    const int requestsBefore = files::fault::Count(files::fault::Op::Flush);
    std::int64_t sends = 0;
    for (auto _ : state) {
        const files::SystemCalls before = files::CountedSystemCalls();
        cpu.Work([&] {
            wall.Work([&] {
                if (way == Way::Reply) {
                    CFolderList folders(replier.get());
                    CMessageList inbox(&folders);
                    ok = inbox.First() != 0 && ok;
                    CReplyMessage reply(&inbox);
                    ok = reply.Send() == 0 && ok;
                } else {
                    CMessageList m(s.get());
                    ok = Compose(m, "Figures") && ok;
                    if (way != Way::RecipientList) {
                        for (std::uint32_t e : entries)
                            ok = m.Header() && m.Header()->AddDestination(e, kDeliverTo) == 0 && ok;
                    } else {
                        CRecipientList r(&m, kSelComposingRecipients);
                        for (int u = 1; u <= kAddressees; ++u) {
                            CDirectoryList d(s.get());
                            ok = d.Match(kDirAttrName, UserName(u).c_str(), kMatchExactName) != 0 &&
                                 r.Add(&d, kRcptTo, nullptr) == 0 && ok;
                        }
                    }
                    const std::int16_t status = way == Way::Draft    ? m.SaveDraft(nullptr)
                                                : way == Way::Outbox ? m.StoreToOutbox()
                                                                     : m.Send();
                    ok = status == 0 && ok;
                }
            });
        });
        const files::SystemCalls after = files::CountedSystemCalls();
        cpu.Floor([&] { wall.Floor([&] { floor.Commit(++sends, blob, filings); }); });
        calls += after - before;
        if (!ok) break;
    }
    const int requests = files::fault::Count(files::fault::Op::Flush) - requestsBefore;
    if (replier) replier->Logout();
    s->Logout();
    if (!ok || !floor.Ready() || sends == 0) return state.SkipWithError("a send or a commit failed");
    const double n = static_cast<double>(sends);
    state.counters["sends_per_s"] = n / wall.WorkSeconds();
    state.counters["sqlite_commits_per_s"] = n / wall.FloorSeconds();
    // Both the other way up: sends per commit, more is better.
    state.counters["ratio_to_sqlite"] = testing::TimeRatio(wall.FloorSeconds(), wall.WorkSeconds());
    state.counters["cpu_ratio_to_sqlite"] = testing::TimeRatio(cpu.FloorSeconds(), cpu.WorkSeconds());
    state.counters["flushes_per_send"] = static_cast<double>(calls.flush) / n;
    state.counters["flush_requests_per_send"] = requests / n;
    state.counters["syscalls_per_send"] = static_cast<double>(calls.Total()) / n;
    state.counters["filings_per_send"] = filings;
}

void BM_Send(benchmark::State& state) { SendRow(state, Way::DeliveryList); }
void BM_SendThroughRecipients(benchmark::State& state) { SendRow(state, Way::RecipientList); }
void BM_SendReply(benchmark::State& state) { SendRow(state, Way::Reply); }
void BM_SaveDraft(benchmark::State& state) { SendRow(state, Way::Draft); }
void BM_StoreToOutbox(benchmark::State& state) { SendRow(state, Way::Outbox); }

// Sends a 1 KB message to `to` from `s`; true when sent.
bool SendTo(CSession* s, std::uint32_t to, const char* subject) {
    CMessageList m(s);
    return Compose(m, subject) && m.Header() && m.Header()->AddDestination(to, kDeliverTo) == 0 && m.Send() == 0;
}

// A post office in `folder` whose user 1 holds `messages` messages in his
// Inbox (subjects "Figures N") and user 2 none, and user 1's session; null
// when not made.
std::unique_ptr<CSession> FilledInbox(const std::string& folder, int messages) {
    std::unique_ptr<CSession> s = benchsupport::UsersPostOffice(folder, 3, 0);
    if (!s) return nullptr;
    const std::uint32_t to = EntryOf(s.get(), 1);
    for (int i = 0; i < messages; ++i)
        if (!SendTo(s.get(), to, ("Figures " + std::to_string(i)).c_str())) return nullptr;
    s->Logout();
    auto reader = std::make_unique<CSession>(folder, "Bench", 0);
    if (reader->Login(UserName(1).c_str(), "pw") != 0) return nullptr;
    return reader;
}

// Removes the newest message of the session's Inbox; true when removed.
bool RemoveNewest(CSession* s) {
    CFolderList folders(s);
    CMessageList inbox(&folders);
    return inbox.Last() != 0 && inbox.Destroy() == 0;
}

// Messages an Inbox row holds: range(0), at most 500 in smoke runs.
int HeldInRow(benchmark::State& state) {
    return Smoke() ? std::min<int>(static_cast<int>(state.range(0)), 500) : static_cast<int>(state.range(0));
}

// A post office in a folder of its own on /dev/shm: user 0's session (the
// sender), user 1 with an empty Inbox and user 2 with one of `held`
// messages, and both of theirs logged in. Ready() is false (the row is
// skipped) when a step failed.
class TwoInboxes {
    orvo::testing::ScratchDir dir_;  // first made, last gone

public:
    TwoInboxes(benchmark::State& state, const char* name, int held) : dir_(name, "/dev/shm") {
        sender = benchsupport::UsersPostOffice(dir_.str(), 3, 0);
        if (!sender) {
            state.SkipWithError("the post office could not be made");
            return;
        }
        empty = EntryOf(sender.get(), 1);
        full = EntryOf(sender.get(), 2);
        for (int i = 0; i < held; ++i)
            if (!SendTo(sender.get(), full, ("Figures " + std::to_string(i)).c_str())) {
                state.SkipWithError("the Inbox could not be filled");
                return;
            }
        emptyOwner = std::make_unique<CSession>(dir_.str(), "Bench", 0);
        fullOwner = std::make_unique<CSession>(dir_.str(), "Bench", 0);
        // -7 and -8 keep a login.
        (void)emptyOwner->Login(UserName(1).c_str(), "pw");
        (void)fullOwner->Login(UserName(2).c_str(), "pw");  // a first login sets the password
        ready_ = emptyOwner->LoginType() != kLoginNone && fullOwner->LoginType() != kLoginNone;
        if (!ready_) state.SkipWithError("no login");
    }
    ~TwoInboxes() {
        for (const auto& s : {emptyOwner.get(), fullOwner.get(), sender.get()})
            if (s) s->Logout();
    }
    TwoInboxes(const TwoInboxes&) = delete;
    TwoInboxes& operator=(const TwoInboxes&) = delete;
    bool Ready() const { return ready_; }

    std::unique_ptr<CSession> sender, emptyOwner, fullOwner;
    std::uint32_t empty = 0, full = 0;  // the users' directory entries

private:
    bool ready_ = false;
};

void BM_SendIntoInbox(benchmark::State& state) {
    const int held = HeldInRow(state);
    TwoInboxes po(state, "po-inbox", held);
    if (!po.Ready()) return;
    const std::uint64_t walksBefore = po.sender->FilingTails()->Walks();
    // The send into the full Inbox is the work, into the empty one the floor.
    testing::RatioTimer wall, cpu(testing::RatioTimer::Clock::kThreadCpu);
    bool ok = true;
    bool fullFirst = false;
    // One send into each Inbox, taking turns at going first.
    const auto send = [&](std::uint32_t to) { ok = SendTo(po.sender.get(), to, "Figures") && ok; };
    const auto intoFull = [&] { cpu.Work([&] { wall.Work([&] { send(po.full); }); }); };
    for (auto _ : state) {
        if (fullFirst) intoFull();
        cpu.Floor([&] { wall.Floor([&] { send(po.empty); }); });
        if (!fullFirst) intoFull();
        fullFirst = !fullFirst;
        ok = RemoveNewest(po.emptyOwner.get()) && RemoveNewest(po.fullOwner.get()) && ok;
        if (!ok) break;
    }
    const double n = static_cast<double>(state.iterations());
    const double walks = static_cast<double>(po.sender->FilingTails()->Walks() - walksBefore);
    if (!ok) return state.SkipWithError("a send or a removal failed");
    state.counters["inbox"] = held;
    wall.Report(state, "growth_ratio");
    cpu.Report(state, "cpu_growth_ratio");
    state.counters["sends_per_s"] = n / wall.WorkSeconds();
    state.counters["walks_per_send"] = walks / (2 * n);
}

// ---- a send or a removal as a process of its own ----------------------------------------

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// What a child process did: its processor time (user and system, as wait4
// gives it) and the system calls its file layer made.
struct ChildRun {
    bool ok = false;
    double cpuSeconds = 0;
    files::SystemCalls calls;
};

// Runs `body` in a process of its own, forked from this one: a new process
// id, so what a process does once (the scan for the records of stores that
// died, the removal of dead spool files) is done again, and a session made
// there remembers no tail. Waits for it.
template <typename Body>
ChildRun InNewProcess(Body body) {
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const files::SystemCalls before = files::CountedSystemCalls();
        const bool ok = body();
        const files::SystemCalls made = files::CountedSystemCalls() - before;
        const bool told = ::write(fds[1], &made, sizeof made) == static_cast<ssize_t>(sizeof made);
        ::_exit(ok && told ? 0 : 1);
    }
    ::close(fds[1]);
    const bool heard =
        pid > 0 && ::read(fds[0], &run.calls, sizeof run.calls) == static_cast<ssize_t>(sizeof run.calls);
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
    run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.ok = heard && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A send process as `poctl send FOLDER NAME --to USER --body FILE` makes
// it: the post office opened, user 0 logged in, a 1 KB message composed,
// user `to` found in the directory and added as an addressee, the message
// sent, the session logged out.
bool SendAsNewProcess(const std::string& folder, int to) {
    CSession s(folder, "Bench", 0);
    if (s.Login(UserName(0).c_str(), "pw") != 0) return false;
    bool ok = false;
    {
        CMessageList m(&s);
        ok = Compose(m, "Figures");
        {
            CRecipientList r(&m, kSelComposingRecipients);
            CDirectoryList d(&s);
            ok = ok && d.Match(kDirAttrName, UserName(to).c_str(), kMatchExactName) != 0 &&
                 r.Add(&d, kRcptTo, nullptr) == 0;
        }
        ok = ok && m.Send() == 0;
    }
    s.Logout();
    return ok;
}

// Runs `poctl send FOLDER 'Given User00000' --to 'User<to>, Given' --body
// BODY` (the password from `password`, the output dropped) and waits for
// it; true when it sent.
bool PoctlSend(const std::string& folder, int to, const std::string& body, const std::string& password) {
    const std::string sender = "Given " + UserName(0).substr(0, UserName(0).find(','));
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(password.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(126);
        const std::string addressee = UserName(to);
        ::execl(POCTL_PROGRAM, "poctl", "send", folder.c_str(), sender.c_str(), "--to", addressee.c_str(), "--body",
                body.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// BM_SendProcess/inbox:N: a send process, `poctl send` run as a child of
// its own, into an Inbox of N messages (at most 500 in smoke runs) in a
// post office whose store holds them, and the same into a new post
// office's empty Inbox and into an empty Inbox of the first post office,
// taking turns; each new message is removed again untimed. Counters, of
// the median processor time of each process as wait4 gives it:
// cpu_growth_ratio (into N over into the new post office; 1 is flat),
// inbox_growth_ratio (into N over into the empty Inbox beside it: the
// Inbox's part alone, the store the same) and cpu_ms (into N, in
// milliseconds); and of the same send made once by a process forked from
// this one (InNewProcess, SendAsNewProcess), whose file layer counts its
// calls: reads_per_send, lock_calls_per_send (locks taken or let go and
// lock probes) and syscalls_per_send.
void BM_SendProcess(benchmark::State& state) {
    const int held = HeldInRow(state);
    orvo::testing::ScratchDir fullDir("po-process-full", "/dev/shm"), emptyDir("po-process-empty", "/dev/shm");
    std::unique_ptr<CSession> fullOwner = FilledInbox(fullDir.str(), held);
    std::unique_ptr<CSession> emptyOwner = FilledInbox(emptyDir.str(), 0);
    if (!fullOwner || !emptyOwner) return state.SkipWithError("the post offices could not be made");
    // The empty Inbox beside the full one: user 2's.
    auto besideOwner = std::make_unique<CSession>(fullDir.str(), "Bench", 0);
    (void)besideOwner->Login(UserName(2).c_str(), "pw");  // a first login sets the password
    if (besideOwner->LoginType() == kLoginNone) return state.SkipWithError("no login");
    const std::string body = fullDir.str() + "/body.txt", password = fullDir.str() + "/password.txt";
    testing::WriteAll(body, std::string(kBodySize, 'x'));
    testing::WriteAll(password, std::string("pw\n"));
    const ChildRun counted = InNewProcess([&] { return SendAsNewProcess(fullDir.str(), 1); });
    if (!counted.ok || !RemoveNewest(fullOwner.get())) return state.SkipWithError("a send process failed");
    using Timer = testing::RatioTimer;
    Timer cpu(Timer::Clock::kChildrenCpu, Timer::Summary::kMedian);
    Timer beside(Timer::Clock::kChildrenCpu, Timer::Summary::kMedian);
    bool ok = true;
    int turn = 0;
    const auto intoFull = [&] {
        ok = cpu.Work([&] { return PoctlSend(fullDir.str(), 1, body, password); }) && ok;
        beside.AddWork(cpu.LastWork());
    };
    const auto intoNew = [&] { ok = cpu.Floor([&] { return PoctlSend(emptyDir.str(), 1, body, password); }) && ok; };
    const auto intoBeside = [&] {
        ok = beside.Floor([&] { return PoctlSend(fullDir.str(), 2, body, password); }) && ok;
    };
    for (auto _ : state) {
        // Each of the three goes first, second and third in turn.
        const std::function<void()> order[3] = {intoFull, intoNew, intoBeside};
        for (int k = 0; k < 3; ++k) order[(turn + k) % 3]();
        turn = (turn + 1) % 3;
        ok = RemoveNewest(fullOwner.get()) && RemoveNewest(emptyOwner.get()) && RemoveNewest(besideOwner.get()) && ok;
        if (!ok) break;
    }
    for (const auto& s : {fullOwner.get(), emptyOwner.get(), besideOwner.get()}) s->Logout();
    if (!ok) return state.SkipWithError("a send process or a removal failed");
    state.counters["inbox"] = held;
    cpu.Report(state, "cpu_growth_ratio");
    beside.Report(state, "inbox_growth_ratio");
    state.counters["cpu_ms"] = cpu.WorkSeconds() * 1e3;
    state.counters["reads_per_send"] = static_cast<double>(counted.calls.read);
    state.counters["lock_calls_per_send"] = static_cast<double>(counted.calls.lock + counted.calls.lockProbe);
    state.counters["syscalls_per_send"] = static_cast<double>(counted.calls.Total());
}

// BM_RemoveNewest/inbox:N: the newest message of an Inbox of N + 1
// messages removed through its owner's session (a new list positioned on
// the last message, the message destroyed), and the same in an Inbox of
// one message of the same post office, taking turns at going first; a
// message is sent to both Inboxes untimed before each pair. Counters:
// cpu_growth_ratio (processor time of the removals from N + 1 over those
// from one; 1 is flat), removals_per_s (from N + 1).
void BM_RemoveNewest(benchmark::State& state) {
    const int held = HeldInRow(state);
    TwoInboxes po(state, "po-remove", held);
    if (!po.Ready()) return;
    testing::RatioTimer wall, cpu(testing::RatioTimer::Clock::kThreadCpu);
    bool ok = true, fullFirst = false;
    const auto fromFull = [&] {
        ok = cpu.Work([&] { return wall.Work([&] { return RemoveNewest(po.fullOwner.get()); }); }) && ok;
    };
    for (auto _ : state) {
        ok = SendTo(po.sender.get(), po.empty, "Figures") && SendTo(po.sender.get(), po.full, "Figures") && ok;
        if (fullFirst) fromFull();
        ok = cpu.Floor([&] { return wall.Floor([&] { return RemoveNewest(po.emptyOwner.get()); }); }) && ok;
        if (!fullFirst) fromFull();
        fullFirst = !fullFirst;
        if (!ok) break;
    }
    if (!ok) return state.SkipWithError("a send or a removal failed");
    state.counters["inbox"] = held;
    cpu.Report(state, "cpu_growth_ratio");
    state.counters["removals_per_s"] = static_cast<double>(state.iterations()) / wall.WorkSeconds();
}

// Subject and date of the message a record object holds; false when either
// does not read.
bool ReadSubjectAndDate(CMessageRecordParser* record, std::uint32_t* date) {
    char subject[kAttributeBufferSize];
    if (!record->GetAttribute(kFieldIdSubject, subject, 0)) return false;
    *date = record->Date();
    return true;
}

void BM_WalkMessages(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    const int messages = Smoke() ? 500 : 10000;
    orvo::testing::ScratchDir dir("po-walk", base);
    const std::unique_ptr<CSession> reader = FilledInbox(dir.str(), messages);
    if (!reader) return state.SkipWithError("the Inbox could not be filled");
    CFolderList folders(reader.get());
    const auto inbox = static_cast<std::uint32_t>(folders.First());
    CDbFile& db = *reader->UserDb();
    auto* raw = new CMessageRecordParser(reader.get(), 0, 0);
    testing::RatioTimer timer;
    bool ok = inbox != 0;
    for (auto _ : state) {
        int seen = 0;
        timer.Work([&] {
            CMessageList list(&folders);
            for (std::int32_t at = list.First(); at != 0; at = list.Next()) {
                char subject[kAttributeBufferSize];
                std::uint32_t date = 0;
                if (list.GetAttribute(kFieldIdSubject, subject) && list.GetAttribute(kMsgAttrDate, &date)) ++seen;
            }
        });
        int read = 0;
        timer.Floor([&] {
            for (std::uint32_t at = db.ReadLink(inbox + kContainerMessageRoot); at != 0 && read <= messages;
                 at = db.ReadLink(at + kMsgEntryNext)) {
                raw->SetSource(static_cast<std::int32_t>(db.ReadLink(at + kMsgEntryNumber)),
                               db.ReadLink(at + kMsgEntryStamp), -1);
                std::uint32_t date = 0;
                if (ReadSubjectAndDate(raw, &date)) ++read;
            }
        });
        ok = seen == messages && read == messages && ok;
    }
    raw->Release();
    reader->Logout();
    if (!ok) return state.SkipWithError("the walks did not read every message");
    const double n = static_cast<double>(state.iterations()) * messages;
    state.counters["messages"] = messages;
    state.counters["messages_walked_per_s"] = n / timer.WorkSeconds();
    state.counters["raw_reads_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_raw_walk");
}

// The listing's values of one message, as `poctl messages` prints them.
struct Listed {
    std::int32_t number = 0;
    std::uint32_t stamp = 0, date = 0, time = 0;
    std::uint16_t flags = 0;
    std::string summary, subject, sender;
};

bool ListEntry(CMessageList& m, Listed* out) {
    char summary[kAttributeBufferSize] = {}, subject[kAttributeBufferSize] = {}, sender[kAttributeBufferSize] = {};
    const bool ok = m.GetAttribute(kMsgAttrNumber, &out->number) && m.GetAttribute(kMsgAttrStamp, &out->stamp) &&
                    m.GetAttribute(kMsgAttrFlags, &out->flags) && m.GetAttribute(kMsgAttrDate, &out->date) &&
                    m.GetAttribute(kMsgAttrTime, &out->time) && m.GetAttribute(kMsgAttrContentSummary, summary) &&
                    m.GetAttribute(kFieldIdSubject, subject) && m.GetAttribute(kFieldIdSender, sender);
    out->summary = summary;
    out->subject = subject;
    out->sender = sender;
    return ok;
}

// The floor's database: the listed values of each message and its body in
// a messages table, the inbox's order in an inbox table.
class SqliteListFloor {
public:
    explicit SqliteListFloor(const std::string& path) {
        ready_ = sqlite3_open(path.c_str(), &sql_) == SQLITE_OK &&
                 sqlite3_exec(sql_,
                              "CREATE TABLE messages(id INTEGER PRIMARY KEY, stamp INTEGER, date INTEGER, time "
                              "INTEGER, summary TEXT, subject TEXT, sender TEXT, body BLOB);"
                              " CREATE TABLE inbox(user INTEGER, position INTEGER, message INTEGER, flags INTEGER,"
                              " PRIMARY KEY(user, position));",
                              nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~SqliteListFloor() {
        sqlite3_finalize(select_);
        sqlite3_close(sql_);
    }
    SqliteListFloor(const SqliteListFloor&) = delete;
    SqliteListFloor& operator=(const SqliteListFloor&) = delete;
    bool Ready() const { return ready_; }

    // The listed messages, in one transaction.
    void Fill(const std::vector<Listed>& rows, const std::vector<std::uint8_t>& body) {
        sqlite3_stmt* message = nullptr;
        sqlite3_stmt* entry = nullptr;
        ready_ = ready_ && sqlite3_exec(sql_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(sql_, "INSERT INTO messages VALUES(?, ?, ?, ?, ?, ?, ?, ?)", -1, &message,
                                    nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(sql_, "INSERT INTO inbox VALUES(1, ?, ?, ?)", -1, &entry, nullptr) == SQLITE_OK;
        for (std::size_t i = 0; ready_ && i < rows.size(); ++i) {
            const Listed& r = rows[i];
            sqlite3_bind_int(message, 1, r.number);
            sqlite3_bind_int64(message, 2, r.stamp);
            sqlite3_bind_int64(message, 3, r.date);
            sqlite3_bind_int64(message, 4, r.time);
            sqlite3_bind_text(message, 5, r.summary.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(message, 6, r.subject.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(message, 7, r.sender.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_blob(message, 8, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
            sqlite3_bind_int64(entry, 1, static_cast<sqlite3_int64>(i));
            sqlite3_bind_int(entry, 2, r.number);
            sqlite3_bind_int(entry, 3, r.flags);
            ready_ = sqlite3_step(message) == SQLITE_DONE && sqlite3_step(entry) == SQLITE_DONE;
            sqlite3_reset(message);
            sqlite3_reset(entry);
        }
        sqlite3_finalize(message);
        sqlite3_finalize(entry);
        ready_ = ready_ && sqlite3_exec(sql_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(sql_,
                                    "SELECT m.id, m.stamp, i.flags, m.date, m.time, m.summary, m.subject, m.sender"
                                    " FROM inbox i JOIN messages m ON m.id = i.message WHERE i.user = 1"
                                    " ORDER BY i.position",
                                    -1, &select_, nullptr) == SQLITE_OK;
    }
    // The rows of the listing, each column read; their count.
    int List() {
        int rows = 0;
        std::size_t text = 0;
        while (sqlite3_step(select_) == SQLITE_ROW) {
            std::int64_t sum = 0;
            for (int c = 0; c < 5; ++c) sum += sqlite3_column_int64(select_, c);
            for (int c = 5; c < 8; ++c)
                text += std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(select_, c)));
            rows += sum != 0 ? 1 : 0;
        }
        sqlite3_reset(select_);
        return text != 0 ? rows : 0;
    }

private:
    sqlite3* sql_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    bool ready_ = false;
};

void BM_ListInbox(benchmark::State& state) {
    orvo::testing::ScratchDir dir("po-list", "/dev/shm");
    const int messages = Smoke() ? 500 : 5000;
    const std::unique_ptr<CSession> reader = FilledInbox(dir.str(), messages);
    SqliteListFloor floor(dir.str() + "/list.sqlite");
    if (!reader || !floor.Ready()) return state.SkipWithError("the Inbox could not be filled");
    CFolderList folders(reader.get());
    std::vector<Listed> rows;
    {
        CMessageList list(&folders);
        for (std::int32_t at = list.First(); at != 0; at = list.Next())
            if (rows.emplace_back(); !ListEntry(list, &rows.back())) return state.SkipWithError("unreadable");
    }
    floor.Fill(rows, std::vector<std::uint8_t>(kBodySize, 'x'));
    if (!floor.Ready() || rows.size() != static_cast<std::size_t>(messages))
        return state.SkipWithError("the floor could not be filled");
    testing::RatioTimer timer;
    files::SystemCalls calls;
    bool ok = true;
    for (auto _ : state) {
        const files::SystemCalls before = files::CountedSystemCalls();
        int seen = 0;
        timer.Work([&] {
            CMessageList list(&folders);
            Listed one;
            for (std::int32_t at = list.First(); at != 0; at = list.Next()) seen += ListEntry(list, &one) ? 1 : 0;
        });
        calls += files::CountedSystemCalls() - before;
        const int read = timer.Floor([&] { return floor.List(); });
        ok = seen == messages && read == messages && ok;
    }
    reader->Logout();
    if (!ok) return state.SkipWithError("a listing did not read every message");
    const double n = static_cast<double>(state.iterations()) * messages;
    state.counters["messages"] = messages;
    state.counters["listed_per_s"] = n / timer.WorkSeconds();
    state.counters["selected_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_sqlite");
    state.counters["syscalls_per_message"] = static_cast<double>(calls.Total()) / n;
    state.counters["reads_per_message"] = static_cast<double>(calls.read) / n;
    state.counters["lock_probes_per_message"] = static_cast<double>(calls.lockProbe) / n;
}

#define SEND_ROWS(bm)                    \
    BENCHMARK(bm)                        \
        ->ArgNames({"tmpfolder", "wal"}) \
        ->Args({0, 0})                   \
        ->Args({0, 1})                   \
        ->Args({1, 0})                   \
        ->Args({1, 1})                   \
        ->Unit(benchmark::kMillisecond)  \
        ->UseRealTime()
SEND_ROWS(BM_Send);
SEND_ROWS(BM_SendThroughRecipients);
SEND_ROWS(BM_SendReply);
SEND_ROWS(BM_SaveDraft);
SEND_ROWS(BM_StoreToOutbox);
#define INBOX_ROWS(bm) \
    BENCHMARK(bm)->ArgName("inbox")->Arg(0)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()
INBOX_ROWS(BM_SendIntoInbox);
INBOX_ROWS(BM_SendProcess);
INBOX_ROWS(BM_RemoveNewest);
BENCHMARK(BM_ListInbox)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkMessages)->ArgName("tmpfolder")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
