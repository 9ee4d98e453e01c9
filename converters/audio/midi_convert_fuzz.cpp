// Any bytes through the format-0 conversion (read every track, merge, write
// one track): what converts must read back as one format-0 track with the
// same division, and converting that again must give the same bytes.
#include <cstdint>
#include <cstdlib>

#include "converters/audio/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::audio;
    MidiHeader source;
    MidiEventList events;
    const bool readable = MidiReadFile(orvo::bytes::ConstSpan(data, size), events, source) == kMidiOk;
    orvo::bytes::Bytes out;
    if (ConvertMidiToFormat0(orvo::bytes::ConstSpan(data, size), out) != kMidiOk) {
        if (readable || !out.empty()) std::abort();  // a readable file converts; a failure leaves out alone
        return 0;
    }
    if (!readable) std::abort();
    MidiEventList back;
    MidiHeader h;
    if (MidiReadFile(out, back, h) != kMidiOk) std::abort();
    if (h.format != 0 || h.tracks != 1 || h.division != source.division) std::abort();
    orvo::bytes::Bytes again;
    if (ConvertMidiToFormat0(out, again) != kMidiOk || again != out) std::abort();
    return 0;
}
