// The note pad module's identities, resource numbers and the host commands
// it answers: shared by the module, its language library and its tests.
#pragma once

#include "platform/desktop/com/ole.h"

namespace orvo::notepad::scriblet {

inline constexpr com::GUID LIBID_SCRIBLETLib = com::Guid("{868C6D61-8B98-11D5-8209-00C04FA03755}");
inline constexpr com::GUID DIID__DNotePad = com::Guid("{868C6D62-8B98-11D5-8209-00C04FA03755}");
inline constexpr com::GUID DIID__DNotePadEvents = com::Guid("{868C6D63-8B98-11D5-8209-00C04FA03755}");
inline constexpr com::GUID CLSID_NotePad = com::Guid("{868C6D64-8B98-11D5-8209-00C04FA03755}");
inline constexpr com::GUID CLSID_NotePadPropPage = com::Guid("{868C6D65-8B98-11D5-8209-00C04FA03755}");
inline constexpr com::GUID APPID_Scriblet = com::Guid("{868C6D77-8B98-11D5-8209-00C04FA03755}");
// The sink's event interface; the sink itself (its dual interface and its
// class) is never registered, so their identities are the module's own.
inline constexpr com::GUID DIID__ISinkObjectEvents = com::Guid("{A0426352-8BA0-11D5-8209-00C04FA03755}");
inline constexpr com::GUID IID_ISinkObject = com::Guid("{A0426351-8BA0-11D5-8209-00C04FA03755}");
inline constexpr com::GUID CLSID_SinkObject = com::Guid("{A0426353-8BA0-11D5-8209-00C04FA03755}");

inline constexpr const char* kControlProgId = "OrvoDesktop.NotePadCtrl.1";
inline constexpr const char* kPageProgId = "OrvoDesktop.NotePadPropPage.1";
inline constexpr const char* kAppIdName = "Scriblet";
inline constexpr const char* kAppName = "Orvo Desktop";
inline constexpr std::uint32_t kMiscStatus = 0x20191;
inline constexpr int kToolboxBitmap = 1;
inline constexpr com::DISPID kDispAboutBox = -552;

// Strings, dialogs and icons.
inline constexpr int IDS_NOTEPAD = 1, IDS_NOTEPAD_PPG = 2, IDS_TAB_LIST = 16035, IDS_TAB_PREVIEW = 16036,
                     IDS_STATUS_COUNTER = 18333;
inline constexpr int IDD_ABOUTBOX = 1, IDD_PROPPAGE = 200;
inline constexpr int IDI_TAB_LIST = 127, IDI_TAB_PREVIEW = 130;

// The tab strip: its identifier, its style bits (visible child, tab stop;
// icons) and its place at the control's bottom.
inline constexpr int kTabCtrlId = 1001;
inline constexpr unsigned kTabWindowStyle = 0x50010000, kTabStripStyle = 0x0002;
inline constexpr int kTabHeight = 30;
// The control's private messages: switch tabs (tab, from the host) and
// show the status counter (current, count).
inline constexpr unsigned kMsgSwitchTab = 1924, kMsgShowStatusCounter = 1125;
// The profile's place of the chosen tab.
inline constexpr const char* kProfileSection = "Note Pad";
inline constexpr const char* kProfileTab = "Tab";

// Help.
inline constexpr const char* kHelpFileName = "SCRIBLET.HLP";
inline constexpr unsigned kHelpContext = 131203;

// The host's commands the note pad answers.
inline constexpr int kCmdActivateRow = 1, kCmdShowList = 32840, kCmdShowPreview = 32842, kCmdSelectAll = 32901,
                     kCmdDelete = 32904, kCmdCopy = 57634;
// Host commands the note pad disables while it is active (undo, paste,
// cut, print, print setup and the host's own two).
inline constexpr int kDisabledCommands[] = {32903, 32921, 57606, 57607, 57635, 57637, 57643};

}  // namespace orvo::notepad::scriblet
