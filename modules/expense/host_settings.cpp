/*
 * Asks the host's main window for its settings block by message and reads five little-endian
 * 32-bit values at fixed offsets; any step that finds nothing leaves the HostSettings defaults.
 */
#include "modules/expense/host_settings.h"

#include "modules/expense/expense_ids.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::expense {

HostSettings ParseHostSettings(bytes::ConstSpan block) {
    HostSettings s;
    // The last value read starts at offset 40 and ends at 44, so any shorter block yields only the
    // defaults.
    if (block.size() < kHostSettingsBytes) return s;
    auto at = [&](std::size_t offset) { return static_cast<std::int32_t>(bytes::GetLE32(block, offset)); };
    s.confirm = at(8);
    s.archive = at(12);
    s.showPrivate = at(28);
    s.maskPrivate = at(32);
    s.firstDay = at(40);
    return s;
}

HostSettings ReadHostSettings() {
    mfc::CFrameWnd* main = mfc::AfxGetModuleState()->mainWnd;
    ui::Application* app = ui::Application::current();
    auto* window = main && app ? static_cast<ui::Control*>(uistate::WindowOfHandle(main->m_hWnd)) : nullptr;
    if (!window) return {};
    const std::uint8_t* block = nullptr;
    ui::Message m;
    m.msg = WM_HOST_SETTINGS;
    m.target = window;
    // The handler writes the block's address through this pointer; if it stays null, no block was
    // given.
    m.lParam = reinterpret_cast<std::intptr_t>(&block);
    app->sendMessage(m);
    if (!block) return {};
    return ParseHostSettings(bytes::ConstSpan(block, kHostSettingsBytes));
}

}  // namespace orvo::expense
