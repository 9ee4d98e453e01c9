// Rolodyne loaded as the synchronisation manager and the conduit manager
// load it: through the loader, its entry points called by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "conduits/address/conduit_records.h"
#include "conduits/address/database_list.h"
#include "conduits/framework/run_test_support.h"
#include "conduits/framework/sync_codes.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/feedwire/feedwire.h"
#include "platform/standins/install/install.h"
#include "platform/standins/orvocmn/orvocmn.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/synclog/synclog.h"
#include "platform/standins/syncmgr/handheld.h"
#include "platform/standins/syncmgr/syncmgr.h"
#include "platform/standins/transito/transito.h"

namespace orvo::conduits::address {
namespace {

using SupportedFn = std::int32_t (*)();

// Rolodyne loaded with its language library installed in the suite's folder.
class Rolodyne : public ::testing::Test {
protected:
    // Prepares each test in a fixed order. It installs the language library, clears the call logs
    // and records the four init counts before the module loads, because loading is what makes
    // those calls. It then binds the entry points by name, and a missing one fails the setup.
    void SetUp() override {
        install::Ensure();
        // The copy must be in place before the load; the load test expects exactly one
        // LoadLanguageModule naming it.
        ASSERT_EQ(install::CopyLanguageLibrary(ROLODYNE_MODULE, install::DesktopFolder(), nullptr),
                  install::LanguageCopy::kCopied);
        orvocmn::ClearCallLogForTesting();
        ductmgr::ClearCallLogForTesting();
        orvocore::ClearCallLogForTesting();
        // Counts taken here are the baseline; the load test expects each one to rise by exactly
        // one.
        starts_[0] = rectables::InitCountForTesting();
        starts_[1] = orvocore::InitCountForTesting();
        starts_[2] = feedwire::InitCountForTesting();
        starts_[3] = transito::InitCountForTesting();
        module_ = loader::LoadLibrary(text::Utf8ToAnsi(ROLODYNE_MODULE));
        ASSERT_NE(module_, loader::kNoModule);
        // Complete() at the end turns any entry point the binding could not resolve into a setup
        // failure, together with SubscriptionSupported.
        c_ = BindConduitEntryPoints(module_);
        supported_ = loader::GetProc<SupportedFn>(module_, "SubscriptionSupported");
        ASSERT_TRUE(c_.Complete() && supported_);
    }
    // Frees the module only if a test left it loaded. Unload sets module_ to kNoModule, so the
    // library is never freed twice. The manager's state is reset for the next test.
    void TearDown() override {
        if (module_) (void)loader::FreeLibrary(module_);
        syncmgr::ResetForTesting();
    }
    // Unlike TearDown, this asserts that the free succeeds, so tests can check what unloading
    // logs.
    void Unload() {
        ASSERT_TRUE(loader::FreeLibrary(module_));
        module_ = loader::kNoModule;
    }

    // A configuration record for CfgConduit.
    static ConduitConfigRecord ConfigRecord(std::int32_t current) {
        // newType and keepDefault start at -99 so a test can tell whether CfgConduit wrote them.
        // Version 1 is the one it accepts; version 2 is refused with kErrConfigVersion.
        ConduitConfigRecord r{};
        r.version = 1;
        r.currentType = current;
        r.newType = -99;
        r.keepDefault = -99;
        return r;
    }

    // Init counts before the load, in the order rectables, orvocore, feedwire, transito.
    int starts_[4] = {};
    loader::Module module_ = loader::kNoModule;
    // Only valid while module_ stays loaded.
    ConduitEntryPoints c_;
    SupportedFn supported_ = nullptr;
};

TEST_F(Rolodyne, ExportsExactlyItsTenEntryPoints) {
    std::string out;
    // nm -D lists the dynamic symbols a loader can find by name. A nonzero exit fails the test,
    // and the raw output is printed on a mismatch.
    ASSERT_EQ(testing::RunCommand(std::string("nm -D --defined-only '") + ROLODYNE_MODULE + "'", &out), 0);
    std::vector<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string address, type, name;
        // Lines that do not split into address, type and name are skipped.
        if (!(words >> address >> type >> name)) continue;
        // clang's undefined-behaviour checks export the type information of
        // the function types called through pointers (shared by the modules
        // that compare it); it is no entry point.
        if (name.starts_with("_ZTIF") || name.starts_with("_ZTSF")) continue;
        // Only global text, data, bss and weak symbols count as exports; lowercase (local) and
        // other symbol types are ignored.
        if (type == "T" || type == "D" || type == "B" || type == "W" || type == "V") names.push_back(name);
    }
    // Sorting makes the comparison independent of nm's output order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CfgConduit", "ConfigureConduit", "ConfigureSubscription",
                                               "GetConduitInfo", "GetConduitName", "GetConduitVersion", "ImportData",
                                               "OpenConduit", "SubscriptionSupported", "UpdateTables"}))
        << out;
}

TEST_F(Rolodyne, StartLoadsTheLanguageLibraryAndTheSuitesLibrariesAndEndFreesIt) {
    const std::vector<std::string> load = orvocmn::CallLogForTesting();
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(load[0], "LoadLanguageModule RolodyneLang.DLL");
    EXPECT_EQ(rectables::InitCountForTesting(), starts_[0] + 1);
    EXPECT_EQ(orvocore::InitCountForTesting(), starts_[1] + 1);
    EXPECT_EQ(feedwire::InitCountForTesting(), starts_[2] + 1);
    EXPECT_EQ(transito::InitCountForTesting(), starts_[3] + 1);
    // A host path that fits needs only one read, with a 256-byte buffer.
    EXPECT_EQ(ductmgr::CallLogForTesting(), (std::vector<std::string>{"CmReadHostPath 256"}));
    EXPECT_EQ(c_.version(), 0x0101u);
    EXPECT_EQ(supported_(), 0);
    Unload();
    // Because a language library was loaded, unloading frees it as "language".
    EXPECT_EQ(orvocmn::CallLogForTesting().back(), "FreeLanguageModule language");

    // A host path longer than the first buffer is read again with the size
    // it asked for; without a language library the module keeps its own.
    ASSERT_TRUE(files::DeleteFile(text::JoinPath(install::DesktopFolder(), "RolodyneLang.so")));
    orvocmn::ClearCallLogForTesting();
    ductmgr::ClearCallLogForTesting();
    // The first host path read fails as too short, so the module reads again. The log shows size
    // 256 both times.
    ductmgr::FailNextCallForTesting(ductmgr::kErrHostPathShort);
    module_ = loader::LoadLibrary(text::Utf8ToAnsi(ROLODYNE_MODULE));
    ASSERT_NE(module_, loader::kNoModule);
    EXPECT_EQ(ductmgr::CallLogForTesting(), (std::vector<std::string>{"CmReadHostPath 256", "CmReadHostPath 256"}));
    Unload();
    // Without a language library, what is freed at unload is logged as the instance.
    EXPECT_EQ(orvocmn::CallLogForTesting().back(), "FreeLanguageModule instance");
}

// The size counts the terminator and bounds every write. Size 0 writes nothing at all. For other
// sizes, the tail after the name is zero-filled up to size-1, and the byte at index size is left
// alone.
TEST_F(Rolodyne, GetConduitNameZeroesTheBufferAndCutsTheName) {
    struct Case {
        std::uint16_t size;
        std::string want;
    } cases[] = {{0, ""}, {1, ""}, {9, "Rolodyne"}, {80, "Rolodyne"}, {5, "Rolo"}};
    for (const Case& c : cases) {
        std::vector<char> buf(100, 'x');
        EXPECT_EQ(c_.name(buf.data(), c.size), 0);
        if (c.size == 0) {
            EXPECT_EQ(buf[0], 'x');  // size 0 writes nothing
            continue;
        }
        EXPECT_EQ(std::string(buf.data()), c.want) << c.size;
        // Bytes from the end of the name to size-1 must be zero, and buf[size] must still be 'x',
        // so nothing lands past the given size.
        for (std::size_t i = c.want.size(); i < c.size; ++i) EXPECT_EQ(buf[i], 0) << c.size << " at " << i;
        EXPECT_EQ(buf[c.size], 'x');
    }
}

// The rows show which check wins when several fail. A null buffer is reported first, whatever the
// type or record. A null size comes next. Only type 0 needs a record, and that record must have
// version 1 and size 80. Types 1 and 2 need a size other than 8; four works. Any other type is
// kErrInfoType.
TEST_F(Rolodyne, GetConduitInfoChecksInOrder) {
    ConduitInfoRecord good{1, 80, 0, 0, {}};
    ConduitInfoRecord oldVersion{2, 80, 0, 0, {}};
    ConduitInfoRecord badSize{1, 81, 0, 0, {}};
    char buf[64];
    std::uint32_t four = 4, eight = 8, big = sizeof buf;
    struct Case {
        std::int32_t type;
        const ConduitInfoRecord* record;
        void* buffer;
        std::uint32_t* size;
        std::int32_t want;
    } cases[] = {
        {0, &good, nullptr, &big, kErrNoOutputBuffer}, {9, nullptr, nullptr, nullptr, kErrNoOutputBuffer},
        {0, &good, buf, nullptr, kErrNoInfoSize},      {9, nullptr, buf, nullptr, kErrNoInfoSize},
        {0, nullptr, buf, &big, kErrNoRecord},         {0, &oldVersion, buf, &big, kErrInfoRecord},
        {0, &badSize, buf, &big, kErrInfoRecord},      {1, nullptr, buf, &eight, kErrOutputSize},
        {2, nullptr, buf, &eight, kErrOutputSize},     {3, nullptr, buf, &four, kErrInfoType},
        {-1, nullptr, buf, &four, kErrInfoType},       {0, &good, buf, &big, 0},
    };
    // The type is streamed with each failure so a failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(c_.info(c.type, c.record, c.buffer, c.size), c.want) << c.type;
    // Only the last row succeeds, so buf holds the name it wrote.
    EXPECT_STREQ(buf, "Rolodyne");
    // Types 1 and 2 overwrite the 0xFFFFFFFF fill with a four-byte value, 0x600 for type 1 and 0
    // for type 2, with no record given.
    for (std::int32_t type : {1, 2}) {
        std::uint32_t v = 0xFFFFFFFF;
        ASSERT_EQ(c_.info(type, nullptr, &v, &four), 0);
        EXPECT_EQ(v, type == 1 ? 0x600u : 0u);
    }
}

// CfgConduit checks in this order: a null record, then a null size, then a size of 351 (one short
// of the 352 it accepts), then flag 1, and only with flag 0 the record's version.
TEST_F(Rolodyne, CfgConduitChecksItsArgumentsInOrder) {
    ConduitConfigRecord r = ConfigRecord(0);
    ConduitConfigRecord v2 = ConfigRecord(0);
    v2.version = 2;
    const std::uint32_t size = 352, small = 351;
    struct Case {
        std::int32_t flag;
        ConduitConfigRecord* record;
        const std::uint32_t* size;
        std::int32_t want;
    } cases[] = {
        {1, nullptr, nullptr, kErrNoRecord}, {1, &r, nullptr, kErrNoConfigSize}, {1, &r, &small, kErrConfigSize},
        {1, &r, &size, kErrConfigFlag},      {0, &v2, &size, kErrConfigVersion},
    };
    // The answerer records every modal dialog, so an empty list proves that each refusal came
    // before the dialog.
    ui::ScriptedAnswerer answers;
    for (const auto& c : cases) EXPECT_EQ(c_.cfg(c.flag, c.record, c.size), c.want);
    EXPECT_TRUE(answers.modalDialogs.empty());
    // The refused calls left r as ConfigRecord made it.
    EXPECT_EQ(r.newType, -99);
}

// Presses a choice (0-3), sets the default box, then OK.
std::function<ui::Result(ui::Form&)> Choose(int choice, bool keep, int* shown) {
    // Records which radio button the dialog opened with, as 0-3 counted from 404.
    // GetCheckedRadioButton answers 0 when none is checked, which becomes -1. A negative choice
    // leaves the dialog's selection as shown.
    return [=](ui::Form& f) {
        auto& d = dynamic_cast<mfc::CDialog&>(f);
        const int checked = d.GetCheckedRadioButton(404, 407);
        *shown = checked ? checked - 404 : -1;
        if (choice >= 0) {
            EXPECT_TRUE(d.Item<mfc::CRadioButton>(404 + choice).click());
        }
        if (keep) {
            // Clicking 411 toggles the default box; CfgConduit then reports keepDefault 1 instead
            // of 2.
            EXPECT_TRUE(d.Item<mfc::CCheckBox>(411).click());
        }
        return ui::Result::Ok;
    };
}

TEST_F(Rolodyne, CfgConduitMapsTypesToChoicesAndBack) {
    // current type -> the choice shown; choice pressed -> new type, 434 shown.
    struct Case {
        std::int32_t current;
        int shown;
        int choice;
        bool keep;
        // The type CfgConduit writes into newType after OK.
        std::int32_t newType;
        // Whether an information box about categories linked to files appeared.
        bool warned;
    } cases[] = {
        {0, 0, 0, false, 0, false}, {1, 0, -1, true, 0, false},  // slow shows synchronise, saved as 0
        {2, 2, -1, false, 2, true}, {3, 1, -1, false, 3, false}, {4, 3, -1, false, 6, true},
        {6, 3, 1, true, 3, false},  {-5, 3, 2, false, 2, true},  {0, 0, 3, false, 6, true},
    };
    // Reading across the rows: types 0 and 1 show choice 0, type 3 shows 1, type 2 shows 2, and
    // any other type (4, 6, -5) shows 3. Choices map back to types 0, 3, 2 and 6. For example,
    // type 4 opens on choice 3, and OK without a press saves 6. The warning appears exactly when
    // the new type is 2 or 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        // A fresh answerer per case, so each case's dialogs and boxes are counted on their own.
        ui::ScriptedAnswerer answers;
        // -2 means the dialog never ran, which is distinct from the -1 for no checked button.
        int shown = -2;
        answers.modalAnswers.push_back(Choose(c.choice, c.keep, &shown));
        ConduitConfigRecord r = ConfigRecord(c.current);
        const std::uint32_t size = 352;
        ASSERT_EQ(c_.cfg(0, &r, &size), 0);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(r.newType, c.newType);
        // After OK, keepDefault is 1 when the box was clicked and 2 otherwise; it is never left at
        // -99.
        EXPECT_EQ(r.keepDefault, c.keep ? 1 : 2);
        ASSERT_EQ(answers.boxes.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Information);
            EXPECT_NE(answers.boxes[0].text.find("linked to files"), std::string::npos);
        }
    }
    // Cancel changes nothing; a dialog that cannot be shown is a cancel.
    ui::ScriptedAnswerer answers;
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    ConduitConfigRecord r = ConfigRecord(2);
    const std::uint32_t size = 352;
    // A cancel answers -1 and writes neither field.
    EXPECT_EQ(c_.cfg(0, &r, &size), -1);
    EXPECT_EQ(r.newType, -99);
    EXPECT_EQ(r.keepDefault, -99);
    // The next action dialog cannot be shown. CfgConduit answers -1 as for a cancel, and only the
    // cancelled dialog ever reached the answerer.
    orvocore::FailNextActionDialogForTesting();
    EXPECT_EQ(c_.cfg(0, &r, &size), -1);
    EXPECT_EQ(answers.modalDialogs, (std::vector<std::string>{"CZumlinkActionDlg"}));
}

// ConfigureConduit shows the same action dialog for a preference record. Item 403 carries the
// conduit's name, the radio choices map to types as in CfgConduit, and command 57670 asks for
// help.
TEST_F(Rolodyne, ConfigureConduitUsesItsPreferenceRecordAndTheDialogShowsTheName) {
    ui::ScriptedAnswerer answers;
    std::string group;
    answers.modalAnswers.push_back([&](ui::Form& f) {
        auto& d = dynamic_cast<mfc::CDialog&>(f);
        group = d.GetDlgItemText(403);
        EXPECT_TRUE(d.Item<mfc::CRadioButton>(405).click());
        // Cleared inside the dialog, so the one request counted comes from the command sent next.
        uistate::ClearHelpRequests();
        EXPECT_TRUE(d.SendCommand(57670, mfc::BN_CLICKED));
        return ui::Result::Ok;
    });
    SyncPreferenceRecord p{};
    p.keepDefault = 77;
    p.syncType = 2;
    ASSERT_EQ(c_.configure(&p), 0);
    EXPECT_EQ(group, "Rolodyne");
    // Radio 405 is choice 1, which maps to type 3. The box was left alone, so keepDefault is 2 and
    // the 77 is overwritten.
    EXPECT_EQ(p.syncType, 3);
    EXPECT_EQ(p.keepDefault, 2);
    const std::vector<std::string> help = uistate::HelpRequests();
    ASSERT_EQ(help.size(), 1u);
    const std::string wantHelp = text::Utf8ToAnsi(root::DesktopFolder()) + "\\OrvoDesktop.hlp";
    // Only the start is compared, so anything the request appends after the help file path is
    // allowed.
    EXPECT_EQ(help[0].substr(0, wantHelp.size()), wantHelp);

    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    p.keepDefault = 77;
    // On cancel, syncType keeps the 3 from the previous call.
    EXPECT_EQ(c_.configure(&p), -1);
    EXPECT_EQ(p.keepDefault, 0);  // zeroed first
    EXPECT_EQ(p.syncType, 3);
    EXPECT_EQ(c_.configure(nullptr), kErrNoRecord);
}

// ---- runs -------------------------------------------------------------------------------

class RolodyneRun : public Rolodyne {
protected:
    // Parses a script into a handheld image and writes it as the manager's state; the parse reason
    // is printed on failure.
    void LoadHandheld(const std::string& script) {
        syncmgr::Handheld h;
        syncmgr::ScriptError err;
        ASSERT_TRUE(syncmgr::ParseScript(script, &h, &err)) << err.reason;
        ASSERT_EQ(syncmgr::WriteHandheld(h), 0);
    }
    // Builds properties for a run: the scratch folder with a trailing backslash, the file
    // Address.dat, and one database name pointing at name_db_. The creator and type are passed as
    // they stand.
    syncmgr::SyncProperties Properties(std::int32_t type) {
        syncmgr::SyncProperties p{};
        p.syncType = type;
        const std::string folder = text::Utf8ToAnsi(dir_.str()) + "\\";
        // p is zero-initialised, so copying at most size-1 bytes keeps a terminator even for a
        // long folder.
        std::strncpy(p.folder, folder.c_str(), sizeof p.folder - 1);
        std::strcpy(p.fileName, "Address.dat");
        // The pointer refers to the fixture's own array, so a test can check afterward that the
        // module put back this very pointer.
        p.databaseNames[0] = name_db_;
        p.databaseCount = 1;
        p.creator = kCreator;
        p.databaseType = 0x44415441;
        return p;
    }
    std::vector<std::string> TraceOps() {
        std::vector<std::string> ops;
        // Keeps each trace line's text before its first space, the operation name; a line without
        // a space is kept whole.
        for (const std::string& l : syncmgr::Trace()) ops.push_back(l.substr(0, l.find(' ')));
        return ops;
    }
    static constexpr std::uint32_t kCreator = 0x61646472;
    char name_db_[10] = "AddressDB";
    testing::ScratchDir dir_;
};

TEST_F(RolodyneRun, WithoutAListBothDatabasesAreMadeAnewAndTheApplicationIsCalledAfterTheRun) {
    LoadHandheld(
        "database \"AddressDB\" creator=addr type=DATA\n"
        "record id=0x000101 data=000000000000000100"
        "4c656500\n"
        "database \"AddrSyncDB\" creator=addr type=SYDB\n"
        "record id=0x000001 data=00\n");
    syncmgr::SyncProperties p = Properties(kSyncHandheldOverwrites);
    syncmgr::ClearTrace();
    // Flag 0 answers -1 without a single manager call.
    EXPECT_EQ(c_.open(0, &p), -1);
    EXPECT_TRUE(syncmgr::Trace().empty());
    ASSERT_EQ(c_.open(1, &p), 0);
    const std::vector<std::string> ops = TraceOps();
    // The distance of an op's first occurrence from the start, or ops.size() when it is absent. An
    // absent op therefore counts as last, and fails any check that needs it first.
    const auto at = [&](const std::string& op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    EXPECT_LT(at("SyncReadRecordAt"), at("SyncDeleteDatabase")) << "what only the handheld held is read first";
    EXPECT_LT(at("SyncDeleteDatabase"), at("SyncCreateDatabase"));
    EXPECT_LT(at("SyncDetachConduit"), at("SyncCallRemoteModule"));
    EXPECT_EQ(ops.back(), "SyncCallRemoteModule");
    // The module yields to the manager at least once during the run.
    EXPECT_EQ(syncmgr::YieldCount() > 0, true);
    // The old journal is gone; the record came back from the desktop file
    // with a new id, and the new journal has its add.
    syncmgr::Handheld h;
    ASSERT_EQ(syncmgr::ReadHandheld(&h), 0);
    ASSERT_EQ(h.databases.size(), 2u);
    ASSERT_EQ(h.databases[0].records.size(), 1u);
    EXPECT_NE(h.databases[0].records[0].data.find("Lee"), std::string::npos);
    ASSERT_EQ(h.databases[1].records.size(), 1u);
    EXPECT_EQ(h.databases[1].records[0].data.substr(4), std::string("\0\0\0\0", 4));
    EXPECT_EQ(h.databases[1].type, kJournalType);
    // The manager's properties are its own again.
    EXPECT_EQ(p.databaseCount, 1);
    // EXPECT_EQ on two char pointers compares addresses, so this holds only if the fixture's
    // pointer itself was restored.
    EXPECT_EQ(p.databaseNames[0], name_db_);
    EXPECT_EQ(p.databaseInfo, nullptr);
}

TEST_F(RolodyneRun, WithoutAListOrAFirstNameOnlyTheJournalDatabaseIsDeleted) {
    LoadHandheld(
        "database \"AddressDB\" creator=addr type=DATA\n"
        "record id=0x000101 data=000000000000000100"
        "4c656500\n"
        "database \"AddrSyncDB\" creator=addr type=SYDB\n");
    syncmgr::SyncProperties p = Properties(kSyncDoNothing);
    // With no first name and a count of 0, the module is given no address database name.
    p.databaseNames[0] = nullptr;
    p.databaseCount = 0;
    syncmgr::ClearTrace();
    ASSERT_EQ(c_.open(1, &p), 0);
    std::vector<std::string> deletes;
    for (const std::string& l : syncmgr::Trace())
        if (l.rfind("SyncDeleteDatabase", 0) == 0) deletes.push_back(l);
    ASSERT_EQ(deletes.size(), 1u);
    // The single delete names the journal database, AddrSyncDB.
    EXPECT_NE(deletes[0].find("AddrSyncDB"), std::string::npos) << deletes[0];
    syncmgr::Handheld h;
    ASSERT_EQ(syncmgr::ReadHandheld(&h), 0);
    ASSERT_EQ(h.databases.size(), 2u);
    EXPECT_EQ(h.databases[0].records.size(), 1u);  // "AddressDB" kept its record
}

// Before the databases are made anew, the records and categories only the
// handheld holds go into the desktop file; the desktop then overwrites the
// new databases. When that cannot be done, nothing is deleted.
TEST_F(RolodyneRun, WithoutAListWhatOnlyTheHandheldHoldsReachesTheDesktopFirst) {
    // Categories Unfiled, Business, Golf; Lee (Business) is on both sides,
    // changed on the handheld; Ng (Golf) only on the handheld.
    using runtest::Hex;
    // Pads a name's hex to 16 bytes. For example, Golf gives 8 hex digits plus 24 zeros, 32 digits
    // in all.
    auto name = [](const std::string& n) { return Hex(n) + std::string(2 * (16 - n.size()), '0'); };
    // Three named slots and 2*16*13 zeros make sixteen 16-byte names, followed by the remaining
    // bytes as written.
    const std::string appinfo = "0000" + name("Unfiled") + name("Business") + name("Golf") +
                                std::string(2 * 16 * 13, '0') + "000102" + std::string(2 * 13, '0') + "0000";
    // On the handheld, Lee (category 1) is dirty with first name Al, Ng (category 2) is clean, and
    // record 0x103 is deleted and dirty with no data.
    const std::string handheld = "database \"AddressDB\" creator=addr type=DATA\nappinfo " + appinfo +
                                 "\n"
                                 "record id=0x000101 category=1 flags=dirty data=000000000000000300" +
                                 Hex(std::string("Lee\0Al\0", 7)) +
                                 "\n"
                                 "record id=0x000102 category=2 data=000000000000000100" +
                                 Hex(std::string("Ng\0", 3)) +
                                 "\n"
                                 "record id=0x000103 category=2 flags=deleted,dirty\n"
                                 "database \"AddrSyncDB\" creator=addr type=SYDB\n";
    const std::string desktop = text::JoinPath(dir_.str(), "Address.dat");
    struct Case {
        const char* name;
        std::int32_t type;
        std::function<void()> fault;
        bool made;            // the databases were made anew
        const char* records;  // desktop names afterwards, in table order
        // What open must answer; 0 unless a case sets it.
        std::int32_t status = 0;
    } cases[] = {
        {"fast", kSyncFast, [] {}, true, "Lee:Al Moss:Bo Ng:"},
        {"slow", kSyncSlow, [] {}, true, "Lee:Al Moss:Bo Ng:"},
        {"handheld overwrites", kSyncHandheldOverwrites, [] {}, true, "Lee:Al Moss:Bo Ng:"},
        // The desktop overwrites the handheld anyway: nothing is taken.
        {"desktop overwrites", kSyncDesktopOverwrites, [] {}, true, "Lee:Ann Moss:Bo"},
        {"a read that fails", kSyncFast,
         [] {
             // The second SyncReadRecordAt fails, so copying what only the handheld holds stops
             // partway. The case expects no database deleted and the desktop file as it was.
             syncmgr::FaultRule rule;
             rule.op = "SyncReadRecordAt";
             rule.nth = 2;
             rule.status = 16673;
             syncmgr::AddFaultRule(rule);
         },
         false, "Lee:Al Moss:Bo"},
        // The run itself then fails on the file too.
        {"a desktop file that does not read", kSyncFast, [&] { testing::WriteAll(desktop, "damaged"); }, false, "",
         kErrLocalTable},
    };
    // Each case rebuilds the desktop file and the handheld from scratch, so cases do not see each
    // other's results.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The desktop file: Lee and Moss (only on the desktop), categories
        // Unfiled and Business.
        {
            rectables::CAddressTable t;
            ASSERT_EQ(t.GetCategoryManager()->Add(0, 0, "Unfiled", false), 0);
            ASSERT_EQ(t.GetCategoryManager()->Add(1, 1, "Business", false), 0);
            // Both desktop records are in category 1, Business, and are marked unchanged. Lee
            // shares id 0x101 with the handheld's dirty Lee, whose first name Al replaces Ann in
            // every case except when the desktop overwrites.
            for (auto [id, last, first] : {std::tuple{0x101u, "Lee", "Ann"}, std::tuple{0x301u, "Moss", "Bo"}}) {
                rectables::CAddressRecord r(t);
                ASSERT_EQ(t.AppendBlankRecord(r), 0);
                r.SetRecordId(id);
                r.SetName(last);
                r.SetFirst(first);
                r.SetCategoryId(1);
                ASSERT_EQ(r.SetStatus(kRecordUnchanged), 0);
            }
            ASSERT_EQ(t.SaveTo(desktop), 0);
        }
        LoadHandheld(handheld);
        // The fault is added only for the run; the rules are cleared right after it.
        c.fault();
        syncmgr::SyncProperties p = Properties(c.type);
        syncmgr::ClearTrace();
        // Log lines are held during the run so their text and activity codes can be read
        // afterward.
        synclog::HoldLines();
        const std::int32_t st = c_.open(1, &p);
        std::vector<synclog::LogLine> lines;
        ASSERT_TRUE(synclog::FlushHeldLines(&lines));
        syncmgr::ClearFaultRules();
        EXPECT_EQ(st, c.status);
        bool deleted = false;
        // Any SyncDeleteDatabase in the trace means the databases were made anew.
        for (const std::string& l : syncmgr::Trace()) deleted |= l.rfind("SyncDeleteDatabase", 0) == 0;
        EXPECT_EQ(deleted, c.made);
        std::string names;
        rectables::CAddressTable t;
        // When the file does not open, names stays empty, which matches the damaged case.
        if (t.OpenFrom(desktop, 0) == 0) {
            rectables::CAddressRecord r(t);
            rectables::CBaseIterator it(t);
            for (int found = it.FindFirst(r, 1); found == 0; found = it.FindNext(r, 1)) {
                names += (names.empty() ? "" : " ") + r.GetName() + ":" + r.GetFirst();
                // Ng came from the handheld, so its category must resolve on the desktop to Golf;
                // this shows the category was copied too.
                if (r.GetName() == "Ng") {
                    const auto* golf = t.GetCategoryManager()->FindIndex(r.GetCategoryId());
                    ASSERT_NE(golf, nullptr);
                    EXPECT_EQ(golf->GetName(), "Golf");
                }
            }
        }
        EXPECT_EQ(names, c.records);
        syncmgr::Handheld h;
        ASSERT_EQ(syncmgr::ReadHandheld(&h), 0);
        // After a remake, the desktop overwrote the new database with its three records: Lee, Moss
        // and Ng. The third log line counts Lee and Ng as the 2 records and Golf as the 1
        // category, and the final activity is 20.
        if (c.made && c.type != kSyncDesktopOverwrites) {
            EXPECT_EQ(h.databases.at(0).records.size(), 3u) << "the desktop overwrote the new database";
            EXPECT_EQ(lines.at(2).text,
                      "   - The handheld's address databases were made anew. First 2 records and 1 categories that "
                      "only the handheld held were copied to the Desktop.");
            EXPECT_EQ(lines.back().activity, 20);
        }
        // When nothing was made anew, the handheld still holds Ng. A log line says so, and the
        // final activity is 21.
        if (!c.made) {
            bool kept = false;
            for (const auto& r : h.databases.at(0).records) kept |= r.data.find("Ng") != std::string::npos;
            EXPECT_TRUE(kept) << "the record only the handheld held is still there";
            EXPECT_EQ(lines.back().activity, 21);
            bool said = false;
            for (const auto& l : lines) said |= l.text.find("were not made anew") != std::string::npos;
            EXPECT_TRUE(said);
        }
    }
}

TEST_F(RolodyneRun, AFailedRunAnswersItsOwnStatusThoughTheApplicationIsCalled) {
    LoadHandheld("database \"AddressDB\" creator=addr type=DATA\n");
    syncmgr::SyncProperties p = Properties(kSyncHandheldOverwrites);
    syncmgr::DatabaseInfo info{};
    std::strcpy(info.name, "AddressDB");
    syncmgr::DatabaseInfo* list[] = {&info};
    // Unlike the runs above, the properties carry a database list.
    p.databaseInfo = list;
    syncmgr::FaultRule rule;
    rule.op = "SyncOpenDatabase";
    rule.status = 0x2001;
    syncmgr::AddFaultRule(rule);
    syncmgr::ClearTrace();
    // The open failure's own status is the answer, even though the run goes on to call the
    // application.
    EXPECT_EQ(c_.open(1, &p), 0x2001);
    EXPECT_EQ(TraceOps().back(), "SyncCallRemoteModule");
    p.syncType = 99;
    // An unknown sync type is refused with its own code.
    EXPECT_EQ(c_.open(1, &p), kErrUnknownSyncType);
}

TEST_F(Rolodyne, ConfigureSubscriptionGivesTheFilterAndTheCategoryNames) {
    using ConfigureSubFn = std::int32_t (*)(SubscriptionRequest**);
    auto configure = loader::GetProc<ConfigureSubFn>(module_, "ConfigureSubscription");
    ASSERT_NE(configure, nullptr);
    testing::ScratchDir dir("subs");
    rectables::CAddressTable t;
    ASSERT_EQ(t.GetCategoryManager()->Add(0, 0, "Unfiled", false), 0);
    // The slots follow the first argument, the index, so the order is 0, 2, 4: Unfiled, Club, then
    // this name. The name has 18 characters, more than the 15 a slot keeps.
    ASSERT_EQ(t.GetCategoryManager()->Add(4, 20, "A name of twenty b", false), 0);
    ASSERT_EQ(t.GetCategoryManager()->Add(2, 21, "Club", false), 0);
    ASSERT_EQ(t.SaveTo(text::Utf8ToAnsi((dir / "Address.dat").string())), 0);
    SubscriptionRequest r;
    // The 'x' fill exposes any byte the call does not write; slots 3 to 15 must come back with a
    // zero first byte.
    std::memset(&r, 'x', sizeof r);
    std::strcpy(r.folder, text::Utf8ToAnsi(dir.str() + "/").c_str());
    std::strcpy(r.file, "Address.dat");
    SubscriptionRequest* address = &r;
    ASSERT_EQ(configure(&address), 0);
    EXPECT_STREQ(r.filter, "CSV Files (*.csv)|*.csv|Address Archive (*.aba)|*.aba||");
    // Index order, one a slot, cut to 15 bytes; the rest zeroed.
    EXPECT_STREQ(r.names[0], "Unfiled");
    EXPECT_STREQ(r.names[1], "Club");
    // Cutting the 18 characters to 15 leaves "A name of twent".
    EXPECT_STREQ(r.names[2], "A name of twent");
    for (int i = 3; i < 16; ++i) EXPECT_EQ(r.names[i][0], 0) << i;
    // A file that does not open is 4101; no request or no path -1.
    std::strcpy(r.file, "None.dat");
    EXPECT_EQ(configure(&address), kErrLocalTable);
    EXPECT_EQ(configure(nullptr), -1);
    SubscriptionRequest* none = nullptr;
    EXPECT_EQ(configure(&none), -1);
    SubscriptionRequest empty{};
    SubscriptionRequest* emptyAddress = &empty;
    EXPECT_EQ(configure(&emptyAddress), -1);
    using UpdateFn = std::int32_t (*)(SubscriptionRequest*);
    auto update = loader::GetProc<UpdateFn>(module_, "UpdateTables");
    ASSERT_NE(update, nullptr);
    // UpdateTables answers kErrLocalTable both for an empty request and for none, where
    // ConfigureSubscription answers -1.
    EXPECT_EQ(update(&empty), kErrLocalTable);
    EXPECT_EQ(update(nullptr), kErrLocalTable);
}

// ImportData puts the request's title in the dialog caption and its file in the file field. After
// OK, it writes the dialog's columns back into fieldOrder as comma-joined pairs, each ending in a
// pipe. Any refusal answers 1 and leaves fieldOrder as it was.
TEST_F(Rolodyne, ImportDataCopiesTheDialogsOrderOnlyAfterOkAndWhenItFits) {
    using ImportFn = std::int32_t (*)(ImportDataRequest**);
    auto import = loader::GetProc<ImportFn>(module_, "ImportData");
    ASSERT_NE(import, nullptr);
    ui::ScriptedAnswerer answers;
    std::string caption, file;
    answers.modalAnswers.push_back([&](ui::Form& f) {
        auto& d = dynamic_cast<mfc::CDialog&>(f);
        caption = d.caption;
        file = d.GetDlgItemText(transito::CSubImpFlds::kFileText);
        // Only the first column is changed. Comparing 12 characters covers the first pair taking
        // the 4, the second keeping 9,1 and a third pair of 2,0.
        d.SetDlgItemText(transito::CSubImpFlds::kFirstColumn, "4");
        return ui::Result::Ok;
    });
    ImportDataRequest r{};
    r.title = "Club";
    r.file = "C:\\club.csv";
    std::strcpy(r.fieldOrder, "0,0|9,1");
    ImportDataRequest* address = &r;
    ASSERT_EQ(import(&address), 0);
    EXPECT_EQ(caption, "Club");
    EXPECT_EQ(file, "C:\\club.csv");
    EXPECT_EQ(std::string(r.fieldOrder).substr(0, 12), "4,0|9,1|2,0|");

    // Columns too large for the caller's 256 bytes: 1, the text unchanged.
    answers.modalAnswers.push_back([](ui::Form& f) {
        auto& d = dynamic_cast<mfc::CDialog&>(f);
        for (int i = 0; i < 20; ++i) {
            // Each entry is ten digits, a comma, one flag digit and a pipe, 13 characters, so
            // twenty entries make 260 characters.
            d.SetDlgItemText(transito::CSubImpFlds::kFirstColumn + i, "2147483647");
            EXPECT_TRUE(d.Item<mfc::CCheckBox>(transito::CSubImpFlds::kFirstSkip + i).click());
        }
        return ui::Result::Ok;
    });
    std::strcpy(r.fieldOrder, "1,0");
    EXPECT_EQ(import(&address), 1);
    EXPECT_STREQ(r.fieldOrder, "1,0");
    // Cancel, a dialog error, a dialog that cannot be shown: 1, unchanged.
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    EXPECT_EQ(import(&address), 1);
    answers.modalAnswers.push_back([](ui::Form& f) {
        // A negative column is refused even though the dialog answered OK.
        dynamic_cast<mfc::CDialog&>(f).SetDlgItemText(transito::CSubImpFlds::kFirstColumn, "-3");
        return ui::Result::Ok;
    });
    EXPECT_EQ(import(&address), 1);
    // The next CSubImpFlds dialog cannot be shown, so it never reaches the answerer.
    transito::FailNextCallForTesting("CSubImpFlds");
    EXPECT_EQ(import(&address), 1);
    EXPECT_STREQ(r.fieldOrder, "1,0");
    EXPECT_EQ(import(nullptr), 1);
    // Four dialogs were shown: the OK, the oversized one, the cancel and the -3. The dialog that
    // failed to show and the null request add none.
    EXPECT_EQ(answers.modalDialogs.size(), 4u);
}

}  // namespace
}  // namespace orvo::conduits::address
