// Test support for runs of the engine: a fresh handheld, conduit folder and
// log per test, properties as a manager hands them over, scripted handheld
// contents (category blocks and records in the probe engine's form), and a
// probe engine whose steps a test can make fail. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "conduits/framework/category_block.h"
#include "conduits/framework/probe_engine.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/standins/feedwire/feedwire.h"
#include "platform/standins/install/install.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/synclog/synclog.h"
#include "platform/standins/syncmgr/handheld.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::conduits::runtest {

// A probe engine whose steps can be made to fail, counting what it was asked.
class StepEngine : public CProbeEngine {
public:
    StepEngine(const syncmgr::SyncProperties& p, EngineFlavour flavour) : CProbeEngine(1, &p, 0, flavour) {}

    std::map<std::string, int> fail;  // step name -> status it answers
    int fastJournalEntries = 0;       // journal entries the fast pass adds
    int sortWarning = 0;
    std::map<std::string, int> calls;
    int subscriptionMode = -1;

    int Step(const char* name, int base) {
        ++calls[name];
        auto it = fail.find(name);
        return it == fail.end() ? base : it->second;
    }
    int ProcessSubscriptions() override { return Step("ProcessSubscriptions", 0); }
    int MarkAllLocalAsNew() override {
        if (auto it = fail.find("MarkAllLocalAsNew"); it != fail.end()) return it->second;
        return CProbeEngine::MarkAllLocalAsNew();
    }
    int SyncCategories() override {
        if (auto it = fail.find("SyncCategories"); it != fail.end()) return it->second;
        return CProbeEngine::SyncCategories();
    }
    int FastSync() override {
        for (int i = 0; i < fastJournalEntries; ++i) AddJournalEntry(kJournalModified, 0x100000u + i);
        return Step("FastSync", 0);
    }
    int SlowSync() override { return Step("SlowSync", 0); }
    int WriteArchiveFiles() override { return Step("WriteArchiveFiles", 0); }
    int UpdateSubscriptionList(rectables::CCategoryMgr&) override { return Step("UpdateSubscriptionList", 0); }
    int HasSortWarning() override { return sortWarning; }
    void SetSubscriptionMode(int mode) { subscriptionMode_ = mode; }

    // What the tests read and set of the engine.
    std::int32_t SyncTypeNow() const { return properties_.syncType; }
    rectables::CCategoryMgr* Handheld() { return handheldCategories_.get(); }
    rectables::CBaseTable* Local() { return localTable_.get(); }
    void SetLocal(rectables::CBaseTable* table) {
        localTable_.reset(table);
        desktopCategories_ = table->GetCategoryManager();
    }
    void SetHandheld(const rectables::CCategoryMgr& m) {
        handheldCategories_ = std::make_unique<rectables::CCategoryMgr>(m);
    }
    void SetDatabase(std::uint8_t handle) { dbHandle_ = handle; }
    void SetOsVersion(std::uint32_t v) { systemInfo_.osVersion = v; }
    int ReadCategories() { return ReadCategoriesFromRemote(); }
    int Remap(const CategoryRemap& r) { return RemapRecordCategories(r); }
};

// Properties with storage for their names and database list.
struct Properties {
    syncmgr::SyncProperties p;
    std::vector<std::string> names;
    std::vector<syncmgr::DatabaseInfo> info;
    std::vector<syncmgr::DatabaseInfo*> list;

    Properties(std::int32_t type, const std::string& folder, const std::string& file,
               std::vector<std::string> databases, bool withList = true)
        : names(std::move(databases)) {
        std::memset(&p, 0, sizeof p);
        p.syncType = type;
        std::strncpy(p.folder, folder.c_str(), sizeof p.folder - 1);
        std::strncpy(p.fileName, file.c_str(), sizeof p.fileName - 1);
        info.resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::memset(&info[i], 0, sizeof info[i]);
            std::strncpy(info[i].name, names[i].c_str(), sizeof info[i].name - 1);
            p.databaseNames[i] = names[i].data();
            list.push_back(&info[i]);
        }
        p.databaseInfo = withList ? list.data() : nullptr;
        p.databaseCount = static_cast<std::int32_t>(names.size());
        p.creator = 0x61646472;       // 'addr'
        p.databaseType = 0x44415441;  // 'DATA'
    }
    Properties(const Properties&) = delete;
};

// Hex of bytes, for the handheld's script form.
using text::Hex;

// A record's data in the probe's form: zero-terminated texts.
inline std::string RecordData(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& t : texts) out += t + std::string(1, '\0');
    return out;
}

struct BlockCategory {
    int index;
    std::string name;
    int id;
};
// A 276-byte category block.
inline std::string CategoryBlock(std::initializer_list<BlockCategory> categories, std::uint16_t mask = 0) {
    std::string block(kCategoryBlockSize, '\0');
    block[0] = static_cast<char>(mask >> 8);
    block[1] = static_cast<char>(mask & 0xFF);
    for (const BlockCategory& c : categories) {
        block.replace(kCategoryNameOffset + 16 * static_cast<std::size_t>(c.index), c.name.size(), c.name);
        block[kCategoryIdOffset + static_cast<std::size_t>(c.index)] = static_cast<char>(c.id);
    }
    return block;
}

inline constexpr std::uint32_t kId = 0x101;

// Ids as the tables below print them: 0x101 to 0x1FF and 0x300 to 0x3FF in
// hex (the ids a test gives), 0 as 0, any other as N (a new id the handheld
// gave).
inline std::string IdText(std::uint32_t id) {
    if ((id >= 0x101 && id <= 0x1FF) || (id >= 0x300 && id <= 0x3FF)) {
        char text[8];
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(id));
        return text;
    }
    return id == 0 ? "0" : "N";
}
// "id status archive-bit name" of each row in table order, "|" between rows.
inline std::string Rows(rectables::CBaseTable* table) {
    if (!table) return "-";
    std::ostringstream out;
    rectables::CAddressRecord r(static_cast<rectables::CAddressTable&>(*table));
    rectables::CBaseIterator it(*table);
    for (int st = it.FindFirst(r, 0); st == 0; st = it.FindNext(r, 0)) {
        if (out.tellp() > 0) out << "|";
        out << IdText(r.GetRecordId()) << " " << r.GetStatus() << " " << (r.IsArchived() ? 1 : 0) << " " << r.GetName();
    }
    return out.str();
}

// An engine that runs the real passes and notes the desktop rows the rules
// left before the desktop's changes are sent.
class PassEngine : public CProbeEngine {
public:
    PassEngine(const syncmgr::SyncProperties& p, EngineFlavour flavour) : CProbeEngine(1, &p, 0, flavour) {}
    int SendLocalChanges(rectables::CBaseRecord& record) override {
        decided = Rows(localTable_.get());
        return CSyncEngine::SendLocalChanges(record);
    }
    rectables::CBaseTable* Local() { return localTable_.get(); }
    rectables::CBaseTable* Archive() { return archiveTable_.get(); }
    rectables::CBaseTable* Work() { return workTable_.get(); }
    void DropWorkTable() { workTable_.reset(); }
    void SetConverter(std::unique_ptr<CRecordConverter> c) { converter_ = std::move(c); }
    int OnLocalRecordChanged(rectables::CBaseRecord&, int) override {
        ++changedHooks;
        return 0;
    }
    std::string decided;
    int changedHooks = 0;
};

// The handheld calls that change records: W<id> write, D<id> delete, P purge.
inline std::string HandheldCalls() {
    std::string out;
    for (const std::string& l : syncmgr::Trace()) {
        std::string tag;
        if (l.rfind("SyncWriteRecord ", 0) == 0) tag = "W";
        if (l.rfind("SyncDeleteRecord ", 0) == 0) tag = "D";
        if (l.rfind("SyncPurgeDeleted ", 0) == 0) tag = "P";
        if (tag.empty()) continue;
        if (tag != "P") {
            const std::size_t at = l.find("id=0x");
            tag += IdText(static_cast<std::uint32_t>(text::ParseHexNumber(l.substr(at + 5, 6)).value_or(0)));
        }
        if (l.find("(injected)") != std::string::npos) tag += "!";
        out += (out.empty() ? "" : " ") + tag;
    }
    return out;
}

inline std::string Journal() {
    std::string out;
    for (const JournalEntry& e : ChangeJournal().Entries())
        out += (out.empty() ? "" : " ") + std::to_string(e.code) + ":" + IdText(e.recordId);
    return out;
}

// The activities of the log's events (continuation lines and the heading
// left out): 0 changed on both sides, 1 the same with an archived record,
// 2 changed on one side and deleted on the other.
inline std::string LogEvents() {
    std::vector<synclog::LogLine> lines;
    EXPECT_TRUE(synclog::ReadLog(&lines));
    std::string out;
    for (const synclog::LogLine& l : lines)
        if (l.activity >= 0 && l.activity != 19) out += (out.empty() ? "" : " ") + std::to_string(l.activity);
    return out;
}

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        syncmgr::ResetForTesting();
        feedwire::ResetForTesting();
        rectables::ResetForTesting();
        ChangeJournal().Clear();
    }
    void TearDown() override {
        syncmgr::ClearFaultRules();
        (void)syncmgr::EndSession();
        syncmgr::ResetForTesting();
        rectables::ResetForTesting();
    }

    // The conduit folder as a system text ending in a separator.
    std::string Folder() const { return folder_.str() + "/"; }
    std::string DesktopFile(const std::string& name = "Addresses.dat") const { return Folder() + name; }

    static void LoadHandheld(const std::string& script) {
        syncmgr::Handheld h;
        syncmgr::ScriptError e;
        ASSERT_TRUE(syncmgr::ParseScript(script, &h, &e)) << e.line << ": " << e.reason << "\n" << script;
        ASSERT_EQ(syncmgr::WriteHandheld(h), 0);
    }
    static syncmgr::HandheldDatabase HandheldDb(const std::string& name) {
        (void)syncmgr::EndSession();
        syncmgr::Handheld h;
        EXPECT_EQ(syncmgr::ReadHandheld(&h), 0);
        for (const auto& d : h.databases)
            if (d.name == name) return d;
        ADD_FAILURE() << "no database " << name;
        return {};
    }
    // Empties the user's log.
    static void ClearLog() {
        const std::string path =
            text::JoinPath(root::Sub("synclog"), text::AnsiToUtf8(syncmgr::CurrentUserFolder()) + ".log");
        if (files::Exists(path)) {
            ASSERT_TRUE(files::DeleteFile(path));
        }
    }
    static std::vector<synclog::LogLine> Log() {
        std::vector<synclog::LogLine> lines;
        EXPECT_TRUE(synclog::ReadLog(&lines));
        return lines;
    }
    // The trace lines whose call is `op`.
    static std::vector<std::string> Calls(const std::string& op) {
        std::vector<std::string> out;
        for (const std::string& l : syncmgr::Trace())
            if (l.rfind(op + " ", 0) == 0) out.push_back(l);
        return out;
    }
    static bool Called(const std::string& op) { return !Calls(op).empty(); }
    static void Fail(const std::string& rule) {
        syncmgr::FaultRule r;
        std::string why;
        ASSERT_TRUE(syncmgr::ParseFaultRule(rule, &r, &why)) << why;
        syncmgr::AddFaultRule(r);
    }

    // A desktop file of the address kind in the conduit folder.
    struct DeskRow {
        std::uint32_t id;
        int status;
        bool archived;
        std::string name;
    };
    void WriteTable(const std::string& file, const std::vector<DeskRow>& rows) {
        rectables::CAddressTable t;
        for (const DeskRow& row : rows) {
            rectables::CAddressRecord r(t);
            ASSERT_EQ(t.AppendBlankRecord(r), 0);
            r.SetName(row.name);
            r.SetRecordId(row.id);
            ASSERT_EQ(r.SetStatus(row.status), 0);  // after the name: a new name marks the row modified
            r.SetArchiveBit(row.archived ? 1 : 0);
        }
        ASSERT_EQ(t.SaveTo(Folder() + file), 0);
    }
    // Opens both sides of a run of `engine` as the driver would, then a
    // fresh trace, log and journal.
    void OpenBothSides(PassEngine& engine) {
        ASSERT_EQ(engine.OpenRemoteDatabase(), 0);
        ASSERT_EQ(engine.OpenLocalTables(), 0);
        syncmgr::ClearTrace();
        ClearLog();
        ChangeJournal().Clear();
    }

    // The link to the handheld goes down at the n-th call of `op`: that call
    // and every later call to the handheld answer `status`.
    static void LoseLinkAt(const std::string& op, int nth, std::int32_t status) {
        auto down = std::make_shared<bool>(false);
        auto seen = std::make_shared<int>(0);
        syncmgr::FaultRule first;
        first.op = op;
        first.status = status;
        first.when = [down, seen, nth](const syncmgr::CallInfo&) {
            if (!*down && ++*seen == nth) *down = true;
            return *down;
        };
        syncmgr::AddFaultRule(first);
        for (const char* other :
             {"SyncReadRecordAt", "SyncReadNextChanged", "SyncWriteRecord", "SyncDeleteRecord", "SyncPurgeDeleted",
              "SyncPurgeAll", "SyncGetDBRecordCount", "SyncClearSyncFlags", "SyncCloseDatabase", "SyncDetachConduit",
              "SyncReadAppInfo", "SyncWriteAppInfo", "SyncOpenDatabase", "SyncCreateDatabase", "SyncChangeCategory"}) {
            if (op == other) continue;
            syncmgr::FaultRule r;
            r.op = other;
            r.status = status;
            r.when = [down](const syncmgr::CallInfo&) { return *down; };
            syncmgr::AddFaultRule(r);
        }
    }

    testing::ScratchDir folder_{"conduit"};
};

}  // namespace orvo::conduits::runtest
