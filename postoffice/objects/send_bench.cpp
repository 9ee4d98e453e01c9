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
// Walk: an Inbox of 10,000 messages (500 in smoke runs, ORVO_BENCH_SMOKE),
// each a different stored record, walked from first to last through the
// message list, reading each one's subject and date. The floor is the raw
// walk of the same entry chain (the links read from the user file, one
// record object pointed at each entry's message, its subject and date
// read). Counter ratio_to_raw_walk (walk time over floor time; lower is
// better).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes/bytes.h"
#include "platform/files/files.h"
#include "platform/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/bench_session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/storage/bench_folder.h"
#include "postoffice/storage/sqlite_send_floor.h"

namespace orvo::postoffice {
namespace {

using Clock = std::chrono::steady_clock;
using benchsupport::UserName;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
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
    Clock::duration engine{}, sqlite{};
    double engineCpu = 0, sqliteCpu = 0;
    files::SystemCalls calls;
    const int requestsBefore = files::fault::Count(files::fault::Op::Flush);
    std::int64_t sends = 0;
    for (auto _ : state) {
        const files::SystemCalls before = files::CountedSystemCalls();
        const double c0 = benchsupport::ProcessorSeconds();
        auto t0 = Clock::now();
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
                for (std::uint32_t e : entries) ok = m.Header() && m.Header()->AddDestination(e, kDeliverTo) == 0 && ok;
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
        auto t1 = Clock::now();
        const double c1 = benchsupport::ProcessorSeconds();
        const files::SystemCalls after = files::CountedSystemCalls();
        floor.Commit(++sends, blob, filings);
        auto t2 = Clock::now();
        const double c2 = benchsupport::ProcessorSeconds();
        engine += t1 - t0;
        sqlite += t2 - t1;
        engineCpu += c1 - c0;
        sqliteCpu += c2 - c1;
        calls += after - before;
        if (!ok) break;
    }
    const int requests = files::fault::Count(files::fault::Op::Flush) - requestsBefore;
    if (replier) replier->Logout();
    s->Logout();
    if (!ok || !floor.Ready() || sends == 0) return state.SkipWithError("a send or a commit failed");
    const double n = static_cast<double>(sends);
    const double sendsPerS = n / Seconds(engine), commitsPerS = n / Seconds(sqlite);
    state.counters["sends_per_s"] = sendsPerS;
    state.counters["sqlite_commits_per_s"] = commitsPerS;
    state.counters["ratio_to_sqlite"] = sendsPerS / commitsPerS;
    state.counters["cpu_ratio_to_sqlite"] = sqliteCpu / engineCpu;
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
    std::unique_ptr<CSession> s = benchsupport::UsersPostOffice(dir.str(), 2, 0);
    if (!s) return state.SkipWithError("the post office could not be made");
    const std::uint32_t to = EntryOf(s.get(), 1);
    for (int i = 0; i < messages; ++i) {
        CMessageList m(s.get());
        if (!Compose(m, ("Figures " + std::to_string(i)).c_str()) || !m.Header() ||
            m.Header()->AddDestination(to, kDeliverTo) != 0 || m.Send() != 0)
            return state.SkipWithError("the Inbox could not be filled");
    }
    s->Logout();
    CSession reader(dir.str(), "Bench", 0);
    if (reader.Login(UserName(1).c_str(), "pw") != 0) return state.SkipWithError("no login");
    CFolderList folders(&reader);
    const auto inbox = static_cast<std::uint32_t>(folders.First());
    CDbFile& db = *reader.UserDb();
    auto* raw = new CMessageRecordParser(&reader, 0, 0);
    Clock::duration walked{}, floor{};
    bool ok = inbox != 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        int seen = 0;
        {
            CMessageList list(&folders);
            for (std::int32_t at = list.First(); at != 0; at = list.Next()) {
                char subject[kAttributeBufferSize];
                std::uint32_t date = 0;
                if (list.GetAttribute(kFieldIdSubject, subject) && list.GetAttribute(kMsgAttrDate, &date)) ++seen;
            }
        }
        auto t1 = Clock::now();
        int read = 0;
        for (std::uint32_t at = db.ReadLink(inbox + kContainerMessageRoot); at != 0 && read <= messages;
             at = db.ReadLink(at + kMsgEntryNext)) {
            raw->SetSource(static_cast<std::int32_t>(db.ReadLink(at + kMsgEntryNumber)),
                           db.ReadLink(at + kMsgEntryStamp), -1);
            std::uint32_t date = 0;
            if (ReadSubjectAndDate(raw, &date)) ++read;
        }
        auto t2 = Clock::now();
        ok = seen == messages && read == messages && ok;
        walked += t1 - t0;
        floor += t2 - t1;
    }
    raw->Release();
    reader.Logout();
    if (!ok) return state.SkipWithError("the walks did not read every message");
    const double n = static_cast<double>(state.iterations()) * messages;
    state.counters["messages"] = messages;
    state.counters["messages_walked_per_s"] = n / Seconds(walked);
    state.counters["raw_reads_per_s"] = n / Seconds(floor);
    state.counters["ratio_to_raw_walk"] = Seconds(walked) / Seconds(floor);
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
BENCHMARK(BM_WalkMessages)->ArgName("tmpfolder")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
