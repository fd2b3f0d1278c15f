#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

namespace mavik
{

/** Appends an event after the buffer's last one, in constant time. JUCE's addEvent
    walks the buffer to find the place, which makes n events at one time cost n²;
    a caller that adds in time order (the caller's promise: nothing checks it, as
    checking would walk the buffer again) can skip the walk. The layout written is JUCE's
    own (a 32-bit time, a 16-bit size, the bytes), as its MidiBuffer reads it. */
inline void appendMidiEvent (juce::MidiBuffer& buffer, const juce::uint8* bytes, int numBytes, int samplePosition)
{
    if (numBytes <= 0 || numBytes > 0xffff)
        return;
    auto& data = buffer.data;
    const int at = data.size();
    data.resize (at + (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + numBytes);
    auto* d = data.begin() + at;
    juce::writeUnaligned<juce::int32> (d, samplePosition);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) numBytes);
    std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), bytes, (size_t) numBytes);
}

/** The events of [start, start + count) of `source`, shifted by -start, appended to `target`. */
inline void appendMidiRange (juce::MidiBuffer& target, const juce::MidiBuffer& source, int start, int count)
{
    for (const auto metadata : source)
    {
        if (metadata.samplePosition < start)
            continue;
        if (metadata.samplePosition >= start + count)
            break;
        appendMidiEvent (target, metadata.data, metadata.numBytes, metadata.samplePosition - start);
    }
}

} // namespace mavik
