// The item exports: a host reads and writes the bytes of one item through an
// item handle opened on an item list.
#include "postoffice/api/export_frame.h"
#include "postoffice/include/tessbase.h"
#include "postoffice/objects/item_stream.h"
#include "postoffice/objects/object_list.h"

namespace po = orvo::postoffice;
using po::exports::Handle;
using po::exports::HandOut;
using po::exports::Locked;
using po::exports::LockedOn;

extern "C" {

// Only a handle that is an object list can take an item; any other answers null. The new item
// handle is handed out on the content list as its basis.
MeHandle MeItemOpen(MeHandle contentList, uint32_t format, uint16_t mode) {
    return Locked<MeHandle>(nullptr, [&]() -> MeHandle {
        po::CObjectList* list = Handle<po::CObjectList>(contentList);
        return list ? HandOut(po::MeItemOpen(list, format, mode), contentList) : nullptr;
    });
}

int16_t MeItemClose(MeHandle item) {
    // A handle that is not an item handle answers -1 without any close. It is unregistered first
    // because the close deletes it.
    return LockedOn<po::CItemHandle, int16_t>(item, -1, [](po::CItemHandle& h) {
        // The close deletes the handle, whatever it answers.
        po::exports::Unregister(&h);
        return po::MeItemClose(&h);
    });
}

// A handle that is not an item handle answers 0, so a 0 cannot tell a bad handle from a read that
// moved no bytes.
uint32_t MeItemRead(MeHandle item, void* buffer, uint32_t length) {
    return LockedOn<po::CItemHandle, uint32_t>(item, 0,
                                               [&](po::CItemHandle& h) { return po::MeItemRead(&h, buffer, length); });
}

// As with reading, a handle that is not an item handle answers 0.
uint32_t MeItemWrite(MeHandle item, const void* buffer, uint32_t length) {
    return LockedOn<po::CItemHandle, uint32_t>(item, 0,
                                               [&](po::CItemHandle& h) { return po::MeItemWrite(&h, buffer, length); });
}

// A handle that is not an item handle answers 0.
uint32_t MeItemSeek(MeHandle item, int32_t offset, int32_t origin) {
    return LockedOn<po::CItemHandle, uint32_t>(item, 0,
                                               [&](po::CItemHandle& h) { return po::MeItemSeek(&h, offset, origin); });
}

uint32_t MeItemTell(MeHandle item) {
    return LockedOn<po::CItemHandle, uint32_t>(item, 0, [](po::CItemHandle& h) { return po::MeItemTell(&h); });
}

// A handle that is not an item handle answers -1 and leaves the buffer untouched.
int16_t MeItemGetAttribute(MeHandle item, uint32_t id, void* buffer) {
    return LockedOn<po::CItemHandle, int16_t>(
        item, -1, [&](po::CItemHandle& h) { return po::MeItemGetAttribute(&h, id, buffer); });
}

// A handle that is not an item handle answers -1.
int16_t MeItemSetAttribute(MeHandle item, uint32_t id, const void* buffer) {
    return LockedOn<po::CItemHandle, int16_t>(
        item, -1, [&](po::CItemHandle& h) { return po::MeItemSetAttribute(&h, id, buffer); });
}

}  // extern "C"
