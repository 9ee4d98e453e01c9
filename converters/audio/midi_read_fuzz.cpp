// Any bytes into the MIDI reader; what reads must write, and the written file
// must read back to the same events and rewrite to the same bytes.
#include <cstdint>
#include <cstdlib>

#include "converters/audio/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::audio;
    MidiEventList list;
    MidiHeader header;
    if (MidiReadFile(orvo::bytes::ConstSpan(data, size), list, header) != kMidiOk) return 0;
    orvo::bytes::Bytes first;
    if (MidiWriteFile(0, 1, header.division, first, list) != kMidiOk) std::abort();
    MidiEventList back;
    MidiHeader h2;
    if (MidiReadFile(first, back, h2) != kMidiOk || back.size() != list.size()) std::abort();
    orvo::bytes::Bytes second;
    if (MidiWriteFile(0, 1, h2.division, second, back) != kMidiOk || second != first) std::abort();
    return 0;
}
