// Shared pieces of the session, login and tool tests: a fixture that makes a
// post office the way creation makes one (pinned clock, seeded random
// source, UTC), seeds directory entries with the storage tests' AddEntry plus
// flags, an address record and a user file made as the directory makes
// them, sets the password policy, and opens sessions on it.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/random/random.h"
#include "platform/base/text/text.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/storage/db_test_support.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice::testsupport {

struct Seeded {
    std::uint32_t entry = 0;
    std::int32_t number = 0;
};

class PostOfficeTest : public EngineTest {
protected:
    // The checker's worst verdict over a post office's folder, its reports
    // into *text.
    static CheckVerdict Verdict(const std::string& folder, std::string* text) {
        const std::vector<FileCheck> checks = CheckPostOfficeFolder(folder);
        text->clear();
        for (const FileCheck& c : checks) *text += c.name + ":\n" + FormatCheckReport(c.report);
        return WorstVerdict(checks);
    }
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        SetPauseHook([](std::uint32_t) {});
        setenv("TZ", "UTC", 1);
        tzset();
        random::SeedSystem(36);
        path_ = dir_.str();
    }
    void TearDown() override {
        creator_.reset();
        EngineTest::TearDown();
    }

    std::unique_ptr<CSession> NewSession(bool service = false, std::uint16_t applicationId = 0) {
        if (service) return std::make_unique<CPostOfficeSession>(path_, "Tester", applicationId, 0);
        return std::make_unique<CSession>(path_, "Tester", applicationId);
    }
    // A post office made by a session of the kind asked for; that session
    // stays as the creator, holding the new directory database.
    void Create(std::uint32_t size = 0, bool service = false, const std::string& name = "Eastside",
                const std::string& password = "secret") {
        creator_ = NewSession(service);
        ASSERT_EQ(creator_->CreatePostOffice(name.c_str(), password.c_str(), size), 0);
    }
    CNamedDbFile& Db() { return *creator_->DirectoryDb(); }

    // An entry of the directory with its flags, a target number in an
    // address record (0: none) and a user file unless it has none. The
    // non-local and post-office counts follow the flags, and the target
    // gets flag 0x0080, as the directory keeps them.
    Seeded Seed(const std::string& last, const std::string& first = "", std::uint16_t flags = 0,
                std::int32_t target = 0, bool userFile = true) {
        CNamedDbFile& db = Db();
        CDirectory directory(creator_.get());
        db.BeginUpdate();
        Seeded s;
        s.entry = AddEntry(db, StoredName(last, first));
        s.number = static_cast<std::int32_t>(db.ReadLink(s.entry + kEntryNumber));
        db.WriteWord(s.entry + kEntryFlags, flags);
        if (flags & kEntryNonLocal) directory.AdjustNonLocalCount(1);
        if (flags & kEntryPostOffice) directory.AdjustPostOfficeCount(1);
        if (target != 0) {
            const std::uint32_t address = db.AllocRecord(s.entry + kEntryAddress, kAddressRecordSize);
            db.WriteLink(address + kAddressTarget, static_cast<std::uint32_t>(target));
            if (const std::uint32_t t = directory.EntryOfNumber(target))
                db.WriteWord(t + kEntryFlags, db.ReadWord(t + kEntryFlags) | kEntryIsTarget);
        }
        db.EndUpdate();
        if (userFile) {
            EXPECT_EQ(CDirectory(creator_.get()).CreateUserFile(s.number), 0);
        }
        return s;
    }
    // The directory's password policy record (kind 2).
    void Policy(std::int16_t threshold, std::int16_t lifetime = 0, std::int16_t failedLimit = 0) {
        CNamedDbFile& db = Db();
        db.BeginUpdate();
        std::uint32_t address = 0;
        std::uint32_t at = FindSetting(&db, 2, &address);
        if (at == 0) at = SettingForWrite(&db, 2, 18, 0);
        db.WriteWord(at + 4, static_cast<std::uint16_t>(threshold));
        db.WriteWord(at + 6, static_cast<std::uint16_t>(lifetime));
        db.WriteWord(at + 8, static_cast<std::uint16_t>(failedLimit));
        db.EndUpdate();
    }
    // Runs f on a user file of the post office, opened for writing inside an
    // update.
    template <typename F>
    void WithUserFile(std::int32_t number, F f) {
        std::unique_ptr<CNamedDbFile> file = CDirectory(creator_.get()).OpenUserFile(number);
        ASSERT_TRUE(file->Open(kModeReadWrite | kShareDenyNone));
        file->BeginUpdate();
        f(*file);
        file->EndUpdate();
        EXPECT_EQ(file->Close(), 1);
    }
    std::string File(const std::string& name) const { return text::JoinPath(path_, name); }

    std::string path_;
    std::unique_ptr<CSession> creator_;
};

// A post office of 100 entries seeded with Alma Reed and Nora Ives (user
// files, no password policy); SeedMore adds what a test wants besides.
class TwoUsersTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create(100);
        alma_ = Seed("Reed", "Alma");
        nora_ = Seed("Ives", "Nora");
        SeedMore();
        Policy(-1);
        creator_.reset();
    }
    virtual void SeedMore() {}

    Seeded alma_, nora_;
};

}  // namespace orvo::postoffice::testsupport
