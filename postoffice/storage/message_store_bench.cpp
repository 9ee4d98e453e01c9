// One send through the message store against SQLite committing the same
// send, in the same run and folder.
//
// A send: store space for a 1,000-byte record (a subject and three recipient
// groups, the rest item contents), the record written (FlushPadded, Flush),
// then one 18-byte entry filed into the Inbox of each of three user files,
// one update each (delivery's filing, written here). The floor: SQLite
// commits the same send as one transaction (the record as a blob, three inbox
// rows) with synchronous=FULL, with a rollback journal and, as a second row,
// with write-ahead logging. Rows on a memory-backed file system (/dev/shm)
// and on the private temporary folder (usually a disk).
//
// Counters: sends_per_s, sqlite_commits_per_s, ratio_to_sqlite (sends per
// second over commits per second; the house goal is 1 or more),
// flushes_per_send (file flushes the engine asked for), and the share of the
// send's time each step took (alloc_share, record_share, filing_share).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/root/root.h"
#include "postoffice/storage/bench_folder.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/store_session.h"

namespace orvo::postoffice {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kUsers = 3;
constexpr std::uint32_t kRecordSize = 1000;
constexpr std::uint32_t kEntrySize = 18;
constexpr std::uint32_t kInboxLink = 18;  // the user file's first folder: its entry chain

class NullWriter : public CReportWriter {
public:
    void WriteLine(const void*, const std::string&) override {}
    void Discard(const void*, const std::string&) override {}
};

class BenchSession : public CStoreSession {
public:
    [[noreturn]] void RaiseError(std::int16_t status) override { ReportFatalError(status); }
    CDbFile* DirectoryDatabase() override { return db; }
    CMessageStoreFile* MessageStore() override { return store; }
    const std::uint16_t* ReadOnlyOutsideUpdates() const override { return &readOnly; }
    const std::string& UserName() const override { return user; }
    std::uint16_t EntryFlags() const override { return 0; }

    CDbFile* db = nullptr;
    CMessageStoreFile* store = nullptr;
    std::uint16_t readOnly = 0;
    std::string user = "Lia Ortega";
};

// A post office with three users and an SQLite database beside it.
class PostOffice {
public:
    PostOffice(const std::string& base, bool wal) {
        static int serial = 0;
        folder_ = base + "/pobench-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        if (!files::CreateDirectory(folder_)) ready_ = false;
        SetPauseHook([](std::uint32_t) {});
        const KeyRecord key = KeyRecord::Default();
        directory_ = MakeDatabase("clandata", 0, nullptr, &key);
        directory_->BeginUpdate();
        directory_->IndexEntry2(kHdrMessageBitmap, 4, 1);
        directory_->IndexEntry2(kHdrMessageIndex, 4, 1);
        directory_->IndexEntry2(kHdrFreeExtentIndex, 8, 1);
        directory_->EndUpdate();
        {
            CDiskFile blank(&session_, Path(kMessageStoreName).c_str());
            if (!blank.Create()) ready_ = false;
            static_cast<void>(blank.Close());
        }
        store_ = std::make_unique<CMessageStoreFile>(&session_, Path(kMessageStoreName).c_str(),
                                                     &directory_->FileKeyRecord());
        store_->Open(kModeReadWrite | kShareDenyNone);
        session_.db = directory_.get();
        session_.store = store_.get();
        for (int u = 1; u <= kUsers; ++u) {
            char name[16];
            std::snprintf(name, sizeof name, "usr%05d", u);
            users_.push_back(MakeDatabase(name, u, &directory_->FileKeyRecord(), nullptr));
            users_.back()->BeginUpdate();
            users_.back()->WriteLink(kInboxLink, users_.back()->AllocRecord(0, 64));
            users_.back()->EndUpdate();
        }
        BuildRecord();
        OpenSqlite(wal);
    }
    ~PostOffice() {
        sqlite3_finalize(insertMessage_);
        sqlite3_finalize(insertEntry_);
        sqlite3_close(sql_);
        // The figures are out: a failed close has nothing left to spoil.
        for (auto& u : users_) (void)u->Close();
        store_->Close();
        (void)directory_->Close();
        for (const auto& f : files::FindAll(folder_ + "/*", 0xFF))
            if (f.name != "." && f.name != "..") (void)files::DeleteFile(folder_ + "/" + f.name);
        (void)files::RemoveDirectory(folder_);  // a benchmark's scratch folder: best effort
    }
    bool Ready() const { return ready_; }

    // One send through the engine; the time of each step is added up.
    void Send() {
        auto t0 = Clock::now();
        std::int32_t number = 0;
        std::uint32_t stamp = 0;
        int atEnd = 0;
        const std::int32_t offset = AllocMessageSpace(*directory_, &number, &stamp, &atEnd, kRecordSize);
        auto t1 = Clock::now();
        record_->SetStamp(stamp);
        record_->SetRefCount(1);
        store_->Seek(offset, 0);
        std::vector<std::uint8_t> contents = contents_;
        const bool written = record_->WriteFirstPart() == 1 &&
                             store_->Write(static_cast<std::uint16_t>(contents.size()), contents.data()) == contents.size() &&
                             record_->WriteTrailingPart(true) == 0;
        store_->Flush();
        auto t2 = Clock::now();
        for (auto& user : users_) FileEntry(*user, number, stamp);
        auto t3 = Clock::now();
        if (offset < 0 || !written) ready_ = false;
        alloc_ += t1 - t0;
        writing_ += t2 - t1;
        filing_ += t3 - t2;
    }
    // The same send as one SQLite transaction.
    void Commit(std::int64_t stamp) {
        bool ok = sqlite3_exec(sql_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_bind_int64(insertMessage_, 1, stamp);
        sqlite3_bind_blob(insertMessage_, 2, blob_.data(), static_cast<int>(blob_.size()), SQLITE_STATIC);
        ok = ok && sqlite3_step(insertMessage_) == SQLITE_DONE;
        sqlite3_reset(insertMessage_);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(sql_);
        for (int u = 1; u <= kUsers; ++u) {
            sqlite3_bind_int(insertEntry_, 1, u);
            sqlite3_bind_int64(insertEntry_, 2, id);
            sqlite3_bind_int64(insertEntry_, 3, stamp);
            ok = ok && sqlite3_step(insertEntry_) == SQLITE_DONE;
            sqlite3_reset(insertEntry_);
        }
        ok = ok && sqlite3_exec(sql_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) ready_ = false;
    }
    Clock::duration alloc_{}, writing_{}, filing_{};

private:
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::unique_ptr<CNamedDbFile> MakeDatabase(const char* name, std::int32_t owner, const KeyRecord* creator,
                                               const KeyRecord* key) {
        auto db = std::make_unique<CNamedDbFile>(&session_, &cache_, owner, Path(name).c_str(), creator);
        db->SetReportLog(&writer_);
        if (!db->Create()) ready_ = false;
        db->BeginUpdate();
        db->WriteLink(kHdrEndOfData, kNewFileEndOfData);
        db->WriteWord(kHdrFormatLevel, 7);
        db->WriteWord(kHdrBucketCount, 16);
        if (key) {
            if (db->SetUpKey(*key) != 1) ready_ = false;
        } else if (db->RefreshKey() != 1) {
            ready_ = false;
        }
        db->EndUpdate();
        return db;
    }
    // The record: a subject and three recipient groups in its parts, the
    // rest of the 1,000 bytes item contents.
    void BuildRecord() {
        record_ = std::make_unique<CMessageRecordParser>(&session_, 0, 0);
        bool ok = record_->WriteField(0x10000020, "Quarterly figures for the northern region") == 1;
        const std::uint16_t firstEnd = record_->Length();
        ok = ok && record_->WriteField(0x2, "Lia Ortega") == 1;
        const char* groups[kUsers][3] = {{"Bob Stone", "North", "Sales"},
                                         {"Cyd Marsh", "North", "Accounts"},
                                         {"Dee Rowe", "South", "Warehouse"}};
        for (const auto& g : groups)
            ok = ok && record_->WriteField(0x8, g[0]) == 1 && record_->WriteField(0x8000, g[1]) == 1 &&
                 record_->WriteField(0x100000, g[2]) == 1;
        const std::uint32_t trailing = record_->Length() - firstEnd;
        contents_.assign(kRecordSize - firstEnd - trailing, 0x5A);
        record_->SetHeadLength(firstEnd);
        record_->SetTrailingOffset(static_cast<std::uint32_t>(firstEnd + contents_.size()));
        record_->SetTotal(kRecordSize);
        blob_.assign(record_->Bytes(), record_->Bytes() + record_->Length());
        blob_.insert(blob_.begin() + firstEnd, contents_.begin(), contents_.end());
        if (!ok || blob_.size() != kRecordSize) ready_ = false;
    }
    void FileEntry(CDbFile& user, std::int32_t number, std::uint32_t stamp) {
        user.BeginUpdate();
        const std::uint32_t inbox = user.ReadLink(kInboxLink);
        const std::uint32_t entry = user.AllocRecord(0, kEntrySize);
        user.WriteLink(entry, user.ReadLink(inbox));
        user.WriteLink(entry + 4, static_cast<std::uint32_t>(number));
        user.WriteLink(entry + 8, stamp);
        user.WriteWord(entry + 12, 1);
        user.WriteLink(inbox, entry);
        user.EndUpdate();
    }
    void OpenSqlite(bool wal) {
        if (sqlite3_open(Path("bench.sqlite").c_str(), &sql_) != SQLITE_OK) {
            ready_ = false;
            return;
        }
        const std::string setup = std::string("PRAGMA synchronous=FULL; PRAGMA journal_mode=") +
                                  (wal ? "WAL" : "DELETE") +
                                  "; CREATE TABLE messages(id INTEGER PRIMARY KEY, stamp INTEGER, body BLOB);"
                                  " CREATE TABLE inbox(user INTEGER, message INTEGER, stamp INTEGER);";
        if (sqlite3_exec(sql_, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ready_ = false;
        if (sqlite3_prepare_v2(sql_, "INSERT INTO messages(stamp, body) VALUES(?, ?)", -1, &insertMessage_, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(sql_, "INSERT INTO inbox(user, message, stamp) VALUES(?, ?, ?)", -1, &insertEntry_,
                               nullptr) != SQLITE_OK)
            ready_ = false;
    }

    std::string folder_;
    BenchSession session_;
    NullWriter writer_;
    CBlockCache cache_;
    std::unique_ptr<CNamedDbFile> directory_;
    std::unique_ptr<CMessageStoreFile> store_;
    std::vector<std::unique_ptr<CNamedDbFile>> users_;
    std::unique_ptr<CMessageRecordParser> record_;
    std::vector<std::uint8_t> contents_, blob_;
    sqlite3* sql_ = nullptr;
    sqlite3_stmt* insertMessage_ = nullptr;
    sqlite3_stmt* insertEntry_ = nullptr;
    bool ready_ = true;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// range(0): 0 memory-backed folder, 1 private temporary folder;
// range(1): 0 rollback journal, 1 write-ahead log.
void BM_Send(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    PostOffice po(base, state.range(1) == 1);
    if (!po.Ready()) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    Clock::duration engine{}, sqlite{};
    const int flushesBefore = files::fault::Count(files::fault::Op::Flush);
    std::int64_t sends = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        po.Send();
        auto t1 = Clock::now();
        po.Commit(++sends);
        auto t2 = Clock::now();
        engine += t1 - t0;
        sqlite += t2 - t1;
    }
    if (!po.Ready()) {
        state.SkipWithError("a send or a commit failed");
        return;
    }
    const double n = static_cast<double>(sends);
    const double sendsPerS = n / Seconds(engine), commitsPerS = n / Seconds(sqlite);
    state.counters["sends_per_s"] = sendsPerS;
    state.counters["sqlite_commits_per_s"] = commitsPerS;
    state.counters["ratio_to_sqlite"] = sendsPerS / commitsPerS;
    state.counters["flushes_per_send"] = (files::fault::Count(files::fault::Op::Flush) - flushesBefore) / n;
    const double total = Seconds(po.alloc_ + po.writing_ + po.filing_);
    state.counters["alloc_share"] = Seconds(po.alloc_) / total;
    state.counters["record_share"] = Seconds(po.writing_) / total;
    state.counters["filing_share"] = Seconds(po.filing_) / total;
}

BENCHMARK(BM_Send)
    ->ArgNames({"tmpfolder", "wal"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
