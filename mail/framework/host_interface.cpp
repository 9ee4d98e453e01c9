// Binding a plug-in's exports by ordinal through the export table.
#include "mail/framework/host_interface.h"

namespace orvo::mail {
namespace {

template <typename F>
void Bind(loader::Module module, std::uint16_t ordinal, F& slot) {
    // The interface's ordinal names the export; the file has names only.
    slot = loader::GetProc<F>(module, HostExportName(ordinal));
}

}  // namespace

int HostInterface::Count() const {
    const void* slots[] = {reinterpret_cast<const void*>(deleteMsg),
                           reinterpret_cast<const void*>(displayConfigWizardPages),
                           reinterpret_cast<const void*>(freeMailMsg),
                           reinterpret_cast<const void*>(getAllMsgs),
                           reinterpret_cast<const void*>(getHostConfigInfo),
                           reinterpret_cast<const void*>(getSupportedHosts),
                           reinterpret_cast<const void*>(initialize),
                           reinterpret_cast<const void*>(logoff),
                           reinterpret_cast<const void*>(logon),
                           reinterpret_cast<const void*>(sendMsg),
                           reinterpret_cast<const void*>(setHostConfigInfo),
                           reinterpret_cast<const void*>(setMsg),
                           reinterpret_cast<const void*>(setMsgPriority),
                           reinterpret_cast<const void*>(setMsgReadStatus),
                           reinterpret_cast<const void*>(uninitialize)};
    int n = 0;
    for (const void* s : slots) n += s != nullptr;
    return n;
}

HostInterface BindHostInterface(loader::Module module) {
    HostInterface h;
    Bind(module, 1, h.deleteMsg);
    Bind(module, 2, h.displayConfigWizardPages);
    Bind(module, 3, h.freeMailMsg);
    Bind(module, 4, h.getAllMsgs);
    Bind(module, 5, h.getHostConfigInfo);
    Bind(module, 6, h.getSupportedHosts);
    Bind(module, 7, h.initialize);
    Bind(module, 8, h.logoff);
    Bind(module, 9, h.logon);
    Bind(module, 10, h.sendMsg);
    Bind(module, 11, h.setHostConfigInfo);
    Bind(module, 12, h.setMsg);
    Bind(module, 13, h.setMsgPriority);
    Bind(module, 14, h.setMsgReadStatus);
    Bind(module, 15, h.uninitialize);
    return h;
}

}  // namespace orvo::mail
