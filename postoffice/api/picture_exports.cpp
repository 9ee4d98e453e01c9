// The picture exports: a PCX reader over the picture item a content list
// stands on.
#include "postoffice/api/export_frame.h"
#include "postoffice/include/tessbase.h"
#include "postoffice/objects/object_list.h"
#include "postoffice/objects/pcx_reader.h"

namespace po = orvo::postoffice;
using po::exports::Handle;
using po::exports::HandOut;
using po::exports::Locked;
using po::exports::LockedOn;

extern "C" {

// A handle that is not a CObjectList yields null and no reader is made; the new reader is handed
// out together with the content-list handle.
MeHandle MeOpenPCX(MeHandle contentList) {
    return Locked<MeHandle>(nullptr, [&]() -> MeHandle {
        po::CObjectList* list = Handle<po::CObjectList>(contentList);
        return list ? HandOut(new po::CPcxReader(list), contentList) : nullptr;
    });
}

// The reader's Get, Tell and Seek do the work; -1 here and 0 in MeTellPCX are the values passed to
// LockedOn as its fallback.
int16_t MeReadPCX(MeHandle reader, uint32_t operation, uint16_t length, void* target) {
    return LockedOn<po::CPcxReader, int16_t>(reader, -1,
                                             [&](po::CPcxReader& r) { return r.Get(operation, length, target); });
}

uint32_t MeTellPCX(MeHandle reader) {
    return LockedOn<po::CPcxReader, uint32_t>(reader, 0, [](po::CPcxReader& r) { return r.Tell(); });
}

int16_t MeSeekPCX(MeHandle reader, uint32_t position) {
    return LockedOn<po::CPcxReader, int16_t>(reader, -1, [&](po::CPcxReader& r) { return r.Seek(position); });
}

int16_t MeClosePCX(MeHandle reader) {
    // Returns 0 whatever Destroy does with the handle.
    Locked([&] { po::exports::Destroy(Handle<po::CPcxReader>(reader)); });
    return 0;
}

}  // extern "C"
