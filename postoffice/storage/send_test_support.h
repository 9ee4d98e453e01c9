// Tests and benchmarks only: a small post office in a folder of its own (the
// directory database, the message store and three user files) and the send
// that the message-store benchmark measures and the storage tests count:
// space for a 1,000-byte record (a subject and three recipient groups, the
// rest item contents) taken in the directory, the record written and the
// store flushed, then one 18-byte entry filed into the Inbox of each user
// file, one update each. The folder and its files go with the object. Used
// from one thread.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/store_session.h"

namespace orvo::postoffice::testsupport {

class SendingPostOffice {
public:
    static constexpr int kUsers = 3;
    static constexpr std::uint32_t kRecordSize = 1000;
    static constexpr std::uint32_t kEntrySize = 18;
    static constexpr std::uint32_t kInboxLink = 18;  // the user file's first folder: its entry chain

    // Made in a new folder below `base`; Ready() says whether it worked.
    // Retries pause without waiting.
    explicit SendingPostOffice(const std::string& base) {
        static int serial = 0;
        folder_ = base + "/po" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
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
        if (!store_->Open(kModeReadWrite | kShareDenyNone)) ready_ = false;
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
    }
    ~SendingPostOffice() {
        for (auto& u : users_) static_cast<void>(u->Close());
        if (store_) static_cast<void>(store_->Close());
        if (directory_) static_cast<void>(directory_->Close());
        for (const auto& f : files::FindAll(folder_ + "/*", 0xFF))
            if (f.name != "." && f.name != "..") static_cast<void>(files::DeleteFile(text::JoinPath(folder_, f.name)));
        static_cast<void>(files::RemoveDirectory(folder_));  // scratch: best effort
    }
    SendingPostOffice(const SendingPostOffice&) = delete;
    SendingPostOffice& operator=(const SendingPostOffice&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Folder() const { return folder_; }
    std::string Path(const std::string& name) const { return text::JoinPath(folder_, name); }
    // The record as one blob of kRecordSize bytes (what a database would store).
    const std::vector<std::uint8_t>& Blob() const { return blob_; }
    CDbFile& Directory() { return *directory_; }
    CMessageStoreFile& Store() { return *store_; }
    CDbFile& User(int u) { return *users_[static_cast<std::size_t>(u - 1)]; }
    CStoreSession& Session() { return session_; }

    // Space taken in the directory; gives its offset (-1: none) and number.
    std::int32_t Allocate(std::int32_t* number, std::uint32_t* stamp) {
        int atEnd = 0;
        return AllocMessageSpace(*directory_, number, stamp, &atEnd, kRecordSize);
    }
    // The record written at `offset` with its stamp and a count of 1, and
    // the store flushed.
    bool WriteRecord(std::int32_t offset, std::uint32_t stamp) {
        record_->SetStamp(stamp);
        record_->SetRefCount(1);
        store_->Seek(offset, 0);
        std::vector<std::uint8_t> contents = contents_;  // Write protects it in place
        const bool written =
            offset >= 0 && record_->WriteFirstPart() == 1 &&
            store_->Write(static_cast<std::uint16_t>(contents.size()), contents.data()) == contents.size() &&
            record_->WriteTrailingPart(true) == 0;
        store_->Flush();
        return written;
    }
    // One entry for the message filed at the head of a user's Inbox.
    void FileEntry(int user, std::int32_t number, std::uint32_t stamp) {
        CDbFile& db = User(user);
        db.BeginUpdate();
        const std::uint32_t inbox = db.ReadLink(kInboxLink);
        const std::uint32_t entry = db.AllocRecord(0, kEntrySize);
        db.WriteLink(entry, db.ReadLink(inbox));
        db.WriteLink(entry + 4, static_cast<std::uint32_t>(number));
        db.WriteLink(entry + 8, stamp);
        db.WriteWord(entry + 12, 1);
        db.WriteLink(inbox, entry);
        db.EndUpdate();
    }
    // The same entry filed after the last one, as a delivery does: the chain
    // walked from its root to its end inside the update, the entry linked
    // back to the link that names it.
    void FileEntryAtTail(int user, std::int32_t number, std::uint32_t stamp) {
        CDbFile& db = User(user);
        db.BeginUpdate();
        std::uint32_t link = db.ReadLink(kInboxLink);
        for (std::uint32_t at = db.ReadLink(link); at != 0; at = db.ReadLink(link)) link = at;
        const std::uint32_t entry = db.AllocRecord(link, kEntrySize);
        db.WriteLink(entry + 4, static_cast<std::uint32_t>(number));
        db.WriteLink(entry + 8, stamp);
        db.WriteWord(entry + 12, 1);
        db.WriteLink(entry + 14, link);
        db.EndUpdate();
    }
    // The whole send; false (and Ready() false) when a step failed.
    bool Send() {
        std::int32_t number = 0;
        std::uint32_t stamp = 0;
        const std::int32_t offset = Allocate(&number, &stamp);
        const bool written = WriteRecord(offset, stamp);
        for (int u = 1; u <= kUsers; ++u) FileEntry(u, number, stamp);
        if (offset < 0 || !written) ready_ = false;
        return ready_;
    }

private:
    class StoreSession : public CStoreSession {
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
    class NullWriter : public CReportWriter {
    public:
        void WriteLine(const void*, const std::string&) override {}
        void Discard(const void*, const std::string&) override {}
    };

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
        const char* groups[kUsers][3] = {
            {"Bob Stone", "North", "Sales"}, {"Cyd Marsh", "North", "Accounts"}, {"Dee Rowe", "South", "Warehouse"}};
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

    std::string folder_;
    StoreSession session_;
    NullWriter writer_;
    CBlockCache cache_;
    std::unique_ptr<CNamedDbFile> directory_;
    std::unique_ptr<CMessageStoreFile> store_;
    std::vector<std::unique_ptr<CNamedDbFile>> users_;
    std::unique_ptr<CMessageRecordParser> record_;
    std::vector<std::uint8_t> contents_, blob_;
    bool ready_ = true;
};

}  // namespace orvo::postoffice::testsupport
