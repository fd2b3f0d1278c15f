// libFuzzer target: arbitrary bytes read as a Standard MIDI File by the offline
// host's reader. Every refusal says why; every accepted file is time-ordered and
// no longer than the longest render.

#include "tools/MidiFileReader.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    mavik::render::MidiFileContents contents;
    juce::String error;
    if (! mavik::render::readMidiFile (data, size, contents, error, 24.0 * 3600.0))
    {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    double previous = 0.0;
    for (const auto& event : contents.events)
    {
        const double t = event.getTimeStamp();
        if (! std::isfinite (t) || t < previous || t > contents.lengthSeconds)
            std::abort();
        previous = t;
    }
    return 0;
}
