#pragma once

#include "dsp/VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mavik
{

/** AudioBuffer::addFrom from a plain array, as JUCE does it, rule for rule: a gain
    of 0 or no samples add nothing, and into a cleared buffer the source is copied
    (which keeps a -0 that adding would turn into +0). Only the adding itself is wider. */
inline void addInto (juce::AudioBuffer<float>& dest, int destChannel, int destStart, const float* source, int count,
                     float gain = 1.0f) noexcept
{
    if (gain == 0.0f || count <= 0)
        return;
    if (dest.hasBeenCleared())
    {
        dest.addFrom (destChannel, destStart, source, count, gain);
        return;
    }
    float* d = dest.getWritePointer (destChannel, destStart);
    if (gain == 1.0f)
        addSamples (d, source, count);
    else
        addScaledSamples (d, source, gain, count);
}

/** The same from another buffer, where a cleared source adds nothing too. */
inline void addInto (juce::AudioBuffer<float>& dest, int destChannel, int destStart, const juce::AudioBuffer<float>& source,
                     int sourceChannel, int sourceStart, int count, float gain = 1.0f) noexcept
{
    // No pointer is asked for where nothing is added: a start at the buffer's end is then allowed.
    if (count > 0 && ! source.hasBeenCleared())
        addInto (dest, destChannel, destStart, source.getReadPointer (sourceChannel, sourceStart), count, gain);
}

} // namespace mavik
