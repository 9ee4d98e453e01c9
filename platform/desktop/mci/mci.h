// The multimedia control interface (stand-in), as a program's sound preview
// uses it: open a sound file as an element (the device follows from the
// file name's extension: ".mid" and ".rmi" the "sequencer", ".wav" the
// "waveaudio" device), play it without waiting, stop and close one device or
// all of them. This machine has no sound output here: a device keeps its
// state (open, playing) and nothing is heard.
//
// The open devices belong to the process (nothing is kept under the data
// root). Every command is recorded in a call log, and a test can make the
// n-th command fail with an error number (the command then does nothing).
// Element names are Windows-1252 paths, made native at the file-layer
// boundary. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::mci {

using MCIDEVICEID = std::uint32_t;
using MCIERROR = std::uint32_t;

inline constexpr MCIDEVICEID MCI_ALL_DEVICE_ID = 0xFFFFFFFF;

// Commands.
inline constexpr unsigned MCI_OPEN = 0x0803, MCI_CLOSE = 0x0804, MCI_PLAY = 0x0806, MCI_STOP = 0x0808;
// Flags.
inline constexpr std::uint32_t MCI_NOTIFY = 0x00000001, MCI_WAIT = 0x00000002, MCI_FROM = 0x00000004,
                               MCI_TO = 0x00000008, MCI_OPEN_ELEMENT = 0x00000200, MCI_OPEN_TYPE = 0x00002000;

// Error numbers.
inline constexpr MCIERROR MCIERR_BASE = 256;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
inline constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
inline constexpr MCIERROR MCIERR_CANNOT_USE_ALL = MCIERR_BASE + 23;
inline constexpr MCIERROR MCIERR_EXTENSION_NOT_FOUND = MCIERR_BASE + 25;
inline constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;

struct MCI_GENERIC_PARMS {
    std::uintptr_t dwCallback = 0;
};

struct MCI_OPEN_PARMS {
    std::uintptr_t dwCallback = 0;
    MCIDEVICEID wDeviceID = 0;               // out: the device opened
    const char* lpstrDeviceType = nullptr;   // with MCI_OPEN_TYPE
    const char* lpstrElementName = nullptr;  // with MCI_OPEN_ELEMENT
    const char* lpstrAlias = nullptr;
};

struct MCI_PLAY_PARMS {
    std::uintptr_t dwCallback = 0;
    std::uint32_t dwFrom = 0;
    std::uint32_t dwTo = 0;
};

// Sends one command: 0, or an MCIERR_ number. MCI_OPEN takes an
// MCI_OPEN_PARMS (a device type, an element, or both; the device id comes
// back in it), MCI_PLAY an MCI_PLAY_PARMS or none, MCI_STOP and MCI_CLOSE an
// MCI_GENERIC_PARMS or none; MCI_STOP and MCI_CLOSE accept MCI_ALL_DEVICE_ID.
MCIERROR mciSendCommand(MCIDEVICEID device, unsigned command, std::uint32_t flags, void* params);

// ---- for tests ------------------------------------------------------------------
struct Device {
    MCIDEVICEID id = 0;
    std::string type;     // "sequencer", "waveaudio"
    std::string element;  // as opened (Windows-1252)
    bool playing = false;
};
std::vector<Device> OpenDevicesForTesting();
// One line a command, as sent: "close all wait", "open element <name>",
// "play 1", "stop all wait".
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// The command after `skip` more commands does nothing and gives `error`.
void FailCommandForTesting(MCIERROR error, int skip = 0);
// Closes every device and clears the log.
void ResetForTesting();

}  // namespace orvo::mci
