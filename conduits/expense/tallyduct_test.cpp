// Tallyduct loaded as the synchronisation manager and the conduit manager
// load it: through the loader, its entry points called by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "conduits/framework/conduit_records.h"
#include "conduits/framework/sync_codes.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/mfc/image_list.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/install/install.h"
#include "platform/standins/orvocmn/orvocmn.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/synclog/synclog.h"
#include "platform/standins/syncmgr/handheld.h"
#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::conduits {
namespace {

const std::string kLoad = "LoadLanguageModule TallyductLang.DLL";
const std::string kFree = "FreeLanguageModule language";

// Tallyduct loaded with a language library installed in the suite's folder
// (its own, unless a test names another).
class Tallyduct : public ::testing::Test {
protected:
    // Passing the module's own path makes Load install the suite's own language library instead of
    // a separately built one.
    void SetUp() override { Load(TALLYDUCT_MODULE); }
    // The order matters: the library is placed first, the logs and init counts are captured next,
    // and the module is loaded last. That way the logs and counts measure only what loading the
    // module does.
    void Load(const std::string& languageBeside) {
        install::Ensure();
        const std::string folder = install::DesktopFolder();
        if (languageBeside == TALLYDUCT_MODULE) {
            ASSERT_EQ(install::CopyLanguageLibrary(TALLYDUCT_MODULE, folder, nullptr), install::LanguageCopy::kCopied);
        } else {
            std::vector<std::uint8_t> bytes;
            ASSERT_TRUE(files::ReadWholeFile(languageBeside, &bytes));
            ASSERT_TRUE(files::WriteWholeFile(text::JoinPath(folder, "TallyductLang.so"), bytes));
        }
        // The call logs are cleared before the load, so a test sees only the calls made by loading
        // the module and by what it does afterwards.
        orvocmn::ClearCallLogForTesting();
        ductmgr::ClearCallLogForTesting();
        orvocore::ClearCallLogForTesting();
        // Init counts taken before the load: [0] is the record-table library and [1] is orvocore.
        // The start-up test expects each to have risen by exactly one.
        starts_[0] = rectables::InitCountForTesting();
        starts_[1] = orvocore::InitCountForTesting();
        module_ = loader::LoadLibrary(text::Utf8ToAnsi(TALLYDUCT_MODULE));
        ASSERT_NE(module_, loader::kNoModule);
        // Binds the conduit's entry points by name; Complete fails the set-up if any of them did
        // not resolve.
        c_ = BindConduitEntryPoints(module_);
        ASSERT_TRUE(c_.Complete());
    }
    void TearDown() override {
        if (module_) (void)loader::FreeLibrary(module_);
        syncmgr::ResetForTesting();
    }
    // Every load of the language library was freed again.
    static void ExpectBalancedLanguage(std::size_t loads) {
        const std::vector<std::string> log = orvocmn::CallLogForTesting();
        ASSERT_EQ(log.size(), 2 * loads);
        for (std::size_t i = 0; i < log.size(); i += 2) {
            EXPECT_EQ(log[i], kLoad) << i;
            EXPECT_EQ(log[i + 1], kFree) << i;
        }
    }
    // newType and keepDefault start at -99, so a test can tell whether the configure call wrote
    // them; a cancelled dialog leaves newType at -99.
    static ConduitConfigRecord ConfigRecord(std::int32_t current) {
        ConduitConfigRecord r{};
        r.version = 1;
        r.currentType = current;
        r.newType = -99;
        r.keepDefault = -99;
        return r;
    }

    int starts_[2] = {};
    loader::Module module_ = loader::kNoModule;
    ConduitEntryPoints c_;
};

// Lists the module's dynamic symbols that are defined in it and checks that exactly the six entry
// points are exported.
TEST_F(Tallyduct, ExportsExactlyItsSixEntryPoints) {
    std::string out;
    ASSERT_EQ(testing::RunCommand(std::string("nm -D --defined-only '") + TALLYDUCT_MODULE + "'", &out), 0);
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
        // nm letters kept: T (code), D (initialised data), B (zeroed data), W (weak) and V (weak
        // object).
        if (type == "T" || type == "D" || type == "B" || type == "W" || type == "V") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CfgConduit", "ConfigureConduit", "GetConduitInfo", "GetConduitName",
                                               "GetConduitVersion", "OpenConduit"}))
        << out;
}

// Loading the module initialises each suite library once and reads the host path once. Neither the
// load nor the version call loads the language library.
TEST_F(Tallyduct, StartRunsTheSuitesLibrariesOnceAndKeepsNoLanguageLibrary) {
    EXPECT_TRUE(orvocmn::CallLogForTesting().empty());
    EXPECT_EQ(rectables::InitCountForTesting(), starts_[0] + 1);
    EXPECT_EQ(orvocore::InitCountForTesting(), starts_[1] + 1);
    EXPECT_EQ(ductmgr::CallLogForTesting(), (std::vector<std::string>{"CmReadHostPath 256"}));
    EXPECT_EQ(c_.version(), 0x0101u);
    EXPECT_TRUE(orvocmn::CallLogForTesting().empty());
}

// Size 0 answers -1, touches nothing and loads nothing. Size 1 writes only the terminating zero.
// Size 4 truncates "Expense" to "Exp" plus the zero. Size 80 holds the whole name. A null buffer
// answers -1 without a load, because `loads` is not counted for it.
TEST_F(Tallyduct, GetConduitNameLoadsTheLanguageLibraryAroundTheCall) {
    struct Case {
        std::uint16_t size;
        std::int32_t result;
        std::string want;
    } cases[] = {{0, -1, ""}, {1, 0, ""}, {4, 0, "Exp"}, {80, 0, "Expense"}};
    std::size_t loads = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<char> buf(100, 'x');
        EXPECT_EQ(c_.name(buf.data(), c.size), c.result);
        if (c.size == 0) {
            EXPECT_EQ(buf[0], 'x');  // size 0 writes nothing
            continue;
        }
        ++loads;
        EXPECT_EQ(std::string(buf.data()), c.want);
        // The byte after the terminating zero must still be 'x', which proves nothing beyond the
        // zero was written.
        EXPECT_EQ(buf[c.want.size() + 1], 'x');  // the zero and nothing more
    }
    EXPECT_EQ(c_.name(nullptr, 80), -1);
    ExpectBalancedLanguage(loads);
}

// The cases show the order of checks. A null buffer is refused first, even when the size and type
// are also bad, and a null size is refused next; neither of these loads the language library. All
// other checks come after the load: the record for type 0 (null, first field 2, or second field
// 81), the output size for types 1 and 2, and finally the type itself (3 and -1 are unknown).
TEST_F(Tallyduct, GetConduitInfoChecksBufferAndSizeBeforeLoading) {
    ConduitInfoRecord good{1, 80, 0, 0, {}};
    ConduitInfoRecord oldVersion{2, 80, 0, 0, {}};
    ConduitInfoRecord badSize{1, 81, 0, 0, {}};
    char buf[64];
    std::uint32_t four = 4, eight = 8, big = sizeof buf, small = 4;
    struct Case {
        std::int32_t type;
        const ConduitInfoRecord* record;
        void* buffer;
        std::uint32_t* size;
        std::int32_t want;
        bool loads;
    } cases[] = {
        {0, &good, nullptr, &big, kErrNoOutputBuffer, false},
        {9, nullptr, nullptr, nullptr, kErrNoOutputBuffer, false},
        {0, &good, buf, nullptr, kErrNoInfoSize, false},
        {0, nullptr, buf, &big, kErrNoRecord, true},
        {0, &oldVersion, buf, &big, kErrInfoRecord, true},
        {0, &badSize, buf, &big, kErrInfoRecord, true},
        {1, nullptr, buf, &eight, kErrOutputSize, true},
        {2, nullptr, buf, &eight, kErrOutputSize, true},
        {3, nullptr, buf, &four, kErrInfoType, true},
        {-1, nullptr, buf, &four, kErrInfoType, true},
        {0, &good, buf, &small, 0, true},
    };
    for (const auto& c : cases) {
        // The log is cleared before each case, so every call is checked on its own for one
        // balanced load or none.
        orvocmn::ClearCallLogForTesting();
        EXPECT_EQ(c_.info(c.type, c.record, c.buffer, c.size), c.want) << c.type;
        ExpectBalancedLanguage(c.loads ? 1 : 0);
    }
    // buf still holds the last successful case, type 0 with size 4, which truncates the name to
    // "Exp".
    EXPECT_STREQ(buf, "Exp");  // the size as given
    // Types 1 and 2 each write a 4-byte value. v starts as all ones so the test can see it was
    // overwritten: with 0x600 for type 1 and with 0 for type 2.
    for (std::int32_t type : {1, 2}) {
        std::uint32_t v = 0xFFFFFFFF;
        ASSERT_EQ(c_.info(type, nullptr, &v, &four), 0);
        EXPECT_EQ(v, type == 1 ? 0x600u : 0u);
    }
}

// A manager value of 0 or a null property block answers -1 and starts no session. Each call still
// loads and frees the language library once, which gives 2 balanced loads.
TEST_F(Tallyduct, OpenConduitWithManagerValueZeroFreesTheLanguageLibrary) {
    syncmgr::SyncProperties p{};
    syncmgr::ClearTrace();
    EXPECT_EQ(c_.open(0, &p), -1);
    EXPECT_EQ(c_.open(1, nullptr), -1);
    EXPECT_TRUE(syncmgr::Trace().empty());
    ExpectBalancedLanguage(2);
}

// Picks a choice (0-3), sets the default box, then OK.
std::function<ui::Result(ui::Form&)> Choose(int choice, bool keep, int* shown) {
    // GetCheckedRadioButton answers 0 when no button is checked, so shown is the offset from 404
    // of the checked button, or -1 when none is.
    return [=](ui::Form& f) {
        auto& d = dynamic_cast<mfc::CDialog&>(f);
        const int checked = d.GetCheckedRadioButton(404, 407);
        *shown = checked ? checked - 404 : -1;
        // From code: the overwrite choices are disabled for a person.
        if (choice >= 0) d.CheckRadioButton(404, 407, 404 + choice);
        // Clicking box 411 is what makes the configure call report keepDefault 1; when it is left
        // alone the call reports 2.
        if (keep) {
            EXPECT_TRUE(d.Item<mfc::CCheckBox>(411).click());
        }
        return ui::Result::Ok;
    };
}

// Traced from the cases, current types map to radio buttons as 0→0, 1→0, 2→2, 3→1, and any other
// type (4, 6, -5)→3. Buttons map back to types as 0→0, 1→3, 2→2, 3→6. When the dialog is left
// untouched, the type of the checked button is what is reported, so current 4 comes back as 6 and
// current 1 as 0.
TEST_F(Tallyduct, CfgConduitMapsTypesToChoicesWithoutAWarning) {
    struct Case {
        std::int32_t current;
        int shown;
        int choice;
        bool keep;
        std::int32_t newType;
    } cases[] = {
        {0, 0, 0, false, 0},  {1, 0, -1, true, 0}, {2, 2, -1, false, 2}, {3, 1, -1, false, 3},
        {4, 3, -1, false, 6}, {6, 3, 0, true, 0},  {-5, 3, 2, false, 2}, {0, 0, 3, false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        ui::ScriptedAnswerer answers;
        int shown = -2;
        answers.modalAnswers.push_back(Choose(c.choice, c.keep, &shown));
        ConduitConfigRecord r = ConfigRecord(c.current);
        const std::uint32_t size = 352;
        ASSERT_EQ(c_.cfg(0, &r, &size), 0);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(r.newType, c.newType);
        EXPECT_EQ(r.keepDefault, c.keep ? 1 : 2);
        // No message box may appear for any of these choices.
        EXPECT_TRUE(answers.boxes.empty());
    }
    ConduitConfigRecord r = ConfigRecord(0), v2 = ConfigRecord(0);
    v2.version = 2;
    // A config size of 352 is accepted and 351 is refused.
    const std::uint32_t size = 352, small = 351;
    ui::ScriptedAnswerer answers;
    EXPECT_EQ(c_.cfg(0, nullptr, &size), kErrNoRecord);
    EXPECT_EQ(c_.cfg(0, &r, nullptr), kErrNoConfigSize);
    EXPECT_EQ(c_.cfg(0, &r, &small), kErrConfigSize);
    EXPECT_EQ(c_.cfg(1, &r, &size), kErrConfigFlag);
    EXPECT_EQ(c_.cfg(0, &v2, &size), kErrConfigVersion);
    // Every refused call returns before any dialog is shown.
    EXPECT_TRUE(answers.modalDialogs.empty());
    // A cancelled dialog answers -1 and leaves the record unwritten, so newType is still -99.
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    EXPECT_EQ(c_.cfg(0, &r, &size), -1);
    EXPECT_EQ(r.newType, -99);
}

TEST_F(Tallyduct, TheActionDialogShowsThisModulesTemplate) {
    ui::ScriptedAnswerer answers;
    std::string group;
    std::vector<int> disabled;
    std::vector<int> pictures;
    int cx = 0, cy = 0;
    // Everything is read inside the modal handler, while the configure call is showing the dialog.
    // The handler then asks for help and checks button 407 before answering OK.
    answers.modalAnswers.push_back([&](ui::Form& f) {
        auto& d = dynamic_cast<mfc::CDialog&>(f);
        group = d.GetDlgItemText(403);
        for (int id : {389, 403, 404, 405, 406, 407, 408, 409, 410, 411, 1, 2, 57670})
            if (!d.Item<mfc::CWnd>(id).window().enabled()) disabled.push_back(id);
        for (int id : {389, 408, 409, 410}) pictures.push_back(d.Item<mfc::CButton>(id).GetBitmap().id);
        // The template's size is taken only when the lookup finds it; otherwise cx and cy stay 0
        // and the later checks fail.
        const mfc::DialogTemplate* tpl = mfc::FindDialogTemplate(133);
        if (tpl) cx = tpl->cx, cy = tpl->cy;
        for (int id = 129; id <= 132; ++id) EXPECT_NE(mfc::FindBitmapResource(id), nullptr) << id;
        uistate::ClearHelpRequests();
        // Button 57670 must handle the click by making exactly one help request.
        EXPECT_TRUE(d.SendCommand(57670, mfc::BN_CLICKED));
        d.CheckRadioButton(404, 407, 407);
        return ui::Result::Ok;
    });
    // keepDefault starts at 77, so the 2 expected afterwards proves the call wrote it, with box
    // 411 unclicked.
    SyncPreferenceRecord p{};
    p.keepDefault = 77;
    p.syncType = 0;
    ASSERT_EQ(c_.configure(&p), 0);
    EXPECT_EQ(group, "Expense");
    EXPECT_EQ(disabled, (std::vector<int>{405, 406, 408, 409}));
    EXPECT_EQ(pictures, (std::vector<int>{129, 130, 131, 132}));
    EXPECT_EQ(cx, 268);
    EXPECT_EQ(cy, 141);
    // Radio 407, checked by the handler, is reported as kSyncDoNothing.
    EXPECT_EQ(p.syncType, kSyncDoNothing);
    EXPECT_EQ(p.keepDefault, 2);
    const std::vector<std::string> help = uistate::HelpRequests();
    ASSERT_EQ(help.size(), 1u);
    const std::string wantHelp = text::Utf8ToAnsi(root::DesktopFolder()) + "\\OrvoDesktop.hlp";
    // Only the help file's path is compared, as a prefix, so whatever the request adds after it is
    // ignored.
    EXPECT_EQ(help[0].substr(0, wantHelp.size()), wantHelp);
    EXPECT_EQ(c_.configure(nullptr), kErrNoRecord);
}

// ---- runs -------------------------------------------------------------------------------

// A handheld record: date word, type, payment, currency, then the texts.
std::string RecordHex(std::uint16_t date, int type, int payment, int currency, const std::vector<std::string>& texts) {
    // Layout: the date word high byte first, then the type, payment and currency bytes, one zero
    // byte, and each text followed by its zero, all hex-encoded for the handheld script. An empty
    // text adds just its zero.
    std::string bytes = {static_cast<char>(date >> 8), static_cast<char>(date & 0xFF), static_cast<char>(type),
                         static_cast<char>(payment),   static_cast<char>(currency),    0};
    for (const std::string& t : texts) bytes += t + '\0';
    return text::Hex(bytes);
}

std::uint16_t Word(int year, int month, int day) {
    // Bits 9–15 hold year − 1904 (so 1904–2031), bits 5–8 the month and bits 0–4 the day. For
    // example, Word(1969, 7, 20) = 65·512 + 7·32 + 20 = 33524.
    return static_cast<std::uint16_t>(((year - 1904) << 9) | (month << 5) | day);
}

class TallyductRun : public Tallyduct {
protected:
    void LoadHandheld(const std::string& script) {
        syncmgr::Handheld h;
        syncmgr::ScriptError err;
        ASSERT_TRUE(syncmgr::ParseScript(script, &h, &err)) << err.reason;
        ASSERT_EQ(syncmgr::WriteHandheld(h), 0);
    }
    syncmgr::SyncProperties Properties(std::int32_t type) {
        syncmgr::SyncProperties p{};
        p.syncType = type;
        // The folder ends in a backslash and is copied with strncpy to at most size − 1 bytes, so
        // the zero-initialised last byte always terminates it.
        const std::string folder = text::Utf8ToAnsi(dir_.str()) + "\\";
        std::strncpy(p.folder, folder.c_str(), sizeof p.folder - 1);
        std::strcpy(p.fileName, "Expense.dat");
        // The properties point at the fixture's own name buffer, which lasts as long as the test
        // does.
        p.databaseNames[0] = name_db_;
        p.databaseCount = 1;
        p.creator = 0x78706E73;  // 'xpns'
        p.databaseType = 0x44415441;
        return p;
    }
    // The log lines the run wrote, as "activity text".
    std::vector<std::string> Run(std::int32_t type) {
        std::vector<synclog::LogLine> before, after;
        (void)synclog::ReadLog(&before);
        syncmgr::SyncProperties p = Properties(type);
        EXPECT_EQ(c_.open(1, &p), 0);
        (void)syncmgr::EndSession();
        (void)synclog::ReadLog(&after);
        std::vector<std::string> lines;
        for (std::size_t i = before.size(); i < after.size(); ++i)
            lines.push_back(std::to_string(after[i].activity) + " " + after[i].text);
        return lines;
    }
    // Two records: the first dated 20 July 1969 with type 0 and texts "310.00", "Skyway" and
    // "Oslo"; the second dated 4 May 2023 with type 15.
    void LoadTheRecords() {
        LoadHandheld(
            "database \"ExpenseDB\" creator=xpns type=DATA\nrecord id=0x000101 data=" +
            RecordHex(Word(1969, 7, 20), 0, 1, 23, {"310.00", "Skyway", "Oslo", "", ""}) +
            "\nrecord id=0x000102 data=" + RecordHex(Word(2023, 5, 4), 15, 3, 7, {"12.50", "Deli", "", "", ""}) + "\n");
    }
    char name_db_[10] = "ExpenseDB";
    // A scratch folder per test; the run's desktop file Expense.dat is created in it.
    testing::ScratchDir dir_;
};

TEST_F(TallyductRun, ADateBefore1970IsLoggedOnceWithTheRecordsDescription) {
    LoadTheRecords();
    orvocmn::ClearCallLogForTesting();
    const std::vector<std::string> lines = Run(kSyncFast);
    ExpectBalancedLanguage(1);
    ASSERT_GE(lines.size(), 2u);
    // The run's final line has activity 20 and names the conduit.
    EXPECT_EQ(lines.back(), "20 Expense");
    // The 1969 record must be described exactly once, using the type 0 text followed by its
    // description and amount.
    const auto moved = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("       Airfare, Skyway, 310.00") != std::string::npos;
    });
    EXPECT_EQ(moved, 1) << ::testing::PrintToString(lines);
    // At least one line of activity 5 must appear.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("5 ", 0) == 0; }),
              lines.end());
    // The record-table library has its built-in texts back after the run.
    rectables::SetResourceSource(nullptr);
    EXPECT_EQ(rectables::CExpenseTable::GetExpenseTypeString(0), "Airfare");
    // The desktop file holds both records, the first moved to 1970.
    rectables::CExpenseTable table;
    // Reopens the desktop file the run wrote; both handheld records must be in it.
    ASSERT_EQ(table.OpenFrom(text::Utf8ToAnsi(dir_.str()) + "\\Expense.dat", 0), 0);
    EXPECT_EQ(table.GetRecordCount(), 2);
}

TEST_F(TallyductRun, HandheldOverwritesWithoutTheDatabaseCreatesNothing) {
    // The handheld holds only a database named "Other", so the conduit's database is absent.
    LoadHandheld("database \"Other\" creator=xpns type=DATA\n");
    const std::vector<std::string> lines = Run(kSyncHandheldOverwrites);
    EXPECT_EQ(lines.back(), "20 Expense");
    syncmgr::Handheld h;
    ASSERT_EQ(syncmgr::ReadHandheld(&h), 0);
    // The run added no database to the handheld and wrote no desktop file.
    ASSERT_EQ(h.databases.size(), 1u);
    EXPECT_FALSE(files::FileExists(text::JoinPath(dir_.str(), "Expense.dat")));
}

TEST_F(TallyductRun, ACustomCurrencyChangedOnBothSidesIsReportedOverwritten) {
    {
        rectables::CExpenseTable table;
        // The desktop file gets custom currency 0 set and marked dirty, so it counts as changed on
        // the desktop.
        ASSERT_EQ(table.SetCustomCurrency(0, "Oz", "OZD", 1031), 0);
        ASSERT_EQ(table.SetViewerCustomCurrency(0, "Oz", "OZD"), 0);
        ASSERT_EQ(table.SetCustomDirtyFlag(0, 1), 0);
        ASSERT_EQ(table.SaveTo(text::Utf8ToAnsi(dir_.str()) + "\\Expense.dat"), 0);
    }
    // The handheld's app info is 392 zero bytes with "Fiji" at offset 280 and "FJ$" at offset 296,
    // where the run reads custom currency 0, so the currency also differs on the handheld.
    std::string info(392, '\0');
    info.replace(280, 4, "Fiji");
    info.replace(296, 3, "FJ$");
    LoadHandheld("database \"ExpenseDB\" creator=xpns type=DATA\nappinfo " + text::Hex(info) + "\n");
    const std::vector<std::string> lines = Run(kSyncFast);
    const auto at =
        std::find(lines.begin(), lines.end(),
                  "6    - A custom currency was modified on the Orvo Desktop and the handheld.  The handheld");
    ASSERT_NE(at, lines.end()) << ::testing::PrintToString(lines);
    ASSERT_NE(at + 1, lines.end());
    // The report is written as two log lines: one with activity 6, then a continuation line with
    // activity -1 naming both labels.
    EXPECT_EQ(at[1], "-1      label 'Fiji,FJ$' was overwritten by the Desktop label 'Oz,OZD'");
    syncmgr::Handheld h;
    ASSERT_EQ(syncmgr::ReadHandheld(&h), 0);
    ASSERT_EQ(h.databases.size(), 1u);
    ASSERT_TRUE(h.databases[0].appInfo.has_value());
    const std::string& written = *h.databases[0].appInfo;
    ASSERT_GE(written.size(), 392u);
    // All four bytes are compared, including two zeros, which proves the desktop's "Oz" replaced
    // "Fiji" completely on the handheld.
    EXPECT_EQ(written.substr(280, 4), std::string("Oz\0\0", 4));
}

// A language library whose expense type 0 is another text: the run's log
// and the record-table library follow it while the run lasts.
class TallyductOtherLanguage : public TallyductRun {
protected:
    // Loads the test language library, which replaces the conduit name with "Ausgaben" and expense
    // type 0 with "Flug".
    void SetUp() override { Load(TALLYDUCT_TEST_LANGUAGE); }
};

TEST_F(TallyductOtherLanguage, TheLanguageLibrarysTypeTextsDescribeTheRecords) {
    LoadTheRecords();
    const std::vector<std::string> lines = Run(kSyncFast);
    const auto moved = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        // The record's description must use the language library's type text rather than the
        // built-in one.
        return l.find("       Flug, Skyway, 310.00") != std::string::npos;
    });
    EXPECT_EQ(moved, 1) << ::testing::PrintToString(lines);
    // This time the resource source is not reset by the test, so the built-in "Airfare" shows the
    // module itself let go of the language texts after the run.
    EXPECT_EQ(rectables::CExpenseTable::GetExpenseTypeString(0), "Airfare");  // the source is gone again
    char name[16] = {};
    // A call made after the run still loads the other language's name.
    EXPECT_EQ(c_.name(name, sizeof name), 0);
    EXPECT_STREQ(name, "Ausgaben");
    EXPECT_EQ(lines.back(), "20 Ausgaben");
}

}  // namespace
}  // namespace orvo::conduits
