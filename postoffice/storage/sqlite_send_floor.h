// The floor a send benchmark measures itself against: SQLite committing the
// same durable work as one transaction (the record as a blob in a messages
// table, one inbox row per user it is filed for) with synchronous=FULL, with
// a rollback journal or with write-ahead logging. The database lies in the
// benchmark's own folder, beside the post office, so both write to the same
// file system. Benchmarks only (they link SQLite).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::postoffice::benchsupport {

class SqliteSendFloor {
public:
    // `path` the database file (made); `wal` write-ahead logging, else a
    // rollback journal.
    SqliteSendFloor(const std::string& path, bool wal) {
        if (sqlite3_open(path.c_str(), &sql_) != SQLITE_OK) return;
        const std::string setup = std::string("PRAGMA synchronous=FULL; PRAGMA journal_mode=") +
                                  (wal ? "WAL" : "DELETE") +
                                  "; CREATE TABLE messages(id INTEGER PRIMARY KEY, stamp INTEGER, body BLOB);"
                                  " CREATE TABLE inbox(user INTEGER, message INTEGER, stamp INTEGER);";
        ready_ = sqlite3_exec(sql_, setup.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(sql_, "INSERT INTO messages(stamp, body) VALUES(?, ?)", -1, &insertMessage_,
                                    nullptr) == SQLITE_OK &&
                 sqlite3_prepare_v2(sql_, "INSERT INTO inbox(user, message, stamp) VALUES(?, ?, ?)", -1, &insertEntry_,
                                    nullptr) == SQLITE_OK;
    }
    ~SqliteSendFloor() {
        sqlite3_finalize(insertMessage_);
        sqlite3_finalize(insertEntry_);
        sqlite3_close(sql_);
    }
    SqliteSendFloor(const SqliteSendFloor&) = delete;
    SqliteSendFloor& operator=(const SqliteSendFloor&) = delete;

    // False once opening or a commit failed.
    bool Ready() const { return ready_; }

    // One send: `blob` stored, one inbox row for each of users 1..`users`.
    void Commit(std::int64_t stamp, const std::vector<std::uint8_t>& blob, int users) {
        if (!ready_) return;
        bool ok = sqlite3_exec(sql_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_bind_int64(insertMessage_, 1, stamp);
        sqlite3_bind_blob(insertMessage_, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
        ok = ok && sqlite3_step(insertMessage_) == SQLITE_DONE;
        sqlite3_reset(insertMessage_);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(sql_);
        for (int u = 1; u <= users; ++u) {
            sqlite3_bind_int(insertEntry_, 1, u);
            sqlite3_bind_int64(insertEntry_, 2, id);
            sqlite3_bind_int64(insertEntry_, 3, stamp);
            ok = ok && sqlite3_step(insertEntry_) == SQLITE_DONE;
            sqlite3_reset(insertEntry_);
        }
        ok = ok && sqlite3_exec(sql_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) ready_ = false;
    }

private:
    sqlite3* sql_ = nullptr;
    sqlite3_stmt* insertMessage_ = nullptr;
    sqlite3_stmt* insertEntry_ = nullptr;
    bool ready_ = false;
};

}  // namespace orvo::postoffice::benchsupport
