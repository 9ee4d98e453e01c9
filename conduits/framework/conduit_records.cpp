#include "conduits/framework/conduit_records.h"

#include <cstring>
#include <vector>

#include "conduits/framework/sync_codes.h"
#include "platform/base/text/text.h"
#include "platform/standins/ductmgr/ductmgr.h"

namespace orvo::conduits {

int ActionChoiceOfType(std::int32_t type) {
    if (type == kSyncHandheldOverwrites) return 2;
    if (type == kSyncDesktopOverwrites) return 1;
    if (type > kSyncDesktopOverwrites || type < 0) return 3;
    return 0;
}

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
    int size = kRoom;
    int st = ductmgr::CmReadHostPath(buffer.data(), &size);
    if (st == ductmgr::kErrHostPathShort && size > 0) {
        buffer.assign(static_cast<std::size_t>(size), 0);
        st = ductmgr::CmReadHostPath(buffer.data(), &size);
    }
    if (st != ductmgr::kOk) return {};
    const std::string path(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return text::ChangeExtension(path, ".hlp");
}

std::int32_t ConfigureFromConfigRecord(std::int32_t flag, ConduitConfigRecord* record, const std::uint32_t* size,
                                       const ConduitNameFn& name, const AskActionFn& ask) {
    if (!record) return kErrNoRecord;
    if (!size) return kErrNoConfigSize;
    if (*size != kConfigRecordSize) return kErrConfigSize;
    if (flag != 0) return kErrConfigFlag;
    if (record->version != 1) return kErrConfigVersion;
    ConduitInfoRecord info{};
    info.version = 1;
    info.size = kInfoRecordSize;
    info.value8 = record->value8;
    info.value12 = record->value12;
    std::memcpy(info.text, record->text, sizeof info.text);
    char text[256] = {};
    std::uint32_t room = sizeof text;
    if (const std::int32_t st = name(info, text, &room); st != 0) return st;
    std::int32_t type = 0;
    bool keep = false;
    if (!ask(std::string(text, strnlen(text, sizeof text)), record->currentType, &type, &keep)) return -1;
    record->newType = type;
    record->keepDefault = keep ? 1 : 2;
    return 0;
}

std::int32_t ConfigureFromPreference(SyncPreferenceRecord* record, const std::string& name, const AskActionFn& ask) {
    if (!record) return kErrNoRecord;
    record->keepDefault = 0;
    std::int32_t type = 0;
    bool keep = false;
    if (!ask(name, record->syncType, &type, &keep)) return -1;
    record->syncType = type;
    record->keepDefault = keep ? 1 : 2;
    return 0;
}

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
