// Small list families for the tests and benchmarks of the object lists,
// before the real families exist. No test framework needed.
//
// ChainList walks a chain of records the test built: the first record's
// address at a root link, the next link in each record's first word, the
// back link at a fixed offset (the first record's holds the root link's
// offset). Over directory entries (the default layout) it answers the
// entry's name in its list form (text), its flags (16-bit) and its number
// (32-bit); a fourth id answers 128 bytes without a terminating zero, as a
// damaged family would.
//
// PositionSource is a list whose only content is its current position, set
// with SetPosition: the source an in-memory list takes its value from.
//
// MessageSource stands for a message list on one message: its record object
// carries the message's triple, as a message list tells its record.
//
// FakeDirectorySession is a session stand-in over files the test made: what
// the directory code and the lists need of a session, the login type set by
// hand, every raise noted before it takes the process fatal path.
//
// RecordTask is a task procedure that notes the code of every task started,
// in TaskCodes (a test clears it first).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_session.h"
#include "postoffice/objects/message_ref_list.h"
#include "postoffice/objects/object_list.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"

namespace orvo::postoffice::testsupport {

class FakeDirectorySession : public CDirectorySession {
public:
    [[noreturn]] void RaiseError(std::int16_t status) override {
        raised.push_back(status);
        ReportFatalError(status);
    }
    CDbFile* DirectoryDatabase() override { return db; }
    CMessageStoreFile* MessageStore() override { return store; }
    const std::uint16_t* ReadOnlyOutsideUpdates() const override { return &readOnly; }
    const std::string& UserName() const override { return name; }
    std::uint16_t EntryFlags() const override { return 0; }
    const std::string& Path() const override { return path; }
    CBlockCache* BlockCache() override { return &cache; }
    CReportWriter* ReportWriter() override { return writer; }
    std::uint16_t IsPostOfficeSession() const override { return service; }
    std::uint32_t LoginType() const override { return loginType; }
    CNamedDbFile* UserDb() override { return user; }
    CNamedDbFile* LendUserDb(CNamedDbFile* file) override {
        lent.push_back(file);
        CNamedDbFile* was = user;
        user = file;
        return was;
    }
    MeTaskProc TaskProc() const override { return nullptr; }
    std::uint16_t DeferredMode() const override { return deferred; }

    CDbFile* db = nullptr;
    CMessageStoreFile* store = nullptr;
    CNamedDbFile* user = nullptr;
    std::vector<CNamedDbFile*> lent;
    std::uint16_t readOnly = 1;
    std::uint16_t service = 0;
    std::uint16_t deferred = 0;
    std::uint32_t loginType = kLoginUser;
    std::string path;
    std::string name;
    CBlockCache cache;
    CReportWriter* writer = nullptr;
    std::vector<std::int16_t> raised;
};

enum : std::uint32_t {
    kChainName = 0x10000003,
    kChainUnterminated = 0x10000077,
    kChainFlags = 0x2000000A,
    kChainNumber = 0x40000009,
};

// Where a chain starts and keeps its back links; the default is the
// directory's.
struct ChainListLayout {
    std::uint32_t kind = kKindDirectory;
    std::uint32_t root = kHdrFirstEntry;
    std::uint32_t prevOffset = kEntryPrev;
};

class ChainList : public CObjectList {
public:
    using Layout = ChainListLayout;

    ChainList(CDirectorySession* session, CDbFile* db, Layout layout = {}, LoginRule rule = LoginRule::UserOrAdmin)
        : CObjectList(session, rule), layout_(layout) {
        kind_ = layout.kind;
        database_ = db;
    }

    std::int32_t FirstEntry() override {
        return database_ ? static_cast<std::int32_t>(database_->ReadLink(layout_.root)) : 0;
    }
    std::int32_t StepForward() override {
        return current_ ? static_cast<std::int32_t>(database_->ReadLink(static_cast<std::uint32_t>(current_))) : 0;
    }
    std::int32_t StepBack() override {
        if (!current_) return 0;
        const std::uint32_t prev = database_->ReadLink(static_cast<std::uint32_t>(current_) + layout_.prevOffset);
        return prev == layout_.root ? 0 : static_cast<std::int32_t>(prev);
    }
    void* GetAttribute(std::uint32_t id, void* buffer) override {
        void* base = CObjectList::GetAttribute(id, buffer);
        if (base || current_ == 0 || !buffer) return base;
        const auto at = static_cast<std::uint32_t>(current_);
        switch (id) {
            case kChainName: {
                const std::string name = ListForm(ReadStoredName(*database_, at));
                const std::size_t n = std::min<std::size_t>(name.size(), kTextAttributeSize - 1);
                std::memcpy(buffer, name.data(), n);
                static_cast<char*>(buffer)[n] = 0;
                return buffer;
            }
            case kChainUnterminated: std::memset(buffer, 'A', kTextAttributeSize); return buffer;
            case kChainFlags: {
                const std::uint16_t flags = database_->ReadWord(at + kEntryFlags);
                std::memcpy(buffer, &flags, sizeof flags);
                return buffer;
            }
            case kChainNumber: {
                const std::uint32_t number = database_->ReadLink(at + kEntryNumber);
                std::memcpy(buffer, &number, sizeof number);
                return buffer;
            }
            default: return nullptr;
        }
    }
    std::int16_t Add(CObjectList*, std::int32_t, const CRefString*) override { return -1; }

    // The walk guard's cycle check is the base's; a test may reach it.
    bool PositionIsValid() { return CurrentIsValid(); }

private:
    Layout layout_;
};

class PositionSource : public CObjectList {
public:
    explicit PositionSource(CDirectorySession* session) : CObjectList(session) {}
    // Made from a parent list: its session, users and administrators only.
    explicit PositionSource(CObjectList* parent) : CObjectList(parent) {}
    std::int16_t Add(CObjectList*, std::int32_t, const CRefString*) override { return -1; }
};

class MessageSource : public CObjectList, public CMessageSource {
public:
    explicit MessageSource(CDirectorySession* session) : CObjectList(session), record_(session, 0, 0, -1) {
        kind_ = kKindMessages;
    }
    // Puts the list on the message `ref` names (its record told the triple).
    void On(const MessageRef& ref) {
        record_.SetListWords(ref.kind, static_cast<std::uint32_t>(ref.message),
                             static_cast<std::uint32_t>(ref.container));
        current_ = ref.message;
    }
    CMessageRecord* CurrentRecord() override { return current_ ? &record_ : nullptr; }
    std::int16_t Add(CObjectList*, std::int32_t, const CRefString*) override { return -1; }

private:
    CMessageRecord record_;
};

// One small stored message (a subject field, a use count of 1), written
// through the session's directory database and store: its number, 0 when
// it could not be stored.
inline std::int32_t StoreSmallMessage(CDirectorySession& session) {
    CMessageRecordParser r(&session, 0, 0);
    if (r.WriteField(0x10000020, "Figures") != 1) return 0;
    const std::uint16_t end = r.Length();
    r.SetHeadLength(end);
    r.SetTrailingOffset(end);
    r.SetTotal(end);
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    int atEnd = 0;
    const std::int32_t offset = AllocMessageSpace(*session.DirectoryDatabase(), &number, &stamp, &atEnd, r.Total());
    if (offset < 0) return 0;
    r.SetStamp(stamp);
    r.SetRefCount(1);
    session.MessageStore()->Seek(offset, 0);
    if (r.WriteFirstPart() != 1 || r.WriteTrailingPart(true) != 0) return 0;
    session.MessageStore()->Flush();
    return number;
}

inline std::vector<std::uint16_t>& TaskCodes() {
    static std::vector<std::uint16_t> codes;
    return codes;
}
inline std::int16_t RecordTask(CTaskProgress* p) {
    if (p->state == kTaskStarted) TaskCodes().push_back(p->taskCode);
    return 0;
}

}  // namespace orvo::postoffice::testsupport
