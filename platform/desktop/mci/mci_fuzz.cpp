// Any bytes as a program's commands to the multimedia control interface:
// each command is a byte (which command, which flags, which device) and a
// text up to the next zero byte (a device type or an element name, inside a
// folder holding "a.wav" and "b.mid", or as it stands). Every command
// answers 0 or an error number without touching memory it should not, and
// the open devices are exactly those whose open succeeded and whose close
// did not come yet.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "platform/base/testing/testing.h"
#include "platform/desktop/mci/mci.h"

using namespace orvo::mci;

namespace {

const std::string& Folder() {
    static const orvo::testing::ScratchDir dir("mci");
    static const std::string path = [] {
        orvo::testing::WriteAll(dir / "a.wav", std::string("RIFF"));
        orvo::testing::WriteAll(dir / "b.mid", std::string("MThd"));
        return dir.str();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = Folder();
    ResetForTesting();
    std::map<MCIDEVICEID, std::string> open;
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t op = data[at++];
        const char* start = reinterpret_cast<const char*>(data) + at;
        const std::size_t n = strnlen(start, size - at);
        const std::string text(start, n);
        at += n + 1;
        const std::uint32_t flags = (op & 0x10 ? MCI_WAIT : 0) | (op & 0x20 ? MCI_OPEN_ELEMENT : 0) |
                                    (op & 0x40 ? MCI_OPEN_TYPE : 0) | (op & 0x80 ? MCI_NOTIFY : 0);
        // The n-th open device, one never opened, or all of them.
        const unsigned pick = (op >> 2) & 3;
        MCIDEVICEID device = pick == 3 ? MCI_ALL_DEVICE_ID : 0x7FFFFFFF;
        if (pick < open.size()) device = std::next(open.begin(), pick)->first;
        MCIERROR e = 0;
        switch (op & 3) {
            case 0: {
                const std::string element = op & 0x08 ? folder + "/" + text : text;
                MCI_OPEN_PARMS p;
                p.lpstrElementName = element.c_str();
                p.lpstrDeviceType = op & 0x04 ? text.c_str() : nullptr;
                e = mciSendCommand(0, MCI_OPEN, flags, &p);
                if (e == 0) open[p.wDeviceID] = element;
                break;
            }
            case 1: e = mciSendCommand(device, MCI_PLAY, flags, nullptr); break;
            case 2: e = mciSendCommand(device, MCI_STOP, flags, nullptr); break;
            case 3:
                e = mciSendCommand(device, MCI_CLOSE, flags, nullptr);
                if (e == 0 && device == MCI_ALL_DEVICE_ID) open.clear();
                if (e == 0) open.erase(device);
                break;
        }
        if (e != 0 && (e < MCIERR_BASE || e > MCIERR_BASE + 100)) std::abort();
    }
    if (OpenDevicesForTesting().size() != open.size()) std::abort();
    for (const Device& d : OpenDevicesForTesting())
        if (!open.count(d.id) || (d.type != "sequencer" && d.type != "waveaudio")) std::abort();
    return 0;
}
