/*
 * Keeps the process's open multimedia devices in an id-keyed map guarded by one mutex, and routes
 * every command through mciSendCommand. That function first builds a log line from the command,
 * device and flags and passes it to the call log, which may return an injected error and so stop
 * the command. Only then does it dispatch to Open, StopOrClose or Play, which change the map. Ids
 * come from a counter that ResetForTesting does not reset.
 */
#include "platform/desktop/mci/mci.h"

#include <map>
#include <mutex>

#include "platform/base/files/files.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"

namespace orvo::mci {
namespace {

// A value returned by Enter means the command is to fail with it and do nothing.
standin::CallLog<MCIERROR> gCalls;

std::mutex gMu;
// Ordered by id, so OpenDevicesForTesting lists devices in the order they were opened.
std::map<MCIDEVICEID, Device> gDevices;
// Starts at 1, so no device gets id 0, the value an untouched MCI_OPEN_PARMS holds.
MCIDEVICEID gNextId = 1;

std::string DeviceText(MCIDEVICEID id) { return id == MCI_ALL_DEVICE_ID ? "all" : std::to_string(id); }

// Words come in a fixed order whatever the bits: MCI_NOTIFY | MCI_WAIT gives " wait notify". Other
// bits, the open flags among them, add nothing.
std::string FlagText(std::uint32_t flags) {
    std::string t;
    if (flags & MCI_WAIT) t += " wait";
    if (flags & MCI_NOTIFY) t += " notify";
    if (flags & MCI_FROM) t += " from";
    if (flags & MCI_TO) t += " to";
    return t;
}

// The device that plays a file of this name, "" when none does.
std::string DeviceForExtension(const std::string& element) {
    // Case is ignored, so "b.WAV" gives "waveaudio".
    const std::string ext = text::Lower(text::ExtensionOf(element));
    if (ext == ".mid" || ext == ".rmi") return "sequencer";
    if (ext == ".wav") return "waveaudio";
    return {};
}

// The order of the checks decides which error wins: a null block, then neither open flag, then no
// type at all, then an unknown type, then a missing file. A string pointer given without its flag
// is ignored.
MCIERROR Open(std::uint32_t flags, MCI_OPEN_PARMS* p) {
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    const std::string element = (flags & MCI_OPEN_ELEMENT) && p->lpstrElementName ? p->lpstrElementName : "";
    std::string type = (flags & MCI_OPEN_TYPE) && p->lpstrDeviceType ? text::Lower(p->lpstrDeviceType) : "";
    if (!(flags & (MCI_OPEN_ELEMENT | MCI_OPEN_TYPE))) return MCIERR_MISSING_PARAMETER;
    // An explicit type overrides the extension, so "d.adp" with type "WaveAudio" opens a waveaudio
    // device.
    if (type.empty()) type = DeviceForExtension(element);
    if (type.empty()) return MCIERR_EXTENSION_NOT_FOUND;
    if (type != "sequencer" && type != "waveaudio") return MCIERR_INVALID_DEVICE_NAME;
    // Only an element is checked on disk, so a type alone opens a device with an empty element.
    if (!element.empty() && !files::FileExists(text::ToNative(text::AnsiToUtf8(element)))) return MCIERR_FILE_NOT_FOUND;
    // On any earlier error the block's wDeviceID is left untouched and no id is used up.
    const MCIDEVICEID id = gNextId++;
    gDevices[id] = Device{id, type, element, false};
    p->wDeviceID = id;
    return 0;
}

// Stops or closes one device or all of them.
MCIERROR StopOrClose(MCIDEVICEID device, bool close) {
    // With no devices open, stopping or closing all still answers 0.
    if (device == MCI_ALL_DEVICE_ID) {
        if (close)
            gDevices.clear();
        else
            for (auto& [id, d] : gDevices) d.playing = false;
        return 0;
    }
    auto it = gDevices.find(device);
    if (it == gDevices.end()) return MCIERR_INVALID_DEVICE_ID;
    if (close)
        gDevices.erase(it);
    else
        it->second.playing = false;
    return 0;
}

MCIERROR Play(MCIDEVICEID device) {
    // Unlike stop and close, play refuses the all-devices id.
    if (device == MCI_ALL_DEVICE_ID) return MCIERR_CANNOT_USE_ALL;
    auto it = gDevices.find(device);
    if (it == gDevices.end()) return MCIERR_INVALID_DEVICE_ID;
    it->second.playing = true;
    return 0;
}

}  // namespace

MCIERROR mciSendCommand(MCIDEVICEID device, unsigned command, std::uint32_t flags, void* params) {
    // Held for the whole command, so one call's log line and state change are not interleaved with
    // another call's.
    std::lock_guard<std::mutex> lock(gMu);
    std::string line;
    switch (command) {
        case MCI_OPEN: {
            // Read only for the log line; a null block is reported by Open after logging and any
            // injected failure.
            const auto* p = static_cast<const MCI_OPEN_PARMS*>(params);
            line = "open";
            if (p && (flags & MCI_OPEN_TYPE))
                line += std::string(" type ") + (p->lpstrDeviceType ? p->lpstrDeviceType : "");
            if (p && (flags & MCI_OPEN_ELEMENT))
                line += std::string(" element ") + (p->lpstrElementName ? p->lpstrElementName : "");
            break;
        }
        case MCI_CLOSE: line = "close " + DeviceText(device); break;
        case MCI_PLAY: line = "play " + DeviceText(device); break;
        case MCI_STOP: line = "stop " + DeviceText(device); break;
        // An unknown command is logged by its decimal number, e.g. 0x0814 to device 1 as "command
        // 2068 1", then refused.
        default: line = "command " + std::to_string(command) + " " + DeviceText(device); break;
    }
    // An injected failure is taken before the command does anything.
    if (std::optional<MCIERROR> fault = gCalls.Enter(line + FlagText(flags))) return *fault;
    switch (command) {
        case MCI_OPEN: return Open(flags, static_cast<MCI_OPEN_PARMS*>(params));
        case MCI_CLOSE: return StopOrClose(device, true);
        case MCI_STOP: return StopOrClose(device, false);
        case MCI_PLAY: return Play(device);
        default: return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

std::vector<Device> OpenDevicesForTesting() {
    std::lock_guard<std::mutex> lock(gMu);
    std::vector<Device> out;
    for (const auto& [id, d] : gDevices) out.push_back(d);
    return out;
}

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }

void ClearCallLogForTesting() { gCalls.Clear(); }

void FailCommandForTesting(MCIERROR error, int skip) { gCalls.FailNext(error, skip); }

void ResetForTesting() {
    std::lock_guard<std::mutex> lock(gMu);
    gDevices.clear();
    gCalls.Clear();
}

}  // namespace orvo::mci
