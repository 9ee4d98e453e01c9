// Any text into the iMelody converter; whatever it writes must be a MIDI file
// the reader accepts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "converters/audio/imelody.h"
#include "converters/audio/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo::audio;
    orvo::bytes::Bytes out;
    const int r = ConvertIMelodyToMidi(std::string_view(reinterpret_cast<const char*>(data), size), out);
    if (r < 0 || r > 2) std::abort();
    if (out.empty()) return 0;
    MidiEventList list;
    MidiHeader header;
    if (MidiReadFile(out, list, header) != kMidiOk || header.division != 96) std::abort();
    return 0;
}
