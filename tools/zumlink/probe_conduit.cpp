// A probe conduit (test fixture): a module with a conduit's six entry points
// whose OpenConduit copies whole handheld databases to its desktop file in
// the handheld script form (sync type 2) or that file's databases back onto
// the purged handheld databases (type 3), through the manager's calls, in
// the order a conduit keeps: system information, attach, start line, the
// databases (each cleared of its change flags and closed), end line (20, or
// 21 after a failure), detach unless a communications error came.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conduits/framework/conduit_records.h"
#include "platform/base/files/files.h"
#include "platform/base/standin/export.h"
#include "platform/base/text/text.h"
#include "platform/standins/synclog/synclog.h"
#include "platform/standins/syncmgr/handheld.h"
#include "platform/standins/syncmgr/syncmgr.h"

using namespace orvo;
using namespace orvo::syncmgr;

namespace {

constexpr const char* kName = "Probe";
constexpr std::int32_t kErrDesktopFile = 4101;  // the desktop file could not be read or written
constexpr std::int32_t kErrUnknownType = 4114;
// One buffer of this size serves the app info read and every record read; 65535 is also the
// largest value the 16-bit size fields can hold, so the casts to std::uint16_t keep it whole.
constexpr std::size_t kBuffer = 65535;

// The value -1 is excluded because in two's complement it has every bit set, 0x2000 included. Any
// other status with that bit set counts as a communications error, and callers then skip closing
// and detaching. For example, 0x2001 is true, while kErrDesktopFile (4101, 0x1005) is false.
bool IsCommsError(std::int32_t st) { return st != -1 && (st & 0x2000) != 0; }

// The path is converted in two steps: AnsiToUtf8 first, then ToNative on the result.
std::string NativeOf(const std::string& systemPath) { return text::ToNative(text::AnsiToUtf8(systemPath)); }

// The desktop file's databases; the one named `replacing`, which the
// caller gives new content, comes without its old content (never decoded).
bool ReadDesktop(const std::string& path, Handheld* out, std::string_view replacing = {}) {
    *out = Handheld();
    // A missing desktop file reads as an empty set of databases and counts as success. The first
    // type 2 run therefore creates the file, and a type 3 run without one writes an empty database
    // with the properties' creator and type.
    if (!files::FileExists(path)) return true;
    ScriptError err;
    // The parse error's detail is dropped; callers only see false and report kErrDesktopFile.
    return ParseScriptFile(path, {}, 0, out, &err, replacing);
}

bool WriteDesktop(const std::string& path, const Handheld& h) {
    return files::WriteWholeFile(path, FormatScript(h, false));
}

// Creator and type of a handheld database, from the manager's search.
void Describe(const std::string& name, HandheldDatabase* db) {
    // The search starts with flag 128 on the first call only; the loop sets it to 0 for every
    // later call.
    SearchBlock s{};
    s.mode = 224;
    s.flag = 128;
    DatabaseInfo info;
    // Each database the search yields is checked by name. If none matches before the search
    // returns nonzero, creator and type keep their default values.
    while (SyncFindDbByTypeCreator(&s, &info) == 0) {
        s.flag = 0;
        // info.name need not end in a terminator, so strnlen bounds it by the array's size.
        if (name == std::string(info.name, strnlen(info.name, sizeof info.name))) {
            db->creator = info.creator;
            db->type = info.type;
            return;
        }
    }
}

std::int32_t HandheldToDesktop(const std::string& name, const std::string& path) {
    HandheldDatabase db;
    db.name = name;
    Describe(name, &db);
    std::uint8_t handle = 0;
    // A database that cannot be opened is returned at once, before the desktop file is read or
    // written.
    std::int32_t st = SyncOpenDatabase(name.c_str(), 0, &handle, 224);
    if (st != 0) return st;
    std::vector<std::uint8_t> buf(kBuffer);
    AppInfoBlock app{};
    // At most size-1 bytes are copied into the zeroed block, so the name stays terminated; longer
    // names are cut.
    std::memcpy(app.name, name.data(), std::min(name.size(), sizeof app.name - 1));
    app.size = static_cast<std::uint16_t>(kBuffer);
    app.data = buf.data();
    st = SyncReadAppInfo(handle, &app);
    if (st == 0) db.appInfo = std::string(reinterpret_cast<char*>(buf.data()), app.size);
    // A database without app info (kNotFound) is not a failure: appInfo stays unset and the record
    // reads go ahead.
    if (st == kNotFound) st = 0;
    std::uint16_t count = 0;
    if (st == 0) st = SyncGetDBRecordCount(handle, &count);
    if (st == 0) db.records.reserve(count);
    // Records are read by index into the one buffer, and each is copied out as r.recordSize bytes
    // before the next read overwrites it. The first failing read ends the loop and the desktop
    // file is left unwritten.
    for (std::uint16_t i = 0; st == 0 && i < count; ++i) {
        RemoteRecordBlock r{};
        r.handle = handle;
        r.index = i;
        r.bufferSize = static_cast<std::uint16_t>(kBuffer);
        r.data = buf.data();
        st = SyncReadRecordAt(&r);
        if (st == 0)
            db.records.push_back({r.recordId, r.attributes, static_cast<std::uint8_t>(r.category),
                                  std::string(reinterpret_cast<char*>(buf.data()), r.recordSize)});
    }
    if (st == 0) {
        Handheld desk;
        // The file is read with this database's old content skipped, since that content is
        // replaced below.
        if (!ReadDesktop(path, &desk, name)) {
            st = kErrDesktopFile;
        } else {
            // Names are unique in a script: one database at most is replaced.
            auto same = std::find_if(desk.databases.begin(), desk.databases.end(),
                                     [&](const HandheldDatabase& d) { return d.name == name; });
            // Replacing in place keeps the database's position in the script; a new database is
            // appended at the end.
            if (same != desk.databases.end())
                *same = std::move(db);
            else
                desk.databases.push_back(std::move(db));
            if (!WriteDesktop(path, desk)) st = kErrDesktopFile;
        }
    }
    // Change flags are cleared only after the desktop file was written, so a failed write leaves
    // the handheld's changes marked.
    if (st == 0) st = SyncClearSyncFlags(handle);
    if (IsCommsError(st)) return st;
    std::int32_t closed = SyncCloseDatabase(handle);
    // The first error wins; a close failure is reported only when every earlier step succeeded.
    return st != 0 ? st : closed;
}

std::int32_t DesktopToHandheld(const std::string& name, const std::string& path, const SyncProperties& p) {
    Handheld desk;
    if (!ReadDesktop(path, &desk)) return kErrDesktopFile;
    HandheldDatabase db;
    db.name = name;
    db.creator = p.creator;
    db.type = p.databaseType;
    // Creator and type default to the properties. A database of the same name in the file replaces
    // db whole, app info and records included.
    for (const HandheldDatabase& d : desk.databases)
        if (d.name == name) db = d;
    std::uint8_t handle = 0;
    std::int32_t st = SyncOpenDatabase(name.c_str(), 0, &handle, 224);
    // A missing handheld database is created with the creator and type chosen above, on card
    // p.card, and its handle comes back in the create block.
    if (st == kNotFound) {
        CreateBlock c{};
        c.creator = db.creator;
        c.type = db.type;
        c.card = static_cast<std::uint8_t>(p.card);
        std::memcpy(c.name, name.data(), std::min(name.size(), sizeof c.name - 1));
        st = SyncCreateDatabase(&c);
        handle = c.handle;
    }
    if (st != 0) return st;
    // All records are purged before writing, so the database ends up holding exactly the file's
    // records. App info is written only when the file gave some.
    st = SyncPurgeAll(handle);
    if (st == 0 && db.appInfo) {
        std::string a = *db.appInfo;
        AppInfoBlock app{};
        std::memcpy(app.name, name.data(), std::min(name.size(), sizeof app.name - 1));
        app.size = static_cast<std::uint16_t>(a.size());
        app.data = reinterpret_cast<std::uint8_t*>(a.data());
        st = SyncWriteAppInfo(handle, &app);
    }
    for (std::size_t i = 0; st == 0 && i < db.records.size(); ++i) {
        HandheldRecord& rec = db.records[i];
        RemoteRecordBlock r{};
        r.handle = handle;
        r.recordId = rec.id;
        r.attributes = rec.attributes;
        r.category = rec.category;
        // Both sizes are the record's length; the buffer size is narrowed to 16 bits.
        r.recordSize = static_cast<std::uint32_t>(rec.data.size());
        r.bufferSize = static_cast<std::uint16_t>(rec.data.size());
        r.data = reinterpret_cast<std::uint8_t*>(rec.data.data());
        st = SyncWriteRecord(&r);
    }
    if (st == 0) st = SyncClearSyncFlags(handle);
    if (IsCommsError(st)) return st;
    std::int32_t closed = SyncCloseDatabase(handle);
    return st != 0 ? st : closed;
}

std::string NameAt(const SyncProperties& p, int i) {
    // The databaseInfo entry's name is preferred when the array and the entry are present.
    // Otherwise the databaseNames entry is used, read to at most 32 bytes, or an empty name when
    // that entry is null.
    if (p.databaseInfo && p.databaseInfo[i])
        return std::string(p.databaseInfo[i]->name, strnlen(p.databaseInfo[i]->name, sizeof p.databaseInfo[i]->name));
    return p.databaseNames[i] ? std::string(p.databaseNames[i], strnlen(p.databaseNames[i], 32)) : std::string();
}

}  // namespace

extern "C" {

ORVO_EXPORT std::int32_t GetConduitName(char* buffer, std::uint16_t size) {
    // Null or zero size returns 0 without writing. Otherwise the buffer is zeroed and at most
    // size-1 bytes copied, so it ends terminated; a size of 1 yields an empty name.
    if (!buffer || size == 0) return 0;
    std::memset(buffer, 0, size);
    std::strncpy(buffer, kName, size - 1u);
    return 0;
}

ORVO_EXPORT std::uint32_t GetConduitVersion() { return 0x0101; }

ORVO_EXPORT std::int32_t GetConduitInfo(std::int32_t type, const conduits::ConduitInfoRecord*, void* buffer,
                                        std::uint32_t* size) {
    // The size pointer is checked before the buffer, so two null pointers give 4215. Only type 0,
    // the name, is answered, with *size clamped to 0xFFFF for the 16-bit argument.
    if (!size) return 4215;
    if (!buffer) return 4209;
    if (type != 0) return 4208;
    return GetConduitName(static_cast<char*>(buffer),
                          static_cast<std::uint16_t>(std::min<std::uint32_t>(*size, 0xFFFF)));
}

// Both configuration entry points return -1 without doing anything.
ORVO_EXPORT std::int32_t ConfigureConduit(conduits::SyncPreferenceRecord*) { return -1; }
ORVO_EXPORT std::int32_t CfgConduit(std::int32_t, conduits::ConduitConfigRecord*, const std::uint32_t*) { return -1; }

ORVO_EXPORT std::int32_t OpenConduit(std::int32_t managerValue, SyncProperties* properties) {
    // Rejected before any manager call, so nothing is logged and nothing attached.
    if (managerValue == 0 || !properties) return -1;
    SyncProperties p = *properties;  // copied as a struct, never as bytes
    char text[255] = {};
    SystemInfoBlock sys{};
    sys.bufferSize = sizeof text;
    sys.productText = text;
    std::int32_t st = SyncReadSystemInfo(&sys);
    if (st != 0) return st;
    // The type is checked only after the system information read, so that read always comes first;
    // an unknown type returns before attaching.
    if (p.syncType != 2 && p.syncType != 3) return kErrUnknownType;
    std::uint32_t conduit = 0;
    st = SyncAttachConduit(&conduit);
    if (st != 0) return st;
    // The start line is written only once the attach has succeeded, so each start line is followed
    // by an end line.
    SyncLogWrite("", synclog::kActivityStart, 0);
    std::string path = NativeOf(std::string(p.folder, strnlen(p.folder, sizeof p.folder)) +
                                std::string(p.fileName, strnlen(p.fileName, sizeof p.fileName)));
    // The count is clamped to 0..32. For example, -1 gives 0 databases, still with start and end
    // lines and a detach, and 40 gives 32.
    int count = std::min(std::max(p.databaseCount, 0), 32);
    // The loop stops at the first failing database; later ones are not touched.
    for (int i = 0; i < count && st == 0; ++i) {
        std::string name = NameAt(p, i);
        st = p.syncType == 2 ? HandheldToDesktop(name, path) : DesktopToHandheld(name, path, p);
    }
    SyncLogWrite(kName, st == 0 ? synclog::kActivityEndOk : synclog::kActivityEndFailed, 0);
    // After a communications error the detach is skipped; otherwise the sync status outranks the
    // detach status.
    if (IsCommsError(st)) return st;
    std::int32_t detached = SyncDetachConduit(conduit);
    return st != 0 ? st : detached;
}

}  // extern "C"

// Hosts call the exports through these types: a differing one is undefined.
static_assert(conduits::kExportsHaveHostTypes<&GetConduitName, &GetConduitVersion, &GetConduitInfo, &OpenConduit,
                                              &ConfigureConduit, &CfgConduit>);
