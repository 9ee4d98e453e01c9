// The item exports: a host reads and writes the bytes of one item through an
// item handle opened on an item list.
#include "postoffice/api/export_frame.h"
#include "postoffice/api/tessbase.h"
#include "postoffice/objects/item_stream.h"
#include "postoffice/objects/object_list.h"

namespace po = orvo::postoffice;
using po::exports::Handle;
using po::exports::HandOut;
using po::exports::Locked;

namespace {

// Runs `body` on the registered item handle at `handle` under the engine
// lock; anything else gives `failure`.
template <class R, class F>
R OnItem(MeHandle handle, R failure, F&& body) {
    return Locked<R>(failure, [&]() -> R {
        po::CItemHandle* item = Handle<po::CItemHandle>(handle);
        return item ? body(item) : failure;
    });
}

}  // namespace

extern "C" {

MeHandle MeItemOpen(MeHandle contentList, uint32_t format, uint16_t mode) {
    return Locked<MeHandle>(nullptr, [&]() -> MeHandle {
        po::CObjectList* list = Handle<po::CObjectList>(contentList);
        return list ? HandOut(po::MeItemOpen(list, format, mode)) : nullptr;
    });
}

int16_t MeItemClose(MeHandle item) {
    return OnItem<int16_t>(item, -1, [](po::CItemHandle* i) {
        // The close deletes the handle, whatever it answers.
        po::exports::Unregister(i);
        return po::MeItemClose(i);
    });
}

uint32_t MeItemRead(MeHandle item, void* buffer, uint32_t length) {
    return OnItem<uint32_t>(item, 0, [&](po::CItemHandle* i) { return po::MeItemRead(i, buffer, length); });
}

uint32_t MeItemWrite(MeHandle item, const void* buffer, uint32_t length) {
    return OnItem<uint32_t>(item, 0, [&](po::CItemHandle* i) { return po::MeItemWrite(i, buffer, length); });
}

uint32_t MeItemSeek(MeHandle item, int32_t offset, int32_t origin) {
    return OnItem<uint32_t>(item, 0, [&](po::CItemHandle* i) { return po::MeItemSeek(i, offset, origin); });
}

uint32_t MeItemTell(MeHandle item) {
    return OnItem<uint32_t>(item, 0, [](po::CItemHandle* i) { return po::MeItemTell(i); });
}

int16_t MeItemGetAttribute(MeHandle item, uint32_t id, void* buffer) {
    return OnItem<int16_t>(item, -1, [&](po::CItemHandle* i) { return po::MeItemGetAttribute(i, id, buffer); });
}

int16_t MeItemSetAttribute(MeHandle item, uint32_t id, const void* buffer) {
    return OnItem<int16_t>(item, -1, [&](po::CItemHandle* i) { return po::MeItemSetAttribute(i, id, buffer); });
}

}  // extern "C"
