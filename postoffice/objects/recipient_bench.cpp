// Addressing against floors measured in the same run.
//
// Send: a message composed, three local users added through a recipient
// list (directory list, duplicate test, field, delivery registration) and
// sent (stored, filed into three Inboxes); the floor is SQLite committing
// the same send (the record as a blob, three inbox rows) as one transaction
// with synchronous=FULL and a rollback journal. Counter ratio_to_sqlite
// (sends per second over commits per second; higher is better).
//
// Expansion: a shared list of 200 local members (the most a list holds) in
// a directory of 5,000 entries (50 in 500 in smoke runs,
// ORVO_BENCH_SMOKE), added to a new message: every member found by number,
// tested as an addressee and registered. The floor is as many bare lookups
// of the members by number on a directory list. Counter ratio_to_lookups
// (expansion time over floor time; lower is better).
//
// Walk: the 150 addressees of a message being composed read one by one
// (position, text); the floor is the raw walk over the same fields through
// the record parser. Counter ratio_to_field_walk (lower is better).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/bench_folder.h"

namespace orvo::postoffice {
namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
bool Smoke() { return std::getenv("ORVO_BENCH_SMOKE") != nullptr; }

std::string Name(int i) {
    char b[32];
    std::snprintf(b, sizeof b, "User%05d, Given", i);
    return b;
}

// A post office in `folder` with `local` local users (named by Name, the
// first being the sender, password "pw") and `remote` remote users through
// the post office Westside; the sender's session, or null.
std::unique_ptr<CSession> PostOffice(const std::string& folder, int local, int remote) {
    {
        CSession creator(folder, "Bench", 0);
        if (creator.CreatePostOffice("Eastside", "secret", static_cast<std::uint32_t>(local + remote + 8)) != 0)
            return nullptr;
    }
    {
        CSession admin(folder, "Bench", 0);
        if (admin.Login("Eastside", "secret") != 0) return nullptr;
        CDirectoryList list(&admin);
        if (MeDirCreate(&list, "Westside", 'P', "", "", "") != 0) return nullptr;
        for (int i = 0; i < local; ++i)
            if (MeDirCreate(&list, Name(i).c_str(), 'L', "", "", i == 0 ? "pw" : "") != 0) return nullptr;
        for (int i = 0; i < remote; ++i)
            if (MeDirCreate(&list, ("Far" + Name(i)).c_str(), 'R', "", "Westside", "") != 0) return nullptr;
        admin.Logout();
    }
    auto s = std::make_unique<CSession>(folder, "Bench", 0);
    if (s->Login(Name(0).c_str(), "pw") != 0) return nullptr;
    return s;
}

void BM_SendThroughRecipients(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    orvo::testing::ScratchDir dir("po-rcpt-send", base);
    std::unique_ptr<CSession> s = PostOffice(dir.str(), 4, 0);
    sqlite3* sql = nullptr;
    if (!s || sqlite3_open((dir.str() + "/bench.sqlite").c_str(), &sql) != SQLITE_OK) {
        state.SkipWithError("the post office could not be made");
        sqlite3_close(sql);
        return;
    }
    sqlite3_exec(sql,
                 "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;"
                 " CREATE TABLE messages(id INTEGER PRIMARY KEY, stamp INTEGER, body BLOB);"
                 " CREATE TABLE inbox(user INTEGER, message INTEGER, stamp INTEGER);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *message = nullptr, *entry = nullptr;
    sqlite3_prepare_v2(sql, "INSERT INTO messages(stamp, body) VALUES(?, ?)", -1, &message, nullptr);
    sqlite3_prepare_v2(sql, "INSERT INTO inbox(user, message, stamp) VALUES(?, ?, ?)", -1, &entry, nullptr);
    const std::vector<std::uint8_t> blob(1000, 0x5A);
    Clock::duration engine{}, floor{};
    bool ok = message && entry;
    std::int64_t sends = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            CMessageList m(s.get());
            ok = m.SetAttribute(kFieldIdSubject, "Figures") == 0 && ok;
            CRecipientList r(&m, kSelComposingRecipients);
            for (int u = 1; u <= 3; ++u) {
                CDirectoryList d(s.get());
                ok = d.Match(kDirAttrName, Name(u).c_str(), kMatchExactName) != 0 && r.Add(&d, kRcptTo, nullptr) == 0 &&
                     ok;
            }
            ok = m.Send() == 0 && ok;
        }
        auto t1 = Clock::now();
        ++sends;
        ok = sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        sqlite3_bind_int64(message, 1, sends);
        sqlite3_bind_blob(message, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        ok = sqlite3_step(message) == SQLITE_DONE && ok;
        sqlite3_reset(message);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(sql);
        for (int u = 1; u <= 3; ++u) {
            sqlite3_bind_int(entry, 1, u);
            sqlite3_bind_int64(entry, 2, id);
            sqlite3_bind_int64(entry, 3, sends);
            ok = sqlite3_step(entry) == SQLITE_DONE && ok;
            sqlite3_reset(entry);
        }
        ok = sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        auto t2 = Clock::now();
        engine += t1 - t0;
        floor += t2 - t1;
    }
    sqlite3_finalize(message);
    sqlite3_finalize(entry);
    sqlite3_close(sql);
    s->Logout();
    if (!ok) {
        state.SkipWithError("a send or a commit failed");
        return;
    }
    const double n = static_cast<double>(sends);
    state.counters["sends_per_s"] = n / Seconds(engine);
    state.counters["sqlite_commits_per_s"] = n / Seconds(floor);
    state.counters["ratio_to_sqlite"] = Seconds(floor) / Seconds(engine);
}

void BM_ExpandSharedList(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    const int members = Smoke() ? 50 : static_cast<int>(kMemberCapacity);
    const int entries = Smoke() ? 500 : 5000;
    orvo::testing::ScratchDir dir("po-rcpt-expand", base);
    std::unique_ptr<CSession> s = PostOffice(dir.str(), members + 1, entries - members - 2);
    if (!s) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    std::vector<std::int32_t> numbers;
    {
        CSession admin(dir.str(), "Bench", 0);
        if (admin.Login("Eastside", "secret") != 0) return state.SkipWithError("no administrator");
        CSharedListContainerList lists(&admin);
        if (lists.Create("Everyone") != 0) return state.SkipWithError("no shared list");
        CMemberList list(&lists);
        CDirectoryList d(&admin);
        for (int i = 1; i <= members; ++i) {
            std::int32_t number = 0;
            if (d.Match(kDirAttrName, Name(i).c_str(), kMatchExactName) == 0 || list.Add(&d, 0, nullptr) != 0 ||
                !d.GetAttribute(kDirAttrNumber, &number))
                return state.SkipWithError("a member could not be added");
            numbers.push_back(number);
        }
        admin.Logout();
    }
    CSharedListContainerList lists(s.get());
    lists.SetPosition(lists.FindName(kMatchPosition, "Everyone"));
    Clock::duration engine{}, floor{};
    bool ok = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            CMessageList m(s.get());
            CRecipientList r(&m, kSelComposingRecipients);
            ok = r.Add(&lists, kRcptTo, nullptr) == 0 && m.Header()->Count() == members && ok;
        }
        auto t1 = Clock::now();
        {
            CDirectoryList d(s.get());
            for (std::int32_t number : numbers) ok = d.Match(kDirAttrNumber, &number, kMatchPosition) != 0 && ok;
        }
        auto t2 = Clock::now();
        engine += t1 - t0;
        floor += t2 - t1;
    }
    s->Logout();
    if (!ok) return state.SkipWithError("an expansion or a lookup failed");
    state.counters["members"] = members;
    state.counters["ratio_to_lookups"] = Seconds(engine) / Seconds(floor);
}

void BM_WalkRecipients(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    orvo::testing::ScratchDir dir("po-rcpt-walk", base);
    std::unique_ptr<CSession> s = PostOffice(dir.str(), 1, 0);
    if (!s) return state.SkipWithError("the post office could not be made");
    constexpr int kRecipients = 150;
    // Gone before the logout: a message needs its login to let go of its parts.
    auto m = std::make_unique<CMessageList>(s.get());
    for (int i = 0; i < kRecipients; ++i)
        if (!m->HeldRecord()->WriteField(i % 2 ? kRcptCc : kRcptTo, ("U" + std::to_string(i)).c_str()))
            return state.SkipWithError("the record is full");
    Clock::duration engine{}, floor{};
    std::size_t seen = 0, raw = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            CRecipientList r(m.get(), kSelComposingRecipients);
            for (std::int32_t p = r.First(); p != 0; p = r.Next()) {
                char text[kAttributeBufferSize];
                if (r.GetAttribute(kContentAttrText, text)) ++seen;
            }
        }
        auto t1 = Clock::now();
        {
            CMessageRecordParser* record = m->HeldRecord();
            std::uint16_t pos = 0;
            for (std::uint16_t at; (at = record->ReadField(kSelComposingRecipients, &pos)) != 0;) {
                char text[kAttributeBufferSize];
                if (record->GetAttribute(kContentAttrText, text, at)) ++raw;
            }
        }
        auto t2 = Clock::now();
        engine += t1 - t0;
        floor += t2 - t1;
    }
    m.reset();
    s->Logout();
    if (seen != raw) return state.SkipWithError("the walks saw different fields");
    state.counters["recipients"] = kRecipients;
    state.counters["ratio_to_field_walk"] = Seconds(engine) / Seconds(floor);
}

BENCHMARK(BM_SendThroughRecipients)->ArgName("tmpfolder")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpandSharedList)->ArgName("tmpfolder")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkRecipients)->ArgName("tmpfolder")->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
