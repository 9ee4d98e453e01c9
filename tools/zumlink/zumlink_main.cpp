// zumlink: the synchronisation manager from the command line. Loads a
// scripted handheld for a desktop user, prints it, runs a Zumlink
// synchronisation through a conduit module (or every registered conduit)
// and prints the run's log lines, its status and, asked, the manager's
// trace.
#include <algorithm>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "conduits/address/conduit_records.h"
#include "conduits/framework/conduit_records.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/feedwire/feedwire.h"
#include "platform/standins/install/light/light.h"
#include "platform/standins/synclog/synclog.h"
#include "platform/standins/syncmgr/handheld.h"
#include "platform/standins/syncmgr/syncmgr.h"
#include "platform/standins/userstore/userstore.h"

using namespace orvo;
using syncmgr::SyncProperties;

namespace {

constexpr std::uint32_t kDefaultDatabaseType = 0x44415441;  // 'DATA'
// The first-synchronisation value of a creator's first run: the desktop
// file is all new to the handheld.
constexpr std::int32_t kFirstSyncDesktopNew = 2;

const cmdline::Program kProgram(
    "zumlink",
    "usage: zumlink [--user NAME] handheld load FILE [--empty] | handheld dump | log\n"
    "       zumlink [--user NAME] sync [--type N] [--first-sync N] [--module FILE] [--file NAME]\n"
    "                [--database NAME...] [--no-list] [--fail OP#N=STATUS|OP=STATUS|OP=drop|OP#N=kill]... [--trace]\n"
    "       zumlink info --module FILE\n"
    "       zumlink configure --module FILE --current N [--preference] [ACTION...]\n"
    "       zumlink [--user NAME] link add [--module FILE] --category NAME --file PATH [--order TEXT]\n"
    "       zumlink [--user NAME] link list [--module FILE]\n"
    "       zumlink [--user NAME] link remove N --records unchanged|all [--module FILE]\n"
    "       zumlink [--user NAME] link categories|update [--module FILE]\n"
    "       zumlink link map [--module FILE] [--file PATH] [--title TEXT] [--order TEXT] [ACTION...]\n"
    "\n"
    "handheld load reads a scripted handheld for the desktop user (the store's\n"
    "first unless --user names one); a script without a database is refused\n"
    "unless --empty is given. handheld dump prints it back; log prints the\n"
    "user's synchronisation log. sync hands the manager's properties to a conduit\n"
    "module's OpenConduit (--module, or every conduit the conduit manager has\n"
    "registered) and prints its status and the run's log lines; --trace prints\n"
    "every call the conduit made, --fail makes a manager call fail (one rule a\n"
    "--fail; every rule is kept; kill ends the program there, as a crash\n"
    "would), --database names the handheld databases (all\n"
    "the names are kept). Without --first-sync a conduit gets 2 the first time\n"
    "its creator runs for the desktop user, then 0 (the creators that ran are\n"
    "kept under the data root; loading a handheld keeps them). A --module\n"
    "takes the registration of a module with the same base name\n"
    "(\"Rolodyne.dll\" for Rolodyne.so), and the language library beside it\n"
    "(<name>lang.so) is first copied into the suite's folder.\n"
    "info prints a conduit's name, version and information types 0-2.\n"
    "configure runs the conduit's CfgConduit (ConfigureConduit with\n"
    "--preference) for the current sync type N, its action dialog answered by\n"
    "the actions (--fill 405=1 --fill 411=1 --answer OK: the radio buttons\n"
    "404-407 and the default box 411), and prints the choice, the result, the\n"
    "new type and the default flag.\n"
    "link manages the file links of a conduit (Rolodyne unless --module names\n"
    "one) in its folder for the user: add ties a desktop category to a\n"
    "comma-separated file or an address archive (its absolute path kept, due at\n"
    "once), list prints them, remove asks for a link's end (its unchanged\n"
    "records or all its records go at the next update), categories prints the\n"
    "module's file filter and the desktop file's categories, update applies\n"
    "the links to the desktop file (UpdateTables), map runs the field-mapping\n"
    "dialog answered by the actions and prints the field-order text.\n"
    "The handheld takes one run at a time, as a cradle does: a sync while\n"
    "another run holds it ends with the manager's busy status.\n"
    "A run's log lines go into the log at its end, after the handheld is\n"
    "written back.\n"
    "Exit status: 0 done; 1 a refusal, a conduit that failed (a status other\n"
    "than 0, or a run whose log ends with errors), a run whose log lines could\n"
    "not be written, or the handheld busy; 2 a wrong command line, or an\n"
    "answer a dialog could not take.\n");

int Fail(const std::string& why) { return kProgram.Fail(why); }

bool ToAnsi(const std::string& utf8, std::string* out) {
    const std::optional<std::string> ansi = text::Utf8ToAnsiExact(utf8);
    if (ansi) *out = *ansi;
    return ansi.has_value();
}

std::int32_t Int32Of(const cmdline::Args& a, const std::string& name) {
    const auto v = cmdline::Integer(a.Value(name), INT32_MIN, INT32_MAX, 0);
    if (!v) throw cmdline::UsageError(name + " takes a number, not " + a.Value(name));
    return static_cast<std::int32_t>(*v);
}

// ---- handheld -----------------------------------------------------------------------

// A script without a database would empty the handheld: only --empty (`empty`)
// loads one.
int LoadHandheld(const std::string& file, bool empty) {
    if (files::DirectoryExists(file)) return Fail(file + ": is a folder, not a handheld script");
    std::vector<std::uint8_t> bytes;
    if (!files::ReadWholeFile(file, &bytes)) return Fail(file + ": " + files::ErrorText(files::GetLastError()));
    syncmgr::Handheld h;
    syncmgr::ScriptError err;
    if (!syncmgr::ParseScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &h, &err))
        return Fail(file + ":" + std::to_string(err.line) + ": " + err.reason);
    if (h.databases.empty() && !empty)
        return Fail(file + ": holds no database, so the handheld is left as it is (--empty loads it all the same)");
    std::int32_t st = syncmgr::WriteHandheld(h);
    if (st != 0) return Fail("the handheld cannot be written: " + syncmgr::FailureText(st));
    std::size_t records = 0;
    for (const auto& db : h.databases) records += db.records.size();
    std::cout << "handheld of " << text::AnsiToUtf8(syncmgr::CurrentUserFolder()) << ": " << h.databases.size()
              << " databases, " << records << " records\n";
    return cmdline::kExitOk;
}

int DumpHandheld() {
    syncmgr::Handheld h;
    std::int32_t st = syncmgr::ReadHandheld(&h);
    if (st != 0) return Fail("the handheld cannot be read: " + syncmgr::FailureText(st));
    std::cout << syncmgr::FormatScript(h);
    return cmdline::kExitOk;
}

int PrintLog() {
    std::vector<synclog::LogLine> lines;
    if (!synclog::ReadLog(&lines)) return Fail("the log cannot be read");
    for (const auto& l : lines) std::cout << synclog::PrintableLine(l) << "\n";
    return cmdline::kExitOk;
}

// ---- sync ------------------------------------------------------------------------------

struct SyncOptions {
    std::int32_t type = 0;
    std::optional<std::int32_t> firstSync;  // none: 2 on a creator's first run for the user, then 0
    std::string module;                     // native path
    std::string file;                       // Windows-1252
    std::vector<std::string> databases;     // Windows-1252
    bool noList = false;
    bool trace = false;
    std::vector<syncmgr::FaultRule> faults;
};

// One conduit to run: its module and what the manager hands it.
struct Conduit {
    std::string module;     // loader name (a Windows name or a path)
    std::string creator;    // four characters, or empty
    std::string directory;  // folder below the user's folder, Windows-1252
    std::string file;
    std::vector<std::string> databases;
};

std::uint32_t CreatorValue(const std::string& creator) {
    std::uint32_t v = 0;
    return syncmgr::ParseCode(creator, &v) ? v : 0;
}

// What the properties say of the handheld's databases: names, and each
// database's information as the handheld holds it (zeros but the name for
// one that is not there).
struct DatabaseList {
    std::vector<std::string> names;
    std::vector<syncmgr::DatabaseInfo> info;
    std::vector<syncmgr::DatabaseInfo*> pointers;
};

void FillList(const std::vector<std::string>& names, const std::vector<syncmgr::DatabaseInfo>& held,
              DatabaseList* list) {
    list->names = names;
    list->info.assign(names.size(), syncmgr::DatabaseInfo{});
    for (std::size_t i = 0; i < names.size(); ++i) {
        syncmgr::DatabaseInfo& d = list->info[i];
        std::memset(&d, 0, sizeof d);
        std::memcpy(d.name, names[i].data(), std::min(names[i].size(), sizeof d.name - 1));
        for (const syncmgr::DatabaseInfo& info : held)
            if (std::string_view(info.name, strnlen(info.name, sizeof info.name)) == names[i]) d = info;
    }
    for (auto& d : list->info) list->pointers.push_back(&d);
}

void CopyText(char* field, std::size_t size, const std::string& s) {
    std::memset(field, 0, size);
    std::memcpy(field, s.data(), std::min(s.size(), size - 1));
}

// The conduits of the run: the module given, or every registration.
bool ConduitsOf(const SyncOptions& o, std::vector<Conduit>* out) {
    std::vector<ductmgr::Registration> regs;
    if (!ductmgr::ReadAll(regs)) return false;
    if (!o.module.empty()) {
        Conduit c;
        c.module = o.module;
        std::string fileName = text::FileNamePart(o.module);
        c.directory = text::Utf8ToAnsi(text::BaseNameOf(fileName));
        for (const auto& r : regs) {
            // The registered name is the module's Windows name ("Rolodyne.dll").
            if (r.name.empty() || !text::EqualsNoCase(text::BaseNameOf(text::FileNamePart(r.name)),
                                                      text::BaseNameOf(text::Utf8ToAnsi(fileName))))
                continue;
            c.creator = r.creator;
            c.directory = r.directory;
            c.file = r.file;
            if (!r.remote.empty()) c.databases = {r.remote};
        }
        out->push_back(c);
    } else {
        for (const auto& r : regs) {
            Conduit c{r.name, r.creator, r.directory, r.file, {}};
            if (!r.remote.empty()) c.databases = {r.remote};
            out->push_back(c);
        }
    }
    for (Conduit& c : *out) {
        if (!o.file.empty()) c.file = o.file;
        if (c.file.empty()) c.file = c.directory + ".dat";
        if (!o.databases.empty()) c.databases = o.databases;
    }
    return true;
}

// Fixes the desktop user of the whole run: the one named (Windows-1252),
// else the store's first. The manager would otherwise look the first user up
// in the store at each of its calls; a run works for one user from its start
// to its end. 0, or the failure's exit status (the reason printed).
int ChooseUser(const std::string* name) {
    std::string folder;
    if (name) {
        userstore::User u;
        if (userstore::FindUserByName(*name, u) != userstore::kOk)
            return Fail("no desktop user " + text::AnsiToUtf8(*name));
        folder = u.folder;
    } else {
        folder = syncmgr::CurrentUserFolder();
        if (folder.empty()) return Fail("no desktop user");
    }
    if (syncmgr::SelectUser(folder) != 0) return Fail("the user's handheld cannot be reached");
    return cmdline::kExitOk;
}

// The conduit's folder for the current user, as a system text ending in "\";
// false with why not (a user-data store that cannot be read is named as
// such, never as a user without a folder).
bool ConduitFolder(const Conduit& c, std::string* system, std::string* native, std::string* why) {
    std::vector<userstore::User> users;
    std::string user = syncmgr::CurrentUserFolder();
    if (const int st = userstore::ListUsers(users); st != userstore::kOk) {
        *why = userstore::FailureText(st);
        return false;
    }
    std::uint32_t id = 0;
    for (const auto& x : users)
        if (x.folder == user) id = x.id;
    *why = "the user is not in the user-data store.";
    std::string userPath;
    if (!id) return false;
    if (const int st = userstore::UserFolder(id, userPath); st != userstore::kOk) {
        *why = userstore::FailureText(st);
        return false;
    }
    *native = text::JoinPath(userPath, text::AnsiToUtf8(c.directory));
    if (!files::DirectoryExists(*native) && !files::CreateDirectories(*native)) {
        *why = files::ErrorText(files::GetLastError());
        return false;
    }
    *system = text::JoinSystemPath(text::Utf8ToAnsi(*native), "");
    return true;
}

// The creators that have run, per desktop user: lines "<user folder> TAB
// <creator>" (Windows-1252) in the tool's own folder under the data root.
std::string RunsFile() { return text::JoinPath(root::Sub("zumlink"), "runs.txt"); }

std::string RunKey(const Conduit& c) {
    return syncmgr::CurrentUserFolder() + "\t" + (c.creator.empty() ? text::FileNamePart(c.module) : c.creator);
}

// The list of runs (empty when there is no file yet); false with the file
// layer's last error when it does not read, which is no empty list: a run
// then cannot tell a first run from a later one.
bool ReadRuns(std::string* runs) {
    runs->clear();
    if (files::ReadWholeFile(RunsFile(), runs)) return true;
    const std::uint32_t code = files::GetLastError();
    if (files::IsNotFound(code) && !files::IsSymbolicLink(RunsFile())) return true;
    files::SetLastError(code);
    return false;
}

bool Listed(const std::string& runs, const Conduit& c) {
    std::istringstream in(runs);
    const std::string key = RunKey(c);
    for (std::string line; std::getline(in, line);)
        if (line == key) return true;
    return false;
}

// False when the list cannot be written (the next run is a first one again).
bool NoteRun(const Conduit& c) {
    std::string runs;
    if (!ReadRuns(&runs)) return false;
    if (Listed(runs, c)) return true;
    return files::WriteWholeFile(RunsFile(), runs + RunKey(c) + "\n");
}

// What to say of a module LoadLibrary refused: the loader's reason.
std::string CannotLoad(const std::string& module) {
    return module + " cannot be loaded: " + loader::LastLoadReason() + " (error " +
           std::to_string(files::GetLastError()) + ")";
}

// Runs one conduit; its status, or nothing when it could not be run.
bool RunConduit(const SyncOptions& o, const Conduit& c, std::int32_t* status) {
    std::string label = text::AnsiToUtf8(c.creator.empty() ? text::FileNamePart(c.module) : c.creator);
    // The run holds the handheld from here to its end: it is read once.
    if (const std::int32_t st = syncmgr::Connect(); st != 0) {
        kProgram.Fail(label + ": " + syncmgr::FailureText(st) + " (status " + std::to_string(st) + ")");
        return false;
    }
    std::vector<syncmgr::DatabaseInfo> held;
    if (const std::int32_t st = syncmgr::ReadDatabaseInfo(&held); st != 0) {
        kProgram.Fail(label + ": the handheld cannot be read: " + syncmgr::FailureText(st));
        (void)syncmgr::EndSession();
        return false;
    }
    // Whether the creator ran before decides what the conduit is told; a
    // list that does not read decides nothing, so the run does not start.
    std::string runs;
    if (!ReadRuns(&runs)) {
        kProgram.Fail(label + ": the list of earlier runs (" + RunsFile() +
                      ") cannot be read: " + files::ErrorText(files::GetLastError()));
        (void)syncmgr::EndSession();
        return false;
    }
    std::string folder, nativeFolder, why;
    if (!ConduitFolder(c, &folder, &nativeFolder, &why)) {
        kProgram.Fail(label + ": no conduit folder for the user: " + why);
        return false;
    }
    if (folder.size() >= sizeof SyncProperties{}.folder) {
        std::cout << label << ": no conduit folder for the user\n";
        return false;
    }
    if (c.module.empty()) {
        std::cout << label << ": no module registered, skipped\n";
        return false;
    }
    loader::Module m = loader::LoadLibrary(c.module);
    if (!m) {
        kProgram.Fail(label + ": " + CannotLoad(text::AnsiToUtf8(c.module)));
        return false;
    }
    auto open = loader::GetProc<syncmgr::OpenConduitFn>(m, "OpenConduit");
    if (!open) {
        kProgram.Fail(label + ": " + text::AnsiToUtf8(c.module) + " has no OpenConduit");
        (void)loader::FreeLibrary(m);
        return false;
    }
    DatabaseList list;
    FillList(c.databases, held, &list);
    SyncProperties p;
    std::memset(&p, 0, sizeof p);
    p.syncType = o.type;
    CopyText(p.folder, sizeof p.folder, folder);
    CopyText(p.fileName, sizeof p.fileName, c.file);
    p.databaseCount = static_cast<std::int32_t>(std::min<std::size_t>(list.names.size(), 32));
    for (int i = 0; i < p.databaseCount; ++i) p.databaseNames[i] = list.names[i].data();
    p.databaseInfo = o.noList || list.pointers.empty() ? nullptr : list.pointers.data();
    p.creator = CreatorValue(c.creator);
    if (!p.creator && !list.info.empty()) p.creator = list.info[0].creator;
    p.card = 0;
    p.databaseType = kDefaultDatabaseType;
    if (!list.info.empty() && list.info[0].type) p.databaseType = list.info[0].type;
    const bool ran = Listed(runs, c);
    p.firstSync = o.firstSync ? *o.firstSync : ran ? 0 : kFirstSyncDesktopNew;

    syncmgr::ClearTrace();
    // The run's log lines go into the log at its end, with one replacement,
    // after the handheld is written back; those are the lines printed.
    synclog::HoldLines();
    *status = open(1, &p);
    std::int32_t ended = syncmgr::EndSession();
    std::vector<synclog::LogLine> written;
    const bool logged = synclog::FlushHeldLines(&written);
    // Not kept, the next run would be taken for a first one and offer every
    // desktop record to the handheld again: the run fails.
    bool noted = true;
    if (!ran && !NoteRun(c)) {
        noted = false;
        std::cout << label << ": the runs of the creator cannot be kept: " << files::ErrorText(files::GetLastError())
                  << "\n";
    }
    (void)loader::FreeLibrary(m);
    std::cout << label << ": OpenConduit = " << *status << "\n";
    for (const synclog::LogLine& line : written) std::cout << "log: " << synclog::PrintableLine(line) << "\n";
    if (o.trace)
        for (const std::string& line : syncmgr::Trace()) std::cout << "trace: " << line << "\n";
    if (ended != 0)
        std::cout << label << ": the handheld could not be written back: " << syncmgr::FailureText(ended) << "\n";
    if (!logged) std::cout << label << ": the run's log lines could not be written\n";
    // A conduit answers the handheld application's call even after a run
    // that failed: its end line says so.
    const bool endedWithErrors = std::any_of(written.begin(), written.end(), [](const synclog::LogLine& line) {
        return line.activity == synclog::kActivityEndFailed;
    });
    return ended == 0 && logged && noted && !endedWithErrors;
}

const cmdline::ParseRules kSyncRules{{{"--type", cmdline::Takes::One},
                                      {"--first-sync", cmdline::Takes::One},
                                      {"--module", cmdline::Takes::One},
                                      {"--file", cmdline::Takes::One},
                                      {"--database", cmdline::Takes::Words},
                                      {"--no-list", cmdline::Takes::Nothing},
                                      {"--fail", cmdline::Takes::Each},
                                      {"--trace", cmdline::Takes::Nothing}}};

// The sync options, checked before anything is touched.
SyncOptions ReadSyncOptions(const cmdline::Args& a) {
    a.NoWordsAfter(0);
    SyncOptions o;
    if (a.Has("--type")) o.type = Int32Of(a, "--type");
    if (a.Has("--first-sync")) o.firstSync = Int32Of(a, "--first-sync");
    o.module = a.Value("--module");
    if (a.Has("--file") && (!ToAnsi(a.Value("--file"), &o.file) || o.file.empty() || o.file.size() > 255))
        throw cmdline::UsageError("--file takes a Windows-1252 name of 1 to 255 bytes");
    for (const std::string& utf8 : a.Values("--database")) {
        std::string name;
        if (!ToAnsi(utf8, &name) || name.empty() || name.size() > syncmgr::kMaxNameBytes)
            throw cmdline::UsageError("database names are 1 to 31 Windows-1252 bytes: " + utf8);
        o.databases.push_back(name);
    }
    if (o.databases.size() > 32) throw cmdline::UsageError("at most 32 databases");
    o.noList = a.Has("--no-list");
    o.trace = a.Has("--trace");
    for (const std::string& rule : a.Values("--fail")) {
        syncmgr::FaultRule r;
        std::string err;
        if (!syncmgr::ParseFaultRule(rule, &r, &err)) throw cmdline::UsageError("--fail " + rule + ": " + err);
        o.faults.push_back(r);
    }
    return o;
}

// The language library beside a module goes into the suite's folder, where
// the module's start looks for it; false (with the reason printed) when it
// cannot be copied.
bool InstallLanguage(const std::string& module) {
    if (module.empty()) return true;
    const std::string folder = install::first_run::DesktopFolder();
    if (install::CopyLanguageLibrary(module, folder, nullptr) == install::LanguageCopy::kFailed) {
        kProgram.Fail(text::ChangeExtension(module, "") + "lang.so: cannot be copied to " + folder);
        return false;
    }
    return true;
}

int Sync(const SyncOptions& o) {
    if (!InstallLanguage(o.module)) return cmdline::kExitRefused;
    syncmgr::KeepTrace(o.trace);  // printed only with --trace
    for (const syncmgr::FaultRule& r : o.faults) syncmgr::AddFaultRule(r);
    std::vector<Conduit> conduits;
    if (!ConduitsOf(o, &conduits)) return Fail("the conduit registrations cannot be read");
    if (conduits.empty()) return Fail("no conduit registered");
    bool allOk = true;
    for (const Conduit& c : conduits) {
        std::int32_t st = 0;
        if (!RunConduit(o, c, &st) || st != 0) allOk = false;
    }
    return allOk ? cmdline::kExitOk : cmdline::kExitRefused;
}

// ---- info and configure ----------------------------------------------------------------

struct ModuleHandle {
    loader::Module m = loader::kNoModule;
    ~ModuleHandle() {
        if (m) (void)loader::FreeLibrary(m);
    }
};

bool OpenModule(const std::string& file, ModuleHandle* h) {
    if (!InstallLanguage(file)) return false;
    h->m = loader::LoadLibrary(text::Utf8ToAnsi(file));
    if (!h->m) {
        kProgram.Fail(CannotLoad(file));
        return false;
    }
    return true;
}

int Info(const std::string& file) {
    ModuleHandle h;
    if (!OpenModule(file, &h)) return cmdline::kExitRefused;
    auto name = loader::GetProc<conduits::GetConduitNameFn>(h.m, "GetConduitName");
    auto version = loader::GetProc<conduits::GetConduitVersionFn>(h.m, "GetConduitVersion");
    auto info = loader::GetProc<conduits::GetConduitInfoFn>(h.m, "GetConduitInfo");
    if (!name || !version || !info)
        return Fail(file +
                    ": not a conduit (it lacks GetConduitName, GetConduitVersion "
                    "or GetConduitInfo)");
    char text[256] = {};
    const std::int32_t st = name(text, sizeof text);
    std::printf("name: %d \"%s\"\n", st, text::AnsiToUtf8(text).c_str());
    std::printf("version: 0x%04X\n", version());
    conduits::ConduitInfoRecord record{1, conduits::kInfoRecordSize, 0, 0, {}};
    std::memset(text, 0, sizeof text);
    std::uint32_t size = sizeof text;
    const std::int32_t st0 = info(0, &record, text, &size);
    std::printf("info 0: %d \"%s\"\n", st0, text::AnsiToUtf8(text).c_str());
    for (std::int32_t type : {1, 2}) {
        std::uint32_t value = 0, four = 4;
        const std::int32_t sti = info(type, nullptr, &value, &four);
        std::printf("info %d: %d 0x%08X\n", type, sti, value);
    }
    return cmdline::kExitOk;
}

int Configure(const std::string& file, std::int32_t current, bool preference, const std::vector<std::string>& actions) {
    ui::ActionDriver driver(std::cout, std::cerr);
    if (!driver.parse(actions)) throw cmdline::UsageError(driver.error());
    ModuleHandle h;
    if (!OpenModule(file, &h)) return cmdline::kExitRefused;
    ui::Application app;
    app.setTitle("Zumlink");
    std::int32_t result = 0, newType = 0, keep = 0;
    if (preference) {
        auto fn = loader::GetProc<conduits::ConfigureConduitFn>(h.m, "ConfigureConduit");
        if (!fn) return Fail(file + ": it lacks ConfigureConduit");
        conduits::SyncPreferenceRecord r{};
        r.syncType = current;
        result = fn(&r);
        newType = r.syncType;
        keep = r.keepDefault;
    } else {
        auto fn = loader::GetProc<conduits::CfgConduitFn>(h.m, "CfgConduit");
        if (!fn) return Fail(file + ": it lacks CfgConduit");
        conduits::ConduitConfigRecord r{};
        r.version = 1;
        r.currentType = current;
        r.newType = current;
        const std::uint32_t size = sizeof r;
        result = fn(0, &r, &size);
        newType = r.newType;
        keep = r.keepDefault;
    }
    // The choice the new type stands for.
    const char* choice = result != 0    ? "none"
                         : newType == 3 ? "1 desktop overwrites handheld"
                         : newType == 2 ? "2 handheld overwrites desktop"
                         : newType == 6 ? "3 do nothing"
                                        : "0 synchronize";
    std::printf("choice: %s\nresult: %d\nnew type: %d\ndefault flag: %d\n", choice, result, newType, keep);
    // An answer the dialog could not take cancelled it: an action not done.
    if (driver.failed()) return ui::ActionDriver::kActionFailed;
    return result == 0 ? cmdline::kExitOk : cmdline::kExitRefused;
}

// ---- file links -------------------------------------------------------------------------

constexpr const char* kDefaultLinkModule = "Rolodyne.dll";

// The conduit folder of the module's registration for the user, as a
// system text ending in "\", and the desktop file's name.
struct LinkPlace {
    std::string folder;
    std::string file;
};

bool LinkPlaceOf(const std::string& module, LinkPlace* place, std::string* why) {
    SyncOptions o;
    o.module = module.empty() ? kDefaultLinkModule : module;
    std::vector<Conduit> conduits;
    std::string native;
    if (!ConduitsOf(o, &conduits) || conduits.empty()) return false;
    if (!ConduitFolder(conduits[0], &place->folder, &native, why)) return false;
    place->file = conduits[0].file;
    return true;
}

std::string ListPathOf(const LinkPlace& place) { return place.folder + "Subsc.dat"; }

int LoadLinks(const LinkPlace& place) {
    const int st = feedwire::SubLoadInfo(ListPathOf(place).c_str());
    if (st != feedwire::kOk && st != feedwire::kErrNoSuchFile)
        return Fail("the link list cannot be read: " + feedwire::FailureText(st));
    return cmdline::kExitOk;
}

int SaveLinks(const LinkPlace& place) {
    const int st = feedwire::SubSaveInfo(ListPathOf(place).c_str());
    if (st != feedwire::kOk) return Fail("the link list cannot be written: " + feedwire::FailureText(st));
    return cmdline::kExitOk;
}

int AddLink(const LinkPlace& place, const std::string& category, const std::string& file, const std::string& order) {
    if (int st = LoadLinks(place)) return st;
    feedwire::CSubInfo link;
    link.categoryName = category;
    link.file = file;
    link.fieldOrder = order;
    link.updateMark = 1;
    if (const int st = feedwire::SubAddSubscription(link); st != feedwire::kOk)
        return Fail("the link cannot be added: " + feedwire::StatusText(st));
    if (int st = SaveLinks(place)) return st;
    std::cout << "link " << link.index << ": \"" << text::AnsiToUtf8(category) << "\" from " << text::AnsiToUtf8(file)
              << "\n";
    return cmdline::kExitOk;
}

int ListLinks(const LinkPlace& place) {
    if (int st = LoadLinks(place)) return st;
    feedwire::CSubInfo link;
    for (int st = feedwire::SubGetFirstSubscription(link, 1); st == feedwire::kOk;
         st = feedwire::SubGetNextSubscription(link, 1)) {
        std::cout << link.index << " \"" << text::AnsiToUtf8(link.categoryName) << "\" id " << link.categoryId
                  << " file \"" << text::AnsiToUtf8(link.file) << "\" order \"" << text::AnsiToUtf8(link.fieldOrder)
                  << "\" log \"" << text::AnsiToUtf8(link.logFile) << "\" due "
                  << (feedwire::SubIsPending(link) != 0 ? 1 : 0) << " removal " << link.removalRequest << "\n";
    }
    return cmdline::kExitOk;
}

int RemoveLink(const LinkPlace& place, std::int32_t index, std::int32_t request) {
    if (int st = LoadLinks(place)) return st;
    feedwire::CSubInfo link;
    int st = feedwire::SubGetFirstSubscription(link, 1);
    while (st == feedwire::kOk && link.index != index) st = feedwire::SubGetNextSubscription(link, 1);
    if (st != feedwire::kOk) return Fail("no link " + std::to_string(index));
    link.removalRequest = request;
    if (feedwire::SubUpdateInfo(link.index, link) != feedwire::kOk) return Fail("the link cannot be changed");
    if (int saved = SaveLinks(place)) return saved;
    std::cout << "link " << index << ": removal " << request << "\n";
    return cmdline::kExitOk;
}

using conduits::address::ImportDataRequest;
using conduits::address::SubscriptionRequest;

SubscriptionRequest RequestFor(const LinkPlace& place) {
    SubscriptionRequest r{};
    CopyText(r.folder, sizeof r.folder, place.folder);
    CopyText(r.file, sizeof r.file, place.file);
    return r;
}

int LinkCategories(const std::string& module, const LinkPlace& place) {
    ModuleHandle h;
    if (!OpenModule(module, &h)) return cmdline::kExitRefused;
    auto fn = loader::GetProc<std::int32_t (*)(SubscriptionRequest**)>(h.m, "ConfigureSubscription");
    if (!fn) return Fail(module + ": it lacks ConfigureSubscription");
    SubscriptionRequest r = RequestFor(place);
    SubscriptionRequest* address = &r;
    const std::int32_t st = fn(&address);
    std::cout << "result: " << st << "\nfilter: \"" << text::AnsiToUtf8(std::string(r.filter, strnlen(r.filter, 257)))
              << "\"\n";
    for (const auto& name : r.names)
        if (name[0]) std::cout << "category: \"" << text::AnsiToUtf8(std::string(name, strnlen(name, 16))) << "\"\n";
    return st == 0 ? cmdline::kExitOk : cmdline::kExitRefused;
}

int LinkUpdate(const std::string& module, const LinkPlace& place) {
    if (int st = LoadLinks(place)) return st;  // the reason, before the module is asked
    ModuleHandle h;
    if (!OpenModule(module, &h)) return cmdline::kExitRefused;
    auto fn = loader::GetProc<std::int32_t (*)(SubscriptionRequest*)>(h.m, "UpdateTables");
    if (!fn) return Fail(module + ": it lacks UpdateTables");
    SubscriptionRequest r = RequestFor(place);
    const std::int32_t st = fn(&r);
    std::cout << "UpdateTables = " << st << "\n";
    return st == 0 ? cmdline::kExitOk : cmdline::kExitRefused;
}

int LinkMap(const std::string& module, const std::string& title, const std::string& file, const std::string& order,
            const std::vector<std::string>& actions) {
    ui::ActionDriver driver(std::cout, std::cerr);
    if (!driver.parse(actions)) throw cmdline::UsageError(driver.error());
    ModuleHandle h;
    if (!OpenModule(module, &h)) return cmdline::kExitRefused;
    auto fn = loader::GetProc<std::int32_t (*)(ImportDataRequest**)>(h.m, "ImportData");
    if (!fn) return Fail(module + ": it lacks ImportData");
    ui::Application app;
    app.setTitle("Zumlink");
    ImportDataRequest r{};
    r.title = title.c_str();
    r.file = file.c_str();
    CopyText(r.fieldOrder, sizeof r.fieldOrder, order);
    ImportDataRequest* address = &r;
    const std::int32_t st = fn(&address);
    std::cout << "result: " << st << "\norder: \""
              << text::AnsiToUtf8(std::string(r.fieldOrder, strnlen(r.fieldOrder, sizeof r.fieldOrder))) << "\"\n";
    if (driver.failed()) return ui::ActionDriver::kActionFailed;
    return st == 0 ? cmdline::kExitOk : cmdline::kExitRefused;
}

std::string AnsiArg(const cmdline::Args& a, const std::string& name, std::size_t most) {
    std::string out;
    if (!ToAnsi(a.Value(name), &out) || out.size() > most)
        throw cmdline::UsageError(name + " takes a Windows-1252 text of at most " + std::to_string(most) + " bytes");
    return out;
}

int Link(const cmdline::Args& global, const std::vector<std::string>& rest) {
    const cmdline::Args a = cmdline::Parse(rest, {{{"--module", cmdline::Takes::One},
                                                   {"--category", cmdline::Takes::One},
                                                   {"--file", cmdline::Takes::One},
                                                   {"--order", cmdline::Takes::One},
                                                   {"--records", cmdline::Takes::One},
                                                   {"--title", cmdline::Takes::One}},
                                                  static_cast<std::size_t>(-1),
                                                  true});
    if (a.help()) return kProgram.Help();
    const std::vector<std::string>& w = a.words();
    if (w.empty()) throw cmdline::UsageError("link add|list|remove|categories|update|map");
    const std::string& op = w[0];
    if (op != "map" && !a.rest().empty()) throw cmdline::UsageError("unknown option " + a.rest()[0]);
    if (op == "map") {
        std::ostringstream quiet;
        ui::ActionDriver check(quiet, quiet);  // the actions are checked before anything is touched
        if (!check.parse(a.rest())) throw cmdline::UsageError(check.error());
    }
    static const std::map<std::string, std::vector<std::string>> kOptions = {
        {"add", {"--module", "--category", "--file", "--order"}},
        {"list", {"--module"}},
        {"remove", {"--module", "--records"}},
        {"categories", {"--module"}},
        {"update", {"--module"}},
        {"map", {"--module", "--file", "--title", "--order"}}};
    if (const auto it = kOptions.find(op); it != kOptions.end()) a.OnlyThese(it->second, "link " + op);
    std::int32_t index = 0, request = 0;
    std::string category, file, order;
    if (op == "add") {
        a.NoWordsAfter(1);
        if (!a.Has("--category") || !a.Has("--file")) throw cmdline::UsageError("link add needs --category and --file");
        category = AnsiArg(a, "--category", 15);
        if (category.empty()) throw cmdline::UsageError("--category takes a name of 1 to 15 bytes");
        std::string path = a.Value("--file");
        if (!path.empty() && path[0] != '/') path = text::JoinPath(files::CurrentDirectory(), path);
        if (!ToAnsi(path, &file) || file.size() > 255)
            throw cmdline::UsageError("--file takes a path of at most 255 bytes");
        // A file not there yet may come; a folder or links that loop never import.
        if (files::DirectoryExists(path)) return Fail(path + ": is a folder, not a file to link");
        if (files::GetAttributes(path) == files::kInvalidAttributes && !files::IsNotFound(files::GetLastError()))
            return Fail(path + ": cannot be linked: " + files::ErrorText(files::GetLastError()));
    } else if (op == "remove") {
        if (w.size() != 2) throw cmdline::UsageError("link remove N --records unchanged|all");
        const auto n = cmdline::Integer(w[1], 0, INT32_MAX);
        if (!n) throw cmdline::UsageError("link remove takes a link number, not " + w[1]);
        index = static_cast<std::int32_t>(*n);
        const std::string records = a.Value("--records");
        if (records == "unchanged")
            request = 1;
        else if (records == "all")
            request = 2;
        else
            throw cmdline::UsageError("--records takes unchanged or all");
    } else if (op == "list" || op == "categories" || op == "update" || op == "map") {
        a.NoWordsAfter(1);
    } else {
        throw cmdline::UsageError("unknown link command " + op);
    }
    if (a.Has("--order")) order = AnsiArg(a, "--order", 255);
    const std::string module = a.Has("--module") ? a.Value("--module") : "";
    if ((op == "categories" || op == "update" || op == "map") && module.empty())
        throw cmdline::UsageError("link " + op + " needs --module FILE");

    install::first_run::Ensure();
    if (op == "map")
        return LinkMap(module, a.Has("--title") ? AnsiArg(a, "--title", 255) : "",
                       a.Has("--file") ? AnsiArg(a, "--file", 255) : "", order, a.rest());
    std::string user;
    if (global.Has("--user") && !ToAnsi(global.Value("--user"), &user))
        return Fail("no desktop user " + global.Value("--user"));
    if (const int failed = ChooseUser(global.Has("--user") ? &user : nullptr)) return failed;
    LinkPlace place;
    std::string why;
    if (!LinkPlaceOf(module, &place, &why))
        return Fail("no conduit folder for the user" + (why.empty() ? std::string() : ": " + why));
    if (op == "add") return AddLink(place, category, file, order);
    if (op == "list") return ListLinks(place);
    if (op == "remove") return RemoveLink(place, index, request);
    if (op == "categories") return LinkCategories(module, place);
    return LinkUpdate(module, place);
}

int Run(const std::vector<std::string>& argv) {
    const cmdline::Args global = cmdline::Parse(argv, {{{"--user", cmdline::Takes::One}}, 1});
    if (global.help()) return kProgram.Help();
    if (global.words().empty()) throw cmdline::UsageError("no command given");
    const std::string& cmd = global.words()[0];
    const bool sync = cmd == "sync";
    if (cmd == "link") return Link(global, global.rest());
    if (cmd == "info" || cmd == "configure") {
        cmdline::ParseRules rules{{{"--module", cmdline::Takes::One}}};
        if (cmd == "configure") {
            rules.options.push_back({"--current", cmdline::Takes::One});
            rules.options.push_back({"--preference", cmdline::Takes::Nothing});
            rules.passUnknown = true;  // the actions, for the action driver
        }
        const cmdline::Args a = cmdline::Parse(global.rest(), rules);
        if (a.help()) return kProgram.Help();
        a.NoWordsAfter(0);
        if (cmd == "configure") {
            // The actions first: an unknown flag lands among them and is named.
            std::ostringstream quiet;
            ui::ActionDriver check(quiet, quiet);  // the actions are checked before anything is touched
            if (!check.parse(a.rest())) throw cmdline::UsageError(check.error());
        }
        if (!a.Has("--module")) throw cmdline::UsageError(cmd + " needs --module FILE");
        if (cmd == "configure") {
            if (!a.Has("--current")) throw cmdline::UsageError("configure needs --current N");
            (void)Int32Of(a, "--current");
        }
        install::first_run::Ensure();
        if (cmd == "info") return Info(a.Value("--module"));
        return Configure(a.Value("--module"), Int32Of(a, "--current"), a.Has("--preference"), a.rest());
    }
    if (cmd != "handheld" && cmd != "log" && !sync) throw cmdline::UsageError("unknown command " + cmd);
    const cmdline::ParseRules handheldRules{{{"--empty", cmdline::Takes::Nothing}}};
    const cmdline::Args a = cmdline::Parse(global.rest(), sync                ? kSyncRules
                                                          : cmd == "handheld" ? handheldRules
                                                                              : cmdline::ParseRules{});
    if (a.help()) return kProgram.Help();
    const std::vector<std::string>& w = a.words();
    if (cmd == "handheld" && !(w.size() == 2 && w[0] == "load") &&
        !(w.size() == 1 && w[0] == "dump" && !a.Has("--empty")))
        throw cmdline::UsageError("handheld load FILE [--empty] | handheld dump");
    if (cmd == "log") a.NoWordsAfter(0);
    const SyncOptions options = sync ? ReadSyncOptions(a) : SyncOptions{};
    std::string user;
    if (global.Has("--user") && !ToAnsi(global.Value("--user"), &user))
        throw cmdline::UsageError("the user name holds characters Windows-1252 cannot keep");

    install::first_run::Ensure();
    if (const int failed = ChooseUser(user.empty() ? nullptr : &user)) return failed;
    if (cmd == "handheld") return w[0] == "load" ? LoadHandheld(w[1], a.Has("--empty")) : DumpHandheld();
    if (cmd == "log") return PrintLog();
    return Sync(options);
}

// A sync holds a handheld's state a few times over (its text, its records,
// the conduit's copy, the texts written back): tens of thousands of small
// blocks and a few large ones. Touching fresh memory a page at a time costs
// more than the work done in it, so freed blocks are taken again instead of
// going back to the system, and the heap grows in one large step that asks
// for huge pages (the system gives them where it can; nothing changes where
// it cannot).
void PrepareHeap() {
    constexpr std::size_t kStep = 32u << 20;
    constexpr std::uintptr_t kHugePage = 2u << 20;
    (void)mallopt(M_MMAP_THRESHOLD, static_cast<int>(kStep));
    (void)mallopt(M_TRIM_THRESHOLD, static_cast<int>(8 * kStep));
    (void)mallopt(M_TOP_PAD, static_cast<int>(kStep));
    // More than the heap has left, so it grows by a step (volatile: the
    // block is only made to be freed).
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* volatile grow = std::malloc(1u << 20);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto first = reinterpret_cast<std::uintptr_t>(grow);
    std::free(grow);
    // Growing wrote the heap's bookkeeping up to the block's end before the
    // huge pages were asked for, and a page written before keeps its huge
    // page small for good. So they start at the first boundary past it, and
    // one block that is never touched takes the room below, where the next
    // blocks would otherwise go.
    const std::uintptr_t start = (first + (1u << 20) + 64 + kHugePage - 1) & ~(kHugePage - 1);
    if (after <= before || after < start + 2 * kHugePage) return;
    (void)madvise(reinterpret_cast<void*>(start), (after - start) & ~(kHugePage - 1), MADV_HUGEPAGE);
    static void* below = nullptr;
    below = std::malloc(start - first);
    if (below != reinterpret_cast<void*>(first)) {
        std::free(below);
        below = nullptr;
    }
}

}  // namespace

int main(int argc, char** argv) {
    PrepareHeap();
    return kProgram.Run([&] { return Run(cmdline::Arguments(argc, argv)); });
}
