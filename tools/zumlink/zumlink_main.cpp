// zumlink: the synchronisation manager from the command line. Loads a
// scripted handheld for a desktop user, prints it, runs a Zumlink
// synchronisation through a conduit module (or every registered conduit)
// and prints the run's log lines, its status and, asked, the manager's
// trace.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/loader/loader.h"
#include "platform/root/root.h"
#include "platform/suite/ductmgr/ductmgr.h"
#include "platform/suite/install/install.h"
#include "platform/suite/synclog/synclog.h"
#include "platform/suite/syncmgr/handheld.h"
#include "platform/suite/syncmgr/syncmgr.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/text/text.h"

using namespace orvo;
using syncmgr::SyncProperties;

namespace {

constexpr std::uint32_t kDefaultDatabaseType = 0x44415441;  // 'DATA'

int Usage(const std::string& why) {
    std::cerr << "zumlink: " << why << "\n"
              << "usage: zumlink [--user NAME] handheld load FILE | handheld dump | log |\n"
                 "       sync [--type N] [--first-sync N] [--module FILE] [--file NAME] [--database NAME...]\n"
                 "            [--no-list] [--fail OP#N=STATUS|OP=STATUS|OP=drop]... [--trace]\n";
    return 2;
}

int Fail(const std::string& why) {
    std::cerr << "zumlink: " << why << "\n";
    return 1;
}

bool ToAnsi(const std::string& utf8, std::string* out) {
    *out = text::Utf8ToAnsi(utf8);
    return text::AnsiToUtf8(*out) == utf8;
}

bool ParseInt(const std::string& s, std::int32_t* out) {
    try {
        std::size_t used = 0;
        long long v = std::stoll(s, &used, 0);
        if (used != s.size() || v < INT32_MIN || v > INT32_MAX) return false;
        *out = static_cast<std::int32_t>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- handheld -----------------------------------------------------------------------

int LoadHandheld(const std::string& file) {
    std::vector<std::uint8_t> bytes;
    if (!files::ReadWholeFile(file, &bytes))
        return Fail(file + ": " + files::ErrorText(files::GetLastError()));
    syncmgr::Handheld h;
    syncmgr::ScriptError err;
    if (!syncmgr::ParseScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &h, &err))
        return Fail(file + ":" + std::to_string(err.line) + ": " + err.reason);
    std::int32_t st = syncmgr::WriteHandheld(h);
    if (st != 0) return Fail("the handheld cannot be written: " + syncmgr::StatusText(st));
    std::size_t records = 0;
    for (const auto& db : h.databases) records += db.records.size();
    std::cout << "handheld of " << text::AnsiToUtf8(syncmgr::CurrentUserFolder()) << ": " << h.databases.size()
              << " databases, " << records << " records\n";
    return 0;
}

int DumpHandheld() {
    syncmgr::Handheld h;
    std::int32_t st = syncmgr::ReadHandheld(&h);
    if (st != 0) return Fail("the handheld cannot be read: " + syncmgr::StatusText(st));
    std::cout << syncmgr::FormatScript(h);
    return 0;
}

int PrintLog() {
    std::vector<synclog::LogLine> lines;
    if (!synclog::ReadLog(&lines)) return Fail("the log cannot be read");
    for (const auto& l : lines) std::cout << synclog::PrintableLine(l) << "\n";
    return 0;
}

// ---- sync ------------------------------------------------------------------------------

struct SyncOptions {
    std::int32_t type = 0;
    std::int32_t firstSync = 0;
    std::string module;                  // native path
    std::string file;                    // Windows-1252
    std::vector<std::string> databases;  // Windows-1252
    bool noList = false;
    bool trace = false;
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

void FillList(const std::vector<std::string>& names, const syncmgr::Handheld& h, DatabaseList* list) {
    list->names = names;
    list->info.assign(names.size(), syncmgr::DatabaseInfo{});
    for (std::size_t i = 0; i < names.size(); ++i) {
        syncmgr::DatabaseInfo& d = list->info[i];
        std::memset(&d, 0, sizeof d);
        std::memcpy(d.name, names[i].data(), std::min(names[i].size(), sizeof d.name - 1));
        for (std::size_t k = 0; k < h.databases.size(); ++k) {
            const syncmgr::HandheldDatabase& db = h.databases[k];
            if (db.name != names[i]) continue;
            d.creator = db.creator;
            d.flags = db.attributes;
            d.type = db.type;
            d.version = db.version;
            d.modNumber = db.modNumber;
            d.created = db.created;
            d.modified = db.modified;
            d.backup = db.backup;
            d.index = static_cast<std::uint16_t>(k);
            d.recordCount = static_cast<std::uint16_t>(db.records.size());
        }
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
            if (!text::EqualsNoCase(text::FileNamePart(r.name), text::Utf8ToAnsi(fileName))) continue;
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

// The conduit's folder for the current user, as a system text ending in "\".
bool ConduitFolder(const Conduit& c, std::string* system, std::string* native) {
    std::vector<userstore::User> users;
    std::string user = syncmgr::CurrentUserFolder();
    userstore::User u;
    if (userstore::ListUsers(users) != userstore::kOk) return false;
    std::uint32_t id = 0;
    for (const auto& x : users)
        if (x.folder == user) id = x.id;
    std::string userPath;
    if (!id || userstore::UserFolder(id, userPath) != userstore::kOk) return false;
    *native = text::JoinPath(userPath, text::AnsiToUtf8(c.directory));
    if (!files::DirectoryExists(*native) && !files::CreateDirectories(*native)) return false;
    *system = text::Utf8ToAnsi(*native) + "\\";
    return true;
}

using OpenConduitFn = std::int32_t (*)(std::int32_t, SyncProperties*);

// Runs one conduit; its status, or nothing when it could not be run.
bool RunConduit(const SyncOptions& o, const Conduit& c, std::int32_t* status) {
    std::string label = text::AnsiToUtf8(c.creator.empty() ? text::FileNamePart(c.module) : c.creator);
    syncmgr::Handheld h;
    if (syncmgr::ReadHandheld(&h) != 0) {
        std::cout << label << ": the handheld cannot be read\n";
        return false;
    }
    std::string folder, nativeFolder;
    if (!ConduitFolder(c, &folder, &nativeFolder) || folder.size() >= sizeof SyncProperties{}.folder) {
        std::cout << label << ": no conduit folder for the user\n";
        return false;
    }
    if (c.module.empty()) {
        std::cout << label << ": no module registered, skipped\n";
        return false;
    }
    loader::Module m = loader::LoadLibrary(c.module);
    if (!m) {
        std::cout << label << ": cannot load " << text::AnsiToUtf8(c.module) << " (error " << files::GetLastError()
                  << "), skipped\n";
        return false;
    }
    auto open = loader::GetProc<OpenConduitFn>(m, "OpenConduit");
    if (!open) {
        std::cout << label << ": " << text::AnsiToUtf8(c.module) << " has no OpenConduit, skipped\n";
        (void)loader::FreeLibrary(m);
        return false;
    }
    DatabaseList list;
    FillList(c.databases, h, &list);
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
    p.firstSync = o.firstSync;

    std::vector<synclog::LogLine> before, after;
    (void)synclog::ReadLog(&before);
    syncmgr::ClearTrace();
    *status = open(1, &p);
    std::int32_t ended = syncmgr::EndSession();
    (void)loader::FreeLibrary(m);
    (void)synclog::ReadLog(&after);
    std::cout << label << ": OpenConduit = " << *status << "\n";
    for (std::size_t i = before.size(); i < after.size(); ++i)
        std::cout << "log: " << synclog::PrintableLine(after[i]) << "\n";
    if (o.trace)
        for (const std::string& line : syncmgr::Trace()) std::cout << "trace: " << line << "\n";
    if (ended != 0) std::cout << label << ": the handheld could not be written back: " << syncmgr::StatusText(ended) << "\n";
    return ended == 0;
}

int Sync(const std::vector<std::string>& args) {
    SyncOptions o;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool more = i + 1 < args.size();
        if (a == "--type" && more) {
            if (!ParseInt(args[++i], &o.type)) return Usage("--type takes a number");
        } else if (a == "--first-sync" && more) {
            if (!ParseInt(args[++i], &o.firstSync)) return Usage("--first-sync takes a number");
        } else if (a == "--module" && more) {
            o.module = args[++i];
        } else if (a == "--file" && more) {
            if (!ToAnsi(args[++i], &o.file) || o.file.empty() || o.file.size() > 255)
                return Usage("--file takes a Windows-1252 name of 1 to 255 bytes");
        } else if (a == "--database" && more) {
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                std::string name;
                if (!ToAnsi(args[++i], &name) || name.empty() || name.size() > syncmgr::kMaxNameBytes)
                    return Usage("database names are 1 to 31 Windows-1252 bytes");
                o.databases.push_back(name);
            }
            if (o.databases.size() > 32) return Usage("at most 32 databases");
        } else if (a == "--no-list") {
            o.noList = true;
        } else if (a == "--fail" && more) {
            syncmgr::FaultRule r;
            std::string err;
            if (!syncmgr::ParseFaultRule(args[++i], &r, &err)) return Usage("--fail " + args[i] + ": " + err);
            syncmgr::AddFaultRule(r);
        } else if (a == "--trace") {
            o.trace = true;
        } else {
            return Usage("unknown sync option " + a);
        }
    }
    std::vector<Conduit> conduits;
    if (!ConduitsOf(o, &conduits)) return Fail("the conduit registrations cannot be read");
    if (conduits.empty()) return Fail("no conduit registered");
    bool allOk = true;
    for (const Conduit& c : conduits) {
        std::int32_t st = 0;
        if (!RunConduit(o, c, &st) || st != 0) allOk = false;
    }
    return allOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string user;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (args.empty() && a == "--user" && i + 1 < argc) {
            if (!ToAnsi(argv[++i], &user)) return Usage("the user name holds characters Windows-1252 cannot keep");
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) return Usage("no command");
    try {
        install::Ensure();
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    if (!user.empty()) {
        userstore::User u;
        if (userstore::FindUserByName(user, u) != userstore::kOk) return Fail("no desktop user " + text::AnsiToUtf8(user));
        if (syncmgr::SelectUser(u.folder) != 0) return Fail("the user's handheld cannot be reached");
    } else if (syncmgr::CurrentUserFolder().empty()) {
        return Fail("no desktop user");
    }
    const std::string& cmd = args[0];
    if (cmd == "handheld" && args.size() == 3 && args[1] == "load") return LoadHandheld(args[2]);
    if (cmd == "handheld" && args.size() == 2 && args[1] == "dump") return DumpHandheld();
    if (cmd == "handheld") return Usage("handheld load FILE | handheld dump");
    if (cmd == "log") return args.size() == 1 ? PrintLog() : Usage("log takes no more words");
    if (cmd == "sync") return Sync(args);
    return Usage("unknown command " + cmd);
}
