// Replies and shared containers against floors measured in the same run.
//
// Reply: Alma answers a 1 KB message of Sam's (one 1 KB file item): the
// reply is made on her Inbox's message (items shared, reply subject, Sam
// as To) and sent. The floor is SQLite committing the same send (the
// record as a 1 KB blob, one inbox row) as one transaction with
// synchronous=FULL and a rollback journal. Counter ratio_to_sqlite
// (replies per second over commits per second; higher is better).
//
// Walk: a shared container of 30,000 ordinals (3,000 in smoke runs,
// ORVO_BENCH_SMOKE), nine in ten removed (the others naming one post),
// walked from first to last
// through its message list. The floor reads the same index blocks
// directly: the chain of link blocks once, and every entry of each entry
// block. Counter ratio_to_index_reads (walk time over floor time; lower is
// better).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/storage/bench_folder.h"

namespace orvo::postoffice {
namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
bool Smoke() { return std::getenv("ORVO_BENCH_SMOKE") != nullptr; }

// A post office in `folder` with the users Sam Cole and Alma Reed
// (password "pw"); false when it could not be made.
bool MakePostOffice(const std::string& folder) {
    {
        CSession creator(folder, "Bench", 0);
        if (creator.CreatePostOffice("Eastside", "secret", 8) != 0) return false;
    }
    CSession admin(folder, "Bench", 0);
    if (admin.Login("Eastside", "secret") != 0) return false;
    CDirectoryList list(&admin);
    const bool ok = MeDirCreate(&list, "Cole, Sam", 'L', "", "", "pw") == 0 &&
                    MeDirCreate(&list, "Reed, Alma", 'L', "", "", "pw") == 0;
    admin.Logout();
    return ok;
}

// Sam's 1 KB message to Alma, with a 1 KB file item.
bool SendOriginal(const std::string& folder) {
    CSession sam(folder, "Bench", 0);
    if (sam.Login("Sam Cole", "pw") != 0) return false;
    bool ok = false;
    {
        CMessageList m(&sam);
        CItemList items(&m);
        CRefString name("body.txt");
        CItemStore store(&items);
        const std::string body(1024, 'x');
        CRecipientList r(&m, kSelComposingRecipients);
        CDirectoryList d(&sam);
        ok = m.SetAttribute(kFieldIdSubject, "Figures") == 0 && items.Add(nullptr, 0, &name) == 0 &&
             store.Add(nullptr, 0, nullptr) == 0 &&
             store.WriteScrambled(static_cast<std::uint16_t>(body.size()), body.data()) == body.size() &&
             d.Match(kDirAttrName, "Reed, Alma", kMatchExactName) != 0 && r.Add(&d, kRcptTo, nullptr) == 0 &&
             m.Send() == 0;
    }
    sam.Logout();
    return ok;
}

void BM_SendReply(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    orvo::testing::ScratchDir dir("po-reply", base);
    sqlite3* sql = nullptr;
    if (!MakePostOffice(dir.str()) || !SendOriginal(dir.str()) ||
        sqlite3_open((dir.str() + "/bench.sqlite").c_str(), &sql) != SQLITE_OK) {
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
    const std::vector<std::uint8_t> blob(1024, 0x5A);
    CSession alma(dir.str(), "Bench", 0);
    bool ok = message && entry && alma.Login("Alma Reed", "pw") == 0;
    Clock::duration engine{}, floor{};
    std::int64_t sends = 0;
    for (auto _ : state) {
        if (!ok) break;
        auto t0 = Clock::now();
        {
            CFolderList folders(&alma);
            CMessageList inbox(&folders);
            ok = inbox.First() != 0;
            CReplyMessage reply(&inbox);
            ok = reply.Send() == 0 && ok;
        }
        auto t1 = Clock::now();
        ++sends;
        ok = sqlite3_exec(sql, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        sqlite3_bind_int64(message, 1, sends);
        sqlite3_bind_blob(message, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        ok = sqlite3_step(message) == SQLITE_DONE && ok;
        sqlite3_reset(message);
        sqlite3_bind_int(entry, 1, 1);
        sqlite3_bind_int64(entry, 2, sqlite3_last_insert_rowid(sql));
        sqlite3_bind_int64(entry, 3, sends);
        ok = sqlite3_step(entry) == SQLITE_DONE && ok;
        sqlite3_reset(entry);
        ok = sqlite3_exec(sql, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        auto t2 = Clock::now();
        engine += t1 - t0;
        floor += t2 - t1;
    }
    sqlite3_finalize(message);
    sqlite3_finalize(entry);
    sqlite3_close(sql);
    alma.Logout();
    if (!ok || sends == 0) return state.SkipWithError("a reply or a commit failed");
    const double n = static_cast<double>(sends);
    state.counters["replies_per_s"] = n / Seconds(engine);
    state.counters["sqlite_commits_per_s"] = n / Seconds(floor);
    state.counters["ratio_to_sqlite"] = Seconds(floor) / Seconds(engine);
}

// The index of `ordinals` slots of the shared container `board`, every
// tenth filled with the message its first post names, written in one update.
bool FillIndex(CDbFile& db, std::uint32_t board, std::int32_t ordinals) {
    db.BeginUpdate();
    const std::uint32_t first = SharedIndexSlot(db, board + kCtrFirstMessage, 1);
    const std::uint32_t number = first ? db.ReadLink(first) : 0, stamp = first ? db.ReadLink(first + 4) : 0;
    std::int16_t live = 0;
    for (std::int32_t o = 1; o <= ordinals; ++o) {
        const std::uint32_t at = db.IndexEntry2(board + kCtrFirstMessage, kSharedIndexEntrySize, o);
        const bool filled = o % 10 == 0;
        db.WriteLink(at, filled ? number : 0);
        db.WriteLink(at + 4, filled ? stamp : 0);
        if (filled) ++live;
    }
    db.WriteWord(board + kCtrMessages, static_cast<std::uint16_t>(live));
    db.WriteWord(board + kCtrUnread, static_cast<std::uint16_t>(ordinals));
    db.EndUpdate();
    return number != 0;
}

void BM_WalkSharedContainer(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    const std::int32_t ordinals = Smoke() ? 3000 : 30000;
    orvo::testing::ScratchDir dir("po-shared-walk", base);
    if (!MakePostOffice(dir.str())) return state.SkipWithError("the post office could not be made");
    CSession admin(dir.str(), "Bench", 0);
    if (admin.Login("Eastside", "secret") != 0) return state.SkipWithError("no administrator");
    CSharedContainerList shared(&admin);
    if (shared.Create("Notices") != 0) return state.SkipWithError("no shared container");
    const auto board = static_cast<std::uint32_t>(shared.FindName(kMatchPosition, "Notices"));
    CDbFile& db = *admin.DirectoryDatabase();
    {
        // One real post, which every tenth ordinal then names.
        CMessageList m(&admin);
        CRecipientList r(&m, kSelComposingRecipients);
        shared.SetPosition(static_cast<std::int32_t>(board));
        if (r.Add(&shared, kRcptTo, nullptr) != 0 || m.Send() != 0) return state.SkipWithError("no post");
    }
    if (!FillIndex(db, board, ordinals)) return state.SkipWithError("no index");
    shared.SetPosition(static_cast<std::int32_t>(board));
    Clock::duration engine{}, floor{};
    bool ok = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::int32_t walked = 0;
        {
            CContainerMessageList m(&shared);
            for (std::int32_t at = m.First(); at != 0; at = m.Next()) ++walked;
        }
        auto t1 = Clock::now();
        std::int32_t read = 0;
        // The link blocks in their chain, each entry block's 16 entries.
        std::uint32_t link = board + kCtrFirstMessage;
        for (std::int32_t group = 0; group * 16 < ordinals;) {
            const std::uint32_t block = db.ReadLink(link);
            for (std::uint32_t k = 0; k < 16 && group * 16 < ordinals; ++k, ++group) {
                const std::uint32_t entries = db.ReadLink(block + 4 + 4 * k);
                for (std::uint32_t e = 0; e < 16; ++e)
                    if (db.ReadLink(entries + 4 + 8 * e) != 0) ++read;
            }
            link = block;
        }
        auto t2 = Clock::now();
        ok = walked == ordinals / 10 && read == walked && ok;
        engine += t1 - t0;
        floor += t2 - t1;
    }
    admin.Logout();
    if (!ok) return state.SkipWithError("the walk and the floor disagree");
    state.counters["ordinals"] = ordinals;
    state.counters["ratio_to_index_reads"] = Seconds(engine) / Seconds(floor);
}

BENCHMARK(BM_SendReply)->ArgName("tmpfolder")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkSharedContainer)->ArgName("tmpfolder")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
