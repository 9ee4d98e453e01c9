/*
 * Holds the logic every conduit's entry points share: sync types mapped to action-dialog choices
 * and back, the help file beside the host program, and the bodies of CfgConduit and
 * ConfigureConduit. Both configure paths check their record and build an information record. They
 * then get the conduit's name from its own GetConduitInfo through NameOf and show the dialog
 * through Ask, which writes the outputs only on OK. Anything thrown on either path is answered
 * with -1. BindConduitEntryPoints looks up the six exports by name.
 */
#include "conduits/framework/conduit_records.h"

#include <cstring>
#include <exception>
#include <vector>

#include "conduits/framework/sync_codes.h"
#include "platform/base/text/text.h"
#include "platform/standins/ductmgr/ductmgr.h"

namespace orvo::conduits {

// The two overwrite types are checked first, so handheld-overwrites maps to 2 wherever it ranks.
// Any other type above desktop-overwrites or below 0 maps to 3, and the rest, fast and slow alike,
// to 0.
int ActionChoiceOfType(std::int32_t type) {
    if (type == kSyncHandheldOverwrites) return 2;
    if (type == kSyncDesktopOverwrites) return 1;
    if (type > kSyncDesktopOverwrites || type < 0) return 3;
    return 0;
}

// Any choice outside 1-3, including 0, saves the fast type, so a slow run comes back as fast.
std::int32_t SyncTypeOfChoice(int choice) {
    switch (choice) {
        case 1: return kSyncDesktopOverwrites;
        case 2: return kSyncHandheldOverwrites;
        case 3: return kSyncDoNothing;
        default: return kSyncFast;
    }
}

std::string HelpFileOfHost() {
    constexpr int kRoom = 256;
    std::vector<char> buffer(kRoom, 0);
    // size goes in as the room and comes back as the size CmReadHostPath reports.
    int size = kRoom;
    int st = ductmgr::CmReadHostPath(buffer.data(), &size);
    // A short buffer is retried once at the reported size. A second failure, or a reported size of
    // 0 or less, leaves st failed and gives "".
    if (st == ductmgr::kErrHostPathShort && size > 0) {
        buffer.assign(static_cast<std::size_t>(size), 0);
        st = ductmgr::CmReadHostPath(buffer.data(), &size);
    }
    if (st != ductmgr::kOk) return {};
    // strnlen stops at the buffer's end, so a path without a zero still ends inside the buffer.
    const std::string path(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return text::ChangeExtension(path, ".hlp");
}

namespace {

// The conduit's name as GetConduitInfo type 0 gives it for `info`: its
// status, and the name in `*name`.
std::int32_t NameOf(GetConduitInfoFn conduitInfo, const ConduitInfoRecord& info, std::string* name) {
    // The text buffer starts zeroed and the name is taken up to its first zero. The status is
    // returned whatever text came back.
    char text[256] = {};
    std::uint32_t room = sizeof text;
    const std::int32_t st = conduitInfo(kInfoName, &info, text, &room);
    *name = std::string(text, strnlen(text, sizeof text));
    return st;
}

// The dialog on `current`; on OK the new type and the default flag (1 kept,
// 2 for the next run) into the outs. False after Cancel.
bool Ask(const AskActionFn& ask, const std::string& name, std::int32_t current, std::int32_t* type,
         std::int32_t* keepDefault) {
    bool keep = false;
    std::int32_t chosen = 0;
    // On Cancel the outs are left untouched.
    if (!ask(name, current, &chosen, &keep)) return false;
    *type = chosen;
    *keepDefault = keep ? 1 : 2;
    return true;
}

}  // namespace

std::int32_t ConfigureFromConfigRecord(std::int32_t flag, ConduitConfigRecord* record, const std::uint32_t* size,
                                       GetConduitInfoFn info, const AskActionFn& ask) {
    try {
        if (!record) return kErrNoRecord;
        if (!size) return kErrNoConfigSize;
        // The checks run in a fixed order, so the first failing one decides the code; the size
        // must be exactly 352.
        if (*size != kConfigRecordSize) return kErrConfigSize;
        if (flag != 0) return kErrConfigFlag;
        if (record->version != 1) return kErrConfigVersion;
        // Only value8, value12 and text come from the configuration record; version 1 and size 80
        // are set here.
        ConduitInfoRecord given{};
        given.version = 1;
        given.size = kInfoRecordSize;
        given.value8 = record->value8;
        given.value12 = record->value12;
        std::memcpy(given.text, record->text, sizeof given.text);
        std::string name;
        // A failing name lookup is answered with its own status, and no dialog is shown.
        if (const std::int32_t st = NameOf(info, given, &name); st != 0) return st;
        return Ask(ask, name, record->currentType, &record->newType, &record->keepDefault) ? 0 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

std::int32_t ConfigureFromPreference(SyncPreferenceRecord* record, GetConduitInfoFn info, const AskActionFn& ask) {
    try {
        if (!record) return kErrNoRecord;
        // Zeroed before anything else, so it still reads 0 after Cancel or a thrown error.
        record->keepDefault = 0;
        ConduitInfoRecord plain{};
        plain.version = 1;
        plain.size = kInfoRecordSize;
        std::string name;
        (void)NameOf(info, plain, &name);  // the dialog goes on without one
        // syncType is both the dialog's current type and its out, so it changes only on OK.
        return Ask(ask, name, record->syncType, &record->syncType, &record->keepDefault) ? 0 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

// Each lookup is independent: a missing export leaves its pointer null, which makes Complete
// false.
ConduitEntryPoints BindConduitEntryPoints(loader::Module module) {
    ConduitEntryPoints e;
    e.name = loader::GetProc<GetConduitNameFn>(module, "GetConduitName");
    e.version = loader::GetProc<GetConduitVersionFn>(module, "GetConduitVersion");
    e.info = loader::GetProc<GetConduitInfoFn>(module, "GetConduitInfo");
    e.open = loader::GetProc<syncmgr::OpenConduitFn>(module, "OpenConduit");
    e.configure = loader::GetProc<ConfigureConduitFn>(module, "ConfigureConduit");
    e.cfg = loader::GetProc<CfgConduitFn>(module, "CfgConduit");
    return e;
}

}  // namespace orvo::conduits
