// A stand-in for a conduit that links the manager's library: it writes one
// record into a database it opens by name, so the test can see that it
// reaches the same session and trace as its host.
#include <cstring>

#include "platform/base/standin/export.h"
#include "platform/standins/syncmgr/syncmgr.h"

extern "C" ORVO_EXPORT int ModuleWriteRecord(const char* database, std::uint32_t* id) {
    std::uint8_t handle = 0;
    int st = SyncOpenDatabase(database, 0, &handle, 224);
    if (st != 0) return st;
    std::uint8_t data[3] = {'a', 'b', 'c'};
    orvo::syncmgr::RemoteRecordBlock b;
    std::memset(&b, 0, sizeof b);
    b.handle = handle;
    b.recordSize = sizeof data;
    b.bufferSize = sizeof data;
    b.data = data;
    st = SyncWriteRecord(&b);
    *id = b.recordId;
    int closed = SyncCloseDatabase(handle);
    return st != 0 ? st : closed;
}
